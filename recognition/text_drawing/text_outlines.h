// Text strings turned into the outlines of their glyphs: drawn on a device context as dotted
// lines and curves, or appended to the vector work file as LINE and BEZIER, POLYBEZIER or
// POLYGON-SOLID records.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/text/text.h"

#include <cstdint>

// 16.16 fixed point of the outline data; DoubleToFixed truncates towards zero.
[[nodiscard]] int32_t DoubleToFixed(double x);
[[nodiscard]] double FixedToDouble(int32_t f);

// Converts strings first..last: mode 1 draws the outlines on dc (under its view mapping), any
// other mode appends records of vectorType (0 LINE and BEZIER, 26 POLYGON-SOLID, 27 POLYBEZIER; any
// other type makes nothing). 0, or -1 at the first string whose font is not TrueType (the strings
// before it are converted). The view mapping, the drawing colour and the contour flags are given
// back as they were.
int ConvertTextToVectors(platform::gdi::DcHandle dc, int first, int last, int mode, int vectorType);
