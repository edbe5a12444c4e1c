// Ordering a colour table by lightness, hue or saturation, and recognising grey tables.
#pragma once

#include "platform/gdi/gdi_types.h"

// A colour's hue (0 to 1, 0 for a grey), saturation and lightness (0 to 1), as the sorts key them.
struct ColourHsl {
    double hue = 0.0;
    double saturation = 0.0;
    double lightness = 0.0;
};
[[nodiscard]] ColourHsl HslOf(const platform::gdi::RgbQuad& colour);

// Sorts the first count entries and the parallel values together, ascending by the key:
// 0 lightness, 1 hue, anything else saturation. Reserved bytes stay where they are.
// Counts above 256 are refused (nothing changes).
void SortPaletteByHsl(platform::gdi::RgbQuad* palette, int* values, int count, int key);

// 1 when every one of the count entries is a grey (red = green = blue), also for count 0; else 0.
[[nodiscard]] int IsGreyPalette(const platform::gdi::RgbQuad* table, int count);
