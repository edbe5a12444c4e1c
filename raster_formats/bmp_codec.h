// The byte-order functions of the raster file headers and the BMP reader and writer.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"

#include <cstdint>
#include <vector>

// 16- and 32-bit header values in the order RasterByteOrder selects.
uint16_t ReadRasterWord(platform::system::ByteReader& in);
uint32_t ReadRasterLong(platform::system::ByteReader& in);
void WriteRasterWord(platform::system::AtomicFileWriter& out, uint16_t value);
void WriteRasterLong(platform::system::AtomicFileWriter& out, uint32_t value);

class DecodedRaster;

struct BmpLayout {
    uint32_t DataOffset = 0;
    int StoredTopDown = 0;
    int InvertPixels = 0;
    int SourceBits = 0; // bits per pixel in the file (32 becomes 24 in the raster)
    uint32_t Compression = 0; // 0 plain rows, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t Masks[3] = {0xFF0000u, 0xFF00u, 0xFFu}; // red, green, blue of a 32-bit pixel
};

// Parses the file and information headers into the raster's header and table. 0, -1 not a BMP
// this reader takes (or sizes the file cannot hold), -2 no memory.
[[nodiscard]] int ReadBmpHeader(platform::system::ByteReader& in, DecodedRaster& raster, BmpLayout* layout);
// Reads the BMP file in `bytes` (the file RasterFileName) into the working raster. A
// RasterReadResult (raster_results.h).
[[nodiscard]] int ReadBmpFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);

// Writes the 14-byte file header, the 40-byte information header and the colour table. 0 or -2.
[[nodiscard]] int WriteBmpHeader(platform::system::AtomicFileWriter& out);
// Writes the working raster (or the Save Part As area) to RasterSaveName. 0, -2, -3, -4.
[[nodiscard]] int WriteBmpFile();
