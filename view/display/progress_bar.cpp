// The ten-step progress bar.
#include "view/display/progress_bar.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"

#include <algorithm>

using namespace platform::gdi;
namespace ui = platform::ui;

namespace {

// Draws a step bar and a live graph on one spot of the main window, 70 by 16 pixels, placed from
// the client area's left and bottom edges. Both painters switch the context to client pixels
// without a clip, draw, and then put back the view mapping and the stored raster clip. Between
// calls ProgressBar keeps the bar's rectangle and the height of the graph's last column.
constexpr ColorRef StepColour = Rgb(0, 0, 255);
constexpr ColorRef ResetColour = Rgb(192, 192, 192);

void Paint(DcHandle dc) {
    ProgressBarStateRecord& p = ProgressBar;
    // A count of 12 paints as 10 and a negative one as the empty bar, so the fill never passes 70
    // pixels.
    p.ProgressStepCount = std::clamp(Status.ProgressSteps, 0, 10);
    Rect client;
    // If the client rectangle can't be read, the edges of the previous paint stay in use.
    if (ui::GetClientRect(Shell.MainWindowHandle, &client)) {
        p.ProgressRect.left = client.left + 310;
        p.ProgressRect.top = client.bottom - 21;
        p.ProgressRect.bottom = client.bottom - 5;
    }
    const ColorRef oldBack = GetBkColor(dc);
    SetClientMapping(dc);
    // A null region removes the clip; the raster clip covers only the image on show and would cut
    // the bar off.
    SelectClipRgn(dc, RegionHandle{});
    // The bar is painted from its left edge each time, never step by step, so a reset shows the
    // whole empty bar and a full one the whole blue bar.
    ColorRef colour = StepColour;
    if (p.ProgressStepCount == 0) {
        p.ProgressRect.right = p.ProgressRect.left + 70;
        colour = ResetColour;
    } else {
        p.ProgressRect.right = p.ProgressRect.left + 7 * p.ProgressStepCount;
    }
    SetBkColor(dc, colour);
    BrushHandle brush = CreateSolidBrush(colour);
    FillRect(dc, p.ProgressRect, brush);
    // FillRect takes the brush without selecting it, so it can be deleted at once.
    DeleteObject(brush);
    SetBkColor(dc, oldBack);
    SetViewMapping(dc);
    if (ViewMappingState.RasterClipRegion) SelectClipRgn(dc, ViewMappingState.RasterClipRegion);
}

} // namespace

void PaintProgressBar(DcHandle dc) {
    if (dc) {
        Paint(dc);
        return;
    }
    const ui::WindowDc windowDc(Shell.MainWindowHandle);
    if (windowDc.get()) Paint(windowDc.get());
}

void DrawTrainingGraphColumn(int step, int percentage) {
    const ui::WindowDc windowDc(Shell.MainWindowHandle);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    ProgressBarStateRecord& p = ProgressBar;
    Rect client;
    if (!ui::GetClientRect(Shell.MainWindowHandle, &client)) return;
    const Rect area{client.left + 310, client.bottom - 21, client.left + 310 + 70, client.bottom - 5};
    // The area is 16 pixels high, so h is 15; 50 percent gives 7.5, cut to 7.
    const int h = area.bottom - area.top - 1;
    const int y = int(h * 0.01 * std::clamp(percentage, 0, 100));
    // The inner width is 68, so step 6900 gives 69 modulo 68, column 1. Steps 0 to 99 all fall in
    // column 0.
    const int c = (std::max(step, 0) / 100) % (area.right - area.left - 2);
    SetClientMapping(dc);
    SelectClipRgn(dc, RegionHandle{});
    PenHandle pen = CreatePen(PS_SOLID, 0, Rgb(255, 0, 255));
    const GdiObject oldPen = SelectObject(dc, pen);
    const auto column = [&](int x, int height) {
        // LineTo leaves out its end point, so the column stops at the last row inside the area and
        // a height of 0 still draws one pixel.
        MoveToEx(dc, x, area.bottom - height - 1, nullptr);
        LineTo(dc, x, area.bottom);
    };
    if (c == 0) {
        // A fresh graph: the empty bar, and the last column at its left edge.
        ShowProgressStep(0);
        SetClientMapping(dc);
        SelectClipRgn(dc, RegionHandle{});
        column(area.left + 1, p.TrainingGraphHeight);
    }
    column(area.left + c + 1, y);
    p.TrainingGraphHeight = y;
    // The pen must leave the context before it is deleted, because GDI does not delete a selected
    // pen properly.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetViewMapping(dc);
    if (ViewMappingState.RasterClipRegion) SelectClipRgn(dc, ViewMappingState.RasterClipRegion);
}
