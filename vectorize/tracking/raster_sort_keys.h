// The raster sort's words, each a point's raster-order key and its number, and the kernels that
// make them and take them apart four at a time where the processor has AVX2.
#pragma once

#include "core/geometry/packed_sort.h"

#include <cstdint>

// A point's raster-order key and its number in one word: the row's and the column's low 16 bits
// above, the number below. Rows then columns order the words' upper halves as RasterOrderKey
// orders its keys, so sorting words by their upper halves exchanges exactly what the key sort
// exchanges, moving one word instead of a key and an order entry.
inline uint64_t RasterSortPackedKey(double u, double v, int number) {
    return uint64_t(RasterLow16Bits(u)) << 48 | uint64_t(RasterLow16Bits(v)) << 32 | uint32_t(number);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANTA_RASTER_SORT_AVX2 1
// RasterSortPackedKey of points 1, 2, ... four at a time, up to the last whole four; the number of
// the first point left. The processor must have AVX2.
int PackRasterKeysFourAtATime(uint64_t* word, const double* u, const double* v, int count);
// The keys and point numbers of sorted words 1, 2, ... four at a time, up to the last whole four;
// the number of the first word left. The processor must have AVX2.
int UnpackRasterKeysFourAtATime(const uint64_t* sorted, int count, double* key, int* number);
#endif
