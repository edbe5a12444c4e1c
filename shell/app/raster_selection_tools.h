// The mouse side of the raster selection: the polygon clicked vertex by vertex with its rubber
// line, the held selection's outline on the view, and the drag of the floating image (its preview
// follows the pointer; the release places it).
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

// The outline of the held selection polygon on the view, and its removal (the view behind it
// repainted, so nothing of it stays).
void DrawSelectionOutline(platform::ui::WindowHandle window);
void EraseSelectionOutline(platform::ui::WindowHandle window);
// The selection outline with the raster operation `rop`, on the view's context dc: with repaint 1
// the raster under the outline's box grown by 4 pixels is painted again first; then, while the
// selection polygon is shown and rop is not R2_NOP, every side in the solid outline pen and once
// more in the dotted one (with R2_NOT, drawing it twice takes it off again).
void DrawDrawnPolygon(platform::gdi::DcHandle dc, int rop, int repaint);

// The raster polygon selection tool is on, and a polygon is being clicked.
[[nodiscard]] bool RasterPolygonToolOn();
[[nodiscard]] bool RasterPolygonInProgress();

// A release of the polygon selection tool: the next vertex, or the end of the polygon when the
// click lands on its first or its last vertex. False when the release is not this tool's.
bool CompleteRasterPolygonClick(platform::ui::WindowHandle window, platform::gdi::Point down, platform::gdi::Point up);
// Ends the polygon being clicked: closed into the selection polygon (at least three vertices and
// a box of at least 3 x 3 pixels, else a warning beep), or dropped (quit).
void FinishRasterPolygon(platform::ui::WindowHandle window, bool quit);

// A release while a floating image is over the raster: a drag places it where it was dropped.
// False when no floating image is being placed.
bool CompleteFloatingImageDrop(platform::ui::WindowHandle window, platform::gdi::Point down, platform::gdi::Point up);

// A pointer move: the rubber line of the polygon, the preview of a dragged floating image.
void TrackRasterSelectionPointer(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// Esc: a polygon being clicked is dropped; a drag of the floating image stops (its preview goes,
// the image stays where it was placed). False when neither was in progress.
bool CancelRasterSelectionGesture(platform::ui::WindowHandle window);

