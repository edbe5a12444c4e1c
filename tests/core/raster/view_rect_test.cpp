// The raster height and the view clipped to the raster: one rule for every pass.
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

using platform::gdi::Rect;

namespace {

class ViewRectTest : public morvanta::test::CleanStateTest {
  protected:
    static void Raster(int32_t width, int32_t height) {
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = width;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = height;
    }
};

void ExpectRect(const Rect& r, int left, int top, int right, int bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST_F(ViewRectTest, HeightIsTheSameForBottomUpAndTopDownRows) {
    Raster(40, 30);
    EXPECT_EQ(RasterHeight(), 30);
    ExpectRect(WholeRasterRect(), 0, 0, 39, 29);
    Raster(40, -30);
    EXPECT_EQ(RasterHeight(), 30);
    ExpectRect(WholeRasterRect(), 0, 0, 39, 29);
    // The most negative header height still gives a positive row count.
    Raster(1, INT32_MIN);
    EXPECT_EQ(RasterHeight(), int64_t(1) << 31);
}

TEST_F(ViewRectTest, ViewIsOrderedAndLimitedToTheImage) {
    const struct {
        Rect view;
        Rect clipped;
    } cases[] = {
        {{5, 6, 20, 25}, {5, 6, 20, 25}},     // inside: unchanged
        {{20, 25, 5, 6}, {5, 6, 20, 25}},     // corners swapped
        {{-10, -3, 100, 90}, {0, 0, 39, 29}}, // past every edge
        {{39, 29, 39, 29}, {39, 29, 39, 29}}, // the last pixel
        {{50, 5, 60, 10}, {50, 5, 39, 10}},   // right of the image: empty
        {{5, -20, 10, -1}, {5, 0, 10, -1}},   // above the image: empty
    };
    for (int32_t height : {30, -30}) {
        Raster(40, height);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << height << ": " << c.view.left << "," << c.view.top << " .. "
                                            << c.view.right << "," << c.view.bottom);
            PixelAccess.ViewRect = c.view;
            ExpectRect(ClippedViewRect(), c.clipped.left, c.clipped.top, c.clipped.right, c.clipped.bottom);
        }
    }
    PixelAccess.ViewRect = {5, 6, 20, 25};
    EXPECT_EQ(ViewRectHeight(), 20);
    // No raster: nothing of any view lies on it.
    Raster(0, 0);
    const Rect none = ClippedViewRect();
    EXPECT_TRUE(none.right < none.left && none.bottom < none.top);
}

} // namespace
