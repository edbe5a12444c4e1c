// The search call finds and records what is to move; each drag call moves the recorded records
// from the previous target to the cursor; the release call snaps the target and writes for good.
// The records under edit are the saved copies of the PendingUndoStore, which is also the undo step.
#include "vector_edit/move_grab_point.h"

#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/store_hooks.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "services/services.h"
#include "vector_edit/edit_undo.h"
#include "vector_edit/endpoint_snap.h"
#include "vector_edit/grab_feedback.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace vector_edit;

namespace {

constexpr double kDegrees = 57.29577951308402;
constexpr double kRadians = 0.01745329251994278;

// MoveGrabPoint derives the value from two flags: GrabSearchPending gives Search and is tested
// first, GrabReleaseCall gives Release, and with neither set the call is a Drag.
enum class Call { Search, Drag, Release };

// One Pass is shared by the records of a call and handed on by non-const reference, because
// MoveLineRecord may correct the target for ortho. Later records, AlignMatches and GrabLastTo then
// work with the corrected target.
struct Pass {
    Call call = Call::Search;
    PointD from;
    PointD to;
    // Taken from GrabSnapDistance. The same distance decides whether a point is grabbed, whether
    // ortho pulls the target into line and whether a moved line counts as degenerate.
    double tolerance = 0.0;
    // Besides ending the search early at 0, this must be 1 for a moved Bezier control point to
    // turn the control point of the adjoining segment.
    int attach = 1;
    bool stop = false; // AttachEndPoints 0: the pass ends after the first entity moved
};

// Set by the first write of a call that fails; the call's later writes are skipped and the call
// puts every record under edit back, so the drawing never keeps half a move.
bool writeFailed = false;

// Returns nothing, so callers carry on with their geometry after a failure. MoveGrabPoint looks at
// writeFailed once, after the pass and the alignment, and then restores the saved copies.
void Write(int64_t position, const VectorRecord& r) {
    if (writeFailed) return;
    if (!WriteRecordAt(position, r)) writeFailed = true;
}

bool Near(PointD a, PointD b, double tolerance) {
    return WithinSquare(a.x, a.y, b.x, b.y, tolerance);
}

// The two points may come in either order, so they are sorted before the box is widened. Movers
// call this before and after changing a record, so that the old and the new place are both
// repainted.
void Touch(double x1, double y1, double x2, double y2) {
    ExtentsBox& b = VectorEdit.GrabTouchedBox;
    b.Widen(std::min(x1, x2), std::min(y1, y2));
    b.Widen(std::max(x1, x2), std::max(y1, y2));
}

// An arrow's head reaches beyond its ends.
void TouchArrowHead(int type) {
    // This enlarges the whole accumulated box and not a box of the one arrow, so the arrow's ends
    // must have been passed to Touch first.
    if (type < kVectorArrowLine1 || type > kVectorArrowLine3) return;
    ExtentsBox& b = VectorEdit.GrabTouchedBox;
    b.minX -= 12.0, b.minY -= 12.0, b.maxX += 12.0, b.maxY += 12.0;
}

void Show(const VectorRecord& before, const VectorRecord& after) {
    DrawGrabFeedback({before, {}}, {after, {}});
}

// An arc takes two consecutive records: the first holds the centre in x1, y1 and the radius in x2,
// the second holds the two end points.
void TouchArc(const VectorRecord& first, const VectorRecord& second) {
    ExtentsBox box;
    GetArcExtents(&box, {}, first.x1, first.y1, first.x2, second.x1, second.y1, second.x2, second.y2);
    VectorEdit.GrabTouchedBox.Widen(box);
}

// Appends a match: the record's position, its copy as it was and its grabbed point. False when the
// list is full.
bool TakeMatch(int64_t position, const VectorRecord& copy, int grabbed, int both) {
    // The saved position, the copy, the grabbed point and the both-ends flag share one index, so
    // they must be filled and moved together. The copy has to be the record as it was before the
    // move, since both undo and recovery from a failed write put it back.
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.SavedCount >= kPendingUndoCapacity) return false;
    const size_t i = size_t(p.SavedCount);
    p.SavedPositions[i] = position;
    p.SavedCopies[i] = copy;
    VectorEdit.GrabbedPoint[i] = grabbed;
    VectorEdit.MovesBothEnds[i] = both;
    p.SavedCount += 1;
    // Only noted here. After the search pass MoveGrabPoint reads it to decide whether the
    // unselected matches are dropped.
    if (copy.mark == kMarkSelected) VectorEdit.SelectedMatched = 1;
    return true;
}

// Lets a caller check for room before it appends, which matters for an arc, whose two records must
// be listed together or not at all.
int FreeMatches() {
    return kPendingUndoCapacity - PendingUndoStore.SavedCount;
}

// ---- LINE-like records --------------------------------------------------------------------------

// The polyline vertex rules of the search call: whether this polyline record is taken.
bool PolylineRecordTaken(int64_t position, const VectorRecord& r, int grabbed) {
    // At most two segments of positive length are taken, the two that meet at the grabbed vertex.
    // The first one is accepted as it comes; the second must either start exactly where the first
    // ended, or be the closing segment that ends at the first one's start. The comparison uses the
    // first record as it was before its move, because by now its vertex in the file has gone to
    // the target.
    VectorEditStateRecord& e = VectorEdit;
    if (e.PolylineRecordsTaken == 0) return true;
    if (e.PolylineRecordsTaken >= 2) return false;
    const VectorRecord& f = e.FirstPolylineRecord;
    // The run length counts the records after the polyline's first one, so it leads to the last
    // record. With four records starting at position P the run length is 3, and the closing
    // segment is expected at P + 3 * kRecordBytes.
    const bool closing = position == e.FirstPolylinePosition + int64_t(e.PolylineRunLength) * kRecordBytes &&
                         e.FirstPolylineGrabbed == 1 && r.x2 == f.x1 && r.y2 == f.y1;
    const bool next = e.FirstPolylineGrabbed == 2 && r.x1 == f.x2 && r.y1 == f.y2;
    (void)grabbed;
    return closing || next;
}

// Counts forward until a record does not belong to the polyline or can't be read, which also
// covers the end of the file. A record with part 1 of a polyline type starts another polyline and
// ends the count.
int RunLengthAfter(int64_t position) {
    int count = 0;
    VectorRecord r;
    for (int64_t at = position + kRecordBytes; ReadRecordAt(at, &r); at += kRecordBytes) {
        const bool member = (r.part != 1 && IsPolylineType(r.type)) || IsPolylineArc(r);
        if (!member) break;
        ++count;
    }
    return count;
}

void NotePolylineRecord(int64_t position, const VectorRecord& r, int grabbed) {
    VectorEditStateRecord& e = VectorEdit;
    // The count rises for the second segment too, so that PolylineRecordTaken refuses a third. The
    // details below are kept for the first segment only.
    e.PolylineRecordsTaken += 1;
    if (e.PolylineRecordsTaken != 1) return;
    e.FirstPolylineRecord = r;
    e.FirstPolylinePosition = position;
    e.FirstPolylineGrabbed = grabbed;
    e.PolylineRunLength = r.part == 1 ? RunLengthAfter(position) : 1;
}

// The record comes by value and serves as the working copy. In a search entry is -1 and either end
// may match; in later calls entry is the index in the match list and only the end noted there is
// compared with the previous target.
bool MoveLineRecord(Pass& pass, int64_t position, VectorRecord r, int entry) {
    VectorEditStateRecord& e = VectorEdit;
    const bool search = pass.call == Call::Search;
    int grabbed = search ? -1 : e.GrabbedPoint[size_t(entry)];
    int both = search ? -1 : e.MovesBothEnds[size_t(entry)];
    const PointD start{r.x1, r.y1}, end{r.x2, r.y2};
    const VectorRecord before = r;
    int which = 0;
    // The start is tested first, so a line with both ends within tolerance is grabbed by its
    // start.
    if (Near(start, pass.from, pass.tolerance) && (grabbed == -1 || grabbed == 1))
        which = 1;
    else if (Near(end, pass.from, pass.tolerance) && (grabbed == -1 || grabbed == 2))
        which = 2;
    if (which == 0) return false;
    // A polyline segment of zero length moves with both ends and is not counted as one of the two
    // segments. With (0,0)-(10,0), (10,0)-(10,0) and (10,0)-(20,0) grabbed at (10,0), the middle
    // record moves whole and the third is still accepted as the second segment.
    const bool exact = r.x1 == r.x2 && r.y1 == r.y2;
    if (search && IsPolylineType(r.type)) {
        if (!PolylineRecordTaken(position, r, which)) return false;
        if (exact)
            both = 1;
        else
            NotePolylineRecord(position, r, which);
    }
    // The match is taken while r is still unchanged, so the saved copy is the record before the
    // move. From here entry is valid for the search call as well.
    if (search) {
        if (FreeMatches() < 1) return false;
        (void)TakeMatch(position, r, which, both);
        entry = PendingUndoStore.SavedCount - 1;
    }
    e.GrabbedPoint[size_t(entry)] = which;
    Touch(r.x1, r.y1, r.x2, r.y2);
    TouchArrowHead(r.type);
    // Ortho pulls the target level with the line's other end, or failing that, straight above or
    // below it. With the other end at (100,50), a tolerance of 4 and a target of (180,53), y
    // becomes 50 and the line horizontal. A zero-length line has no direction to align and is left
    // out. Lines moved earlier in the pass used the uncorrected target, which is why AlignMatches
    // runs afterwards.
    if (e.GrabOrtho == 1 && !exact) {
        const PointD other = which == 1 ? end : start;
        e.GrabOrthoAligned = 0;
        if (std::fabs(pass.to.y - other.y) <= pass.tolerance) {
            pass.to.y = other.y;
            e.GrabOrthoAligned = 1;
        } else if (std::fabs(pass.to.x - other.x) <= pass.tolerance) {
            pass.to.x = other.x;
            e.GrabOrthoAligned = 1;
        }
    }
    if (both == 1 && exact) r.x1 = r.x2 = pass.to.x, r.y1 = r.y2 = pass.to.y;
    if (which == 1)
        r.x1 = pass.to.x, r.y1 = pass.to.y;
    else
        r.x2 = pass.to.x, r.y2 = pass.to.y;
    const bool degenerate = IsDegenerate(r, pass.tolerance);
    // Remembered for the next call: a release that finds it set snaps to line ends only.
    if (degenerate) e.GrabPointCollapsed = 1;
    Touch(r.x1, r.y1, r.x2, r.y2);
    // Only the release makes the collapse permanent. A negative type means deleted and is passed
    // over by Skipped, so doing this during a drag would stop the line from following the cursor
    // when it is pulled apart again.
    if (pass.call == Call::Release && degenerate) {
        if (IsPolylineType(r.type)) {
            // A polyline keeps its vertex count: the segment stays, exactly degenerate.
            if (which == 1)
                r.x2 = r.x1, r.y2 = r.y1;
            else
                r.x1 = r.x2, r.y1 = r.y2;
        } else {
            r.type = int16_t(-r.type);
            r.mark = kMarkPlain;
        }
    }
    Show(before, r);
    Write(position, r);
    return true;
}

// ---- Points and circles -------------------------------------------------------------------------

bool MovePointRecord(Pass& pass, int64_t position, VectorRecord r, int entry) {
    // A point keeps the same coordinates in both pairs, so both are set. It has one grab point,
    // hence the fixed 1 in the match list and no need for entry.
    if (!Near({r.x1, r.y1}, pass.from, pass.tolerance)) return false;
    if (pass.call == Call::Search && !TakeMatch(position, r, 1, -1)) return false;
    (void)entry;
    const VectorRecord before = r;
    Touch(r.x1, r.y1, r.x1, r.y1);
    r.x1 = r.x2 = pass.to.x;
    r.y1 = r.y2 = pass.to.y;
    Touch(r.x1, r.y1, r.x1, r.y1);
    Show(before, r);
    Write(position, r);
    return true;
}

// GrabbedPoint of a circle: 1 the centre, 2 the rim.
bool MoveCircleRecord(Pass& pass, int64_t position, VectorRecord r, int entry) {
    // A circle is stored as its bounding box. The box (10,20)-(30,40) gives radius 10, centre
    // (20,30) and the rim's grab point at (20,20).
    VectorEditStateRecord& e = VectorEdit;
    const bool search = pass.call == Call::Search;
    const double radius = (r.y2 - r.y1) / 2.0;
    const PointD centre{r.x1 + radius, r.y1 + radius}, rim{r.x1 + radius, r.y1};
    // Later calls rely on the point noted by the search and do not compare with the previous
    // target. They could not for the rim: pulling the circle above to (50,30) gives radius 30 and
    // puts its rim grab point at (20,0), away from the cursor.
    int which = search ? -1 : e.GrabbedPoint[size_t(entry)];
    if (search) {
        if (Near(centre, pass.from, pass.tolerance))
            which = 1;
        else if (Near(rim, pass.from, pass.tolerance))
            which = 2;
        else
            return false;
        if (!TakeMatch(position, r, which, -1)) return false;
        if (which == 2) e.GrabRememberedRecord = position;
    }
    PointD c = centre;
    double newRadius = radius;
    if (which == 1) {
        c = pass.to;
    } else {
        // Dragging the rim leaves the centre in place, and the new radius is the distance from the
        // centre to the target, in whatever direction that lies.
        newRadius = std::hypot(pass.to.x - centre.x, pass.to.y - centre.y);
    }
    e.GrabInnerPointDragged = 1;
    const VectorRecord before = r;
    Touch(r.x1, r.y1, r.x2, r.y2);
    r.x1 = c.x - newRadius, r.y1 = c.y - newRadius, r.x2 = c.x + newRadius, r.y2 = c.y + newRadius;
    Touch(r.x1, r.y1, r.x2, r.y2);
    Show(before, r);
    Write(position, r);
    return true;
}

// ---- Arcs ---------------------------------------------------------------------------------------

PointD ArcMiddle(const VectorRecord& first, const VectorRecord& second) {
    // The arc is taken to run with rising angle from the second end to the first. Angles are
    // brought into 0 to 360 before they are compared.
    const double cx = first.x1, cy = first.y1, radius = first.x2;
    auto angle = [&](double x, double y) {
        double a = std::atan2(y - cy, x - cx) * kDegrees;
        if (a < 0) a += 360.0;
        return a;
    };
    const double a1 = angle(second.x1, second.y1), a2 = angle(second.x2, second.y2);
    double m = 0.0;
    // Here the arc passes through 0 degrees, so a full turn is added to the first end's angle.
    // With a1 = 80 and a2 = 340 the middle is 340 + 100 * 0.5 = 390, which becomes 30. Without the
    // turn it would land on the opposite side of the circle.
    if (a2 > a1) {
        m = a2 + (a1 + 360.0 - a2) * 0.5;
        if (m > 360.0) m -= 360.0;
    } else {
        m = a2 + (a1 - a2) * 0.5;
    }
    return {cx + radius * std::cos(m * kRadians), cy + radius * std::sin(m * kRadians)};
}

// Recomputes the arc through its ends and middle; false (nothing changed) when they are collinear.
bool RebuildArc(VectorRecord& first, VectorRecord& second, PointD middle, int* grabbed) {
    double cx = 0, cy = 0, radius = 0;
    int direction = 0;
    if (CircleFromThreePoints(second.x1, second.y1, middle.x, middle.y, second.x2, second.y2, &cx, &cy,
                              &radius, &direction) != 0)
        return false;
    first.x1 = cx, first.y1 = cy, first.x2 = radius;
    // The ends are exchanged to keep the order ArcMiddle expects. The grabbed end has to change
    // its number with them, or the next drag would look for the cursor at the wrong end; a
    // non-zero y2 changes its sign along with the exchange.
    if (direction != 1) {
        std::swap(second.x1, second.x2);
        std::swap(second.y1, second.y2);
        if (first.y2 != 0.0) first.y2 = -first.y2;
        *grabbed = *grabbed == 1 ? 2 : 1;
    }
    return true;
}

// Called with the first record of the pair, it reads the second itself. The grabbed point is 1 or
// 2 for an end and 0 for the middle. Whichever moves, the circle is worked out afresh through both
// ends and the middle.
bool MoveArc(Pass& pass, int64_t position, VectorRecord first, int entry) {
    VectorEditStateRecord& e = VectorEdit;
    const bool search = pass.call == Call::Search;
    VectorRecord second;
    if (!ReadRecordAt(position + kRecordBytes, &second)) return false;
    const VectorRecord firstBefore = first, secondBefore = second;
    int grabbed = search ? -1 : e.GrabbedPoint[size_t(entry)];
    // With KeepArcMiddle set, drags go on using the middle found by the search; otherwise it is
    // derived again from the arc as it now stands.
    PointD middle =
        (search || e.KeepArcMiddle == 0) ? ArcMiddle(first, second) : e.ArcMiddlePoint[size_t(entry)];
    const PointD searchMiddle = search ? middle : e.ArcMiddlePoint[size_t(std::max(entry, 0))];
    const PointD start{second.x1, second.y1}, end{second.x2, second.y2};
    bool middleMoves = false;
    if (Near(start, pass.from, pass.tolerance) && (grabbed == -1 || grabbed == 1) &&
        e.ArcMiddleDragged == 0) {
        second.x1 = pass.to.x, second.y1 = pass.to.y, grabbed = 1;
    } else if (Near(end, pass.from, pass.tolerance) && (grabbed == -1 || grabbed == 2)) {
        second.x2 = pass.to.x, second.y2 = pass.to.y, grabbed = 2;
    } else if (Near(middle, pass.from, pass.tolerance) && (grabbed == -1 || grabbed == 0)) {
        middleMoves = true, grabbed = 0;
        e.ArcMiddleDragged = 1;
        if (search) e.GrabRememberedRecord = position;
    } else if (!search && position == e.GrabRememberedRecord) {
        middleMoves = true;
    } else {
        return false;
    }
    if (middleMoves) {
        middle = pass.to;
        e.GrabInnerPointDragged = 1;
    }
    // This comes before anything is listed or written, so three points in a line leave the records
    // in the file and the match list as they were.
    if (!RebuildArc(first, second, middle, &grabbed)) return false;
    if (search) {
        // Both halves need a place, since one restored without the other would not give the old
        // arc back. The copies made before the rebuild are the ones listed. The middle is stored
        // right after the first half is appended, so that it shares that half's index.
        if (FreeMatches() < 2) return false;
        (void)TakeMatch(position, firstBefore, grabbed, -1);
        e.ArcMiddlePoint[size_t(PendingUndoStore.SavedCount - 1)] = searchMiddle;
        (void)TakeMatch(position + kRecordBytes, secondBefore, -1, -1);
    } else {
        // The rebuild may have exchanged the ends, so the number is stored again for the next
        // call.
        e.GrabbedPoint[size_t(entry)] = grabbed;
    }
    TouchArc(firstBefore, secondBefore);
    TouchArc(first, second);
    DrawGrabFeedback({firstBefore, secondBefore}, {first, second});
    Write(position, first);
    Write(position + kRecordBytes, second);
    return true;
}

// ---- Beziers ------------------------------------------------------------------------------------

constexpr int kTurnedNeighbour = 4;

bool SameKind(const VectorRecord& a, const VectorRecord& b) {
    return a.mark == b.mark && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// After a control point moved, the neighbouring segment's control point at the shared end turns
// about that end, keeping its distance, so that the two point in opposite directions: the join
// stays smooth. The search call looks through the file, drag and release calls through the list.
void TurnNeighbourControl(const Pass& pass, int64_t position, const VectorRecord& moved) {
    // A Bezier segment takes two records: part 1 holds the start point and its control point, part
    // 2 the other control point followed by the end point. The join is therefore the first pair of
    // coordinates in part 1 and the second pair in part 2.
    const bool first = moved.part == 1;
    const PointD join = first ? PointD{moved.x1, moved.y1} : PointD{moved.x2, moved.y2};
    const PointD control = first ? PointD{moved.x2, moved.y2} : PointD{moved.x1, moved.y1};
    if (control.x == join.x && control.y == join.y) return;
    // The angle leads from the moved control point through the join and out on the other side.
    // With the join at (0,0), the moved control at (-10,0) and a neighbour's control 5 away from
    // the join, the angle is 0 and the neighbour's control goes to (5,0).
    const double direction = std::atan2(join.y - control.y, join.x - control.x);
    auto isNeighbour = [&](int64_t at, const VectorRecord& r) {
        // The segment's own other half is ruled out, because in a segment that ends where it
        // starts it would pass for the neighbour.
        const int64_t partner = first ? position + kRecordBytes : position - kRecordBytes;
        if (at == position || at == partner) return false;
        if (r.type != kVectorBezier && r.type != kVectorPolyBezier && r.type != kVectorPolyBezierSolid)
            return false;
        if (!SameKind(r, moved)) return false;
        // A start point joins the end of another segment and an end point joins another's start,
        // so the neighbour must be the opposite part. Coordinates are compared exactly, without
        // tolerance. For a part 2 record the deleted mark is looked up on the first record of its
        // pair.
        if (first) {
            VectorRecord partner;
            if (r.part != 2 || !(r.x2 == join.x && r.y2 == join.y)) return false;
            return ReadRecordAt(at - kRecordBytes, &partner) && partner.type > 0;
        }
        return r.part == 1 && r.x1 == join.x && r.y1 == join.y;
    };
    int64_t found = -1;
    VectorRecord neighbour;
    const PendingUndoStoreState& p = PendingUndoStore;
    if (pass.call == Call::Search) {
        const int64_t count = RecordsToScan();
        for (int64_t i = 0; i < count && found < 0; ++i) {
            VectorRecord r;
            if (ReadRecordAt(i * kRecordBytes, &r) && isNeighbour(i * kRecordBytes, r))
                found = i * kRecordBytes, neighbour = r;
        }
    } else {
        for (int32_t i = 0; i < p.SavedCount && found < 0; ++i) {
            VectorRecord r;
            const int64_t at = p.SavedPositions[size_t(i)];
            if (ReadRecordAt(at, &r) && isNeighbour(at, r)) found = at, neighbour = r;
        }
    }
    if (found < 0) return;
    double& nx = first ? neighbour.x1 : neighbour.x2;
    double& ny = first ? neighbour.y1 : neighbour.y2;
    // A control point lying on the join has no distance to keep, so there is nothing to turn.
    if (nx == join.x && ny == join.y) return;
    const double distance = std::hypot(nx - join.x, ny - join.y);
    // The neighbour needs a saved copy before it changes, so a full list leaves it unturned. It
    // must not be listed twice here: the second copy could hold moved coordinates, and restoring
    // in list order would let that copy win.
    if (pass.call == Call::Search) {
        bool listed = false;
        for (int32_t i = 0; i < p.SavedCount; ++i)
            listed = listed || p.SavedPositions[size_t(i)] == found;
        if (!listed && !TakeMatch(found, neighbour, kTurnedNeighbour, -1)) return;
    }
    Touch(neighbour.x1, neighbour.y1, neighbour.x2, neighbour.y2);
    nx = join.x + distance * std::cos(direction);
    ny = join.y + distance * std::sin(direction);
    Touch(neighbour.x1, neighbour.y1, neighbour.x2, neighbour.y2);
    Write(found, neighbour);
    VectorEdit.GrabInnerPointDragged = 1;
}

// GrabbedPoint of a Bezier record: 1 its end point (P0 or P3, the control point beside it
// following), 3 its control point alone.
bool MoveBezierRecord(Pass& pass, int64_t position, VectorRecord r, int entry) {
    VectorEditStateRecord& e = VectorEdit;
    const bool search = pass.call == Call::Search;
    const bool first = r.part == 1;
    VectorRecord partner;
    // The other half is needed to draw the whole segment, and when r is part 2 also to tell
    // whether the pair is deleted.
    if (!ReadRecordAt(first ? position + kRecordBytes : position - kRecordBytes, &partner)) return false;
    if (!first && partner.type < 0) return false; // the pair's first record is deleted
    // The end point and the control point of this record.
    double& ex = first ? r.x1 : r.x2;
    // These are references into r, so assigning to them changes the record that is written. The
    // copy in before must be made ahead of the first assignment.
    double& ey = first ? r.y1 : r.y2;
    double& cx = first ? r.x2 : r.x1;
    double& cy = first ? r.y2 : r.y1;
    int grabbed = search ? -1 : e.GrabbedPoint[size_t(entry)];
    const bool controlsShown = VectorViewOptions.ShowBezierControls == 1;
    if (!search) {
        // A neighbour turned for a smooth join follows its own control point, not the cursor.
        if (grabbed == kTurnedNeighbour) return false;
        const PointD at = grabbed == 3 ? PointD{cx, cy} : PointD{ex, ey};
        if (!Near(at, pass.from, pass.tolerance)) return false;
    }
    if (search) {
        // The control point is tested before the end point, so where the two coincide the control
        // point is grabbed. It can be grabbed only while the controls are shown.
        if (controlsShown && Near({cx, cy}, pass.from, pass.tolerance))
            grabbed = 3;
        else if (Near({ex, ey}, pass.from, pass.tolerance))
            grabbed = 1;
        else
            return false;
        if (!TakeMatch(position, r, grabbed, -1)) return false;
    }
    const VectorRecord before = r;
    const auto segment = [&](const VectorRecord& own) {
        return first ? GrabShape{own, partner} : GrabShape{partner, own};
    };
    Touch(r.x1, r.y1, r.x2, r.y2);
    if (grabbed == 3) {
        cx = pass.to.x, cy = pass.to.y;
        e.GrabInnerPointDragged = 1;
        Touch(r.x1, r.y1, r.x2, r.y2);
        DrawGrabFeedback(segment(before), segment(r));
        Write(position, r);
        if (pass.attach == 1) TurnNeighbourControl(pass, position, r);
        return true;
    } else {
        // The shift is worked out before the end point is overwritten. With the end at (10,10),
        // its control at (20,15) and a target of (13,10), the shift is (3,0) and the control goes
        // to (23,15), so the tangent at that end is kept.
        const double dx = pass.to.x - ex, dy = pass.to.y - ey;
        ex = pass.to.x, ey = pass.to.y;
        cx += dx, cy += dy;
    }
    Touch(r.x1, r.y1, r.x2, r.y2);
    DrawGrabFeedback(segment(before), segment(r));
    Write(position, r);
    return true;
}

// ---- The pass -----------------------------------------------------------------------------------

bool Skipped(const VectorRecord& r) {
    // Both passes use this test. A negative type marks a deleted record, and the second half of an
    // arc is left out because MoveArc handles it together with the first.
    if (r.type < 0 || r.type == 40 || r.type == 41 || r.type == 42) return true;
    if (r.type == kVectorArc && r.part >= 2) return true;
    return !PassesColourFilter(r);
}

// Moves the record if it has a grab point at from; true when it moved.
bool MoveRecord(Pass& pass, int64_t position, const VectorRecord& r, int entry) {
    // Each mover tests for a grab point itself, saves the match during a search and writes the
    // result. A type that none of them handles is reported as not moved.
    if (IsLineType(r.type)) return MoveLineRecord(pass, position, r, entry);
    if (r.type == kVectorPoint) return MovePointRecord(pass, position, r, entry);
    if (IsCircleType(r.type)) return MoveCircleRecord(pass, position, r, entry);
    if (r.type == kVectorArc) return MoveArc(pass, position, r, entry);
    if (IsBezierType(r.type)) return MoveBezierRecord(pass, position, r, entry);
    return false;
}

bool MembersOfPolyline(const VectorRecord& r) {
    return IsPolylineType(r.type) || IsPolylineArc(r);
}

// Finding and moving happen together: a record with a grab point at the start is listed and
// written at the new target in the same step.
void SearchPass(Pass& pass) {
    const int64_t count = RecordsToScan();
    for (int64_t i = 0; i < count; ++i) {
        if (PendingUndoStore.SavedCount >= kPendingUndoCapacity) break; // the list is full
        VectorRecord r;
        if (!ReadRecordAt(i * kRecordBytes, &r) || Skipped(r)) continue;
        // With attach 0 the scan ends at the first record moved, except for polylines and
        // poly-Beziers. Their adjoining segment lies further on in the file and must move too, or
        // the shape would come apart at the vertex.
        const int attach =
            (r.type == kVectorPolyBezier || r.type == kVectorPolyBezierSolid) ? 1 : pass.attach;
        if (!MoveRecord(pass, i * kRecordBytes, r, -1)) continue;
        if (attach == 0 && !MembersOfPolyline(r)) break;
    }
}

// Records are read from the file as the last call left them, while the saved copies stay
// untouched, so one undo step covers the whole drag. The index goes along so that the mover finds
// the grabbed point noted for that record.
void MatchListPass(Pass& pass) {
    const PendingUndoStoreState& p = PendingUndoStore;
    for (int32_t i = 0; i < p.SavedCount; ++i) {
        VectorRecord r;
        if (!ReadRecordAt(p.SavedPositions[size_t(i)], &r) || Skipped(r)) continue;
        (void)MoveRecord(pass, p.SavedPositions[size_t(i)], r, i);
    }
}

// The selected records take precedence: every other match is put back as it was and leaves.
// True when a record was put back.
bool KeepSelectedMatches() {
    // The lists are compacted in place. If the second and fourth of four matches are selected,
    // they move to indexes 0 and 1 and the count becomes 2. Every list that shares the index has
    // to be shifted, or a record would be dragged by the point noted for another.
    PendingUndoStoreState& p = PendingUndoStore;
    VectorEditStateRecord& e = VectorEdit;
    int32_t kept = 0;
    for (int32_t i = 0; i < p.SavedCount; ++i) {
        const size_t from = size_t(i);
        if (p.SavedCopies[from].mark != kMarkSelected) {
            Write(p.SavedPositions[from], p.SavedCopies[from]);
            continue;
        }
        const size_t to = size_t(kept++);
        p.SavedPositions[to] = p.SavedPositions[from];
        p.SavedCopies[to] = p.SavedCopies[from];
        e.GrabbedPoint[to] = e.GrabbedPoint[from];
        e.MovesBothEnds[to] = e.MovesBothEnds[from];
        e.ArcMiddlePoint[to] = e.ArcMiddlePoint[from];
    }
    for (int32_t i = kept; i < p.SavedCount; ++i)
        p.SavedPositions[size_t(i)] = -1, e.GrabbedPoint[size_t(i)] = -1, e.MovesBothEnds[size_t(i)] = -1;
    // Must be worked out before SavedCount is overwritten. The result makes the search call
    // repaint, since the dropped records are back in their old places.
    const bool putBack = kept != p.SavedCount;
    p.SavedCount = kept;
    return putBack;
}

// Ortho: every moved end lands on the one aligned point.
void AlignMatches(PointD to) {
    // Lines, arcs with a grabbed end and Bezier end points are set to the target again; other
    // matches stay as the pass left them. The old places were added to the touched box during the
    // pass, so only the new ones are added here.
    const PendingUndoStoreState& p = PendingUndoStore;
    const VectorEditStateRecord& e = VectorEdit;
    for (int32_t i = 0; i < p.SavedCount; ++i) {
        const int64_t position = p.SavedPositions[size_t(i)];
        VectorRecord r;
        if (!ReadRecordAt(position, &r) || r.type < 0) continue;
        const int grabbed = e.GrabbedPoint[size_t(i)];
        if (IsLineType(r.type)) {
            if (e.MovesBothEnds[size_t(i)] == 1 && r.x1 == r.x2 && r.y1 == r.y2)
                r.x1 = r.x2 = to.x, r.y1 = r.y2 = to.y;
            else if (grabbed == 1)
                r.x1 = to.x, r.y1 = to.y;
            else if (grabbed == 2)
                r.x2 = to.x, r.y2 = to.y;
        } else if (r.type == kVectorArc && r.part == 1 && (grabbed == 1 || grabbed == 2)) {
            VectorRecord second;
            if (!ReadRecordAt(position + kRecordBytes, &second)) continue;
            if (grabbed == 1)
                second.x1 = to.x, second.y1 = to.y;
            else
                second.x2 = to.x, second.y2 = to.y;
            int turned = grabbed;
            // A collinear result leaves the arc as the pass left it.
            if (!RebuildArc(r, second, e.ArcMiddlePoint[size_t(i)], &turned)) continue;
            VectorEdit.GrabbedPoint[size_t(i)] = turned;
            TouchArc(r, second);
            Write(position, r);
            Write(position + kRecordBytes, second);
            continue;
        } else if (IsBezierType(r.type) && grabbed == 1) {
            if (r.part == 1)
                r.x1 = to.x, r.y1 = to.y;
            else
                r.x2 = to.x, r.y2 = to.y;
        } else {
            continue;
        }
        Touch(r.x1, r.y1, r.x2, r.y2);
        Write(position, r);
    }
}

// ---- Texts --------------------------------------------------------------------------------------

bool StringsShown() {
    return ApplicationDefaults.OcrDisplayMode == 1;
}

// The rotated box the string covers joins the touched box.
void TouchText(int32_t index) {
    double box[4] = {0, 0, 0, 0};
    MeasureTextStringCovered(box, {}, index);
    Touch(box[0], box[1], box[2], box[3]);
}

void MoveTextOrigin(TextStringRecord& t, PointD to) {
    // The origin is the left edge together with OriginY, and both shifts must be taken before
    // these change. Moving a box with left 10, right 60, top 80 and origin y 100 to (30,110) gives
    // left 30, right 80, top 90 and bottom 110.
    const double dx = to.x - t.BoxLeft, dy = to.y - t.OriginY;
    t.BoxLeft = to.x;
    t.OriginY = to.y;
    t.BoxTop += dy;
    t.BoxRight += dx;
    t.BoxBottom = t.OriginY;
}

// With no vector entity at the point, the string whose origin is there moves instead.
void MoveText(const Pass& pass) {
    // At most one string is under edit, in entry 0. The search only picks and marks it; its origin
    // moves in the drag and release calls, and only while strings are shown.
    PendingUndoStoreState& p = PendingUndoStore;
    TextStringsState& texts = TextStrings;
    if (pass.call == Call::Search) {
        if (p.TextEntryCount != 0) return;
        for (int32_t i = 0; i <= texts.TextStringLast; ++i) {
            TextStringRecord& t = texts.TextStringTable[size_t(i)];
            if (t.Length < 1 || !Near({t.BoxLeft, t.OriginY}, pass.from, pass.tolerance)) continue;
            p.TextEntryIndexes[0] = i;
            // Copied before the mark is changed, so the entry holds the string as it was,
            // including the mark that the release gives back.
            p.TextEntries[0] = t;
            p.TextEntryCount = 1;
            t.Mark = kTextMarkSelected;
            TouchText(i);
            if (StringsShown()) DrawGrabbedTextSelected(i);
            return;
        }
        return;
    }
    if (p.TextEntryCount < 1) return;
    const int32_t index = p.TextEntryIndexes[0];
    if (index < 0 || index > texts.TextStringLast) return;
    TextStringRecord& t = texts.TextStringTable[size_t(index)];
    // Outline and touched box are handled once at the old place and once at the new one, so the
    // origin must change exactly between the two pairs of calls.
    if (StringsShown()) {
        TouchText(index);
        InvertGrabbedTextOutline(index);
        MoveTextOrigin(t, pass.to);
        InvertGrabbedTextOutline(index);
        TouchText(index);
    }
    if (pass.call == Call::Release) {
        t.Mark = p.TextEntries[0].Mark;
        if (StringsShown()) {
            (void)SnapTextToGrid(index);
            TouchText(index);
        }
        EnableVectorUndoCommands();
    }
}

void ResetDragState(PointD from) {
    VectorEditStateRecord& e = VectorEdit;
    std::fill(e.GrabbedPoint.begin(), e.GrabbedPoint.end(), -1);
    std::fill(e.MovesBothEnds.begin(), e.MovesBothEnds.end(), -1);
    e.GrabSearchStart = from;
    // Record positions start at 0, so -1 matches no record when MoveArc compares positions.
    e.GrabRememberedRecord = -1;
    e.ArcMiddleDragged = 0;
    e.GrabOrthoAligned = 0;
    e.SelectedMatched = 0;
    e.PolylineRecordsTaken = 0;
    e.FirstPolylinePosition = -1;
    e.FirstPolylineGrabbed = -1;
    e.FirstPolylineRecord = {};
    e.PolylineRunLength = 1;
    // Emptied only at a search, so the box gathers what was touched from the press to the release
    // and the final repaint covers the whole path of the drag.
    e.GrabTouchedBox = {};
    e.GrabPointCollapsed = 0;
    e.GrabInnerPointDragged = 0;
}

// Both flags hold for one call only. MoveGrabPoint runs this on every way out, so a call for which
// neither is set again is taken as a drag.
void EndCall() {
    VectorEdit.GrabSearchPending = 0;
    VectorEdit.GrabReleaseCall = 0;
}

// After a failed write: the saved copies go back where they were read and the text under edit
// gets its record again, and the edit ends. Put back, it leaves no undo step, the drawing being as
// it was; when the file refuses that too, the step stays, so Undo can put them back later.
void UndoFailedMove() {
    PendingUndoStoreState& p = PendingUndoStore;
    // Cleared first, so that further drag or release calls of this press are refused. The loop
    // below uses WriteRecordAt directly, because Write does nothing while writeFailed is set.
    VectorEdit.GrabSearchMade = 0;
    bool restored = true;
    for (int32_t i = 0; i < p.SavedCount && restored; ++i)
        if (p.SavedPositions[size_t(i)] >= 0 &&
            !WriteRecordAt(p.SavedPositions[size_t(i)], p.SavedCopies[size_t(i)]))
            restored = false;
    if (!restored) {
        ShowMessage2(
            VectorWorkFilePath(),
            "The move could not be written, nor the records it changed put back; Undo puts them back",
            "Vectors Work File Error");
        return;
    }
    if (p.TextEntryCount > 0 && p.TextEntryIndexes[0] >= 0 &&
        p.TextEntryIndexes[0] <= TextStrings.TextStringLast)
        TextStrings.TextStringTable[size_t(p.TextEntryIndexes[0])] = p.TextEntries[0];
    p.SavedCount = 0;
    p.TextEntryCount = 0;
    std::fill(p.SavedPositions.begin(), p.SavedPositions.end(), -1);
    ShowMessage2(VectorWorkFilePath(), "The move could not be written and has been undone",
                 "Vectors Work File Error");
}

void RepaintTouched() {
    ExtentsBox box = VectorEdit.GrabTouchedBox;
    if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) == 1) return;
    // The margin exceeds the snap distance by 2: with a snap distance of 4 the box grows by 6 on
    // each side.
    const double grow = ApplicationDefaults.GrabSnapDistance + 2.0;
    box.minX -= grow, box.minY -= grow, box.maxX += grow, box.maxY += grow;
    RepaintViewRect(box);
}

} // namespace

// Returns 0 when the call was carried out or had nothing to do, and -1 when the work file is not
// open, earlier edits could not be filed, no search came first or a write failed.
int MoveGrabPoint(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double fromX, double fromY,
                  double toX, double toY) {
    VectorEditStateRecord& e = VectorEdit;
    const Call call =
        e.GrabSearchPending == 1 ? Call::Search : (e.GrabReleaseCall == 1 ? Call::Release : Call::Drag);
    Pass pass;
    pass.call = call;
    pass.from = {fromX, fromY};
    pass.to = {toX, toY};
    pass.tolerance = ApplicationDefaults.GrabSnapDistance;
    pass.attach = ApplicationDefaults.AttachEndPoints;
    if (!VectorWorkFileOpen()) {
        EndCall();
        return -1;
    }

    if (call == Call::Search) {
        ShowStatusMessage("Moving Vector Endpoint(s) ..");
        // The previous step must be safe on disk before this one starts to overwrite the store.
        if (!FilePendingVectorEdits(window)) {
            e.GrabSearchMade = 0;
            EndCall();
            return -1;
        }
        // The store is emptied only after the earlier step has been filed. What the search lists
        // from here on becomes the new undo step.
        PendingUndoStoreState& p = PendingUndoStore;
        p.SavedCount = 0;
        p.DeletedCount = 0;
        p.TextIndexCount = 0;
        p.TextEntryCount = 0;
        std::fill(p.SavedPositions.begin(), p.SavedPositions.end(), -1);
        std::fill(p.DeletedPositions.begin(), p.DeletedPositions.end(), -1);
        ResetDragState(pass.from);
        e.GrabSearchMade = 1;
    } else if (e.GrabSearchMade != 1) {
        // A release (or move) without a search in this press has no match list of its own; the
        // lists may still hold an earlier step, which must not be moved again.
        EndCall();
        return -1;
    } else if (call == Call::Drag) {
        // The comparison is with the target as the last call used it, after any ortho correction.
        // An unchanged target needs no writing or drawing.
        if (pass.to.x == e.GrabLastTo.x && pass.to.y == e.GrabLastTo.y) {
            EndCall();
            return 0;
        }
    } else {
        const bool atPress = pass.to.x == e.GrabSearchStart.x && pass.to.y == e.GrabSearchStart.y;
        // A line collapsed at the last target, so snapping is limited to line ends for this one
        // call. The settings are global and are put back right after it; leaving between the two
        // steps would change them for the rest of the program.
        if (e.GrabPointCollapsed == 1) {
            ApplicationDefaultsRecord& d = ApplicationDefaults;
            const int ortho = e.GrabOrtho, between = d.SnapBetweenEnds, corner = e.IntersectionSnapOn,
                      ends = d.SnapToEnds;
            e.GrabOrtho = 0, d.SnapBetweenEnds = 0, e.IntersectionSnapOn = 0, d.SnapToEnds = 1;
            (void)SnapEndpointToNearest(&pass.to.x, &pass.to.y, 1);
            e.GrabOrtho = ortho, d.SnapBetweenEnds = between, e.IntersectionSnapOn = corner,
            d.SnapToEnds = ends;
        } else if (ApplicationDefaults.SnapBetweenEnds == 1 || ApplicationDefaults.SnapToEnds == 1) {
            (void)SnapEndpointToNearest(&pass.to.x, &pass.to.y, atPress ? 1 : 0);
        }
        if (std::fabs(pass.to.x - pass.from.x) > pass.tolerance ||
            std::fabs(pass.to.y - pass.from.y) > pass.tolerance)
            pass.from = pass.to;
    }
    // The release branch above still needs the value from the previous call, so it is cleared only
    // now. The pass sets it again if a line is degenerate at the new target.
    if (call != Call::Search) e.GrabPointCollapsed = 0;

    writeFailed = false;
    BeginGrabFeedback(dc,
                      call == Call::Search ? GrabCall::Search
                                           : (call == Call::Release ? GrabCall::Release : GrabCall::Drag),
                      pass.from);
    if (call == Call::Search)
        SearchPass(pass);
    else
        MatchListPass(pass);

    bool putBack = false;
    // Has to come before the alignment and the test for an empty list, so that dropped records are
    // not moved again.
    if (call == Call::Search && e.SelectedMatched == 1) putBack = KeepSelectedMatches();
    if (e.GrabOrtho == 1 && e.GrabOrthoAligned == 1) AlignMatches(pass.to);
    RewindVectorWorkFile();
    // Vector records take precedence: a string is considered only when no record was matched.
    if (PendingUndoStore.SavedCount == 0) MoveText(pass);
    e.GrabLastFrom = pass.from;
    e.GrabLastTo = pass.to;
    // Tested after the last step that can write records, so a failure in the pass, in the
    // selection or in the alignment ends in the same recovery.
    if (writeFailed) {
        UndoFailedMove();
        EndGrabFeedback();
        RepaintTouched();
        EndCall();
        return -1;
    }
    if (call == Call::Search && AnyPendingVectorEdits()) EnableVectorUndoCommands();
    EndGrabFeedback();
    // While dragging the rubber bands stand for the records; the released ones are drawn for good.
    if ((call == Call::Release && e.GrabGhostsKept != 1) || putBack) RepaintTouched();
    // The next drag or release is refused until a new search has built its own match list.
    if (call == Call::Release) e.GrabSearchMade = 0;
    EndCall();
    return 0;
}

int SnapTextToGrid(int index) {
    // Snapping works on line records, so a short temporary line is placed at the string's origin,
    // its ends are snapped and the string follows. The result is -1 when strings are hidden, the
    // index is out of range, the string is empty or the temporary line can't be removed; a string
    // that found nothing to snap to gives 0.
    TextStringsState& texts = TextStrings;
    if (!StringsShown() || index < 0 || index > texts.TextStringLast) return -1;
    TextStringRecord& t = texts.TextStringTable[size_t(index)];
    if (t.Length <= 0) return -1;
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    if (d.SnapToEnds != 1 && d.SnapBetweenEnds != 1) return 0;
    if (!VectorWorkFileOpen()) return 0;
    // The record is appended at the end of the file, so the end is noted beforehand as the
    // position at which to read it back.
    SeekVectorWorkFileEnd();
    const int64_t position = TellVectorWorkFile();
    const PointD origin{t.BoxLeft, t.OriginY};
    // The line is an eighth of the snap distance long: with a distance of 8 it runs from the
    // origin to a point 1 unit to the right.
    const PointD put{origin.x + d.GrabSnapDistance * 0.125, origin.y};
    if (AppendVectorRecord(kVectorLine, origin.x, origin.y, put.x, put.y, 1) != 0) return 0;
    VectorRecord line;
    if (!ReadRecordAt(position, &line)) return 0;
    // The temporary line is the one record under edit while its ends look for a neighbour.
    PendingUndoStoreState& p = PendingUndoStore;
    // Entry 0 and the count are borrowed and must be given back before any return, even with a
    // count of 0, since the store holds the undo step of the move in progress.
    const int32_t count = p.SavedCount;
    const int64_t savedPosition = p.SavedPositions[0];
    const VectorRecord savedCopy = p.SavedCopies[0];
    p.SavedCount = 1, p.SavedPositions[0] = position, p.SavedCopies[0] = line;
    PointD start{line.x1, line.y1}, end{line.x2, line.y2};
    // The end is tried only when the start found nothing. If it does snap, the origin is put on
    // the snapped point itself, without taking off the short length of the line.
    const bool startSnapped = SnapEndpointToNearest(&start.x, &start.y, 1) > 0;
    const bool endSnapped = !startSnapped && SnapEndpointToNearest(&end.x, &end.y, 2) > 0;
    p.SavedCount = count, p.SavedPositions[0] = savedPosition, p.SavedCopies[0] = savedCopy;
    PointD moved = origin;
    if (startSnapped || start.x != origin.x || start.y != origin.y)
        moved = start;
    else if (endSnapped && (end.x != put.x || end.y != put.y))
        moved = end;
    MoveTextOrigin(t, moved);
    line.type = -1;
    // A temporary line that cannot be marked deleted must not stay in the drawing.
    if (!WriteRecordAt(position, line) && CutVectorWorkFile(position / kRecordBytes) != 0) return -1;
    return 0;
}
