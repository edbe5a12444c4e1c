// The tool cursor feedback: position (pixel and grid snap), the marks drawn with R2_NOT or saved
// and restored pixels, and the tools' support routines.
#include "view/painter/tool_cursor.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>

namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Selects R2_NOT, under which a stroke inverts what lies below it and the pen's colour plays no
// part, so drawing the same shape a second time takes it off again. The hollow brush keeps the
// insides of rectangles and ellipses untouched. The previous mode, pen and brush are kept for the
// destructor.
XorDrawingScope::XorDrawingScope(gdi::DcHandle dc) : dc_(dc) {
    rop_ = gdi::SetROP2(dc, gdi::R2_NOT);
    pen_ = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(0, 0, 0));
    oldPen_ = gdi::SelectObject(dc, pen_);
    oldBrush_ = gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
}

// The old pen must be selected again before pen_ is deleted, since GDI does not delete an object
// that is still selected. The hollow brush is a stock object and is not deleted. A rop_ of 0 means
// SetROP2 failed, so there is no mode to put back.
XorDrawingScope::~XorDrawingScope() {
    gdi::SelectObject(dc_, oldPen_);
    gdi::SelectObject(dc_, oldBrush_);
    gdi::DeleteObject(pen_);
    if (rop_) gdi::SetROP2(dc_, rop_);
}

namespace {

// This and the next colour count as "no pixel" when the strip is read. The comparison is exact, so
// a shade one step away is drawn as part of the picture.
constexpr gdi::ColorRef kStripBackground = gdi::Rgb(192, 192, 192);
constexpr gdi::ColorRef kGlyphTransparent = gdi::Rgb(198, 195, 198);
// The strip holds its pictures side by side in cells of this size; cell 3, for example, starts at
// x = 72.
constexpr int kCellWidth = 24;
constexpr int kCellHeight = 22;

// The casts to int16_t keep the sign, as a point left of or above the client area is negative: a
// low word of 0xFFFB gives x = -5, not 65531.
gdi::Point Unpack(uint32_t packed) {
    return {int16_t(packed & 0xFFFF), int16_t(packed >> 16)};
}

// The view's mapping on dc, as the conversions of the feedback need it.
view::DeviceMapping ViewMappingOf(gdi::DcHandle dc) {
    // Without the hook the mapping that dc holds at this moment is used, so a caller that wants
    // image coordinates must ask before it sets the 1:1 mapping.
    if (PainterHooks.SetViewMapping) PainterHooks.SetViewMapping(dc);
    return view::DeviceMapping::Of(dc);
}

// In device pixels: the caller has set the 1:1 mapping before it asks.
gdi::Rect RasterRect(gdi::DcHandle dc) {
    if (PainterHooks.RasterDeviceRect) return PainterHooks.RasterDeviceRect();
    gdi::Rect box;
    gdi::GetClipBox(dc, &box);
    return box;
}

// The tool picture's pixels: rebuilt when the glyph cell changes or after a reset.
void BuildGlyphCache() {
    ToolCursorState& t = ToolCursor;
    // Only the cell number is compared. A strip with new contents under the same cell number is
    // therefore read again only after kCursorReset has set this key to -1.
    if (t.GlyphCacheCell == t.ToolGlyph) return;
    t.GlyphPixels.clear();
    // The key is stored before the bitmap is checked. A strip that is absent or not 24 bits deep
    // leaves an empty list, which draws no picture, and is not tried again until the key changes.
    t.GlyphCacheCell = t.ToolGlyph;
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(t.GlyphStrip);
    const uint8_t* bits = gdi::GetDibBits(t.GlyphStrip);
    if (!info || !bits || info->bmiHeader.biBitCount != 24) return;
    const int width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
    const uint32_t stride = gdi::GetDibStride(t.GlyphStrip);
    const int cellX = t.ToolGlyph * kCellWidth;
    // Only columns 1 to 22 and rows 1 to 20 are read, which leaves out a border one pixel wide
    // around the 24 x 22 cell. The height and width tests stop the loops at the end of a smaller
    // strip.
    for (int j = 1; j <= 20 && j < height && j < kCellHeight; ++j)
        for (int i = 1; i <= 22; ++i) {
            const int x = cellX + i;
            if (x >= width) break;
            const uint8_t* p = bits + size_t(j) * stride + size_t(x) * 3;
            // The bytes of a 24-bit DIB lie in the order blue, green, red, hence the reversed
            // indexes.
            const gdi::ColorRef c = gdi::Rgb(p[2], p[1], p[0]);
            if (c == kStripBackground || c == kGlyphTransparent) continue;
            t.GlyphPixels.push_back({i, j, c});
        }
}

// The hot spot of the tool picture by its cell.
gdi::Point HotSpot(int glyph) {
    // Draw subtracts this offset, so the hot spot lands on the cursor point. With {0, 21}, the
    // last row of a cell 22 high, the picture stands above the point: its pixel (1, 20) is drawn
    // at (c.x + 1, c.y - 1).
    switch (glyph) {
    case 64:
    case 65:
    case 70:
    case 62:
    case 63:
        return {0, 21};
    case 73:
        return {10, 11};
    default:
        return {0, 0};
    }
}

// Turns a client point into PickBox and, except for kCursorComputeOnly, CursorPoint. The result is
// the raw point, the box of the image pixel below it, or the nearest grid point. Nothing is drawn;
// the box is in client pixels, ready for the 1:1 mapping.
void Position(gdi::DcHandle dc, uint32_t packed, int mode) {
    ToolCursorState& t = ToolCursor;
    const gdi::Point p = Unpack(packed);
    gdi::Rect box{p.x, p.y, p.x, p.y};
    const bool pixelSnap = t.PanActive == 0 && t.AreaSelectionActive == 0 && t.SelectionMoving == 0 &&
                           (t.RasterEditMode == 1 || t.PickColourActive == 1);
    const bool gridSnap = t.VectorEditMode == 1 && ApplicationDefaults.GridSnapSpacing > 0 &&
                          VectorDrawingState.GridSnapOn == 1 &&
                          (t.DrawToolActive == 1 || t.GrabPointDragging == 1);
    if (pixelSnap || gridSnap) {
        const view::DeviceMapping m = ViewMappingOf(dc);
        const PointD image = m.ToImage(p.x, p.y);
        // When both snaps apply, the pixel snap wins.
        if (pixelSnap) {
            // floor picks the pixel that holds the point, also for negative coordinates. With a
            // scale of 8 and the origin at 0, image x 12.7 gives pixel 12, a box from 96 to 104
            // and a ToolBoxWidth of 9.
            const double x = std::floor(image.x), y = std::floor(image.y);
            const PointD a = m.ToClient(x, y), b = m.ToClient(x + 1, y + 1);
            box = {view::DeviceInt(a.x), view::DeviceInt(a.y), view::DeviceInt(b.x), view::DeviceInt(b.y)};
        } else {
            // Rounds to the nearest multiple of the spacing: with 5, image x 12.6 becomes 2.52
            // steps, then 3, then 15. gridSnap requires a spacing above 0, so the division is
            // defined.
            const double s = ApplicationDefaults.GridSnapSpacing;
            const PointD g = m.ToClient(RoundHalfAway(image.x / s) * s, RoundHalfAway(image.y / s) * s);
            box = {view::DeviceInt(g.x), view::DeviceInt(g.y), view::DeviceInt(g.x), view::DeviceInt(g.y)};
        }
    }
    t.PickBox = box;
    t.ToolBoxWidth = box.right - box.left + 1;
    t.ToolPixelOffset = 0;
    if (mode == kCursorComputeOnly) return;
    t.CursorPoint = {box.left + t.ToolPixelOffset, box.top + t.ToolPixelOffset};
}

// The footprint around the pick box, grown by its half size in image pixels.
gdi::Rect Footprint(gdi::DcHandle dc, double* half) {
    ToolCursorState& t = ToolCursor;
    *half = 0.0;
    double left = 0, top = 0, right = 0;
    // The raster footprint needs a pen wider than one pixel; the vector footprint takes its half
    // size straight from FootprintHalf. In other cases *half stays 0, which tells Draw that there
    // is no footprint.
    if (t.RasterEditMode == 1 && ApplicationDefaults.RasterPenWidth > 1 && t.AreaSelectionActive == 0) {
        right = ApplicationDefaults.RasterPenWidth / 2.0;
        // An even width has no middle pixel, so its left and top reach is half a pixel shorter:
        // width 4 gives 1.5 and 2, width 5 gives 2.5 on both sides.
        left = top = right - (ApplicationDefaults.RasterPenWidth % 2 == 0 ? 0.5 : 0.0);
        *half = right;
    } else if (t.VectorEditMode == 1 && t.FootprintHalf > 0) {
        left = top = right = t.FootprintHalf;
        *half = right;
    }
    if (*half <= 0) return {};
    // The reach is in image pixels, so the pick box is taken back to image coordinates, grown
    // there and converted again. This way the footprint follows the zoom.
    const view::DeviceMapping m = ViewMappingOf(dc);
    const PointD a = m.ToImage(t.PickBox.left, t.PickBox.top),
                 b = m.ToImage(t.PickBox.right, t.PickBox.bottom);
    double x1 = a.x - left, y1 = a.y - top, x2 = b.x + right, y2 = b.y + right;
    if (t.RasterEditMode == 1) {
        x1 = std::trunc(x1), y1 = std::trunc(y1), x2 = std::trunc(x2), y2 = std::trunc(y2);
    }
    const PointD c = m.ToClient(x1, y1), d = m.ToClient(x2, y2);
    return {view::DeviceInt(c.x), view::DeviceInt(c.y), view::DeviceInt(d.x), view::DeviceInt(d.y)};
}

// Draws only in vector mode and may draw both shapes. Erase calls it again with the flags as they
// stand then, so the mode and the two shape flags must not change while a mark is shown, or the
// strokes do not cancel.
void DrawFootprint(gdi::DcHandle dc, const gdi::Rect& f) {
    const ToolCursorState& t = ToolCursor;
    if (t.VectorEditMode != 1) return;
    if (t.FootprintEllipse == 1) gdi::Ellipse(dc, f.left, f.top, f.right, f.bottom);
    if (t.FootprintRectangle == 1) gdi::Rectangle(dc, f.left, f.top, f.right, f.bottom);
}

// Kind 1 draws a pointer of three lines from the point: 8 to the right, 8 down and 12 along the
// diagonal. Kind 2 draws guide lines across the whole raster rectangle. Kind 0 draws nothing here,
// because the picture goes through saved pixels.
void DrawMark(gdi::DcHandle dc, gdi::Point c, int kind, const gdi::Rect& raster) {
    if (kind == 1) {
        for (const gdi::Point e :
             {gdi::Point{c.x + 8, c.y}, gdi::Point{c.x, c.y + 8}, gdi::Point{c.x + 12, c.y + 12}}) {
            gdi::MoveToEx(dc, c.x, c.y, nullptr);
            gdi::LineTo(dc, e.x, e.y);
        }
    } else if (kind == 2) {
        gdi::MoveToEx(dc, c.x, raster.top, nullptr);
        gdi::LineTo(dc, c.x, raster.bottom);
        gdi::MoveToEx(dc, raster.left, c.y, nullptr);
        gdi::LineTo(dc, raster.right, c.y);
    }
}

// Removes the mark by replaying the Last values that Draw stored, not the current ones, which
// Position may already have moved on.
void Erase(gdi::DcHandle dc) {
    ToolCursorState& t = ToolCursor;
    // Inverting strokes come off only if they are there; without this test an erase with no mark
    // shown would draw one.
    if (t.CursorMarkDrawn != 1) return;
    if (PainterHooks.ClipToRasterView) PainterHooks.ClipToRasterView(dc);
    view::SetDeviceMapping(dc);
    const gdi::Rect raster = RasterRect(dc);
    // The box and footprint are inverted back before the saved pixels return. Draw saved those
    // pixels before it made the strokes, so the other order would leave strokes across the
    // restored pixels.
    gdi::Rectangle(dc, t.LastPickBox.left, t.LastPickBox.top, t.LastPickBox.right, t.LastPickBox.bottom);
    if (t.LastFootprintHalf > 0) DrawFootprint(dc, t.LastFootprint);
    if (t.LastMarkKind == 0) {
        const int rop = gdi::SetROP2(dc, gdi::R2_COPYPEN);
        // Back in the reverse order, so a pixel saved twice ends as it was first.
        for (auto it = t.SavedPixels.rbegin(); it != t.SavedPixels.rend(); ++it)
            gdi::SetPixel(dc, it->x, it->y, it->colour);
        gdi::SetROP2(dc, rop);
        t.SavedPixels.clear();
    } else {
        DrawMark(dc, t.LastCursorPoint, t.LastMarkKind, raster);
    }
    t.CursorMarkDrawn = 0;
}

void Draw(gdi::DcHandle dc, uint32_t packed) {
    ToolCursorState& t = ToolCursor;
    if (PainterHooks.ClipToRasterView) PainterHooks.ClipToRasterView(dc);
    double half = 0;
    // Has to come before the 1:1 mapping is set, as it may need the image mapping of dc.
    const gdi::Rect footprint = Footprint(dc, &half);
    view::SetDeviceMapping(dc);
    const gdi::Rect raster = RasterRect(dc);
    // Panning shows the picture whatever type is chosen, and a CursorType outside 0 to 2 falls
    // back to the picture as well.
    int kind = t.PanActive == 1 ? 0 : ApplicationDefaults.CursorType;
    if (kind < 0 || kind > 2) kind = 0;
    const gdi::Point c = t.CursorPoint;
    if (kind == 0) {
        BuildGlyphCache();
        const gdi::Point hot = HotSpot(t.ToolGlyph);
        const int rop = gdi::SetROP2(dc, gdi::R2_COPYPEN);
        t.SavedPixels.clear();
        for (const auto& g : t.GlyphPixels) {
            const int x = c.x - hot.x + g.dx, y = c.y - hot.y + g.dy;
            const gdi::ColorRef old = gdi::GetPixel(dc, x, y);
            if (old == gdi::ClrInvalid) continue; // clipped: neither saved nor set
            // The old colour goes into the list in drawing order, which Erase relies on when it
            // walks the list backwards.
            t.SavedPixels.push_back({x, y, old});
            gdi::SetPixel(dc, x, y, g.colour);
        }
        gdi::SetROP2(dc, rop);
    } else {
        DrawMark(dc, c, kind, raster);
    }
    if (half > 0) DrawFootprint(dc, footprint);
    gdi::Rectangle(dc, t.PickBox.left, t.PickBox.top, t.PickBox.right, t.PickBox.bottom);
    // From here on the mark counts as shown. The values stored below are what Erase replays, and
    // LastPackedPoint is what HideCursorMark and ShowCursorMark pass on.
    t.CursorMarkDrawn = 1;
    t.LastPackedPoint = packed;
    t.LastCursorPoint = c;
    t.LastPickBox = t.PickBox;
    t.LastFootprint = footprint;
    t.LastFootprintHalf = half;
    t.LastMarkKind = kind;
}

} // namespace

void DrawToolCursor(gdi::DcHandle dc, uint32_t packed, int mode) {
    ToolCursorState& t = ToolCursor;
    switch (mode) {
    case kCursorReset:
        // Reset only forgets the mark and draws nothing, so marks still on the screen stay there.
        // It also makes the next picture be read from the strip again.
        t.CursorMarkDrawn = 0;
        t.SavedPixels.clear();
        t.GlyphCacheCell = -1;
        t.PickBox = {};
        return;
    case kCursorErase:
        Erase(dc);
        return;
    case kCursorPositionOnly:
    case kCursorComputeOnly:
        // Without a context there is no mapping to snap with; the pick box and cursor point then
        // keep their old values.
        if (dc)
            Position(dc, packed, mode);
        else
            t.ToolPixelOffset = 0;
        return;
    case kCursorDraw:
        Position(dc, packed, mode);
        Draw(dc, packed);
        return;
    case kCursorMove: {
        const gdi::Rect box = t.PickBox;
        const gdi::Point before = t.CursorPoint;
        Position(dc, packed, mode);
        // With a snap, many mouse moves end at the point where the mark already stands. Nothing is
        // redrawn then, and the box and point go back to what they were before Position ran.
        if (t.CursorMarkDrawn == 1 && t.CursorPoint == t.LastCursorPoint) {
            t.PickBox = box;
            t.CursorPoint = before;
            return;
        }
        const gdi::Rect newBox = t.PickBox;
        const gdi::Point newPoint = t.CursorPoint;
        // The old mark has to come off first, since Draw overwrites the Last values and the saved
        // pixels that Erase needs.
        Erase(dc);
        t.PickBox = newBox;
        t.CursorPoint = newPoint;
        Draw(dc, packed);
        return;
    }
    default:
        return;
    }
}

void TrackCursorInView(gdi::DcHandle dc, uint32_t packed) {
    XorDrawingScope scope(dc);
    const gdi::Point p = Unpack(packed);
    // Must come before RasterRect, whose result is then in the same client pixels as the mouse
    // point.
    view::SetDeviceMapping(dc);
    const gdi::Rect raster = RasterRect(dc);
    const bool inside = p.x > raster.left && p.x < raster.right && p.y > raster.top && p.y < raster.bottom;
    if (ToolCursor.CursorMarkHiddenByCapture == 0 && inside) {
        // The system cursor is made invisible inside the raster because the drawn mark takes its
        // place.
        ui::SetCursor(ui::LoadCursor(std::string("INVISIBLECURSOR")));
        // Positions first without drawing, as a snap can carry the point out of the raster
        // although the mouse is inside. The test that follows uses the snapped point and accepts
        // the borders too.
        DrawToolCursor(dc, packed, kCursorPositionOnly);
        const gdi::Point c = ToolCursor.CursorPoint;
        if (c.x >= raster.left && c.x <= raster.right && c.y >= raster.top && c.y <= raster.bottom)
            DrawToolCursor(dc, packed, ToolCursor.CursorMarkDrawn == 1 ? kCursorMove : kCursorDraw);
    } else {
        ui::SetCursor(ui::LoadCursor(uint32_t(ui::IDC_ARROW)));
    }
}

// The window context is declared before the drawing scope, so the scope puts the old objects back
// before the context is released.
void HideCursorMark(ui::WindowHandle window) {
    ui::WindowDc dc(window);
    if (!dc.get()) return;
    XorDrawingScope scope(dc.get());
    DrawToolCursor(dc.get(), ToolCursor.LastPackedPoint, kCursorErase);
}

// Draws without asking whether a mark is already shown, so it belongs after HideCursorMark: a
// second drawing at the same point would invert the strokes away.
void ShowCursorMark(ui::WindowHandle window) {
    ui::WindowDc dc(window);
    if (!dc.get()) return;
    XorDrawingScope scope(dc.get());
    DrawToolCursor(dc.get(), ToolCursor.LastPackedPoint, kCursorDraw);
}

void RefreshCursorPosition() {
    // TrackCursorInView draws no mark in this state, so no mouse move is called for.
    if (ToolCursor.CursorMarkHiddenByCapture == 1) return;
    gdi::Point p;
    if (ui::GetCursorPos(&p)) ui::SetCursorPos(p.x, p.y);
}

void SimulateMouseClick(int post) {
    gdi::Point p;
    if (!ui::GetCursorPos(&p)) return;
    const ui::WindowHandle window = Shell.MainWindowHandle;
    // Mouse messages carry client coordinates, while GetCursorPos gives screen coordinates.
    ui::ScreenToClient(window, &p);
    const ui::LPARAM point = ui::MakeLParam(p.x, p.y);
    // Posted messages wait in the queue and are handled after this returns; sent ones have been
    // handled by the time it returns.
    if (post == 1) {
        ui::PostMessage(window, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, point);
        ui::PostMessage(window, ui::WM_LBUTTONUP, 0, point);
    } else {
        ui::SendMessage(window, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, point);
        ui::SendMessage(window, ui::WM_LBUTTONUP, 0, point);
    }
}

// Tests eight directions at each distance from 1 to 5, clockwise from the upper left, so the
// nearest distance wins. It does not cover whole rings: at distance 2 it tries (x - 2, y - 2) and
// (x, y - 2) but not (x - 1, y - 2).
int FindNearbyPixel(int* x, int* y, int) {
    static constexpr int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                          {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
    const gdi::Rect v = PixelAccess.ViewRect;
    for (int d = 1; d <= 5; ++d)
        for (const auto& o : offsets) {
            // The clamp includes the right and bottom edges. At a border several candidates can
            // fall on the same pixel, even on (x, y) itself.
            const int cx = std::clamp(*x + d * o[0], v.left, v.right);
            const int cy = std::clamp(*y + d * o[1], v.top, v.bottom);
            if (TestRasterPixel(cx, cy, WorkingRaster.RasterBits) == 1) {
                *x = cx;
                *y = cy;
                return 1;
            }
        }
    // No ink was found, and the caller's point is unchanged.
    return 0;
}

namespace {
void Marker(gdi::DcHandle dc, gdi::BrushHandle brush, int x, int y, bool circle) {
    // The shape runs from x - s to x + s. GDI leaves out the right and bottom edge, so a size of 3
    // covers 6 pixels.
    const int s = ApplicationDefaults.GrabPointSize;
    gdi::PenHandle pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(128, 128, 128));
    const gdi::GdiObject oldPen = gdi::SelectObject(dc, pen);
    const gdi::GdiObject oldBrush =
        gdi::SelectObject(dc, brush ? gdi::GdiObject(brush) : gdi::GetStockObject(gdi::HOLLOW_BRUSH));
    const int mode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    if (circle)
        gdi::Ellipse(dc, x - s, y - s, x + s, y + s);
    else
        gdi::Rectangle(dc, x - s, y - s, x + s, y + s);
    gdi::SetBkMode(dc, mode);
    // The old objects go back before the pen is deleted. The brush belongs to the caller and is
    // not deleted here.
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(pen);
}
} // namespace

void DrawMarkerSquare(gdi::DcHandle dc, gdi::BrushHandle brush, int x, int y) {
    Marker(dc, brush, x, y, false);
}

void DrawMarkerCircle(gdi::DcHandle dc, gdi::BrushHandle brush, int x, int y) {
    Marker(dc, brush, x, y, true);
}
