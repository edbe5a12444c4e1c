// The window surface after a repaint of a small drawing (a raster and a few vectors) at three
// zooms, against golden PNGs made once from this program and kept beside the test.
//
// The drawing is integer arithmetic from the image to the surface, so the same build gives the same
// pixels. What may differ between machines is the ruler labels' glyphs (FreeType's rasteriser and
// the Liberation font version): the tolerance lets 0.3% of the pixels differ, about the area of the
// label digits of one view, and nothing else; a wrong mapping, clip or band moves whole lines and
// fails by far more.
#include "tests/view/display/view_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/vector_store/vector_record.h"
#include "view/display/scrolling.h"

#include <gtest/gtest.h>
#include "tests/support/png_files.h"

#include <cstdlib>
#include <filesystem>

namespace morvanta::test {
namespace {

std::filesystem::path GoldenDir() {
    return SourceDir() / "tests" / "view" / "display" / "golden";
}

class ViewSnapshotTest : public ViewTest {
  protected:
    // A 400 x 300 one-bit raster: a frame, a diagonal and a filled block; over it a drawing of a
    // line, a circle and a three-segment polyline.
    void MakeDrawing() {
        MakeWindow(640, 480);
        OpenRaster(400, 300, 1);
        uint8_t* bits = WorkingRaster.RasterBits;
        for (int x = 10; x < 390; ++x) {
            PutRasterPixel(x, 10, 0, bits);
            PutRasterPixel(x, 289, 0, bits);
        }
        for (int y = 10; y < 290; ++y) {
            PutRasterPixel(10, y, 0, bits);
            PutRasterPixel(389, y, 0, bits);
        }
        for (int i = 0; i < 250; ++i)
            PutRasterPixel(30 + i, 30 + i, 0, bits);
        for (int y = 200; y < 240; ++y)
            for (int x = 300; x < 360; ++x)
                PutRasterPixel(x, y, 0, bits);
        OpenDrawing();
        ASSERT_EQ(AppendVectorRecord(kVectorLine, 20, 150, 380, 60, 1), 0);
        ASSERT_EQ(AppendVectorRecord(kVectorCircle, 150, 100, 250, 200, 1), 0);
        ASSERT_EQ(AppendVectorRecord(kVectorPolyline, 40, 270, 120, 220, 1), 0);
        ASSERT_EQ(AppendVectorRecord(kVectorPolyline, 120, 220, 200, 270, 2), 0);
        ASSERT_EQ(AppendVectorRecord(kVectorPolyline, 200, 270, 280, 220, 2), 0);
        ViewModes.ShowRaster = ViewModes.ShowVectors = ViewModes.ShowBoth = 1;
        SetScrollRangesFromImage();
    }

    // Repaints the view of rect through the protocol and compares the surface with the golden.
    void CheckView(const platform::gdi::Rect& rect, const std::string& name) {
        PixelAccess.ViewRect = rect;
        platform::ui::WindowDc windowDc(window_);
        const auto dc = windowDc.get();
        ASSERT_TRUE(dc);
        UpdateViewRect(dc);
        RedrawView(dc, 1);
        ASSERT_EQ(RepaintView(dc), 0);
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = SurfaceRgb(&width, &height);
        const std::filesystem::path golden = GoldenDir() / (name + ".png");
        if (const char* update = std::getenv("MORVANTA_UPDATE_GOLDEN");
            update && std::string(update) == "1") {
            ASSERT_TRUE(WriteRgbPng(golden, rgb, width, height));
            return;
        }
        std::vector<uint8_t> expected;
        int ew = 0, eh = 0;
        ASSERT_TRUE(ReadRgbPng(golden, &expected, &ew, &eh)) << golden << " (MORVANTA_UPDATE_GOLDEN=1 makes it)";
        ASSERT_EQ(ew, width);
        ASSERT_EQ(eh, height);
        size_t differing = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] != expected[i] || rgb[i + 1] != expected[i + 1] || rgb[i + 2] != expected[i + 2])
                ++differing;
        const size_t allowed = size_t(width) * size_t(height) * 3 / 1000;
        EXPECT_LE(differing, allowed) << name;
        if (differing > 0) (void)WriteRgbPng(dir_.Path() / (name + "-actual.png"), rgb, width, height);
    }
};

TEST_F(ViewSnapshotTest, WholeDrawingFitsTheView) {
    MakeDrawing();
    CheckView({0, 0, 399, 299}, "view_extents");
}

TEST_F(ViewSnapshotTest, ZoomedTwiceWithRulersAndGrid) {
    MakeDrawing();
    ViewModes.RulerOn = 1;
    ViewModes.GridOn = 1;
    ApplicationDefaults.GridSnapSpacing = 8;
    ComputeMainLayout(640, 480);
    CheckView({100, 60, 299, 209}, "view_zoom_rulers");
}

TEST_F(ViewSnapshotTest, CloseUpShowsWholePixels) {
    MakeDrawing();
    CheckView({25, 25, 64, 54}, "view_closeup");
}

TEST_F(ViewSnapshotTest, RepaintOfAnUnchangedViewCopiesTheBuffer) {
    MakeDrawing();
    platform::ui::WindowDc windowDc(window_);
    const auto dc = windowDc.get();
    UpdateViewRect(dc);
    ASSERT_EQ(RepaintView(dc), 0);
    const uint64_t renders = ViewRepaint.RasterRenderCount;
    int w = 0, h = 0;
    const std::vector<uint8_t> first = SurfaceRgb(&w, &h);
    ASSERT_EQ(RepaintView(dc), 0);
    EXPECT_EQ(ViewRepaint.RasterRenderCount, renders); // copied from the buffer
    EXPECT_EQ(SurfaceRgb(&w, &h), first);
    ResetViewCache(dc);
    ASSERT_EQ(RepaintView(dc), 0);
    EXPECT_EQ(ViewRepaint.RasterRenderCount, renders + 1); // rendered again
    EXPECT_EQ(SurfaceRgb(&w, &h), first);
}

} // namespace
} // namespace morvanta::test
