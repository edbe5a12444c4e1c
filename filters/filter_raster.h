// What the neighbourhood filters ask of the working raster: its size, depth and colours, grey
// levels, and scratch buffers that are refused rather than thrown when memory runs out.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/system/huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace filters {

[[nodiscard]] int ImageWidth();
[[nodiscard]] int ImageHeight();
[[nodiscard]] int ImageBits();
[[nodiscard]] int64_t ImageBytes(); // stride x height
// A 24-bit raster whose pixels are their own colours (no colour table).
[[nodiscard]] bool PlainTrueColour();
// The colour of a table entry; black for an index beyond the table.
[[nodiscard]] platform::gdi::ColorRef EntryColour(int index);
// The colour the drawing colour stands for (an entry, or the current colour for 999).
[[nodiscard]] platform::gdi::ColorRef DrawColourValue();

// The grey level 0.2989 R + 0.587 G + 0.114 B of a colour, as a real and truncated.
[[nodiscard]] double GreyOf(platform::gdi::ColorRef colour);

// A grey level per pixel of the pixel rows (same layout as the raster), row by row: the colour of
// a plain 24-bit pixel, else of its table entry (a 24-bit raster with a table: the last entry equal
// to the pixel, 0 when none). `out` holds ImageWidth() values.
void GreyRow(const uint8_t* bits, int y, double* out);

// A zero-filled buffer of n elements, or null when it cannot be had (no exception leaves).
template <typename T>
std::unique_ptr<T[]> TryAllocate(int64_t n) {
    if (n <= 0 || uint64_t(n) > uint64_t(SIZE_MAX) / sizeof(T)) return nullptr;
    static_assert(std::is_trivially_default_constructible_v<T>);
    // Left untouched until the pages are advised, then zeroed as a value-initialised array is.
    T* p = new (std::nothrow) T[size_t(n)];
    if (p == nullptr) return nullptr;
    platform::system::AdviseHugePages(p, size_t(n) * sizeof(T));
    std::fill_n(p, size_t(n), T{});
    return std::unique_ptr<T[]>(p);
}

// Frees and allocates FilterBuffers.RasterWorkCopy anew and copies the raster into it; null when
// it cannot be had (the raster is untouched then).
[[nodiscard]] uint8_t* RenewRasterWorkCopy();

// Rows: the pixel row y of a raster-shaped block.
[[nodiscard]] inline uint8_t* RowOf(uint8_t* bits, int64_t stride, int y) {
    return bits + stride * int64_t(y);
}

// Fills the pixel rows with byte 255: white in 1- and 24-bit rasters, the highest index otherwise.
void FillWithWhiteBytes(uint8_t* bits);
// Writes black at the pixel: index 0, in a 24-bit raster with a table the colour of entry 0,
// (0, 0, 0) in a plain 24-bit raster.
void PutBlack(int x, int y, uint8_t* bits);

} // namespace filters
