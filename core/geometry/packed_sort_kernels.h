// The kernels of the packed sort, each sorting every chain of one gap; for core/geometry's packed
// sort files alone. A kernel runs only where the processor has what it is built for.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANTA_PACKED_SORT_AVX2 1
#endif

#ifdef MORVANTA_PACKED_SORT_AVX2
// Four chains at a time through windows of sorted elements in AVX2 registers.
void SortGapThroughWindowsAvx2(uint64_t* word, int count, int gap, int keyShift);
// Eight chains at a time through windows in AVX-512 registers; false, nothing done, for the gaps
// of 4 to 7, which have too few chains for eight lanes and too many to cut each into eighths.
[[nodiscard]] bool SortGapThroughWindowsAvx512(uint64_t* word, int count, int gap, int keyShift);
#endif
