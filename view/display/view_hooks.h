// What the view needs of the floors above it: the shell's status fields, bars and toolbar. Their
// owners install the calls; a call not installed does nothing, so the view paints on its own in
// tests and before the shell has started.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <functional>

struct ViewHooksRecord {
    // ShowViewExtents, ShowAttachState, ShowSnapEndState and ShowSnapBetweenState, in this order.
    std::function<void(platform::gdi::DcHandle)> ShowViewStatusFields;
    // The colour bar and the status bar (frame, fields and progress bar).
    std::function<void(platform::gdi::DcHandle)> DrawColourAndStatusBars;
    // The toolbar strip's frame and its buttons 0 to 61.
    std::function<void(platform::gdi::DcHandle)> DrawToolbar;
    // The colour-selection state field of the status bar.
    std::function<void(platform::gdi::DcHandle)> ShowColourSelectState;
    // The dynamic grab-snap item of the Vector Edit menu follows the zoom.
    std::function<void(platform::gdi::DcHandle)> UpdateDynamicSnapItem;
};
#define MORVANTA_VIEW_HOOKS(REQUIRED, OPTIONAL)                                                              \
    REQUIRED(ShowViewStatusFields)                                                                           \
    REQUIRED(DrawColourAndStatusBars)                                                                        \
    REQUIRED(DrawToolbar)                                                                                    \
    REQUIRED(ShowColourSelectState)                                                                          \
    REQUIRED(UpdateDynamicSnapItem)
ViewHooksRecord& ViewHooks();

// The calls through the hooks (each a no-op while its hook is not installed).
void ShowViewStatusFields(platform::gdi::DcHandle dc);
void DrawColourAndStatusBars(platform::gdi::DcHandle dc);
void DrawToolbarStrip(platform::gdi::DcHandle dc);

// Gives the painter beside the view what it reads of the view: its mapping, the raster clip and
// its device rectangle, the repaint of an image rectangle and the view modes.
void InstallViewPainterHooks();
