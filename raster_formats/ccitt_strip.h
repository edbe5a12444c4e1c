// CCITT Group 4 strips coded and decoded by the TIFF library, through a TIFF built in memory
// around the strip, for the formats that store bare Group 4 data (CALS, CIT).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Decodes `height` rows of `width` pixels (photometric 0: a 0 bit is white). fillOrder 2 when
// the data hold the least significant bit first. Each row (rowBytes = (width + 7) / 8 bytes) is
// handed to onRow with its number; onRow returns false to stop early.
// 0 all rows decoded or stopped; -1 the coder failed to start; -4 a row did not decode (its
// number in *failedRow).
[[nodiscard]] int DecodeGroup4Strip(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                    int fillOrder,
                                    const std::function<bool(uint32_t row, const uint8_t* bits)>& onRow,
                                    uint32_t* failedRow = nullptr);

// Codes `height` rows given by rowAt (rowBytes each, photometric 0) into *out. 0, or -3 when the
// coder refused a row.
[[nodiscard]] int EncodeGroup4Strip(uint32_t width, uint32_t height, int fillOrder,
                                    const std::function<const uint8_t*(uint32_t row)>& rowAt,
                                    std::vector<uint8_t>* out);
