// The one-page PDF 1.3 writer: the file structure (Info, Catalog, page tree, page, cross-reference
// table and trailer, every structure line ended by CR), the raster page's image XObject (Group 4
// for 1-bit rasters, Flate for deeper ones, DCT for very large colour rasters) and the drawing's
// font and form objects around a content stream made elsewhere.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

// The raster to embed, laid out as the working raster: rows top first at `stride` bytes, 24-bit
// pixels blue, green, red; 1-, 4- and 8-bit pixels index `palette`.
struct PdfRasterSource {
    int64_t width = 0;
    int64_t height = 0;
    int bits = 0;
    const uint8_t* pixels = nullptr;
    int64_t stride = 0;
    std::vector<platform::gdi::RgbQuad> palette;
    double xDpi = 72;
    double yDpi = 72;
};

struct PdfInfoTexts {
    std::string creator = "Morvanta";
    std::string producer = "Morvanta - Tarnwell Ltd";
    std::string title = "Morvanta PDF Image";
    std::string author, subject, keywords;
    std::string creationDate; // "yymmddhhmmss"; empty: now, local time
};

// Colour rasters with more image bytes than this go in as JPEG.
inline constexpr uint64_t kPdfJpegThresholdBytes = 104'857'600;

// The encoded image of a raster page.
struct PdfEncodedImage {
    int compression = 1; // TIFF numbers: 4 Group 4, 8 Flate, 7 DCT
    int bitsPerComponent = 8;
    bool trueColour = false;
    bool indexed = false;
    std::vector<uint8_t> palette; // indexed: r, g, b per entry
    std::string data;
};
// 0; -1 the raster cannot be encoded (the message says why).
[[nodiscard]] int EncodePdfRasterImage(const PdfRasterSource& raster, int jpegQuality, PdfEncodedImage& out,
                                       std::string* message);

struct PdfPageRequest {
    const PdfRasterSource* raster = nullptr;    // null: no raster on the page
    const std::string* vectorContent = nullptr; // the drawing's content stream, null: none
    double pageWidth = 612;                     // points
    double pageHeight = 792;
    PdfInfoTexts info;
    int jpegQuality = 75;
};
// The whole file in memory. 0; -1 after *message.
[[nodiscard]] int BuildPdfFile(const PdfPageRequest& request, std::string& out, std::string* message);
// Writes it to path through the atomic writer: the old file survives any failure. 0; -1.
[[nodiscard]] int WritePdfBytes(const std::string& path, const std::string& bytes);

// "%g" of a value, as every number of the file structure and content is printed.
std::string PdfNumber(double value);

} // namespace pdf
