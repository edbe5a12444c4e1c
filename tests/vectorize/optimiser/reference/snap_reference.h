// Pass-through and corner snapping put as plainly as it goes, for the tests to hold the pass
// against: every position of the sorted order visited, the ends near an end found by walking the
// window of the order around it and both ends of every short segment looked up, the sorted
// positions found by a walk of the order each call, and the turn tests measured by the atan2
// directions alone.
#pragma once

#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"
#include "services/services.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace snap_reference {

constexpr double kDegreesPerRadian = 57.29577951;

// Turns atan2's range of -180 to 180 into one from 0 up to 360: the direction (0, -1) comes as -90
// and is given as 270.
inline double DirectionOf(double x, double y) {
    double d = std::atan2(y, x) * kDegreesPerRadian;
    if (d < 0.0) d += 360.0;
    return d;
}

// Both vectors must point the same way, within 20 degrees; opposite ones differ by 180 and fail.
// The second test catches pairs on either side of the zero direction: 355 and 5 differ by 350,
// though only 10 degrees lie between them.
inline bool RunAlongside(double ax, double ay, double bx, double by) {
    const double delta = std::fabs(DirectionOf(ax, ay) - DirectionOf(bx, by));
    return delta < 20.0 || delta > 340.0;
}

// A second direction smaller than the first is raised by half a turn before the two are compared:
// 100 and 10 become 100 and 190, a turn of 90.
inline bool TurnsSquare(double ax, double ay, double bx, double by, double tolerance) {
    const double alphaA = DirectionOf(ax, ay);
    double alphaB = DirectionOf(bx, by);
    if (alphaB < alphaA) alphaB += 180.0;
    const double turn = std::fabs(alphaB - alphaA);
    return turn >= 90.0 - tolerance && turn <= 90.0 + tolerance;
}

// SnapPassThrosOrCorners(passThroLength, cornerLength, relaxed).
inline void SnapPassThrosOrCorners(int passThro, int corner, int relaxed) {
    // Exactly one of the two lengths must be non-zero; with both or neither given, the table is
    // left untouched.
    if ((passThro == 0) == (corner == 0)) return;
    SegmentTableState& t = SegmentTable;
    // Points come in pairs, so an odd last one is left out, and y + 1 is in range for every odd y
    // up to n.
    const int n = std::clamp(t.SegmentPointCount & ~1, 0, SegmentTableCapacity);
    // The non-zero length sets the limit: a corner length of 6 takes segments up to 6.65 long.
    const double limit = std::max(passThro, corner) + 0.65;
    const int* const order = PointSort.SortIndexArray;
    const auto partner = [](int p) { return (p & 1) ? p + 1 : p - 1; };
    // Positions count from 1, so 0 means the point is not in the order. A point listed twice keeps
    // its first position.
    std::vector<int> positionOf(size_t(n) + 3, 0);
    for (int s = 1; s <= n; ++s)
        if (order[s] >= 1 && order[s] <= n && positionOf[size_t(order[s])] == 0)
            positionOf[size_t(order[s])] = s;

    // The flags in move run parallel to point and mark the ends that go to the target. A sixth
    // neighbour sets overfull, and the segment is then not snapped.
    struct Ends {
        std::vector<int> point;
        std::vector<bool> move;
        bool overfull = false;
    };
    struct Point {
        double x, y;
    };
    // The present ends within a pixel of e in the window of position s, the duplicates of y dropped.
    const auto gather = [&](int y, int e, int s) {
        // Gathering also changes the table: duplicates are dropped here, whether or not y is
        // snapped afterwards.
        Ends ends;
        const int other = partner(e);
        for (int j = std::max(1, s - 100); j <= std::min(n, s + 100); ++j) {
            const int w = order[j];
            // Only e itself is passed over, so the other end of y can be gathered too when y spans
            // less than a pixel both ways.
            if (w < 1 || w > n || w == e || t.kind[w] >= SegmentKindDropped) continue;
            if (!(std::fabs(t.x[e] - t.x[w]) < 1.0 && std::fabs(t.y[e] - t.y[w]) < 1.0)) continue;
            const int wp = partner(w);
            // A duplicate has the length of y and its far end exactly on the far end of y. This
            // comes before the count of five, so duplicates never make an end overfull.
            if (t.length[w] == t.length[y] && t.x[wp] == t.x[other] && t.y[wp] == t.y[other]) {
                t.kind[w] = t.kind[wp] = SegmentKindDropped;
                continue;
            }
            if (ends.point.size() == 5) {
                ends.overfull = true;
                // The walk goes on past the fifth end so that duplicates later in the window are
                // still dropped.
                continue;
            }
            ends.point.push_back(w);
            ends.move.push_back(false);
        }
        return ends;
    };
    // Both slots of a segment get the same length and angle, so either end can be asked. The angle
    // points from the second end to the first: (10, 0) to (40, 0) gives 180.
    const auto measure = [&](int p) {
        const int first = std::min(p, partner(p));
        const double dx = t.x[first] - t.x[first + 1], dy = t.y[first] - t.y[first + 1];
        t.length[first] = t.length[first + 1] = std::hypot(dx, dy);
        t.angle[first] = t.angle[first + 1] = std::atan2(dy, dx) * kDegreesPerRadian;
    };
    // A x + B y = C through the segment of p.
    const auto lineOf = [&](int p, double* a, double* b, double* c) {
        const int first = std::min(p, partner(p));
        const double x1 = t.x[first], y1 = t.y[first], x2 = t.x[first + 1], y2 = t.y[first + 1];
        *a = -(y2 - y1);
        *b = x2 - x1;
        *c = *b * y1 + *a * x1;
    };
    // Looks for the crossing of one segment at each end of y. The first pair accepted wins, and
    // only its two ends are flagged.
    const auto cornerAt = [&](int y, Point p1, Point p2, Ends& a, Ends& b, Point* target) {
        bool anyLong = false;
        for (const Ends* ends : {&a, &b})
            for (const int w : ends->point) {
                // One neighbour in line with y, within 0.1 degree, rules out the corner for all
                // pairs.
                if (std::fabs(t.angle[w] - t.angle[y]) < 0.1) return false;
                if (t.length[w] >= 2.5 * t.length[y]) anyLong = true;
            }
        // Above a corner length of 3, some neighbour must be at least 2.5 times as long as y: for
        // a y of 4, one of 10.
        if (corner > 3 && !anyLong) return false;
        for (size_t i = 0; i < a.point.size(); ++i)
            for (size_t j = 0; j < b.point.size(); ++j) {
                const int wa = a.point[i], wb = b.point[j];
                double aa, ab, ac, ba, bb, bc;
                lineOf(wa, &aa, &ab, &ac);
                lineOf(wb, &ba, &bb, &bc);
                // Eliminates one unknown at a time; the 1e-7 terms keep the divisors from being
                // zero for lines along the axes. Level y = 10 and upright x = 50 have aa and bb
                // zero, yet meet at about (50, 10).
                const double ra = ba / (aa + 1e-7), rb = bb / (ab + 1e-7);
                const Point c{(rb * ac - bc) / (rb * aa - ba + 1e-7), (ra * ac - bc) / (ra * ab - bb + 1e-7)};
                bool accepted = std::max(std::fabs(p1.x - c.x), std::fabs(p2.x - c.x)) <= 2.5 &&
                                std::max(std::fabs(p1.y - c.y), std::fabs(p2.y - c.y)) <= 2.5;
                // A crossing more than 2.5 from either end of y, in x or in y, still counts if the
                // far ends seen from it stand at a right angle within the tolerance.
                if (!accepted) {
                    const int fa = partner(wa), fb = partner(wb);
                    accepted = TurnsSquare(t.x[fa] - c.x, t.y[fa] - c.y, t.x[fb] - c.x, t.y[fb] - c.y,
                                           VectorizationSettings.CornerAngleTolerance);
                }
                if (accepted) {
                    a.move[i] = b.move[j] = true;
                    *target = c;
                    return true;
                }
            }
        return false;
    };
    // Closes y up to its middle, moving every gathered end there. In corner mode passThro is 0, so
    // only a y no longer than 1 gets through.
    const auto passThrough = [&](int y, Point p1, Point p2, Ends& a, Ends& b, Point* target) {
        const size_t nA = a.point.size(), nB = b.point.size();
        const double length = t.length[y];
        const Point mid{(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0};
        const auto flagAll = [&] {
            a.move.assign(nA, true);
            b.move.assign(nB, true);
            *target = mid;
            return true;
        };
        if ((relaxed == 0 && passThro > 0 && nA >= 2 && nB >= 2) || (length > 0.0 && length <= 1.0)) {
            if (length > 2.0)
                for (const int wa : a.point)
                    for (const int wb : b.point) {
                        const int fa = partner(wa), fb = partner(wb);
                        // Directions are taken outwards from y. Two segments leaving its opposite
                        // ends the same way, say at 0 and 10 degrees, are neighbouring lines and
                        // not one crossing, so y stays.
                        if (RunAlongside(t.x[fa] - t.x[wa], t.y[fa] - t.y[wa], t.x[fb] - t.x[wb],
                                         t.y[fb] - t.y[wb]))
                            return false;
                    }
            return flagAll();
        }
        if (relaxed != 1 || passThro <= 0 || (nA < 2 && nB < 2)) return false;
        const bool oneSided = nA == 0 || nB == 0;
        for (const Ends* ends : {&a, &b})
            for (const int w : ends->point) {
                const int f = partner(w);
                // The distance from the far end to the middle is the length the segment would have
                // after the move, so no neighbour may grow.
                if (std::hypot(t.x[f] - mid.x, t.y[f] - mid.y) > t.length[w]) return false;
                const bool exempt = ends == &a && t.length[w] == 0.0;
                // With neighbours at one end only, they must be at least twice as long as y: 6 for
                // a y of 3.
                if (oneSided && !exempt && t.length[w] < 2.0 * length) return false;
            }
        return flagAll();
    };
    const auto step = [&](int y, Ends& a, Ends& b) {
        const size_t nA = a.point.size(), nB = b.point.size();
        if (relaxed == 0 ? (nA == 0 || nB == 0) : (nA < 2 && nB < 2)) return;
        const Point p1{t.x[y], t.y[y]}, p2{t.x[y + 1], t.y[y + 1]};
        Point target{0.0, 0.0};
        const bool cornerBranch = corner != 0 && ((nA == 1 && nB >= 1) || (nA >= 1 && nB == 1));
        if (!(cornerBranch ? cornerAt(y, p1, p2, a, b, &target) : passThrough(y, p1, p2, a, b, &target)))
            return;
        // A target of exactly (0, 0) counts as none; nothing in the table has been moved yet.
        if (target.x == 0.0 && target.y == 0.0) return;
        const int16_t kind = t.kind[y];
        t.kind[y] = t.kind[y + 1] = SegmentKindDropped;
        const auto moveTo = [&](int p) { t.x[p] = target.x, t.y[p] = target.y; };
        // Brings y back with the kind it had before the drop and moves just one of its ends. With
        // three neighbours at the first end and one at the second, y + 1 goes to the corner while
        // y still holds the three together.
        const auto keep = [&](int moved) {
            moveTo(moved);
            t.kind[y] = t.kind[y + 1] = kind;
            measure(y);
        };
        const auto moveFlagged = [&](const Ends& ends) {
            for (size_t i = 0; i < ends.point.size(); ++i)
                if (ends.move[i]) {
                    moveTo(ends.point[i]);
                    // Measured at once, since later positions in the walk test and compare these
                    // lengths and angles.
                    measure(ends.point[i]);
                }
        };
        if (corner != 0 && nA >= 2 && nB == 1)
            keep(y + 1);
        else
            moveFlagged(a);
        if (corner != 0 && nA == 1 && nB >= 2)
            keep(y);
        else
            moveFlagged(b);
    };

    // Noted here and reported once after the walk, however many segments lack their second end in
    // the order.
    bool partnerMissing = false;
    for (int k = 1; k <= n; ++k) {
        const int y = order[k];
        // Even points are second ends, reached through their odd partner, so a segment is not
        // handled from both sides.
        if (y < 1 || y > n || (y & 1) == 0) continue;
        if (!(t.length[y] > 0.0 && t.length[y] <= limit) || t.kind[y] >= SegmentKindDropped) continue;
        // This runs before the second end is looked up, so duplicates at the first end go even
        // when that look-up fails.
        Ends a = gather(y, y, k);
        const int second = positionOf[size_t(y + 1)];
        if (second == 0) {
            partnerMissing = true;
            continue;
        }
        Ends b = gather(y, y + 1, second);
        if (!a.overfull && !b.overfull) step(y, a, b);
    }
    if (partnerMissing)
        (void)platform::ui::MessageBox(Shell.MainWindowHandle, "SnapPassThrosOrCorners",
                                       "MotherEnd Not Found ?",
                                       platform::ui::MB_ICONWARNING | platform::ui::MB_OK);
}

} // namespace snap_reference
