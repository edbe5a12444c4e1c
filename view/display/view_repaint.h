// The repaint of the view through the screen-sized back buffer: the raster rendering cached by
// DrawnViewRect, the repaint of one image rectangle, and the frame of the selected entities.
//
// The repaint protocol after a change, on one context of the main window: (after the image was
// replaced or resized ResetViewCache and ZoomToExtents; after pixels changed ResetViewCache);
// UpdateViewRect; RedrawView(dc, 1); the status fields; RepaintView; the cursor feedback.
#pragma once

#include "platform/gdi/gdi_types.h"

// The back buffer: a memory context holding a bitmap of the screen's size and depth, made once at
// start-up. Device pixel (x, y) of the buffer is client pixel (x, y) of the main window.
void CreateViewBuffer();
// Makes sure the back buffer covers a client area of the given size (a headless window may be
// larger than the screen it stands for); what it held is kept.
void EnsureViewBufferCovers(int32_t width, int32_t height);

// DrawnViewRect := 0 so the next RepaintView renders the raster again (when a document is open).
void ResetViewCache(platform::gdi::DcHandle dc);

// Drops the cached rendering without repainting: the next RepaintView renders the raster again.
// A repaint of the whole window asks for this, since whatever invalidated all of it may have
// changed the pixels under an unchanged view.
void ForgetDrawnView();

// Repaints the whole view; 0, or -1 when a shown layer has no document (after its message).
[[nodiscard]] int RepaintView(platform::gdi::DcHandle dc);

// Renders the raster of the image rectangle (inclusive pixels) into the back buffer and copies it
// to dc, in bands of about 524288 source pixels.
void BlitRasterView(platform::gdi::DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Repaints an image rectangle (grown by 13 pixels and clipped to ViewRect) with the vector filter
// (0 all, 1 unselected, -1 selected only) and, when fill is 1, paper under it.
void RepaintViewRect(platform::gdi::DcHandle dc, double x1, double y1, double x2, double y2, int filter,
                     int fill);

// Raster, grid and vectors of an image rectangle.
void RepaintRasterRect(platform::gdi::DcHandle dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Frames the selected entities and erases the previous frame; 0.
int RepaintSelectedExtents(platform::gdi::DcHandle dc);

// The drawing objects the repaint uses, made once (the paper pen follows PaperColor when made).
void CreateViewObjects();
void DeleteViewObjects();
