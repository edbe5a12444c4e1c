// The general stream filters of PDF: Flate (with the PNG and TIFF predictors), LZW, ASCIIHex,
// ASCII85 and RunLength. Every decoder stops at an output limit, so a stream that claims or
// expands to more than its reader wants is cut, never written past a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// The parameters of a predictor, as /DecodeParms gives them.
struct PdfPredictorParams {
    int columns = 1;
    int predictor = 1;
    int colors = 1;
    int bitsPerComponent = 8;
};

// Largest decoded stream the reader makes when no smaller limit applies (content, object and
// cross-reference streams).
inline constexpr size_t kPdfDefaultDecodeLimit = size_t(256) << 20;

// Inflates a zlib stream. 0 complete; 1 the data ended early or were damaged after some output
// (what was decoded is kept); 2 the output reached the limit and was cut; -3 nothing usable.
[[nodiscard]] int InflatePdfData(std::string_view in, size_t limit, std::string& out);
// Undoes a TIFF (2) or PNG (10..15) predictor. False for impossible parameters.
[[nodiscard]] bool DecodePdfPredictor(const PdfPredictorParams& params, std::string_view in, size_t limit,
                                      std::string& out);
// LZW with the early-change rule given (1 by default in PDF). False on a bad code after no output.
[[nodiscard]] bool DecodeLzwData(std::string_view in, int earlyChange, size_t limit, std::string& out);
[[nodiscard]] bool DecodeRunLengthData(std::string_view in, size_t limit, std::string& out);
// The text filters: the decoded length, 0 on an error (then *message says what; out holds what was
// decoded before it).
[[nodiscard]] size_t DecodeAscii85Stream(std::string_view in, size_t limit, std::string& out,
                                         std::string* message = nullptr);
[[nodiscard]] size_t DecodeAsciiHexStream(std::string_view in, size_t limit, std::string& out,
                                          std::string* message = nullptr);
// The byte of two hexadecimal digits; a blank counts as 0, any other character as 0 too.
[[nodiscard]] int HexPairValue(char high, char low);

// Encodes with zlib at the level given (the writer's Flate streams). False when zlib refuses.
[[nodiscard]] bool DeflatePdfData(std::string_view in, int level, std::string& out);

} // namespace pdf
