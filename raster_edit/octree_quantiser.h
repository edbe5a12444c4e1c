// The octree colour quantiser: a tree of the raster's colours, merged down to a palette, and the
// mapping of every pixel to that palette, with black kept first and white last.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Starts an empty tree keeping at most limit leaves (at least 16) at most depth (<= 8) levels deep.
void InitOctree(int limit, unsigned depth);
// Frees every node; nothing when the tree is empty.
void DeleteOctree();
// Inserts every pixel of the preview area (PixelAccess.ViewRect, clipped to the image). 1, or 0
// without touching the tree when the raster is not 1, 4, 8 or 24 bits.
[[nodiscard]] int AddImageToOctree(const uint8_t* pixels);
// Turns the leaves into at most target colours sorted by lightness; returns their number.
// Entries from there to PaletteCapacity - 1 become white with count 0.
int BuildOctreePalette(platform::gdi::RgbQuad* palette, uint32_t* counts, int target);
// Rewrites every pixel of the working raster to the nearest of count palette colours; 0.
int MapImageToPalette(uint8_t* pixels, const platform::gdi::RgbQuad* palette, int count);
// Makes entry 0 pure black and the last entry pure white; 0 when both already were, else 1.
int EnsureBlackFirstWhiteLast(uint8_t* pixels, platform::gdi::RgbQuad* palette, uint32_t* counts, int* count);
// Makes the palette the working raster's colour table and rebuilds the logical palette.
void ApplyRasterColourTable(platform::gdi::DcHandle hdc, const platform::gdi::RgbQuad* palette, int count);

// The window-title helpers the colour code shares: "%s  -  %s (%d) >> %s" and the 24-bit form.
void SetIndexedColourTitle(int colours);
void SetTrueColourTitle();
