// End-point attachment of hand-drawn entities to the drawing's existing end points.
#include "core/vector_store/endpoint_attachment.h"

#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/store_hooks.h"
#include "core/vector_store/vector_work_file.h"

#include <cmath>
#include <utility>

namespace {

// SnapEndpointToNearest returns this when it moved a point onto an end point. Two places need this
// exact value: accepting a hit that leaves the point where it was, and squaring an ortho line.
constexpr int kSnappedToEnd = 4;

bool IsCircleType(int type) {
    return type == kVectorCircle || type == kVectorCircleSolid;
}
bool IsLineLike(int type) {
    // The range test relies on the arrow to dotted line types being numbered without a gap, so a
    // new type numbered between them would count as a line here.
    return type == kVectorLine || (type >= kVectorArrowLine1 && type <= kVectorDotLine);
}
bool IsPolygonType(int type) {
    // Callers treat each type in this range as a rectangle of four side records.
    return type >= kVectorPolygon && type <= kVectorPolygonSolid;
}

double Distance(PointD a, PointD b) {
    return GetPointDistance(&a, &b);
}

// Probe mode passes at once, whatever the record holds. Otherwise attachment is limited to
// entities drawn in Draw mode with a snap option on, so records from file loading, text conversion
// or the Modify tools stay where they were put. A record whose two points coincide is refused, and
// polygons pass only under the rectangle tool, because the later steps assume exactly four sides.
bool AttachmentRuns(const VectorRecord& r) {
    const VectorToolContextState& tools = VectorToolContext;
    if (tools.ProbeMode == 1) return true;
    const int type = r.type;
    return VectorDrawingState.VectorFileLoading == 0 && tools.TextAsVectorsActive == 0 &&
           (ApplicationDefaults.SnapToEnds == 1 || ApplicationDefaults.SnapBetweenEnds == 1) &&
           tools.VectorEditMode == 1 && tools.ModifyToolActive == 0 && tools.DrawMode == 1 &&
           !(r.x1 == r.x2 && r.y1 == r.y2) && type != kVectorPolyline && type != kVectorPoint &&
           type != kVectorTextAreaBox && (!IsPolygonType(type) || tools.RectangleToolActive == 1);
}

// Circles are stored as their bounding square: centre (20, 20) with radius 10 gives (10, 10) to
// (30, 30).
void SetSquare(VectorRecord& r, PointD centre, double radius) {
    r.x1 = centre.x - radius, r.y1 = centre.y - radius;
    r.x2 = centre.x + radius, r.y2 = centre.y + radius;
}

// Searches, for a circle whose ends both snapped, a centre on the line from the snapped start
// through the old centre at which the start and the end's tangent line lie equally far.
bool FindCircleCentre(PointD start, PointD end, PointD oldCentre, PointD* centre, double* radius) {
    // A small angle is refused before any search. The caller then keeps the circle that the start
    // snap alone produced.
    if (GetAngleAtVertex(start.x, start.y, oldCentre.x, oldCentre.y, end.x, end.y) <= 46.0) return false;
    double tx = oldCentre.x, ty = oldCentre.y;
    // Turning the old centre by 90 degrees about the end gives a second point on the line
    // perpendicular to the old radius there, which is the tangent the new circle must touch.
    RotatePointAbout(end.x, end.y, &tx, &ty, 90.0);
    const PointD turned{tx, ty};
    // At t = 0 the centre is the start, at 1 the old centre, at 2 as far again beyond it. The
    // first probe is t = 2: if the start is still nearer than the tangent there, lo and hi are
    // both 2, t no longer changes and the loop runs out with false. Otherwise hi = 2 and the
    // halving goes on from t = 1.
    double lo = 0.0, hi = 2.0, t = 2.0;
    for (int step = 0; step < 2000; ++step) {
        PointD c;
        InterpolatePoints(&start, &oldCentre, t, &c);
        PointD foot;
        const double toStart = Distance(c, start);
        const double toLine = ProjectPointOnLine(c, end, turned, &foot);
        if (std::fabs(toStart - toLine) <= 1e-12) {
            *centre = c;
            *radius = toStart;
            return true;
        }
        // A centre nearer the start than the tangent has to move further out along the line,
        // otherwise back towards the start.
        if (toStart < toLine)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2.0;
    }
    return false;
}

// How the entity's two ends were taken by the snap.
struct EndSnap {
    // The result codes are kept beside the flags because a positive result can still be turned
    // down, for a rectangle's own corner or for an end too close to the start.
    int startResult = 0;
    int endResult = 0;
    bool startSnapped = false;
    bool endSnapped = false;
};

// Snaps the entity's start and then its end to the nearest record ends, moving them in first and
// second as the entity's type keeps them. The pending undo list names the entity while it runs and
// is as it was afterwards.
EndSnap SnapEntityEnds(int type, VectorRecord& first, VectorRecord& second, const VectorRecord& firstBefore) {
    VectorToolContextState& tools = VectorToolContext;
    EndSnap snap;
    // The entity is listed as the one record under edit while the snap runs.
    const int32_t savedCount = PendingUndoStore.SavedCount;
    // Only slot 0 is borrowed, so saving the count and that one slot is enough to restore the
    // list.
    const int64_t savedPosition = PendingUndoStore.SavedPositions[0];
    const VectorRecord savedCopy = PendingUndoStore.SavedCopies[0];
    PendingUndoStore.SavedCount = 1;
    PendingUndoStore.SavedPositions[0] = tools.AttachFirstPosition;
    PendingUndoStore.SavedCopies[0] = first;

    PointD start, end, centre;
    double radius = 0.0;
    if (type == kVectorArc) {
        // An arc's first record holds its centre and, in x2, its radius; both end points are in
        // the second record.
        start = {second.x1, second.y1}, end = {second.x2, second.y2};
    } else if (type == kVectorBezier || IsPolygonType(type)) {
        // A curve runs from the first record's start to the second record's end. For a rectangle
        // these two points are opposite corners, since the second side ends at the far one.
        start = {first.x1, first.y1}, end = {second.x2, second.y2};
    } else if (IsCircleType(type)) {
        // A circle's record has no end points, so the tool's first pick and last cursor point
        // stand for them. Centre and radius come from the square: x from 10 to 30 gives radius 10
        // and centre x 20.
        start = tools.CircleFirstPick, end = tools.CircleLastCursor;
        radius = (first.x2 - first.x1) / 2.0;
        centre = {first.x1 + radius, first.y1 + radius};
    } else {
        start = {first.x1, first.y1}, end = {first.x2, first.y2};
    }
    const PointD oldCentre = centre;
    const double grab = ApplicationDefaults.GrabSnapDistance;
    const bool drawMode = tools.DrawMode == 1;

    PointD s = start;
    snap.startResult = SnapEndpointToNearest(&s.x, &s.y, 1, 0);
    // A rectangle's last side ends on its first corner: an end hit there that moves nothing is the
    // rectangle's own, and taking it would make the first side, not the second, snap the far corner.
    snap.startSnapped = snap.startResult > 0 && (s.x != start.x || s.y != start.y ||
                                                 (snap.startResult == kSnappedToEnd && !IsPolygonType(type)));
    if (snap.startSnapped) {
        if (type == kVectorArc)
            second.x1 = s.x, second.y1 = s.y;
        else if (IsCircleType(type))
            radius = Distance(centre, s), SetSquare(first, centre, radius);
        else
            first.x1 = s.x, first.y1 = s.y;
        // The other end follows a start that moved in both axes, so the line keeps its direction:
        // a vertical line (5, 0) to (5, 9) whose start goes to (6, 1) gets x2 = 6. The end snap
        // below still searches from the old end point.
        if (tools.OrthoLineToolActive == 1 && type == kVectorLine && s.x != start.x && s.y != start.y) {
            if (firstBefore.x1 == firstBefore.x2)
                first.x2 = s.x;
            else if (firstBefore.y1 == firstBefore.y2)
                first.y2 = s.y;
        }
    }
    // In Draw mode a start that landed within the grab distance of the end rules out the end snap,
    // which could pull both ends onto the same point.
    const bool startNearEnd = snap.startSnapped && drawMode && Distance(s, end) < grab;
    if (!startNearEnd) {
        // A rectangle's far corner is the second side's end, whether or not the first corner
        // snapped: the first side ends elsewhere, and snapping by it would fold the rectangle flat.
        if ((!snap.startSnapped && type == kVectorBezier) || IsPolygonType(type)) {
            // The end now belongs to the second record, so that one must be listed as under edit
            // for this search.
            PendingUndoStore.SavedPositions[0] = tools.AttachSecondPosition;
            PendingUndoStore.SavedCopies[0] = second;
        }
        PointD e = end;
        snap.endResult = SnapEndpointToNearest(&e.x, &e.y, 2, 0);
        snap.endSnapped = snap.endResult > 0 && (e.x != end.x || e.y != end.y || snap.endResult == kSnappedToEnd);
        // The same guard after the end has moved: the end stays put if it would come within the
        // grab distance of the start.
        if (snap.endSnapped && drawMode && Distance(snap.startSnapped ? s : start, e) < grab) snap.endSnapped = false;
        if (snap.endSnapped) {
            if (type == kVectorArc || type == kVectorBezier || IsPolygonType(type)) {
                second.x2 = e.x, second.y2 = e.y;
            } else if (IsCircleType(type)) {
                PointD c;
                double r = 0.0;
                // With only the end snapped the centre stays and the radius changes. With both
                // snapped the centre must move too, or the circle would leave the snapped start.
                if (!snap.startSnapped) {
                    SetSquare(first, centre, Distance(centre, e));
                } else if (FindCircleCentre(s, e, oldCentre, &c, &r)) {
                    SetSquare(first, c, r);
                }
            } else {
                first.x2 = e.x, first.y2 = e.y;
            }
        }
    }
    // Every path has to reach this restore. Otherwise the half-drawn entity would stay in the
    // user's undo step.
    PendingUndoStore.SavedCount = savedCount;
    PendingUndoStore.SavedPositions[0] = savedPosition;
    PendingUndoStore.SavedCopies[0] = savedCopy;

    return snap;
}

// Writes the snapped entity back over its records: an arc gets the circle through its new ends,
// a rectangle its four sides from the two corners, an ortho line stays square to its axis.
void WriteSnappedEntity(int type, VectorRecord first, VectorRecord second, const VectorRecord& firstBefore,
                        const VectorRecord& secondBefore, const EndSnap& snap, bool probeSnap) {
    VectorToolContextState& tools = VectorToolContext;
    if (type == kVectorArc) {
        double mx = 0, my = 0, cx = 0, cy = 0, r = 0;
        int direction = 0;
        // The middle of the old arc is the third point of the new circle, so the arc keeps roughly
        // its bulge while passing through both new ends.
        if (GetArcPointAt(firstBefore.x1, firstBefore.y1, firstBefore.x2, secondBefore.x1, secondBefore.y1,
                          secondBefore.x2, secondBefore.y2, &mx, &my, 0.5) == 0 &&
            CircleFromThreePoints(second.x1, second.y1, mx, my, second.x2, second.y2, &cx, &cy, &r,
                                  &direction) == 0) {
            first.x1 = cx, first.y1 = cy, first.x2 = r;
            // The ends are stored in the order that belongs to direction 1, so for another
            // direction they change places.
            if (direction != 1) {
                std::swap(second.x1, second.x2);
                std::swap(second.y1, second.y2);
            }
        }
        (void)WriteVectorRecordAtPosition(tools.AttachFirstPosition, first);
        (void)WriteVectorRecordAtPosition(tools.AttachSecondPosition, second);
    } else if (type == kVectorBezier) {
        (void)WriteVectorRecordAtPosition(tools.AttachFirstPosition, first);
        (void)WriteVectorRecordAtPosition(tools.AttachSecondPosition, second);
    } else if (IsPolygonType(type)) {
        const double ax = first.x1, ay = first.y1, bx = second.x2, by = second.y2;
        // Corners (0, 0) and (4, 3) give the sides (0,0)-(4,0), (4,0)-(4,3), (4,3)-(0,3) and
        // (0,3)-(0,0); the fifth entry closes the ring.
        const double corners[5][2] = {{ax, ay}, {bx, ay}, {bx, by}, {ax, by}, {ax, ay}};
        for (int i = 0; i < 4; ++i) {
            // The four sides lie one after another in the file. Positions are in bytes while
            // ReadVectorRecord takes a record number, hence the division.
            const int64_t at = tools.AttachFirstPosition + i * static_cast<int64_t>(kVectorRecordSize);
            if (ReadVectorRecord(at / static_cast<int64_t>(kVectorRecordSize)) != 0) break;
            // Starting from the stored side keeps its remaining fields; only the coordinates are
            // replaced.
            VectorRecord edge = VectorStore.VectorRecordBuffer;
            edge.x1 = corners[i][0], edge.y1 = corners[i][1], edge.x2 = corners[i + 1][0],
            edge.y2 = corners[i + 1][1];
            (void)WriteVectorRecordAtPosition(at, edge);
        }
    } else {
        // A snap may have left the ortho line oblique. The end's hit on an end point wins over the
        // start's, and the other end gives way: a horizontal line (0, 0) to (9, 0) whose end went
        // to (9, 2) becomes (0, 2) to (9, 2).
        if (IsLineLike(type) && tools.OrthoLineToolActive == 1 && first.x1 != first.x2 &&
            first.y1 != first.y2) {
            const bool vertical = firstBefore.x1 == firstBefore.x2;
            if (snap.endResult == kSnappedToEnd && snap.endSnapped) {
                if (vertical)
                    first.x1 = first.x2;
                else
                    first.y1 = first.y2;
            } else if (snap.startResult == kSnappedToEnd && snap.startSnapped) {
                if (vertical)
                    first.x2 = first.x1;
                else
                    first.y2 = first.y1;
            }
        }
        if (probeSnap && IsLineLike(type) && first.mark == kMarkPlain) first.mark = kMarkSelected;
        (void)WriteVectorRecordAtPosition(tools.AttachFirstPosition, first);
    }
}

} // namespace

void AttachHandDrawnEndPoints(int64_t position) {
    VectorToolContextState& tools = VectorToolContext;
    // A copy is needed because VectorRecordBuffer is reused when a rectangle's sides are read
    // back.
    const VectorRecord record = VectorStore.VectorRecordBuffer;
    if (!AttachmentRuns(record)) return;
    // The sign is dropped so that an entity stored with a negated type is still handled by its
    // kind.
    const int type = record.type < 0 ? -record.type : record.type;

    if (record.part == 1) {
        tools.AttachFirst = record;
        tools.AttachFirstPosition = position;
        // These kinds need further records before both ends are known, so the first is only
        // remembered. Other kinds are complete with part 1 and go straight on.
        if (type == kVectorArc || type == kVectorBezier || IsPolygonType(type)) {
            tools.AttachContinuations = 0;
            return;
        }
    } else {
        tools.AttachContinuations += 1;
        if (tools.AttachContinuations == 1) {
            tools.AttachSecond = record;
            tools.AttachSecondPosition = position;
        }
        // A rectangle waits for its fourth side, the third continuation, because all four records
        // are rewritten together.
        if (IsPolygonType(type) && tools.AttachContinuations < 3) return;
        if (tools.AttachFirstPosition < 0) return;
    }
    if (type != kVectorArc && type != kVectorBezier && !IsPolygonType(type) && record.part != 1) return;

    VectorRecord first = tools.AttachFirst;
    VectorRecord second = tools.AttachSecond;
    const VectorRecord firstBefore = first, secondBefore = second;

    const EndSnap snap = SnapEntityEnds(type, first, second, firstBefore);

    const bool probeSnap = tools.ProbeMode == 1 && tools.ProbeSnapOption == 1;
    if (!snap.startSnapped && !snap.endSnapped) {
        // A probe line that snapped at neither end is written back with its type negated and is
        // not repainted.
        if (probeSnap && type == kVectorLine) {
            first.type = static_cast<int16_t>(-kVectorLine);
            (void)WriteVectorRecordAtPosition(tools.AttachFirstPosition, first);
        }
        return;
    }

    // Rewriting goes back to earlier records, so the position just past the appended record is
    // noted first and put back after the writes and again after the extents pass.
    const int64_t endOfAppend = position + static_cast<int64_t>(kVectorRecordSize);
    WriteSnappedEntity(type, first, second, firstBefore, secondBefore, snap, probeSnap);
    VectorStore.WorkFilePosition = endOfAppend;

    if (tools.ProbeMode == 1 && type == kVectorLine) return;
    ExtentsBox box;
    GetVectorExtents(&box, {},
                     static_cast<int>(tools.AttachFirstPosition / static_cast<int64_t>(kVectorRecordSize)),
                     -1, kMarkPlain, 1, 1);
    // A snapped circle can shrink or move away from its old outline, so the old square is added to
    // have that area repainted as well.
    if (IsCircleType(type)) {
        box.Widen(firstBefore.x1, firstBefore.y1);
        box.Widen(firstBefore.x2, firstBefore.y2);
    }
    VectorStore.WorkFilePosition = endOfAppend;
    RepaintViewRect(box);
}
