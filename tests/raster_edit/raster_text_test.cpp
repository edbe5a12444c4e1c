// Raster text: lines drawn into the raster ink exactly what the font layer draws for them (at an
// angle, in 1, 8 and 24 bits, clipped at the image's edges), in one undo step that puts every byte
// back; and the entry dialog's rules: angles, the height field, origins that do not fit, New Line.
#include "core/geometry/geometry_types.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/headless/scripted_user.h"
#include "platform/text/text.h"
#include "platform/ui/dialog.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_text.h"
#include "tests/raster_edit/colour_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

namespace gdi = platform::gdi;
namespace text = platform::text;

// The fixture works on the one shared WorkingRaster, so a picture to be compared later has to be
// copied out with Pixels before the next White or Reference call rebuilds the raster.
class RasterTextTest : public ColourTest {
  protected:
    // Whole rows are filled, padding bytes included, because the tests compare raw bytes and unset
    // padding would make equal pictures differ. In 8 bits the fill gives every pixel index 255,
    // which the outline test reads as "no ink".
    static void White(int width, int height, int bits) {
        Make(width, height, bits);
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * size_t(height));
    }
    // The copy spans stride times height, so it holds the row padding as well, and it stays valid
    // when the raster is remade. The product is widened to 64 bits before it moves the pointer.
    static std::vector<uint8_t> Pixels() {
        return {WorkingRaster.RasterBits,
                WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * RasterHeight()};
    }
    // The same line drawn by the font layer straight onto a white raster of the same kind.
    static std::vector<uint8_t> Reference(const RasterTextLine& line, int width, int height, int bits) {
        // Draws into the same raster the code under test uses, and leaves its ink there. A caller
        // has to lay a new white raster before rendering, or the two drawings would overlap.
        White(width, height, bits);
        const gdi::DcHandle dc = WorkingRaster.RasterDC;
        // The saved state brings back the background mode, alignment and text colour in one call
        // at the end.
        const int saved = gdi::SaveDC(dc);
        (void)gdi::SetBkMode(dc, gdi::TRANSPARENT);
        (void)text::SetTextAlign(dc, text::TA_LEFT | text::TA_BOTTOM);
        text::FontSpec spec;
        // A negative height asks for the character height without internal leading; a positive one
        // would be taken as the cell height and give smaller letters.
        spec.lfHeight = -line.Height;
        // Escapement turns the baseline and orientation turns the glyphs. Both get the same angle
        // so that the letters stay upright on their slanted line.
        spec.lfEscapement = spec.lfOrientation = line.AngleTenths;
        spec.lfWeight = 400;
        spec.lfCharSet = 1;
        spec.lfClipPrecision = text::CLIP_LH_ANGLES;
        spec.lfFaceName = "Liberation Sans";
        const gdi::FontHandle font = text::CreateFontIndirect(spec);
        // The previous font is kept because ours must be out of the context before it is deleted;
        // GDI does not delete a font that is still selected.
        const gdi::GdiObject old = gdi::SelectObject(dc, gdi::GdiObject(font));
        (void)gdi::SetTextColor(dc, line.Colour);
        (void)text::TextOut(dc, int32_t(line.OriginX), int32_t(line.OriginY), line.Text);
        (void)gdi::SelectObject(dc, old);
        (void)gdi::DeleteObject(gdi::GdiObject(font));
        (void)gdi::RestoreDC(dc, saved);
        return Pixels();
    }
    // Counts differing bytes, not pixels: one 24-bit pixel can add up to three, while eight 1-bit
    // pixels share a single byte. Both buffers must come from rasters of the same size, since the
    // length of the first one drives the loop.
    static size_t InkCount(const std::vector<uint8_t>& a, const std::vector<uint8_t>& white) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != white[i];
        return n;
    }
};

// Each case draws the line twice on equal white rasters, once through the font layer and once
// through RenderTextIntoRaster, then compares all bytes and undoes the second drawing.
TEST_F(RasterTextTest, ALineInksWhatTheFontLayerDrawsAtItsAngleAndUndoPutsEveryByteBack) {
    struct Case {
        int bits;
        int angleTenths;
        double x, y;
        gdi::ColorRef colour;
    };
    // Angles count tenths of a degree counter-clockwise. The line at 300 climbs 30 degrees to the
    // right, so it starts low, at y 80 of 100.
    const std::vector<Case> cases = {
        {1, 0, 10, 60, gdi::Rgb(0, 0, 0)},
        {8, 300, 20, 80, gdi::Rgb(0, 0, 0)},
        {24, 2700, 90, 10, gdi::Rgb(200, 30, 40)},   // turned a quarter clockwise: it runs down
        {24, 450, 150, 20, gdi::Rgb(0, 0, 255)},     // runs off the top right: clipped there
        {8, 1800, 60, 40, gdi::Rgb(0, 0, 0)},        // upside down, off the left edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, angle " << c.angleTenths);
        ResetAll();
        RasterTextLine line;
        line.Text = "Morvanta 42";
        line.AngleTenths = c.angleTenths;
        line.Height = 20;
        line.OriginX = c.x, line.OriginY = c.y;
        line.Colour = c.colour;
        line.Font.Face = "Liberation Sans";
        // The expected bytes must be taken first, because the next line replaces the raster they
        // were drawn on.
        const std::vector<uint8_t> expected = Reference(line, 170, 100, c.bits);
        White(170, 100, c.bits);
        const std::vector<uint8_t> white = Pixels();
        // Without this check two blank pictures would compare equal and the case would pass with
        // no text drawn.
        ASSERT_GT(InkCount(expected, white), 40u) << "the reference has ink";
        gdi::Rect changed;
        ASSERT_EQ(RenderTextIntoRaster({line}, &changed), 0);
        EXPECT_EQ(Pixels(), expected);
        // The reported rectangle has to be cut to the image even when the text runs off it: 169
        // and 99 are the last column and row of a 170 x 100 raster.
        EXPECT_GE(changed.left, 0);
        EXPECT_GE(changed.top, 0);
        EXPECT_LE(changed.right, 169);
        EXPECT_LE(changed.bottom, 99);
        ASSERT_EQ(UndoRasterEdit({}), 0);
        EXPECT_EQ(Pixels(), white);
    }
}

// Typed angles are whole degrees clockwise, stored ones tenths counter-clockwise: 30 gives 3600 -
// 300 = 3300, and -90 gives 900. Larger turns wrap, so 450 acts like 90, yet exactly 360 stays
// 3600 and does not become 0.
TEST_F(RasterTextTest, StoredAnglesFollowTheTypedOnes) {
    struct Case {
        int typed, stored;
    };
    for (const Case c : {Case{0, 0}, Case{90, 2700}, Case{-90, 900}, Case{360, 3600}, Case{450, 2700},
                         Case{-450, 900}, Case{30, 3300}})
        EXPECT_EQ(StoredTextAngle(c.typed), c.stored) << c.typed;
}

// The blocks run on one raster in sequence, and each depends on the one before having left it
// white. The snapshot taken at the start serves them all.
TEST_F(RasterTextTest, TheDialogPlacesItsLinesByItsRules) {
    White(200, 120, 8);
    const std::vector<uint8_t> white = Pixels();
    // Cancel on the first dialog: nothing placed, nothing changed.
    {
        // In this dialog control 1000 holds the text, 1001 the height, 1002 and 1003 the origin's
        // x and y, and 1005 the font face. Button 3 is New Line.
        platform::headless::ScriptedUser user;
        user.OnDialog("RASTERSTRINGIN").Type(1000, "gone").Press(platform::ui::IDCANCEL);
        EXPECT_EQ(PlaceRasterText({}, 20, 50), 0);
    }
    EXPECT_EQ(Pixels(), white);
    // A cancelled entry must not leave an edit buffer behind, as nothing was changed that could be
    // undone.
    EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    // OK with an empty text places nothing either.
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("RASTERSTRINGIN").Press(platform::ui::IDOK);
        EXPECT_EQ(PlaceRasterText({}, 20, 50), 0);
    }
    EXPECT_EQ(Pixels(), white);
    // The height field shows 16 for 27 pixels, and 16 typed gives 27 again; the origin is shown.
    {
        platform::headless::ScriptedUser user;
        // Inspect comes ahead of Type in the script, so it sees the values the dialog opened with,
        // among them the clicked pixel 20, 50.
        user.OnDialog("RASTERSTRINGIN")
            .Inspect([](platform::ui::WindowHandle d) {
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 1001), "16");
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 1002), "20");
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 1003), "50");
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 1005), "Arial");
            })
            .Type(1000, "One")
            .Type(1001, "16")
            .Press(3);
        user.OnDialog("RASTERSTRINGIN")
            .Inspect([](platform::ui::WindowHandle d) {
                // New Line at angle 0: 27 + 4 pixels below.
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 1003), "81");
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 1000), "");
            })
            .Type(1000, "Two")
            .Press(3);
        // This third dialog is the one opened by the second New Line. Cancelling it drops only
        // that entry: the two lines already accepted are still drawn, and the call answers 1,
        // which therefore is not a count of lines.
        user.OnDialog("RASTERSTRINGIN").Press(platform::ui::IDCANCEL);
        gdi::Rect changed;
        EXPECT_EQ(PlaceRasterText({}, 20, 50, &changed), 1);
        EXPECT_TRUE(user.Problems().empty());
        // The rectangle must span both lines: its top reaches y 40 or higher for the text standing
        // on 50, its bottom at least y 76 for the text standing on 81.
        EXPECT_LE(changed.top, 50 - 10);
        EXPECT_GE(changed.bottom, 81 - 5);
    }
    // The height is remembered in pixels after the dialogs close, not as the 16 that was typed.
    EXPECT_EQ(RasterText.RasterTextFont.Height, 27);
    EXPECT_NE(Pixels(), white);
    // Both lines are one undo step.
    ASSERT_EQ(UndoRasterEdit({}), 0);
    EXPECT_EQ(Pixels(), white);
    // An origin typed beyond the right edge puts the line at the clicked pixel instead.
    {
        platform::headless::ScriptedUser user;
        // The raster is 200 pixels wide, so x 5000 cannot hold an origin and the clicked x of 30
        // is used. The changed rectangle starting at 30 or before shows the fallback.
        user.OnDialog("RASTERSTRINGIN").Type(1000, "Edge").Type(1002, "5000").Press(platform::ui::IDOK);
        gdi::Rect changed;
        EXPECT_EQ(PlaceRasterText({}, 30, 60, &changed), 1);
        EXPECT_LE(changed.left, 30);
        EXPECT_LE(changed.right, 199);
    }
}

} // namespace

namespace {

// Distance from a point to a segment.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // The foot of the perpendicular as a fraction of the segment, 0 at a and 1 at b. A segment of
    // no length takes 0, which avoids a division by zero and measures to a.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0;
    // Past either end the nearest point is the end itself. For the segment (0,0)-(10,0) and the
    // point (13,4), t falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Checks the renderer against geometry and not against another drawing: the glyph's outline is
// turned by hand, and each pixel is compared with whether its centre lies inside.
TEST_F(RasterTextTest, TurnedTextHasInkWhereTheGlyphOutlineSays) {
    for (const int angleTenths : {0, 300, 1350}) {
        SCOPED_TRACE(angleTenths);
        ResetAll();
        White(120, 120, 8);
        RasterTextLine line;
        line.Text = "B";
        line.AngleTenths = angleTenths;
        line.Height = 48;
        line.OriginX = 50, line.OriginY = 70;
        line.Font.Face = "Liberation Sans";
        ASSERT_EQ(RenderTextIntoRaster({line}), 0);
        // The glyph's outline and the descent of the font, unturned, from the font layer.
        const gdi::DcHandle dc = WorkingRaster.RasterDC;
        text::FontSpec spec;
        // No escapement is set here, so the outline arrives upright and the test applies the turn
        // itself. Height, weight and face have to match the rendered line.
        spec.lfHeight = -48;
        spec.lfWeight = 400;
        spec.lfCharSet = 1;
        spec.lfFaceName = "Liberation Sans";
        const gdi::FontHandle font = text::CreateFontIndirect(spec);
        const gdi::GdiObject old = gdi::SelectObject(dc, gdi::GdiObject(font));
        text::GlyphMetrics metrics;
        std::vector<text::OutlineContour> outline;
        text::TextMetric tm;
        ASSERT_TRUE(text::GetGlyphOutline(dc, 'B', &metrics, &outline));
        ASSERT_TRUE(text::GetTextMetrics(dc, &tm));
        (void)gdi::SelectObject(dc, old);
        (void)gdi::DeleteObject(gdi::GdiObject(font));
        // Each contour flattened into image points: along the baseline u, across it v (down),
        // turned counter-clockwise as displayed about the origin, the baseline above it by the descent.
        const double a = angleTenths / 10.0 * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
        // Glyph y grows upwards and image y downwards, hence the minus signs. At 135 degrees a
        // point 10 along the baseline lands about 7.07 left of the origin and 7.07 above it,
        // before the descent is counted.
        auto place = [&](double gx, double gy) {
            const double u = gx, v = -gy - tm.tmDescent;
            return PointD{line.OriginX + u * ca + v * sa, line.OriginY - u * sa + v * ca};
        };
        // Outline coordinates are 16.16 fixed point: 98304 becomes 1.5.
        auto fx = [](int32_t v) { return v / 65536.0; };
        std::vector<std::vector<PointD>> polygons;
        for (const text::OutlineContour& c : outline) {
            std::vector<PointD> poly{place(fx(c.pfxStart.x), fx(c.pfxStart.y))};
            // The current point is kept in untouched glyph units; only finished vertices go
            // through place.
            PointD last{fx(c.pfxStart.x), fx(c.pfxStart.y)};
            for (const text::OutlineCurve& curve : c.curves) {
                if (curve.wType == text::TT_PRIM_LINE) {
                    for (const text::PointFx& p : curve.apfx) {
                        last = {fx(p.x), fx(p.y)};
                        poly.push_back(place(last.x, last.y));
                    }
                    continue;
                }
                // Quadratic segments with implied on-curve midpoints between the control points.
                const std::vector<text::PointFx>& q = curve.apfx;
                // The last point of a run lies on the curve and the others are controls. Three
                // points A, B, C give two pieces: control A ending midway between A and B, then
                // control B ending at C.
                for (size_t i = 0; i + 1 < q.size(); ++i) {
                    const PointD ctrl{fx(q[i].x), fx(q[i].y)};
                    const PointD next{fx(q[i + 1].x), fx(q[i + 1].y)};
                    const PointD to = i + 2 == q.size() ? next : PointD{(ctrl.x + next.x) / 2, (ctrl.y + next.y) / 2};
                    // Eight chords stand in for each piece. The count starts at 1 because the
                    // point at t = 0 is already the polygon's last vertex.
                    for (int k = 1; k <= 8; ++k) {
                        const double t = k / 8.0;
                        const double x = (1 - t) * (1 - t) * last.x + 2 * (1 - t) * t * ctrl.x + t * t * to.x;
                        const double y = (1 - t) * (1 - t) * last.y + 2 * (1 - t) * t * ctrl.y + t * t * to.y;
                        poly.push_back(place(x, y));
                    }
                    // Moves on only after all eight samples, since each of them is computed from
                    // the start of the piece.
                    last = to;
                }
            }
            // The contour needs no closing vertex: the loops below pair the first vertex with the
            // last.
            polygons.push_back(poly);
        }
        // Even-odd rule: a ray to the right flips the answer at each edge it crosses, so the holes
        // of the B, being contours of their own, come out as outside. Comparing with > on both
        // ends counts a shared vertex once and skips level edges, which would divide by zero.
        auto inside = [&](double x, double y) {
            bool in = false;
            for (const auto& poly : polygons)
                for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
                    if ((poly[i].y > y) != (poly[j].y > y) &&
                        x < poly[j].x + (y - poly[j].y) * (poly[i].x - poly[j].x) / (poly[i].y - poly[j].y))
                        in = !in;
            return in;
        };
        auto edgeDistance = [&](double x, double y) {
            double best = 1e9;
            for (const auto& poly : polygons)
                for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
                    best = std::min(best, SegmentDistance(x, y, poly[j].x, poly[j].y, poly[i].x, poly[i].y));
            return best;
        };
        size_t inked = 0, agree = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool ink = Index(x, y) != 255;
                // Half a pixel is added because the outline is tested at the pixel's centre, not
                // at its corner.
                const bool in = inside(x + 0.5, y + 0.5);
                inked += ink;
                // White pixels outside the outline match as well but do not raise the count, so
                // agree holds only ink that lies inside.
                if (ink == in) {
                    agree += in;
                    continue;
                }
                // Only pixels whose centre lies on the outline's edge may go either way.
                EXPECT_LE(edgeDistance(x + 0.5, y + 0.5), 1.0) << x << "," << y << (ink ? " ink" : " no ink");
            }
        // These totals catch what the edge tolerance lets through: too little ink, or ink lying
        // mainly along the edge. With 400 inked pixels, more than 320 must be inside.
        EXPECT_GT(inked, 300u);
        EXPECT_GT(agree, inked * 8 / 10);
    }
}

} // namespace
