// Bilevel images of JBIG (T.82, through JBIG-KIT) and JBIG2 (through jbig2dec).
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <vector>

// Reads plane 0 of the JBIG data in `bytes` into a 1-bit working raster. A
// RasterReadResult (raster_results.h): 0, -1 refused (reported).
[[nodiscard]] int ReadJbigFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);

// Reads the JBIG2 data in `bytes` (a file with its header, or embedded segments as a PDF holds
// them, after the globals of PdfImageExchange when present); the last page stays in the raster.
// 0, -1 refused (reported), as RasterReadResult.
[[nodiscard]] int ReadJbig2File(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
