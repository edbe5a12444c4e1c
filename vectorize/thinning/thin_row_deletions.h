// The word rule over a run of a row's words: one word at a time, and four at a time on AVX2. The
// rows have a zero word each side, so neither form tests the row's ends.
#pragma once

#include "vectorize/thinning/thin_word_rule.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANTA_THIN_AVX2 1
#endif

// The west and east neighbours of the 64 pixels of word w.
inline uint64_t WestOf(const uint64_t* row, size_t w) {
    return (row[w] << 1) | (row[w - 1] >> 63);
}
inline uint64_t EastOf(const uint64_t* row, size_t w) {
    return (row[w] >> 1) | (row[w + 1] << 63);
}

// The deletions of sub-pass subPass of the words from .. to - 1 of row cur (up and down the rows
// above and below it) into gone, one word at a time.
template <int subPass>
void RowDeletionsOneWordAtATime(const uint64_t* up, const uint64_t* cur, const uint64_t* down, size_t from,
                                size_t to, uint64_t* gone) {
    for (size_t w = from; w < to; ++w)
        ThinWordDeletions<subPass>(gone[w], cur[w], up[w], EastOf(up, w), EastOf(cur, w), EastOf(down, w),
                                   down[w], WestOf(down, w), WestOf(cur, w), WestOf(up, w));
}

// Whether the processor has AVX2 (asked once); RowDeletionsFourAtATime needs it.
inline bool ThinRowsHaveAvx2() {
#ifdef MORVANTA_THIN_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

#ifdef MORVANTA_THIN_AVX2
// RowDeletionsOneWordAtATime of sub-pass subPass (0 to 3) four words at a time on the vector unit,
// the words past the last whole four one at a time. The processor must have AVX2.
void RowDeletionsFourAtATime(int subPass, const uint64_t* up, const uint64_t* cur, const uint64_t* down,
                             size_t from, size_t to, uint64_t* gone);
#endif
