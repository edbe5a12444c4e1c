// Fonts and text: face lookup, extents, metrics, drawing with alignment and rotation, glyph outlines.
#include "platform/gdi/gdi.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace platform::gdi;
using namespace platform::text;

namespace {

// Checks font lookup, text measurement, text drawing and glyph outlines, mostly by working on
// small in-memory surfaces. A Canvas owns a 24-bit section and a device context on it; a test
// selects a font built from Arial() into that context, and the drawing tests read the result back
// through InkBox or GetPixel. Font, alignment, background mode and mapping stay set in the context
// from call to call, so later steps depend on earlier ones. A test that selects a font puts the
// old one back before deleting its own.
const ColorRef White = Rgb(255, 255, 255);
const ColorRef Black = Rgb(0, 0, 0);

struct Canvas {
    Canvas(int32_t w, int32_t h) : width(w), height(h) {
        BitmapInfoBlock info;
        info.bmiHeader.biWidth = w;
        // In a DIB header a negative height means the top row comes first, so the first bytes of
        // the section belong to y = 0.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biBitCount = 24;
        bitmap = CreateDibSection({}, info, &bits);
        dc = CreateSurfaceDc(bitmap);
        // Rows are padded to four bytes, so the length comes from the stride and not from width *
        // 3: ten pixels take 32 bytes, not 30. Filling every byte with 0xFF makes all pixels
        // white.
        std::fill(bits, bits + size_t(GetDibStride(bitmap)) * h, 0xFF);
    }
    ~Canvas() {
        // The context goes first, because the bitmap is still in use as its drawing surface.
        DeleteDc(dc);
        DeleteObject(bitmap);
    }
    // Box of the pixels that are not white; false when there are none.
    bool InkBox(Rect* box) const {
        bool any = false;
        // The box starts inside out, so the first ink pixel sets all four sides through min and
        // max. Right and bottom are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}.
        Rect b{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (GetPixel(dc, x, y) != White) {
                    any = true;
                    b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1),
                         std::max(b.bottom, y + 1)};
                }
        *box = b;
        return any;
    }
    int32_t width, height;
    // Points into the section's own memory, so it is valid only as long as the bitmap; the tests
    // also wipe the canvas through it.
    uint8_t* bits = nullptr;
    BitmapHandle bitmap;
    DcHandle dc;
};

// A negative height asks for an em of that many pixels, a positive one for a cell height.
// Escapement counts tenths of a degree, and orientation follows it so that the glyphs turn
// together with their baseline.
FontSpec Arial(int32_t height, int32_t escapement = 0) {
    FontSpec s;
    s.lfHeight = height;
    s.lfEscapement = escapement;
    s.lfOrientation = escapement;
    s.lfFaceName = "Arial";
    return s;
}

TEST(Fonts, ArialResolvesToLiberationSans) {
    // Passes only where the lookup finds the Liberation Sans files; the path found is printed on
    // failure.
    std::string file = FindFontFile("Arial", FW_NORMAL, false);
    EXPECT_NE(file.find("LiberationSans-Regular"), std::string::npos) << file;
    EXPECT_NE(FindFontFile("Arial", FW_BOLD, false).find("LiberationSans-Bold"), std::string::npos);
}

TEST(Fonts, HelloExtentsAreStableAndScaleWithHeight) {
    double w20 = 0, h20 = 0, w40 = 0, h40 = 0, again = 0;
    ASSERT_TRUE(MeasureText(Arial(-20), "Hello", &w20, &h20));
    ASSERT_TRUE(MeasureText(Arial(-40), "Hello", &w40, &h40));
    // The height pointer may be null when only the width is wanted.
    ASSERT_TRUE(MeasureText(Arial(-20), "Hello", &again, nullptr));
    EXPECT_EQ(w20, again);
    // Liberation Sans keeps Arial's metrics: "Hello" is about 2.28 em wide, the cell 1.15 em high.
    EXPECT_NEAR(w20, 45, 3);
    // 2.28 em at 40 pixels is 91.2, which lies well inside 86 to 94.
    EXPECT_NEAR(w40, 90, 4);
    EXPECT_EQ(h20, 22); // ascent 18 + descent 4
    EXPECT_EQ(h40, 44);

    Canvas canvas(10, 10);
    FontHandle font = CreateFontIndirect(Arial(-40));
    GdiObject old = SelectObject(canvas.dc, font);
    Size size;
    ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, "Hello", &size));
    // The context reports whole units, so the measured doubles are cut to integers before
    // comparing.
    EXPECT_EQ(size.cx, int32_t(w40));
    EXPECT_EQ(size.cy, int32_t(h40));
    TextMetric tm;
    ASSERT_TRUE(GetTextMetrics(canvas.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // Cell height less internal leading is the em, which the height of -40 asked for; a cell of 44
    // therefore needs a leading of 4.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 40);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    // Under a mapping the extent comes back in logical units.
    SetMapMode(canvas.dc, MM_ISOTROPIC);
    // A window of 10 on a viewport of 20 makes two device pixels per logical unit. The mapping
    // mode has to be set first, since the fixed modes ignore extents.
    SetWindowExtEx(canvas.dc, 10, 10, nullptr);
    SetViewportExtEx(canvas.dc, 20, 20, nullptr);
    Size logical;
    ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, "Hello", &logical));
    // 40 logical units are 80 device pixels; whole-pixel advances at that size differ by rounding only.
    EXPECT_NEAR(logical.cx, w40, 2);
    EXPECT_NEAR(logical.cy, h40, 1);
    SelectObject(canvas.dc, old);
    EXPECT_TRUE(DeleteObject(font));
    // Empty text is measured successfully. The old width is still in w20, so the zero must have
    // been written by this call.
    EXPECT_TRUE(MeasureText(Arial(-20), "", &w20, &h20));
    EXPECT_EQ(w20, 0);
}

TEST(TextOut, AlignmentPlacesTheInkAroundTheReferencePoint) {
    Canvas canvas(200, 100);
    FontHandle font = CreateFontIndirect(Arial(-30));
    GdiObject old = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    Size size;
    GetTextExtentPoint32(canvas.dc, "Hello", &size);
    SetTextAlign(canvas.dc, TA_LEFT | TA_TOP);
    ASSERT_TRUE(TextOut(canvas.dc, 20, 10, "Hello"));
    Rect box;
    ASSERT_TRUE(canvas.InkBox(&box));
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.right, 20 + size.cx);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 10 + size.cy);
    // The bounds above would also hold for a single letter; this one demands ink across more than
    // three quarters of the extent.
    EXPECT_GT(box.Width(), size.cx * 3 / 4);

    // Wipes the first text, which would otherwise widen the next ink box.
    std::fill(canvas.bits, canvas.bits + size_t(GetDibStride(canvas.bitmap)) * 100, 0xFF);
    // The reference point is now the lower right corner of the text cell, so the ink must end at x
    // 180 and y 90 instead of starting there.
    SetTextAlign(canvas.dc, TA_RIGHT | TA_BOTTOM);
    TextOut(canvas.dc, 180, 90, "Hello");
    ASSERT_TRUE(canvas.InkBox(&box));
    EXPECT_LE(box.right, 180);
    EXPECT_GE(box.left, 180 - size.cx);
    EXPECT_LE(box.bottom, 90);

    std::fill(canvas.bits, canvas.bits + size_t(GetDibStride(canvas.bitmap)) * 100, 0xFF);
    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, Rgb(0, 0, 255));
    SetTextAlign(canvas.dc, TA_LEFT | TA_TOP);
    SetROP2(canvas.dc, R2_NOP); // text ignores the ROP2 mode
    TextOut(canvas.dc, 0, 0, "Hello");
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), Rgb(0, 0, 255));
    // An opaque background fills the whole cell: its last pixel is blue, and the next one on the
    // diagonal is still white.
    EXPECT_EQ(GetPixel(canvas.dc, size.cx - 1, size.cy - 1), Rgb(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, size.cx, size.cy), White);
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

TEST(TextOut, EscapementTurnsTheTextCounterClockwise) {
    // Taller than wide, because the turned text needs about 2.28 * 30 = 68 pixels upwards from y
    // 180.
    Canvas canvas(100, 200);
    FontHandle font = CreateFontIndirect(Arial(-30, 900));
    GdiObject old = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, TA_BASELINE);
    TextOut(canvas.dc, 50, 180, "Hello");
    Rect box;
    ASSERT_TRUE(canvas.InkBox(&box));
    // Running upwards from the reference point, the glyphs standing to its left.
    EXPECT_GT(box.Height(), box.Width() * 2);
    // The box's sides are exclusive, so 181 and 51 still allow ink on row 180 and column 50, where
    // the reference point lies.
    EXPECT_LE(box.bottom, 181);
    EXPECT_LE(box.right, 51);
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

TEST(TextOut, UnderlineRunsUnderTheWholeText) {
    Canvas canvas(120, 40);
    FontSpec spec = Arial(-20);
    spec.lfUnderline = 1;
    FontHandle font = CreateFontIndirect(spec);
    GdiObject old = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, TA_BASELINE);
    TextOut(canvas.dc, 10, 20, "a b");
    Size size;
    GetTextExtentPoint32(canvas.dc, "a b", &size);
    int row = -1;
    // Looks for the first row, from the baseline down, that is black over the whole extent. The
    // space in "a b" leaves a gap that glyph strokes cannot fill, so only an underline passes.
    for (int y = 20; y < 26 && row < 0; ++y) {
        bool full = true;
        for (int x = 10; x < 10 + size.cx; ++x)
            full = full && GetPixel(canvas.dc, x, y) == Black;
        if (full) row = y;
    }
    EXPECT_GE(row, 20) << "no underline row below the baseline";
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

TEST(GlyphOutline, ContoursOfTrueTypeGlyphs) {
    Canvas canvas(10, 10);
    FontHandle font = CreateFontIndirect(Arial(-100));
    GdiObject old = SelectObject(canvas.dc, font);
    GlyphMetrics gm;
    std::vector<OutlineContour> outline;
    ASSERT_TRUE(GetGlyphOutline(canvas.dc, 'o', &gm, &outline));
    EXPECT_EQ(outline.size(), 2u); // outer ring and counter
    bool quadratic = false;
    for (const auto& c : outline)
        for (const auto& curve : c.curves) {
            quadratic |= curve.wType == TT_PRIM_QSPLINE;
            ASSERT_FALSE(curve.apfx.empty());
        }
    EXPECT_TRUE(quadratic);
    // The em is 100 pixels, so the advance of the letter must lie between 0.40 and 0.70 em.
    EXPECT_GT(gm.gmCellIncX, 40);
    EXPECT_LT(gm.gmCellIncX, 70);

    // The same outline vector is passed again; one contour after the two of 'o' shows that the
    // call replaces its contents.
    ASSERT_TRUE(GetGlyphOutline(canvas.dc, 'l', &gm, &outline));
    ASSERT_EQ(outline.size(), 1u);
    // An upright stem: every point between the baseline and the ascender, x inside the black box.
    for (const auto& curve : outline[0].curves)
        for (const PointFx& p : curve.apfx) {
            // Coordinates are 16.16 fixed point with y upwards, so -65536 allows one pixel below
            // the baseline.
            EXPECT_GE(p.y, -65536);
            EXPECT_LE(p.y / 65536, 75);
            EXPECT_GE(p.x / 65536, gm.gmptGlyphOrigin.x - 1);
        }
    // A blank succeeds without contours, yet still moves the pen on.
    ASSERT_TRUE(GetGlyphOutline(canvas.dc, ' ', &gm, &outline));
    EXPECT_TRUE(outline.empty());
    EXPECT_GT(gm.gmCellIncX, 20);
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

} // namespace
