// The TIFF reader and writer with GeoTIFF keys, and the TIFF library's message hooks.
#pragma once

#include "platform/gdi/gdi_types.h"

struct tiff;

// Reads page TiffPageIndex of RasterFileName (-1: count the pages first). Reader codes.
[[nodiscard]] int ReadTiffFile(platform::gdi::DcHandle dc);
// Writes the working raster (or the Save Part As area) to RasterSaveName with the compression of
// RasterSaveType. 0, -2 no memory, -3 a row could not be coded, -4 the file could not be written.
[[nodiscard]] int WriteTiffFile();

void ReadGeoTiffKeys(struct tiff* tif);
void WriteGeoTiffKeys(struct tiff* tif);

// Routes the library's warnings and errors to message boxes, gated by the warning settings.
void InstallTiffMessageHandlers();

// The TIFF compression written for a save type (0 as loaded; 1 none for the default).
int CompressionForSaveType(int saveType);

inline constexpr const char* TiffDescriptionText = "TIFF raster file written by Morvanta";
