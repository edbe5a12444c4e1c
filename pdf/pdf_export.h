// The PDF writer and reader where they meet the working raster, the drawing and the save and load
// dispatchers.
#pragma once

#include "pdf/pdf_images.h"
#include "platform/gdi/gdi_types.h"
#include "raster_formats/decoded_raster.h"

#include <string>

namespace pdf {

// Writes VectorFile.VectorFileName as a one-page PDF of the working raster, the drawing or both
// (the drawing over the image). (x0, y0)-(x1, y1) is the raster rectangle whose vectors are drawn.
// 0; -1 after a message (none when neither document is open). The old file survives any failure.
[[nodiscard]] int WritePdfFile(platform::gdi::DcHandle hdc, int x0, int y0, int x1, int y1, int includeRaster,
                               int includeVectors);

// Installs the raster save writer for ".pdf" and the vector save dispatcher's PDF entry.
void InstallPdfWriters();

// The biggest image of the page (0 the first) as a decoded image, with the resolution that puts
// it over the whole page. 0; -1 the file cannot be read (after *message); -4 the page holds no
// image that these decoders reach.
[[nodiscard]] int ReadPdfPageImage(const std::string& path, int pageIndex, PdfDecodedImage& image,
                                   double* xDpi, double* yDpi, std::string* message);
// The page's raster (its images painted where the page puts them, at the resolution of the finest)
// made the working raster. 0; negative after a message ("PDF file error"); -4 the page has no image.
[[nodiscard]] int LoadPdfRasterFile(platform::gdi::DcHandle dc, const std::string& path, int pageIndex);

// A page raster put in place of the working raster, its resolution taken. 0; -2 after a message.
[[nodiscard]] int AdoptPdfPageRaster(platform::gdi::DcHandle dc, DecodedRaster& raster);

// Reads the file and opens it as a PDF. 0; -8 encrypted, -1 unreadable or no PDF (both said).
[[nodiscard]] int OpenPdfFile(const std::string& path, PdfDocument& doc);

} // namespace pdf
