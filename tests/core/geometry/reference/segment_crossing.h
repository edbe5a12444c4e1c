// The line-and-segment intersection with parallel lines told by the library's lengths of the two
// directions, the plain statement the product's quicker test by sums of squares must agree with.
#pragma once

#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"

#include <cmath>

// Finds where the endless line through a1 and a2 meets the segment b1-b2, solving both line
// equations by Cramer's rule. When the lines are parallel, a1 equals a2 or the crossing is
// refused, it tries the projection of a1 on the line of b instead. A tolerance of 0 accepts any
// distance from a1, and -1 asks for the crossing of both endless lines. *out is left untouched
// when kIntersectionNone is returned.
inline IntersectionCode ReferenceIntersectLineWithSegment(PointD a1, PointD a2, PointD b1, PointD b2,
                                                          PointD* out, double tolerance) {
    const auto distance = [](PointD a, PointD b) { return GetPointDistance(&a, &b); };
    const auto accepted = [&](PointD p) { return tolerance == 0.0 || distance(p, a1) <= tolerance; };
    const PointD m{(b1.x + b2.x) / 2.0, (b1.y + b2.y) / 2.0};
    if (!(a1.x == a2.x && a1.y == a2.y)) {
        const double p = -(a2.y - a1.y), q = a2.x - a1.x, s = q * a1.y + p * a1.x;
        const double p2 = -(b2.y - b1.y), q2 = b2.x - b1.x, s2 = q2 * b1.y + p2 * b1.x;
        const double det = p * q2 - p2 * q;
        const double scale = std::hypot(p, q) * std::hypot(p2, q2);
        if (!(scale == 0.0 || std::fabs(det) <= 1e-12 * scale)) {
            const PointD x{(s * q2 - s2 * q) / det, (p * s2 - p2 * s) / det};
            if (tolerance == -1.0) {
                *out = x;
                return kIntersectionInfiniteLines;
            }
            // A point on the line of b lies on the segment when it is no farther from the middle
            // than b1 is.
            if (distance(x, m) <= distance(b1, m) && accepted(x)) {
                *out = x;
                return kIntersectionCross;
            }
        } else if (tolerance == -1.0) {
            return kIntersectionNone;
        }
    }
    PointD foot;
    ProjectPointOnLine(a1, b1, b2, &foot);
    if (distance(foot, m) > distance(b1, m) || !accepted(foot)) return kIntersectionNone;
    *out = foot;
    return kIntersectionNearest;
}
