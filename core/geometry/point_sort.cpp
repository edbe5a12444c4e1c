// The shared diminishing-gap key sort and the raster-order key of point lists.
#include "core/geometry/point_sort.h"

#include "core/geometry/state.h"

#include <cmath>
#include <cstdint>
#include <utility>

void ShellSortKeys(int first, int last, int* order) {
    if (first < 0 || last > SortKeyCapacity || first > last) return;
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

namespace {

const double kRowWeight = std::pow(10.0, 10);
const double kKindWeight = std::pow(10.0, 9);

// The low 16 bits of the rounded coordinate as an unsigned value (-1 counts as 65535).
double Low16(double x) {
    const double r = RoundHalfAway(x);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0.0;
    return static_cast<double>(static_cast<std::int64_t>(r) & 0xFFFF);
}

} // namespace

int SortPointsByKindAndRasterOrder(int count, const double* u, const short* kind, const double* v) {
    if (count < 0 || count > SortKeyCapacity || count + 2 > SortIndexCapacity) return -1;
    for (int i = 1; i <= count; ++i)
        PointSort.SortKeyArray[i] = kind[i] * kKindWeight + Low16(u[i]) * kRowWeight + Low16(v[i]);
    for (int i = 1; i <= count + 2; ++i)
        PointSort.SortIndexArray[i] = i;
    ShellSortKeys(1, count, PointSort.SortIndexArray);
    return 0;
}
