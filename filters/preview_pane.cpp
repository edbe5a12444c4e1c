// The filter preview pane and the host protocol of the slider filter dialogs.
#include "filters/preview_pane.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"
#include "view/painter/device_mapping.h"
#include "view/painter/vector_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ui = platform::ui;
using platform::gdi::ColorRef;
using platform::gdi::Point;
using platform::gdi::Rect;

namespace {

int W() {
    return filters::ImageWidth();
}
int H() {
    return filters::ImageHeight();
}
// Rectangles here hold their last pixel, hence the - 1: a 100 x 50 image gives {0, 0, 99, 49}. A
// span such as right - left is therefore one less than the number of pixels it covers.
Rect Whole() {
    return Rect{0, 0, W() - 1, H() - 1};
}

// All four edges count as inside. The marker {0, 0, -1, -1} that ControlRect returns for a missing
// control contains no point, so mouse tests against it fail without a separate check.
bool Inside(const Rect& r, Point p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// SendMessage returns after the main window has handled the command, so a caller may rely on its
// effects in the next line. Without a main window the command is dropped.
void SendToMain(int command) {
    if (ui::IsWindow(Shell.MainWindowHandle))
        (void)ui::SendMessage(Shell.MainWindowHandle, ui::WM_COMMAND, ui::WPARAM(command), 0);
}

// The scroll range is the image's own pixel coordinates, 0 to 999 for a width of 1000, so a thumb
// position can be used directly as the left or top of PreviewRect. Scroll depends on this for its
// thumb codes.
void SetPreviewScrollBars(ui::WindowHandle dialog) {
    const Rect& p = PreviewPane.PreviewRect;
    for (const int id : {PreviewVScrollId, PreviewHScrollId}) {
        const ui::WindowHandle bar = ui::GetDlgItem(dialog, id);
        // A dialog template may leave a bar out; the other one is still set.
        if (!ui::IsWindow(bar)) continue;
        const bool vertical = id == PreviewVScrollId;
        (void)ui::SetScrollRange(bar, ui::SB_CTL, 0, std::max((vertical ? H() : W()) - 1, 0), false);
        (void)ui::SetScrollPos(bar, ui::SB_CTL, vertical ? p.top : p.left, true);
    }
}

void InvalidatePane(ui::WindowHandle dialog, bool erase) {
    (void)ui::InvalidateRect(dialog, &PreviewPane.PaneRect, erase);
}

// Call this after changing PreviewRect through a command or the wheel. It moves the thumbs to
// match and marks the pane for repainting; the drawing itself waits for WM_PAINT.
void PreviewChanged(ui::WindowHandle dialog) {
    SetPreviewScrollBars(dialog);
    InvalidatePane(dialog, true);
}

// The rectangle of a template control in dialog client pixels.
Rect ControlRect(ui::WindowHandle dialog, int id, int inset) {
    Rect r{};
    const ui::WindowHandle control = ui::GetDlgItem(dialog, id);
    // The fallback has negative spans, so Paint's size tests skip whatever would have been drawn
    // in the missing control.
    if (!ui::IsWindow(control) || !ui::GetWindowRect(control, &r)) return Rect{0, 0, -1, -1};
    Point a{r.left, r.top}, b{r.right, r.bottom};
    (void)ui::ScreenToClient(dialog, &a);
    (void)ui::ScreenToClient(dialog, &b);
    // GetWindowRect reports right and bottom one past the control, so 1 comes off to make them
    // inclusive. A control from 10 to 110 with inset 1 becomes 11 to 108.
    return Rect{a.x + inset, a.y + inset, b.x - 1 - inset, b.y - 1 - inset};
}

// Panning and picking exclude each other: switching pan on ends a pick, while switching it off
// leaves the pick mode alone. The window argument is not used, which is why PreviewZoomExtents can
// pass an empty handle.
void SetPanMode(ui::WindowHandle, int on) {
    PreviewPane.PreviewPanMode = on;
    if (on == 1) PreviewPane.PreviewPickMode = 0;
    (void)ui::SetCursor(on == 1 ? ui::LoadCursor(std::string("74_PAN_CURSOR")) : ui::LoadCursor(ui::IDC_ARROW));
}

void TogglePan(ui::WindowHandle dialog) {
    SetPanMode(dialog, PreviewPane.PreviewPanMode == 1 ? 0 : 1);
}

// DrawFocusRect inverts pixels, so drawing the same frame a second time removes it. Callers erase
// by repeating the call with the previous corners, which means DragPoint must still hold the last
// drawn corner at that moment.
void DrawDragFrame(ui::WindowHandle dialog, Point a, Point b) {
    const platform::gdi::DcHandle dc = ui::GetDC(dialog);
    if (!dc) return;
    const Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    (void)platform::gdi::DrawFocusRect(dc, r);
    (void)ui::ReleaseDC(dialog, dc);
}

// A negative DragStart.x is the sign that no drag is running; mouse moves and releases test it
// before doing anything.
void EndDrag(ui::WindowHandle dialog) {
    PreviewPane.DragStart = Point{-1, -1};
    (void)ui::SetFocus(dialog);
}

// Ends a drag as either a zoom window or a click. The corners are sorted first, so dragging up or
// to the left works the same as down and to the right.
void ReleaseAt(ui::WindowHandle dialog, Point pt, bool left, int pick) {
    auto& p = PreviewPane;
    if (p.DragStart.x < 0 || !Inside(p.PaneRect, pt)) return;
    const Rect client{std::min(p.DragStart.x, pt.x), std::min(p.DragStart.y, pt.y), std::max(p.DragStart.x, pt.x),
                      std::max(p.DragStart.y, pt.y)};
    const Point a = PaneToImage(Point{client.left, client.top}, false);
    const Point b = PaneToImage(Point{client.right, client.bottom}, true);
    // The drag must exceed 2 pixels in both directions to count as a window; anything smaller is a
    // click, so a slightly shaky hand can still pick a colour.
    const bool large = client.right - client.left > 2 && client.bottom - client.top > 2;
    if (large && p.PreviewZoomWindowMode == 1) {
        // Removes the last frame before the mode ends, by drawing it once more.
        DrawDragFrame(dialog, p.DragStart, p.DragPoint);
        // The larger half size is used for both directions so the whole marked area stays visible.
        // Corners (100, 100) and (180, 140) give halves 40 and 20, centre (140, 120), and the
        // square {100, 80, 180, 160} before the image's edges cut it.
        const int hw = (b.x - a.x) / 2, hh = (b.y - a.y) / 2;
        p.PreviewRect = ClampCentred(a.x + hw, a.y + hh, std::max({hw, hh, 4}), W(), H());
        p.PreviewZoomWindowMode = 0;
        ShowStatusMessage("");
        PreviewChanged(dialog);
    } else if (!large && left && pick == 1 && (p.PreviewPickMode == 1 || p.ColourDialogPickMode == 1)) {
        // The colour is stored before the command is sent, because the handler of
        // PreviewPickedCommand reads PickedColourIndex and PickedColour24.
        PickPreviewColour(a);
        (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewPickedCommand), 0);
    }
    EndDrag(dialog);
}

void Wheel(ui::WindowHandle dialog, int delta, Point screen) {
    auto& p = PreviewPane;
    // Wheel messages carry screen coordinates, unlike the button and move messages, so the point
    // is converted before it is compared with PaneRect.
    Point pt = screen;
    (void)ui::ScreenToClient(dialog, &pt);
    if (delta == 0 || !Inside(p.PaneRect, pt)) return;
    const Rect& r = p.PreviewRect;
    const bool whole = IsWholeImage(r, W(), H());
    if (delta < 0 && whole) return;
    if (delta > 0 && (r.right - r.left < 10 || r.bottom - r.top < 10)) return;
    // The point under the cursor becomes the new centre. Where the pane shows no image the mapping
    // lands outside it, and the middle of the image is taken for that coordinate.
    Point c = PaneToImage(pt, false);
    if (c.x < 0 || c.x > W() - 1) c.x = (W() - 1) / 2;
    if (c.y < 0 || c.y > H() - 1) c.y = (H() - 1) / 2;
    // Half the shorter span. For spans 200 and 100 this is 50, so the view is first moved to a
    // square of 100 pixels around the cursor and the ordinary zoom step is then applied to that
    // square.
    const int n = int(std::lround(0.5 * std::min(r.right - r.left, r.bottom - r.top)));
    // Zooming out of a view that nearly fills the image in either direction goes straight to the
    // whole image: at a width of 1000, any horizontal span above 968 does so.
    if (delta < 0 && (r.right - r.left > W() - 32 || r.bottom - r.top > H() - 32)) {
        PreviewZoomExtents();
    } else {
        p.PreviewRect = ClipToImage(Rect{c.x - n, c.y - n, c.x + n - 1, c.y + n - 1}, W(), H());
        if (delta < 0)
            PreviewZoomOut();
        else
            PreviewZoomIn();
    }
    PreviewChanged(dialog);
}

// Moves one side of PreviewRect and adds the old span back, so scrolling never changes the zoom.
// The horizontal bar can share the vertical code names because their values are the same in the
// Windows API.
void Scroll(ui::WindowHandle dialog, bool vertical, unsigned code, int pos) {
    Rect& r = PreviewPane.PreviewRect;
    const int span = vertical ? r.bottom - r.top : r.right - r.left;
    // The last start that keeps the far edge in the image. With 1000 rows and a span of 200 it is
    // 799, and 799 + 200 is row 999.
    const int limit = (vertical ? H() : W()) - 1 - span;
    int start = vertical ? r.top : r.left;
    switch (code) {
    // A line step is a tenth of the visible span, but at least one pixel, since the division gives
    // 0 for spans under 10.
    case ui::SB_LINEUP: start -= std::max(span / 10, 1); break;
    case ui::SB_LINEDOWN: start += std::max(span / 10, 1); break;
    case ui::SB_PAGEUP: start -= std::max(span, 1); break;
    case ui::SB_PAGEDOWN: start += std::max(span, 1); break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK: start = pos; break;
    default: return;
    }
    start = std::clamp(start, 0, std::max(limit, 0));
    if (vertical)
        r = Rect{r.left, start, r.right, start + span};
    else
        r = Rect{start, r.top, start + span, r.bottom};
    SetPreviewScrollBars(dialog);
    InvalidatePane(dialog, false);
}

// Outlines an inclusive rectangle. The null brush keeps the interior, and 1 is added to right and
// bottom because Rectangle leaves those edges out. The old objects go back into the DC before the
// pen is deleted, as GDI objects must not be deleted while selected.
void FrameRect(platform::gdi::DcHandle dc, const Rect& r, ColorRef colour) {
    namespace gdi = platform::gdi;
    const gdi::PenHandle pen = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
    const gdi::GdiObject oldPen = gdi::SelectObject(dc, pen);
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    (void)gdi::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    (void)gdi::SelectObject(dc, oldBrush);
    (void)gdi::SelectObject(dc, oldPen);
    (void)gdi::DeleteObject(pen);
}

// The pen has the brush's colour because Rectangle draws its border with the current pen; with
// another pen selected the fill would show an outline.
void FillRectWith(platform::gdi::DcHandle dc, const Rect& r, ColorRef colour) {
    namespace gdi = platform::gdi;
    const gdi::PenHandle pen = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
    const gdi::BrushHandle brush = gdi::CreateSolidBrush(colour);
    const gdi::GdiObject oldPen = gdi::SelectObject(dc, pen);
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, brush);
    (void)gdi::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    (void)gdi::SelectObject(dc, oldBrush);
    (void)gdi::SelectObject(dc, oldPen);
    (void)gdi::DeleteObject(brush);
    (void)gdi::DeleteObject(pen);
}

constexpr ColorRef OutsideImageColour = platform::gdi::Rgb(208, 208, 208);

int Round(double v) {
    return int(std::lround(v));
}

// Paints the raster part, the drawing over it, the processed-area frame, the navigator and the swatch.
void Paint(ui::WindowHandle dialog, int frame, int pick, int paintRaster, int paintVectors) {
    namespace gdi = platform::gdi;
    // BeginPaint and EndPaint bracket all drawing. A failed blit clears ok, which skips the later
    // layers but still reaches EndPaint.
    ui::PaintStruct ps;
    const gdi::DcHandle dc = ui::BeginPaint(dialog, &ps);
    if (!dc) return;
    const auto& p = PreviewPane;
    const Rect& r = p.PreviewRect;
    const Rect& pane = p.PaneRect;
    const int pw = pane.right - pane.left, ph = pane.bottom - pane.top;
    bool ok = true;
    if (paintRaster == 1 && WorkingRaster.RasterDC && pw > 0 && ph > 0 && r.right >= r.left) {
        // The part shown fills the pane along its longer side only: the rest of the pane is laid
        // in the navigator's colour for "not the image", or it would keep what the pane showed at
        // the last zoom.
        FillRectWith(dc, pane, OutsideImageColour);
        (void)gdi::SetStretchBltMode(dc, filters::ImageBits() == 1 ? gdi::BLACKONWHITE : gdi::COLORONCOLOR);
        // Both scales come from the longer span, so the shorter side keeps its proportion in a
        // square pane. For 400 pixels across a pw of 200, sx is 2, and a part 300 pixels wide is
        // drawn 150 wide.
        const int span = std::max(r.right - r.left, r.bottom - r.top);
        const double sx = double(span + 1) / pw, sy = double(span + 1) / ph;
        const int width = r.right - r.left + 1;
        // Limits the pixels handed to one StretchBlt by cutting the part into bands: a width of
        // 1024 gives steps of 512 rows. A very wide part still advances by at least one row, or
        // the loop would not end.
        const int band = std::max(524288 / width, 1);
        for (int y0 = r.top; y0 <= r.bottom && ok; y0 += band) {
            // y1 is included in the band, so a band ends on the row where the next one starts and
            // neighbours overlap by one row.
            const int y1 = std::min(y0 + band, r.bottom);
            ok = gdi::StretchBlt(dc, pane.left, int(std::ceil((y0 - r.top) / sy + pane.top)),
                                 int(std::ceil(width / sx)), int(std::ceil((y1 - y0 + 1) / sy)), WorkingRaster.RasterDC,
                                 r.left, y0, width, y1 - y0 + 1, gdi::SRCCOPY);
            // Because of that overlap the loop condition alone would allow an extra pass. For rows
            // 0 to 1024 in steps of 512, the second band already reaches 1024, and a third would
            // copy that single row again.
            if (y1 == r.bottom) break;
        }
    }
    if (ok && paintVectors == 1) PaintPreviewVectors(dc, paintRaster);
    // The green frame marks the main view, the area that OK processes when the full image is not
    // chosen. It is left out when that view is the whole image, and it shows only the part that
    // meets PreviewRect.
    if (ok && frame == 1 && !IsWholeImage(p.SavedViewRect, W(), H())) {
        const Rect& s = p.SavedViewRect;
        const Rect both{std::max(s.left, r.left), std::max(s.top, r.top), std::min(s.right, r.right),
                        std::min(s.bottom, r.bottom)};
        if (both.left <= both.right && both.top <= both.bottom && r.right > r.left) {
            const double scale = double(std::max(r.right - r.left, r.bottom - r.top) + 1) / (std::max(pw, ph) + 1);
            Rect c{Round((both.left - r.left) / scale) + pane.left, Round((both.top - r.top) / scale) + pane.top,
                   Round((both.right - r.left + 1) / scale) + pane.left, Round((both.bottom - r.top + 1) / scale) + pane.top};
            // Keeps the frame one pixel within the pane, so a saved view larger than the preview
            // still shows its outline along the pane's border.
            c = Rect{std::max(c.left, pane.left + 1), std::max(c.top, pane.top + 1), std::min(c.right, pane.right - 1),
                     std::min(c.bottom, pane.bottom - 1)};
            if (c.left <= c.right && c.top <= c.bottom) FrameRect(dc, c, gdi::Rgb(0, 255, 0));
        }
    }
    const Rect& nav = p.NavigatorRect;
    if (ok && nav.right > nav.left && nav.bottom > nav.top && W() > 0 && H() > 0) {
        // Image pixels per navigator pixel along the image's longer side. A 2000 x 1000 image in a
        // navigator 100 pixels wide gives n = 20 and a white area of 100 x 50.
        const double n = W() > H() ? double(std::max(W(), H())) / (nav.right - nav.left + 1)
                                   : double(std::max(W(), H())) / (nav.bottom - nav.top + 1);
        FillRectWith(dc, nav, OutsideImageColour);
        const Rect image{nav.left, nav.top, nav.left + Round(W() / n) - 1, nav.top + Round(H() / n) - 1};
        FillRectWith(dc, image, gdi::Rgb(255, 255, 255));
        Rect red{nav.left + Round(r.left / n), nav.top + Round(r.top / n), nav.left + Round(r.right / n) - 1,
                 nav.top + Round(r.bottom / n) - 1};
        // At high zoom the red marker would shrink to a dot or turn inside out, so a side shorter
        // than 2 is widened by 2 on both ends. The cut to the image area comes afterwards, because
        // widening can push it over the edge.
        if (red.right - red.left < 2) red = Rect{red.left - 2, red.top, red.right + 2, red.bottom};
        if (red.bottom - red.top < 2) red = Rect{red.left, red.top - 2, red.right, red.bottom + 2};
        red = Rect{std::max(red.left, image.left), std::max(red.top, image.top), std::min(red.right, image.right),
                   std::min(red.bottom, image.bottom)};
        if (red.left <= red.right && red.top <= red.bottom) FrameRect(dc, red, gdi::Rgb(255, 0, 0));
    }
    // Index -1 stands for no single chosen colour, as the layers button sets it; the swatch is
    // then left unpainted.
    if (ok && pick == 1 && p.SwatchRect.right > p.SwatchRect.left && Colour.DrawColorIndex != -1)
        FillRectWith(dc, p.SwatchRect, filters::DrawColourValue());
    (void)ui::EndPaint(dialog, &ps);
    // The message box runs its own message loop, so it is opened after EndPaint has given the
    // paint DC back.
    if (!ok) (void)ShowMessage("Dialog Copy StretchBlt Error", "Copy Error", ui::MB_OK);
}

} // namespace

// The same mapping as the raster's: the image anchored at the pane's top-left, its larger span
// filling the pane.
void PaintPreviewVectors(platform::gdi::DcHandle dc, int paintRaster) {
    namespace gdi = platform::gdi;
    const auto& p = PreviewPane;
    const Rect& r = p.PreviewRect;
    const Rect& pane = p.PaneRect;
    const int pw = pane.right - pane.left, ph = pane.bottom - pane.top;
    if (pw <= 0 || ph <= 0 || r.right < r.left || r.bottom < r.top) return;
    // With the raster painted, Paint has already filled the pane and another fill would cover the
    // image.
    if (paintRaster != 1) FillRectWith(dc, pane, PixelAccess.PaperColor);
    if (Shell.VectorOpen != 1) return;
    // The saved state covers both the clip region and the mapping set below, so the caller gets
    // its DC back in plain pixel coordinates.
    const int saved = gdi::SaveDC(dc);
    (void)gdi::IntersectClipRect(dc, pane.left, pane.top, pane.right, pane.bottom);
    const int span = std::max(r.right - r.left, r.bottom - r.top) + 1;
    view::SetImageMapping(dc, r.left, r.top, span, span, pane.left, pane.top, pw, ph);
    // ViewRect belongs to the main window's view. It holds the pane's part just while PaintVectors
    // runs and must be put back, or the main view would take over the preview's position.
    const Rect mainView = PixelAccess.ViewRect;
    PixelAccess.ViewRect = r;
    PaintVectors(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    PixelAccess.ViewRect = mainView;
    (void)gdi::RestoreDC(dc, saved);
}

void ShowDialogHelp(ui::WindowHandle dialog, int context) {
    if (SettingsHooks().ShowHelp) SettingsHooks().ShowHelp(dialog, context);
}

// The comparisons accept rectangles that reach past the image, so an oversized view also counts as
// whole. At a width of 100, right must be at least 99.
bool IsWholeImage(const Rect& r, int width, int height) {
    return r.left <= 0 && r.top <= 0 && r.right >= width - 1 && r.bottom >= height - 1;
}

// A centre near an edge gives a smaller window: cx = 10 with n = 50 runs from 0 to 60, not 101
// pixels wide. The centre should lie in the image, since one far outside yields right < left.
Rect ClampCentred(int cx, int cy, int n, int width, int height) {
    return Rect{std::max(cx - n, 0), std::max(cy - n, 0), std::min(cx + n, width - 1), std::min(cy + n, height - 1)};
}

Rect InitialPreviewRect(const Rect& savedView, int width, int height) {
    // For a 1000 x 800 image the centre is (499, 399), and the first part shown is {243, 143, 755,
    // 655}.
    if (IsWholeImage(savedView, width, height))
        return ClampCentred((width - 1) / 2, (height - 1) / 2, 256, width, height);
    const Rect r = ClipToImage(savedView, width, height);
    // A saved view that does not meet the image leaves an inverted rectangle, so the same middle
    // window is used instead.
    if (r.right < r.left || r.bottom < r.top) return ClampCentred((width - 1) / 2, (height - 1) / 2, 256, width, height);
    return r;
}

// Halves the shorter half size and uses it both ways, so the result is square unless an edge cuts
// it. {100, 100, 300, 200} has halves 100 and 50, giving n = 25 and {175, 125, 225, 175}. Spans
// under 10 are not zoomed further.
void PreviewZoomIn() {
    Rect& r = PreviewPane.PreviewRect;
    if (r.right - r.left < 10 || r.bottom - r.top < 10) return;
    const int hw = (r.right - r.left) / 2, hh = (r.bottom - r.top) / 2;
    const int n = std::max(int(std::min(hw, hh) * 0.5), 4);
    r = ClampCentred(r.left + hw, r.top + hh, n, W(), H());
}

// Doubles the shorter half size around the same centre: {100, 100, 300, 200} becomes {100, 50,
// 300, 250}. Repeated steps grow until the edges cut all sides and the view counts as whole.
void PreviewZoomOut() {
    Rect& r = PreviewPane.PreviewRect;
    if (IsWholeImage(r, W(), H())) return;
    const int hw = (r.right - r.left) / 2, hh = (r.bottom - r.top) / 2;
    const int n = std::max(2 * std::min(hw, hh), 8);
    r = ClampCentred(r.left + hw, r.top + hh, n, W(), H());
}

void PreviewZoomExtents() {
    // Pan mode ends even when the view is already whole, because there is nothing to pan then.
    if (PreviewPane.PreviewPanMode == 1) SetPanMode(ui::WindowHandle{}, 0);
    if (IsWholeImage(PreviewPane.PreviewRect, W(), H())) return;
    PreviewPane.PreviewRect = Whole();
}

void PreviewPanBy(int dx, int dy) {
    Rect& r = PreviewPane.PreviewRect;
    const int spanX = r.right - r.left, spanY = r.bottom - r.top;
    // At a width of 1000 and a span of 200, left = 750 moved by 100 stops at 799. The span is
    // added back unchanged, so the zoom stays the same at the edge.
    int left = std::clamp(r.left + dx, 0, std::max(W() - 1 - spanX, 0));
    int top = std::clamp(r.top + dy, 0, std::max(H() - 1 - spanY, 0));
    r = Rect{left, top, left + spanX, top + spanY};
}

// The inverse of the painting, used for clicks, drags and the wheel. The result is not limited to
// the image: the strip of the pane beside a narrow image maps outside it, so callers that read
// pixels must check the point.
Point PaneToImage(Point client, bool farEdge) {
    const auto& p = PreviewPane;
    const Rect& r = p.PreviewRect;
    const Rect& pane = p.PaneRect;
    const int pw = pane.right - pane.left, ph = pane.bottom - pane.top;
    if (IsWholeImage(r, W(), H())) {
        const double big = std::max(W(), H());
        return Point{int(std::floor((client.x - pane.left) * (big / (pw + 1)))),
                     int(std::floor((client.y - pane.top) * (big / (ph + 1))))};
    }
    // Image pixels per pane pixel along the longer span. For columns 100 to 199 in a pane 200
    // pixels wide, s is 0.5, and a click 50 pixels from the left gives 25 + 100 = column 125.
    const double s = r.right - r.left > r.bottom - r.top ? double(r.right - r.left + 1) / (pw + 1)
                                                         : double(r.bottom - r.top + 1) / (ph + 1);
    if (farEdge)
        return Point{r.right - int(std::ceil((pane.right - client.x) * s)),
                     r.bottom - int(std::ceil((pane.bottom - client.y) * s))};
    return Point{int(std::floor((client.x - pane.left) * s)) + r.left, int(std::floor((client.y - pane.top) * s)) + r.top};
}

void PickPreviewColour(Point image) {
    auto& p = PreviewPane;
    const Rect view = ClippedViewRect();
    if (!Inside(view, image) || WorkingRaster.RasterBits == nullptr) {
        p.PickedColourIndex = 0;
        p.PickedColour24 = 0;
        return;
    }
    // The offset is computed in 64 bits, since stride times row can exceed an int on a large
    // raster.
    const uint8_t* row = WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * image.y;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    switch (filters::ImageBits()) {
    // The leftmost pixel is the highest bit: column 10 is in byte 1 under mask 0x80 >> 2 = 0x20.
    // With 4 bits the even column is the high half of the byte.
    case 1: p.PickedColourIndex = (row[image.x >> 3] & (0x80 >> (image.x & 7))) ? 1 : 0; break;
    case 4: p.PickedColourIndex = (image.x & 1) ? (row[image.x >> 1] & 0x0F) : (row[image.x >> 1] >> 4); break;
    case 8: p.PickedColourIndex = row[image.x]; break;
    default: {
        // Pixels are stored as blue, green, red, so the bytes are reversed when Rgb builds the
        // colour.
        const uint8_t* px = row + 3 * int64_t(image.x);
        if (WorkingRaster.ColorTable24 == 1) {
            // A 24-bit raster with a colour table is picked by index. The search runs from the
            // end, so of duplicate colours the highest index wins; a colour not in the table gives
            // entry 0, whose colour is then reported below.
            int found = 0;
            for (int i = int(table.size()) - 1; i >= 0; --i)
                if (table[size_t(i)].rgbBlue == px[0] && table[size_t(i)].rgbGreen == px[1] &&
                    table[size_t(i)].rgbRed == px[2]) {
                    found = i;
                    break;
                }
            p.PickedColourIndex = found;
        } else {
            p.PickedColourIndex = TrueColorIndex;
            p.PickedColour24 = platform::gdi::Rgb(px[2], px[1], px[0]);
            // Returns here because TrueColorIndex is no table entry and must not reach the
            // EntryColour lookup.
            return;
        }
    }
    }
    p.PickedColour24 = filters::EntryColour(p.PickedColourIndex);
}

int HandlePreviewMessage(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam, int frame,
                         int pick, int paintRaster, int paintVectors) {
    auto& p = PreviewPane;
    switch (message) {
    case ui::WM_INITDIALOG: {
        // Needs SavedViewRect to be set already; RunPreviewHost stores it before passing
        // WM_INITDIALOG on.
        p.PreviewRect = InitialPreviewRect(p.SavedViewRect, W(), H());
        p.PaneRect = ControlRect(dialog, PreviewPaneId, 1);
        p.PaneGroupRect = ControlRect(dialog, PreviewGroupId, 0);
        p.NavigatorRect = ControlRect(dialog, PreviewNavigatorId, 1);
        const Rect pan = ControlRect(dialog, PreviewPanId, 0);
        const int w = pan.right - pan.left;
        // The swatch has no control of its own and is placed just right of the pan button. A
        // button at {10, 20, 33, 43} gives {36, 23, 54, 41}; without the button the swatch is
        // empty and is not painted.
        p.SwatchRect = pan.right >= pan.left ? Rect{pan.right + 3, pan.top + 3, pan.right + w - 2, pan.bottom - 2}
                                             : Rect{0, 0, -1, -1};
        // PreviewPane outlives a dialog, so a drag or mode left from the previous one is cleared.
        p.DragStart = Point{-1, -1};
        p.PreviewZoomWindowMode = 0;
        p.PreviewPanMode = 0;
        SetPreviewScrollBars(dialog);
        // The zoom and pan buttons' pictures, and the host's colour pick button's where it has one.
        constexpr uint32_t onFace = ui::LR_LOADMAP3DCOLORS | ui::LR_LOADTRANSPARENT;
        (void)ui::SetButtonPicture(dialog, PreviewZoomInId, "DIALOG_ZOOM_PLUS", onFace);
        (void)ui::SetButtonPicture(dialog, PreviewZoomOutId, "DIALOG_ZOOM_MINUS", onFace);
        (void)ui::SetButtonPicture(dialog, PreviewZoomWindowId, "DIALOG_ZOOM_WINDOW", onFace);
        (void)ui::SetButtonPicture(dialog, PreviewExtentsId, "DIALOG_ZOOM_EXTENTS", onFace);
        (void)ui::SetButtonPicture(dialog, PreviewPanId, "DIALOG_ZOOM_PAN", onFace);
        (void)ui::SetButtonPicture(dialog, PreviewPickButtonId, "DIALOG_PICK_COLOR", onFace);
        return 1;
    }
    case ui::WM_COMMAND:
        switch (int(ui::LoWord(wParam))) {
        case PreviewZoomInId: PreviewZoomIn(); PreviewChanged(dialog); return 1;
        case PreviewZoomOutId: PreviewZoomOut(); PreviewChanged(dialog); return 1;
        case PreviewExtentsId: PreviewZoomExtents(); PreviewChanged(dialog); return 1;
        case PreviewRefreshCommand: InvalidatePane(dialog, false); return 1;
        case PreviewRepaintGroupCommand: (void)ui::InvalidateRect(dialog, &p.PaneGroupRect, true); return 1;
        case PreviewZoomWindowId:
            if (p.PreviewPanMode == 1) SetPanMode(dialog, 0);
            p.PreviewZoomWindowMode = 1;
            ShowStatusMessage("Use cursor to draw a Window around required Zoom area");
            return 1;
        case PreviewPanId: TogglePan(dialog); return 1;
        default: return 0;
        }
    case ui::WM_LBUTTONDOWN: {
        const Point pt{ui::GetXLParam(lParam), ui::GetYLParam(lParam)};
        // A press during a running drag is left alone, so a second button cannot move the starting
        // point.
        if (!Inside(p.PaneRect, pt) || p.DragStart.x >= 0) return 0;
        p.DragStart = p.DragPoint = pt;
        // Remembers the image point under the cursor; the moves that follow keep that point under
        // it.
        if (p.PreviewPanMode == 1) p.PanAnchor = PaneToImage(pt, false);
        return 1;
    }
    case ui::WM_MBUTTONDOWN:
        if (p.PreviewPanMode == 1) return 1;
        // The middle button borrows pan mode for one drag: it switches pan on, then acts as a left
        // press. Its release toggles pan again and calls ReleaseAt with left false, so a middle
        // click does not pick a colour.
        TogglePan(dialog);
        return HandlePreviewMessage(dialog, ui::WM_LBUTTONDOWN, wParam, lParam, frame, pick, paintRaster, paintVectors);
    case ui::WM_MBUTTONUP:
        TogglePan(dialog);
        ReleaseAt(dialog, Point{ui::GetXLParam(lParam), ui::GetYLParam(lParam)}, false, pick);
        return 1;
    case ui::WM_MOUSEMOVE: {
        const Point pt{ui::GetXLParam(lParam), ui::GetYLParam(lParam)};
        if (p.DragStart.x < 0 || !Inside(p.PaneRect, pt)) return 0;
        if (p.PreviewZoomWindowMode == 1) {
            // The first call erases the frame at the previous corner and the second draws the new
            // one, so DragPoint may be updated only after both.
            DrawDragFrame(dialog, p.DragStart, p.DragPoint);
            DrawDragFrame(dialog, p.DragStart, pt);
        } else if (p.PreviewPanMode == 1 && !IsWholeImage(p.PreviewRect, W(), H())) {
            const Point now = PaneToImage(pt, true);
            // The shift is measured against the view as already panned. If the anchor is column
            // 150 and the cursor is now over 140, the view moves right by 10, which brings 150
            // back under the cursor.
            PreviewPanBy(p.PanAnchor.x - now.x, p.PanAnchor.y - now.y);
            InvalidatePane(dialog, false);
        }
        p.DragPoint = pt;
        return 1;
    }
    case ui::WM_LBUTTONUP:
        ReleaseAt(dialog, Point{ui::GetXLParam(lParam), ui::GetYLParam(lParam)}, true, pick);
        return 1;
    case ui::WM_LBUTTONDBLCLK:
        if (pick != 1) return 0;
        if (p.PreviewPickMode == 1) {
            p.PreviewPickMode = 0;
            (void)ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
            ShowStatusMessage("");
        }
        SendToMain(UnpickCommand);
        if (VectorizeBuffers.ColourSelectOn == 1) SendToMain(ToggleColourSelectCommand);
        (void)ui::InvalidateRect(dialog, &p.SwatchRect, true);
        return 1;
    case ui::WM_MOUSEWHEEL:
        // The wheel distance is the signed high word, and the cast restores its sign: 65416
        // becomes -120, a zoom out.
        Wheel(dialog, int(int16_t(ui::HiWord(wParam))), Point{ui::GetXLParam(lParam), ui::GetYLParam(lParam)});
        return 1;
    case ui::WM_VSCROLL:
    case ui::WM_HSCROLL: {
        // Trackbars send the same scroll messages, with their handle in lParam. Those that are not
        // the pane's bar are left for the host, whose slider uses WM_HSCROLL.
        const int id = ui::GetDlgCtrlID(ui::WindowHandle{uint32_t(lParam)});
        const bool vertical = message == ui::WM_VSCROLL;
        if (id != (vertical ? PreviewVScrollId : PreviewHScrollId)) return 0;
        Scroll(dialog, vertical, ui::LoWord(wParam), int(ui::HiWord(wParam)));
        return 1;
    }
    case ui::WM_PAINT:
        Paint(dialog, frame, pick, paintRaster, paintVectors);
        return 1;
    default:
        return 0;
    }
}

// The copy must be taken before the first preview run, because runs write into the working raster
// itself. An old copy is dropped first, and a failed allocation leaves no partial copy behind.
int TakeUntouchedImage() {
    auto& p = PreviewPane;
    ReleaseUntouchedImage();
    const int64_t bytes = filters::ImageBytes();
    if (bytes <= 0) return -1;
    try {
        p.UntouchedPixels.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes);
        p.UntouchedTable = WorkingRaster.BitMapInfo.bmiColors;
    } catch (const std::bad_alloc&) {
        ReleaseUntouchedImage();
        return -1;
    }
    // The raster's shape is kept with the pixels so that UntouchedMatchesRaster can refuse a copy
    // that no longer fits.
    p.UntouchedStride = WorkingRaster.RasterStride;
    p.UntouchedWidth = W();
    p.UntouchedHeight = H();
    p.UntouchedBits = filters::ImageBits();
    return 0;
}

namespace {
// Guards the raw memory copies below. Stride, size, depth and byte count must all agree, or
// offsets computed from the raster could run outside the saved buffer.
bool UntouchedMatchesRaster() {
    const auto& p = PreviewPane;
    return !p.UntouchedPixels.empty() && WorkingRaster.RasterBits != nullptr && p.UntouchedStride == WorkingRaster.RasterStride &&
           p.UntouchedWidth == W() && p.UntouchedHeight == H() && p.UntouchedBits == filters::ImageBits() &&
           int64_t(p.UntouchedPixels.size()) == filters::ImageBytes();
}
} // namespace

void RestoreUntouchedRect(const Rect& rect) {
    if (!UntouchedMatchesRaster()) return;
    const Rect r = ClipToImage(rect, W(), H());
    if (r.right < r.left || r.bottom < r.top) return;
    const int bits = filters::ImageBits();
    // Works in whole bytes, rounding outwards. With 1 bit per pixel, columns 10 to 20 lie in bytes
    // 1 to 2, so columns 8 to 23 are restored. Neighbours sharing a byte are put back too.
    const int64_t first = (int64_t(r.left) * bits) / 8, last = (int64_t(r.right) * bits + bits - 1) / 8;
    const int64_t stride = WorkingRaster.RasterStride;
    for (int y = r.top; y <= r.bottom; ++y)
        std::memcpy(WorkingRaster.RasterBits + stride * y + first, PreviewPane.UntouchedPixels.data() + stride * y + first,
                    size_t(last - first + 1));
}

void RestoreUntouchedImage() {
    if (!UntouchedMatchesRaster()) return;
    std::memcpy(WorkingRaster.RasterBits, PreviewPane.UntouchedPixels.data(), PreviewPane.UntouchedPixels.size());
    // The table exists twice, in BitMapInfo and in the DIB selected into RasterDC. Both are
    // updated together, or the pixels would be drawn with colours that differ from the stored
    // table.
    if (WorkingRaster.BitMapInfo.bmiColors != PreviewPane.UntouchedTable) {
        WorkingRaster.BitMapInfo.bmiColors = PreviewPane.UntouchedTable;
        if (WorkingRaster.RasterDC && !PreviewPane.UntouchedTable.empty())
            (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(PreviewPane.UntouchedTable.size()),
                                                  PreviewPane.UntouchedTable.data());
    }
}

// An empty pixel buffer makes UntouchedMatchesRaster fail, so later restore calls do nothing.
// Calling this twice is harmless.
void ReleaseUntouchedImage() {
    auto& p = PreviewPane;
    p.UntouchedPixels = {};
    p.UntouchedTable = {};
    p.UntouchedStride = p.UntouchedWidth = p.UntouchedHeight = p.UntouchedBits = 0;
}

namespace {

// One filter run over PreviewRect. The filter works in place, so the area is first reset, or each
// run would filter the previous result. ViewRect tells the filter where to work and returns to the
// main view afterwards.
void RunPreview(PreviewHost& host, ui::WindowHandle dialog) {
    auto& p = PreviewPane;
    const Rect& r = p.PreviewRect;
    // The margin resets pixels the filter reads outside its area, which an earlier run elsewhere
    // may have changed. With margin 2, columns 100 to 200 are restored from 98 to 202, cut at the
    // image's edges.
    RestoreUntouchedRect(Rect{r.left - host.margin, r.top - host.margin, r.right + host.margin, r.bottom + host.margin});
    PixelAccess.ViewRect = r;
    if (host.run) host.run(dialog);
    PixelAccess.ViewRect = p.SavedViewRect;
    p.PreviewValid = 1;
    (void)HandlePreviewMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 1, 0, 1, 0);
}

void ModesOff() {
    PreviewPane.PreviewPickMode = 0;
    PreviewPane.PreviewPanMode = 0;
    (void)ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
}

// Sends the run through the dialog's own message handling, where RunPreviewHost answers it with
// RunPreview. The call returns when the run is finished.
void RunCommand(ui::WindowHandle dialog) {
    (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRunCommand), 0);
}

} // namespace

intptr_t RunPreviewHost(PreviewHost& host, ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam) {
    auto& p = PreviewPane;
    if (message == ui::WM_INITDIALOG) p.SavedViewRect = PixelAccess.ViewRect;
    // A copy, not a reference: it is compared after the pane has handled the message to find out
    // whether the view moved.
    const Rect before = p.PreviewRect;
    (void)HandlePreviewMessage(dialog, message, wParam, lParam, 1, 1, 1, 0);
    // Zoom, pan, scroll and wheel all end here. Newly shown pixels have not been filtered, so the
    // filter runs again for the new part. WM_INITDIALOG also changes the view but starts its own
    // run below, after PreviewValid is reset.
    if (message != ui::WM_INITDIALOG && !(p.PreviewRect == before)) {
        RunCommand(dialog);
        return 1;
    }
    switch (message) {
    case ui::WM_INITDIALOG: {
        // When the main view is already the whole image the check box has no choice to offer, so
        // it is shown checked and disabled; the host's stored value stays as it was.
        const bool whole = IsWholeImage(p.SavedViewRect, W(), H());
        (void)ui::CheckDlgButton(dialog, PreviewFullImageId, whole || *host.fullImage == 1 ? 1 : 0);
        (void)ui::EnableDlgItem(dialog, PreviewFullImageId, !whole);
        p.PreviewValid = 0;
        Shell.DialogCancelled = 0;
        RunCommand(dialog);
        return 1;
    }
    case ui::WM_HSCROLL: {
        const ui::WindowHandle slider = ui::GetDlgItem(dialog, host.sliderId);
        if (!(slider == ui::WindowHandle{uint32_t(lParam)})) return 0;
        const unsigned code = ui::LoWord(wParam);
        // The filter runs on a page step or when the thumb is let go. Other codes, such as those
        // sent while the thumb is dragged, are consumed without a run.
        if (code != ui::TB_PAGEUP && code != ui::TB_PAGEDOWN && code != ui::TB_THUMBPOSITION) return 1;
        const int value = host.toSetting ? host.toSetting(ui::GetControlPos(dialog, host.sliderId))
                                         : ui::GetControlPos(dialog, host.sliderId);
        // Letting go of the slider at the same value needs no new run, provided the current
        // preview is complete.
        if (value == *host.setting && p.PreviewValid == 1) return 1;
        *host.setting = value;
        (void)ui::SetDlgItemText(dialog, host.valueLabelId, FormatMessage("(%d)", value));
        RunCommand(dialog);
        return 1;
    }
    case ui::WM_COMMAND:
        switch (int(ui::LoWord(wParam))) {
        case PreviewRunCommand: RunPreview(host, dialog); return 1;
        case PreviewPickButtonId:
            ShowStatusMessage("Select User Color from Preview Window");
            p.PreviewPanMode = 0;
            p.PreviewPickMode = p.PreviewPickMode == 1 ? 0 : 1;
            (void)ui::SetCursor(p.PreviewPickMode == 1 ? ui::LoadCursor(std::string("67_PICK_CURSOR"))
                                                       : ui::LoadCursor(ui::IDC_ARROW));
            return 1;
        case PreviewPickedCommand:
            // ReleaseAt also sends this command when ColourDialogPickMode is on; without the
            // pane's own pick mode it is ignored here.
            if (p.PreviewPickMode != 1) return 1;
            p.PreviewPickMode = 0;
            (void)ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
            ShowStatusMessage("");
            // The pick mode has already ended at this point, so a refused colour leaves the old
            // choice in place and the button must be pressed again for another try.
            if (host.refusePick && host.refusePick()) return 1;
            if (VectorizeBuffers.ColourSelectOn == 1) SendToMain(ToggleColourSelectCommand);
            Colour.DrawColorIndex = p.PickedColourIndex;
            Colour.CurrentColour = p.PickedColour24;
            if (ApplicationDefaults.ShowTypeColours != 1) SendToMain(ViewTypeColoursCommand);
            PixelAccess.ActiveColorIndex = Colour.DrawColorIndex;
            PixelAccess.ActiveColor24 = p.PickedColour24;
            RunCommand(dialog);
            return 1;
        case PreviewLayersButtonId:
            SendToMain(SelectColourLayersCommand);
            // -1 means no single colour: the swatch is no longer painted, and the run that follows
            // works with the layer selection instead.
            Colour.DrawColorIndex = PixelAccess.ActiveColorIndex = -1;
            (void)ui::SetFocus(dialog);
            RunCommand(dialog);
            return 1;
        case PreviewFullImageId:
            *host.fullImage = ui::IsDlgButtonChecked(dialog, PreviewFullImageId) == 1 ? 1 : 0;
            return 1;
        case ui::IDOK: {
            // A disabled check box means that the main view was the whole image, which counts as
            // full whatever the stored value says.
            const bool full = *host.fullImage == 1 || !ui::IsWindowEnabled(ui::GetDlgItem(dialog, PreviewFullImageId));
            // Read before RunPreview, which sets PreviewValid to 1 itself.
            const int valid = p.PreviewValid;
            // Previews may have changed several parts of the raster, some outside the area to be
            // processed. Everything is put back first, so the final run starts from the untouched
            // image and only its own result remains.
            RestoreUntouchedImage();
            // RunPreview takes its area from PreviewRect, so the final area is placed there, even
            // though the pane is about to close.
            p.PreviewRect = full ? Whole() : ClipToImage(p.SavedViewRect, W(), H());
            if (!full || valid == 1) RunPreview(host, dialog);
            ModesOff();
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        case ui::IDCANCEL:
            // Cancelling is reported in two ways, by the setting being 0 and by DialogCancelled
            // being 1. The main view is put back as it was when the dialog opened.
            PixelAccess.ViewRect = p.SavedViewRect;
            *host.setting = 0;
            Shell.DialogCancelled = 1;
            ShowStatusMessage("");
            ModesOff();
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case DialogHelpButtonId:
            ShowDialogHelp(dialog, host.helpContext);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
