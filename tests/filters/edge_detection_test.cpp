// Simple and Canny edge detection, and the adaptive threshold, on drawn rasters.
#include "filters/adaptive_threshold.h"
#include "filters/edge_detection.h"
#include "filters/state.h"
#include "raster_edit/state.h"
#include "tests/filters/filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using Pic = std::vector<std::string>;

class EdgeDetectionTest : public morvanta::test::FilterRasterTest {};

TEST_F(EdgeDetectionTest, SimpleEdgesMarkTheRightEndOfRowRunsAndTheLowerEndOfColumnRuns) {
    Make(8, 6, 1);
    Draw(0, 0, {"........", "..###...", "..###...", "........", "........", "........"});
    ASSERT_EQ(DetectEdgesSimple(), 0);
    // Rows 0..4 and columns 0..6 are passed; the last column and row are runs of their own.
    EXPECT_EQ(Picture(0, 0, 7, 5), (Pic{"..###.##", ".#..#.##", ".####.##", "......##", "########", "#######."}));
    EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
}

TEST_F(EdgeDetectionTest, SimpleEdgesWithADrawColourOutlineThatColourOnly) {
    Make(10, 8, 8);
    Fill(2, 2, 6, 4, 0);   // black block
    Fill(0, 6, 9, 6, 120); // a grey line
    Colour.DrawColorIndex = 0;
    ASSERT_EQ(DetectEdgesSimple(), 0);
    EXPECT_EQ(Picture(0, 0, 9, 7), (Pic{"..........", "..........", "..#####...", "..#...#...", "..#####...",
                                        "..........", "..........", ".........."}));
    EXPECT_EQ(Colour.DrawColorIndex, -1);
}

TEST_F(EdgeDetectionTest, SimpleEdgesOnAFlatImageMarkOnlyTheLastTwoColumnsAndRows) {
    Make(9, 7, 24);
    PixelAccess.ViewRect = {-20, -20, 100, 100}; // past the image: limited to it
    ASSERT_EQ(DetectEdgesSimple(), 0);
    EXPECT_EQ(CountInk(0, 0, 6, 4), 0);
    EXPECT_EQ(CountInk(7, 0, 8, 6), 13);
    EXPECT_EQ(CountInk(0, 5, 8, 6), 17);
    EXPECT_FALSE(IsInk(8, 6)); // neither its row nor its column is passed
}

TEST_F(EdgeDetectionTest, GaussianKernelWindowsFollowSigma) {
    struct Case {
        int slider;
        size_t window;
    };
    for (const Case& c : {Case{80, 7}, Case{40, 5}, Case{100, 7}, Case{250, 15}}) {
        SCOPED_TRACE(c.slider);
        const auto k = MakeGaussianKernel(float(c.slider * 0.01));
        ASSERT_EQ(k.size(), c.window);
        float sum = 0;
        for (const float v : k)
            sum += v;
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        EXPECT_GT(k[c.window / 2], k[0]);
    }
}

TEST_F(EdgeDetectionTest, CannyFindsADrawnSquaresEdgesWithinOnePixel) {
    Make(60, 60, 8);
    Fill(15, 15, 44, 44, 0);
    ASSERT_EQ(RunCannyEdgeDetection(0.8f, 0.4f, 0.77f), 0);
    int edges = 0, far = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            if (!IsInk(x, y)) continue;
            ++edges;
            // The boundary runs between 14 and 15 (and 44 and 45) on each side.
            const bool nearVertical = (std::abs(x - 14) <= 1 || std::abs(x - 45) <= 1) && y >= 13 && y <= 46;
            const bool nearHorizontal = (std::abs(y - 14) <= 1 || std::abs(y - 45) <= 1) && x >= 13 && x <= 46;
            if (!nearVertical && !nearHorizontal) ++far;
        }
    EXPECT_EQ(far, 0);
    // Each side is found along most of its length.
    for (const int y : {20, 30, 40}) {
        SCOPED_TRACE(y);
        EXPECT_GE(CountInk(13, y, 16, y), 1);
        EXPECT_GE(CountInk(43, y, 46, y), 1);
    }
    EXPECT_GE(edges, 4 * 25);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
}

TEST_F(EdgeDetectionTest, CannyOnAFlatImageAndOnTheBorderFindsNothing) {
    Make(40, 30, 24);
    ASSERT_EQ(RunCannyEdgeDetection(0.8f, 0.4f, 0.77f), 0);
    EXPECT_EQ(CountInk(0, 0, 39, 29), 0);
    // A block reaching the image's edge: the border, the second-last row and column stay white.
    Make(40, 30, 24);
    Fill24(20, 10, 39, 29, 0, 0, 0);
    ASSERT_EQ(RunCannyEdgeDetection(0.8f, 0.1f, 0.6f), 0);
    EXPECT_GT(CountInk(0, 0, 39, 29), 0);
    EXPECT_EQ(CountInk(0, 0, 39, 0) + CountInk(0, 29, 39, 29) + CountInk(0, 0, 0, 29) + CountInk(39, 0, 39, 29), 0);
    EXPECT_EQ(CountInk(0, 28, 39, 28) + CountInk(38, 0, 38, 29), 0);
}

TEST_F(EdgeDetectionTest, CannyStagesFollowTheHysteresisThresholds) {
    // A faint step and a strong step: with a high threshold of 1.00 only the strongest pixels seed.
    Make(60, 40, 8);
    Fill(30, 0, 59, 39, 0);   // strong step at x = 30
    Fill(0, 0, 10, 39, 200);  // faint step at x = 11
    CannyImages c;
    ASSERT_EQ(DetectCannyEdges(WorkingRaster.RasterBits, 40, 60, 0.8f, 0.4f, 1.0f, c), 0);
    int strong = 0, faint = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (c.edge[size_t(y) * 60 + size_t(x)] == 0) ++(x > 20 ? strong : faint);
    EXPECT_GT(strong, 0);
    EXPECT_EQ(faint, 0);
    // The faint step alone seeds its own edge at the usual thresholds.
    Fill(30, 0, 59, 39, 255);
    ASSERT_EQ(DetectCannyEdges(WorkingRaster.RasterBits, 40, 60, 0.8f, 0.1f, 0.6f, c), 0);
    strong = faint = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (c.edge[size_t(y) * 60 + size_t(x)] == 0) ++(x > 20 ? strong : faint);
    EXPECT_EQ(strong, 0);
    EXPECT_GT(faint, 30);
}

class AdaptiveThresholdTest : public morvanta::test::FilterRasterTest {};

TEST_F(AdaptiveThresholdTest, UnevenlyLitScanGivesBackItsLines) {
    // Paper shading from grey 250 at the left to grey 120 at the right, with dark lines a little
    // darker than the paper around them everywhere.
    Make(200, 120, 8);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const int paper = 250 - (130 * x) / 199;
            const bool line = y == 40 || y == 41 || x == 60 || x == 61 || x == 150;
            PutRasterPixel(x, y, line ? paper * 55 / 100 : paper, WorkingRaster.RasterBits);
        }
    ASSERT_EQ(ThresholdAdaptive(17, 20), 0);
    int missed = 0, stray = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 2; x < 198; ++x) {
            const bool line = y == 40 || y == 41 || x == 60 || x == 61 || x == 150;
            const int index = Index(x, y);
            ASSERT_TRUE(index == 0 || index == 255) << x << "," << y;
            if (line && index != 0) ++missed;
            if (!line && index == 0) ++stray;
        }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(stray, 0);
}

TEST_F(AdaptiveThresholdTest, UniformGreyStaysWhiteBlackIsInkAndTheDepthStays) {
    struct Case {
        int bits;
        int t, w;
    };
    for (const Case& c : {Case{8, 17, 20}, Case{24, 17, 20}, Case{24, 50, 200}, Case{8, 1, 4}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, t " + std::to_string(c.t) + ", w " + std::to_string(c.w));
        Make(64, 48, c.bits);
        if (c.bits == 8)
            Fill(0, 0, 63, 47, 128);
        else
            Fill24(0, 0, 63, 47, 128, 128, 128);
        if (c.bits == 8)
            Fill(30, 20, 30, 20, 0);
        else
            Fill24(30, 20, 30, 20, 0, 0, 0);
        ASSERT_EQ(ThresholdAdaptive(c.t, c.w), 0);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, c.bits);
        EXPECT_TRUE(IsInk(30, 20));
        EXPECT_EQ(CountInk(10, 0, 53, 47), 1);
        EXPECT_EQ(ColourAt(10, 10), platform::gdi::Rgb(255, 255, 255));
    }
}

TEST_F(AdaptiveThresholdTest, SmallTNearTheEdgeCanMakeWhiteInkAndShortImagesUseOnlyTheirRows) {
    Make(40, 30, 8);
    ASSERT_EQ(ThresholdAdaptive(1, 4), 0);
    // Column 0: the window narrows to columns 1..2 (x2 - x1 = 1) against a count of 4 rows.
    EXPECT_TRUE(IsInk(0, 10));
    EXPECT_FALSE(IsInk(20, 10));
    // An image no taller than the window.
    Make(50, 6, 24);
    Fill24(0, 0, 49, 5, 200, 200, 200);
    Fill24(25, 0, 25, 5, 20, 20, 20);
    ASSERT_EQ(ThresholdAdaptive(17, 20), 0);
    EXPECT_EQ(CountInk(25, 0, 25, 5), 6);
    EXPECT_EQ(CountInk(12, 0, 20, 5), 0);
}

} // namespace
