// The simple threshold: a grey level per pixel taken once, then the raster made white with the
// pixels darker than SimpleThresholdLevel drawn in the drawing colour.
#pragma once

#include "platform/gdi/gdi_types.h"

// Frees any previous grey copy and takes a new one of the working raster (width x height bytes,
// image row 0 first). 0, or -1 when it cannot be had (message shown, nothing else changed).
int BuildGreyBuffer(platform::gdi::DcHandle dc);
void ReleaseGreyBuffer();

// Makes the whole raster white, then draws every pixel of the inclusive rectangle (limited to the
// image) whose grey level is below ApplicationDefaults.SimpleThresholdLevel: index 0 without a
// drawing colour, else the drawing colour. bottom, or -1 for an empty rectangle or no grey copy
// (the raster untouched then).
int ThresholdGreyBuffer(platform::gdi::DcHandle dc, int left, int top, int right, int bottom);

// Sends every colour-table entry whose red, green and blue are all at least 255 - percent% of 255
// to the last entry's pixels, the table keeping its colours. 1 when any pixel could have moved,
// 0 when nothing was near white, -1 for a raster without a colour table (nothing changed).
int ForceNearWhiteToPaper(int percent);
