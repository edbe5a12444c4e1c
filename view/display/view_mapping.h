// The one mapping between image pixels and client pixels of the view: ViewRect scaled without
// distortion into the view area, its screen-space variants, the conversions every painter, tool
// and hit test uses, zoom window, zoom to extents, the zoom history and the raster clip.
//
// The records (ViewMappingState.ViewRectSize, .ViewArea, .ToolbarHeight, .RasterDeviceRect, ...,
// ZoomHistory) are in view/display/state.h; ViewRect itself is PixelAccess.ViewRect.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"
#include "view/display/state.h"

#include <cstdint>

// An image or client point in doubles, as the conversions take them.
struct ViewPoint {
    double x = 0;
    double y = 0;
};

// ViewMapping: isotropic; window origin (ViewRect.left, ViewRect.top), window extent (W, H),
// viewport origin (ViewArea.x, ViewArea.y + ToolbarHeight), viewport extent (ViewArea.cx, cy).
// Image pixel x covers [x, x + 1). None of the four clips.
void SetViewMapping(platform::gdi::DcHandle dc);
// 1:1 over the view area: window (0, 0)/(ViewArea.cx, cy) onto viewport (0, 0)/(cx, cy). For
// device-pixel drawing (feedback, blits): logical units are client pixels.
void SetViewAreaMapping(platform::gdi::DcHandle dc);
// 1:1 over the client area (frame, status bar, focus rectangles).
void SetClientMapping(platform::gdi::DcHandle dc);
// As SetViewAreaMapping with the viewport origin at (ToolPixelOffset, ToolPixelOffset) of the
// tool feedback.
void SetShiftedAreaMapping(platform::gdi::DcHandle dc);

// The viewport extents the context holds after the isotropic adjustment, corrected by the device
// aspect as the conversions divide by them. The context must carry the ViewMapping.
platform::gdi::Size EffectiveViewportExtent(platform::gdi::DcHandle dc);

// In place, count points (no-op for count <= 0). ImageToClientPoints rounds half away from zero to
// whole client pixels; ClientToImagePoints does not round. The context must carry the ViewMapping.
void ImageToClientPoints(platform::gdi::DcHandle dc, ViewPoint* points, int count);
void ClientToImagePoints(platform::gdi::DcHandle dc, ViewPoint* points, int count);

// The same conversions without a device context of the caller's: a memory context of the
// mapping's own is used. For code that holds no context (hit tests, the shell's snap measure).
[[nodiscard]] ViewPoint ImageToClient(double x, double y);
[[nodiscard]] ViewPoint ClientToImage(double x, double y);

// ViewRect := the whole working raster, then PushViewHistory. The caller follows with
// UpdateViewRect and the repaint.
void ZoomToExtents();
// Files ViewRect as history entry 1 (the tenth entry is lost when the history is full).
void PushViewHistory();
// Empties the history.
void ClearViewHistory();

// Applies a pending zoom window (needs dc only then), normalises ViewRect into the image with the
// 9-pixel minimum span, refreshes ViewRectSize and ViewByteColumns.
void UpdateViewRect(platform::gdi::DcHandle dc);

// Sets the ViewMapping on dc, computes RasterDeviceRect, makes it the clip region
// (RasterClipRegion) and keeps ClippedViewRect. dc keeps the ViewMapping.
void ClipToRasterView(platform::gdi::DcHandle dc);

// Shows the next older view of the history (wrapping to the newest) and repaints; 0.
int ZoomPrevious(platform::ui::WindowHandle window);
