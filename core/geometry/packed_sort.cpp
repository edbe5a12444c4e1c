// The diminishing-gap sort over packed key-and-number words: the walk of one element at a time,
// and the choice of the kernel the processor runs.
#include "core/geometry/packed_sort.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/packed_sort_chains.h"
#include "core/geometry/packed_sort_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

using packed_sort::InsertIntoChain;

// The first gap elements each head a chain, so insertion starts at word[1 + gap]. Going up in
// index order keeps the part of a chain below each element already sorted.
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

} // namespace

void ShellSortPackedWith(PackedSortKernel kernel, uint64_t* word, int count, int keyShift) {
    if (count < 1) return;
    // Ten words go through gaps 5, 2 and 1. A single word would start at gap 0 and miss the exit
    // test at gap 1, so the start is raised to 1.
    for (int gap = std::max(count / 2, 1);; gap /= 2) {
        switch (kernel) {
#ifdef MORVANTA_PACKED_SORT_AVX2
        case PackedSortKernel::Avx512:
            // Gaps 4 to 7 return false with nothing moved, so the AVX2 kernel takes those.
            if (SortGapThroughWindowsAvx512(word, count, gap, keyShift)) break;
            [[fallthrough]];
        case PackedSortKernel::Avx2:
            SortGapThroughWindowsAvx2(word, count, gap, keyShift);
            break;
#endif
        default:
            if (keyShift == 16)
                SortChainsOneAtATime<16>(word, count, gap);
            else
                SortChainsOneAtATime<32>(word, count, gap);
        }
        if (gap == 1) return;
    }
}

// The first gap is the widest and sets the room: 10 words start at gap 5 and need 9 zeros,
// word[-8] to word[0].
size_t PackedSortZerosBelow(int count) {
    return size_t(std::max(count / 2, 1)) + 4;
}

void ShellSortPacked(uint64_t* word, int count, int keyShift) {
    static const PackedSortKernel kernel = PackedSortHasAvx512() ? PackedSortKernel::Avx512
                                           : PackedSortHasAvx2() ? PackedSortKernel::Avx2
                                                                 : PackedSortKernel::OneChainAtATime;
    ShellSortPackedWith(kernel, word, count, keyShift);
}

uint32_t RoundedLow16Bits(double value) {
    const double r = RoundHalfAway(value);
    // The bound stays under 2^63, so the cast below is defined.
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0;
    // The mask wraps negatives: -1 gives 65535.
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
    // AVX-512F is the instruction set the eight-lane kernels are compiled for.
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
#else
    return false;
#endif
}
