// The main window's layout, frame and paint message.
#include "view/display/main_layout.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/display/grid_rulers.h"
#include "view/display/scrolling.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"

#include <algorithm>

using namespace platform::gdi;
namespace ui = platform::ui;

namespace {

// Divides the client area into toolbar, rulers, view, scroll bars and bottom bars, and paints it
// from there. ComputeMainLayout fills the shared rectangles that the other functions read, so it
// has to run after a size change and before any drawing. LayoutMainWindow places the scroll bars
// and redraws everything, while PaintMainWindow redraws only what the damaged area touches, or
// restores the view from the off-screen buffer while a dialog lies over it. CaptureViewToBuffer
// fills that buffer, and BlitViewBufferInto copies the part named by BlitRect back.
bool Meets(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Rectangles that don't overlap give an inverted result, not an empty one, so PaintMainWindow asks
// Meets before it narrows the damage to the raster.
Rect Intersection(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Stock objects belong to the system, so callers select the brush and put the old one back but
// don't delete it.
BrushHandle StockBrush(int which) {
    return BrushHandle{GetStockObject(which).value};
}

} // namespace

void ComputeMainLayout(int32_t clientWidth, int32_t clientHeight) {
    MainLayoutStateRecord& l = MainLayout;
    ViewMappingStateRecord& m = ViewMappingState;
    const int32_t L = 0, T = 0, R = clientWidth, B = clientHeight;
    const int32_t TH = m.ToolbarHeight, SH = StatusBarHeight, CH = l.ColourBarHeight;
    // The rulers are 20 pixels thick on both axes, and 0 when switched off, which gives their room
    // to the view.
    const int32_t RX = ViewModes.RulerOn ? 20 : 0, RY = RX;
    const int32_t VW = l.ScrollBarWidth, HH = l.ScrollBarHeight;
    l.ClientSize = Size{clientWidth, clientHeight};
    l.ToolbarStrip = Rect{L, T, R, T + TH};
    l.StatusBarRect = Rect{L, B - SH, R, B};
    l.ColourBarRect = Rect{L, B - SH - CH, R, B - SH};
    m.ViewArea.x = L + RX;
    // The y origin counts from below the toolbar, so users of ViewArea add ToolbarHeight to reach
    // client coordinates, as LayoutMainWindow and RedrawView do.
    m.ViewArea.y = RY;
    // A client 1000 wide with rulers on and a 16 pixel scroll bar gives 1000 - 20 - 16 - 1 = 963.
    // The view starts at 20, and the cx + 1 used for the horizontal bar ends it at 984, exactly
    // where the vertical bar begins.
    m.ViewArea.cx = R - RX - VW - L - 1;
    m.ViewArea.cy = B - CH - SH - RY - TH - HH - T - 1;
    // The rulers reach one pixel past their room, so their frames overlap the neighbouring edges.
    // With the ruler off they are still 2 pixels thick instead of empty, which is why
    // PaintMainWindow tests RulerOn as well.
    l.HorizontalRulerRect = Rect{L + RX, T + TH - 1, R, T + TH + RY + 1};
    l.VerticalRulerRect = Rect{L - 1, T + TH + RY, L + RX + 1, B - CH - SH - HH + HH};
    l.RulerCornerRect = Rect{L - 1, T + TH - 1, L + RX, T + TH + RY};
    l.LaidOutViewAreaExtent = Size{m.ViewArea.cx, m.ViewArea.cy};
    // Each progress step takes 7 pixels, so 10 steps span 310 to 380. The step count is read at
    // layout time, and a changed count shows only after the next layout.
    ProgressBar.ProgressRect = Rect{L + 310, B - 21, L + 310 + 7 * ProgressBar.ProgressStepCount, B - 5};
    // The drawing-colour swatch boxes of the status bar and the colour bar.
    const int32_t CT = B - SH - CH;
    SwatchLayout.StatusSwatch = Rect{L + 875, B - 18, L + 887, B - 7};
    SwatchLayout.StatusLabel = Rect{L + 889, B - 21, L + 995, B - 5};
    SwatchLayout.BarSwatch = Rect{L + 600, CT + 10, L + 620, CT + 30};
    SwatchLayout.BarLabel = Rect{L + 624, CT + 12, L + 774, CT + 28};
    SwatchLayout.Client = l.ClientSize;
}

void FindViewScrollBars(ui::WindowHandle window) {
    // Handles that are both still live are kept, so the child windows are searched only at first
    // use or after a bar was destroyed.
    if (ui::IsWindow(Scrolling.VerticalBar) && ui::IsWindow(Scrolling.HorizontalBar)) return;
    std::vector<ui::WindowHandle> bars;
    for (ui::WindowHandle child : ui::GetChildren(window))
        if (ui::GetClassName(child) == "SCROLLBAR") bars.push_back(child);
    if (bars.size() >= 2) {
        // The bars are told apart only by child order: the first is taken as vertical, the second
        // as horizontal. Creating them the other way round would swap them. With fewer than two,
        // the handles stay as they were and callers test them with IsWindow.
        Scrolling.VerticalBar = bars[0];
        Scrolling.HorizontalBar = bars[1];
    }
}

void LayoutMainWindow(ui::WindowHandle window) {
    Rect client;
    if (!ui::GetClientRect(window, &client)) return;
    // Everything below reads the layout records, so they're computed before the bars are moved or
    // anything is painted.
    ComputeMainLayout(client.Width(), client.Height());
    EnsureViewBufferCovers(client.Width(), client.Height());
    FindViewScrollBars(window);
    const ViewMappingStateRecord& m = ViewMappingState;
    const MainLayoutStateRecord& l = MainLayout;
    const int32_t top = m.ToolbarHeight + m.ViewArea.y;
    if (ui::IsWindow(Scrolling.VerticalBar))
        ui::MoveWindow(Scrolling.VerticalBar, client.right - l.ScrollBarWidth, top, l.ScrollBarWidth,
                       m.ViewArea.cy + 1, true);
    if (ui::IsWindow(Scrolling.HorizontalBar))
        ui::MoveWindow(Scrolling.HorizontalBar, m.ViewArea.x,
                       client.bottom - l.ColourBarHeight - StatusBarHeight - l.ScrollBarHeight,
                       m.ViewArea.cx + 1, l.ScrollBarHeight, true);
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    DrawToolbarStrip(dc);
    // The view rectangle is brought up to date before RedrawView, which paints its white
    // background from it.
    UpdateViewRect(dc);
    const ViewModesState& v = ViewModes;
    RedrawView(dc, (v.ShowRaster || v.ShowVectors || v.ShowBoth) ? 1 : 0);
    ShowViewStatusFields(dc);
    if (ViewHooks().ShowColourSelectState) ViewHooks().ShowColourSelectState(dc);
    ResetViewCache(dc);
    (void)RepaintView(dc);
}

// Repaints the frame around the image and blanks the view area, so the caller has to repaint the
// document afterwards. It leaves dc in the view mapping, clipped to the raster view if the white
// background was drawn.
void RedrawView(DcHandle dc, int background) {
    const MainLayoutStateRecord& l = MainLayout;
    const ViewMappingStateRecord& m = ViewMappingState;
    SetClientMapping(dc);
    // The bars lie outside the image, so a clip left over from drawing the document would cut them
    // off.
    SelectClipRgn(dc, RegionHandle{});
    for (ui::WindowHandle bar : {Scrolling.VerticalBar, Scrolling.HorizontalBar})
        if (ui::IsWindow(bar)) ui::ShowScrollBar(bar, ui::SB_CTL, true);
    if (ui::IsWindow(Scrolling.VerticalBar))
        ui::SetScrollRange(Scrolling.VerticalBar, ui::SB_CTL, Scrolling.VerticalMin, Scrolling.VerticalMax,
                           true);
    if (ui::IsWindow(Scrolling.HorizontalBar))
        ui::SetScrollRange(Scrolling.HorizontalBar, ui::SB_CTL, Scrolling.HorizontalMin,
                           Scrolling.HorizontalMax, true);
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    const int32_t R = l.ClientSize.cx, B = l.ClientSize.cy;
    // Grey fills the whole view area up to the scroll bars; the white page goes on top only when a
    // document is open.
    const GdiObject oldBrush = SelectObject(dc, StockBrush(GRAY_BRUSH));
    const GdiObject oldPen = SelectObject(dc, ViewRepaint.GreyPen);
    Rectangle(dc, m.ViewArea.x, m.ToolbarHeight + m.ViewArea.y, R - l.ScrollBarWidth,
              B - l.ColourBarHeight - StatusBarHeight - l.ScrollBarHeight);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DrawColourAndStatusBars(dc);
    SetClientMapping(dc);
    if (background == 1 && (Shell.RasterOpen == 1 || Shell.VectorOpen == 1)) {
        ClipToRasterView(dc);
        const Rect& r = PixelAccess.ViewRect;
        const GdiObject brush = SelectObject(dc, StockBrush(WHITE_BRUSH));
        const GdiObject pen = SelectObject(dc, ViewRepaint.GreyPen);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, brush);
        SelectObject(dc, pen);
    }
    SetViewMapping(dc);
}

void BlitViewBufferInto(DcHandle dc) {
    ViewRepaintStateRecord& v = ViewRepaint;
    // BlitRect must have been set before this call; without a target or a buffer nothing is copied
    // and no state changes.
    if (!dc || !v.ViewBuffer) return;
    // Only the call that sets the capture flag clears it again, so a copy made while the flag is
    // already set leaves it alone.
    const bool hidden = ToolCursor.CursorMarkHiddenByCapture == 0 && ToolCursor.CursorMarkDrawn == 1;
    if (hidden) {
        // Tool feedback: HideCursorMark() is called here once the feedback offers it.
        ToolCursor.CursorMarkHiddenByCapture = 1;
    }
    PaletteHandle previous;
    // On a palette display both contexts need the raster's palette selected and realized before
    // the copy, or the colours would be matched against different palettes.
    if (WorkingRaster.RasterPalette) {
        previous = SelectPalette(dc, WorkingRaster.RasterPalette, false);
        RealizePalette(dc);
        SelectPalette(v.ViewBuffer, WorkingRaster.RasterPalette, false);
        RealizePalette(v.ViewBuffer);
    }
    // Both contexts get the same mapping, so the one set of BlitRect coordinates names the same
    // pixels in each.
    SetViewAreaMapping(dc);
    SetViewAreaMapping(v.ViewBuffer);
    // The copy may cover bars and rulers too, so the clip is widened to the client area for the
    // blit and then set back to the raster's region.
    RegionHandle client = CreateRectRgn(0, 0, MainLayout.ClientSize.cx, MainLayout.ClientSize.cy);
    SelectClipRgn(dc, client);
    const Rect& b = v.BlitRect;
    BitBlt(dc, b.left, b.top, b.Width(), b.Height(), v.ViewBuffer, b.left, b.top, SRCCOPY);
    SelectClipRgn(dc, ViewMappingState.RasterClipRegion);
    DeleteObject(client);
    if (hidden) {
        // Tool feedback: ShowCursorMark() is called here once the feedback offers it.
        ToolCursor.CursorMarkHiddenByCapture = 0;
    }
    if (WorkingRaster.RasterPalette) {
        SelectPalette(dc, previous, false);
        SelectPalette(v.ViewBuffer, previous, false);
    }
}

void BlitViewBuffer(ui::WindowHandle window) {
    const ui::WindowDc windowDc(window);
    BlitViewBufferInto(windowDc.get());
}

void CaptureViewToBuffer(ui::WindowHandle window) {
    ViewRepaintStateRecord& v = ViewRepaint;
    Rect client;
    if (!ui::GetClientRect(window, &client)) return;
    EnsureViewBufferCovers(client.Width(), client.Height());
    // The screen at the window's place shows the window's surface; that is what is captured.
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc || !v.ViewBuffer) return;
    SetViewAreaMapping(dc);
    SetViewAreaMapping(v.ViewBuffer);
    // The whole client area is captured at its own coordinates, so a later copy finds the pixels
    // of any BlitRect within it at the same place.
    BitBlt(v.ViewBuffer, 0, 0, client.Width(), client.Height(), dc, 0, 0, SRCCOPY);
}

void FlushPendingPaint(ui::WindowHandle window) {
    Rect pending;
    // UpdateWindow delivers the paint message at once instead of leaving it in the queue, so the
    // damage is painted before the caller goes on.
    if (ui::GetUpdateRect(window, &pending)) ui::UpdateWindow(window);
}

void PaintMainWindow(ui::WindowHandle window, DcHandle dc) {
    if (!dc) return;
    Rect client;
    // A paint can arrive before the layout for a new size has run. The records are then recomputed
    // here, but the scroll bars are not moved; LayoutMainWindow does that.
    if (ui::GetClientRect(window, &client) &&
        !(MainLayout.ClientSize == Size{client.Width(), client.Height()})) {
        ComputeMainLayout(client.Width(), client.Height());
        EnsureViewBufferCovers(client.Width(), client.Height());
        FindViewScrollBars(window);
    }
    const MainLayoutStateRecord& l = MainLayout;
    Rect update{0, 0, l.ClientSize.cx, l.ClientSize.cy};
    Rect box;
    // Only a real clip box narrows the damage; with any other result update stays the whole client
    // area.
    if (GetClipBox(dc, &box) == SIMPLEREGION || GetClipBox(dc, &box) == COMPLEXREGION)
        update = Intersection(update, box);
    ViewRepaintStateRecord& v = ViewRepaint;
    v.BlitRect = update;
    if (l.DialogOverView == 1) BlitViewBufferInto(dc);
    // The buffer copy leaves the view area mapping and the raster's clip on dc, and under those
    // the bars would be misplaced or cut off.
    SetClientMapping(dc);
    SelectClipRgn(dc, RegionHandle{});
    if (Meets(update, l.ToolbarStrip)) DrawToolbarStrip(dc);
    if (Meets(update, l.StatusBarRect) || Meets(update, l.ColourBarRect)) DrawColourAndStatusBars(dc);
    const Rect& r = PixelAccess.ViewRect;
    if (ViewModes.RulerOn && (Meets(update, l.HorizontalRulerRect) || Meets(update, l.VerticalRulerRect) ||
                              Meets(update, l.RulerCornerRect)))
        DrawRulers(dc, r.left, r.top, r.right, r.bottom);
    // Under a dialog the document pixels have already come from the buffer, so the costly repaint
    // is skipped, while touched bars and rulers above were still drawn fresh.
    if (l.DialogOverView == 1) return;
    const bool whole = update == Rect{0, 0, l.ClientSize.cx, l.ClientSize.cy};
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) {
        // Nothing open: the view area is shown empty, not as the document closed last left it.
        if (whole) RedrawView(dc, 0);
        return;
    }
    // Damage of the whole client area (a document opened, the window shown) is the whole repaint
    // protocol: the view may have changed since it was last painted.
    if (whole) {
        UpdateViewRect(dc);
        RedrawView(dc, 1);
        ShowViewStatusFields(dc);
        (void)RepaintView(dc);
        return;
    }
    const Rect& device = ViewMappingState.RasterDeviceRect;
    if (!Meets(update, device)) return;
    v.BlitRect = Intersection(update, device);
    // The ruler paint above may have left another mapping on dc, and the corners have to be
    // converted under the view mapping.
    SetViewMapping(dc);
    ViewPoint corners[2] = {{double(v.BlitRect.left), double(v.BlitRect.top)},
                            {double(v.BlitRect.right), double(v.BlitRect.bottom)}};
    ClientToImagePoints(dc, corners, 2);
    const double width = WorkingRaster.BitMapInfo.bmiHeader.biWidth, height = double(RasterHeight());
    // Two image pixels are added on each side so that pixels cut by the damage edge are repainted
    // whole, then the range is held inside the image: for a width of 100, corners at 10.4 and 99.7
    // become 8.4 and 99.
    RepaintViewRect(dc, std::max(0.0, corners[0].x - 2), std::max(0.0, corners[0].y - 2),
                    std::min(width - 1, corners[1].x + 2), std::min(height - 1, corners[1].y + 2), 0, 1);
}
