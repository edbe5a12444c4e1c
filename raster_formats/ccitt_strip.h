// CCITT Group 4 strips coded and decoded by the TIFF library, through a TIFF built in memory
// around the strip, for the formats that store bare Group 4 data (CALS, CIT).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the decoder found wrong with the data: rows it could not decode and rows it decoded only
// after complaining (the data ended or held a bad code), with its first complaint.
struct Group4DecodeReport {
    int64_t FailedRow = -1; // the row that did not decode (decoding stops there)
    int64_t DamagedRows = 0;
    int64_t FirstDamagedRow = -1;
    std::string Text;
};

// Decodes `height` rows of `width` pixels (photometric 0: a 0 bit is white). fillOrder 2 when
// the data hold the least significant bit first. Each row (rowBytes = (width + 7) / 8 bytes) is
// handed to onRow with its number and whether the decoder complained about it; onRow returns
// false to stop early. 0 all rows decoded or stopped; -1 the coder failed to start; -4 a row did
// not decode. The report, when given, says what was wrong.
[[nodiscard]] int DecodeGroup4Strip(
    const uint8_t* data, size_t size, uint32_t width, uint32_t height, int fillOrder,
    const std::function<bool(uint32_t row, const uint8_t* bits, bool damaged)>& onRow,
    Group4DecodeReport* report = nullptr);

// Codes `height` rows given by rowAt (rowBytes each, photometric 0) into *out. 0, or -3 when the
// coder refused a row.
[[nodiscard]] int EncodeGroup4Strip(uint32_t width, uint32_t height, int fillOrder,
                                    const std::function<const uint8_t*(uint32_t row)>& rowAt,
                                    std::vector<uint8_t>* out);
