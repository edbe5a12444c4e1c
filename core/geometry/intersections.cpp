// Intersections of a line with circles, arcs, segments and Bezier curves, and end snapping.
#include "core/geometry/intersections.h"

#include "core/geometry/bezier.h"
#include "core/geometry/primitives.h"

#include <algorithm>
#include <cmath>

namespace {

// A tolerance of 0 accepts any distance from A; a positive one accepts up to and including it.
bool Accepted(PointD p, PointD a, double tolerance) {
    return tolerance == 0.0 || GetPointDistance(&p, &a) <= tolerance;
}

double Distance(PointD a, PointD b) {
    return GetPointDistance(&a, &b);
}

// Whether two directions (p, q) and (p2, q2) with the cross product det are parallel to rounding:
// |det| <= 1e-12 |(p, q)| |(p2, q2)|. The product of the lengths is first taken from the sums of
// squares, which lie within a few units in the last place of the library's lengths where no square
// can overflow and neither sum is near underflow; the library is asked only where that leaves the
// comparison within 1e-13 of the bound, or where the sums lie out of that range (a length of 0 too).
bool Parallel(double det, double p, double q, double p2, double q2) {
    const double s1 = p * p + q * q, s2 = p2 * p2 + q2 * q2;
    if (s1 > 1e-250 && s1 < 1e250 && s2 > 1e-250 && s2 < 1e250) {
        const double bound = 1e-12 * (std::sqrt(s1) * std::sqrt(s2)), d = std::fabs(det);
        if (d > bound * (1.0 + 1e-13)) return false;
        if (d < bound * (1.0 - 1e-13)) return true;
    }
    const double scale = std::hypot(p, q) * std::hypot(p2, q2);
    return scale == 0.0 || std::fabs(det) <= 1e-12 * scale;
}

} // namespace

double GetAngleAtVertex(double x1, double y1, double vx, double vy, double x2, double y2) {
    const PointD u{x1 - vx, y1 - vy};
    const PointD w{x2 - vx, y2 - vy};
    const double q = GetDotProduct(&u, &u) * GetDotProduct(&w, &w);
    if (q == 0.0) return 0.0;
    // Rounding can take the cosine of (nearly) parallel rays just past +-1.
    const double cosine = std::clamp(GetDotProduct(&u, &w) / std::sqrt(q), -1.0, 1.0);
    return std::acos(cosine) * RadiansToDegrees;
}

double SquareValue(double x) {
    return x * x;
}

double ProjectPointOnLine(PointD p, PointD a, PointD b, PointD* foot) {
    const PointD d = SubtractPoints(b, a);
    const double dd = GetDotProduct(&d, &d);
    if (dd == 0.0) {
        // No line: the nearest point of the "line" is a itself.
        *foot = a;
    } else {
        const PointD ap = SubtractPoints(p, a);
        *foot = AddPoints(a, ScalePoint(d, GetDotProduct(&ap, &d) / dd));
    }
    return Distance(p, *foot);
}

IntersectionCode IntersectLineWithCircle(double x1, double y1, double x2, double y2, double cx, double cy,
                                         double r, double* out1X, double* out1Y, double* out2X, double* out2Y,
                                         double tolerance) {
    const PointD a{x1, y1};
    const PointD c{cx, cy};
    if (!(x1 == x2 && y1 == y2)) {
        const PointD d{x2 - x1, y2 - y1};
        const PointD ac = SubtractPoints(a, c);
        const double qa = GetDotProduct(&d, &d);
        const double qb = 2.0 * GetDotProduct(&d, &ac);
        const double qc = GetDotProduct(&c, &c) + GetDotProduct(&a, &a) - 2.0 * GetDotProduct(&c, &a) - r * r;
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc == 0.0) {
            const PointD p = AddPoints(a, ScalePoint(d, -qb / (2.0 * qa)));
            *out1X = p.x;
            *out1Y = p.y;
            if (Accepted(p, a, tolerance)) return kIntersectionTouch;
        } else if (disc > 0.0) {
            const double root = std::sqrt(disc);
            const PointD p1 = AddPoints(a, ScalePoint(d, (-qb + root) / (2.0 * qa)));
            const PointD p2 = AddPoints(a, ScalePoint(d, (-qb - root) / (2.0 * qa)));
            const bool secondNearer = Distance(p2, a) <= Distance(p1, a);
            const PointD nearer = secondNearer ? p2 : p1;
            const PointD farther = secondNearer ? p1 : p2;
            *out1X = nearer.x;
            *out1Y = nearer.y;
            *out2X = farther.x;
            *out2Y = farther.y;
            if (Accepted(nearer, a, tolerance)) return kIntersectionCross;
        }
    }
    // The point of the circle on the ray from the centre through A; from the centre itself every
    // direction is as near, so the one along +x is taken.
    const double fromCentre = Distance(a, c);
    const PointD q = fromCentre == 0.0 ? PointD{cx + r, cy}
                                       : AddPoints(c, ScalePoint(SubtractPoints(a, c), r / fromCentre));
    if (!Accepted(q, a, tolerance)) return kIntersectionNone;
    *out1X = q.x;
    *out1Y = q.y;
    return kIntersectionNearest;
}

namespace {

// Angle swept counter-clockwise as displayed from the start point to p about the centre, 0 to 360.
double SweepFromStart(PointD centre, PointD start, PointD p) {
    double sweep = GetAngleAtVertex(start.x, start.y, centre.x, centre.y, p.x, p.y);
    const PointD u = SubtractPoints(p, centre);
    const PointD w = SubtractPoints(start, centre);
    if (GetRealSign(u.x * w.y - u.y * w.x) == -1) sweep = 360.0 - sweep;
    return sweep;
}

} // namespace

IntersectionCode IntersectLineWithArc(double x1, double y1, double x2, double y2, double cx, double cy,
                                      double r, double startX, double startY, double endX, double endY,
                                      double* out1X, double* out1Y, double* out2X, double* out2Y,
                                      double tolerance) {
    const IntersectionCode n =
        IntersectLineWithCircle(x1, y1, x2, y2, cx, cy, r, out1X, out1Y, out2X, out2Y, tolerance);
    if (n < 1) return kIntersectionNone;
    const PointD centre{cx, cy};
    const PointD start{startX, startY};
    const double sweepEnd = SweepFromStart(centre, start, {endX, endY});
    const double sweepPoint = SweepFromStart(centre, start, {*out1X, *out1Y});
    return sweepPoint > sweepEnd ? kIntersectionNone : n;
}

IntersectionCode IntersectLineWithSegment(PointD a1, PointD a2, PointD b1, PointD b2, PointD* out,
                                          double tolerance) {
    const PointD m{(b1.x + b2.x) / 2.0, (b1.y + b2.y) / 2.0};
    // Measured only where read: the infinite lines' crossing (tolerance -1) never reads it.
    const auto halfLength = [&] { return Distance(b1, m); };
    if (!(a1.x == a2.x && a1.y == a2.y)) {
        // Each line as p*x + q*y = s, solved exactly; lines whose directions are parallel to
        // rounding have no crossing (a nudged divisor would only invent a far-away one).
        const double p = -(a2.y - a1.y), q = a2.x - a1.x, s = q * a1.y + p * a1.x;
        const double p2 = -(b2.y - b1.y), q2 = b2.x - b1.x, s2 = q2 * b1.y + p2 * b1.x;
        const double det = p * q2 - p2 * q;
        if (!Parallel(det, p, q, p2, q2)) {
            const PointD x{(s * q2 - s2 * q) / det, (p * s2 - p2 * s) / det};
            if (tolerance == -1.0) {
                *out = x;
                return kIntersectionInfiniteLines;
            }
            if (Distance(x, m) <= halfLength() && Accepted(x, a1, tolerance)) {
                *out = x;
                return kIntersectionCross;
            }
        } else if (tolerance == -1.0) {
            return kIntersectionNone;
        }
    }
    PointD foot;
    ProjectPointOnLine(a1, b1, b2, &foot);
    if (Distance(foot, m) > halfLength()) return kIntersectionNone;
    if (!Accepted(foot, a1, tolerance)) return kIntersectionNone;
    *out = foot;
    return kIntersectionNearest;
}

IntersectionCode IntersectLineWithSegmentXY(double x1, double y1, double x2, double y2, double x3, double y3,
                                            double x4, double y4, double* outX, double* outY,
                                            double tolerance) {
    PointD out{*outX, *outY};
    const IntersectionCode code =
        IntersectLineWithSegment({x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, &out, tolerance);
    *outX = out.x;
    *outY = out.y;
    return code;
}

IntersectionCode IntersectLineWithBezier(double x1, double y1, double x2, double y2, BezierD curve,
                                         double* outX, double* outY, double tolerance) {
    constexpr int kChords = 100;
    PointD chords[kChords + 1];
    CollectBezierChordPoints(&curve, kChords, chords);
    const PointD a{x1, y1}, b{x2, y2};
    for (const IntersectionCode wanted : {kIntersectionCross, kIntersectionNearest}) {
        for (int i = 0; i < kChords; ++i) {
            PointD out;
            if (IntersectLineWithSegment(a, b, chords[i], chords[i + 1], &out, tolerance) == wanted) {
                *outX = out.x;
                *outY = out.y;
                return wanted;
            }
        }
    }
    return kIntersectionNone;
}

IntersectionCode SnapPointToSegmentEnd(PointD a, PointD b, PointD* p, double tolerance, int snapToEnds) {
    if (snapToEnds != 1 || !(tolerance > 0.0)) return kIntersectionNone;
    if (Distance(*p, a) <= tolerance) {
        *p = a;
        return kIntersectionSnappedToEnd;
    }
    if (Distance(*p, b) <= tolerance) {
        *p = b;
        return kIntersectionSnappedToEnd;
    }
    return kIntersectionNone;
}
