// The dash rows found the plain way, for the tests to hold the finder against: every row walks
// every later position of the sorted order, measures each candidate with hypot and atan2, and asks
// every point of the table whether an end is free.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/path_reduction.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dash_reference {

// Whether a candidate (gapX, gapY) from the row's end lies further than maxGap from it.
inline bool DashBeyondGap(double gapX, double gapY, double maxGap) {
    return std::hypot(gapX, gapY) > maxGap;
}

// Whether the direction (dx, dy) runs along both angles: its size in degrees within 10 of each
// angle's size, or more than 170 from it.
inline bool DashInLine(double dx, double dy, double angleLast, double angleE) {
    const auto inLine = [](double delta) { return delta < 10.0 || delta > 170.0; };
    const double theta = std::atan2(dy, dx) * 57.29577951;
    return inLine(std::fabs(std::fabs(angleLast) - std::fabs(theta))) &&
           inLine(std::fabs(std::fabs(theta) - std::fabs(angleE)));
}

class DashRows {
  public:
    explicit DashRows(int klass)
        : klass_(int16_t(klass)),
          n_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)),
          maxDash_(VectorizationSettings.MaxDashLength), maxGap_(VectorizationSettings.MaxGapLength),
          firstPosition_(size_t(n_) + 2, 0), rowOf_(size_t(n_) + 2, 0) {
        for (int s = n_; s >= 1; --s)
            if (const int p = Sorted(s); p >= 1 && p <= n_) firstPosition_[size_t(p)] = s;
    }

    void Run() {
        for (int s = 1; s <= n_; ++s) {
            PathTracking.PathStepCount = 0;
            const int a = Sorted(s);
            if (a < 1 || a > n_ || (a & 1) == 0 || T().kind[a] != klass_ || !DashLength(a)) continue;
            Row(a);
        }
        PathTracking.PathStepCount = 0;
    }

  private:
    static SegmentTableState& T() { return SegmentTable; }
    static int Sorted(int s) { return PointSort.SortIndexArray[s]; }
    static int Partner(int p) { return (p & 1) ? p + 1 : p - 1; }
    bool DashLength(int p) const { return T().length[p] >= 1.0 && T().length[p] <= maxDash_; }

    // No other end of the table lies within 0.1 of p in x and in y, but dropped ones.
    bool Free(int p) const {
        const double x = T().x[p], y = T().y[p];
        for (int q = 1; q <= n_; ++q)
            if (q != p && std::fabs(T().x[q] - x) <= 0.1 && std::fabs(T().y[q] - y) <= 0.1 &&
                T().kind[q] < SegmentKindDropped)
                return false;
        return true;
    }

    void AppendStep(int from, int to) {
        int& count = PathTracking.PathStepCount;
        ++count;
        SetPathRecord(count, int(RoundHalfAway(T().x[from])), int(RoundHalfAway(T().y[from])),
                      int(RoundHalfAway(T().x[to])), int(RoundHalfAway(T().y[to])));
        PathTracking.PathStepTable[count].keep = 0;
    }

    struct Member {
        int point, partner;
        int16_t kind;
    };

    void Row(int a) {
        const int q = a + 1;
        const int tq = firstPosition_[size_t(q)];
        if (tq == 0) return;
        const bool freeA = Free(a), freeQ = Free(q);
        if (!freeA && !freeQ) return;
        int isolated = freeA && freeQ ? 1 : 0, dots = 0;
        bool secondIsolated = false;
        const double startX = T().x[a], startY = T().y[a];
        std::vector<Member> row = {{a, q, T().kind[a]}};
        ++rowId_;
        rowOf_[size_t(a)] = rowOf_[size_t(q)] = rowId_;
        AppendStep(a, q);
        int end = q, last = a;
        for (int pos = tq + 1; pos <= n_; ++pos) {
            const int e = Sorted(pos);
            if (e < 1 || e > n_ || rowOf_[size_t(e)] == rowId_) continue;
            const double length = T().length[e];
            const bool classFirst = (e & 1) != 0 && T().kind[e] == klass_;
            if (classFirst && T().y[e] > T().y[end] + maxGap_) break;
            if (length <= 3.0) T().angle[e] = T().angle[last];
            if (!DashLength(e)) continue;
            const double gapX = std::fabs(T().x[e] - T().x[end]), gapY = std::fabs(T().y[e] - T().y[end]);
            const bool touching = gapX <= 0.1 && gapY <= 0.1;
            if (!touching && DashBeyondGap(gapX, gapY, maxGap_)) continue;
            const int f = Partner(e);
            if (touching && T().length[last] + length > maxDash_) continue;
            const double angleLast = T().angle[last], angleE = T().angle[e];
            if (!DashInLine(T().x[last] - T().x[f], T().y[last] - T().y[f], angleLast, angleE)) continue;
            // A dash that turns away from the row joins it only as a loose dot.
            const double turn = std::fabs(std::fabs(angleLast) - std::fabs(angleE));
            if (!(classFirst && (turn < 15.0 || turn > 165.0)) &&
                !(T().kind[e] < SegmentKindDropped && length <= 2.0))
                continue;
            if (firstPosition_[size_t(f)] == 0) continue;
            const bool freeE = Free(e), freeF = Free(f);
            if (!freeE && !freeF) break;
            if (freeE && freeF) ++isolated;
            if (row.size() == 1) secondIsolated = freeE && freeF;
            if (PathTracking.PathStepCount >= 3996) break;
            AppendStep(end, f);
            row.push_back({e, f, T().kind[e]});
            rowOf_[size_t(e)] = rowOf_[size_t(f)] = rowId_;
            if (length <= 3.0) ++dots;
            if (row.size() >= 3)
                for (const Member* m : {&row[row.size() - 2], &row.back()})
                    T().kind[m->point] = T().kind[m->partner] = SegmentKindDropped;
            last = e;
            end = f;
        }
        Close(row, isolated, secondIsolated, dots, startX, startY, end);
    }

    // A row of three or more, its ends free enough, is reduced like a tracked path and its
    // pieces replace it; any other leaves its segments as they were.
    void Close(const std::vector<Member>& row, int isolated, bool secondIsolated, int dots, double startX,
               double startY, int end) {
        PathStep& after = PathTracking.PathStepTable[PathTracking.PathStepCount + 1];
        after.x1 = after.y1 = after.x2 = after.y2 = 0;
        after.runX = after.runY = 0;
        const int n = int(row.size());
        if (n <= 2) return;
        const auto refuse = [&] {
            for (const Member& m : row)
                T().kind[m.point] = T().kind[m.partner] = m.kind;
        };
        if ((n == 3 && !secondIsolated) || isolated < n * 0.33333334) {
            refuse();
            return;
        }
        MoveTables.PathEndMoveCount = 0;
        InvalidatePathEndMoveIndex();
        if (PathTracking.PathStepCount > 1) FinishTrackedPath(0, 0);
        const int m = PathTracking.PathStepCount;
        if (m < 1 || m > n - 2) {
            refuse();
            return;
        }
        const double endX = T().x[end], endY = T().y[end];
        const uint8_t type = dots >= n / 4.0 ? 11 : 10;
        for (int k = 1; k <= m; ++k) {
            const PathStep& step = PathTracking.PathStepTable[k];
            const Member& member = row[size_t(k - 1)];
            const double x1 = k == 1 ? startX : step.x1, y1 = k == 1 ? startY : step.y1;
            const double x2 = k == m ? endX : step.x2, y2 = k == m ? endY : step.y2;
            const double length = std::hypot(x2 - x1, y2 - y1);
            T().x[member.point] = x1;
            T().y[member.point] = y1;
            T().x[member.partner] = x2;
            T().y[member.partner] = y2;
            for (const int p : {member.point, member.partner}) {
                T().length[p] = length;
                T().kind[p] = 0;
                T().dashType[p] = type;
            }
        }
    }

    int16_t klass_;
    int n_, maxDash_, maxGap_;
    std::vector<int> firstPosition_; // by point: its first position in the order, 0 none
    std::vector<int> rowOf_;         // by point: the last row that took it
    int rowId_ = 0;
};

// What IdentifyDashSegments(kind) does to the table, the plain way.
inline void IdentifyDashSegments(int kind) {
    if (VectorizationSettings.IdentifyDashLine == 0 || VectorizationSettings.MaxDashLength == 0) return;
    DashRows(kind).Run();
}

} // namespace dash_reference
