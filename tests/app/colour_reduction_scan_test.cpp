// Automatic colour reduction of scanned colour drawings through the real program: the paper's
// colour, which covers most of the sheet, is kept.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

// Draws a synthetic coloured sheet for each of several paper colours, has the real program reduce
// it to sixteen colours from a command file, and reads the saved picture back through ImageMagick.
// The histogram reader boils that picture down to a colour count and its most frequent colour,
// which the test compares with the paper it painted. Each step needs the file written by the one
// before, so a failed drawing or run ends the test at once.
struct Histogram {
    int colours = 0;
    long long topCount = 0;
    int r = -1, g = -1, b = -1; // the colour with most pixels
};

// ImageMagick's histogram of an image: how many colours and which covers most.
Histogram HistogramOf(const std::string& image) {
    std::string out;
    Histogram h;
    // A failed convert leaves the defaults: no colours, a zero count and -1 for each channel,
    // which no real pixel has.
    if (RunTool({"convert", image, "-format", "%c", "histogram:info:-"}, &out) != 0) return h;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        long long count = 0;
        int r = 0, g = 0, b = 0;
        // A line such as "69000: (245,239,225) ..." gives all four numbers; other lines are
        // skipped and not counted.
        if (std::sscanf(line.c_str(), " %lld: (%d,%d,%d", &count, &r, &g, &b) != 4) continue;
        ++h.colours;
        // The running colour count is carried into the new leader. On a tie the colour listed
        // first stays.
        if (count > h.topCount) h = {h.colours, count, r, g, b};
    }
    return h;
}

TEST(ColourReductionScan, SixteenColoursKeepThePapersColour) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert missing";
    struct Case {
        const char* what;
        int r, g, b;
    };
    const Case cases[] = {
        {"cream paper", 245, 239, 225},
        {"pale blue paper", 220, 230, 245},
        {"white paper", 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string paper = "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
        // A coloured drawing with two colour ramps, so many colours have to merge into sixteen.
        ASSERT_EQ(RunTool({"convert", "-size", "400x300", "xc:" + paper, "(", "-size", "360x40", "gradient:red-blue", ")",
                           "-geometry", "+20+240", "-composite", "(", "-size", "360x40", "gradient:yellow-green", ")",
                           "-geometry", "+20+190", "-composite", "-fill", "rgb(200,30,30)", "-draw",
                           "rectangle 20,20 120,120", "-fill", "rgb(30,60,200)", "-draw", "circle 250,100 300,100",
                           "-fill", "black", "-draw", "rectangle 20,150 380,160", "-type", "TrueColor",
                           dir / "scan.png"}),
                  0);
        WriteFileText(dir / "run.cmd", "LOADRASTER\n" + (dir / "scan.png") + "\nREDUCECOLORSAUTO16\nSAVEASRASTER\n" +
                                           (dir / "reduced.png") + "\nEXIT\n");
        ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                           MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                           dir / "work", dir / "run.cmd"}),
                  0);
        const Histogram h = HistogramOf(dir / "reduced.png");
        // An unreadable picture would pass here with 0 colours; the next check catches it.
        EXPECT_LE(h.colours, 16);
        // More than 60000 of the 120000 pixels. The shapes cover roughly 51000, leaving the paper
        // about 69000.
        EXPECT_GT(h.topCount, 400 * 300 / 2);
        // The three channel differences are summed: 243,237,223 for the cream paper gives 6 and
        // still passes.
        EXPECT_LE(std::abs(h.r - c.r) + std::abs(h.g - c.g) + std::abs(h.b - c.b), 6)
            << "the paper became (" << h.r << "," << h.g << "," << h.b << ")";
    }
}

} // namespace
