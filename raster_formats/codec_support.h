// Helpers the PCX, GEM IMG, JPEG, GIF and PNG codecs share: the rows a writer takes from the
// working raster, pixel indexes of packed rows, and the bound on what a compressed file can hold.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The rows a writer writes: `Height` rows from SavePartTop, `RowBytes` bytes each from
// SavePartLeftByte (the whole image unless a Save Part As area is set).
struct RasterSaveArea {
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    size_t RowBytes = 0;
    const uint8_t* First = nullptr;
    int64_t Stride = 0;
    const uint8_t* Row(int r) const { return First + int64_t(r) * Stride; }
};
// False when there is no raster or the area does not lie inside its section.
[[nodiscard]] bool GetRasterSaveArea(RasterSaveArea* area);

// The colour index of pixel x of a packed row of 1, 4 or 8 bits (most significant bits first).
inline int PackedPixelIndex(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Number of colour-table entries a writer should take: the colours used, at most the table's
// size and 2^bits.
int SaveColourCount();

// True when `decodedBytes` could come out of `inputBytes` of data at no more than `ratio` bytes
// per input byte (plus a small allowance): a header that claims more is hostile or truncated.
[[nodiscard]] bool FitsCompressionRatio(uint64_t decodedBytes, uint64_t inputBytes, uint64_t ratio);

// Tells the user that the file being loaded (RasterFileName) is damaged or cut short: its name,
// what the decoder found and what became of the image (kept as far as it could be read, or not
// loaded; or the consequence given). The warning icon makes an unattended run count the load as
// failed.
void ReportDamagedRasterFile(std::string problem, bool imageKept);
void ReportDamagedRasterFile(std::string problem, const char* consequence);
// The same for a run-length file whose data end before row `lastRow`: rows firstMissing to
// lastRow (0-based, in file order) were not in the file.
void ReportMissingRows(int firstMissing, int lastRow);
