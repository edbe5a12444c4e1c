// Path reduction: end moves, merging of equal steps, corner marking and the splitters.
#include "vectorize/tracking/path_reduction.h"

#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/tracking/move_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Turns the pixel steps of a tracked path into a few straight segments, working in place on the
// shared step table. FinishTrackedPath is the driver: it applies the end moves of refined nodes,
// merges equal steps, marks corners, splits at the farthest points and then emits or keeps the
// result. The stages talk through each record's keep value, where 0 means drop, so
// CompactPathRecords has to follow a stage that clears it. Runs are inclusive signed lengths and
// must be renewed whenever an end point changes, because merging and corner marking read them
// instead of the points.
PathStep* Steps() {
    return PathTracking.PathStepTable;
}

// The counters span a whole recursion. The outermost call, with top 1, sets its counter to zero
// and each nested call adds one, so the limit bounds the total number of calls and not the depth.
int SplitPathCalls = 0;
int SplitImportedCalls = 0;

bool ZeroLength(const PathStep& s) {
    return s.runX == 1 && s.runY == 1;
}
bool SameRuns(const PathStep& a, const PathStep& b) {
    return a.runX == b.runX && a.runY == b.runY;
}
// A run of 1 means no movement, so 1 is taken off before the sign: runs 1, 4 and -4 give the signs
// of 0, 3 and -5.
int MoveSign(int run) {
    return GetRealSign(run - 1);
}
int Longer(const PathStep& s) {
    return std::max(std::abs(s.runX), std::abs(s.runY));
}

void SetRuns(PathStep& s) {
    s.runX = RunLength(s.x2 - s.x1);
    s.runY = RunLength(s.y2 - s.y1);
}

// Records are blanked and not removed, so indices stay valid while both ends are being moved.
// CollapseEqualSteps then drops them by their runs of 1.
void MakeZeroLength(PathStep& s, int x, int y) {
    s.x1 = s.x2 = x;
    s.y1 = s.y2 = y;
    s.runX = s.runY = 1;
}

// Pixels of a path end that an end move replaces: the move's length, at least 3.
int MovedSteps(const PathEndMove& move) {
    const double span = std::max(std::fabs(move.toX - move.fromX), std::fabs(move.toY - move.fromY));
    return std::max(3, static_cast<int>(std::trunc(span)));
}

void ApplyEndMoves(int first, int* last, int* remaining) {
    PathStep* s = Steps();
    int& count = PathTracking.PathStepCount;
    if (const PathEndMove* move = FindPathEndMove(s[first].x1, s[first].y1)) {
        s[first].x1 = static_cast<int>(std::trunc(move->toX));
        s[first].y1 = static_cast<int>(std::trunc(move->toY));
        const int k = MovedSteps(*move);
        // With 10 records and k = 3, record 1 is stretched to the start of record 5, records 2 to
        // 4 become zero length and remaining falls to 7. When too few records would be left, the
        // path becomes one straight record to its old end.
        if (k + 2 < count) {
            const PathStep& next = s[first + k + 1];
            s[first].x2 = next.x1;
            s[first].y2 = next.y1;
            SetRuns(s[first]);
            for (int i = first + 1; i <= first + k; ++i)
                MakeZeroLength(s[i], next.x1, next.y1);
            *remaining -= k;
        } else {
            s[first].x2 = s[*last].x2;
            s[first].y2 = s[*last].y2;
            count = *last = *remaining = 1;
            SetRuns(s[first]);
        }
    }
    // This reads the end after the start was handled, so a path already cut down to one record
    // still gets its end move.
    if (const PathEndMove* move = FindPathEndMove(s[*last].x2, s[*last].y2)) {
        const int toX = static_cast<int>(std::trunc(move->toX));
        const int toY = static_cast<int>(std::trunc(move->toY));
        s[*last].x2 = toX;
        s[*last].y2 = toY;
        const int k = MovedSteps(*move);
        // The test uses the remaining records and not the table count, so the stretch at this end
        // cannot reach into the records blanked at the start.
        if (k + 2 < *remaining) {
            const PathStep& before = s[*last - k - 1];
            const int px = before.x2;
            const int py = before.y2;
            s[*last].x1 = px;
            s[*last].y1 = py;
            SetRuns(s[*last]);
            for (int i = *last - k; i <= *last - 1; ++i)
                MakeZeroLength(s[i], px, py);
        } else {
            s[first].x2 = toX;
            s[first].y2 = toY;
            count = *last = 1;
            SetRuns(s[first]);
        }
    }
}

struct Segment {
    int x1, y1, x2, y2;
};

// Distance of point i from the chord a-b: the perpendicular distance, taken from the horizontal
// through a when the chord has no length (a closed path). The cross-product form keeps a point
// that lies exactly at the tolerance at the tolerance.
double ChordDistance(double ax, double ay, double bx, double by, double ix, double iy) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length = std::hypot(dx, dy);
    if (length == 0.0) return std::fabs(iy - ay);
    return std::fabs(dx * (iy - ay) - dy * (ix - ax)) / length;
}

} // namespace

// Both end pixels are counted: differences 0, 3 and -3 give 1, 4 and -4. A result of 0 cannot
// occur, which lets runX = 0 mark record 0 as unused.
int RunLength(int difference) {
    return difference >= 0 ? difference + 1 : difference - 1;
}

void SetPathRecord(int index, int x1, int y1, int x2, int y2) {
    // An index outside the integer table is dropped silently, so callers get no sign that a record
    // was not stored.
    if (index < 0 || index > PathStepIntegerLast) return;
    PathStep& s = Steps()[index];
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    SetRuns(s);
}

void FinishTrackedPath(int reduce, int emit) {
    PathTrackingState& t = PathTracking;
    if (t.PathStepCount <= 0) return;
    // A path holds at most PathStepLimit records; anything else is not a path of this table.
    t.PathStepCount = std::min(t.PathStepCount, PathStepLimit);
    PathStep* s = t.PathStepTable;
    int first = 1;
    int last = t.PathStepCount;
    int remaining = t.PathStepCount;
    const double tolerance = VectorizationSettings.DeviationFactor;

    if (!VectorizationType.Sketch) ApplyEndMoves(first, &last, &remaining);

    CollapseEqualSteps(first, last);
    CompactPathRecords(&first, &last);

    if (tolerance != 0.0) {
        if (reduce == 1) {
            // Record 0 may hold the ink run that StartPath found through the first pixel. It takes
            // part in corner marking only, as a predecessor for record 1, and is cleared below so
            // that the next path does not see it.
            const int cornerFirst = s[0].runX != 0 ? 0 : 1;
            if (VectorizationType.PicturePhoto) {
                MarkPathCorners(cornerFirst, last, 2, 4);
            } else {
                // The limits follow the tolerance but never go below 2: a tolerance of 1.5 gives 2
                // and 3, and 0.5 gives 2 and 2.
                const int shortLimit = static_cast<int>(std::max(tolerance + 1.0, 2.0));
                const int longLimit = static_cast<int>(std::max(tolerance + 2.0, 2.0));
                MarkPathCorners(cornerFirst, last, shortLimit, longLimit);
            }
            s[0].runX = 0;
            first = 1;
        } else {
            for (int i = first; i <= last; ++i)
                s[i].keep = 0;
        }
        // The splitter works on the start points of records, so the path's end needs a record of
        // its own that starts there. Its keep is 0 and it lies past last, so it is not emitted.
        MakeZeroLength(s[last + 1], s[last].x2, s[last].y2);
        s[last + 1].keep = 0;
        (void)SplitPathAtFarthestPoint(1, last + 1, tolerance, 1);
        if (last >= 2 && s[last - 1].keep == 2 && s[last].keep == 1) {
            s[last - 1].x2 = s[last].x1;
            s[last - 1].y2 = s[last].y1;
            SetRuns(s[last - 1]);
        }
        CompactPathRecords(&first, &last);
    }

    if (emit == 1) {
        // A batch of the optimiser may run in the middle of this hand-over and use the step
        // table for its own passes; the segments go out from a copy of their own.
        std::vector<Segment> segments;
        segments.reserve(static_cast<size_t>(last));
        for (int i = 1; i <= last; ++i)
            segments.push_back({s[i].x1, s[i].y1, s[i].x2, s[i].y2});
        for (const Segment& g : segments)
            OptimizeVectors(g.x1, g.y1, g.x2, g.y2);
    } else {
        t.PathStepCount = last;
    }
}

void CollapseEqualSteps(int first, int last) {
    PathStep* s = Steps();
    for (int i = first; i <= last; ++i)
        s[i].keep = 1;
    int i = first;
    while (i <= last - 1) {
        if (ZeroLength(s[i])) {
            s[i].keep = 0;
            ++i;
            continue;
        }
        int j = i + 1;
        while (j <= last && SameRuns(s[j], s[i])) {
            s[j].keep = 0;
            ++j;
        }
        // Three steps with runs (2,1) from x 0 to x 3 become one record with runs (4,1). The runs
        // are renewed only after the search, since the search compares each step with the unmerged
        // first one. The last record is not examined on its own and stays kept even at zero
        // length.
        if (j > i + 1) {
            s[i].x2 = s[j - 1].x2;
            s[i].y2 = s[j - 1].y2;
            SetRuns(s[i]);
            s[i].keep = 2;
        }
        i = j;
    }
}

void CompactPathRecords(int* first, int* last) {
    PathStep* s = Steps();
    int next = *first;
    for (int i = *first; i <= *last; ++i) {
        if (s[i].keep == 0) continue;
        if (next != i) s[next] = s[i];
        ++next;
    }
    // If nothing was kept, *last stays as it was, so the range does not become empty.
    if (next > *first) *last = next - 1;
}

void MarkPathCorners(int first, int last, int shortLimit, int longLimit) {
    // With fewer than three records the keep values are not cleared. A two-record path thus
    // arrives at the splitter with its marks from the merge and is divided at record 2 whatever
    // the tolerance.
    if (last - first < 2) return;
    PathStep* s = Steps();
    for (int i = first; i <= last; ++i)
        s[i].keep = 0;
    auto isLong = [&](const PathStep& r) { return Longer(r) >= longLimit; };
    if (!VectorizationType.PicturePhoto) {
        for (int j = first + 1; j <= last - 1; ++j) {
            const PathStep& r = s[j];
            if (!(std::abs(r.runX) <= shortLimit || std::abs(r.runY) <= shortLimit)) continue;
            if (!isLong(s[j - 1]) && !isLong(s[j + 1])) continue;
            // The neighbours must differ in direction on both axes. Runs (6,1) and (1,6) around a
            // short (2,2) have signs (+,0) and (0,+), a right angle with its tip cut off. Marking
            // both records makes the short piece a segment of its own.
            if (MoveSign(s[j - 1].runX) != MoveSign(s[j + 1].runX) &&
                MoveSign(s[j - 1].runY) != MoveSign(s[j + 1].runY)) {
                s[j].keep = 1;
                s[j + 1].keep = 1;
            }
        }
        return;
    }
    for (int j = first + 1; j <= last - 1; ++j) {
        if (j == first + 1 && s[j].runX >= longLimit && s[last].runX == 1 &&
            std::abs(s[last].runY) >= longLimit)
            s[j].keep = 1;
        if (isLong(s[j]) && isLong(s[j + 1]) &&
            ((std::abs(s[j].runX) >= longLimit && std::abs(s[j + 1].runY) >= longLimit) ||
             (std::abs(s[j].runY) >= longLimit && std::abs(s[j + 1].runX) >= longLimit)))
            s[j + 1].keep = 1;
    }
    if (PathTracking.BiasOrthogonal != 1) return;
    // True for one vertical and one horizontal step in a row, both short: the small stair where
    // two long records meet.
    auto shortCorner = [&](const PathStep& a, const PathStep& b) {
        return (a.runX == 1 && b.runY == 1 && std::abs(a.runY) <= shortLimit &&
                std::abs(b.runX) <= shortLimit) ||
               (a.runY == 1 && b.runX == 1 && std::abs(a.runX) <= shortLimit &&
                std::abs(b.runY) <= shortLimit);
    };
    for (int i = first; i <= last - 3; ++i) {
        if (i == first + 1 && s[i].runX >= longLimit && shortCorner(s[first], s[last]) &&
            s[last - 1].runX == 1 && std::abs(s[last - 1].runY) >= longLimit) {
            s[first].x1 -= 1;
            s[last].x2 = s[first].x1;
            s[last].y2 = s[first].y1;
            std::swap(s[first].runX, s[last].runX);
            std::swap(s[first].runY, s[last].runY);
            s[first].keep = 1;
        }
        if (isLong(s[i]) && isLong(s[i + 3]) && shortCorner(s[i + 1], s[i + 2])) {
            // The stair is flipped to the other side of its square so that the long record before
            // it runs on to a square corner. Steps (10,5)-(10,6)-(11,6) after a record going right
            // become (10,5)-(11,5)-(11,6). The outer points stay put, so swapping the runs of the
            // two steps is enough.
            PathStep& a = s[i + 1];
            int dx = 0;
            int dy = 0;
            if (a.runX == 1 && a.runY == 2) {
                dx = s[i].runX < 0 ? -1 : 1;
                dy = -1;
            } else if (a.runX == -2 && a.runY == 1) {
                dx = 1;
                dy = s[i].runY < 0 ? -1 : 1;
            } else if (a.runX == 1 && a.runY == -2) {
                dx = s[i].runX > 0 ? 1 : -1;
                dy = 1;
            } else if (a.runX == 2 && a.runY == 1) {
                dx = -1;
                dy = s[i].runY > 0 ? 1 : -1;
            }
            a.x2 += dx;
            a.y2 += dy;
            s[i + 2].x1 = a.x2;
            s[i + 2].y1 = a.y2;
            std::swap(a.runX, s[i + 2].runX);
            std::swap(a.runY, s[i + 2].runY);
            s[i + 2].keep = 1;
        }
    }
}

int SplitPathAtFarthestPoint(int a, int b, double tolerance, int top) {
    if (top == 1)
        SplitPathCalls = 0;
    else
        ++SplitPathCalls;
    PathStep* s = Steps();
    const double ax = s[a].x1;
    const double ay = s[a].y1;
    double best = 0.0;
    int split = 0;
    for (int i = a + 1; i <= b - 1; ++i) {
        // A marked record beats any distance: the first one found ends the search, and best is set
        // just over the tolerance to force a split there.
        if (s[i].keep != 0) {
            best = tolerance + 0.01;
            split = i;
            break;
        }
        const double d = ChordDistance(ax, ay, s[b].x1, s[b].y1, s[i].x1, s[i].y1);
        if (d >= best) {
            best = d;
            split = i;
        }
    }
    // Records a to b become one segment from the start of a to the start of b. Those between have
    // keep 0, since a marked one would have forced a split, and the next compaction drops them.
    // For points (0,0), (5,2), (10,0) and tolerance 1 the middle one is 2 away, so two segments
    // result.
    if (split == 0 || best <= tolerance) {
        s[a].x2 = s[b].x1;
        s[a].y2 = s[b].y1;
        SetRuns(s[a]);
        s[a].keep = 2;
        return -1;
    }
    // Past the limit only stretches that still need a split are given up; those within the
    // tolerance are finished as usual. An abandoned stretch keeps its records as they were.
    if (SplitPathCalls > SplitCallLimit) return -2;
    const int r1 = SplitPathAtFarthestPoint(a, split, tolerance, 0);
    const int r2 = SplitPathAtFarthestPoint(split, b, tolerance, 0);
    return (r1 == -2 || r2 == -2) ? -2 : -1;
}

int SplitImportedPathAtFarthestPoint(double* x, double* y, int* flag, int a, int b, double tolerance,
                                     int top) {
    if (top == 1)
        SplitImportedCalls = 0;
    else
        ++SplitImportedCalls;
    double best = 0.0;
    int split = 0;
    for (int i = a + 1; i <= b - 1; ++i) {
        // Points flagged -1 are passed over, while any other nonzero flag forces a split at that
        // point.
        if (flag[i] == -1) continue;
        if (flag[i] != 0) {
            best = tolerance + 1.0;
            split = i;
            break;
        }
        const double d = ChordDistance(x[a], y[a], x[b], y[b], x[i], y[i]);
        if (d >= best) {
            best = d;
            split = i;
        }
    }
    if (split == 0 || best <= tolerance) {
        // The end of the segment is stored in the slot after its start, so flag 2 at a means a
        // line from point a to point a + 1. The left half is finished before the right one and
        // writes no further than its own end point, so the right half still starts from the true
        // split point.
        x[a + 1] = x[b];
        y[a + 1] = y[b];
        flag[a] = 2;
        return -1;
    }
    if (SplitImportedCalls > SplitCallLimit) return -2;
    const int r1 = SplitImportedPathAtFarthestPoint(x, y, flag, a, split, tolerance, 0);
    const int r2 = SplitImportedPathAtFarthestPoint(x, y, flag, split, b, tolerance, 0);
    return (r1 == -2 || r2 == -2) ? -2 : -1;
}
