// The packed sort's chains of one gap through windows of four AVX2 lanes.
#include "core/geometry/packed_sort_kernels.h"

#ifdef MORVANTA_PACKED_SORT_AVX2
#include "core/geometry/packed_sort_chains.h"

#include <algorithm>
#include <immintrin.h>

using packed_sort::InsertIntoChain;
using packed_sort::InsertIntoChainAbove;
using packed_sort::KeyOfWord;

namespace {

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
} // namespace

void SortGapThroughWindowsAvx2(uint64_t* word, int count, int gap, int keyShift) {
    if (keyShift == 16)
        SortChainsOfGapThroughWindows<16>(word, count, gap);
    else
        SortChainsOfGapThroughWindows<32>(word, count, gap);
}
#endif
