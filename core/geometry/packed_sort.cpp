// The diminishing-gap sort over packed key-and-number words.
#include "core/geometry/packed_sort.h"

#include "core/geometry/geometry_types.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_PACKED_SORT_AVX2 1
#endif

bool RasterSortWalksOneChainAtATime = false;
bool RasterSortWalksWithoutWindows = false;
bool RasterSortWindowsOfFourLanes = false;
bool RasterSortWalksShortChains = false;

namespace {

// The key of a packed word, read on its own; a key in the upper half is read as those four bytes.
template <int Shift> uint64_t KeyOfWord(const uint64_t* word) {
    if constexpr (Shift == 32 && std::endian::native == std::endian::little) {
        uint32_t key;
        std::memcpy(&key, reinterpret_cast<const unsigned char*>(word) + 4, sizeof key);
        return key;
    } else {
        return *word >> Shift;
    }
}

// Puts the element at `at` into its place in its chain of elements gap apart (the elements of
// the chain below it sorted); the walk down ends at a zero word.
template <int Shift> void InsertIntoChain(uint64_t* at, int gap) {
    const uint64_t key = KeyOfWord<Shift>(at);
    if (KeyOfWord<Shift>(at - gap) <= key) return;
    const uint64_t w = *at;
    uint64_t* j = at;
    do {
        *j = j[-gap];
        j -= gap;
    } while (KeyOfWord<Shift>(j - gap) > key);
    *j = w;
}

template <int Shift> void SortChainsOneAtATime(uint64_t* word, int count, int gap) {
    uint64_t* const last = word + count;
    // Two elements a turn, one after the other, as the plain loop takes them.
    uint64_t* at = word + 1 + gap;
    for (; at + 1 <= last; at += 2) {
        InsertIntoChain<Shift>(at, gap);
        InsertIntoChain<Shift>(at + 1, gap);
    }
    if (at <= last) InsertIntoChain<Shift>(at, gap);
}

#ifdef MORVANTA_PACKED_SORT_AVX2
// Four neighbouring elements lie in four chains when the gap is 4 or more, and the chains below
// them are sorted already, so the four go down their chains together, one compare-exchange of
// four lanes a step, until none moves: one hard-to-foresee branch per four elements instead of
// two per element, which was most of the sort's time. A lane that stopped compares its sorted
// chain from then on and exchanges nothing, so each element ends where its own walk puts it.
// Keys lie below 2^48, so a signed 64-bit compare of them orders them.
template <int Shift>
__attribute__((target("avx2"))) void SortChainsFourAtATime(uint64_t* word, int count, int gap) {
    uint64_t* const last = word + count;
    uint64_t* at = word + 1 + gap;
    for (; at + 3 <= last; at += 4) {
        __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i key = _mm256_srli_epi64(here, Shift);
        uint64_t* j = at;
        for (;;) {
            const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j - gap));
            const __m256i moves = _mm256_cmpgt_epi64(_mm256_srli_epi64(below, Shift), key);
            if (_mm256_testz_si256(moves, moves)) break;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(j), _mm256_blendv_epi8(here, below, moves));
            const __m256i lower = _mm256_blendv_epi8(below, here, moves);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(j - gap), lower);
            here = lower;
            j -= gap;
        }
    }
    for (; at <= last; ++at)
        InsertIntoChain<Shift>(at, gap);
}

// Two neighbouring elements lie in two chains whenever the gap is 2 or more: below four, the
// pairs go down their chains together as the fours do, one hard-to-foresee branch per pair, and
// the gaps of 2 and 3 were where most of the sort's wrong guesses remained.
template <int Shift>
__attribute__((target("avx2"))) void SortChainsTwoAtATime(uint64_t* word, int count, int gap) {
    uint64_t* const last = word + count;
    uint64_t* at = word + 1 + gap;
    for (; at + 1 <= last; at += 2) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i key = _mm_srli_epi64(here, Shift);
        uint64_t* j = at;
        for (;;) {
            const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j - gap));
            const __m128i moves = _mm_cmpgt_epi64(_mm_srli_epi64(below, Shift), key);
            if (_mm_testz_si128(moves, moves)) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(j), _mm_blendv_epi8(here, below, moves));
            const __m128i lower = _mm_blendv_epi8(below, here, moves);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(j - gap), lower);
            here = lower;
            j -= gap;
        }
    }
    if (at <= last) InsertIntoChain<Shift>(at, gap);
}

// The walks above end at a branch that goes either way about as often. Here the last W sorted
// elements of each of four chains are held in registers instead, one row of four lanes per depth
// (row W - 1 the highest): the next element of each chain goes in by compares and selects alone,
// row j taking the row above it, the new element or what it held, just as the walk would move
// them, and the lowest row goes to its place in memory, where no later walk reaches unless it goes
// past every row of the window. Only such an element takes a branch and walks on down its chain
// in memory; deep enough windows make that rare. The words are held with the sign bit flipped, so
// that a signed compare orders them as unsigned ones; one word's key is greater than another's
// exactly when the word is greater than the other with every bit below the key set, so equal keys
// never pass each other, as in the walk.
__attribute__((target("avx2"), always_inline)) inline __m256i Select(__m256i no, __m256i yes, __m256i mask) {
    // The double-precision blend: GCC spends an extra compare on a byte blend of these masks.
    return _mm256_castpd_si256(
        _mm256_blendv_pd(_mm256_castsi256_pd(no), _mm256_castsi256_pd(yes), _mm256_castsi256_pd(mask)));
}

// Puts x into the window rows w[0 .. W - 1] (x and the rows flipped); the lanes whose x is below
// every row, and so goes down the chain in memory, are returned as bits. Those lanes' rows are left
// as they were, each standing one place higher in its chain.
template <int W>
__attribute__((target("avx2"), always_inline)) inline int InsertIntoWindow(__m256i* w, __m256i x,
                                                                           __m256i low) {
    const __m256i xAndBelow = _mm256_or_si256(x, low);
    __m256i moves = _mm256_cmpgt_epi64(w[0], xAndBelow);
    const int below = _mm256_movemask_pd(_mm256_castsi256_pd(moves));
#pragma GCC unroll 16
    for (int j = 0; j + 1 < W; ++j) {
        const __m256i aboveMoves = _mm256_cmpgt_epi64(w[j + 1], xAndBelow);
        w[j] = Select(Select(w[j + 1], x, aboveMoves), w[j], moves);
        moves = aboveMoves;
    }
    w[W - 1] = Select(x, w[W - 1], moves);
    return below;
}

// The chains of the four neighbours first .. first + 3 (gap 4 or more), through windows of W rows.
template <int Shift, int W>
__attribute__((target("avx2"))) void SortFourChainsThroughWindows(uint64_t* word, int count, int gap,
                                                                  int first) {
    const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
    const __m256i low = _mm256_set1_epi64x(int64_t((uint64_t(1) << Shift) - 1));
    __m256i w[W];
#pragma GCC unroll 16
    for (int j = 0; j < W; ++j)
        w[j] = sign; // the zero words below the chains, flipped: below every word
    uint64_t* p = word + first;
    uint64_t* const lastFull = word + count - 3;
    int rows = 0;
    for (; p <= lastFull && rows < W; p += gap, ++rows)
        (void)InsertIntoWindow<W>(
            w, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), sign), low);
    for (; p <= lastFull; p += gap) {
        uint64_t* const out = p - W * gap;
        const __m256i leaving = w[0];
        int below = InsertIntoWindow<W>(
            w, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), sign), low);
        // Stored after the next row is read: the other way round cost a third more time.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(leaving, sign));
        if (below) [[unlikely]] {
            do {
                const int lane = __builtin_ctz(unsigned(below));
                out[lane] = p[lane];
                InsertIntoChain<Shift>(out + lane, gap);
                below &= below - 1;
            } while (below);
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < W; ++j)
        if (j >= W - rows)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p - (W - j) * gap), _mm256_xor_si256(w[j], sign));
    for (int lane = 0; lane < 4 && p + lane <= word + count; ++lane)
        InsertIntoChain<Shift>(p + lane, gap);
}

// Every chain of a gap of 4 or more, four neighbouring chains at a time; where the gap is no
// multiple of four the last four overlap the ones before, whose sorted chains then stay as they are.
template <int Shift, int W>
__attribute__((target("avx2"))) void SortChainsThroughWindows(uint64_t* word, int count, int gap) {
    for (int first = 1;; first += 4) {
        first = std::min(first, gap - 3);
        SortFourChainsThroughWindows<Shift, W>(word, count, gap, first);
        if (first + 3 >= gap) return;
    }
}

// An insertion that walks no lower than `floor`.
template <int Shift> void InsertIntoChainAbove(uint64_t* at, int gap, const uint64_t* floor) {
    const uint64_t key = KeyOfWord<Shift>(at);
    const uint64_t w = *at;
    uint64_t* j = at;
    while (j > floor && KeyOfWord<Shift>(j - gap) > key) {
        *j = j[-gap];
        j -= gap;
    }
    *j = w;
}

// The words at p and 1, 2 and 3 quarters (the lanes of `apart`) above it, flipped.
__attribute__((target("avx2"), always_inline)) inline __m256i RowFourApart(const uint64_t* p, __m256i apart,
                                                                           __m256i sign) {
    return _mm256_xor_si256(_mm256_i64gather_epi64(reinterpret_cast<const long long*>(p), apart, 8), sign);
}

__attribute__((target("avx2"), always_inline)) inline void StoreFourApart(uint64_t* p, long apart,
                                                                          __m256i v) {
    const __m128i lower = _mm256_castsi256_si128(v), upper = _mm256_extracti128_si256(v, 1);
    p[0] = uint64_t(_mm_cvtsi128_si64(lower));
    p[apart] = uint64_t(_mm_extract_epi64(lower, 1));
    p[2 * apart] = uint64_t(_mm_cvtsi128_si64(upper));
    p[3 * apart] = uint64_t(_mm_extract_epi64(upper, 1));
}

// A gap below 4 has too few chains for four lanes, so each chain is cut into four quarters, each
// sorted in a lane through a window as above (an element below the window walks no lower than its
// quarter's start). A stable sort of the whole chain is the stable merge of its sorted quarters,
// which the walk's own insertion of each quarter's elements in turn gives; once one of them stays
// where it is, it is at least every element before it, and so are the rest of its quarter. The
// last length % 4 elements are then put in by the walk.
template <int Shift, int W>
__attribute__((target("avx2"))) void SortChainInQuarters(uint64_t* word, int count, int gap, int first) {
    const int length = (count - first) / gap + 1;
    const int rows = length / 4;
    uint64_t* const start = word + first;
    const long quarter = long(rows) * gap;
    if (rows >= 1) {
        const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
        const __m256i low = _mm256_set1_epi64x(int64_t((uint64_t(1) << Shift) - 1));
        const __m256i apart = _mm256_set_epi64x(3 * quarter, 2 * quarter, quarter, 0);
        __m256i w[W];
#pragma GCC unroll 16
        for (int j = 0; j < W; ++j)
            w[j] = sign;
        int k = 0;
        uint64_t* p = start;
        for (; k < rows && k < W; ++k, p += gap)
            (void)InsertIntoWindow<W>(w, RowFourApart(p, apart, sign), low);
        for (; k < rows; ++k, p += gap) {
            uint64_t* const out = p - W * gap;
            const __m256i leaving = w[0];
            int below = InsertIntoWindow<W>(w, RowFourApart(p, apart, sign), low);
            StoreFourApart(out, quarter, _mm256_xor_si256(leaving, sign));
            if (below) [[unlikely]] {
                do {
                    const int lane = __builtin_ctz(unsigned(below));
                    out[lane * quarter] = p[lane * quarter];
                    InsertIntoChainAbove<Shift>(out + lane * quarter, gap, start + lane * quarter);
                    below &= below - 1;
                } while (below);
            }
        }
#pragma GCC unroll 16
        for (int j = 0; j < W; ++j)
            if (j >= W - rows) StoreFourApart(p - (W - j) * gap, quarter, _mm256_xor_si256(w[j], sign));
        for (int q = 1; q < 4; ++q) {
            for (uint64_t* at = start + q * quarter; at < start + (q + 1) * quarter; at += gap) {
                if (KeyOfWord<Shift>(at - gap) <= KeyOfWord<Shift>(at)) break;
                InsertIntoChain<Shift>(at, gap);
            }
        }
    }
    for (uint64_t* at = start + 4 * quarter; at <= word + count; at += gap)
        InsertIntoChain<Shift>(at, gap);
}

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
    } else if (gap < 8 || (length <= 8 && RasterSortWalksShortChains)) {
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

// The depth of window that cost least on the optimiser's sorts: short chains are walked as above
// (their few elements seldom move), deeper windows where the elements move further.
template <int Shift>
__attribute__((target("avx2"))) void SortChainsOfGapThroughWindows(uint64_t* word, int count, int gap) {
    const int length = count / gap;
    if (gap < 4) {
        for (int first = 1; first <= gap; ++first)
            SortChainInQuarters<Shift, 6>(word, count, gap, first);
    } else if (length <= 8) {
        SortChainsFourAtATime<Shift>(word, count, gap);
    } else if (length < 100) {
        SortChainsThroughWindows<Shift, 6>(word, count, gap);
    } else if (length < 400) {
        SortChainsThroughWindows<Shift, 8>(word, count, gap);
    } else {
        SortChainsThroughWindows<Shift, 10>(word, count, gap);
    }
}
#endif

template <int Shift> void ShellSortPackedBy(uint64_t* word, int count) {
    if (count < 1) return;
#ifdef MORVANTA_PACKED_SORT_AVX2
    const bool four = !RasterSortWalksOneChainAtATime && PackedSortHasAvx2();
    const bool windows = four && !RasterSortWalksWithoutWindows;
    const bool eight = windows && !RasterSortWindowsOfFourLanes && PackedSortHasAvx512();
#endif
    for (int gap = std::max(count / 2, 1);; gap /= 2) {
#ifdef MORVANTA_PACKED_SORT_AVX2
        if (eight && SortChainsOfGapThroughWindows8<Shift>(word, count, gap)) {
        } else if (windows)
            SortChainsOfGapThroughWindows<Shift>(word, count, gap);
        else if (four && gap >= 4)
            SortChainsFourAtATime<Shift>(word, count, gap);
        else if (four && gap >= 2)
            SortChainsTwoAtATime<Shift>(word, count, gap);
        else
#endif
            SortChainsOneAtATime<Shift>(word, count, gap);
        if (gap == 1) return;
    }
}

} // namespace

size_t PackedSortZerosBelow(int count) {
    return size_t(std::max(count / 2, 1)) + 4;
}

void ShellSortPacked(uint64_t* word, int count, int keyShift) {
    if (keyShift == 16)
        ShellSortPackedBy<16>(word, count);
    else
        ShellSortPackedBy<32>(word, count);
}

uint32_t RoundedLow16Bits(double value) {
    const double r = RoundHalfAway(value);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0;
    return uint32_t(static_cast<int64_t>(r) & 0xFFFF);
}

bool PackedSortHasAvx2() {
#ifdef MORVANTA_PACKED_SORT_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

bool PackedSortHasAvx512() {
#ifdef MORVANTA_PACKED_SORT_AVX2
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
#else
    return false;
#endif
}
