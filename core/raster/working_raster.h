// Making the working raster's section, blank rasters, and the colour services on its table.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Trunc(dpi x 39.37) in single precision, as the header's pels-per-metre fields hold it.
[[nodiscard]] int32_t DpiToPelsPerMeter(int dpi);

// Makes the section and RasterDC from the current BitMapInfo, replacing any previous pair.
// 0 on success; -3 when the section cannot be made (then no bitmap exists).
[[nodiscard]] int CreateRasterImageHandle(platform::gdi::DcHandle dc);

// Selects the old object back, deletes RasterDC and the section. Safe when there is none.
void ReleaseRasterImageHandle();

// A new white raster of that size and depth with NewRasterRequest's palette kind and DPI.
// 0 on success; -3 when the header or the section cannot be made; -2 when DecodedBuffer cannot.
[[nodiscard]] int CreateBlankRaster(platform::gdi::DcHandle dc, int width, int height, uint16_t bits,
                                    int nameIt);

// Adds into counts[entry] (room for 256) the pixels of the working raster using each entry.
void CountUsedPaletteColors(platform::gdi::DcHandle dc, int* counts, int colourCount);

// Index of the table entry nearest the colour; on equal distance the higher index wins.
[[nodiscard]] uint8_t FindNearestPaletteEntry(uint8_t red, uint8_t green, uint8_t blue,
                                              const platform::gdi::RgbQuad* table, int count);

// The 256 fixed colours of palette kind 3, red, green, blue.
extern const int16_t DefaultColourTable[256][3];
