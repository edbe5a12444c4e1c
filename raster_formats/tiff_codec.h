// The TIFF reader and writer with GeoTIFF keys. The library's messages go to a log kept with each
// handle (tiff_messages.h), never through its process-wide handlers.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <string>

// Reads page TiffPageIndex of RasterFileName (-1: count the pages first). A RasterReadResult
// (raster_results.h): 0, -1, -2, -3 or -5. The page chain is walked (and TiffPageCount set) on
// the first read of a load, when TiffPageCount is 0.
[[nodiscard]] int ReadTiffFile(platform::gdi::DcHandle dc);
// Writes the working raster (or the Save Part As area) to RasterSaveName with the compression of
// RasterSaveType. 0, -2 no memory, -3 a row could not be coded, -4 the file could not be written.
[[nodiscard]] int WriteTiffFile();

// The pages of the TIFF file at path as far as its chain holds; 0 when it is no TIFF file (or no
// regular file). Nothing is shown.
[[nodiscard]] int TiffFilePageCount(const std::string& path);

// The TIFF compression written for a save type (0 as loaded; 1 none for the default).
int CompressionForSaveType(int saveType);

inline constexpr const char* TiffDescriptionText = "TIFF raster file written by Morvanta";
