// Whether a dash's end is free of other ends: beside it in the order, in its raster keys' runs, or in the
// grid.
#include "vectorize/optimiser/dash_finder.h"

#include <cmath>
#include <cstdint>

namespace dash_rows {

// No other present end lies within 0.1 of p. Every such end lies within the rows around p
// that a walk of the sorted order would look at.
bool DashFinder::Free(int p) {
    // Nine in ten ends that are not free on the A1 sheet meet a live end held beside them in
    // the sorted order, which answers before any search.
    if (const int s = positionOf_[size_t(p)]; s != 0) {
        // The position's visit holds p's place as the table does; the visits run one
        // empty past each end of the order.
        const double x = visits_[size_t(s)].x, y = visits_[size_t(s)].y;
        for (const int k : {s - 1, s + 1}) {
            const Visit& v = visits_[size_t(k)];
            const int q = v.point();
            if (q != 0 && q != p && std::fabs(v.x - x) <= kCoincident && std::fabs(v.y - y) <= kCoincident &&
                T().kind[q] < SegmentKindDropped)
                return false;
        }
    }
    if (byKeys_)
        if (const int free = FreeByKeys(p); free >= 0) return free != 0;
    // Most ends that are not free meet another at the very same place, which the sorted order
    // holds beside them: one found there answers without the grid.
    if (const int s = positionOf_[size_t(p)]; s != 0) {
        const double x = T().x[p], y = T().y[p];
        // The grid has no point near a place that is not a number or infinite.
        if (std::isfinite(x) && std::isfinite(y)) {
            const auto same = [&](int k, bool* taken) {
                const Visit& v = visits_[size_t(k)];
                const int q = v.point();
                if (q == 0 || v.x != x || v.y != y) return false;
                *taken = *taken || (q != p && T().kind[q] < SegmentKindDropped);
                return true;
            };
            bool taken = false;
            for (int k = s - 1; k >= 1 && !taken && same(k, &taken); --k) {
            }
            for (int k = s + 1; k <= n_ && !taken && same(k, &taken); ++k) {
            }
            if (taken) return false;
        }
    }
    // Whether one is there needs no order of them.
    if (!grid_) grid_.emplace(n_);
    grid_->NearAnyOrder(T().x[p], T().y[p], kCoincident, &near_);
    for (int q : near_)
        if (q != p && T().kind[q] < SegmentKindDropped) return false;
    return true;
}

// Free(p) from the positions' raster keys, while the order holds every point once by
// ascending keys: a point within 0.1 of p has its rows and columns within those of p's place
// widened by kRim, so it lies (unless it moved since the keys were taken) in the runs of those
// keys, one range of the order a row; the points moved since are few and asked each. 1 free,
// 0 not, -1 when this cannot tell (too many moved).
int DashFinder::FreeByKeys(int p) const {
    if (moved_.size() > kMovedLimit) return -1;
    const double x = T().x[p], y = T().y[p];
    constexpr double kRim = 0.125;
    const auto near = [&](double qx, double qy) {
        return std::fabs(qx - x) <= kCoincident && std::fabs(qy - y) <= kCoincident;
    };
    const uint32_t least = RasterKey(x - kRim, y - kRim), most = RasterKey(x + kRim, y + kRim);
    // The moved points are asked only when one of them lies on a row of that place's (as the
    // rows' bits tell, by their low six bits).
    if ((movedRows_ & RowBits(least >> 16, most >> 16)) != 0)
        for (const int q : moved_)
            if (q != p && near(T().x[q], T().y[q]) && T().kind[q] < SegmentKindDropped) return 0;
    const bool moved = hasMoved_[size_t(p)] != 0;
    const auto taken = [&](int k) {
        const Visit& v = visits_[size_t(k)];
        const int q = v.point();
        return q != p && near(v.x, v.y) && T().kind[q] < SegmentKindDropped;
    };
    // The keys below position 1 and past n_ lie outside every run.
    const uint32_t* const keys = keys_.data();
    const int s = positionOf_[size_t(p)];
    for (uint32_t row = least >> 16; row <= most >> 16; ++row) {
        const uint32_t lo = row << 16 | (least & 0xFFFF), hi = row << 16 | (most & 0xFFFF);
        if (!moved && keys[s] >= lo && keys[s] <= hi) {
            // p's own run: around its position.
            for (int k = s - 1; keys[k] >= lo; --k)
                if (taken(k)) return 0;
            for (int k = s + 1; keys[k] <= hi; ++k)
                if (taken(k)) return 0;
            continue;
        }
        for (int k = FirstKeyFrom(lo); keys[k] <= hi; ++k)
            if (taken(k)) return 0;
    }
    return 1;
}

// The first position from 1 on whose key is at least `key` (n_ + 1 when none is).
int DashFinder::FirstKeyFrom(uint32_t key) const {
    const uint32_t* base = keys_.data() + 1;
    if (n_ == 0) return 1;
    for (int n = n_; n > 1;) {
        const int half = n / 2;
        base = base[half] < key ? base + half : base;
        n -= half;
    }
    return int(base - keys_.data()) + (*base < key ? 1 : 0);
}

} // namespace dash_rows
