// The diminishing-gap sort over packed words (a key above, an entry number below), which gives
// the very keys and order that ShellSortKeys gives for the same keys, moving one word per element.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// How many zero words a sort of count words needs below word[1]: an element's walk down its chain
// ends at one, and the walks of four chains at once read up to three words further down than a
// single chain's walk.
[[nodiscard]] size_t PackedSortZerosBelow(int count);

// ShellSortKeys(1, count) over word[1..count], the key of a word being its bits from keyShift up
// (keyShift 16 or 32; keys below 2^48): each gap's chains sorted stably, the gap halved from
// count / 2 down to 1. word[1 - PackedSortZerosBelow(count) .. 0] must hold 0 (below every key).
void ShellSortPacked(uint64_t* word, int count, int keyShift);

// The ways ShellSortPacked can walk its chains: one element at a time, or through windows of
// sorted elements held in four (AVX2) or eight (AVX-512) lanes. All give the same words.
enum class PackedSortKernel { OneChainAtATime, Avx2, Avx512 };
// ShellSortPacked the given way, which the processor must have (ShellSortPacked takes the widest
// it has).
void ShellSortPackedWith(PackedSortKernel kernel, uint64_t* word, int count, int keyShift);

// RasterLow16Bits through the library's rounding.
[[nodiscard]] uint32_t RoundedLow16Bits(double value);

// The low 16 bits of RoundHalfAway(value) taken in 64 bits, as the raster-order key takes them (a
// value no integer can hold counts as 0). Below 2^52 the fraction x - trunc(x) is exact, so halves
// are told apart exactly as the library's rounding tells them without its call; any other value
// (huge, infinite, no number) takes that call.
[[nodiscard]] inline uint32_t RasterLow16Bits(double value) {
    if (!(std::fabs(value) < 4.0e15)) return RoundedLow16Bits(value);
    const auto whole = static_cast<int64_t>(value);
    const double fraction = value - static_cast<double>(whole);
    const int64_t r = fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
    return uint32_t(r & 0xFFFF);
}

// Whether the processor has AVX2 (asked once).
[[nodiscard]] bool PackedSortHasAvx2();
// Whether the processor has AVX-512 (asked once).
[[nodiscard]] bool PackedSortHasAvx512();
