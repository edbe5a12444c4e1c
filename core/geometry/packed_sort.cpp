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
#endif

template <int Shift> void ShellSortPackedBy(uint64_t* word, int count) {
    if (count < 1) return;
#ifdef MORVANTA_PACKED_SORT_AVX2
    const bool four = !RasterSortWalksOneChainAtATime && PackedSortHasAvx2();
#endif
    for (int gap = std::max(count / 2, 1);; gap /= 2) {
#ifdef MORVANTA_PACKED_SORT_AVX2
        if (four && gap >= 4)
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
