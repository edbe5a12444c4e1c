// The view's calls into the floors above it, through the hooks their owners install.
#include "view/display/view_hooks.h"

#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"

// Links the view with its neighbours in both directions: the view calls out through a record of
// functions that others fill, and the painter receives functions that read the view. The record is
// built on the first call, so it exists whenever an owner installs a hook. The forwarding
// functions test their entry first and skip an empty one.
ViewHooksRecord& ViewHooks() {
    static ViewHooksRecord hooks;
    return hooks;
}

void ShowViewStatusFields(platform::gdi::DcHandle dc) {
    if (ViewHooks().ShowViewStatusFields) ViewHooks().ShowViewStatusFields(dc);
}
void DrawColourAndStatusBars(platform::gdi::DcHandle dc) {
    if (ViewHooks().DrawColourAndStatusBars) ViewHooks().DrawColourAndStatusBars(dc);
}
void DrawToolbarStrip(platform::gdi::DcHandle dc) {
    if (ViewHooks().DrawToolbar) ViewHooks().DrawToolbar(dc);
}

// The lambdas capture nothing and read the global records when called, so one installation is
// enough and later changes of mode or mapping are seen.
void InstallViewPainterHooks() {
    PainterHooksState& p = PainterHooks;
    p.RepaintViewRect = [](platform::gdi::DcHandle dc, double x1, double y1, double x2, double y2, int filter,
                           int fill) { RepaintViewRect(dc, x1, y1, x2, y2, filter, fill); };
    p.ViewShowsRasterOnly = [] { return ViewModes.ShowRaster == 1 && ViewModes.ShowVectors == 0 ? 1 : 0; };
    p.ViewShowsBoth = [] { return ViewModes.ShowBoth; };
    p.SetViewMapping = [](platform::gdi::DcHandle dc) { SetViewMapping(dc); };
    p.ClipToRasterView = [](platform::gdi::DcHandle dc) { ClipToRasterView(dc); };
    p.RasterDeviceRect = [] { return ViewMappingState.RasterDeviceRect; };
}
