// Squaring of short orthogonal curves and smoothing of the tangents at fitted-curve joints.
#include "core/geometry/curve_joins.h"

#include "core/geometry/bezier.h"
#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"

#include <algorithm>
#include <cmath>

namespace {

// Reworks the joints of consecutive curves in place in Geometry.BezCurveFitted. Both passes first
// trim the range, then walk it once, treating the first curve as the successor of the last so that
// a closed outline is handled at its seam too; an open one fails the meeting test there. Squaring
// moves end points and straightens nearly axis-parallel curves, while smoothing changes only inner
// control points. Each joint builds on what the previous one left behind, so the walking order
// affects the result.
bool IsPointCurve(const BezierD& c) {
    return c.p[0].x == c.p[3].x && c.p[0].y == c.p[3].y;
}

bool Meets(PointD a, PointD b) {
    return std::fabs(a.x - b.x) < 0.1 && std::fabs(a.y - b.y) < 0.1;
}

// Drops point curves at both ends of the range; false when nothing is left to work on.
bool TrimRange(int* first, int* last) {
    // Refuses a range outside the table, and drops at most one curve at each end: [4, 9) with a
    // point curve at 4 becomes [5, 9). The caller's bounds are changed through the pointers.
    if (Geometry.BezierOutputToFile == 1) return false;
    if (*first < 0 || *last > BezCurveFittedCapacity || *first >= *last) return false;
    if (IsPointCurve(Geometry.BezCurveFitted[*first])) ++*first;
    if (*first < *last && IsPointCurve(Geometry.BezCurveFitted[*last - 1])) --*last;
    return *last > 0 && *first < *last;
}

// The absolute value folds up and down together, so a vertical chord gives 90 either way, while a
// horizontal one gives 0 or 180 depending on its direction.
double ChordDirection(const BezierD& c) {
    return std::fabs(std::atan2(c.p[3].y - c.p[0].y, c.p[3].x - c.p[0].x) * RadiansToDegrees);
}

double Distance(PointD a, PointD b) {
    return GetPointDistance(&a, &b);
}

} // namespace

void SquareBezierJoins(int first, int last) {
    if (!TrimRange(&first, &last)) return;
    BezierD* curves = Geometry.BezCurveFitted;
    for (int i = first; i < last; ++i) {
        BezierD& c = curves[i];
        BezierD& next = curves[i == last - 1 ? first : i + 1];
        const BezierD& previous = curves[i == first ? last - 1 : i - 1];
        if (!Meets(c.p[3], next.p[0])) continue;
        const double a = ChordDirection(c);
        const bool horizontal = a < 5.0 || a > 175.0;
        const bool vertical = a > 85.0 && a < 95.0;
        if (!horizontal && !vertical) continue;
        if (!(Distance(c.p[0], c.p[3]) > 1.78)) continue;
        // At least one neighbour must run in a clearly different direction, so that a flat piece
        // inside a gentle bend is not squared.
        if (!(std::fabs(ChordDirection(previous) - a) >= 60.0 || std::fabs(ChordDirection(next) - a) >= 60.0))
            continue;
        PointD foot;
        // Both inner control points must lie within 0.95 pixel of the chord's line: only a curve
        // that is already almost straight may be replaced by a line.
        if (!(ProjectPointOnLine(c.p[1], c.p[0], c.p[3], &foot) < 0.95 &&
              ProjectPointOnLine(c.p[2], c.p[0], c.p[3], &foot) < 0.95))
            continue;
        bool moved = false;
        // The end takes the start's x, and the next curve's start shifts by the same amount, so
        // the joint stays together. From (10,0) to (12,40), dx is -2 and both move to x = 10. The
        // limit of 6 matters for long curves: 5 degrees over 100 pixels is already about 8.7.
        if (vertical) {
            const double dx = c.p[0].x - c.p[3].x;
            if (std::fabs(dx) <= 6.0) {
                c.p[3].x = c.p[0].x;
                next.p[0].x += dx;
                moved = true;
            }
        } else {
            const double dy = c.p[0].y - c.p[3].y;
            if (std::fabs(dy) <= 6.0) {
                c.p[3].y = c.p[0].y;
                next.p[0].y += dy;
                moved = true;
            }
        }
        // Handles at 0.33 and 0.66 of the new chord make the curve a straight line; the old ones
        // would still bulge towards the former end.
        if (moved) {
            const PointD chord = SubtractPoints(c.p[3], c.p[0]);
            c.p[1] = AddPoints(c.p[0], ScalePoint(chord, 0.33));
            c.p[2] = AddPoints(c.p[0], ScalePoint(chord, 0.66));
        }
    }
}

void SmoothBezierJoins(int first, int last, const JoinOptions& options, const CurveCheck* keep) {
    if (!TrimRange(&first, &last)) return;
    BezierD* curves = Geometry.BezCurveFitted;
    const bool closed = Meets(curves[first].p[0], curves[last - 1].p[3]);
    const bool bias = options.BiasOrthogonal == 1;
    const double d2 = options.DeviationFactor * options.DeviationFactor;

    for (int i = first; i < last; ++i) {
        const int nextIndex = i == last - 1 ? first : i + 1;
        BezierD& c = curves[i];
        BezierD& next = curves[nextIndex];
        if (!Meets(c.p[3], next.p[0])) continue;
        // The two ends may lie up to 0.1 apart, so each handle is measured from and turned about
        // its own end point.
        const PointD j = c.p[3];
        const PointD n0 = next.p[0];
        // Saved before any cutting, so that a rejected joint gets back its full handles and not
        // the shortened ones.
        const PointD before1 = c.p[2], before2 = next.p[1];
        PointD h1 = c.p[2];
        PointD h2 = next.p[1];

        const PointD toJoint = SubtractPoints(h1, j);
        const PointD across = SubtractPoints(h1, h2);
        const int s = GetRealSign(toJoint.x * across.y - toJoint.y * across.x);
        const double theta = GetAngleAtVertex(h1.x, h1.y, j.x, j.y, h2.x, h2.y);
        const double lc = Distance(h1, j);
        const double ln = Distance(h2, n0);
        const double m = std::min(lc, ln);
        // An angle of 0 also comes back when a handle has no length and thus no direction; near
        // 180 the joint is already smooth.
        if (theta == 0.0 || (theta > 179.0 && theta < 181.0)) continue;

        // Flatter joints may keep longer handles: with a DeviationFactor of 2, k is 4 * 0.3 = 1.2
        // at 90 degrees and 4 * 2.3 = 9.2 at 150.
        const double k = d2 * (0.3 + std::max(0.0, theta - 90.0) / 30.0);
        // Cuts both handles to length k, but only if the shorter one exceeds it. As k is never
        // negative, both lengths are above 0 here and can be divided by.
        if (m > k) {
            h1 = AddPoints(j, ScalePoint(SubtractPoints(h1, j), k / lc));
            h2 = AddPoints(n0, ScalePoint(SubtractPoints(h2, n0), Distance(h1, j) / ln));
            // The shape tests below see the curves with their cut handles.
            c.p[2] = h1;
            next.p[1] = h2;
        }
        // Joint and handle ends form a triangle with angles theta, phi and psi. Turning one handle
        // by phi and the other by psi lays both parallel to the opposite side, so they line up: 90
        // + 45 + 45 = 180 for equal handles at a right angle. The sign s picks the direction of
        // the turn.
        double phi = GetAngleAtVertex(j.x, j.y, h1.x, h1.y, h2.x, h2.y);
        double psi = 180.0 - (phi + theta);
        if (s == -1) {
            phi = 360.0 - phi;
            psi = 360.0 - psi;
        }
        const bool currentHorizontal = IsBezierHorizontal(&c) == 1;
        const bool currentVertical = IsBezierVertical(&c) == 1;
        const bool nextHorizontal = IsBezierHorizontal(&next) == 1;
        const bool nextVertical = IsBezierVertical(&next) == 1;
        // With the bias on, the handle of a horizontal or vertical curve is not turned, which
        // keeps that curve axis-parallel.
        if (!(bias && (currentHorizontal || currentVertical))) RotatePointAbout(j.x, j.y, &h1.x, &h1.y, -phi);
        if (!(bias && (nextHorizontal || nextVertical))) RotatePointAbout(n0.x, n0.y, &h2.x, &h2.y, psi);

        // One handle is laid on the orthogonal line, one pixel long.
        if (bias && m > 0.25) {
            if (currentHorizontal) {
                // A horizontal curve from (0,5) to (20,5) puts the next handle at (21,5), straight
                // ahead. If the next curve is vertical the two form a right angle, which is left
                // as a corner.
                if (!nextVertical) h2 = {j.x + GetRealSign(j.x - c.p[0].x), j.y};
            } else if (currentVertical) {
                if (!nextHorizontal) h2 = {j.x, j.y + GetRealSign(j.y - c.p[0].y)};
            } else if (nextHorizontal) {
                // Here the earlier curve adapts: its handle goes one pixel before the joint,
                // against the direction of the next curve. For a next curve from (20,5) to (40,5)
                // it lands on (19,5).
                h1 = {n0.x + GetRealSign(n0.x - next.p[3].x), n0.y};
            } else if (nextVertical) {
                h1 = {n0.x, n0.y + GetRealSign(n0.y - next.p[3].y)};
            }
        }
        c.p[2] = h1;
        next.p[1] = h2;
        // A joint whose smoothing takes a curve away from what it was fitted to stays a corner.
        if (keep && (!(*keep)(i, c) || !(*keep)(nextIndex, next))) {
            c.p[2] = before1;
            next.p[1] = before2;
        }
    }

    if (!closed) {
        BezierD& head = curves[first];
        const PointD headBefore = head.p[1];
        // The free end has no neighbour to align with, so its handle is aimed at the other inner
        // control point and nearly keeps its length; the 0.01 prevents a division by zero. This
        // has to follow the loop, which may have moved that other point.
        head.p[1] = AddPoints(
            head.p[0], ScalePoint(SubtractPoints(head.p[2], head.p[0]),
                                  Distance(head.p[1], head.p[0]) / (Distance(head.p[2], head.p[0]) + 0.01)));
        if (keep && !(*keep)(first, head)) head.p[1] = headBefore;
        // In a range of one curve, head and tail are the same, and this step aims at the handle
        // just set above.
        BezierD& tail = curves[last - 1];
        const PointD tailBefore = tail.p[2];
        tail.p[2] = AddPoints(
            tail.p[3], ScalePoint(SubtractPoints(tail.p[1], tail.p[3]),
                                  Distance(tail.p[2], tail.p[3]) / (Distance(tail.p[1], tail.p[3]) + 0.01)));
        if (keep && !(*keep)(last - 1, tail)) tail.p[2] = tailBefore;
    }
}
