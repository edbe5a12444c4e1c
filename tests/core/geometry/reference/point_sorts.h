// Plain forms of the point sorts, which the product's sorts must match key for key and entry for entry.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// The exchange passes the sort was first written with; equal keys must come out in the places
// these give them, since the optimiser's passes walk points of one spot in that order.
inline void ReferenceExchangeSort(std::vector<double>& key, std::vector<int>& order, int first, int last) {
    int gap = last / 2;
    int end = last - gap;
    if (gap == 0) {
        gap = 1;
        end = last - 1;
    }
    for (;;) {
        int lastExchange = -1;
        for (int i = first; i <= end; ++i) {
            if (key[size_t(i)] > key[size_t(i + gap)]) {
                std::swap(key[size_t(i)], key[size_t(i + gap)]);
                std::swap(order[size_t(i)], order[size_t(i + gap)]);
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

// The kind and raster-order sort as one key per point, rows weighing 1e10, kinds 1e9 and columns
// 1, each coordinate taken as the low 16 bits of its rounding (a value no integer holds counts as
// 0), sorted by the exchange passes. key[1..count] and order[1..count + 2] are written (the two
// entries past the end number themselves).
inline void ReferenceKindSort(int count, const double* u, const short* kind, const double* v,
                              std::vector<double>& key, std::vector<int>& order) {
    const auto low16 = [](double x) {
        const double r = std::round(x);
        if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0.0;
        return double(static_cast<int64_t>(r) & 0xFFFF);
    };
    key.assign(size_t(count) + 1, 0.0);
    order.assign(size_t(count) + 3, 0);
    for (int i = 1; i <= count; ++i)
        key[size_t(i)] = kind[i] * 1e9 + low16(u[i]) * 1e10 + low16(v[i]);
    for (int i = 1; i <= count + 2; ++i)
        order[size_t(i)] = i;
    ReferenceExchangeSort(key, order, 1, count);
}
