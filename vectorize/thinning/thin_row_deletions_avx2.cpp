// The word rule over a run of a row's words four at a time on AVX2.
#include "vectorize/thinning/thin_row_deletions.h"

#ifdef MORVANTA_THIN_AVX2
#include <immintrin.h>

namespace {

// Turns a run-time sub-pass number into a compiled form of the word rule and runs it over blocks
// of four words, leaving the rest to the one-word loop. Loads are unaligned because the neighbour
// words are read one word to either side of the block.
__attribute__((target("avx2"))) inline __m256i ThinLoad4(const uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// WestOf and EastOf of the words from row, four at a time.
__attribute__((target("avx2"))) inline __m256i ThinWest4(const uint64_t* row) {
    // Bit 63 of each preceding word becomes bit 0 here, so row[-1] must be readable.
    return _mm256_or_si256(_mm256_slli_epi64(ThinLoad4(row), 1), _mm256_srli_epi64(ThinLoad4(row - 1), 63));
}
__attribute__((target("avx2"))) inline __m256i ThinEast4(const uint64_t* row) {
    return _mm256_or_si256(_mm256_srli_epi64(ThinLoad4(row), 1), _mm256_slli_epi64(ThinLoad4(row + 1), 63));
}

template <int subPass>
__attribute__((target("avx2"))) void RowDeletionsOfFour(const uint64_t* up, const uint64_t* cur,
                                                        const uint64_t* down, size_t from, size_t to,
                                                        uint64_t* gone) {
    size_t w = from;
    // With from 1 and to 11, blocks start at 1 and 5; words 9 and 10 go to the one-word loop.
    for (; w + 4 <= to; w += 4) {
        const __m256i c = ThinLoad4(cur + w);
        // Only ink in c can be deleted, so four blank words give zero; they are still stored,
        // since gone may hold old values.
        if (_mm256_testz_si256(c, c)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(gone + w), c);
            continue;
        }
        __m256i g;
        ThinWordDeletions<subPass>(g, c, ThinLoad4(up + w), ThinEast4(up + w), ThinEast4(cur + w),
                                   ThinEast4(down + w), ThinLoad4(down + w), ThinWest4(down + w),
                                   ThinWest4(cur + w), ThinWest4(up + w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gone + w), g);
    }
    RowDeletionsOneWordAtATime<subPass>(up, cur, down, w, to, gone);
}
} // namespace

void RowDeletionsFourAtATime(int subPass, const uint64_t* up, const uint64_t* cur, const uint64_t* down,
                             size_t from, size_t to, uint64_t* gone) {
    switch (subPass) {
    case 0:
        return RowDeletionsOfFour<0>(up, cur, down, from, to, gone);
    case 1:
        return RowDeletionsOfFour<1>(up, cur, down, from, to, gone);
    case 2:
        return RowDeletionsOfFour<2>(up, cur, down, from, to, gone);
    // Any value other than 0 to 2 runs as sub-pass 3.
    default:
        return RowDeletionsOfFour<3>(up, cur, down, from, to, gone);
    }
}
#endif
