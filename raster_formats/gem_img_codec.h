// Monochrome GEM bit-image files (".img"): big-endian header words and coded scan lines.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/system/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DecodedRaster;

// The scan-line decoder: a vertical replication count outlives the call that read it.
struct ImgRowDecoder {
    int PatternLength = 1;
    int PendingRepeats = 0;
};

// Parses the header and leaves the reader at the scan lines. 0, -1 not an image it can describe.
[[nodiscard]] int ReadImgHeader(platform::system::ByteReader& in, DecodedRaster& raster,
                                ImgRowDecoder* decoder);
// Decodes one scan line into buffer (the previous line stays while a replication is pending).
// The bytes produced: length for a whole line, more when a code overran it, less when data ended.
int64_t DecodeImgRow(platform::system::ByteReader& in, ImgRowDecoder& decoder, uint8_t* buffer,
                     size_t length);
// Codes one row (already in file sense, 1 black) into target; the bytes produced, 0 when the
// target is too small.
size_t EncodeImgRow(const uint8_t* source, size_t length, uint8_t* target, size_t targetSize);

// Reads the GEM IMG file in `bytes` into the working raster. A RasterReadResult (raster_results.h).
[[nodiscard]] int ReadImgFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
// Writes the 1-bit working raster (or the Save Part As area). 0, -1, -2, -3, -4.
[[nodiscard]] int WriteImgFile();
