// Places filed by the whole-pixel cell they lie in, so that a pass over a large drawing finds the
// few places within a fraction of a pixel of a point without walking them all. What it gives is a
// superset (cells far out share the outermost cell, and two cells may share a key): the caller
// makes its own exact test.
#pragma once

#include "platform/system/huge_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vector_edit {

class CellIndex {
public:
    static int64_t Cell(double v) { return int64_t(std::clamp(std::floor(v), -4e18, 4e18)); }
    static uint64_t Key(int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); }

    void Reserve(size_t n) { platform::system::ReserveLarge(entries_, n); }
    // Files value under the cell of (x, y); a place that is not finite is near nothing and is left out.
    void Add(double x, double y, int32_t value) {
        if (std::isfinite(x) && std::isfinite(y)) entries_.emplace_back(Key(Cell(x), Cell(y)), value);
    }
    // After the last Add, before the first look-up.
    void Build() { std::sort(entries_.begin(), entries_.end()); }

    // Calls visit(value) for every place filed in a cell that holds a point within reach (below
    // one pixel) of (x, y) in both axes; a value may come more than once.
    template <class Visit> void Around(double x, double y, double reach, Visit&& visit) const {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        const int64_t x0 = Cell(x - reach), x1 = Cell(x + reach), y0 = Cell(y - reach), y1 = Cell(y + reach);
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx) {
                const uint64_t key = Key(cx, cy);
                auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair<uint64_t, int32_t>(key, INT32_MIN));
                for (; it != entries_.end() && it->first == key; ++it)
                    visit(it->second);
            }
    }

private:
    std::vector<std::pair<uint64_t, int32_t>> entries_;
};

} // namespace vector_edit
