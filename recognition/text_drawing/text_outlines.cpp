// Glyph outlines of text strings, as drawn feedback or as vector records.
#include "recognition/text_drawing/text_outlines.h"

#include "core/geometry/bezier.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "recognition/text_drawing/state.h"
#include "recognition/text_strings/text_strings.h"
#include "view/display/state.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gdi = platform::gdi;
namespace text = platform::text;

namespace {

// One string's conversion: its placement, the mappings it switches between, the output kind.
struct Conversion {
    // Every drawn or appended piece goes through Convert, so this one struct carries the state of
    // the whole run. The table loop sets colour, left, y0 and angle for each string, sets penX and
    // baseline at its first character, and then moves only penX.
    gdi::DcHandle dc;
    int mode = 0;
    int type = 0;
    view::DeviceMapping view;    // the caller's mapping, for drawn feedback
    view::DeviceMapping working; // the fine mapping the glyphs are measured under
    // Device pixels spanned by 32 logical units. Outline data comes in device pixels, so 32 / ex
    // turns it into image units: with ex = 768, 24 outline pixels make one unit.
    double ex = 1, ey = 1;       // its effective viewport extents
    int32_t left = 0, y0 = 0;    // the truncated insertion point
    double angle = 0;            // tenths of a degree
    double penX = 0, baseline = 0;
    gdi::ColorRef colour = 0;

    // Turns a glyph point into image coordinates. Outline y grows upwards and image y downwards,
    // hence the minus. The font is made upright, so the string's slant is applied here, about the
    // insertion point, after the glyph has been placed; the angle is converted from tenths to
    // whole degrees.
    PointD Convert(const text::PointFx& p) const {
        double x = penX + FixedToDouble(p.x) * 32.0 / ex;
        double y = baseline - FixedToDouble(p.y) * 32.0 / ey;
        if (angle != 0.0) RotatePointAbout(left, y0, &x, &y, angle * 0.1);
        return {x, y};
    }

    // Draws device points of the caller's view with the dotted feedback pen.
    void Draw(const PointD* points, int count, bool bezier) const {
        // Holds at most four points: callers pass two for a line or four for one cubic.
        gdi::Point device[4];
        const int offset = ToolCursor.ToolPixelOffset;
        for (int i = 0; i < count; ++i) {
            const PointD c = view.ToClient(points[i].x, points[i].y);
            device[i] = {int32_t(c.x) + offset, int32_t(c.y) + offset};
        }
        // The points are already client pixels, so the image mapping has to be off while they are
        // drawn.
        view::SetDeviceMapping(dc);
        const gdi::PenHandle pen = gdi::CreatePen(gdi::PS_DOT, 0, gdi::Rgb(160, 160, 160));
        const gdi::GdiObject oldPen = gdi::SelectObject(dc, pen);
        const gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
        if (bezier)
            (void)gdi::PolyBezier(dc, device, 4);
        else
            (void)gdi::Polyline(dc, device, 2);
        // The old objects go back first, because GDI does not delete a pen that is still selected.
        gdi::SelectObject(dc, oldBrush);
        gdi::SelectObject(dc, oldPen);
        gdi::DeleteObject(pen);
        // The next glyph of the string is measured on this same dc, so the fine mapping must be in
        // force again before returning.
        working.Apply(dc);
    }

    // Appends one polygon edge with its part marker. The first edge of a glyph's first contour
    // resets the marker and gets 1, and the edges after it get 2. Later contours arrive with
    // VectorFillWinding 2, so they do not reset it: an "o" yields 1, 2, 2 and so on through both
    // rings.
    void AppendSolid(PointD a, PointD b) {
        int16_t& marker = TextDrawing.PolygonPartMarker;
        if (VectorDrawingState.VectorPolyPieces == 1 && VectorDrawingState.VectorFillWinding == 1) marker = 0;
        marker = marker == 0 ? 1 : 2;
        (void)AppendVectorRecord(kVectorPolygonSolid, a.x, a.y, b.x, b.y, marker);
        // Cleared after each edge, so that only the first edge of a contour can start a new
        // polygon.
        VectorDrawingState.VectorPolyPieces = 0;
    }

    // Emits one straight piece. Pieces without length are dropped, which also swallows the closing
    // line of a contour that already ends at its start.
    void AddGlyphLines(const text::PointFx& fromFx, const text::PointFx& toFx) {
        const PointD from = Convert(fromFx), to = Convert(toFx);
        if (from.x == to.x && from.y == to.y) return;
        if (mode == 1) {
            const PointD pts[2] = {from, to};
            return Draw(pts, 2, false);
        }
        SeekVectorWorkFileEnd();
        switch (type) {
        case 0:
            (void)AppendVectorRecord(kVectorLine, from.x, from.y, to.x, to.y, 1);
            break;
        case kVectorPolyBezier: {
            // A line becomes a cubic with its control points on the line at 0.33 and 0.66 of its
            // length: from x 0 to x 100 they stand at 33 and 66. One cubic takes two records,
            // marker 1 for the start and first control, marker 2 for the second control and the
            // end.
            PointD c1, c2;
            InterpolatePoints(&from, &to, 0.33, &c1);
            InterpolatePoints(&from, &to, 0.66, &c2);
            (void)AppendVectorRecord(kVectorPolyBezier, from.x, from.y, c1.x, c1.y, 1);
            // VectorPolyPieces stays 1 only while the first record of a contour is appended, so it
            // is cleared before the second half goes out.
            VectorDrawingState.VectorPolyPieces = 0;
            (void)AppendVectorRecord(kVectorPolyBezier, c2.x, c2.y, to.x, to.y, 2);
            break;
        }
        case kVectorPolygonSolid:
            AppendSolid(from, to);
            break;
        default:
            break;
        }
    }

    // The quadratic piece as the cubic start, control, end, end.
    void AddGlyphCurves(const text::PointFx& startFx, const text::PointFx& controlFx, const text::PointFx& endFx) {
        // All three points are converted first, so rotation and scale are already in them and the
        // curve can be built directly in image coordinates.
        const PointD start = Convert(startFx), control = Convert(controlFx), end = Convert(endFx);
        if (start.x == end.x && start.y == end.y) return;
        if (mode == 1) {
            const PointD pts[4] = {start, control, end, end};
            return Draw(pts, 4, true);
        }
        SeekVectorWorkFileEnd();
        switch (type) {
        case 0:
            (void)AppendVectorRecord(kVectorBezier, start.x, start.y, control.x, control.y, 1);
            (void)AppendVectorRecord(kVectorBezier, end.x, end.y, end.x, end.y, 2);
            break;
        case kVectorPolyBezier:
            (void)AppendVectorRecord(kVectorPolyBezier, start.x, start.y, control.x, control.y, 1);
            VectorDrawingState.VectorPolyPieces = 0;
            (void)AppendVectorRecord(kVectorPolyBezier, end.x, end.y, end.x, end.y, 2);
            break;
        case kVectorPolygonSolid: {
            // Polygons hold straight edges only, so the curve is cut into 8 chords through 9
            // points. Neighbouring chords share a point, which keeps the outline joined.
            BezierD curve{{start, control, end, end}};
            PointD chords[9];
            CollectBezierChordPoints(&curve, 8, chords);
            for (int k = 0; k < 8; ++k)
                AppendSolid(chords[k], chords[k + 1]);
            break;
        }
        default:
            break;
        }
    }
};

// The fine mapping of the conversion: 32 x 32 logical units over the view area, isotropic, so
// that fonts made under it come back with outlines far finer than an image pixel.
void InstallWorkingMapping(gdi::DcHandle dc) {
    const auto& area = ViewMappingState.ViewArea;
    // An empty view area would give a zero extent, so 1024 stands in for it.
    const int32_t cx = area.cx > 0 ? area.cx : 1024, cy = area.cy > 0 ? area.cy : 1024;
    gdi::SetMapMode(dc, gdi::MM_ISOTROPIC);
    gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
    // In MM_ISOTROPIC the window extent must be set before the viewport extent, because GDI
    // shrinks the viewport to keep the units square when the latter is set. An area of 1024 x 768
    // ends up as 768 x 768, or 24 device pixels to a unit.
    gdi::SetWindowExtEx(dc, 32, 32, nullptr);
    gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
    gdi::SetViewportExtEx(dc, cx, cy, nullptr);
}

} // namespace

// Clamping comes before the cast, since casting an out-of-range double to int32_t is undefined.
// 1.5 gives 98304.
int32_t DoubleToFixed(double x) {
    return int32_t(std::clamp(std::trunc(x * 65536.0), -2147483648.0, 2147483647.0));
}

// Exact for each input, because a double holds any 32-bit integer divided by a power of two: 98304
// gives 1.5.
double FixedToDouble(int32_t f) {
    return f / 65536.0;
}

// Works string by string: makes the font upright under the fine mapping, fetches each glyph's
// contours and passes their pieces to Conversion, which draws or appends them. An empty table
// returns 0 before anything on dc is touched.
int ConvertTextToVectors(gdi::DcHandle dc, int first, int last, int mode, int vectorType) {
    if (TextStrings.TextStringLast < 0) return 0;
    Conversion c;
    c.dc = dc;
    c.mode = mode;
    c.type = vectorType;
    // Must be read before InstallWorkingMapping replaces it: both the drawn feedback and the final
    // restore depend on this copy.
    c.view = view::DeviceMapping::Of(dc);
    InstallWorkingMapping(dc);
    c.working = view::DeviceMapping::Of(dc);
    // Kept at 1 or more because Convert divides by them.
    c.ex = std::max(1, c.working.vx), c.ey = std::max(1, c.working.vy);
    const int32_t savedIndex = PixelAccess.ActiveColorIndex;
    const gdi::ColorRef savedColour = PixelAccess.ActiveColor24;
    const uint32_t savedAlign = text::SetTextAlign(dc, text::TA_BOTTOM);
    // Run on both ways out after the mapping has been changed. The colours, alignment and mapping
    // return to their saved values, while the two contour flags are set to 0.
    const auto restore = [&] {
        c.view.Apply(dc);
        (void)text::SetTextAlign(dc, savedAlign);
        PixelAccess.ActiveColorIndex = savedIndex;
        PixelAccess.ActiveColor24 = savedColour;
        VectorDrawingState.VectorPolyPieces = 0;
        VectorDrawingState.VectorFillWinding = 0;
    };

    // The range is cut to the table, so a caller may pass limits beyond either end; an inverted
    // range converts nothing.
    first = std::max(first, 0);
    last = std::min(last, TextStrings.TextStringLast);
    for (int i = first; i <= last; ++i) {
        const TextStringRecord t = TextStrings.TextStringTable[size_t(i)];
        if (t.Length < 1) continue;
        c.colour = gdi::Rgb(uint8_t(t.Red), uint8_t(t.Green), uint8_t(t.Blue));
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = c.colour;
        std::string chars;
        TextFontRecord font;
        // A string that cannot be read is skipped and does not change the result.
        if (!ReadTextString(i, &chars, &font)) continue;
        // A negative height asks CreateFont for a character height rather than a cell height. A
        // Height of 27.4 gives -27, and the limits keep it between 1 and 100000 in size.
        const int32_t height = -std::max<int32_t>(1, int32_t(std::clamp(RoundHalfAway(t.Height), 1.0, 1.0e5)));
        const gdi::FontHandle f = text::CreateFont(height, 0, 0, 0, font.Weight, font.Italic, font.Underline,
                                                   font.StrikeOut, font.CharSet, 0, text::CLIP_LH_ANGLES, 0, 0,
                                                   font.FaceName);
        const gdi::GdiObject oldFont = gdi::SelectObject(dc, f);
        // Truncated to whole units, with the clamp keeping the cast in range.
        c.left = int32_t(std::clamp(std::trunc(t.BoxLeft), -2.0e9, 2.0e9));
        c.y0 = int32_t(std::clamp(std::trunc(t.OriginY), -2.0e9, 2.0e9));
        c.angle = t.Angle;
        gdi::Size extent{0, 0};
        (void)text::GetTextExtentPoint32(dc, font.Italic ? chars + ' ' : chars, &extent);
        // OriginY is the bottom of the text cell, so the top lies one text height above it.
        const int32_t top = c.y0 - extent.cy;
        text::TextMetric metric;
        // Only TrueType fonts are accepted for outlines. The font is released and the dc restored
        // before the early return.
        if (!text::GetTextMetrics(dc, &metric) || (metric.tmPitchAndFamily & text::TMPF_TRUETYPE) == 0) {
            gdi::SelectObject(dc, oldFont);
            gdi::DeleteObject(f);
            restore();
            return -1;
        }
        std::vector<text::OutlineContour> contours;
        for (size_t k = 0; k < chars.size(); ++k) {
            text::GlyphMetrics gm;
            // The cast to uint8_t keeps characters above 127 from turning into negative codes.
            const bool have = text::GetGlyphOutline(dc, uint8_t(chars[k]), &gm, &contours);
            // The first character fixes the baseline for the whole string. Glyph metrics are in
            // device pixels and need scaling, while text metrics are already logical. With top
            // 100, ey 768, a glyph origin of 480, tmHeight 31 and internal leading 4, it is 100 +
            // 20 + 5 = 125.
            if (k == 0) {
                c.penX = c.left;
                c.baseline = top + RoundHalfAway(gm.gmptGlyphOrigin.y * 32.0 / c.ey) +
                             RoundHalfAway(3.0 / 16.0 * (metric.tmHeight - metric.tmInternalLeading));
            }
            if (have) {
                for (size_t p = 0; p < contours.size(); ++p) {
                    const text::OutlineContour& contour = contours[p];
                    // The flags are set afresh for each contour, because the pieces of the one
                    // before have changed them.
                    VectorDrawingState.VectorPolyPieces = 0;
                    VectorDrawingState.VectorFillWinding = 0;
                    if (vectorType > 0) {
                        VectorDrawingState.VectorPolyPieces = 1;
                        // 1 makes AppendSolid begin a new polygon; 2 makes it carry on the polygon
                        // of the glyph's first contour.
                        if (vectorType == kVectorPolygonSolid) VectorDrawingState.VectorFillWinding = p == 0 ? 1 : 2;
                        PixelAccess.ActiveColorIndex = 999;
                        // The counters (the inside of an "o") are filled with paper white.
                        PixelAccess.ActiveColor24 = p == 0 ? c.colour : gdi::Rgb(255, 255, 255);
                    }
                    // Follows the end of the last piece, since outline data gives each piece
                    // without its starting point.
                    text::PointFx current = contour.pfxStart;
                    for (const text::OutlineCurve& curve : contour.curves) {
                        const auto& pts = curve.apfx;
                        if (curve.wType == text::TT_PRIM_LINE) {
                            for (const text::PointFx& q : pts) {
                                c.AddGlyphLines(current, q);
                                current = q;
                            }
                        } else if (curve.wType == text::TT_PRIM_QSPLINE && pts.size() >= 2) {
                            const size_t n = pts.size();
                            // In a TrueType spline all points but the last are controls, and the
                            // curve passes midway between two neighbouring controls. Points A, B,
                            // C give two pieces: control A ending halfway from A to B, then
                            // control B ending at C.
                            for (size_t j = 0; j + 2 <= n; ++j) {
                                text::PointFx end = pts[n - 1];
                                if (j != n - 2)
                                    end = {DoubleToFixed((FixedToDouble(pts[j].x) + FixedToDouble(pts[j + 1].x)) / 2),
                                           DoubleToFixed((FixedToDouble(pts[j].y) + FixedToDouble(pts[j + 1].y)) / 2)};
                                c.AddGlyphCurves(current, pts[j], end);
                                current = end;
                            }
                        }
                    }
                    // TrueType contours are closed implicitly, so the line back to the start has
                    // to be added.
                    c.AddGlyphLines(current, contour.pfxStart);
                }
            }
            // The advance is rounded to whole image units for each character: 250 device pixels at
            // ex 768 are 10.4, so the pen moves 10. It moves for characters without contours too,
            // which is how a space keeps its width.
            c.penX += RoundHalfAway(gm.gmCellIncX * 32.0 / c.ex);
        }
        gdi::SelectObject(dc, oldFont);
        gdi::DeleteObject(f);
    }
    restore();
    return 0;
}
