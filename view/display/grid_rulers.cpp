// Grid, rulers, ruler marks and the cursor read-out.
#include "view/display/grid_rulers.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "platform/ui/window.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace platform::gdi;
namespace text = platform::text;

namespace {

// Draws the grid and the rulers, inverts the cursor marks on the rulers, and turns image positions
// into text in the ruler's units. Grid lines and ticks are snapped in image coordinates, converted
// under the view mapping and then drawn under the view area mapping in device pixels. Labels and
// the cursor read-out both convert through RulerValue, so their units agree. GridRuler carries the
// shared state: a ruler paint covers the marks and clears RulerMarksShown, and the next
// DrawRulerMarks reads that flag to know whether old marks have to be removed first.
double GridSpacing() {
    return ApplicationDefaults.GridSnapSpacing;
}

bool SnapsToGrid() {
    return GridSpacing() != 0 && VectorDrawingState.GridSnapOn != 0;
}

double SnapToGrid(double v) {
    // The spacing is a divisor, so SnapsToGrid rules out 0 first. With a spacing of 8, 13 gives
    // 1.625, which rounds to 2 and comes back as 16.
    return SnapsToGrid() ? RoundHalfAway(v / GridSpacing()) * GridSpacing() : v;
}

// Both ends of an image line through the ViewMapping to device pixels, drawn 1:1.
void DrawImageLine(DcHandle dc, double x1, double y1, double x2, double y2) {
    ViewPoint p[2] = {{SnapToGrid(x1), SnapToGrid(y1)}, {SnapToGrid(x2), SnapToGrid(y2)}};
    SetViewMapping(dc);
    ImageToClientPoints(dc, p, 2);
    // The switch back has to come before Polyline, since the points are device pixels by now and
    // the view mapping would scale them a second time.
    SetViewAreaMapping(dc);
    const Point d[2] = {{int32_t(p[0].x), int32_t(p[0].y)}, {int32_t(p[1].x), int32_t(p[1].y)}};
    Polyline(dc, d, 2);
}

// The device coordinate of an image column (axis 0) or row (axis 1), snapped as the grid is.
int32_t DeviceOf(DcHandle dc, int32_t v, int axis) {
    // Only the coordinate of the requested axis is filled in and read back. The view area mapping
    // is on again at the return, and the ruler loops count on that because they draw the tick
    // right after.
    ViewPoint p{axis == 0 ? SnapToGrid(v) : 0.0, axis == 1 ? SnapToGrid(v) : 0.0};
    SetViewMapping(dc);
    ImageToClientPoints(dc, &p, 1);
    SetViewAreaMapping(dc);
    return int32_t(axis == 0 ? p.x : p.y);
}

FontHandle RulerFont(int escapement) {
    text::FontSpec spec;
    // A negative height asks for the height of the characters themselves, without the internal
    // leading.
    spec.lfHeight = -10;
    spec.lfWeight = 400;
    // Angles are in tenths of a degree: 0 for the top ruler, 900 for text running upwards along
    // the left one.
    spec.lfEscapement = spec.lfOrientation = escapement;
    spec.lfClipPrecision = text::CLIP_LH_ANGLES;
    spec.lfFaceName = "Arial";
    return text::CreateFontIndirect(spec);
}

void ClipTo(DcHandle dc, RegionHandle* region, const Rect& r) {
    // One handle serves a whole run of clips: each call deletes the region of the call before, and
    // the caller deletes the last. GDI clips with a copy, so the region may go while its clip is
    // in force.
    if (*region) DeleteObject(*region);
    *region = CreateRectRgnIndirect(r);
    SelectClipRgn(dc, *region);
}

void Line(DcHandle dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const Point p[2] = {{x1, y1}, {x2, y2}};
    Polyline(dc, p, 2);
}

// A 16 pixel line with a 9 pixel line on either side, giving a thick upper half. The three lines
// share no pixel, so under R2_NOT each pixel flips once and a second identical call restores the
// ruler.
void HorizontalMark(DcHandle dc, int32_t c) {
    const Rect& hr = MainLayout.HorizontalRulerRect;
    Line(dc, c, hr.bottom - 18, c, hr.bottom - 2);
    Line(dc, c - 1, hr.bottom - 18, c - 1, hr.bottom - 9);
    Line(dc, c + 1, hr.bottom - 18, c + 1, hr.bottom - 9);
}

void VerticalMark(DcHandle dc, int32_t r) {
    const Rect& vr = MainLayout.VerticalRulerRect;
    Line(dc, vr.right - 18, r, vr.right - 2, r);
    Line(dc, vr.right - 18, r - 1, vr.right - 9, r - 1);
    Line(dc, vr.right - 18, r + 1, vr.right - 9, r + 1);
}

} // namespace

double RulerValue(double v, int axis) {
    const double dpi = WorkingRaster.RasterDpi[0];
    const ExportScaleSettingsState& e = ExportScaleSettings;
    switch (GridRuler.RulerType) {
    case 1:
        // At 300 dpi, 600 pixels are 2 inches, or 5.08 in the centimetre case. Without a
        // resolution the pixel value passes through unchanged.
        return dpi != 0 ? v / dpi : v;
    case 2:
        return dpi != 0 ? v / dpi * 2.54 : v;
    case 3:
        // The distance from the raster tie point is scaled and added to the model tie value: with
        // tie 100, scale 0.5 and model 2000, column 300 gives 200 * 0.5 + 2000 = 2100.
        if (e.MeasureType == 10)
            return axis == 0 ? (v - e.GeRasTiePtX) * e.ScalAdjustX + e.GeoModelTieX
                             : (v - e.GeRasTiePtY) * e.ScalAdjustY + e.GeoModelTieY;
        return axis == 0 ? v * e.ScalAdjustX : v * e.ScalAdjustY;
    default:
        return v;
    }
}

std::string FormatCursorCoordinates(double x, double y) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.2f, %.2f", RulerValue(x, 0), RulerValue(y, 1));
    return buffer;
}

std::string RulerLabel(int32_t v, int axis) {
    char buffer[64];
    if (GridRuler.RulerType == 0)
        std::snprintf(buffer, sizeof buffer, "%d", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.2f", RulerValue(v, axis));
    return buffer;
}

std::string RulerCornerText() {
    switch (GridRuler.RulerType) {
    case 1:
        return " In";
    case 2:
        return "Cm";
    case 3:
        return "Ex";
    default:
        return " Px";
    }
}

int32_t RulerTickStep(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // A view of 800 by 600 gives step 8, so labels fall on every 80th pixel. The lower bound of 1
    // keeps small views from getting step 0.
    return std::max(1, std::max(right - left, bottom - top) / 100);
}

int RulerTickLength(int32_t v, int32_t e) {
    if (e <= 0) return 0;
    // The longest tick is tested first because a multiple of 10 * e is also one of 5 * e and e.
    // With e = 5, 50 gives 10, 25 gives 7 and 5 gives 4.
    if (v % (10 * e) == 0) return 10;
    if (v % (5 * e) == 0) return 7;
    if (v % e == 0) return 4;
    return 0;
}

void DrawGrid(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // A tiny, zero or negative spacing would make the loops below endless or far too long, so it
    // is replaced by 1.
    const double s = GridSpacing() > 0.0625 ? GridSpacing() : 1.0;
    const Rect& view = PixelAccess.ViewRect;
    // Both spans must exceed 100 steps to suppress the grid: at spacing 8, 1000 by 900 draws
    // nothing, while 1000 by 700 (87.5 steps) is still drawn.
    if ((view.right - view.left) / s > 100 && (view.bottom - view.top) / s > 100) return;
    // Lines overshoot the rectangle by this whole number of pixels, at least 1, within 0 and the
    // drawing extent limit.
    const double m = std::trunc(std::max(s, 1.0));
    const double limit = ApplicationDefaults.DrawingExtentLimit;
    const GdiObject oldPen = SelectObject(dc, ViewRepaint.GridPen);
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    for (double x = left; x <= right + 1; x += s)
        DrawImageLine(dc, x, std::max(top - m, 0.0), x, std::min(bottom + m, limit));
    for (double y = top; y <= bottom + 1; y += s)
        DrawImageLine(dc, std::max(left - m, 0.0), y, std::min(right + m, limit), y);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
}

void DrawRulers(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    GridRulerStateRecord& g = GridRuler;
    // Inches and centimetres need a resolution. The fallback to pixels is stored in the shared
    // state before anything is drawn, so corner text, labels and later cursor read-outs all follow
    // it.
    if (WorkingRaster.RasterDpi[0] == 0 && (g.RulerType == 1 || g.RulerType == 2)) g.RulerType = 0;
    const ColorRef oldText = SetTextColor(dc, g.RulerType == 3 ? Rgb(255, 0, 0) : Rgb(0, 0, 0));
    const GdiObject oldPen = SelectObject(dc, ViewRepaint.RulerPen);
    const GdiObject oldBrush = SelectObject(dc, BrushHandle{GetStockObject(LTGRAY_BRUSH).value});
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    SetViewAreaMapping(dc);
    FontHandle font = RulerFont(0);
    const GdiObject oldFont = font ? SelectObject(dc, font) : GdiObject{};
    const int32_t e = RulerTickStep(left, top, right, bottom);
    const Rect& hr = MainLayout.HorizontalRulerRect;
    const Rect& vr = MainLayout.VerticalRulerRect;
    RegionHandle clip;
    const Rect corner{vr.left, hr.top, hr.left, vr.top};
    ClipTo(dc, &clip, corner);
    Rectangle(dc, corner.left, corner.top, corner.right, corner.bottom);
    text::TextOut(dc, vr.left + 2, vr.top - 18, RulerCornerText());
    ClipTo(dc, &clip, hr);
    Rectangle(dc, hr.left, hr.top, hr.right, hr.bottom);
    Line(dc, hr.left, hr.bottom - 2, hr.right, hr.bottom - 2);
    // Every column is tried, but only multiples of e get past the length test, so the costlier
    // conversion to device pixels runs for about a hundred of them.
    for (int32_t x = left; x <= right; ++x) {
        const int length = RulerTickLength(x, e);
        if (length == 0) continue;
        const int32_t d = DeviceOf(dc, x, 0);
        Line(dc, d, vr.top - length, d, vr.top);
        if (length == 10) text::TextOut(dc, d + 2, vr.top - 18, RulerLabel(x, 0));
    }
    FontHandle upright = RulerFont(900);
    if (upright) SelectObject(dc, upright);
    ClipTo(dc, &clip, vr);
    Rectangle(dc, vr.left, vr.top, vr.right, vr.bottom);
    Line(dc, vr.right - 2, vr.top, vr.right - 2, vr.bottom);
    for (int32_t y = top; y <= bottom; ++y) {
        const int length = RulerTickLength(y, e);
        if (length == 0) continue;
        const int32_t d = DeviceOf(dc, y, 1);
        Line(dc, vr.right - 2 - length, d, vr.right - 2, d);
        if (length == 10) text::TextOut(dc, vr.right - 2 - length - 8, d - 1, RulerLabel(y, 1));
    }
    if (font || upright) SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetROP2(dc, oldRop);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    // The fonts are deleted only after the old font is back in dc, as GDI objects must not be
    // deleted while selected.
    if (font) DeleteObject(font);
    if (upright) DeleteObject(upright);
    SelectClipRgn(dc, RegionHandle{});
    if (clip) DeleteObject(clip);
    // With a document open, the caller gets dc back clipped to the raster view, so drawing that
    // follows stays off the rulers.
    if (Shell.RasterOpen == 1 || Shell.VectorOpen == 1) ClipToRasterView(dc);
    SetViewAreaMapping(dc);
    // The rectangles have painted over the marks. Were the flag left at 1, the next move would
    // invert marks that are gone and so draw them.
    g.RulerMarksShown = 0;
}

void DrawRulerMarks(DcHandle dc, int32_t x, int32_t y) {
    GridRulerStateRecord& g = GridRuler;
    // Forgetting draws nothing; it only resets the record, so the next call removes no old marks.
    if (x == -1) {
        g.LastRulerMark = Point{-1, -1};
        g.RulerMarksShown = 0;
        return;
    }
    if (g.LastRulerMark == Point{x, y} && g.RulerMarksShown == 1) return;
    const GdiObject oldPen = SelectObject(dc, ViewRepaint.RulerPen);
    const GdiObject oldBrush = SelectObject(dc, BrushHandle{GetStockObject(LTGRAY_BRUSH).value});
    // R2_NOT inverts what is on the screen, so drawing a mark again at its old place erases it
    // without repainting the ruler.
    const int oldRop = SetROP2(dc, R2_NOT);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    SetViewAreaMapping(dc);
    // The first marks after none (or after a ruler paint covered them) are drawn at once, so the
    // flag always means that the marks of LastRulerMark are on the screen and the next move
    // removes exactly what is there.
    const bool shown = g.RulerMarksShown == 1 && g.LastRulerMark.x != -1;
    RegionHandle clip;
    ClipTo(dc, &clip, MainLayout.HorizontalRulerRect);
    if (shown) HorizontalMark(dc, g.LastRulerMark.x);
    HorizontalMark(dc, x);
    ClipTo(dc, &clip, MainLayout.VerticalRulerRect);
    if (shown) VerticalMark(dc, g.LastRulerMark.y);
    VerticalMark(dc, y);
    g.LastRulerMark = Point{x, y};
    g.RulerMarksShown = 1;
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetROP2(dc, oldRop);
    SetBkMode(dc, oldMode);
    SelectClipRgn(dc, RegionHandle{});
    DeleteObject(clip);
    SetViewAreaMapping(dc);
}

void ShowCursorCoordinates(DcHandle dc, int32_t x, int32_t y) {
    const Rect& d = ViewMappingState.RasterDeviceRect;
    // Outside the raster the message field keeps its last text. The test uses the raw client
    // point; the tool offset is taken off only for the conversion.
    if (x < d.left || x > d.right || y < d.top || y > d.bottom) return;
    const int32_t offset = ToolCursor.ToolPixelOffset;
    ViewPoint p{double(x - offset), double(y - offset)};
    SetViewMapping(dc);
    ClientToImagePoints(dc, &p, 1);
    SetViewAreaMapping(dc);
    ShowStatusMessage(FormatCursorCoordinates(p.x, p.y));
}
