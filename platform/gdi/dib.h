// Device-independent bitmap sections and memory device contexts. Row 0 of every section is the
// top row in memory whatever the sign of biHeight; rows are padded to 4 bytes; 1-bit rows hold
// the leftmost pixel in the most significant bit, 4-bit rows the left pixel in the high nibble,
// 24-bit pixels are blue, green, red.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstddef>
#include <cstdint>

namespace platform::gdi {

// Bytes per row: bits per pixel times width rounded up to 32 bits, in 64-bit arithmetic.
constexpr uint64_t DibStride(uint64_t width, uint64_t bitsPerPixel) { return ((bitsPerPixel * width + 31) & ~uint64_t(31)) / 8; }

// The largest pixel block a section may have: what biSizeImage (32 bits) can describe.
constexpr uint64_t MaxDibImageBytes = 0xFFFFFFFFull;

// Makes a section of biBitCount 1, 4, 8, 24 or 32 with the header's size and colour table
// (entries beyond the table are black). Its pixels start zeroed; *bits receives them.
// Fails (null handle, *bits null) on a bad header or when the pixels would not fit.
BitmapHandle CreateDibSection(DcHandle dc, const BitmapInfoBlock& info, uint8_t** bits);

// The pixels, header and table of a section, or nullptr for a handle that is not one.
uint8_t* GetDibBits(BitmapHandle bitmap);
const BitmapInfoBlock* GetDibInfo(BitmapHandle bitmap);
// Replaces entries of a section's colour table (the pixels keep their indices); returns the count set.
int SetDibColorTable(DcHandle dc, uint32_t start, uint32_t count, const RgbQuad* colors);
// Row stride of a section in bytes (0 for a handle that is not one).
uint32_t GetDibStride(BitmapHandle bitmap);
// Pixel x of a row of a section of the given depth: the colour index, or b | g << 8 | r << 16 at 24
// and 32 bits. Every reader of packed rows goes through this one, so the bit order lives in one place.
[[nodiscard]] uint32_t ReadRowPixel(const uint8_t* row, int32_t x, int bits);

// A memory device context. Its default bitmap is a 1 x 1 monochrome one, as the drawing code expects
// when it selects its own section in and the default back out.
DcHandle CreateCompatibleDc(DcHandle reference);
bool DeleteDc(DcHandle dc);

// Selecting an object returns the one of the same kind it replaced (null handle on failure).
BitmapHandle SelectObject(DcHandle dc, BitmapHandle bitmap);
GdiObject SelectObject(DcHandle dc, GdiObject object);
// The object of a kind currently selected (bitmap only in this header; pens and brushes with the painter).
BitmapHandle GetCurrentBitmap(DcHandle dc);

// Deletes any object. A bitmap still selected into a context is not deleted (false), as on Windows.
bool DeleteObject(GdiObject object);

// Counts of live objects, for tests that check nothing leaks.
size_t LiveObjectCount();
size_t LiveDcCount();

} // namespace platform::gdi
