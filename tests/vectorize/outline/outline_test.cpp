// Outlining by peeling, outlining by thinning, and the edge separation between touching boundaries.
#include "vectorize/outline/outline.h"

#include "platform/ui/message_box.h"
#include "vectorize/tracking/state.h"

#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vectorize_test;

namespace {

class OutlineTest : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        SetEscapeKeyPoller({});
        CleanStateTest::TearDown();
    }
    static void Disc(double cx, double cy, double r) {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (std::hypot(x - cx, y - cy) <= r) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    }
};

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
            EXPECT_EQ(Ink(x, y), wasInk && HasPaperNeighbour(before, x, y)) << x << "," << y;
        }
    EXPECT_EQ(VectorizeBuffers.RasterWorkCopy, nullptr);
}

TEST_F(OutlineTest, PassesPeelLayersOfASquare) {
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
    header.biHeight = 2000000000;
    WorkingRaster.RasterStride = 2000000000;
    const int result = OutlineRaster({}, {}, 2);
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
            onRing += std::fabs(std::hypot(x - 40, y - 40) - 20) <= 1.5 ? 1 : 0;
        }
    EXPECT_EQ(onRing, total) << Picture(15, 15, 65, 65);
    EXPECT_GT(total, 100);
    EXPECT_EQ(VectorizeBuffers.RasterWorkCopy, nullptr);
}

TEST_F(OutlineTest, SeparateEdgesNeedsTheInteriorsAndKeepsOffTheRegionEdge) {
    MakeRaster(30, 30);
    // A boundary along row 10 with an interior pixel in it at (15, 10), and a boundary coming
    // down onto it from above: the junction (15, 9) is moved aside into both free corners.
    FillInk(0, 10, 29, 10);
    FillInk(15, 10, 15, 10, 1);
    FillInk(15, 0, 15, 9);
    const auto before = CopyPixels();
    SeparateEdges({});
    EXPECT_EQ(CopyPixels(), before) << "without a work copy nothing moves";

    std::vector<uint8_t> interiors(before.size(), 0xFF);
    VectorizeBuffers.RasterWorkCopy = interiors.data();
    PutRasterPixel(15, 10, 0, interiors.data());
    SeparateEdges({});
    VectorizeBuffers.RasterWorkCopy = nullptr;
    EXPECT_FALSE(Ink(15, 9)) << Picture(10, 5, 20, 14);
    EXPECT_TRUE(Ink(14, 9) && Ink(16, 9)) << Picture(10, 5, 20, 14);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(Ink(i, 0), TestRasterPixel(i, 0, before.data()) == 1);
        EXPECT_EQ(Ink(0, i), TestRasterPixel(0, i, before.data()) == 1);
    }
}
