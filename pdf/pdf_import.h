// One PDF page read into the program: a measuring pass over its images decides the page raster's
// resolution and depth, then a drawing pass puts its paths and texts into the vector work file and
// paints its images onto the page raster, each where its matrix puts it.
#pragma once

#include "pdf/pdf_content.h"
#include "pdf/pdf_images.h"
#include "platform/gdi/gdi_types.h"
#include "raster_formats/decoded_raster.h"

#include <cfloat>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// What the measuring pass learns of a page's images.
struct PdfImageStats {
    double smallestX = DBL_MAX, smallestY = DBL_MAX; // fewest points per image pixel along each image axis
    int deepest = 1;                                 // bits per pixel of the deepest image
    int placed = 0;                                  // images met
    std::vector<platform::gdi::RgbQuad> palette;     // the page palette: black and white, then the images' colours
    bool mergeable = false;                          // every image so far below 24 bits and its colours fit
    bool stencilSeen = false;
};

// A page as read.
struct PdfPageRead {
    std::unique_ptr<DecodedRaster> raster; // the page raster (none when no image was painted or none asked)
    double scale = 1;                      // raster pixels per point
    int dpi = 72;
    double width = 0, height = 0;          // the page in raster pixels, turned by /Rotate
    int rotate = 0;
    PdfImageStats stats;
    PdfContentReport report;
    int imagesRefused = 0; // images whose dictionary or data could not be read
};

// Whether our own PDF writer made the file: the first line that names a "/Creator" names ours.
// The texts of another program's file are filed a pixel smaller.
[[nodiscard]] bool IsOwnPdfFile(std::string_view bytes);

// Reads the page (0 the first). With wantVectors its paths and texts are appended to the vector
// work file; with wantRaster its images are painted onto out.raster. 0; -1 after a message (the
// drawing as it was); -10 the page raster could not be allocated (nothing shown yet).
// extraTurn (0, 90, 180, 270) turns the page further clockwise, after its own /Rotate.
[[nodiscard]] int ReadPdfPage(PdfDocument& doc, size_t pageIndex, platform::gdi::DcHandle dc, bool wantRaster,
                              bool wantVectors, PdfPageRead& out, int extraTurn = 0);

// Paints a decoded image onto the canvas: `toRaster` maps the image's unit square (row 0 at v = 1)
// onto canvas pixels; a pixel is painted when its centre falls inside. A stencil paints `fill`
// where its samples are 0 and leaves the rest. Indexed canvases take the nearest entry of their
// table (an exact one when there is).
void PaintPdfImage(const PdfDecodedImage& image, const PdfMatrix& toRaster, bool stencil, platform::gdi::ColorRef fill,
                   DecodedRaster& canvas);

} // namespace pdf
