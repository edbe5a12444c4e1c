// Single-pixel reads, tests and writes on buffers laid out as the working raster.
#pragma once

#include <cstdint>

// Colour index that ClearRasterPixel and the tests treat as "a plain 24-bit colour".
constexpr int TrueColorIndex = 999;

// 1 when the pixel is ink for the current pass; sets LastTestedIndex and LastTestedColor.
[[nodiscard]] int TestRasterPixel(int x, int y, const uint8_t* bits);
// 0 outside ViewRect (nothing touched), else as TestRasterPixel.
[[nodiscard]] int TestRasterPixelInView(int x, int y, const uint8_t* bits);
// The pixel's colour index, or 999 for a plain 24-bit pixel; sets LastReadColor.
[[nodiscard]] int GetRasterPixel(int x, int y, const uint8_t* bits);
// 0 with LastReadColor 0 outside ViewRect, else as GetRasterPixel.
[[nodiscard]] int GetRasterPixelInView(int x, int y, const uint8_t* bits);
// Writes a colour index; returns 0. No bounds test: the caller passes a point of the image.
int PutRasterPixel(int x, int y, int index, uint8_t* bits);
// As PutRasterPixel inside the area ProcessViewOnly allows, nothing outside; returns 0.
int PutRasterPixelClipped(int x, int y, int index, uint8_t* bits);
// Writes the paper colour; returns 0.
int ClearRasterPixel(int x, int y, uint8_t* bits);
