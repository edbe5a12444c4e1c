// JPEG 2000 codestreams and JP2 files read through OpenJPEG, in the normal, header-only and
// pass-through modes of the PDF code.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <vector>

struct opj_image;

// Reads the data in `bytes` (named by RasterFileName, decoder chosen by RasterTypeTag or by the
// data's own signature) into an 8-bit grey or 24-bit working raster. A
// RasterReadResult (raster_results.h): 0, -1 refused (reported).
[[nodiscard]] int ReadJpeg2000File(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
