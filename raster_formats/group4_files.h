// CALS type 1 and CIT files: their headers, with Group 4 data coded by the TIFF library.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <string>
#include <vector>

class DecodedRaster;

// Header parsers fill the raster's header; 0, -1 refused (after their message), -2 no memory.
[[nodiscard]] int ParseCalsHeader(const std::vector<uint8_t>& bytes, DecodedRaster& raster);
[[nodiscard]] int CheckCitHeader(const std::vector<uint8_t>& bytes, DecodedRaster& raster);
// The 2048-byte CALS header and the two 512-byte CIT blocks for the working raster (coded width
// rounded up to a multiple of 8).
std::string BuildCalsHeader(int codedWidth, int height, int dpi);
std::vector<uint8_t> BuildCitHeader(int codedWidth, int height, int dpi);

// A RasterReadResult (raster_results.h); `bytes` is the whole file RasterFileName.
[[nodiscard]] int ReadCalsFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
[[nodiscard]] int ReadCitFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
// Write RasterSaveName; 0, or -1 after a message (the old file is kept).
[[nodiscard]] int WriteCalsFile();
[[nodiscard]] int WriteCitFile();

inline constexpr const char* CalsDescriptionText = "CALS raster file written by Morvanta";
inline constexpr const char* CitDescriptionText = "CIT raster file written by Morvanta";
