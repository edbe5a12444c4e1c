// The last stage of colour segmentation: small regions of one colour merged into the nearest
// colour around them, and the ragged one-pixel fringes along region borders cleaned.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// The marker colour (254, 254, 254) that labels pixels already taken; image pixels of this colour
// are never part of a region.
inline constexpr int RegionMarkIndex = 254;

// Squared Euclidean distance of two colours.
[[nodiscard]] int ColourDistanceRgb(int r1, int g1, int b1, int r2, int g2, int b2);

// Widens the box (left, top, right, bottom) to contain the point.
void GrowBox(int x, int y, int box[4]);

// Merges every 8-connected region of one colour inside the image less its outermost pixels that
// fits in size x size pixels, or has at most 4 x size pixels, into the nearest palette colour with
// more than one vote around it (a largest distance of 0.0 means no limit), smallest regions first.
// palette: 256 entries (blue, green, red, 0); counts: the pixels of each entry, 0 = takes no part,
// kept up to date. An 8- or 24-bit raster; other depths change nothing. The number of candidate
// regions, or -1 when the work copy cannot be had (message shown, raster unchanged).
int RemoveSmallColourRegions(platform::gdi::DcHandle dc, const platform::gdi::RgbQuad* palette,
                             uint32_t* counts, int size, double largestDistance);

// Recolours contour pixels (at most two neighbours of their colour, or a diagonal neighbour of it
// with both orthogonal neighbours beside that diagonal different) with the nearest differing
// neighbour's colour, in place and in row order, in up to six passes. 0.
int CleanContours(platform::gdi::DcHandle dc);
