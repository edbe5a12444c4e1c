// Rasterize: the drawing inside ViewRect painted into the working raster at its own place, through
// a buffer of the raster's depth and colours.
#pragma once

#include "platform/gdi/gdi_types.h"

// Paints the vectors meeting ViewRect into the working raster, one image pixel per device pixel;
// the screen-only marks (grab points, polyline grab points, Bezier control points) are left out
// and a 1-bit raster gets no type colours. 0; -1 without a raster or an empty ViewRect, -2 when the
// buffer cannot be had ("Unable to allocate Image memory"); the raster is then as it was.
[[nodiscard]] int RasterizeDrawingIntoRaster();
