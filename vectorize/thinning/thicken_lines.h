// Thickening of thin lines: ink one or two pixels thick is widened so that the outline
// preparation finds closed boundaries around every stroke.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Three sweeps over the rows of ViewRect, in place; every added pixel takes its run's colour.
// Writes follow PutRasterPixelClipped (inside ViewRect with ProcessViewOnly 1, else the image).
void ThickenThinLines(platform::gdi::DcHandle hdc);

// The first column from x to xEnd (inclusive) of row y whose pixel in bits is ink, or -1.
// Whole paper bytes (1-bit) and paper 4-byte groups are skipped unless the ink is the paper index.
[[nodiscard]] int FindNextForegroundPixel(int x, int y, int xEnd, const uint8_t* bits);
