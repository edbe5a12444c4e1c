// The Outline road as a sign-maker or a CNC user runs it: scans drawn by ImageMagick traced by the
// real program from a command file, the SVG filled by rsvg-convert against the scan and the DXF
// read for its entities.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::ReadFileText;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

constexpr int kW = 600, kH = 300;

// Traces the scan with the Outline preset and saves the drawing as SVG and DXF beside it.
void TraceOutline(const TempDir& dir, const std::string& scan) {
    const std::string script = "LOADRASTER\n" + scan + "\nTYPEOUTLINE\nRUNALL\nSAVEASVECTOR\n" + (dir / "out.svg") +
                               "\nSAVEASVECTOR\n" + (dir / "out.dxf") + "\nEXIT\n";
    WriteFileText(dir / "run.cmd", script);
    ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                       MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                       dir / "run.cmd"}),
              0);
}

// Ink (gray below half) of an image, through ImageMagick's plain PGM.
std::vector<bool> InkOf(const TempDir& dir, const std::string& image) {
    const std::string pgm = dir / "ink.pgm";
    if (RunTool({"convert", image, "-colorspace", "Gray", "-compress", "none", pgm}) != 0) return {};
    std::ifstream in(pgm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    if (magic != "P2" || w != kW || h != kH) return {};
    std::vector<bool> ink(size_t(w) * size_t(h));
    for (size_t i = 0; i < ink.size(); ++i) {
        int v = 0;
        in >> v;
        ink[i] = v * 2 < max;
    }
    return ink;
}

// The DXF's entities by type, and for each SPLINE its first and last control points.
struct DxfEntities {
    std::map<std::string, int> count;
    std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> splineEnds;
};

DxfEntities ReadDxfEntities(const std::string& path) {
    std::istringstream in(ReadFileText(path));
    std::vector<std::pair<int, std::string>> pairs;
    std::string code, value;
    while (std::getline(in, code) && std::getline(in, value)) {
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \r"));
            s.erase(s.find_last_not_of(" \r") + 1);
            return s;
        };
        pairs.emplace_back(std::stoi(trim(code)), trim(value));
    }
    DxfEntities e;
    bool inEntities = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first == 2 && pairs[i].second == "ENTITIES") inEntities = true;
        if (!inEntities || pairs[i].first != 0) continue;
        if (pairs[i].second == "ENDSEC") break;
        ++e.count[pairs[i].second];
        if (pairs[i].second != "SPLINE") continue;
        std::vector<std::pair<double, double>> points;
        for (size_t k = i + 1; k + 1 < pairs.size() && pairs[k].first != 0; ++k)
            if (pairs[k].first == 10 && pairs[k + 1].first == 20)
                points.emplace_back(std::stod(pairs[k].second), std::stod(pairs[k + 1].second));
        if (!points.empty()) e.splineEnds.emplace_back(points.front(), points.back());
    }
    return e;
}

// The numbers of every path's data in the SVG, a path a list.
std::vector<std::string> SvgPaths(const std::string& svg) {
    std::vector<std::string> paths;
    for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1))
        paths.push_back(svg.substr(at, svg.find("/>", at) - at));
    return paths;
}

class OutlineShapesTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!HaveTool("convert") || !HaveTool("rsvg-convert")) GTEST_SKIP() << "convert or rsvg-convert missing";
    }
    TempDir dir;
};

// Each contour is one closed entity (a closed spline or a circle), the holes lie within their
// shape, and the SVG filled even-odd covers what the scan covers.
TEST_F(OutlineShapesTest, ContoursAreClosedShapesThatFillLikeTheScan) {
    struct Case {
        const char* what;
        std::vector<std::string> draw; // ImageMagick's drawing arguments on a white page
    };
    const Case cases[] = {
        {"text in a bold face, letters with one and two holes",
         {"-font", "Liberation-Sans-Bold", "-pointsize", "110", "-draw", "text 20,150 'Rag&8'"}},
        {"a plate with bolt holes and a slot",
         {"-draw", "rectangle 40,40 560,260", "-fill", "white", "-draw", "circle 100,100 120,100", "-draw",
          "circle 500,100 520,100", "-draw", "circle 100,200 112,200", "-draw", "circle 500,200 512,200", "-draw",
          "rectangle 200,120 400,180"}},
        {"a washer and a bold O",
         {"-draw", "circle 450,150 540,150", "-fill", "white", "-draw", "circle 450,150 480,150", "-fill", "black",
          "-font", "Liberation-Sans-Bold", "-pointsize", "160", "-draw", "text 40,220 'O'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scan = dir / "scan.png";
        std::vector<std::string> argv{"convert", "-size", std::to_string(kW) + "x" + std::to_string(kH), "xc:white",
                                      "-fill", "black"};
        argv.insert(argv.end(), c.draw.begin(), c.draw.end());
        argv.insert(argv.end(), {"-threshold", "50%", "-type", "bilevel", "-density", "300", "-units",
                                 "PixelsPerInch", scan});
        ASSERT_EQ(RunTool(argv), 0);
        TraceOutline(dir, scan);

        const DxfEntities dxf = ReadDxfEntities(dir / "out.dxf");
        EXPECT_EQ(dxf.count.count("LINE"), 0u) << "open sides left as lines";
        EXPECT_EQ(dxf.count.count("ARC"), 0u);
        EXPECT_GE((dxf.count.count("SPLINE") ? dxf.count.at("SPLINE") : 0) +
                      (dxf.count.count("CIRCLE") ? dxf.count.at("CIRCLE") : 0),
                  2);
        for (const auto& [from, to] : dxf.splineEnds)
            EXPECT_TRUE(std::fabs(from.first - to.first) < 1e-6 && std::fabs(from.second - to.second) < 1e-6)
                << "a spline from " << from.first << "," << from.second << " ends at " << to.first << "," << to.second;

        // ezdxf's own reading: every spline flagged closed, its ends one point, and nothing audited.
        if (RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0) {
            std::string said;
            EXPECT_EQ(RunTool({"/usr/bin/python3", "-c",
                               "import sys\nfrom ezdxf import recover\ndoc, a = recover.readfile(sys.argv[1])\n"
                               "s = doc.modelspace().query('SPLINE')\n"
                               "bad = [e for e in s if not e.closed or e.control_points[0] != e.control_points[-1]]\n"
                               "print(len(s), len(bad), len(a.errors))\n"
                               "sys.exit(1 if bad or a.errors or not s else 0)\n",
                               dir / "out.dxf"},
                              &said),
                      0)
                << "splines, not closed, audit errors: " << said;
        }
        const std::string svg = ReadFileText(dir / "out.svg");
        for (const std::string& path : SvgPaths(svg)) {
            EXPECT_NE(path.find("Z"), std::string::npos) << path.substr(0, 80);
            EXPECT_NE(path.find("fill-rule=\"evenodd\""), std::string::npos) << path.substr(0, 80);
        }
        ASSERT_EQ(RunTool({"rsvg-convert", "-b", "white", "-w", std::to_string(kW), "-h", std::to_string(kH), "-o",
                           dir / "render.png", dir / "out.svg"}),
                  0);
        const std::vector<bool> scanned = InkOf(dir, scan), rendered = InkOf(dir, dir / "render.png");
        ASSERT_EQ(scanned.size(), size_t(kW) * kH);
        ASSERT_EQ(rendered.size(), scanned.size());
        int ink = 0, differ = 0;
        for (size_t i = 0; i < scanned.size(); ++i) {
            ink += scanned[i];
            differ += scanned[i] != rendered[i];
        }
        // An unfilled outline differs on nearly all the ink, one hole filled or one letter left
        // out on a twelfth of it or more (4% measured on the text, 3% on the washer, under 1% on
        // the plate).
        EXPECT_LT(differ, ink / 12) << differ << " of " << ink << " ink pixels differ";
    }
}

// The filled outline stays on the scan's edge everywhere: no pixel more than a pixel from an
// edge of the scan comes out the other colour, so no stroke loses width, no hole closes up or
// turns into a quadrilateral and no round letter is forced into a circle; and it differs from the
// scan on less than a 25th of the ink (potrace: 4.5% on the serif text).
TEST_F(OutlineShapesTest, TheFilledOutlineKeepsToTheScansEdge) {
    struct Case {
        const char* what;
        std::vector<std::string> draw;
    };
    const Case cases[] = {
        {"serif text at 10 mm, thin serifs and small bowls",
         {"-font", "Liberation-Serif", "-pointsize", "118", "-draw", "text 20,150 'Rag&8o'"}},
        {"sans text at 10 mm, an ampersand's two counters", // long pieces: holes judged by the curve
         {"-density", "300", "-font", "Liberation-Sans", "-pointsize", "28", "-draw", "text 40,150 'Rag&8o'"}},
        {"a rounded a and bold Os",
         {"-font", "Comfortaa-Regular", "-pointsize", "200", "-draw", "text 20,200 'a'", "-font",
          "DejaVu-Sans-Bold", "-pointsize", "150", "-draw", "text 200,200 'OO'"}},
        {"bars 3 to 5 pixels wide, upright, lying and tilted, and a wedge",
         {"-draw", "rectangle 40,40 42,260", "-draw", "rectangle 80,40 83,260", "-draw", "rectangle 120,40 124,260",
          "-draw", "rectangle 160,40 560,42", "-draw", "rectangle 160,80 560,83", "-draw",
          "polygon 160,150 560,230 560,234 160,154", "-draw", "polygon 300,280 290,120 310,120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scan = dir / "scan.png";
        std::vector<std::string> argv{"convert", "-size", std::to_string(kW) + "x" + std::to_string(kH), "xc:white",
                                      "-fill", "black"};
        argv.insert(argv.end(), c.draw.begin(), c.draw.end());
        argv.insert(argv.end(), {"-threshold", "50%", "-type", "bilevel", "-density", "300", "-units",
                                 "PixelsPerInch", scan});
        ASSERT_EQ(RunTool(argv), 0);
        TraceOutline(dir, scan);
        ASSERT_EQ(RunTool({"rsvg-convert", "-b", "white", "-w", std::to_string(kW), "-h", std::to_string(kH), "-o",
                           dir / "render.png", dir / "out.svg"}),
                  0);
        const std::vector<bool> scanned = InkOf(dir, scan), rendered = InkOf(dir, dir / "render.png");
        ASSERT_EQ(scanned.size(), size_t(kW) * kH);
        ASSERT_EQ(rendered.size(), scanned.size());
        int ink = 0, differ = 0, far = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = size_t(y) * kW + size_t(x);
                ink += scanned[i];
                if (scanned[i] == rendered[i]) continue;
                ++differ;
                bool alike = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = std::clamp(x + dx, 0, kW - 1), yy = std::clamp(y + dy, 0, kH - 1);
                        alike = alike && scanned[size_t(yy) * kW + size_t(xx)] == scanned[i];
                    }
                if (alike && far++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " is a pixel or more inside";
            }
        EXPECT_EQ(far, 0);
        EXPECT_LT(differ, ink / 25) << differ << " of " << ink << " ink pixels differ";
    }
}

// A speck kept is a closed square of its own pixels, however few; specks close together stay
// apart.
TEST_F(OutlineShapesTest, SpecksAreClosedShapesOfTheirOwnSize) {
    const std::string scan = dir / "specks.png";
    ASSERT_EQ(RunTool({"convert", "-size", std::to_string(kW) + "x" + std::to_string(kH), "xc:white", "-fill",
                       "black", "-draw", "rectangle 100,100 104,104", "-draw", "rectangle 200,100 203,103", "-draw",
                       "point 300,100", "-draw", "point 300,103", "-threshold",
                       "50%", "-type", "bilevel", scan}),
              0);
    TraceOutline(dir, scan);
    struct Expected {
        const char* what;
        double left, top, right, bottom;
    };
    const Expected specks[] = {
        {"5 x 5", 100, 100, 105, 105}, {"4 x 4", 200, 100, 204, 104}, {"one pixel", 300, 100, 301, 101},
        {"one pixel three rows below", 300, 103, 301, 104},
    };
    // Each path's box, from the numbers of its data.
    std::vector<std::vector<double>> boxes;
    for (const std::string& path : SvgPaths(ReadFileText(dir / "out.svg"))) {
        const size_t d = path.find("d=\"");
        std::istringstream numbers(path.substr(d + 3, path.find('"', d + 3) - d - 3));
        std::vector<double> xy;
        std::string token;
        while (numbers >> token)
            if (token != "M" && token != "C" && token != "Z") xy.push_back(std::stod(token));
        std::vector<double> box{1e9, 1e9, -1e9, -1e9};
        for (size_t i = 0; i + 1 < xy.size(); i += 2) {
            box[0] = std::min(box[0], xy[i]), box[1] = std::min(box[1], xy[i + 1]);
            box[2] = std::max(box[2], xy[i]), box[3] = std::max(box[3], xy[i + 1]);
        }
        boxes.push_back(box);
        EXPECT_NE(path.find("Z"), std::string::npos) << path.substr(0, 80);
    }
    EXPECT_EQ(boxes.size(), std::size(specks));
    for (const Expected& s : specks) {
        const bool found = std::any_of(boxes.begin(), boxes.end(), [&](const std::vector<double>& b) {
            return std::fabs(b[0] - s.left) < 1e-6 && std::fabs(b[1] - s.top) < 1e-6 &&
                   std::fabs(b[2] - s.right) < 1e-6 && std::fabs(b[3] - s.bottom) < 1e-6;
        });
        EXPECT_TRUE(found) << s.what << " speck is not the square of its pixels";
    }
    const DxfEntities dxf = ReadDxfEntities(dir / "out.dxf");
    EXPECT_EQ(dxf.count.count("LINE"), 0u);
    EXPECT_EQ(dxf.count.count("SPLINE") ? dxf.count.at("SPLINE") : 0, int(std::size(specks)));
}

} // namespace
