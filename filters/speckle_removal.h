// Speckle and hole removal: small 8-connected objects of ink (or islands of paper) repainted.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Repaints every object inside ViewRect whose bounding box is at most Speckle.SpeckleHoleSize
// pixels wide and high, by Speckle.SpeckleMode, the drawing colour and Speckle.SpecklePerColour.
// The number of objects repainted, or -1 when the work copy cannot be allocated (raster unchanged).
[[nodiscard]] int RemoveSpecklesOrHoles(platform::gdi::DcHandle dc);

// Takes the pixel into the current fill when it lies inside ViewRect (and the image) and matches
// the active colour: pushes it, marks it in bits, and lists it while FillRecording is 1. 1 when
// taken, 0 otherwise (also when the stack is full).
int PushFillPixel(int x, int y, uint8_t* bits);
