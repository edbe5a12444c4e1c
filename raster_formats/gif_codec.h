// GIF files: our own reader (GIF87a and GIF89a, first image, interlaced or not) and writer
// (GIF87a, one image, 256-entry colour table, optionally interlaced), both with LZW of their own.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <vector>

// Reads the first image into an 8-bit working raster. A RasterReadResult (raster_results.h):
// 0; -1 not a GIF, or refused at its start
// (reported); kGifReadIsPng (-2) the data are a PNG file (reported, nothing read); 1 a fatal error while
// decoding (reported).
[[nodiscard]] int ReadGifFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);

// Writes the 1, 4 or 8-bit working raster (or the Save Part As area) to RasterSaveName, interlaced
// when GifInterlace is set. 0, -1 no row buffer (reported), -3 no raster to write, -4 the file
// could not be written, 1 a fatal error (reported).
[[nodiscard]] int WriteGifFile();

