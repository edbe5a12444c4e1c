// Outlining by peeling, outlining by thinning, and the edge separation between touching boundaries.
#include "vectorize/outline/outline.h"

#include "platform/ui/message_box.h"
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/thicken_lines.h"
#include "vectorize/tracking/state.h"

#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vectorize_test;

namespace {

// Fixture for the raster passes that turn filled ink into boundaries. Tests draw with Disc or the
// shared helpers, run a pass and compare pixels with a copy taken beforehand.
class OutlineTest : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        // The poller is global; one left in place would go on reporting Esc to later tests.
        SetEscapeKeyPoller({});
        CleanStateTest::TearDown();
    }
    // Distances are taken from pixel indices, not from centres at + 0.5, so a disc at 40 with
    // radius 25 spans columns 15 to 65 and is symmetric about pixel 40.
    static void Disc(double cx, double cy, double r) {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (std::hypot(x - cx, y - cy) <= r) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    }
};

// Only the four direct neighbours count, and anything off the raster is paper, so ink at the
// raster's border has a paper neighbour. The bounds come from the current raster, so the copy
// passed in must have its size.
bool HasPaperNeighbour(const std::vector<uint8_t>& pixels, int x, int y) {
    auto ink = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < Width() && py < Height() && TestRasterPixel(px, py, pixels.data()) == 1;
    };
    return !ink(x - 1, y) || !ink(x + 1, y) || !ink(x, y - 1) || !ink(x, y + 1);
}

} // namespace

TEST_F(OutlineTest, OnePassLeavesTheDiscsBoundary) {
    MakeRaster(80, 80);
    Disc(40, 40, 25);
    const auto before = CopyPixels();
    EXPECT_GT(OutlineRaster({}, {}, 1), 0);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool wasInk = TestRasterPixel(x, y, before.data()) == 1;
            // Both conditions read the copy taken before the pass. The check is exact in both
            // directions: every boundary pixel stays, and nothing else is ink.
            EXPECT_EQ(Ink(x, y), wasInk && HasPaperNeighbour(before, x, y)) << x << "," << y;
        }
    EXPECT_EQ(VectorizeBuffers.RasterWorkCopy, nullptr);
}

TEST_F(OutlineTest, PassesPeelLayersOfASquare) {
    // Each pass peels one layer, and the peeled layers are what remains as ink. In the 5 x 5
    // square the rings hold 16, 8 and 1 pixels, so one pass leaves 16, two leave 24 with the
    // centre empty, and three leave all 25.
    struct Case {
        int passes;
        int ink;        // left in the 5 x 5 square
        bool centre;
    };
    for (const Case c : {Case{2, 24, false}, Case{3, 25, true}, Case{1, 16, false}}) {
        ResetRasterState();
        MakeRaster(20, 20);
        FillInk(5, 5, 9, 9);
        (void)OutlineRaster({}, {}, c.passes);
        EXPECT_EQ(CountInk(), c.ink) << c.passes << "\n" << Picture(3, 3, 11, 11);
        EXPECT_EQ(Ink(7, 7), c.centre) << c.passes;
    }
}

TEST_F(OutlineTest, EscBeforeTheFirstPassLeavesOnlyWhatWasNotPeeled) {
    MakeRaster(20, 20);
    FillInk(5, 5, 9, 9);
    // Esc is reported from the first poll on, so the call returns 0 with no layer peeled. Clearing
    // the interior at that point would wipe the whole drawing.
    SetEscapeKeyPoller([] { return true; });
    const auto before = CopyPixels();
    EXPECT_EQ(OutlineRaster({}, {}, 2), 0);
    EXPECT_EQ(CopyPixels(), before) << "nothing was peeled, so nothing was cleared";
}

TEST_F(OutlineTest, NoMemoryIsReportedAndChangesNothing) {
    MakeRaster(20, 20);
    FillInk(5, 5, 9, 9);
    const auto before = CopyPixels();
    const int32_t stride = WorkingRaster.RasterStride;
    auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    const int32_t rows = header.biHeight;
    // Two billion rows of two billion bytes would be 4e18 bytes, which still fits in 64 bits but
    // which no allocation can supply.
    header.biHeight = 2000000000;
    WorkingRaster.RasterStride = 2000000000;
    const int result = OutlineRaster({}, {}, 2);
    // The real size goes back before any check, so that the pixel comparison and the teardown work
    // on the raster that really exists.
    header.biHeight = rows;
    WorkingRaster.RasterStride = stride;
    EXPECT_EQ(result, -1);
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_NE(platform::ui::MessageBoxLog().back().text.find("Unable to allocate Image memory"), std::string::npos);
    EXPECT_EQ(CopyPixels(), before);
}

TEST_F(OutlineTest, OutliningByThinningLeavesAThinClosedBoundary) {
    MakeRaster(80, 80);
    Disc(40, 40, 20);
    ASSERT_EQ(OutlineByThinning({}, {}), 0);
    EXPECT_FALSE(Ink(40, 40)) << "the interior goes";
    int onRing = 0, total = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            if (!Ink(x, y)) continue;
            ++total;
            // Ink counts as on the ring within 1.5 pixels of radius 20. Comparing onRing with
            // total then means no ink lies anywhere else.
            onRing += std::fabs(std::hypot(x - 40, y - 40) - 20) <= 1.5 ? 1 : 0;
        }
    EXPECT_EQ(onRing, total) << Picture(15, 15, 65, 65);
    // The circumference is about 126 pixels, so this floor rejects an empty or badly broken ring,
    // which the comparison above would accept.
    EXPECT_GT(total, 100);
    EXPECT_EQ(VectorizeBuffers.RasterWorkCopy, nullptr);
}

TEST_F(OutlineTest, SeparateEdgesNeedsTheInteriorsAndKeepsOffTheRegionEdge) {
    MakeRaster(30, 30);
    // A boundary along row 10 with an interior pixel in it at (15, 10), and a boundary coming
    // down onto it from above: the junction (15, 9) is moved aside into both free corners.
    FillInk(0, 10, 29, 10);
    // The pixel is turned to paper in the raster and marked as ink in the separate interiors copy
    // further down; the separation needs both to recognise the junction.
    FillInk(15, 10, 15, 10, 1);
    FillInk(15, 0, 15, 9);
    const auto before = CopyPixels();
    SeparateEdges({});
    EXPECT_EQ(CopyPixels(), before) << "without a work copy nothing moves";

    // All bits set means all paper, so the one pixel put in below is the only interior.
    std::vector<uint8_t> interiors(before.size(), 0xFF);
    // The global only borrows this local vector's memory, so it is set back to null once the call
    // is done.
    VectorizeBuffers.RasterWorkCopy = interiors.data();
    PutRasterPixel(15, 10, 0, interiors.data());
    SeparateEdges({});
    VectorizeBuffers.RasterWorkCopy = nullptr;
    // The downward boundary gives up its last pixel, and the pixels on either side of it take
    // over. They join it diagonally to (15, 8) and rest on the row at (14, 10) and (16, 10).
    EXPECT_FALSE(Ink(15, 9)) << Picture(10, 5, 20, 14);
    EXPECT_TRUE(Ink(14, 9) && Ink(16, 9)) << Picture(10, 5, 20, 14);
    // Both boundaries touch the region's edge, at (15, 0) and (0, 10), so the top row and left
    // column hold ink that must stay put.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(Ink(i, 0), TestRasterPixel(i, 0, before.data()) == 1);
        EXPECT_EQ(Ink(0, i), TestRasterPixel(0, i, before.data()) == 1);
    }
}

// The 1-bit passes read 64 columns at a time; an 8-bit raster of the same drawing goes pixel by
// pixel. The Outline road's raster passes (thickening, interiors, separation) must leave the
// same ink in both, whatever the view's alignment to the words.
TEST_F(OutlineTest, TheRoadsPassesLeaveTheSameInkOnOneBitAndEightBitRasters) {
    struct Case {
        int width, height, left, top, right, bottom;
        unsigned seed;
    };
    // Sizes and views are chosen around the 64-column words: 64 is exactly one word, 193 is one
    // column more than three, and a view starting at 61 begins three columns before a word ends.
    const Case cases[] = {
        {200, 120, 0, 0, 199, 119, 1}, {193, 90, 3, 2, 190, 87, 2}, {130, 70, 9, 0, 129, 69, 3},
        {64, 64, 0, 0, 63, 63, 4},     {260, 80, 61, 5, 250, 79, 5},
    };
    int separated = 0; // drawings in which the separation moved pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<std::vector<uint8_t>> ink; // per bit depth, 1 per ink pixel
        for (const int bits : {1, 8}) {
            vectorize_test::ResetRasterState();
            MakeRaster(c.width, c.height, bits);
            // The generator is seeded afresh for each bit depth, so both rasters get the same
            // drawing.
            std::mt19937 random(c.seed);
            auto below = [&](int n) { return int(random() % unsigned(n)); };
            for (int i = 0; i < 8; ++i)
                Disc(below(c.width), below(c.height), 3 + below(14));
            for (int i = 0; i < 10; ++i) {
                const int x = below(c.width), y = below(c.height);
                FillInk(x, y, std::min(c.width - 1, x + below(30)), std::min(c.height - 1, y + below(12)));
            }
            for (int i = 0; i < 8; ++i) // strokes one to three pixels wide, for the thickening
                DrawLine(below(c.width), below(c.height), below(c.width), below(c.height), 1 + below(3));
            for (int i = 0; i < 30; ++i) { // holes and specks
                // Odd turns put ink and even turns paper; paper is 1 in a 1-bit raster and 255 in
                // an 8-bit one.
                const int x = below(c.width), y = below(c.height);
                (void)PutRasterPixel(x, y, i % 2 ? 0 : (bits == 1 ? 1 : 255), WorkingRaster.RasterBits);
            }
            PixelAccess.ViewRect = {c.left, c.top, c.right, c.bottom};
            PixelAccess.ActiveColorIndex = -1;
            ThickenThinLines({});
            // The copy is taken after the thickening and before the thinning, so it starts out
            // with the full thickened ink.
            std::vector<uint8_t> work = CopyPixels();
            VectorizeBuffers.RasterWorkCopy = work.data();
            ASSERT_GE(ThinRasterStandard({}, {}, 1, 3, 1), 0);
            // Taken between thinning and separation, so that a difference afterwards can come only
            // from SeparateEdges.
            const std::vector<uint8_t> boundaries = CopyPixels();
            SeparateEdges({});
            if (CopyPixels() != boundaries) ++separated;
            VectorizeBuffers.RasterWorkCopy = nullptr;
            std::vector<uint8_t> seen;
            // Each pixel becomes 0 to 3: 1 for ink in the raster plus 2 for ink in the work copy.
            // One comparison thus covers the boundaries and the interiors.
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    seen.push_back((Ink(x, y) ? 1 : 0) | (TestRasterPixel(x, y, work.data()) == 1 ? 2 : 0));
            ink.push_back(seen);
        }
        ASSERT_EQ(ink[0].size(), ink[1].size());
        int differ = 0;
        for (size_t i = 0; i < ink[0].size(); ++i)
            differ += ink[0][i] != ink[1][i];
        EXPECT_EQ(differ, 0);
        // Value 1 is ink in the raster with paper in the work copy. Requiring more than 100 keeps
        // two blank results from passing as equal.
        EXPECT_GT(std::count(ink[0].begin(), ink[0].end(), uint8_t(1)), 100) << "boundaries left to compare";
    }
    // The count runs over both bit depths, so five drawings can give at most ten.
    EXPECT_GE(separated, 4) << "the drawings must give the separation junctions to move";
}
