// Golden outputs of the vectorization: every preset's Run > All on fixed sheets, run by the real
// program from a command file and saved as R14 DXF, whose coordinates carry the records' full
// precision. A change of the vectorization's results, wanted or not, shows here as a changed hash,
// named by sheet and preset; a change that means to keep the results must leave every hash as it is.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using morvanta::test::WriteFileText;

namespace {

// A 1-bit sheet drawn by the test itself, so that no drawing code of the program shapes the input.
class Sheet {
  public:
    Sheet(int width, int height) : width_(width), height_(height), ink_(size_t(width) * height, 0) {}

    void Ink(int x, int y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) ink_[size_t(y) * width_ + x] = 1;
    }
    // A round-ended stroke of that width between pixel centres.
    void Line(double x1, double y1, double x2, double y2, double width) {
        const double r = width / 2.0;
        const int left = int(std::floor(std::min(x1, x2) - r)), right = int(std::ceil(std::max(x1, x2) + r));
        const int top = int(std::floor(std::min(y1, y2) - r)), bottom = int(std::ceil(std::max(y1, y2) + r));
        const double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                double t = length2 > 0 ? ((x - x1) * dx + (y - y1) * dy) / length2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                if (std::hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= r) Ink(x, y);
            }
    }
    // A ring of that stroke width, or the part of it between two angles (radians, counter-clockwise
    // on the page, y up).
    void Ring(double cx, double cy, double radius, double width, double from = 0, double to = 2 * M_PI) {
        const double r = width / 2.0;
        for (int y = int(cy - radius - r) - 1; y <= int(cy + radius + r) + 1; ++y)
            for (int x = int(cx - radius - r) - 1; x <= int(cx + radius + r) + 1; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (std::fabs(d - radius) > r) continue;
                double a = std::atan2(cy - y, x - cx);
                if (a < from) a += 2 * M_PI;
                if (a <= to) Ink(x, y);
            }
    }
    void Disc(double cx, double cy, double radius) {
        for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
            for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x)
                if (std::hypot(x - cx, y - cy) <= radius) Ink(x, y);
    }
    void Box(int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) Ink(x, y);
    }

    // An uncompressed 1-bit BMP, colour 0 black and colour 1 white, rows bottom up.
    void WriteBmp(const fs::path& path) const {
        const uint32_t stride = uint32_t((width_ + 31) / 32 * 4);
        const uint32_t pixels = stride * uint32_t(height_);
        std::vector<unsigned char> out;
        auto u16 = [&](uint32_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xffff);
            u16(v >> 16);
        };
        out.push_back('B');
        out.push_back('M');
        u32(14 + 40 + 8 + pixels);
        u32(0);
        u32(14 + 40 + 8);
        u32(40);
        u32(uint32_t(width_));
        u32(uint32_t(height_));
        u16(1);
        u16(1);
        u32(0);
        u32(pixels);
        u32(11811); // 300 dpi
        u32(11811);
        u32(2);
        u32(2);
        u32(0x000000);
        u32(0xffffff);
        for (int y = height_ - 1; y >= 0; --y) {
            std::vector<unsigned char> row(stride, 0xff);
            for (int x = 0; x < width_; ++x)
                if (ink_[size_t(y) * width_ + x]) row[size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
            out.insert(out.end(), row.begin(), row.end());
        }
        WriteFileBytes(path, out);
    }

  private:
    int width_, height_;
    std::vector<unsigned char> ink_;
};

struct Random {
    uint32_t state;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    int Below(int n) { return int((Next() >> 8) % uint32_t(n)); }
};

// A drafting sheet: a border, orthogonal and angled lines crossing and touching, a rectangle a
// little off square, circles, arcs, filled discs and boxes, a dashed run, arrows, a hatched
// section and short text-like strokes.
void DrawDraftingSheet(const fs::path& path) {
    Sheet s(1600, 1200);
    Random random{20261218};
    s.Line(20, 20, 1580, 20, 4);
    s.Line(1580, 20, 1580, 1180, 4);
    s.Line(1580, 1180, 20, 1180, 4);
    s.Line(20, 1180, 20, 20, 4);
    for (int i = 0; i < 24; ++i) {
        const int x = 60 + random.Below(1300), y = 60 + random.Below(1000), length = 80 + random.Below(500);
        const int width = 2 + random.Below(4);
        switch (random.Below(3)) {
        case 0: s.Line(x, y, std::min(1540, x + length), y, width); break;
        case 1: s.Line(x, y, x, std::min(1140, y + length), width); break;
        default: s.Line(x, y, std::min(1540, x + length), std::min(1140, y + length / 2), width); break;
        }
    }
    // A rectangle turned 2 degrees.
    const double c = std::cos(2 * M_PI / 180), sn = std::sin(2 * M_PI / 180);
    const double corners[4][2] = {{-150, -80}, {150, -80}, {150, 80}, {-150, 80}};
    for (int i = 0; i < 4; ++i) {
        const double* a = corners[i];
        const double* b = corners[(i + 1) % 4];
        s.Line(400 + a[0] * c - a[1] * sn, 300 + a[0] * sn + a[1] * c, 400 + b[0] * c - b[1] * sn,
               300 + b[0] * sn + b[1] * c, 3);
    }
    s.Ring(1200, 300, 120, 4);
    s.Ring(1200, 300, 60, 3);
    s.Ring(900, 800, 150, 4, 0, M_PI / 2);
    s.Ring(300, 900, 90, 3, M_PI / 4, 3 * M_PI / 2);
    s.Ring(700, 500, 58, 4);
    s.Line(560, 558, 860, 558, 3); // touching the circle above
    s.Disc(1000, 1000, 16);
    s.Disc(1100, 1000, 6);
    s.Box(1250, 950, 1330, 1010);
    for (int x = 100; x < 700; x += 40) s.Line(x, 1100, x + 24, 1100, 3);
    for (int k = 0; k < 2; ++k) {
        const double y = 700 + 60 * k;
        s.Line(1100, y, 1450, y, 2);
        for (int w = 0; w <= 14; ++w) {
            s.Line(1450 - 2.0 * w, y - w * 0.6, 1450 - 2.0 * w, y + w * 0.6, 1);
        }
    }
    for (int i = 0; i < 8; ++i) s.Line(1120 + 20 * i, 500, 1120 + 20 * i + 60, 440, 2);
    s.Line(1120, 440, 1340, 440, 3);
    s.Line(1120, 500, 1340, 500, 3);
    for (int i = 0; i < 10; ++i) {
        const int x = 200 + 22 * i, y = 600;
        s.Line(x, y, x, y + 30, 3);
        s.Line(x, y, x + 12, y, 3);
        if (i % 2) s.Line(x, y + 15, x + 10, y + 15, 3);
    }
    s.WriteBmp(path);
}

// 64-bit FNV-1a of a file's bytes, as hex.
std::string HashOf(const fs::path& path) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : ReadFileBytes(path)) {
        h ^= b;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Each preset keyword and the hash of its drawing on each sheet.
struct Golden {
    const char* keyword;
    const char* drafting; // on the drafting sheet
    const char* sample;   // on samples/drawing.tif
};
const Golden kGoldens[] = {
    {"TYPEARCHITECT", "398a9f6f105326a5", "1160ba2e5f22c557"},
    {"TYPEELECTRICAL", "3cf88f220df65a66", "ac488b5c6aa80224"},
    {"TYPEMECHANICAL", "f0e2b979c0e18bdf", "1160ba2e5f22c557"},
    {"TYPECNC", "3cf88f220df65a66", "ac488b5c6aa80224"},
    {"TYPESITEPLAN", "db4a1472c1ab2164", "ea58152708d7f6f1"},
    {"TYPECONTOUR", "8dccf8049d7f0bb0", "ab85d8c137b8d2bc"},
    {"TYPESKETCH", "c78bd4dc91f6056e", "ca9c7f465be7fb3d"},
    {"TYPESCANLINE", "d43e62196f8bc9c3", "49fcf1490e010064"},
    {"TYPEOUTLINE", "c1bf28167196ad6b", "4c75b61bc7a85aa3"},
    {"TYPEUSER", "5ab8ad6bd2931aea", "fbcb1a2c2889bcb4"},
};

// Runs every preset over the raster in one command file; the outputs are named after the keywords.
void RunPresets(const TempDir& dir, const std::string& raster) {
    std::string script = "LOADRASTER\n" + raster + "\nDXFVERSION\n2\n";
    for (const Golden& g : kGoldens)
        script += std::string(g.keyword) + "\nRUNALL\nSAVEASVECTOR\n" + (dir / (std::string(g.keyword) + ".dxf")) + "\n";
    script += "EXIT\n";
    WriteFileText(dir / "presets.cmd", script);
    const int status = RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                                MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                                dir / "work", dir / "presets.cmd"});
    ASSERT_EQ(status, 0);
}

void ExpectGoldens(const TempDir& dir, const char* Golden::*expected, const char* sheet) {
    std::string table;
    for (const Golden& g : kGoldens) {
        const fs::path out = dir / (std::string(g.keyword) + ".dxf");
        ASSERT_TRUE(fs::exists(out)) << g.keyword << " wrote no drawing";
        const std::string hash = HashOf(out);
        EXPECT_EQ(hash, g.*expected) << sheet << ", " << g.keyword << ": the vectorization's output changed";
        table += std::string(g.keyword) + " " + hash + "\n";
    }
    if (testing::Test::HasFailure()) std::fprintf(stderr, "%s now gives:\n%s", sheet, table.c_str());
}

} // namespace

TEST(GoldenRecords, EveryPresetOnTheDraftingSheet) {
    TempDir dir;
    DrawDraftingSheet(dir / "drafting.bmp");
    RunPresets(dir, dir / "drafting.bmp");
    ExpectGoldens(dir, &Golden::drafting, "drafting sheet");
}

TEST(GoldenRecords, EveryPresetOnTheBundledSample) {
    TempDir dir;
    RunPresets(dir, (morvanta::test::SourceDir() / "samples" / "drawing.tif").string());
    ExpectGoldens(dir, &Golden::sample, "bundled sample");
}
