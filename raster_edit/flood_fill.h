// The Flood tool's fill: the connected region of the clicked colour repainted with the drawing
// colour, inside the view rectangle only.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Writes `fillIndex` (PutRasterPixel; 999 writes PixelAccess.DrawColor24 into a plain 24-bit
// raster) into every pixel that is 8-connected to (x, y) through pixels of the seed's colour and
// lies inside `area` (inclusive, clipped to the image). The number of pixels written, 0 when the
// seed is outside the area or there is no raster; -1 when the work table could not be had (nothing
// written). `changed` (when given) receives the box of the written pixels.
int64_t FloodRasterRegion(int x, int y, int fillIndex, const platform::gdi::Rect& area,
                          platform::gdi::Rect* changed = nullptr);
