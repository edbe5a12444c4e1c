// The packed sort's chains of one gap through windows of eight AVX-512 lanes.
#include "core/geometry/packed_sort_kernels.h"

#ifdef MORVANTA_PACKED_SORT_AVX2
#include "core/geometry/packed_sort_chains.h"

#include <algorithm>
#include <immintrin.h>

using packed_sort::InsertIntoChain;
using packed_sort::InsertIntoChainAbove;
using packed_sort::KeyOfWord;

namespace {

// The windows above with eight lanes where the processor has AVX-512: eight neighbouring chains
// (gap 8 or more), or a chain cut into eighths, go through windows of 512-bit rows, half the
// compares and selects per element. AVX-512 compares words as unsigned numbers into lane masks
// and selects by them, so the words need no flipping; the rest is as above.
template <int W>
__attribute__((target("avx512f"), always_inline)) inline unsigned InsertIntoWindow8(__m512i* w, __m512i x,
                                                                                    __m512i low) {
    const __m512i xAndBelow = _mm512_or_si512(x, low);
    __mmask8 moves = _mm512_cmpgt_epu64_mask(w[0], xAndBelow);
    const unsigned below = moves;
#pragma GCC unroll 16
    for (int j = 0; j + 1 < W; ++j) {
        const __mmask8 aboveMoves = _mm512_cmpgt_epu64_mask(w[j + 1], xAndBelow);
        w[j] = _mm512_mask_blend_epi64(moves, _mm512_mask_blend_epi64(aboveMoves, w[j + 1], x), w[j]);
        moves = aboveMoves;
    }
    w[W - 1] = _mm512_mask_blend_epi64(moves, x, w[W - 1]);
    return below;
}

// The chains of the eight neighbours first .. first + 7 (gap 8 or more), through windows of W rows.
template <int Shift, int W>
__attribute__((target("avx512f"))) void SortEightChainsThroughWindows(uint64_t* word, int count, int gap,
                                                                      int first) {
    const __m512i low = _mm512_set1_epi64(int64_t((uint64_t(1) << Shift) - 1));
    __m512i w[W];
#pragma GCC unroll 16
    for (int j = 0; j < W; ++j)
        w[j] = _mm512_setzero_si512(); // the zero words below the chains
    uint64_t* p = word + first;
    uint64_t* const lastFull = word + count - 7;
    int rows = 0;
    for (; p <= lastFull && rows < W; p += gap, ++rows)
        (void)InsertIntoWindow8<W>(w, _mm512_loadu_si512(p), low);
    for (; p <= lastFull; p += gap) {
        uint64_t* const out = p - W * gap;
        const __m512i leaving = w[0];
        unsigned below = InsertIntoWindow8<W>(w, _mm512_loadu_si512(p), low);
        _mm512_storeu_si512(out, leaving);
        if (below) [[unlikely]] {
            do {
                const int lane = __builtin_ctz(below);
                out[lane] = p[lane];
                InsertIntoChain<Shift>(out + lane, gap);
                below &= below - 1;
            } while (below);
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < W; ++j)
        if (j >= W - rows) _mm512_storeu_si512(p - (W - j) * gap, w[j]);
    for (int lane = 0; lane < 8 && p + lane <= word + count; ++lane)
        InsertIntoChain<Shift>(p + lane, gap);
}

// Every chain of a gap of 8 or more, eight neighbouring chains at a time (the last eight overlap
// the ones before where the gap is no multiple of eight).
template <int Shift, int W>
__attribute__((target("avx512f"))) void SortChainsThroughWindows8(uint64_t* word, int count, int gap) {
    for (int first = 1;; first += 8) {
        first = std::min(first, gap - 7);
        SortEightChainsThroughWindows<Shift, W>(word, count, gap, first);
        if (first + 7 >= gap) return;
    }
}

// The words at p and 1 .. 7 eighths apart above it, and their stores: one word at a time cost
// half the time of AVX-512's gather and scatter on these rows.
__attribute__((target("avx512f"), always_inline)) inline __m512i LoadEightApart(const uint64_t* p,
                                                                                long apart) {
    return _mm512_set_epi64(int64_t(p[7 * apart]), int64_t(p[6 * apart]), int64_t(p[5 * apart]),
                            int64_t(p[4 * apart]), int64_t(p[3 * apart]), int64_t(p[2 * apart]),
                            int64_t(p[apart]), int64_t(p[0]));
}

__attribute__((target("avx512f"), always_inline)) inline void StoreEightApart(uint64_t* p, long apart,
                                                                              __m512i v) {
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, v);
#pragma GCC unroll 8
    for (int lane = 0; lane < 8; ++lane)
        p[lane * apart] = lanes[lane];
}

// SortChainInQuarters with eighths.
template <int Shift, int W>
__attribute__((target("avx512f"))) void SortChainInEighths(uint64_t* word, int count, int gap, int first) {
    const int length = (count - first) / gap + 1;
    const int rows = length / 8;
    uint64_t* const start = word + first;
    const long eighth = long(rows) * gap;
    if (rows >= 1) {
        const __m512i low = _mm512_set1_epi64(int64_t((uint64_t(1) << Shift) - 1));
        __m512i w[W];
#pragma GCC unroll 16
        for (int j = 0; j < W; ++j)
            w[j] = _mm512_setzero_si512();
        int k = 0;
        uint64_t* p = start;
        for (; k < rows && k < W; ++k, p += gap)
            (void)InsertIntoWindow8<W>(w, LoadEightApart(p, eighth), low);
        for (; k < rows; ++k, p += gap) {
            uint64_t* const out = p - W * gap;
            const __m512i leaving = w[0];
            unsigned below = InsertIntoWindow8<W>(w, LoadEightApart(p, eighth), low);
            StoreEightApart(out, eighth, leaving);
            if (below) [[unlikely]] {
                do {
                    const int lane = __builtin_ctz(below);
                    out[lane * eighth] = p[lane * eighth];
                    InsertIntoChainAbove<Shift>(out + lane * eighth, gap, start + lane * eighth);
                    below &= below - 1;
                } while (below);
            }
        }
#pragma GCC unroll 16
        for (int j = 0; j < W; ++j)
            if (j >= W - rows) StoreEightApart(p - (W - j) * gap, eighth, w[j]);
        for (int q = 1; q < 8; ++q) {
            for (uint64_t* at = start + q * eighth; at < start + (q + 1) * eighth; at += gap) {
                if (KeyOfWord<Shift>(at - gap) <= KeyOfWord<Shift>(at)) break;
                InsertIntoChain<Shift>(at, gap);
            }
        }
    }
    for (uint64_t* at = start + 8 * eighth; at <= word + count; at += gap)
        InsertIntoChain<Shift>(at, gap);
}

// SortChainsOfGapThroughWindows with eight lanes where they fit: gaps of 8 or more, and the chains
// of gaps below 4 cut into eighths; false, nothing done, for the other gaps. With twice the
// registers the deeper windows cost least. The chains of the first gaps are at most count / gap + 1
// long, and a window as deep as that holds each whole chain, so nothing goes below it and no
// branch is left to guess: the walks of four at a time ended at one taken either way about as
// often.
template <int Shift>
__attribute__((target("avx512f"))) bool SortChainsOfGapThroughWindows8(uint64_t* word, int count, int gap) {
    const int length = count / gap;
    if (gap < 4) {
        for (int first = 1; first <= gap; ++first)
            SortChainInEighths<Shift, 6>(word, count, gap, first);
    } else if (gap < 8) {
        return false;
    } else if (length <= 2) {
        SortChainsThroughWindows8<Shift, 3>(word, count, gap);
    } else if (length <= 4) {
        SortChainsThroughWindows8<Shift, 5>(word, count, gap);
    } else if (length <= 8) {
        SortChainsThroughWindows8<Shift, 9>(word, count, gap);
    } else if (length < 100) {
        SortChainsThroughWindows8<Shift, 6>(word, count, gap);
    } else if (length < 400) {
        SortChainsThroughWindows8<Shift, 10>(word, count, gap);
    } else {
        SortChainsThroughWindows8<Shift, 12>(word, count, gap);
    }
    return true;
}

} // namespace

bool SortGapThroughWindowsAvx512(uint64_t* word, int count, int gap, int keyShift) {
    return keyShift == 16 ? SortChainsOfGapThroughWindows8<16>(word, count, gap)
                          : SortChainsOfGapThroughWindows8<32>(word, count, gap);
}
#endif
