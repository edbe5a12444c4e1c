/*
 * Fills the patch of one colour around a click with the drawing colour, within the visible part of
 * the raster. The undo step is filed before a pixel changes; then the clicked colour stands in
 * PixelAccess as the active one while the fill runs. A fill that changed something marks the
 * raster unsaved and repaints just its own box.
 */
#include "shell/app/flood_tool.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/vector_store/state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/flood_fill.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/state.h"
#include "shell/app/tool_completion.h"
#include "view/display/view_repaint.h"

namespace ui = platform::ui;

bool FloodToolOn() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr && PixelAccess.ProcessViewOnly == 1;
}

void CompleteFloodClick(ui::WindowHandle window, platform::gdi::Point down) {
    const platform::gdi::Point p = ReleasePointsAsPixels(down, down)[0];
    // The flood cannot reach past the view, so the view is all the undo step needs.
    const platform::gdi::Rect view = ClippedViewRect();
    if (SaveRasterEdit(view.left, view.top, view.right, view.bottom) != 0) return;
    const int fillIndex = Colour.DrawColorIndex;
    PixelAccess.DrawColor24 = DrawColourFilter.DrawColorCustom;
    const int keptActive = PixelAccess.ActiveColorIndex;
    // The read also leaves the pixel's 24-bit colour in LastReadColor, which the steps below use,
    // so no other pixel read may come between.
    const int clicked = GetRasterPixelInView(p.x, p.y, WorkingRaster.RasterBits);
    PixelAccess.ActiveColorIndex = clicked;
    PixelAccess.ActiveColor24 = PixelAccess.LastReadColor;
    const bool inView = p.x >= view.left && p.x <= view.right && p.y >= view.top && p.y <= view.bottom;
    platform::gdi::Rect box{};
    int64_t filled = 0;
    // Equal indexes settle it for palette colours only; at TrueColorIndex the 24-bit values
    // decide.
    const bool sameColour = PixelAccess.LastReadColor == PixelAccess.DrawColor24 ||
                            (clicked == fillIndex && clicked != TrueColorIndex);
    if (inView && !sameColour) filled = FloodRasterRegion(p.x, p.y, fillIndex, view, &box);
    PixelAccess.ActiveColorIndex = keptActive;
    if (filled <= 0) {
        (void)ui::MessageBeep(ui::MB_ICONWARNING);
        return;
    }
    Startup.RasterSaved = 0;
    const ui::WindowDc dc(window);
    if (dc.get()) RepaintRasterRect(dc.get(), box.left, box.top, box.right, box.bottom);
}
