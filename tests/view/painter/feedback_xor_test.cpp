// Every XOR feedback of the tools drawn twice leaves the surface as it was, byte for byte: the
// cursor marks, pick boxes and footprints, the tool picture, arcs and arrowheads, and the
// selection redraw of the painter.
#include "painter_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/working_raster.h"

#include "view/painter/arc_drawing.h"
#include "view/painter/tool_cursor.h"
#include "view/painter/vector_painter.h"

#include <gtest/gtest.h>

namespace {

using namespace painter_test;
using platform::gdi::Rgb;

// The bytes in which two surfaces differ (0: identical), so a failure names a count, not a dump.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The larger size is above 0 whenever the sizes differ, so a size mismatch can never read as
    // identical.
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// x goes into the low 16 bits and y into the high 16. Narrowing to uint16_t first keeps a negative
// x from spreading its sign bits over y. Pack(57, 45) is 45 * 65536 + 57 = 2949177.
uint32_t Pack(int x, int y) {
    return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16);
}

// A surface with something on it, so that inverting and putting back both show.
void Paint(Surface& s) {
    // Red follows x and green follows y, so a mark put back one pixel off would show. The casts
    // wrap: x = 86 gives 258, stored as 2.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            platform::gdi::SetPixel(s.dc(), x, y,
                                    Rgb(uint8_t(x * 3), uint8_t(y * 5), uint8_t((x ^ y) & 0xFF)));
}

// A glyph strip with one coloured picture in cell 68 (the default tool picture).
platform::gdi::BitmapHandle MakeGlyphStrip() {
    platform::gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = 24 * 80;
    // A negative height makes the bitmap top-down, so row 0 starts at bits and y can index the
    // rows directly.
    info.bmiHeader.biHeight = -22;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    platform::gdi::BitmapHandle strip = platform::gdi::CreateDibSection({}, info, &bits);
    const uint32_t stride = platform::gdi::GetDibStride(strip);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 24 * 80; ++x) {
            uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
            // Cell 68 starts at x = 68 * 24 = 1632; the glyph fills columns 3 to 11 and rows 3 to
            // 14 of it, which leaves a margin of background on each side.
            const bool glyph = x / 24 == 68 && (x % 24) > 2 && (x % 24) < 12 && y > 2 && y < 15;
            // The bytes of a 24-bit pixel run blue, green, red, so the glyph is pure red on light
            // grey.
            p[0] = glyph ? 0 : 192, p[1] = glyph ? 0 : 192, p[2] = glyph ? 255 : 192;
        }
    // The caller owns the bitmap and has to delete it.
    return strip;
}

class FeedbackXorTest : public PainterTest {};

TEST_F(FeedbackXorTest, EveryCursorMarkDrawnTwiceLeavesTheSurfaceByteIdentical) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    const std::vector<Case> cases = {
        {"pointer", [] { ApplicationDefaults.CursorType = 1; }},
        {"guide lines", [] { ApplicationDefaults.CursorType = 2; }},
        {"tool picture", [] { ApplicationDefaults.CursorType = 0; }},
        {"tool picture partly outside the clip",
         [] {
             ApplicationDefaults.CursorType = 0;
             PainterHooks.ClipToRasterView = [](platform::gdi::DcHandle dc) {
                 // The cursor is drawn at (57, 45), so this clip leaves 7 columns and 7 rows from
                 // that point on, and a picture reaching further is cut. The region handle can be
                 // deleted at once because GDI selects a copy of the region.
                 platform::gdi::RegionHandle r = platform::gdi::CreateRectRgn(0, 0, 64, 52);
                 platform::gdi::SelectClipRgn(dc, r);
                 platform::gdi::DeleteObject(r);
             };
         }},
        {"raster pixel pick box",
         [] {
             ApplicationDefaults.CursorType = 1;
             ToolCursor.RasterEditMode = 1;
         }},
        {"raster pen footprint",
         [] {
             ApplicationDefaults.CursorType = 1;
             ToolCursor.RasterEditMode = 1;
             ApplicationDefaults.RasterPenWidth = 4;
         }},
        {"vector footprint rectangle and ellipse",
         [] {
             ApplicationDefaults.CursorType = 2;
             ToolCursor.VectorEditMode = 1;
             ToolCursor.FootprintHalf = 3;
             ToolCursor.FootprintRectangle = 1;
             ToolCursor.FootprintEllipse = 1;
         }},
        {"grid snap",
         [] {
             ApplicationDefaults.CursorType = 1;
             ToolCursor.VectorEditMode = 1;
             ApplicationDefaults.GridSnapSpacing = 5;
             VectorDrawingState.GridSnapOn = 1;
             ToolCursor.DrawToolActive = 1;
         }},
    };
    for (const Case& c : cases) {
        // Cursor state, hooks, defaults and drawing state are cleared for each case; otherwise the
        // clip hook or an edit mode of an earlier case would still apply.
        ToolCursor = {};
        PainterHooks = {};
        ApplicationDefaults = {};
        VectorDrawingState = {};
        Surface s(100, 80);
        Paint(s);
        // This has to come after ToolCursor is cleared, which would lose the handle, and setUp has
        // to come after both so that its settings last.
        ToolCursor.GlyphStrip = MakeGlyphStrip();
        c.setUp();
        MapImage(s, 0, 0, 50, 40); // zoom 2, so pixel snap and footprints have size
        // Gives back the same zoom whenever the cursor code asks for the view mapping, so drawing
        // and erasing land on the same pixels.
        PainterHooks.SetViewMapping = [&](platform::gdi::DcHandle dc) {
            MapImage(s, 0, 0, 50, 40);
            (void)dc;
        };
        const std::vector<uint8_t> before = s.Pixels();
        {
            // Drawing and erasing each get a scope of their own, as two separate events would; the
            // block further down does all its steps in one scope.
            XorDrawingScope scope(s.dc());
            DrawToolCursor(s.dc(), Pack(57, 45), kCursorDraw);
        }
        EXPECT_EQ(ToolCursor.CursorMarkDrawn, 1) << c.what;
        // Without this check a mark that draws nothing would pass the comparison after erasing.
        EXPECT_NE(s.Pixels(), before) << c.what;
        {
            XorDrawingScope scope(s.dc());
            DrawToolCursor(s.dc(), Pack(57, 45), kCursorErase);
        }
        EXPECT_EQ(ToolCursor.CursorMarkDrawn, 0) << c.what;
        EXPECT_EQ(Differing(s.Pixels(), before), 0u) << c.what;
        // Moved about and taken off again.
        {
            XorDrawingScope scope(s.dc());
            DrawToolCursor(s.dc(), Pack(20, 20), kCursorDraw);
            // A move has to take off the mark at the old point and draw it at the new one. If any
            // step left a mark behind or inverted it an odd number of times, the final comparison
            // would count the bytes. The erase names the last point, (62, 50).
            DrawToolCursor(s.dc(), Pack(30, 31), kCursorMove);
            DrawToolCursor(s.dc(), Pack(62, 50), kCursorMove);
            DrawToolCursor(s.dc(), Pack(62, 50), kCursorErase);
        }
        EXPECT_EQ(Differing(s.Pixels(), before), 0u) << c.what << " after moves";
        // Each case makes its own strip, so it is released here, before the next pass clears the
        // struct that holds the handle.
        platform::gdi::DeleteObject(ToolCursor.GlyphStrip);
        ToolCursor.GlyphStrip = {};
    }
}

TEST_F(FeedbackXorTest, MovingToTheSamePointLeavesTheScreenAlone) {
    ApplicationDefaults.CursorType = 1;
    Surface s(60, 60);
    Paint(s);
    XorDrawingScope scope(s.dc());
    DrawToolCursor(s.dc(), Pack(20, 20), kCursorDraw);
    // Taken with the mark on the surface: one more XOR at the same point would remove it, and the
    // move must not do that.
    const std::vector<uint8_t> drawn = s.Pixels();
    DrawToolCursor(s.dc(), Pack(20, 20), kCursorMove);
    EXPECT_EQ(Differing(s.Pixels(), drawn), 0u);
    DrawToolCursor(s.dc(), Pack(20, 20), kCursorErase);
}

TEST_F(FeedbackXorTest, ArcsArrowheadsAndSegmentsUnderTheNotMixEraseThemselves) {
    Surface s(200, 200);
    Paint(s);
    const std::vector<uint8_t> before = s.Pixels();
    XorDrawingScope scope(s.dc());
    // The first pass draws and the second, with the same arguments, has to invert exactly the same
    // pixels back.
    for (int pass = 0; pass < 2; ++pass) {
        MapImage(s, 0, 0, 100, 100);
        DrawArcAsBezier(s.dc(), 50, 50, 30, 80, 50, 50, 20);
        // The mapping is set again before the arrowhead, so what it draws does not depend on the
        // mapping the arc call leaves behind. Each pass thus starts its steps from the same zoom
        // of 2.
        MapImage(s, 0, 0, 100, 100);
        DrawArrowHead(s.dc(), 10, 10, 150, 120, 9, 12);
        DrawArcSegmented(s.dc(), 20, 20, 180, 180, 180, 100, 100, 20);
        // Only after the first pass may the surface differ; this proves that something was drawn
        // at all.
        if (pass == 0) {
            EXPECT_NE(s.Pixels(), before);
        }
    }
    EXPECT_EQ(Differing(s.Pixels(), before), 0u);
}

TEST_F(FeedbackXorTest, PainterSelectionRedrawOfEveryTypeErasesItself) {
    Append(kVectorLine, 5, 5, 55, 5);
    Append(kVectorPoint, 30, 30, 30, 30);
    Append(kVectorArrowLine3, 5, 27, 55, 27);
    // Centre (85, 25) with radius 15; the next record holds the ends (100, 25) and (85, 10), each
    // 15 from the centre.
    Append(kVectorArc, 85, 25, 15, 0, 1);
    Append(kVectorArc, 100, 25, 85, 10, 2);
    Append(kVectorCircle, 65, 40, 85, 60);
    Append(kVectorCircleSolid, 92, 40, 112, 60);
    Append(kVectorBezier, 5, 70, 20, 40, 1);
    Append(kVectorBezier, 40, 85, 55, 55, 2);
    Append(kVectorPolygon, 60, 70, 75, 85, 1);
    Append(kVectorPolygon, 75, 85, 90, 70, 2);
    Append(kVectorPolygonSolid, 5, 35, 30, 35, 1);
    Append(kVectorPolygonSolid, 30, 35, 17, 55, 2);
    // The selected mark is what makes the painter draw these records as feedback that a second
    // call takes off again.
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i)
        Change(i, [](VectorRecord& r) { r.mark = kMarkSelected; });
    // Grab lines and Bezier control points are switched on so that these extras are covered by the
    // erase check too.
    ApplicationDefaults.ShowGrabLines = 1;
    VectorViewOptions.ShowBezierControls = 1;
    Surface s(240, 180);
    Paint(s);
    const std::vector<uint8_t> before = s.Pixels();
    MapImage(s, 0, 0, 120, 90);
    VectorPaint.VectorFilter = -1;
    // The far corner is the last pixel of the 120 by 90 image, so the call covers the whole of it.
    PaintVectors(s.dc(), 0, 0, 119, 89);
    EXPECT_NE(s.Pixels(), before);
    PaintVectors(s.dc(), 0, 0, 119, 89);
    EXPECT_EQ(Differing(s.Pixels(), before), 0u);
}

TEST_F(FeedbackXorTest, ArrowBarbsScaleWithTheZoom) {
    // Zoom 2: an arrow size of 24 image pixels gives barbs 48 device pixels long.
    Surface s(200, 100);
    MapImage(s, 0, 0, 100, 50);
    platform::gdi::PenHandle pen = platform::gdi::CreatePen(platform::gdi::PS_SOLID, 1, Rgb(0, 0, 0));
    platform::gdi::GdiObject old = platform::gdi::SelectObject(s.dc(), pen);
    // The end points are device pixels, as x = 190 lies beyond the 100-pixel image; only the size
    // 24 is scaled by the zoom. The head sits at (10, 50) and its barbs run to the right.
    DrawArrowHead(s.dc(), 10, 50, 190, 50, 7, 24);
    // The old pen goes back first, since a GDI object should not be deleted while it is selected.
    platform::gdi::SelectObject(s.dc(), old);
    platform::gdi::DeleteObject(pen);
    int right = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) != Rgb(255, 255, 255)) right = std::max(right, x);
    // 48 * 0.9659 is about 46.4, so the right-most ink may lie at x = 55 to 57.
    EXPECT_NEAR(right - 10, 48 * 0.9659, 1.5); // the barb's reach along the line: 48 cos 15
}

TEST_F(FeedbackXorTest, SegmentedArcOnlyForVeryLargeCircles) {
    // A 6000-unit circle is drawn in 16 segments whose corners lie on the circle; a 4000-unit one
    // with the arc primitive. Both are drawn into a one-bit surface of their size.
    for (const int size : {4000, 6000}) {
        platform::gdi::DcHandle dc = platform::gdi::CreateCompatibleDc({});
        platform::gdi::BitmapInfoBlock info;
        info.bmiHeader.biWidth = size + 2;
        info.bmiHeader.biHeight = -(size + 2);
        // One bit per pixel keeps the 6002 by 6002 surface near 4.5 MB, where 24 bits would take
        // about 108 MB.
        info.bmiHeader.biBitCount = 1;
        ASSERT_TRUE(info.ResizeColors(2));
        info.bmiColors[1] = {255, 255, 255, 0};
        uint8_t* bits = nullptr;
        platform::gdi::BitmapHandle b = platform::gdi::CreateDibSection(dc, info, &bits);
        platform::gdi::GdiObject old = platform::gdi::SelectObject(dc, b);
        // The ink checks look for black, so the surface has to start out white.
        platform::gdi::PatBlt(dc, 0, 0, size + 2, size + 2, platform::gdi::WHITENESS);
        // Equal start and end points ask for the full circle.
        EXPECT_EQ(DrawArcSegmented(dc, 0, 0, size, size, 0, 0, 0, 0), 0);
        // The whole circle passes by its right-most point (size, size / 2).
        int ink = 0;
        // A window of 5 rows by 4 columns allows for rounding at the right-most point.
        for (int y = size / 2 - 2; y <= size / 2 + 2; ++y)
            for (int x = size - 3; x <= size; ++x)
                ink += platform::gdi::GetPixel(dc, x, y) == Rgb(0, 0, 0);
        EXPECT_GT(ink, 0) << size;
        // A chord of 16 segments lies well inside the circle half-way between two corners: at
        // 11.25 degrees the chord is r (1 - cos 11.25) = 57 units inside for r 3000.
        const double r = size / 2.0, a = 11.25 * 3.14159265358979 / 180;
        // For size 6000 this is (5942, 3585), for size 4000 (3961, 2390). The arc primitive inks
        // that pixel, while the chord passes far inside it and leaves it white.
        const int x = int(r + r * std::cos(a)), y = int(r + r * std::sin(a));
        EXPECT_EQ(platform::gdi::GetPixel(dc, x, y) == Rgb(0, 0, 0), size == 4000) << size;
        platform::gdi::SelectObject(dc, old);
        platform::gdi::DeleteObject(b);
        platform::gdi::DeleteDc(dc);
    }
    // An empty box on an empty device context is turned down with -1.
    EXPECT_EQ(DrawArcSegmented({}, 0, 0, 0, 0, 0, 0, 0, 0), -1);
}

} // namespace

namespace {

class FindNearbyPixelTest : public painter_test::PainterTest {
  protected:
    void TearDown() override {
        // The raster made by the test is released while the fixture's state is still up, before
        // the base class tears it down.
        ReleaseRasterImageHandle();
        PainterTest::TearDown();
    }
};

TEST_F(FindNearbyPixelTest, RingsOutwardInTheOffsetsOrderClampedToTheView) {
    ASSERT_EQ(CreateBlankRaster({}, 40, 40, 8, 0), 0);
    PixelAccess.ViewRect = {0, 0, 39, 39};
    PixelAccess.ActiveColorIndex = -1;
    (void)PutRasterPixel(23, 20, 0, WorkingRaster.RasterBits); // ring 3, offset (1, 0)
    (void)PutRasterPixel(17, 17, 0, WorkingRaster.RasterBits); // ring 3, offset (-1, -1): found first
    // Both inked pixels are 3 steps from (20, 20), so the ring alone cannot decide between them;
    // the order of the offsets within a ring does.
    int x = 20, y = 20;
    EXPECT_EQ(FindNearbyPixel(&x, &y, 8), 1);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 17);
    // Next to the view's edge the candidates are clamped into it, not read outside.
    (void)PutRasterPixel(17, 17, 255, WorkingRaster.RasterBits);
    (void)PutRasterPixel(23, 20, 255, WorkingRaster.RasterBits);
    (void)PutRasterPixel(0, 5, 0, WorkingRaster.RasterBits);
    // The first ring already reaches (0, 5); a wider one would ask for a negative x, which the
    // view rectangle limits to 0.
    x = 1, y = 5;
    EXPECT_EQ(FindNearbyPixel(&x, &y, 8), 1);
    EXPECT_EQ(x, 0);
    // No ink within five rings: the point stays.
    x = 30, y = 30;
    // A miss returns 0 and leaves both coordinates untouched, so a caller can go on using the
    // point it passed in.
    EXPECT_EQ(FindNearbyPixel(&x, &y, 8), 0);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 30);
}

} // namespace
