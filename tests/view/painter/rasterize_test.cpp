// Rasterize: a drawing written to DXF and read back is painted into a raster of 1, 4 and 8 bits
// and matches the raster it was drawn from within one pixel along its lines; a part of the view
// is pasted at its own place and nothing outside it changes.
#include "painter_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/working_raster.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"
#include "view/painter/rasterize.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace painter_test;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class RasterizeTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        Shell.CommandFileRunning = 1; // the reader and writer ask nothing
        Shell.VectorOpen = 1;
    }
    void TearDown() override {
        ReleaseRasterImageHandle();
        PainterTest::TearDown();
    }
    void MakeRaster(int bits) {
        NewRasterRequest.PaletteKind = PaletteKindAutoCad;
        ASSERT_EQ(CreateBlankRaster({}, kWidth, kHeight, uint16_t(bits), 0), 0);
        Shell.RasterOpen = 1;
        PixelAccess.ViewRect = {0, 0, kWidth - 1, kHeight - 1};
        PixelAccess.ActiveColorIndex = -1;
    }
    // The ink pixels of the working raster (every colour but the paper).
    static std::vector<bool> Ink() {
        std::vector<bool> ink(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ink[size_t(y) * kWidth + x] = TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
        return ink;
    }
    // Pixels of a that have no pixel of b within one pixel.
    static int Unmatched(const std::vector<bool>& a, const std::vector<bool>& b) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!a[size_t(y) * kWidth + x]) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int u = x + dx, v = y + dy;
                        near = u >= 0 && v >= 0 && u < kWidth && v < kHeight && b[size_t(v) * kWidth + u];
                    }
                n += !near;
            }
        return n;
    }
    void SetName(const std::string& name) {
        VectorFile.VectorFileName = dir / name;
        VectorFile.VectorFileTitle = name;
        VectorFile.VectorTypeTag = "dxf";
    }
};

// The lines and the circle of the drawing, as the raster shows them and as records.
struct Segment {
    int x1, y1, x2, y2;
};
const Segment kSegments[] = {{10, 10, 150, 10}, {10, 10, 10, 110}, {20, 100, 140, 30}, {150, 110, 30, 60}};
const platform::gdi::Rect kCircle{90, 50, 130, 90};

void DrawOriginal() {
    using namespace platform::gdi;
    DcHandle dc = WorkingRaster.RasterDC;
    PenHandle pen = CreatePen(PS_SOLID, 1, Rgb(0, 0, 0));
    GdiObject oldPen = SelectObject(dc, pen);
    GdiObject oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    for (const Segment& s : kSegments) {
        MoveToEx(dc, s.x1, s.y1, nullptr);
        LineTo(dc, s.x2, s.y2);
        LineTo(dc, s.x1, s.y1);
    }
    Ellipse(dc, kCircle.left, kCircle.top, kCircle.right, kCircle.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
}

TEST_F(RasterizeTest, DrawingReadBackFromDxfMatchesItsRasterWithinOnePixel) {
    for (const int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        ReleaseRasterImageHandle();
        MakeRaster(bits);
        DrawOriginal();
        const std::vector<bool> original = Ink();
        ASSERT_GT(std::count(original.begin(), original.end(), true), 400);

        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (const Segment& s : kSegments)
            Append(kVectorLine, s.x1, s.y1, s.x2, s.y2);
        Append(kVectorCircle, kCircle.left, kCircle.top, kCircle.right, kCircle.bottom);
        SetName("drawing.dxf");
        VectorFile.VectorSaveType = 2;
        ASSERT_EQ(SaveVectorFile({}, {}), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SetName("drawing.dxf");
        ASSERT_EQ(OpenVectorFile({}), 0);
        ASSERT_GE(VectorStore.VectorRecordCount, 5);

        ReleaseRasterImageHandle();
        MakeRaster(bits);
        ASSERT_EQ(RasterizeDrawingIntoRaster(), 0);
        const std::vector<bool> rasterized = Ink();
        EXPECT_EQ(Unmatched(rasterized, original), 0) << "rasterized pixels away from the original lines";
        EXPECT_EQ(Unmatched(original, rasterized), 0) << "original pixels the rasterized drawing misses";
        EXPECT_EQ(VectorPaint.RasterizingVectors, 0);
    }
}

TEST_F(RasterizeTest, APartOfTheViewIsPaintedAtItsPlaceAndNothingElseChanges) {
    MakeRaster(8);
    Append(kVectorLine, 0, 60, kWidth - 1, 60);
    PixelAccess.ViewRect = {40, 20, 99, 89};
    ASSERT_EQ(RasterizeDrawingIntoRaster(), 0);
    const std::vector<bool> ink = Ink();
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(ink[size_t(60) * kWidth + x], x >= 40 && x <= 99) << x;
    EXPECT_EQ(std::count(ink.begin(), ink.end(), true), 60);
}

TEST_F(RasterizeTest, ScreenOnlyMarksAndTypeColoursStayOutOfAOneBitRaster) {
    MakeRaster(1);
    Append(kVectorLine, 20, 20, 60, 20);
    ApplicationDefaults.ShowGrabLines = 1;
    ApplicationDefaults.ShowGrabPolylines = 1;
    ApplicationDefaults.ShowTypeColours = 1;
    ASSERT_EQ(RasterizeDrawingIntoRaster(), 0);
    const std::vector<bool> ink = Ink();
    EXPECT_EQ(std::count(ink.begin(), ink.end(), true), 41); // the line, no grab squares
    EXPECT_EQ(ApplicationDefaults.ShowGrabLines, 1);         // the options come back
    EXPECT_EQ(ApplicationDefaults.ShowTypeColours, 1);
}

} // namespace
