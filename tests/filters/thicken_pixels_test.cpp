// Pixel thickening, edge-hole filling and the parallel thinning on small drawn rasters.
#include "core/settings/state.h"
#include "filters/state.h"
#include "filters/thicken_pixels.h"
#include "raster_edit/state.h"
#include "tests/filters/filter_fixture.h"

#include <gtest/gtest.h>

namespace {

using Pic = std::vector<std::string>;

class ThickenPixelsTest : public morvanta::test::FilterRasterTest {
  protected:
    static void Thicken(int proximity) {
        ::Thicken.ThickenProximity = proximity;
        ASSERT_EQ(ThickenPixels(platform::gdi::DcHandle{}), 0);
    }
};

TEST_F(ThickenPixelsTest, ProximityDecidesWhichPaperPixelsTakeInk) {
    struct Case {
        int proximity;
        Pic expected;
    };
    // A diagonal pair (up-left and down-right of the centre) and a one-pixel line.
    const Pic drawn{".......", ".#.....", ".......", "...#...", ".......", "#######", "......."};
    for (const Case& c : {Case{2, {".......", ".#.....", "..#....", "...#...", "#######", "#######", "#######"}},
                          Case{3, {".......", ".#.....", ".......", "...#...", ".#####.", "#######", ".#####."}},
                          Case{4, {".......", ".#.....", ".......", "...#...", "..###..", "#######", "......."}}}) {
        SCOPED_TRACE("proximity " + std::to_string(c.proximity));
        Make(9, 9, 1);
        Draw(1, 1, drawn);
        Thicken(c.proximity);
        EXPECT_EQ(Picture(1, 1, 7, 7), c.expected);
    }
}

TEST_F(ThickenPixelsTest, OnePixelLineThickensByOnePerPassAndNotCumulatively) {
    Make(20, 20, 8);
    Fill(3, 10, 16, 10, 0);
    Thicken(2);
    // One pass: the rows beside the line fill where at least two line pixels touch them; the line's
    // end columns are reached by one line pixel only beyond the ends.
    EXPECT_EQ(CountInk(0, 0, 19, 8), 0);
    EXPECT_EQ(CountInk(0, 12, 19, 19), 0);
    for (const int y : {9, 11}) {
        SCOPED_TRACE(y);
        EXPECT_FALSE(IsInk(2, y));
        EXPECT_TRUE(IsInk(3, y));
        EXPECT_TRUE(IsInk(16, y));
        EXPECT_FALSE(IsInk(17, y));
    }
    Thicken(2);
    EXPECT_EQ(CountInk(0, 8, 19, 8), 14);
    EXPECT_TRUE(IsInk(2, 9));
}

TEST_F(ThickenPixelsTest, ADrawColourCountsAndCopiesOnlyThatColour) {
    Make(10, 10, 8);
    Fill(2, 3, 7, 3, 40);  // a grey line
    Fill(2, 5, 7, 5, 100); // another grey
    Colour.DrawColorIndex = 40;
    Thicken(2);
    EXPECT_EQ(Index(4, 2), 40);
    EXPECT_EQ(Index(4, 4), 40); // between the two lines: two of 40 and more of 100
    EXPECT_EQ(Index(4, 6), 255);
}

TEST_F(ThickenPixelsTest, AViewPastTheImageAndTheOuterBorderAreSafe) {
    Make(12, 12, 24);
    Fill24(0, 0, 11, 0, 0, 0, 0);
    Fill24(0, 11, 11, 11, 0, 0, 0);
    PixelAccess.ViewRect = {-50, -50, 500, 500};
    Thicken(2);
    EXPECT_EQ(CountInk(0, 1, 11, 1), 10); // columns 1..10: the outer columns are never changed
    EXPECT_EQ(CountInk(0, 10, 11, 10), 10);
}

TEST_F(ThickenPixelsTest, EdgeHolesFillOnlyTheAcceptedNotches) {
    struct Case {
        const char* name;
        Pic drawn; // 3 x 3 around the centre paper pixel
        bool filled;
    };
    for (const Case& c : {
             Case{"only up-right paper", {"##.", "#.#", "###"}, true},
             Case{"only up paper", {"#.#", "#.#", "###"}, false},
             Case{"diagonal channel up-right, down-left", {"##.", "#.#", ".##"}, false},
             Case{"diagonal channel up-left, down-right", {".##", "#.#", "##."}, false},
             Case{"enclosed single pixel", {"###", "#.#", "###"}, false},
             Case{"up-left and right paper", {".##", "#..", "###"}, true},
             Case{"up and down-left paper", {"#.#", "#.#", ".##"}, true},
             Case{"two edge neighbours paper", {"#.#", "#.#", "#.#"}, false},
             Case{"adjacent up and up-right paper", {"#..", "#.#", "###"}, false},
         }) {
        SCOPED_TRACE(c.name);
        Make(9, 9, 1);
        Fill(0, 0, 8, 8, 1);
        Draw(3, 3, c.drawn);
        RemoveEdgeHoles(platform::gdi::DcHandle{});
        EXPECT_EQ(IsInk(4, 4), c.filled);
    }
}

TEST_F(ThickenPixelsTest, EdgeHolesWorkInRowOrderAndStayInsideAViewPastTheImage) {
    Make(8, 8, 8);
    Fill(0, 0, 7, 7, 0);
    // Two paper pixels on a diagonal in ink: the first (its only paper neighbour a corner) is
    // filled, and the second then sees eight ink neighbours and stays, as a hole of its own.
    Fill(3, 3, 3, 3, 255);
    Fill(4, 4, 4, 4, 255);
    PixelAccess.ViewRect = {-3, -3, 100, 100};
    RemoveEdgeHoles(platform::gdi::DcHandle{});
    EXPECT_TRUE(IsInk(3, 3));
    EXPECT_FALSE(IsInk(4, 4));
}

TEST_F(ThickenPixelsTest, ParallelThinningTakesABarToItsMiddleRowInOnePass) {
    struct Case {
        int lineWidth;
        int expectedInk;
    };
    for (const Case& c : {Case{1, 12}, Case{2, 12}, Case{14, 12}}) {
        SCOPED_TRACE(c.lineWidth);
        ResetAllState();
        Make(30, 15, 1);
        Fill(5, 6, 18, 8, 0); // 14 x 3
        VectorizationSettings.LineWidth = c.lineWidth;
        ASSERT_EQ(ThinRasterParallel(platform::gdi::DcHandle{}), 0);
        EXPECT_EQ(CountInk(0, 0, 29, 14), c.expectedInk);
        EXPECT_EQ(CountInk(6, 7, 17, 7), 12);
        EXPECT_EQ(Shell.MessageBuffer, "Passes = " + std::to_string((c.lineWidth + 1) / 2));
    }
}

TEST_F(ThickenPixelsTest, ParallelThinningLeavesIsolatedPixelsAndTheOuterTwoRowsAndColumns) {
    Make(16, 16, 8);
    Fill(0, 0, 15, 1, 0);   // the two outermost rows
    Fill(0, 0, 1, 15, 0);   // and columns
    Fill(8, 8, 8, 8, 0);    // an isolated pixel
    VectorizationSettings.LineWidth = 6;
    ASSERT_EQ(ThinRasterParallel(platform::gdi::DcHandle{}), 0);
    EXPECT_TRUE(IsInk(8, 8));
    EXPECT_EQ(CountInk(0, 0, 15, 1), 32);
    EXPECT_EQ(CountInk(0, 2, 1, 15), 28);
}

TEST_F(ThickenPixelsTest, EscBeforeTheFirstRowLeavesTheRasterAsItWas) {
    Make(20, 20, 1);
    Fill(4, 4, 15, 8, 0);
    const auto before = Pixels();
    SetEscapeKeyPoller([] { return 1; });
    ASSERT_EQ(ThinRasterParallel(platform::gdi::DcHandle{}), 0);
    ::Thicken.ThickenProximity = 2;
    ASSERT_EQ(ThickenPixels(platform::gdi::DcHandle{}), 0);
    RemoveEdgeHoles(platform::gdi::DcHandle{});
    EXPECT_EQ(Pixels(), before);
}

} // namespace
