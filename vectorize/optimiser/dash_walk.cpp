// The rows' walk: where rows start, how a row takes the next dash, and the walk through the band below its
// end.
#include "vectorize/optimiser/dash_finder.h"

#include "core/geometry/geometry_types.h"
#include "vectorize/tracking/path_reduction.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dash_rows {

void DashFinder::Run() {
    // A row starts at a first point of the class with a dash's length, which its visit's tests
    // tell as they stand (every change of a kind or length reaches the visits). Which
    // positions start a row is as good as random: a word's starts are the bits the set-up's
    // walk made (positions 0 to 63 in the first), which every change of a visit's tests keeps,
    // read again past a row's start when the row changed a kind or a place (only such a change
    // reaches a visit's tests).
    for (int word = 0; word <= n_; word += 64)
        for (uint64_t left = startBits_[size_t(word) >> 6]; left != 0;) {
            const int s = word + std::countr_zero(left);
            left &= left - 1;
            PathTracking.PathStepCount = 0;
            const uint64_t changes = changes_;
            Row(visits_[size_t(s)].point());
            if (changes_ != changes)
                left = (s & 63) < 63 ? startBits_[size_t(word) >> 6] & (~0ull << ((s & 63) + 1)) : 0;
        }
    PathTracking.PathStepCount = 0;
    if (lookUp_) GiveThePaintedAngles();
}

void DashFinder::Row(int a) {
    const int q = a + 1;
    const int tq = positionOf_[size_t(q)];
    if (tq == 0) return;
    // A free start walks whatever its far end, and that end's freedom counts only for a row
    // that reaches three members: it is asked then, as the kinds still stand as they do now.
    // A start whose first end is not free walks only with a free far end, and counts for
    // none of the row's free dashes.
    const bool freeA = Free(a);
    if (!freeA && !Free(q)) return;
    Walk w;
    if (freeA) w.q = q;
    const double startX = T().x[a], startY = T().y[a];
    std::vector<Member>& row = row_;
    row.assign(1, Member{a, q, T().kind[a]});
    ++rowId_;
    TakeIntoRow(a);
    TakeIntoRow(q);
    AppendStep(a, q);
    // The walk writes only the angles of the points it passes, never those of the row's own
    // members, and moves no point: the row's end and its last angle change only as it grows.
    w.end = q;
    w.last = a;
    w.endX = T().x[w.end];
    w.endY = T().y[w.end];
    if (lookUp_)
        w.SetLastAngle(PaintedAngle(positionOf_[size_t(a)]));
    else
        w.lastAngle = T().angle[w.last];

    if (lookUp_) LookUpWalk(tq + 1, w, positionOf_[size_t(a)]);
    for (int pos = tq + 1; !lookUp_ && pos <= n_; ++pos) {
        pos = PassOver(pos, w.endX, w.endY, w.lastAngle);
        if (pos > n_) break;
        const Visit& visit = visits_[size_t(pos)];
        if (visit.point() == 0) continue;
        if (visit.row == rowId_) continue; // a segment joins a row once
        if (Look(pos, w) == Outcome::Ended) break;
    }
    Close(row, w.isolated, w.secondIsolated, w.dots, startX, startY, w.end);
}

// A row that is to reach three members counts its start's far end, before the kinds change.
void DashFinder::CountStart(Walk& w) {
    if (w.q == 0) return;
    w.isolated += Free(w.q) ? 1 : 0;
    w.q = 0;
}

void DashFinder::AppendStep(int from, int to) {
    int& count = PathTracking.PathStepCount;
    ++count;
    SetPathRecord(count, static_cast<int>(RoundHalfAway(T().x[from])),
                  static_cast<int>(RoundHalfAway(T().y[from])), static_cast<int>(RoundHalfAway(T().x[to])),
                  static_cast<int>(RoundHalfAway(T().y[to])));
    PathTracking.PathStepTable[count].keep = 0;
}

DashFinder::Decision DashFinder::Decide(int pos, const Walk& w) {
    Decision d;
    const Visit& visit = visits_[size_t(pos)];
    const int e = visit.point();
    const uint8_t tests = visit.tests();
    const double maxGap = maxGap_;
    const bool classFirst = (tests & kClassFirst) != 0;
    if (classFirst && visit.y > w.endY + maxGap) {
        d.outcome = Outcome::Ended;
        return d;
    }
    const bool dot = (tests & kDot) != 0;
    if (dot) T().angle[e] = w.lastAngle;
    if ((tests & kDashLength) == 0) return d;
    const int last = w.last;
    const double angleLast = T().angle[last];
    const double angleE = T().angle[e];
    const double length = T().length[e];
    const double gapX = std::fabs(visit.x - w.endX), gapY = std::fabs(visit.y - w.endY);
    const bool touching = gapX <= kCoincident && gapY <= kCoincident;
    // The walk passes most of a row band's points; a distance is never below its larger
    // component, so those beyond the gap on one axis need no square root.
    if (!touching && std::max(gapX, gapY) > maxGap) return d;
    // A dash that turns away from the row joins it only as a loose dot.
    const auto fits = [&] {
        const double turn = std::fabs(std::fabs(angleLast) - std::fabs(angleE));
        const bool shaped = classFirst && (turn < 15.0 || turn > 165.0);
        return shaped || (T().kind[e] < SegmentKindDropped && length <= kLooseDotLength);
    };
    // The tests that skip a dash have no effect, so the cheap one goes first (most dashes
    // near the row's end turn away from it and need neither distance nor direction).
    if (!fits()) return d;
    if (!touching && DashBeyondGap(gapX, gapY, maxGap)) return d;
    const int f = Partner(e);
    if (touching && T().length[last] + length > maxDash_) return d;
    if (!DashInLine(T().x[last] - T().x[f], T().y[last] - T().y[f], angleLast, angleE)) return d;
    return Joins(d, e, f, length, angleE);
}

// The rest of a decision on a dash that fits the row: its far end held, and its ends' freedom.
DashFinder::Decision DashFinder::Joins(Decision d, int e, int f, double length, double angleE) {
    if (positionOf_[size_t(f)] == 0) return d;
    d.freeE = Free(e);
    d.freeF = Free(f);
    // A dash joined to other lines at both ends belongs to a drawing, not to this row.
    if (!d.freeE && !d.freeF) {
        d.outcome = Outcome::Ended;
        return d;
    }
    d.counted = true;
    d.outcome = PathTracking.PathStepCount >= kRowStepLimit ? Outcome::Ended : Outcome::Joined;
    d.e = e;
    d.f = f;
    d.length = length;
    d.angle = angleE;
    return d;
}

DashFinder::Outcome DashFinder::Take(const Decision& d, Walk& w) {
    std::vector<Member>& row = row_;
    if (d.counted) {
        if (d.freeE && d.freeF) ++w.isolated;
        if (row.size() == 1) w.secondIsolated = d.freeE && d.freeF;
    }
    if (d.outcome != Outcome::Joined) return d.outcome;
    const int e = d.e, f = d.f;
    const double length = d.length;
    AppendStep(w.end, f);
    row.push_back({e, f, T().kind[e]});
    TakeIntoRow(e);
    TakeIntoRow(f);
    if (length <= kDotLength) ++w.dots;
    if (row.size() >= 3) {
        CountStart(w);
        for (const Member* m : {&row[row.size() - 2], &row.back()}) {
            SetKind(m->point, SegmentKindDropped);
            SetKind(m->partner, SegmentKindDropped);
        }
    }
    w.last = e;
    w.end = f;
    w.endX = T().x[f];
    w.endY = T().y[f];
    if (lookUp_)
        w.SetLastAngle(d.angle);
    else
        w.lastAngle = d.angle;
    return Outcome::Joined;
}

// The walk of a row over the points it only passes, from `position` on: at each of them it
// does what the row's walk does (a dot takes the row's last angle), up to the first point the
// walk has to look at more closely (a dash within the gap on both axes) or that ends the row,
// which it leaves untouched and returns (n_ + 1 past the table). Kept apart, and small, so
// that its loop keeps what it reads in registers.
int DashFinder::PassOver(int position, double endX, double endY, double lastAngle) const {
    const double maxGap = maxGap_, below = endY + maxGap;
    const int rowId = rowId_;
    const Visit* const visits = visits_.data();
    double* const angle = T().angle;
    // A whole block whose dashes all lie further than the gap (and two pixels more, so that no
    // rounding of the walk's own difference can bring one in) to the side of the row's end,
    // and whose first points of the class all lie above the end of the walk, only gives its
    // dots the angle: the walk looks at none of its points more closely and ends at none.
    const bool blocksSkip = std::fabs(endX) < kFarCoordinate && columnWidth_ > 0.0 && !blocks_.empty();
    // The columns the gap (and the two pixels more) either side of the row's end touches.
    const int leftColumn = ColumnOf(endX - maxGap - 2.0), rightColumn = ColumnOf(endX + maxGap + 2.0);
    const uint64_t nearColumns =
        (rightColumn == 63 ? ~0ull : (1ull << (rightColumn + 1)) - 1) & ~((1ull << leftColumn) - 1);
    for (int pos = position; pos <= n_; ++pos) {
        if ((pos & (kBlock - 1)) == 0 && blocksSkip) {
            const Block& block = blocks_[size_t(pos) >> kBlockShift];
            if (!block.far && !(block.lowestFirst > below) && (block.dashColumns & nearColumns) == 0) {
                for (uint32_t dots = block.dots; dots != 0; dots &= dots - 1) {
                    const Visit& visit = visits[pos + std::countr_zero(dots)];
                    if (visit.row != rowId) angle[visit.point()] = lastAngle;
                }
                pos += kBlock - 1;
                continue;
            }
        }
        const Visit& visit = visits[pos];
        // A position without a point asks nothing (its tests are 0).
        const uint8_t tests = visit.tests();
        if (tests == 0 || visit.row == rowId) continue;
        const int e = visit.point();
        if ((tests & kClassFirst) != 0 && visit.y > below) return pos;
        if ((tests & kDashLength) != 0) {
            // Across a band of rows most dashes lie beyond the gap along it, which the walk's
            // test below would find from that side alone.
            const double gapX = std::fabs(visit.x - endX);
            // Touching ends join under any gap, the gap of none too.
            if (!(gapX > maxGap) || gapX <= kCoincident) {
                const double gapY = std::fabs(visit.y - endY);
                const bool touching = gapX <= kCoincident && gapY <= kCoincident;
                if (!(!touching && std::max(gapX, gapY) > maxGap)) return pos; // the walk's own test
            }
        }
        if ((tests & kDot) != 0) angle[e] = lastAngle;
    }
    return n_ + 1;
}

} // namespace dash_rows
