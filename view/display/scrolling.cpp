// Scrolling the view over the image.
#include "view/display/scrolling.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_repaint.h"

#include <algorithm>

namespace ui = platform::ui;
using platform::gdi::Rect;

namespace {

// One axis of the view as the scroll code sees it.
struct Axis {
    int32_t& low;
    int32_t& high;
    int32_t size; // image pixels along the axis
    int32_t minimum;
    int32_t maximum;
    int32_t& lastThumb;
};

int32_t ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}
int32_t ImageHeight() {
    return int32_t(RasterHeight());
}

bool WholeImageShown() {
    const Rect& r = PixelAccess.ViewRect;
    return r.left == 0 && r.top == 0 && r.right == ImageWidth() - 1 && r.bottom == ImageHeight() - 1;
}

void MoveBy(Axis& a, int32_t step) {
    a.low += step;
    a.high += step;
}

// The moves of one thumb delta, a pixel at a time, never past the image edges.
void MoveThumb(Axis& a, int32_t delta) {
    while (delta < 0 && a.low > 0) {
        MoveBy(a, -1);
        ++delta;
    }
    while (delta > 0 && a.high < a.size - 1) {
        MoveBy(a, 1);
        --delta;
    }
}

int Scroll(ui::WindowHandle window, ui::WindowHandle bar, int pos, int code, Axis a, bool vertical) {
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return -1;
    if (WholeImageShown() && (code == 4 || code == 5)) return -1;
    if (a.low == 0 && (code == 0 || code == 2)) return -1;
    if (a.high == a.size - 1 && (code == 1 || code == 3)) return -1;
    const int32_t span = a.high - a.low;
    int32_t line = span / 32;
    if (line < 1) line = 4;
    switch (code) {
    case 0:
    case 2: {
        if (a.low == a.minimum) return 0;
        MoveBy(a, -std::min(code == 0 ? line : span, a.low - a.minimum));
        break;
    }
    case 1:
    case 3: {
        if (a.high == a.maximum) return 0;
        MoveBy(a, std::min(code == 1 ? line : span, a.maximum - a.high));
        break;
    }
    case 4: {
        const int32_t delta = pos - a.lastThumb;
        if (delta == 0) return 0;
        MoveThumb(a, delta);
        break;
    }
    case 5: {
        // The thumb stands for the view's first pixel: after each step of a drag it is where the
        // view stopped, so a drag past an edge and back moves the view with the thumb again at
        // once, and a release where the drag ended changes nothing.
        const int32_t delta = pos - a.lastThumb;
        if (delta == 0) return 0;
        if ((a.low == 0 && delta < 0) || (a.high == a.size - 1 && delta > 0)) {
            a.lastThumb = a.low;
            if (ui::IsWindow(bar)) ui::SetScrollPos(bar, ui::SB_CTL, a.low, true);
            return 0;
        }
        MoveThumb(a, delta);
        a.lastThumb = a.low;
        if (ui::IsWindow(bar)) ui::SetScrollPos(bar, ui::SB_CTL, a.low, true);
        (void)RepaintAfterScroll(window);
        return 0;
    }
    default:
        return 0;
    }
    if (vertical)
        UpdateScrollBars(bar, Scrolling.HorizontalBar);
    else
        UpdateScrollBars(Scrolling.VerticalBar, bar);
    (void)RepaintAfterScroll(window);
    return 0;
}

// Thumb and page of one axis. A bar draws its thumb from its position over one page, so the
// position is the view's first pixel: the thumb then covers what the view shows, and a thumb
// dragged to a position brings the view's first pixel there.
void AxisBar(ui::WindowHandle bar, int32_t low, int32_t high, int32_t size, int32_t* thumb) {
    const bool open = Shell.RasterOpen == 1 || Shell.VectorOpen == 1;
    const int32_t t = open ? std::clamp(low, 0, std::max(0, size - 1)) : 0;
    *thumb = t;
    const int32_t page = (low <= 0 && high >= size - 1) ? 0 : high - low;
    if (!ui::IsWindow(bar)) return;
    ui::ScrollInfo info;
    info.mask = ui::SIF_ALL | ui::SIF_DISABLENOSCROLL;
    info.min = 0;
    info.max = std::max(0, size - 1);
    info.page = unsigned(std::max(0, page));
    info.pos = t;
    ui::SetScrollInfo(bar, ui::SB_CTL, info, true);
    ui::EnableWindow(bar, open && page != 0);
}

} // namespace

int ScrollViewVertical(ui::WindowHandle window, ui::WindowHandle bar, int pos, int code) {
    Rect& r = PixelAccess.ViewRect;
    Axis a{r.top,
           r.bottom,
           ImageHeight(),
           Scrolling.VerticalMin,
           Scrolling.VerticalMax,
           Scrolling.LastThumbPosVertical};
    return Scroll(window, bar, pos, code, a, true);
}

int ScrollViewHorizontal(ui::WindowHandle window, ui::WindowHandle bar, int pos, int code) {
    Rect& r = PixelAccess.ViewRect;
    Axis a{r.left,
           r.right,
           ImageWidth(),
           Scrolling.HorizontalMin,
           Scrolling.HorizontalMax,
           Scrolling.LastThumbPosHorizontal};
    return Scroll(window, bar, pos, code, a, false);
}

void UpdateScrollBars(ui::WindowHandle verticalBar, ui::WindowHandle horizontalBar) {
    const Rect& r = PixelAccess.ViewRect;
    AxisBar(horizontalBar, r.left, r.right, ImageWidth(), &Scrolling.LastThumbPosHorizontal);
    AxisBar(verticalBar, r.top, r.bottom, ImageHeight(), &Scrolling.LastThumbPosVertical);
}

int RepaintAfterScroll(ui::WindowHandle window) {
    if (!(window == Shell.MainWindowHandle)) return -1;
    // A Move Grab Point drag follows the moved view through two mouse moves the tool feedback
    // posts here once it offers the drag state.
    const ui::WindowDc windowDc(window);
    const platform::gdi::DcHandle dc = windowDc.get();
    if (!dc) return 0;
    ViewRepaint.ScrollRepaintActive = 1;
    (void)RepaintView(dc);
    ViewRepaint.ScrollRepaintActive = 0;
    ShowViewStatusFields(dc);
    return 0;
}

void SetScrollRangesFromImage() {
    Scrolling.VerticalMin = Scrolling.HorizontalMin = 0;
    Scrolling.VerticalMax = std::max(0, ImageHeight() - 1);
    Scrolling.HorizontalMax = std::max(0, ImageWidth() - 1);
}
