// A strict decoder of CCITT fax data (one-dimensional modified Huffman, mixed modified READ and
// Group 4) with the parameters of PDF's CCITTFaxDecode filter. It stops at the first coding error
// and says what it met, so that the caller can hand the same data to the TIFF library's more
// forgiving codec.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

struct CcittParameters {
    int k = 0; // below 0 Group 4, 0 one-dimensional, above 0 mixed with a tag bit before each row
    bool encodedByteAlign = false;
    bool endOfLine = false;
    bool endOfBlock = true;
    bool blackIs1 = false;
    int64_t columns = 1728;
    int64_t rows = 0;
};

// Decodes up to `rows` rows of (columns + 7) / 8 bytes each into *out, the leftmost pixel in the
// most significant bit, a white pixel a 1 bit (every byte inverted when blackIs1), unused low bits
// of a row 0 before the inversion. Rows the data do not reach are white. 0 decoded (*rowsDecoded
// says how many rows the data held); -6 a coding error, with the decoder's complaints in
// *warnings ("(Tiff Warning) ..."); -2 too large.
[[nodiscard]] int DecodeCcittStrict(std::string_view data, const CcittParameters& parameters,
                                    std::vector<uint8_t>& out, int64_t* rowsDecoded,
                                    std::vector<std::string>* warnings);

} // namespace pdf
