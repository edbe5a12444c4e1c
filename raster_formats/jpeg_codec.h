// JPEG files through libjpeg: the reader (normal, header-only and pass-through modes for the PDF
// code) and the writer at the quality the user chose, with the dialog that sets it.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/dialog.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct jpeg_compress_struct;

// Reads the JPEG data in `bytes` into the working raster, or (PdfImageExchange) only its size, or
// its decoded rows into the pass-through output. A RasterReadResult (raster_results.h): 0, -1
// refused (reported).
[[nodiscard]] int ReadJpegFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);

// Codes the working raster (or the Save Part As area) as JPEG onto an open stream; in PDF mode the
// stream positions of the data go to ImageInfo. 0, -1 reported.
[[nodiscard]] int WriteJpegStream(FILE* out);
// Writes RasterSaveName through a temporary file. 0, -1 reported, -4 the file could not be written.
[[nodiscard]] int WriteJpegFile();

// Describes the image a compressor is about to code in ImageInfo.
void FillInfoFromJpeg(const jpeg_compress_struct& compressor);

intptr_t JpegQualityDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                            platform::ui::LPARAM lParam);
