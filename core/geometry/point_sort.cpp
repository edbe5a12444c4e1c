// The shared diminishing-gap key sort and the raster-order key of point lists.
#include "core/geometry/point_sort.h"

#include "core/geometry/packed_sort.h"
#include "core/geometry/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The exchange passes as they were first written: each gap's bubble passes over the elements gap
// apart, until a pass exchanges nothing. Kept for keys that hold a NaN, which no ordering holds.
void ExchangeSortKeys(int first, int last, int* order) {
    double* key = PointSort.SortKeyArray;
    int gap = last / 2;
    int end = last - gap;
    if (gap == 0) {
        gap = 1;
        end = last - 1;
    }
    for (;;) {
        int lastExchange = -1;
        for (int i = first; i <= end; ++i) {
            if (key[i] > key[i + gap]) {
                std::swap(key[i], key[i + gap]);
                std::swap(order[i], order[i + gap]);
                lastExchange = i;
            }
        }
        if (lastExchange >= 0) {
            end = lastExchange - gap;
            continue;
        }
        gap /= 2;
        if (gap < 1) return;
        end = last - gap;
    }
}

} // namespace

// Each gap's bubble passes leave every chain of elements gap apart sorted, and sorted stably, as
// they only exchange a strictly greater key with a smaller one; a stable sort's result is unique,
// so an insertion sort of each chain gives the very same keys and order (equal keys keep the
// places the exchanges would give them) for the cost of the elements' moves alone.
void ShellSortKeys(int first, int last, int* order) {
    if (first < 0 || last > SortKeyCapacity || first > last) return;
    double* key = PointSort.SortKeyArray;
    for (int i = first; i <= last; ++i)
        if (std::isnan(key[i])) return ExchangeSortKeys(first, last, order);
    int gap = std::max(last / 2, 1);
    for (;;) {
        for (int i = first + gap; i <= last; ++i) {
            const double k = key[i];
            if (!(key[i - gap] > k)) continue;
            const int o = order[i];
            int j = i;
            do {
                key[j] = key[j - gap];
                order[j] = order[j - gap];
                j -= gap;
            } while (j - gap >= first && key[j - gap] > k);
            key[j] = k;
            order[j] = o;
        }
        if (gap == 1) return;
        gap /= 2;
    }
}

namespace {

const double kRowWeight = std::pow(10.0, 10);
const double kKindWeight = std::pow(10.0, 9);

// The low 16 bits of the rounded coordinate as an unsigned value (-1 counts as 65535).
double Low16(double x) {
    const double r = RoundHalfAway(x);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0.0;
    return static_cast<double>(static_cast<std::int64_t>(r) & 0xFFFF);
}

// With kinds from 0 to 9, kind * 1e9 + column stays below 1e10 and every key is a whole number
// below 2^53 held exactly, so the keys order the points as their rows, then kinds, then columns
// do, and are equal exactly when those three are. The three go into a word's upper 48 bits and
// the point's number into the lower 16, and the words are sorted by those upper bits: the same
// exchanges as the key sort's, one word moved instead of a key and an order entry. False (nothing
// written) when a kind lies outside 0 to 9.
bool SortPackedByKindAndRasterOrder(int count, const double* u, const short* kind, const double* v) {
    static_assert(SortKeyCapacity < 65536, "a point's number fits in 16 bits");
    thread_local std::vector<uint64_t> words;
    const size_t zeros = PackedSortZerosBelow(count);
    words.resize(zeros + size_t(count) + 1);
    std::fill(words.begin(), words.begin() + long(zeros) + 1, 0);
    uint64_t* const word = words.data() + zeros;
    for (int i = 1; i <= count; ++i) {
        if (kind[i] < 0 || kind[i] > 9) return false;
        word[i] = uint64_t(RasterLow16Bits(u[i])) << 48 | uint64_t(kind[i]) << 32 |
                  uint64_t(RasterLow16Bits(v[i])) << 16 | uint64_t(i);
    }
    ShellSortPacked(word, count, 16);
    for (int i = 1; i <= count; ++i) {
        const uint64_t w = word[i];
        PointSort.SortKeyArray[i] = double((w >> 32) & 0xFFFF) * kKindWeight + double(w >> 48) * kRowWeight +
                                    double((w >> 16) & 0xFFFF);
        PointSort.SortIndexArray[i] = int(w & 0xFFFF);
    }
    PointSort.SortIndexArray[count + 1] = count + 1;
    PointSort.SortIndexArray[count + 2] = count + 2;
    return true;
}

} // namespace

int SortPointsByKindAndRasterOrder(int count, const double* u, const short* kind, const double* v) {
    if (count < 0 || count > SortKeyCapacity || count + 2 > SortIndexCapacity) return -1;
    if (SortPackedByKindAndRasterOrder(count, u, kind, v)) return 0;
    for (int i = 1; i <= count; ++i)
        PointSort.SortKeyArray[i] = kind[i] * kKindWeight + Low16(u[i]) * kRowWeight + Low16(v[i]);
    for (int i = 1; i <= count + 2; ++i)
        PointSort.SortIndexArray[i] = i;
    ShellSortKeys(1, count, PointSort.SortIndexArray);
    return 0;
}
