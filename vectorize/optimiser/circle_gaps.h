// The gaps of points from a circle held to bounds. hypot's distances decide a gap only where the
// root of the summed squares of the point's offsets comes too near the bound: the two lie within a
// few units in the last place of the distance, and a root costs a fraction of the library call
// (the arc pass holds hundreds of thousands of stroke and chain points to their circles a run).
#pragma once

#include "core/geometry/geometry_types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// The gap of p from the circle (c, r): how far its distance from the centre, by hypot, lies off r.
inline double CircleGap(PointD c, PointD p, double r) {
    return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r);
}

// A bound on how far a gap taken of the root of the summed squares, or a root mean square of such
// gaps, can lie from the one taken of hypot's distances: far more than the few units in the last
// place of the distance they can differ by.
inline double CircleGapMargin(double distance, double r) {
    return 1e-9 * (1.0 + distance + std::fabs(r));
}

// CircleGap(c, p, r) > limit when `beyond`, CircleGap(c, p, r) <= limit otherwise. A gap that is
// not a number holds neither comparison; nor does the rough one then, and hypot's decides.
inline bool CircleGapHolds(PointD c, PointD p, double r, double limit, bool beyond) {
    const double dx = p.x - c.x, dy = p.y - c.y, d = std::sqrt(dx * dx + dy * dy);
    const double gap = std::fabs(d - r), margin = CircleGapMargin(d, r);
    if (gap < limit - margin) return !beyond;
    if (gap > limit + margin) return beyond;
    return beyond ? CircleGap(c, p, r) > limit : CircleGap(c, p, r) <= limit;
}

// Whether the root mean square of the gaps of the count points from the circle (c, r), summed in
// their order, is beyond limit; `inFull` takes every gap by hypot.
inline bool CircleGapSpreadBeyond(const PointD* points, size_t count, PointD c, double r, double limit,
                                  bool inFull) {
    if (!inFull) {
        double squares = 0.0, farthest = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const double dx = points[i].x - c.x, dy = points[i].y - c.y, d = std::sqrt(dx * dx + dy * dy);
            const double gap = std::fabs(d - r);
            squares += gap * gap;
            farthest = std::max(farthest, d);
        }
        const double spread = std::sqrt(squares / double(count)), margin = CircleGapMargin(farthest, r);
        if (spread > limit + margin) return true;
        if (spread < limit - margin) return false;
        // Not a number, or near the limit: hypot's gaps decide.
    }
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double gap = CircleGap(c, points[i], r); // hypot may set errno: not merged by itself
        squares += gap * gap;
    }
    return std::sqrt(squares / double(count)) > limit;
}
