// PNG files through libpng: every colour type read into a 1, 4, 8 or 24-bit raster, palette and
// RGB images written with the user's compression level, row filters and interlacing.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/dialog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the PNG data in `bytes` (which may carry a 128-byte header in front) into the working
// raster. A RasterReadResult (raster_results.h): 0, -3 the library's structures could not be
// had; or kRasterUnlistedFailure refused or damaged (reported).
[[nodiscard]] int ReadPngFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
// Offset of the PNG signature in the data: 0, 128 behind a header, or -1 when it is not a PNG.
int CheckPngSignature(const std::vector<uint8_t>& bytes);
// Widens a row of `width` 2-bit pixels to 4-bit pixels in place, working from the end.
void TransformPngRow(uint8_t* row, int width);

// Writes the working raster to RasterSaveName. 0 (also when a Save Part As is refused, reported),
// -2 the library's structures could not be had, -4 the file could not be written,
// kRasterUnlistedFailure refused.
[[nodiscard]] int WritePngFile();

intptr_t PngCompressionDlgProc(platform::ui::WindowHandle dialog, unsigned message,
                               platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
intptr_t PngFiltersDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                           platform::ui::LPARAM lParam);
