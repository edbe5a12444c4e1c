// Image XObjects and inline images of a PDF: the image dictionary read into a description, the
// stream decoded through its filters (Flate, LZW, RunLength, the text filters, DCT, JPX, CCITT
// fax, JBIG2) and the samples turned into a 1-bit, 8-bit or 24-bit image. Every size is checked
// in 64 bits before anything is allocated, and decoded data beyond the image are cut.
#pragma once

#include "pdf/pdf_document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

// Largest image taken, in pixels and in decoded bytes.
inline constexpr int64_t kPdfMaxImageSide = 1 << 20;
inline constexpr uint64_t kPdfMaxImageBytes = uint64_t(1) << 31;

// What an image dictionary says, the fields the decoders work from.
struct PdfImageInfo {
    int64_t width = 0;
    int64_t height = 0;
    int bitsPerComponent = 8;
    int components = 1; // of the colour space (of its base for Indexed)
    enum class Space { Gray, Rgb, Cmyk, Indexed, Separation } space = Space::Gray;
    bool imageMask = false;      // a stencil: sample 0 paints unless /Decode is [1 0]
    bool invert = false;         // /Decode reverses the first component's range
    std::vector<uint8_t> lookup; // Indexed: (hival + 1) entries of the base space's components
    int hival = 0;
    int baseComponents = 3; // Indexed: of the base space
    bool baseCmyk = false;
    std::vector<std::string> filters; // in the order applied
    // CCITT parameters
    int ccittK = 0;
    bool encodedByteAlign = false;
    bool endOfLine = false;
    bool endOfBlock = true;
    bool blackIs1 = false;
    int64_t ccittColumns = 1728;
    PdfObject jbig2Globals;
    PdfObject dict; // the dictionary read, whose filters and parameters the decoding follows
};

// A decoded image: rows top first, each (width x bits + 7) / 8 bytes, no padding. 24-bit pixels
// are red, green, blue. 1-bit and 8-bit images carry their colours in `palette` (r, g, b triples);
// a 1-bit image's entry 0 is black and entry 1 white.
struct PdfDecodedImage {
    int64_t width = 0;
    int64_t height = 0;
    int bits = 0; // 1, 8 or 24
    std::vector<uint8_t> palette;
    std::vector<uint8_t> pixels;
    bool damaged = false; // the data ended early or a decoder complained; missing rows are white
    size_t RowBytes() const { return size_t((width * bits + 7) / 8); }
};

// Reads the image dictionary (of an XObject stream, or an inline image's dictionary with its
// abbreviations). 0; -1 not an image or a reference that cannot be followed; -9 an unknown or
// unsupported filter or colour space. *message says why.
[[nodiscard]] int ReadPdfImage(PdfDocument& doc, const PdfObject& dict, PdfImageInfo& info,
                               std::string* message = nullptr);
// Decodes the image's data (the stream's raw bytes for an XObject) into *out. 0; -2 no memory or
// too large; -3 the data decode to nothing; -6 an image codec failed.
[[nodiscard]] int DecodePdfImage(PdfDocument& doc, const PdfImageInfo& info, std::string_view raw,
                                 PdfDecodedImage& out, std::string* message = nullptr);

// CMYK (0..255 each) to red, green and blue, by the reader's rule: all 255 white, C = M = Y = 0
// with K = 255 black, otherwise each colour = (1 - (k + (1 - k) x c)) x 255 + 0.5, capped.
void CmykToRgb(int c, int m, int y, int k, uint8_t* rgb);

// CCITT fax data decoded into rows of (columns + 7) / 8 bytes in PDF's sense (a 0 bit is black
// unless blackIs1): by the strict decoder, and after its first coding error (whose complaints are
// shown when TIFF warnings are on) by the TIFF library's fax codecs. 0; -6 both refused the data.
[[nodiscard]] int DecodeCcittImage(std::string_view data, const PdfImageInfo& info,
                                   std::vector<uint8_t>& rows, bool* damaged);

} // namespace pdf
