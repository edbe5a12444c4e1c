// Pixel-exact checks of the drawing core: layouts, raster operations, lines, fills and mapping.
#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace gdi_test;

namespace {

// Checks the drawing core by drawing into small in-memory bitmaps and comparing exact pixels, raw
// bytes, return values and live object counts. A Canvas supplies a section already selected into a
// context; a case sets modes, pens or brushes on that context, draws, then reads back through
// GetPixel and Count or straight from the section's bytes. Selected and HBrushScope objects are
// declared after the canvas they serve, so they are destroyed first, while its context still
// exists. Live object counts are compared with a value taken at the start of the same case, so
// they don't depend on what ran before.
const ColorRef kWhite = Rgb(255, 255, 255);
const ColorRef kBlack = Rgb(0, 0, 0);

// Ten 1-bit pixels need two bytes and nine 4-bit pixels need five, so the strides become 4 and 8
// after padding. Pixel 9 of the mono row is the second bit from the top of byte 1, hence 0x40.
TEST(DibLayout, OneAndFourBitRowsPackLeftPixelHighAndPadToFourBytes) {
    Canvas mono(10, 2, 1);
    EXPECT_EQ(mono.stride, 4u);
    SetPixel(mono.dc, 0, 0, kWhite);
    SetPixel(mono.dc, 9, 0, kWhite);
    SetPixel(mono.dc, 1, 1, kWhite);
    EXPECT_EQ(mono.bits[0], 0x80);
    EXPECT_EQ(mono.bits[1], 0x40);
    EXPECT_EQ(mono.bits[2] | mono.bits[3], 0);
    EXPECT_EQ(mono.bits[4], 0x40); // row 1 starts one stride on, at the top-down row 1
    EXPECT_EQ(GetPixel(mono.dc, 9, 0), kWhite);
    EXPECT_EQ(GetPixel(mono.dc, 8, 0), kBlack);

    Canvas nib(9, 1, 4);
    EXPECT_EQ(nib.stride, 8u);
    // The default table of a 4-bit Canvas is a grey ramp in steps of 255 / 15 = 17, so entry i is
    // grey level i * 17. That is how these colours hit entries exactly, while level 20 is 3 away
    // from entry 1 and 14 away from entry 2.
    SetPixel(nib.dc, 0, 0, Rgb(17, 17, 17));    // entry 1
    SetPixel(nib.dc, 1, 0, Rgb(255, 255, 255)); // entry 15
    SetPixel(nib.dc, 8, 0, Rgb(34, 34, 34));    // entry 2, high nibble of byte 4
    EXPECT_EQ(nib.bits[0], 0x1F);
    EXPECT_EQ(nib.bits[4], 0x20);
    // A colour between entries goes to the nearest one.
    EXPECT_EQ(SetPixel(nib.dc, 2, 0, Rgb(20, 20, 20)), Rgb(17, 17, 17));
}

TEST(DibLayout, HugeSectionFailsCleanly) {
    size_t before = LiveObjectCount();
    BitmapInfoBlock info;
    info.bmiHeader.biWidth = 65535;
    info.bmiHeader.biHeight = 65535;
    info.bmiHeader.biBitCount = 24;
    // Starts as a non-null marker, so the null check below proves that the failing call cleared
    // the output itself.
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(CreateDibSection({}, info, &bits));
    EXPECT_EQ(bits, nullptr);
    // A failed creation must not leave a half-made bitmap registered.
    EXPECT_EQ(LiveObjectCount(), before);
}

// Bit 3 of a result is pen 1 over target 1, bit 2 is pen 1 over target 0, bit 1 is pen 0 over
// target 1 and bit 0 is both 0. XOR, for example, sets only the two mixed bits: 0b0110 = 0x06.
TEST(Rop2, EveryModeFollowsItsTruthTable) {
    // Pen 0b1100 against target 0b1010 in an 8-bit section shows each mode's four results.
    struct Case {
        int mode;
        uint8_t expect;
    } cases[] = {{R2_BLACK, 0x00},      {R2_NOTMERGEPEN, 0x01}, {R2_MASKNOTPEN, 0x02}, {R2_NOTCOPYPEN, 0x03},
                 {R2_MASKPENNOT, 0x04}, {R2_NOT, 0x05},         {R2_XORPEN, 0x06},     {R2_NOTMASKPEN, 0x07},
                 {R2_MASKPEN, 0x08},    {R2_NOTXORPEN, 0x09},   {R2_NOP, 0x0A},        {R2_MERGENOTPEN, 0x0B},
                 {R2_COPYPEN, 0x0C},    {R2_MERGEPENNOT, 0x0D}, {R2_MERGEPEN, 0x0E},   {R2_WHITE, 0x0F}};
    // The sixteen entries are all different colours, so a colour can stand for only one index. The
    // modes work on the indices, not on the colours behind them.
    std::vector<RgbQuad> table(16);
    for (int i = 0; i < 16; ++i)
        table[size_t(i)] = {uint8_t(i * 16), uint8_t(i), 0, 0};
    for (const Case& c : cases) {
        Canvas canvas(4, 1, 4, table);
        // Two pixels share a byte, so 0xAA sets all four pixels to the target index 0b1010.
        canvas.bits[0] = 0xAA;
        canvas.bits[1] = 0xAA;
        // Naming the pen by index rather than by colour gives the operation exactly the bits
        // 0b1100.
        Selected pen(canvas.dc, CreatePen(PS_SOLID, 1, PaletteIndex(0x0C)));
        SetROP2(canvas.dc, c.mode);
        MoveToEx(canvas.dc, 0, 0, nullptr);
        // Covers x = 0 to 2. Pixel 3, the low nibble of byte 1, is the end point and must keep
        // index 0x0A in every mode, even in R2_BLACK and R2_WHITE.
        LineTo(canvas.dc, 3, 0);
        EXPECT_EQ(canvas.bits[0] >> 4, c.expect) << "mode " << c.mode;
        EXPECT_EQ(canvas.bits[1] & 0x0F, 0x0A) << "the last pixel stays, mode " << c.mode;
    }
}

// XOR with the same value twice gives the old value back, so the second round must touch the same
// pixels equally often as the first. Any difference in dashes, wide outlines or focus rectangle
// between two identical calls would leave a trace in the bytes.
TEST(Lines, LastPixelIsLeftOutAndXorRedrawRestoresEveryPixel) {
    for (uint16_t depth : {1, 4, 8, 24}) {
        Canvas canvas(40, 30, depth);
        // A mixed background shows up errors that a plain one could hide. Grey 90 is not in the
        // 1-bit and 4-bit tables, so the snapshot is taken after drawing it and holds whatever was
        // really stored.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                SetPixel(canvas.dc, x, y, ((x * 7 + y * 3) % 5) ? kWhite : Rgb(90, 90, 90));
        std::vector<uint8_t> before = canvas.Snapshot();
        Point star[] = {{2, 2}, {37, 27}, {20, 1}, {3, 28}, {38, 5}, {2, 2}};
        for (int round = 0; round < 2; ++round) {
            SetROP2(canvas.dc, R2_XORPEN);
            {
                // The inner blocks end each pen's selection before the next pen is created, so
                // every pen is deselected and deleted in turn.
                Selected pen(canvas.dc, CreatePen(PS_DOT, 1, kWhite));
                Polyline(canvas.dc, star, 6);
            }
            {
                LogBrush lb{BS_SOLID, kWhite, 0};
                Selected pen(canvas.dc, ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE, 5, lb,
                                                     0, nullptr));
                MoveToEx(canvas.dc, 5, 20, nullptr);
                // The current position carries over from one LineTo to the next, which is why
                // MoveToEx must put it back to (5, 20) in each round. Pixels hit by both segments
                // near (30, 8) still cancel, because the second round hits them twice as well.
                LineTo(canvas.dc, 30, 8);
                LineTo(canvas.dc, 35, 25);
            }
            Rect focus{4, 4, 30, 20};
            DrawFocusRect(canvas.dc, focus);
            // Without this check the test would also pass if nothing were drawn at all.
            if (round == 0) {
                EXPECT_NE(canvas.Snapshot(), before) << "depth " << depth;
            }
        }
        EXPECT_EQ(canvas.Snapshot(), before) << "depth " << depth;
    }
    // Uses the context's default black pen. From x = 1 to x = 8 with the end left out gives x = 1
    // to 7, seven pixels.
    Canvas canvas(10, 3, 24);
    canvas.Fill(kWhite);
    MoveToEx(canvas.dc, 1, 1, nullptr);
    LineTo(canvas.dc, 8, 1);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 1), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 7, 1), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 8, 1), kWhite);
    EXPECT_EQ(canvas.Count(kBlack), 7);
}

// A line takes one step for each unit of its longer axis. The second line is 2 across and 19 down,
// so rows 0 to 18 get exactly one pixel each, and row 19 holds only the omitted end point.
TEST(Lines, DiagonalAndSteepLinesStepOnePixelPerMajorUnit) {
    Canvas canvas(20, 20, 8);
    canvas.Fill(kWhite);
    MoveToEx(canvas.dc, 0, 0, nullptr);
    LineTo(canvas.dc, 10, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(GetPixel(canvas.dc, i, i), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 10, 10), kWhite);
    MoveToEx(canvas.dc, 15, 0, nullptr);
    LineTo(canvas.dc, 17, 19);
    int column = 0;
    for (int y = 0; y < 20; ++y) {
        int hits = 0;
        // Columns 14 to 18 take in the whole steep line with a margin and stay clear of the
        // diagonal, which ends at x = 9.
        for (int x = 14; x < 19; ++x)
            hits += GetPixel(canvas.dc, x, y) == kBlack;
        column += hits;
        EXPECT_EQ(hits, y < 19 ? 1 : 0) << y;
    }
    EXPECT_EQ(column, 19);
}

TEST(Fill, StarFillRulesDifferInTheCentreOnly) {
    // The points are listed so that each edge skips a neighbour and the outline crosses itself. It
    // runs twice round the centre: an even crossing count leaves that part empty in ALTERNATE, a
    // winding number other than zero fills it in WINDING.
    Point star[] = {{50, 5}, {76, 85}, {8, 35}, {92, 35}, {24, 85}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas canvas(100, 100, 24);
        canvas.Fill(kWhite);
        SetPolyFillMode(canvas.dc, mode);
        // Without a pen only the fill can set pixels, so an outline can't be mistaken for it.
        // Selected also deletes this stock handle at the end, which relies on stock objects
        // outlasting DeleteObject.
        Selected pen(canvas.dc, GetStockObject(NULL_PEN));
        SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
        Polygon(canvas.dc, star, 5);
        EXPECT_EQ(GetPixel(canvas.dc, 50, 50) == kBlack, mode == WINDING) << mode;
        EXPECT_EQ(GetPixel(canvas.dc, 50, 15), kBlack); // a point of the star
        EXPECT_EQ(GetPixel(canvas.dc, 20, 38), kBlack); // another
        EXPECT_EQ(GetPixel(canvas.dc, 50, 90), kWhite); // between the lower points
        SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    }
}

TEST(Fill, RectanglesCoverTheirBoxWithoutRightAndBottomEdges) {
    Canvas canvas(20, 20, 24);
    canvas.Fill(kWhite);
    Selected brush(canvas.dc, CreateSolidBrush(Rgb(255, 0, 0)));
    // The box spans x = 2 to 11 and y = 3 to 8. Outline and interior together must therefore cover
    // 10 * 6 = 60 pixels, with nothing left over between them.
    Rectangle(canvas.dc, 2, 3, 12, 9);
    EXPECT_EQ(GetPixel(canvas.dc, 2, 3), kBlack);  // outline
    EXPECT_EQ(GetPixel(canvas.dc, 11, 8), kBlack); // outline, last pixel inside
    EXPECT_EQ(GetPixel(canvas.dc, 12, 8), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 5, 5), Rgb(255, 0, 0));
    EXPECT_EQ(canvas.Count(kBlack) + canvas.Count(Rgb(255, 0, 0)), 10 * 6);

    canvas.Fill(kWhite);
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    Rectangle(canvas.dc, 2, 3, 12, 9);
    EXPECT_EQ(canvas.Count(Rgb(255, 0, 0)), 9 * 5); // one smaller each way without a pen
    // Puts the default pen back by hand, since the null pen was selected without a Selected guard.
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));

    canvas.Fill(kWhite);
    {
        Canvas::HBrushScope grey(CreateSolidBrush(Rgb(128, 128, 128)));
        // The rectangle covers x = 1 to 3 and y = 1 to 4, so 3 * 4 = 12 pixels.
        FillRect(canvas.dc, Rect{1, 1, 4, 5}, grey.h);
        EXPECT_EQ(canvas.Count(Rgb(128, 128, 128)), 12);
        // The frame is one pixel thick inside a 5 by 4 box: two rows of 5 and two sides of 2 make
        // 14.
        FrameRect(canvas.dc, Rect{10, 10, 15, 14}, grey.h);
        EXPECT_EQ(canvas.Count(Rgb(128, 128, 128)), 12 + 14);
    }
}

// A monochrome pattern has no colours of its own: 0 bits take the text colour and 1 bits the
// background colour of the context being painted. The diagonal therefore comes out blue on red.
TEST(Fill, PatternBrushesRepeatEveryEightPixels) {
    Canvas canvas(16, 16, 24);
    Canvas pattern(8, 8, 1);
    for (int i = 0; i < 8; ++i)
        SetPixel(pattern.dc, i, i, kWhite); // 1 bits: background colour
    canvas.Fill(Rgb(0, 255, 0));
    SetTextColor(canvas.dc, Rgb(255, 0, 0));
    SetBkColor(canvas.dc, Rgb(0, 0, 255));
    Canvas::HBrushScope brush(CreatePatternBrush(pattern.bitmap));
    FillRect(canvas.dc, Rect{0, 0, 16, 16}, brush.h);
    // Coordinates wrap modulo 8, so (9, 9) reads pattern pixel (1, 1) on the diagonal and (9, 10)
    // reads (1, 2) beside it.
    EXPECT_EQ(GetPixel(canvas.dc, 9, 9), Rgb(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 9, 10), Rgb(255, 0, 0));
    // The 16 by 16 area holds four copies of the pattern with eight diagonal pixels each.
    EXPECT_EQ(canvas.Count(Rgb(0, 0, 255)), 32);
}

TEST(Mapping, IsotropicKeepsAspectAndMapsTheCorners) {
    Canvas canvas(401, 201, 8); // the mapped corners (100, 200) and (300, 0) lie on it
    SetMapMode(canvas.dc, MM_ISOTROPIC);
    // The window extent goes first, because setting the viewport is what fits it to the window's
    // aspect. The scales asked for are 400 / 100 = 4 and 200 / 100 = 2; the smaller wins on both
    // axes, giving 200 by -200.
    SetWindowExtEx(canvas.dc, 100, 100, nullptr);
    SetViewportExtEx(canvas.dc, 400, -200, nullptr);
    Size vp;
    GetViewportExtEx(canvas.dc, &vp);
    EXPECT_EQ(vp, (Size{200, -200})); // x shrunk, y sign kept
    SetViewportOrgEx(canvas.dc, 100, 200, nullptr);
    // The device pixel a logical point lands on, read back from the bits (the greyscale table's
    // index 0 is black); {-1, -1} unless exactly one pixel was set.
    auto landsOn = [&canvas](int32_t x, int32_t y) {
        // Writes the bytes directly because Canvas::Fill draws in logical units and would itself
        // be moved and scaled by the mapping under test. The loops below read bytes for the same
        // reason.
        std::fill(canvas.bits, canvas.bits + size_t(canvas.stride) * size_t(canvas.height), uint8_t(255));
        SetPixel(canvas.dc, x, y, kBlack);
        Point at{-1, -1};
        int found = 0;
        for (int32_t dy = 0; dy < canvas.height; ++dy)
            for (int32_t dx = 0; dx < canvas.width; ++dx)
                if (canvas.bits[size_t(dy) * canvas.stride + size_t(dx)] == 0) at = {dx, dy}, ++found;
        return found == 1 ? at : Point{-1, -1};
    };
    EXPECT_EQ(landsOn(0, 0), (Point{100, 200}));
    EXPECT_EQ(landsOn(100, 100), (Point{300, 0}));
    // x = 100 + 50 * 2 = 200 and y = 200 - 25 * 2 = 150; the negative extent makes logical y grow
    // upwards.
    EXPECT_EQ(landsOn(50, 25), (Point{200, 150}));
    // Tall viewports shrink the other axis; an odd window keeps one unit square.
    SetWindowExtEx(canvas.dc, 32, 32, nullptr);
    SetViewportExtEx(canvas.dc, 300, 450, nullptr);
    GetViewportExtEx(canvas.dc, &vp);
    EXPECT_EQ(vp, (Size{300, 300}));
    // The origin set earlier would otherwise still shift the next points by (100, 200).
    SetWindowOrgEx(canvas.dc, 0, 0, nullptr);
    SetViewportOrgEx(canvas.dc, 0, 0, nullptr);
    // The scale is 300 / 32 = 9.375, so 3 maps to 28.125 and lands on pixel 28.
    EXPECT_EQ(landsOn(3, 3), (Point{28, 28}));
    // SetMapMode returns the mode it replaces. Back in MM_TEXT one logical unit is one pixel,
    // whatever extents were set before.
    EXPECT_EQ(SetMapMode(canvas.dc, MM_TEXT), MM_ISOTROPIC);
    EXPECT_EQ(landsOn(3, 3), (Point{3, 3}));
    EXPECT_FALSE(SetViewportExtEx(canvas.dc, 0, 5, nullptr));
    EXPECT_EQ(GetDeviceCaps(canvas.dc, ASPECTX), GetDeviceCaps(canvas.dc, ASPECTY));
}

TEST(Clipping, RegionsCombineAndLimitDrawing) {
    RegionHandle a = CreateRectRgn(0, 0, 10, 10);
    RegionHandle b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn writes into an existing region, so the target is created empty first. Each call
    // below replaces its contents.
    RegionHandle r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(r, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(CombineRgn(r, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(r, a, a, RGN_DIFF), NULLREGION);
    // Must stay the last combination, because r is used as the clip region below and the count
    // there relies on the XOR shape.
    EXPECT_EQ(CombineRgn(r, a, b, RGN_XOR), COMPLEXREGION);

    Canvas canvas(20, 20, 24);
    canvas.Fill(kWhite);
    SelectClipRgn(canvas.dc, r);
    // Narrows the clip already selected rather than replacing it, so only rows 0 to 7 of the XOR
    // shape stay open.
    IntersectClipRect(canvas.dc, 0, 0, 20, 8);
    Canvas::HBrushScope black(CreateSolidBrush(kBlack));
    FillRect(canvas.dc, Rect{0, 0, 20, 20}, black.h);
    // Rows 0-4 of a, then rows 5-7 of a left of b and of b right of a.
    EXPECT_EQ(canvas.Count(kBlack), 10 * 5 + 5 * 3 + 5 * 3);
    // An empty handle removes the clip. That has to happen before the read, because (12, 12) lies
    // in b but below row 7, outside the clip.
    SelectClipRgn(canvas.dc, {});
    EXPECT_EQ(GetPixel(canvas.dc, 12, 12), kWhite);
    // Deleting r succeeds here because it no longer serves as the clip and regions a and b were
    // only read.
    for (RegionHandle h : {a, b, r})
        EXPECT_TRUE(DeleteObject(h));
}

TEST(Paths, StrokeAndFillUseTheRecordedFigures) {
    Canvas canvas(30, 30, 24);
    canvas.Fill(kWhite);
    BeginPath(canvas.dc);
    // Between BeginPath and EndPath these calls add to the path instead of drawing. CloseFigure
    // supplies the left edge back to (5, 5).
    MoveToEx(canvas.dc, 5, 5, nullptr);
    LineTo(canvas.dc, 25, 5);
    LineTo(canvas.dc, 25, 25);
    LineTo(canvas.dc, 5, 25);
    CloseFigure(canvas.dc);
    EndPath(canvas.dc);
    EXPECT_EQ(canvas.Count(kWhite), 900); // nothing drawn while recording
    // The brush is selected after recording; the path holds only geometry, and pen and brush count
    // at the time it is painted.
    Selected brush(canvas.dc, CreateSolidBrush(Rgb(0, 200, 0)));
    EXPECT_TRUE(StrokeAndFillPath(canvas.dc));
    EXPECT_EQ(GetPixel(canvas.dc, 15, 15), Rgb(0, 200, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 25, 25), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 26, 26), kWhite);
    EXPECT_FALSE(StrokeAndFillPath(canvas.dc)); // the path is used up
}

TEST(Shapes, EllipseArcAndBezierStayInsideTheirBoxes) {
    Canvas canvas(40, 40, 8);
    canvas.Fill(kWhite);
    Selected brush(canvas.dc, GetStockObject(GRAY_BRUSH));
    Ellipse(canvas.dc, 5, 10, 35, 30);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 5 || x >= 35 || y < 10 || y >= 30) {
                // ASSERT stops at the first stray pixel, where EXPECT could report up to 1000 of
                // them.
                ASSERT_EQ(GetPixel(canvas.dc, x, y), kWhite) << x << "," << y;
            }
    EXPECT_EQ(GetPixel(canvas.dc, 20, 20), Rgb(128, 128, 128));
    // The right and bottom edges of the box are left out, so the outline touches x = 5 and x = 34,
    // not 35.
    EXPECT_EQ(GetPixel(canvas.dc, 5, 20), kBlack);
    EXPECT_EQ(GetPixel(canvas.dc, 34, 20), kBlack);

    canvas.Fill(kWhite);
    // Arcs run counter-clockwise by default, from the right end (20, 10) over the top to the left
    // end (0, 10). Both ends lie on row 10, which counts as lower, hence the allowance of two
    // pixels there.
    Arc(canvas.dc, 0, 0, 21, 21, 20, 10, 0, 10); // the upper half
    int upper = 0, lower = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            (y < 10 ? upper : lower) += GetPixel(canvas.dc, x, y) == kBlack;
    EXPECT_GT(upper, 20);
    EXPECT_LE(lower, 2);

    canvas.Fill(kWhite);
    Point curve[] = {{0, 39}, {0, 0}, {39, 0}, {39, 39}};
    PolyBezier(canvas.dc, curve, 4);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 39), kBlack);
    EXPECT_GT(canvas.Count(kBlack), 60);
    // A Bezier chain needs one start point plus three points for each curve, so 4 is valid and 3
    // is refused.
    EXPECT_FALSE(PolyBezier(canvas.dc, curve, 3));
}

TEST(Objects, SelectionReturnsThePreviousAndStockObjectsSurvive) {
    // Taken outside the block, so the canvas's own bitmap and context must also be gone by the
    // final comparison.
    size_t before = LiveObjectCount();
    {
        Canvas canvas(4, 4, 24);
        PenHandle pen = CreatePen(PS_DASH, 1, kBlack);
        GdiObject old = SelectObject(canvas.dc, pen);
        EXPECT_EQ(old, GetStockObject(BLACK_PEN));
        EXPECT_FALSE(DeleteObject(pen)); // still selected
        EXPECT_EQ(SelectObject(canvas.dc, old), static_cast<GdiObject>(pen));
        EXPECT_TRUE(DeleteObject(pen));
        // Deleting a stock object reports success but does nothing: the brush is still the current
        // one afterwards.
        EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
        EXPECT_EQ(GetCurrentBrush(canvas.dc), BrushHandle{GetStockObject(WHITE_BRUSH)});
        uint32_t styles[] = {4, 2};
        LogBrush lb{BS_SOLID, kBlack, 0};
        PenHandle user = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 2, lb, 2, styles);
        EXPECT_TRUE(user);
        // A cosmetic pen is limited to a width of 1, so 3 is refused.
        EXPECT_FALSE(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, lb, 0, nullptr));
        // A user style may have at most 16 entries. The count has to be refused before the array
        // is read, since styles holds only two.
        EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, lb, 17, styles));
        DeleteObject(user);
    }
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(Objects, HandlesOnceUsedAndThenDeletedAreNotFound) {
    // Each handle is used first, so that a lookup has just answered it, then deleted.
    Canvas canvas(8, 8, 24);
    canvas.Fill(kWhite);
    PenHandle pen = CreatePen(PS_SOLID, 1, kBlack);
    GdiObject old = SelectObject(canvas.dc, pen);
    EXPECT_TRUE(MoveToEx(canvas.dc, 0, 1, nullptr));
    EXPECT_TRUE(LineTo(canvas.dc, 7, 1));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 1), kBlack);
    // A selected pen can't be deleted, so the old one goes back first.
    SelectObject(canvas.dc, old);
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(SelectObject(canvas.dc, static_cast<GdiObject>(pen)));
    EXPECT_FALSE(DeleteObject(pen));

    PaletteHandle palette = CreatePalette({PaletteEntry{1, 2, 3, 0}, PaletteEntry{4, 5, 6, 0}});
    ASSERT_TRUE(DeleteObject(palette));
    EXPECT_FALSE(DeleteObject(palette));
    // A palette made after the deletion is its own, not the deleted one come back.
    PaletteHandle next = CreatePalette({PaletteEntry{1, 2, 3, 0}});
    const PaletteHandle before = SelectPalette(canvas.dc, next, false);
    // The result is the number of entries realized: 1 for the new palette, where the deleted one
    // had 2.
    EXPECT_EQ(RealizePalette(canvas.dc), 1u);
    SelectPalette(canvas.dc, before, false);
    DeleteObject(next);

    // Held on the heap so that it can be destroyed in mid-test. The handles are copied out first,
    // because the members go away with the object.
    auto other = std::make_unique<Canvas>(5, 3, 8);
    const BitmapHandle bitmap = other->bitmap;
    const DcHandle gone = other->dc;
    EXPECT_EQ(GetDibStride(bitmap), 8u);
    EXPECT_TRUE(MoveToEx(gone, 0, 0, nullptr));
    EXPECT_TRUE(LineTo(gone, 4, 0));
    other.reset();
    // A stale bitmap handle yields a stride of 0 rather than the 8 it gave before.
    EXPECT_EQ(GetDibStride(bitmap), 0u);
    EXPECT_FALSE(MoveToEx(gone, 0, 0, nullptr));
    EXPECT_FALSE(LineTo(gone, 1, 1));
}

TEST(Palettes, PaletteIndexColours) {
    std::vector<PaletteEntry> entries = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
    PaletteHandle pal = CreatePalette(entries);
    ASSERT_TRUE(pal);
    Canvas canvas(2, 1, 24);
    PaletteHandle old = SelectPalette(canvas.dc, pal, false);
    EXPECT_EQ(RealizePalette(canvas.dc), 3u);
    // Index 2 is looked up in the palette selected into the context, and the 24-bit bitmap stores
    // the resulting blue.
    SetPixel(canvas.dc, 0, 0, PaletteIndex(2));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), Rgb(0, 0, 255));
    SelectPalette(canvas.dc, old, false);
    EXPECT_TRUE(DeleteObject(pal));
    // A palette holds at most 256 entries, so 257 must fail.
    EXPECT_FALSE(CreatePalette(std::vector<PaletteEntry>(257)));
}

TEST(Surface, DrawsIntoTheOwnersBitmapAndLeavesItAlive) {
    BitmapInfoBlock info;
    info.bmiHeader.biWidth = 8;
    // A negative height makes row 0 the first in memory, which the byte offsets below depend on.
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    BitmapHandle surface = CreateDibSection({}, info, &bits);
    DcHandle dc = CreateSurfaceDc(surface);
    ASSERT_TRUE(dc);
    DcHandle second = CreateSurfaceDc(surface); // a window may hand out two contexts at once
    ASSERT_TRUE(second);
    EXPECT_EQ(GetPixel(second, 0, 0), Rgb(0, 0, 0));
    // A bitmap can't be deleted while a surface context draws into it, nor, as checked below,
    // selected into a memory context. The first context still holds it after the second is gone.
    EXPECT_FALSE(DeleteObject(surface));
    EXPECT_TRUE(DeleteDc(second));
    DcHandle memory = CreateCompatibleDc({});
    EXPECT_FALSE(SelectObject(memory, surface));
    DeleteDc(memory);
    SetPixel(dc, 1, 0, Rgb(1, 2, 3));
    // Pixel 1 starts at byte 3 and is stored as blue, green, red, so the bytes are 3, 2, 1.
    EXPECT_EQ(bits[3], 3);
    EXPECT_EQ(bits[5], 1);
    EXPECT_TRUE(DeleteDc(dc));
    // Deleting the contexts releases the bitmap without destroying it: same address, and its owner
    // can now delete it.
    EXPECT_EQ(GetDibBits(surface), bits);
    EXPECT_TRUE(DeleteObject(surface));
}

TEST(SaveRestore, ModesAndMappingComeBack) {
    Canvas canvas(4, 4, 24);
    int level = SaveDC(canvas.dc);
    SetROP2(canvas.dc, R2_XORPEN);
    SetMapMode(canvas.dc, MM_ISOTROPIC);
    // Selected after SaveDC, so RestoreDC puts the black pen back in its place. The guard then
    // selects the black pen again and can delete its own, which is no longer in use.
    Selected pen(canvas.dc, CreatePen(PS_SOLID, 1, kWhite));
    EXPECT_TRUE(RestoreDC(canvas.dc, level));
    EXPECT_EQ(GetROP2(canvas.dc), R2_COPYPEN);
    EXPECT_EQ(GetMapMode(canvas.dc), MM_TEXT);
    EXPECT_EQ(GetCurrentPen(canvas.dc), PenHandle{GetStockObject(BLACK_PEN)});
    // -1 names the most recently saved state, and the restore above has already used up the only
    // one.
    EXPECT_FALSE(RestoreDC(canvas.dc, -1));
}

} // namespace

namespace {

TEST(FarCoordinates, HugeShapesDrawOnlyWhatTheBitmapShows) {
    Canvas canvas(16, 16, 24);
    canvas.Fill(Rgb(255, 255, 255));
    // Twice the length of this line no longer fits in 32 bits, and walking it pixel by pixel would
    // take two billion steps. Only the 16 visible pixels may result.
    MoveToEx(canvas.dc, -1000000000, 8, nullptr);
    LineTo(canvas.dc, 1000000000, 8);
    EXPECT_EQ(canvas.Count(Rgb(0, 0, 0)), 16);
    Point big[] = {{-900000000, -900000000}, {900000000, -900000000}, {0, 900000000}};
    Selected brush(canvas.dc, GetStockObject(BLACK_BRUSH));
    // The triangle surrounds the whole bitmap, so all 16 * 16 pixels are filled although no corner
    // is near.
    Polygon(canvas.dc, big, 3);
    EXPECT_EQ(canvas.Count(Rgb(0, 0, 0)), 256);
    Selected pen(canvas.dc, CreatePen(PS_SOLID, 9, Rgb(255, 0, 0)));
    Polyline(canvas.dc, big, 3);
    // The width is 2^32 - 1, too large for a signed 32-bit value. Only success is checked here,
    // not pixels.
    EXPECT_TRUE(Ellipse(canvas.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
}

} // namespace

namespace {

// Pixels of the ink colour in one row or column.
int RowCount(const Canvas& c, int y, ColorRef ink) {
    int n = 0;
    for (int x = 0; x < c.width; ++x)
        n += GetPixel(c.dc, x, y) == ink;
    return n;
}

TEST(GeometricPens, CapsJoinsAndUserDashes) {
    const ColorRef ink = Rgb(0, 0, 0);
    LogBrush lb{BS_SOLID, ink, 0};
    struct Case {
        uint32_t cap;
        int expectRow; // pixels on the centre row of a 20-pixel line 5 wide
    } cases[] = {{PS_ENDCAP_FLAT, 20}, {PS_ENDCAP_SQUARE, 25}, {PS_ENDCAP_ROUND, 25}};
    for (const Case& c : cases) {
        Canvas canvas(50, 20, 24);
        canvas.Fill(Rgb(255, 255, 255));
        Selected pen(canvas.dc, ExtCreatePen(PS_GEOMETRIC | c.cap, 5, lb, 0, nullptr));
        MoveToEx(canvas.dc, 10, 10, nullptr);
        LineTo(canvas.dc, 30, 10);
        EXPECT_EQ(RowCount(canvas, 10, ink), c.expectRow) << std::hex << c.cap;
        // A width of 5 centred on row 10 covers rows 8 to 12, so rows 7 and 13 must stay empty.
        EXPECT_EQ(RowCount(canvas, 7, ink), 0);
        EXPECT_GT(RowCount(canvas, 8, ink), 0);
        EXPECT_GT(RowCount(canvas, 12, ink), 0);
        EXPECT_EQ(RowCount(canvas, 13, ink), 0);
    }
    // A sharp mitre reaches further than a bevel; past the mitre limit it is bevelled.
    auto tip = [&](uint32_t join, float limit) {
        // Returns the topmost row with ink, so a smaller result means a join that reaches higher;
        // 60 means nothing was drawn. The corner itself is at y = 10.
        Canvas canvas(60, 60, 24);
        canvas.Fill(Rgb(255, 255, 255));
        SetMiterLimit(canvas.dc, limit, nullptr);
        Selected pen(canvas.dc, ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | join, 6, lb, 0, nullptr));
        Point v[] = {{10, 50}, {30, 10}, {50, 50}};
        Polyline(canvas.dc, v, 3);
        for (int y = 0; y < 60; ++y)
            if (RowCount(canvas, y, ink) > 0) return y;
        return 60;
    };
    // Each leg runs 20 across for 40 down, so the sine of half the corner angle is about 0.447.
    // With half the width at 3, the mitre rises 3 / 0.447 = 6.7 above the corner and the bevel
    // only 3 * 0.447 = 1.3.
    EXPECT_LT(tip(PS_JOIN_MITER, 10), tip(PS_JOIN_BEVEL, 10) - 2);
    // The mitre ratio here is 1 / 0.447 = 2.24. That is under the limit of 10 but over 1.5, so the
    // second limit must give the bevel.
    EXPECT_EQ(tip(PS_JOIN_MITER, 1.5f), tip(PS_JOIN_BEVEL, 10));
    EXPECT_LE(tip(PS_JOIN_ROUND, 10), tip(PS_JOIN_BEVEL, 10));

    Canvas canvas(40, 5, 24);
    canvas.Fill(Rgb(255, 255, 255));
    uint32_t dashes[] = {4, 2};
    // Flat caps keep the dashes at four pixels; square ones would lengthen each dash by half a pen
    // width at both ends.
    Selected pen(canvas.dc, ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 1, lb, 2, dashes));
    MoveToEx(canvas.dc, 0, 2, nullptr);
    LineTo(canvas.dc, 36, 2);
    EXPECT_EQ(RowCount(canvas, 2, ink), 24); // six dashes of four
    EXPECT_EQ(GetPixel(canvas.dc, 3, 2), ink);
    EXPECT_EQ(GetPixel(canvas.dc, 4, 2), Rgb(255, 255, 255));
}

TEST(CosmeticPens, StylesAlternateWithTheBackgroundWhenOpaque) {
    Canvas canvas(48, 3, 24);
    canvas.Fill(Rgb(255, 255, 255));
    SetBkColor(canvas.dc, Rgb(0, 0, 255));
    Selected pen(canvas.dc, CreatePen(PS_DOT, 1, Rgb(255, 0, 0)));
    MoveToEx(canvas.dc, 0, 1, nullptr);
    // The end point lies just outside the bitmap, since the last pixel is left out and all 48
    // should be drawn.
    LineTo(canvas.dc, 48, 1);
    EXPECT_EQ(RowCount(canvas, 1, Rgb(255, 0, 0)), 24);
    EXPECT_EQ(RowCount(canvas, 1, Rgb(0, 0, 255)), 24);
    // In transparent mode the gaps are left alone, so no blue may appear. The line now runs
    // backwards, ending at -1 so that x = 0 is still drawn.
    SetBkMode(canvas.dc, TRANSPARENT);
    canvas.Fill(Rgb(255, 255, 255));
    MoveToEx(canvas.dc, 47, 1, nullptr);
    LineTo(canvas.dc, -1, 1);
    EXPECT_EQ(RowCount(canvas, 1, Rgb(0, 0, 255)), 0);
    EXPECT_EQ(RowCount(canvas, 1, Rgb(255, 0, 0)), 24);
}

} // namespace
