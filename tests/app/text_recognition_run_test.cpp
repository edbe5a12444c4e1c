// Run > All as a user runs it, through the program and a command file: on drawings without text it
// must give what RUNVECTOR gives and no TEXT, and on a sheet of labels in faces the nets never saw
// it must read the labels and keep every line, also those the labels stand on.
#include "bench/vectorize/bench_sheet.h"
#include "tests/recognition/ocr/ocr_fixture.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::ReadFileText;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using morvanta::test::WriteFileText;

namespace text_run_test {

// A bilevel sheet, ink true.
struct Sheet {
    int width, height;
    std::vector<uint8_t> ink;
    Sheet(int w, int h) : width(w), height(h), ink(size_t(w) * size_t(h), 0) {}
    void Put(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) ink[size_t(y) * size_t(width) + size_t(x)] = 1;
    }
    // Every pixel within half a stroke of the curve f(t), t in [0, 1].
    template <class F> void Stroke(F f, double length, double stroke) {
        const int steps = std::max(2, int(length * 2));
        const int r = int(std::ceil(stroke / 2));
        for (int k = 0; k <= steps; ++k) {
            const auto [x, y] = f(double(k) / steps);
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (dx * dx + dy * dy <= stroke * stroke / 4) Put(int(std::lround(x)) + dx, int(std::lround(y)) + dy);
        }
    }
    void Line(double x1, double y1, double x2, double y2, double stroke = 4) {
        Stroke([&](double t) { return std::pair{x1 + (x2 - x1) * t, y1 + (y2 - y1) * t}; }, std::hypot(x2 - x1, y2 - y1),
               stroke);
    }
    // Angles in degrees, counter-clockwise from the x axis, y down the sheet.
    void Arc(double cx, double cy, double radius, double from, double to, double stroke = 4) {
        const double a = from * M_PI / 180, b = to * M_PI / 180;
        Stroke([&](double t) { return std::pair{cx + radius * std::cos(a + (b - a) * t), cy - radius * std::sin(a + (b - a) * t)}; },
               radius * std::abs(b - a), stroke);
    }
    void Box(double l, double t, double r, double b, double stroke = 4) {
        Line(l, t, r, t, stroke), Line(r, t, r, b, stroke), Line(r, b, l, b, stroke), Line(l, b, l, t, stroke);
    }
    // A 1-bit BMP, rows bottom up, palette 0 white and 1 black.
    std::vector<unsigned char> Bmp() const {
        const int stride = ((width + 31) / 32) * 4;
        const uint32_t offset = 14 + 40 + 8, size = offset + uint32_t(stride) * uint32_t(height);
        std::vector<unsigned char> b;
        auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        b.push_back('B'), b.push_back('M'), u32(size), u32(0), u32(offset);
        u32(40), u32(uint32_t(width)), u32(uint32_t(height)), u16(1), u16(1), u32(0), u32(0), u32(11811), u32(11811),
            u32(2), u32(2);
        u32(0x00FFFFFF), u32(0x00000000);
        for (int y = height - 1; y >= 0; --y) {
            std::vector<unsigned char> row(size_t(stride), 0);
            for (int x = 0; x < width; ++x)
                if (ink[size_t(y) * size_t(width) + size_t(x)]) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
        return b;
    }
};

// The drawings without text: each is what recognition took for letters before it was taught
// better (a window's frame read as D, an arc as a t 214 pixels high, a beam as "ZTrrrr").
Sheet LinesAndArcs() {
    Sheet s(1400, 1000);
    s.Line(60, 80, 1300, 80), s.Line(60, 80, 60, 900), s.Line(200, 300, 900, 700), s.Line(1000, 200, 1300, 600);
    s.Arc(400, 600, 107, 20, 160), s.Arc(900, 300, 60, 200, 340), s.Arc(1150, 800, 30, 0, 270), s.Arc(300, 850, 22, 90, 360);
    return s;
}
Sheet CirclesAndRectangles() {
    Sheet s(1400, 1000);
    s.Arc(250, 250, 120, 0, 360), s.Arc(600, 250, 18, 0, 360), s.Arc(680, 250, 18, 0, 360), s.Arc(1000, 300, 40, 0, 360);
    s.Box(150, 550, 450, 850), s.Box(600, 600, 640, 650), s.Box(800, 500, 1300, 900), s.Box(900, 620, 940, 680);
    return s;
}
Sheet BuildingElevation() {
    Sheet s(1600, 1000);
    s.Box(100, 150, 1500, 900, 5);
    for (int k = 0; k < 6; ++k) {
        const int l = 180 + 210 * k;
        // Windows: a frame with a mullion and a transom, as an elevation draws them.
        s.Box(l, 250, l + 38, 290, 3), s.Line(l + 19, 250, l + 19, 290, 2), s.Line(l, 265, l + 38, 265, 2);
        s.Box(l, 500, l + 40, 544, 3), s.Line(l + 20, 500, l + 20, 544, 2);
    }
    // A door with its panels.
    s.Box(740, 720, 780, 760, 3), s.Box(746, 726, 758, 754, 2), s.Box(762, 726, 774, 754, 2);
    return s;
}
Sheet LensMirrorAndBeam() {
    Sheet s(1600, 1000);
    // A lens: two arcs meeting at its tips.
    s.Arc(300 + 40, 300, 50, 127, 233, 3), s.Arc(300 - 40, 300, 50, -53, 53, 3);
    // A concave mirror and its axis.
    s.Arc(900, 300, 120, 140, 220, 5), s.Line(700, 300, 1100, 300, 2);
    // A beam on two supports with hatched ground.
    s.Box(200, 640, 1400, 660, 3);
    for (int x : {260, 1340}) {
        s.Line(x, 660, x - 20, 695, 3), s.Line(x, 660, x + 20, 695, 3), s.Line(x - 30, 695, x + 30, 695, 3);
        for (int h = -30; h < 30; h += 10) s.Line(x + h, 695, x + h - 8, 708, 2);
    }
    return s;
}

// Scribbles of three short strokes in a row, like words too small to be labels, and a grid of
// lines crossing diagonals: the bits the crossings leave read as "NK", "Co", "/ ? XJX".
Sheet ScribblesAndGrid() {
    Sheet s(1600, 1200);
    uint32_t state = 7;
    auto below = [&](int n) { return int(((state = state * 1664525u + 1013904223u) >> 8) % uint32_t(n)); };
    for (int w = 0; w < 40; ++w) {
        int x = 60 + below(600);
        const int y = 60 + below(500);
        for (int c = 0; c < 3 + below(8); ++c, x += 16)
            for (int k = 0; k < 3; ++k) s.Line(x + below(10), y + below(20), x + below(10), y + below(20), 2);
    }
    for (int k = 0; k < 8; ++k) s.Line(800, 100 + 120 * k, 1550, 100 + 120 * k, 3), s.Line(800 + 100 * k, 80, 800 + 100 * k, 1100, 3);
    s.Line(800, 80, 1550, 1100, 3), s.Line(1550, 80, 800, 1100, 3), s.Arc(1175, 590, 260, 0, 360, 3);
    return s;
}

struct ProgramRun {
    int status = -1;
    std::string dxf;
};

// LOADRASTER, the run keyword, SAVEASVECTOR: the drawing as the program saves it.
ProgramRun RunProgram(const TempDir& dir, const std::string& name, const std::string& raster, const std::string& keyword) {
    const fs::path folder = fs::path(dir / name);
    fs::create_directories(folder);
    const std::string script = (folder / "run.cmd").string(), drawing = (folder / "out.dxf").string();
    WriteFileText(script, "LOADRASTER\n" + raster + "\n" + keyword + "\nSAVEASVECTOR\n" + drawing + "\nEXIT\n");
    ProgramRun r;
    r.status = RunTool({"env", "XDG_CONFIG_HOME=" + (folder / "config").string(),
                        "XDG_CACHE_HOME=" + (folder / "cache").string(), MorvantaProgram(), "--headless", "--program-dir",
                        (folder / "program").string(), "--work-dir", (folder / "work").string(), script});
    if (fs::exists(drawing)) r.dxf = ReadFileText(drawing);
    return r;
}

// The DXF's group code and value pairs of its ENTITIES section.
std::vector<std::pair<int, std::string>> Entities(const std::string& dxf) {
    std::istringstream in(dxf);
    std::vector<std::pair<int, std::string>> pairs;
    std::string code, value;
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        return s;
    };
    bool inside = false;
    while (std::getline(in, code) && std::getline(in, value)) {
        const std::string c = trim(code), v = trim(value);
        if (c == "2" && v == "ENTITIES") inside = true;
        else if (inside && c == "0" && v == "ENDSEC") break;
        else if (inside) pairs.push_back({std::stoi(c), v});
    }
    return pairs;
}

std::vector<std::string> Texts(const std::string& dxf) {
    const auto e = Entities(dxf);
    std::vector<std::string> texts;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].first == 0 && (e[i].second == "TEXT" || e[i].second == "MTEXT"))
            for (size_t j = i + 1; j < e.size() && e[j].first != 0; ++j)
                if (e[j].first == 1) texts.push_back(e[j].second);
    return texts;
}

struct Segment {
    double x1, y1, x2, y2;
};
std::vector<Segment> DxfLines(const std::string& dxf) {
    const auto e = Entities(dxf);
    std::vector<Segment> lines;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].first != 0 || e[i].second != "LINE") continue;
        Segment s{};
        for (size_t j = i + 1; j < e.size() && e[j].first != 0; ++j) {
            const int c = e[j].first;
            if (c != 10 && c != 20 && c != 11 && c != 21) continue;
            const double v = std::stod(e[j].second);
            (c == 10 ? s.x1 : c == 20 ? s.y1 : c == 11 ? s.x2 : s.y2) = v;
        }
        lines.push_back(s);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& t : v) s += "\"" + t + "\" ";
    return s;
}

} // namespace text_run_test

using namespace text_run_test;

TEST(TextRecognitionRun, DrawingsWithoutTextGiveNoTextAndTheVectorsOfAVectorOnlyRun) {
    const struct {
        const char* name;
        Sheet (*make)();
    } sheets[] = {{"lines_arcs", LinesAndArcs},
                  {"circles_rectangles", CirclesAndRectangles},
                  {"elevation", BuildingElevation},
                  {"lens_mirror_beam", LensMirrorAndBeam},
                  {"scribbles_grid", ScribblesAndGrid}};
    TempDir dir;
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        const std::string raster = std::string(dir / (std::string(sheet.name) + ".bmp"));
        WriteFileBytes(raster, sheet.make().Bmp());
        const ProgramRun all = RunProgram(dir, std::string(sheet.name) + "_all", raster, "RUNALL");
        const ProgramRun vectors = RunProgram(dir, std::string(sheet.name) + "_vector", raster, "RUNVECTOR");
        ASSERT_EQ(all.status, 0);
        ASSERT_EQ(vectors.status, 0);
        EXPECT_EQ(Texts(all.dxf), std::vector<std::string>{}) << Joined(Texts(all.dxf));
        const auto a = Entities(all.dxf), v = Entities(vectors.dxf);
        EXPECT_GT(v.size(), 20u);
        EXPECT_TRUE(a == v) << "RUNALL gave " << a.size() << " group values, RUNVECTOR " << v.size();
    }
}

// Labels free-standing, just above a line, standing on a line and inside a box, in two faces
// the nets were not trained on: each is read, and each line stays one line.
TEST(TextRecognitionRun, LabelsAreReadAndTheLinesTheyTouchStay) {
    using namespace ocr_test;
    if (platform::text::FindFontFile("Nimbus Sans", 400, false).empty() ||
        platform::text::FindFontFile("URW Gothic", 400, false).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempDir dir;
    ResetAllState();
    vectorize_test::MakeRaster(1800, 900);
    struct Placed {
        Label label;
        std::string text;
    };
    const Placed labels[] = {
        {{"KITCHEN", "Nimbus Sans", 3.5, 100, 150}, "KITCHEN"},
        {{"DETAIL 4", "URW Gothic", 5.0, 900, 150}, "DETAIL 4"},
        {{"ROOM 204", "Nimbus Sans", 2.5, 100, 330}, "ROOM 204"},
        {{"NORTH ELEVATION", "URW Gothic", 3.5, 100, 520}, "NORTH ELEVATION"},  // a gap above the line
        {{"TANK T4", "Nimbus Sans", 3.5, 1000, 525}, "TANK T4"},                // touching the line
        {{"GRID LINE C", "URW Gothic", 2.5, 1420, 525}, "GRID LINE C"},
        {{"PUMP 3", "URW Gothic", 3.5, 1080, 760}, "PUMP 3"},                   // inside a box
    };
    for (const Placed& p : labels) DrawLabel(p.label);
    // A grid letter in its bubble is read; a label reading upwards, which the default reading
    // direction does not read, stays ink rather than become letters of its own.
    DrawLabel({"C", "Nimbus Sans", 3.5, 688, 350});
    DrawLabel({"SECTION B", "URW Gothic", 3.5, 1620, 440, 900});
    vectorize_test::DrawLine(60, 528, 1700, 528, 4);
    vectorize_test::DrawLine(1040, 680, 1400, 680, 4), vectorize_test::DrawLine(1040, 680, 1040, 800, 4);
    vectorize_test::DrawLine(1400, 680, 1400, 800, 4), vectorize_test::DrawLine(1040, 800, 1400, 800, 4);
    Sheet s(vectorize_test::Width(), vectorize_test::Height());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (vectorize_test::Ink(x, y)) s.Put(x, y);
    s.Arc(700, 335, 50, 0, 360, 3); // the bubble round the C
    ResetAllState();
    const std::string raster = std::string(dir / "labels.bmp");
    WriteFileBytes(raster, s.Bmp());
    const ProgramRun all = RunProgram(dir, "all", raster, "RUNALL");
    ASSERT_EQ(all.status, 0);
    const auto texts = Texts(all.dxf);
    std::vector<std::string> expected{"C"};
    for (const Placed& p : labels) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), p.text), texts.end()) << p.text << " not in " << Joined(texts);
        expected.push_back(p.text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "C"), texts.end()) << Joined(texts);
    for (const std::string& t : texts)
        EXPECT_NE(std::find(expected.begin(), expected.end(), t), expected.end()) << "made up: " << t;
    // The long line under the labels is one line (or pieces of it end to end) from end to end.
    double covered = 0;
    for (const Segment& l : DxfLines(all.dxf)) {
        const double y = 900 - 1 - 528;
        if (std::abs(l.y1 - y) < 6 && std::abs(l.y2 - y) < 6) covered += std::abs(l.x2 - l.x1);
    }
    EXPECT_GT(covered, 0.97 * (1700 - 60));
}

// A stippled area and a field of short dashes, nearly 40,000 objects too small to be letters
// (a sheet's hatching and speckle look like this): Run > All is no error on them, they stay ink,
// and the drawing is RUNVECTOR's. It once ended with "The number of Raster objects exceeds
// 32000" and failed the command file.
TEST(TextRecognitionRun, ASheetOfManySmallObjectsRunsAsAVectorOnlyRun) {
    TempDir dir;
    Sheet s(2000, 1640);
    int objects = 0;
    for (int y = 20; y + 3 < 1620; y += 8)
        for (int x = 20; x + 3 < 1000; x += 8, ++objects)
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) s.Put(x + dx, y + dy);
    for (int y = 20; y + 2 < 1620; y += 10)
        for (int x = 1040 + (y / 10 % 2) * 6; x + 8 < 1980; x += 14, ++objects)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 8; ++dx) s.Put(x + dx, y + dy);
    ASSERT_GT(objects, 32000);
    const std::string raster = std::string(dir / "stipple.bmp");
    WriteFileBytes(raster, s.Bmp());
    const ProgramRun all = RunProgram(dir, "all", raster, "RUNALL");
    const ProgramRun vectors = RunProgram(dir, "vector", raster, "RUNVECTOR");
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(vectors.status, 0);
    EXPECT_EQ(Texts(all.dxf), std::vector<std::string>{}) << Joined(Texts(all.dxf));
    const auto a = Entities(all.dxf), v = Entities(vectors.dxf);
    EXPECT_GT(v.size(), 1000u);
    EXPECT_TRUE(a == v) << "RUNALL gave " << a.size() << " group values, RUNVECTOR " << v.size();
}

// Labels whose reading went wrong in the steps after the nets: a one of a face whose flag is cut
// square (thinned, a stem running on above the flag, read as nothing sure), an i whose dot is a
// blank that split the word ("Sect ion"), and a small label in a box whose sides, left out, took
// the end of its string with them, so that it ran on into the next string and was lost with it.
TEST(TextRecognitionRun, LabelsAreReadWholeWhateverTheStepsAfterTheNetsLeaveOut) {
    using namespace ocr_test;
    if (platform::text::FindFontFile("Nimbus Sans", 400, false).empty() ||
        platform::text::FindFontFile("URW Gothic", 400, false).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempDir dir;
    ResetAllState();
    vectorize_test::MakeRaster(2400, 1050);
    const struct {
        Label label;
        bool boxed;
    } labels[] = {
        {{"A881", "Nimbus Sans", 5.0, 100, 150}, false},
        {{"811.6", "Nimbus Sans", 5.0, 900, 150}, false},
        {{"Level 661", "Nimbus Sans", 3.5, 1700, 150}, false},
        {{"I11", "Nimbus Sans", 3.5, 100, 330}, false},
        {{"Section", "Nimbus Sans", 3.5, 900, 330}, false},
        {{"Office", "URW Gothic", 5.0, 1700, 330}, false},
        {{"906.42", "URW Gothic", 2.5, 120, 540}, true},
        {{"PUMP 628", "URW Gothic", 2.5, 900, 540}, true},
        {{"Detail 179", "URW Gothic", 3.5, 1700, 540}, false},
        {{"581.20", "Nimbus Sans", 3.5, 100, 760}, false},
        {{"KITCHEN 614", "URW Gothic", 2.5, 900, 760}, true},
        {{"Window 258", "URW Gothic", 5.0, 1700, 760}, false},
        // A round full stop thins to a short upright stroke, which was taken for a comma; a
        // comma hangs below the line.
        {{"112.85", "URW Gothic", 5.0, 100, 930}, false},
        {{"2,75", "Nimbus Sans", 3.5, 900, 930}, false},
        {{"4,50", "URW Gothic", 5.0, 1700, 930}, false},
    };
    for (const auto& l : labels) {
        DrawLabel(l.label);
        if (!l.boxed) continue;
        // A box as a drawing frames a label: lower than the largest character, much wider.
        using namespace platform;
        const int em = EmPixels(l.label.capMm), cap = int(em * 0.72);
        const gdi::FontHandle font = text::CreateFont(-em, 0, 0, 0, text::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, l.label.face);
        const gdi::GdiObject old = gdi::SelectObject(WorkingRaster.RasterDC, font);
        gdi::Size size{};
        ASSERT_TRUE(text::GetTextExtentPoint32(WorkingRaster.RasterDC, l.label.text, &size));
        gdi::SelectObject(WorkingRaster.RasterDC, old);
        gdi::DeleteObject(font);
        const int x = l.label.x, y = l.label.y;
        const int left = x - 20, top = y - cap - 20, right = x + size.cx + 20, bottom = y + em / 4 + 12;
        vectorize_test::DrawLine(left, top, right, top, 3), vectorize_test::DrawLine(right, top, right, bottom, 3);
        vectorize_test::DrawLine(right, bottom, left, bottom, 3), vectorize_test::DrawLine(left, bottom, left, top, 3);
    }
    Sheet s(vectorize_test::Width(), vectorize_test::Height());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (vectorize_test::Ink(x, y)) s.Put(x, y);
    ResetAllState();
    const std::string raster = std::string(dir / "labels.bmp");
    WriteFileBytes(raster, s.Bmp());
    const ProgramRun all = RunProgram(dir, "all", raster, "RUNALL");
    ASSERT_EQ(all.status, 0);
    auto texts = Texts(all.dxf);
    std::vector<std::string> expected;
    for (const auto& l : labels) expected.push_back(l.label.text);
    std::sort(texts.begin(), texts.end()), std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected) << Joined(texts);
}

// At the default reading direction labels reading upwards are not read: they stay ink, and no
// letter of theirs, wide across the reading direction and cut in two as touching characters,
// becomes text of its own ("Co", "cz", "so").
TEST(TextRecognitionRun, LabelsReadingUpwardsStayInkAtTheDefaultDirection) {
    using namespace ocr_test;
    if (platform::text::FindFontFile("Nimbus Sans", 400, false).empty() ||
        platform::text::FindFontFile("URW Gothic", 400, false).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempDir dir;
    ResetAllState();
    vectorize_test::MakeRaster(1600, 700);
    const Label labels[] = {
        {"Section", "Nimbus Sans", 5.0, 150, 600, 900},   {"N878", "Nimbus Sans", 3.5, 350, 600, 900},
        {"TANK 974", "URW Gothic", 3.5, 550, 600, 900},   {"944.59", "URW Gothic", 3.5, 750, 600, 900},
        {"Office 957", "Nimbus Sans", 5.0, 950, 600, 900}, {"SECTION B", "URW Gothic", 2.5, 1150, 600, 900},
        {"927.5", "Nimbus Sans", 3.5, 1300, 600, 900},    {"615.42", "Nimbus Sans", 5.0, 1450, 600, 900},
    };
    for (const Label& l : labels) DrawLabel(l);
    Sheet s(vectorize_test::Width(), vectorize_test::Height());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (vectorize_test::Ink(x, y)) s.Put(x, y);
    ResetAllState();
    const std::string raster = std::string(dir / "upwards.bmp");
    WriteFileBytes(raster, s.Bmp());
    const ProgramRun all = RunProgram(dir, "all", raster, "RUNALL");
    const ProgramRun vectors = RunProgram(dir, "vector", raster, "RUNVECTOR");
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(vectors.status, 0);
    EXPECT_EQ(Texts(all.dxf), std::vector<std::string>{}) << Joined(Texts(all.dxf));
    EXPECT_TRUE(Entities(all.dxf) == Entities(vectors.dxf));
}

// Large labels standing on a line: when the line is taken out of them, its pieces between the
// letters are left, read as "-" and "_" and splitting the label into letters ("L e v e l"), or
// the label was lost. The pieces are line: the label is read whole and the line stays whole.
TEST(TextRecognitionRun, LabelsStandingOnALineAreReadWithoutItsPieces) {
    using namespace ocr_test;
    if (platform::text::FindFontFile("Nimbus Sans", 400, false).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempDir dir;
    ResetAllState();
    vectorize_test::MakeRaster(2400, 500);
    const Label labels[] = {
        {"BATH 398", "Nimbus Sans", 5.0, 100, 200},
        {"Level 245", "Nimbus Sans", 5.0, 900, 200},
        {"Detail 272", "Nimbus Sans", 5.0, 1650, 200},
        // The full stop stands on the line, and goes out with it.
        {"58.55", "Nimbus Sans", 5.0, 100, 400},
        {"245.94", "Nimbus Sans", 3.5, 900, 400},
    };
    for (const Label& l : labels) DrawLabel(l);
    vectorize_test::DrawLine(60, 202, 2340, 202, 4);
    vectorize_test::DrawLine(60, 402, 1600, 402, 4);
    Sheet s(vectorize_test::Width(), vectorize_test::Height());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (vectorize_test::Ink(x, y)) s.Put(x, y);
    ResetAllState();
    const std::string raster = std::string(dir / "standing.bmp");
    WriteFileBytes(raster, s.Bmp());
    const ProgramRun all = RunProgram(dir, "all", raster, "RUNALL");
    ASSERT_EQ(all.status, 0);
    auto texts = Texts(all.dxf);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"245.94", "58.55", "BATH 398", "Detail 272", "Level 245"}))
        << Joined(texts);
    // The line is as long as a run without recognition makes it, where the letters' strokes meet it.
    const ProgramRun vectors = RunProgram(dir, "vector", raster, "RUNVECTOR");
    ASSERT_EQ(vectors.status, 0);
    auto covered = [](const std::string& dxf, int row) {
        double length = 0;
        for (const Segment& l : DxfLines(dxf)) {
            const double y = 500 - 1 - row;
            if (std::abs(l.y1 - y) < 6 && std::abs(l.y2 - y) < 6) length += std::abs(l.x2 - l.x1);
        }
        return length;
    };
    EXPECT_GT(covered(all.dxf, 202), 0.95 * (2340 - 60));
    EXPECT_GT(covered(all.dxf, 402), 0.95 * (1600 - 60));
    for (int row : {202, 402})
        EXPECT_GE(covered(all.dxf, row), covered(vectors.dxf, row) - 10) << "RUNVECTOR " << covered(vectors.dxf, row);
}

// Pieces of the vectorization benchmark's line sheet, where lines cross arcs and clusters of short
// strokes: crossings read as sure letters ("hl" of an arc's end beside a line's, standing 15 px
// apart at the foot), and that one string of text height let every lone crossing of its height
// through as a letter ("z", "4", "X", "y", "h", "S", "x"); strings acceptance took apart came out as
// TEXT records without text, their ink taken from the tracing.
TEST(TextRecognitionRun, CrossingsOfALineSheetStayInk) {
    TempDir dir;
    ResetAllState();
    vectorize_test::MakeRaster(bench_sheet::A0.width, bench_sheet::A0.height);
    bench_sheet::DrawSheet(bench_sheet::A0);
    const struct {
        int x, y;
    } places[] = {{950, 2423},   {3445, 3979},  {6082, 5270},  {516, 6118},   {4074, 6492},  {5416, 8131},
                  {8092, 8628},  {8046, 9345},  {5544, 11611}, {5830, 12038}, {8158, 12157}, {5940, 12740},
                  {4369, 12920}, {5989, 13398}, {5147, 2926},  {5093, 12999}};
    // Each piece with a margin of paper round it, so that no two pieces' cut lines meet.
    constexpr int kCell = 360, kPiece = 280, kColumns = 4;
    Sheet s(kCell * kColumns, kCell * int((std::size(places) + kColumns - 1) / kColumns));
    for (size_t i = 0; i < std::size(places); ++i) {
        const int ox = int(i % kColumns) * kCell, oy = int(i / kColumns) * kCell;
        for (int y = 0; y < kPiece; ++y)
            for (int x = 0; x < kPiece; ++x) {
                const int sx = places[i].x - kPiece / 2 + x, sy = places[i].y - kPiece / 2 + y;
                if (sx >= 0 && sy >= 0 && sx < vectorize_test::Width() && sy < vectorize_test::Height() &&
                    vectorize_test::Ink(sx, sy))
                    s.Put(ox + (kCell - kPiece) / 2 + x, oy + (kCell - kPiece) / 2 + y);
            }
    }
    ResetAllState();
    const std::string raster = std::string(dir / "crossings.bmp");
    WriteFileBytes(raster, s.Bmp());
    const ProgramRun all = RunProgram(dir, "all", raster, "RUNALL");
    const ProgramRun vectors = RunProgram(dir, "vector", raster, "RUNVECTOR");
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(vectors.status, 0);
    EXPECT_EQ(Texts(all.dxf), std::vector<std::string>{}) << Joined(Texts(all.dxf));
    const auto a = Entities(all.dxf), v = Entities(vectors.dxf);
    EXPECT_GT(v.size(), 100u);
    EXPECT_TRUE(a == v) << "RUNALL gave " << a.size() << " group values, RUNVECTOR " << v.size();
}
