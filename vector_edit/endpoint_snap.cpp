// The snap walks the work file in record order and stops at the first entity near the point
// that it can snap onto; there is no spatial index.
#include "vector_edit/endpoint_snap.h"

#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/store_hooks.h"
#include "core/vector_store/vector_extents.h"
#include "vector_edit/pick_tests.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"

#include <cmath>
#include <vector>

using namespace vector_edit;

namespace {

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Needs both the switch and a positive spacing. While it holds, SnapEndpointToNearest returns -1
// and leaves the point to the grid.
bool GridSnapping() {
    return VectorDrawingState.GridSnapOn == 1 && ApplicationDefaults.GridSnapSpacing > 0;
}

// Length is checked for polyline types alone. Other line records of no length pass, and the
// searches for a collapsed line in SnapEndpointToNearest depend on that.
bool Usable(const VectorRecord& r, double tolerance) {
    if (r.type == kVectorPoint || r.type == kVectorTextAreaBox) return false;
    return !(IsPolylineType(r.type) && IsDegenerate(r, tolerance));
}

// The line along which the dragged end may move: l1 is the moving end and l2 gives the direction.
// centre and radius matter to TryTarget when radial is set, which happens for circles and for arcs
// picked away from their ends.
struct ReferenceLine {
    PointD l1, l2;
    PointD centre;
    double radius = 0.0;
    bool radial = false;
};

struct Hit {
    PointD point;
    int code = 0;
};

// A circle record holds two opposite corners of its box, the larger one in x2, y2. Corners (0, 0)
// and (10, 10) give centre (5, 5) and radius 5.
PointD CircleTargetCentre(const VectorRecord& r, double* radius) {
    const PointD c{(r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0};
    *radius = std::max(r.x2 - c.x, r.y2 - c.y);
    return c;
}

// The target point facing the reference centre, for a radial reference on a round target.
bool FacingPoint(PointD targetCentre, double targetRadius, PointD referenceCentre, PointD* out) {
    // Steps from the target centre towards the reference centre by the target radius. With the
    // target at (10, 0), radius 2, and the reference at (0, 0), d is 10, the offset is (-2, 0) and
    // the result is (8, 0).
    const double d = Distance(referenceCentre, targetCentre);
    if (d == 0.0) return false; // concentric: the plain intersection point stays
    *out =
        AddPoints(targetCentre, ScalePoint(SubtractPoints(referenceCentre, targetCentre), targetRadius / d));
    return true;
}

// Measures from line.l1, which BuildReferenceLine may have moved onto an exact record end, not
// from the raw pick point. The first end within tolerance wins, even if a later one is closer.
bool SnapToEnds(const ReferenceLine& line, const PointD* ends, int count, double tolerance, Hit* hit) {
    if (ApplicationDefaults.SnapToEnds != 1) return false;
    for (int i = 0; i < count; ++i)
        if (Distance(line.l1, ends[i]) <= tolerance) {
            *hit = {ends[i], kIntersectionSnappedToEnd};
            return true;
        }
    return false;
}

// Tries one target; false to go on with the scan.
bool TryTarget(const VectorRecord& s, const VectorRecord& next, const ReferenceLine& line, double tolerance,
               Hit* hit) {
    // Ends are tried before crossings in each branch below, so an end within tolerance beats a
    // crossing. With this setting off, ends are the sole targets.
    const bool between = ApplicationDefaults.SnapBetweenEnds == 1;
    if (IsLineType(s.type)) {
        const PointD ends[2] = {{s.x1, s.y1}, {s.x2, s.y2}};
        if (SnapToEnds(line, ends, 2, tolerance, hit)) return true;
        if (!between) return false;
        PointD out;
        const int code = IntersectLineWithSegment(line.l1, line.l2, ends[0], ends[1], &out, tolerance);
        if (code <= 0) return false;
        if (line.radial) {
            PointD foot;
            // For a radial reference the crossing just found serves as a test, and its point is
            // replaced. The centre is passed as both line ends with the radius added to the
            // tolerance, so the target is measured from the centre instead of along the line.
            const int radial = IntersectLineWithSegment(line.centre, line.centre, ends[0], ends[1], &foot,
                                                        tolerance + line.radius);
            if (radial <= 0) return false;
            out = foot;
        }
        *hit = {out, code};
        return true;
    }
    if (IsCircleType(s.type) || s.type == kVectorArc) {
        double radius = 0.0;
        PointD centre;
        if (s.type == kVectorArc) {
            // An arc takes two records: the first has the centre in x1, y1 and the radius in x2,
            // the second has the two end points.
            centre = {s.x1, s.y1};
            radius = s.x2;
            const PointD ends[2] = {{next.x1, next.y1}, {next.x2, next.y2}};
            if (SnapToEnds(line, ends, 2, tolerance, hit)) return true;
        } else {
            centre = CircleTargetCentre(s, &radius);
            // A circle has no ends, so its centre is offered in their place.
            if (SnapToEnds(line, &centre, 1, tolerance, hit)) return true;
        }
        if (!between) return false;
        double ox = 0, oy = 0, o2x = 0, o2y = 0;
        // Both calls can deliver two crossings; the first one is used and the second is ignored.
        const int code =
            s.type == kVectorArc
                ? IntersectLineWithArc(line.l1.x, line.l1.y, line.l2.x, line.l2.y, centre.x, centre.y, radius,
                                       next.x1, next.y1, next.x2, next.y2, &ox, &oy, &o2x, &o2y, tolerance)
                : IntersectLineWithCircle(line.l1.x, line.l1.y, line.l2.x, line.l2.y, centre.x, centre.y,
                                          radius, &ox, &oy, &o2x, &o2y, tolerance);
        if (code <= 0) return false;
        PointD out{ox, oy};
        if (line.radial) (void)FacingPoint(centre, radius, line.centre, &out);
        *hit = {out, code};
        return true;
    }
    if (IsBezierType(s.type)) {
        // The curve's four control points span two records, so its end points are the first pair
        // of s and the last pair of next.
        const PointD ends[2] = {{s.x1, s.y1}, {next.x2, next.y2}};
        if (SnapToEnds(line, ends, 2, tolerance, hit)) return true;
        if (!between) return false;
        const BezierD curve{{{s.x1, s.y1}, {s.x2, s.y2}, {next.x1, next.y1}, {next.x2, next.y2}}};
        double ox = 0, oy = 0;
        const int code =
            IntersectLineWithBezier(line.l1.x, line.l1.y, line.l2.x, line.l2.y, curve, &ox, &oy, tolerance);
        if (code <= 0) return false;
        if (line.radial) {
            double fx = 0, fy = 0;
            // Same centre test as for lines: a curve that fails it is no target, although the
            // reference line crosses it.
            if (IntersectLineWithBezier(line.centre.x, line.centre.y, line.centre.x, line.centre.y, curve,
                                        &fx, &fy, tolerance + line.radius) <= 0)
                return false;
            ox = fx, oy = fy;
        }
        *hit = {{ox, oy}, code};
        return true;
    }
    return false;
}

// The second record of an arc reference: the saved copy after it when the reference is a saved
// copy and one follows, else the record after it in the file.
bool ArcSecondRecord(int referenceIndex, bool saved, VectorRecord* out) {
    const PendingUndoStoreState& p = PendingUndoStore;
    if (saved && referenceIndex + 1 < p.SavedCount) {
        *out = p.SavedCopies[size_t(referenceIndex + 1)];
        return true;
    }
    // The second record of an arc directly follows the first in the file, so one record length
    // further on reaches it.
    return ReadRecordAt(p.SavedPositions[size_t(referenceIndex)] + kRecordBytes, out);
}

// Turns the reference record into a line through the dragged end. False means that an arc's second
// record or a point on the arc could not be had, and the snap is then given up.
bool BuildReferenceLine(const VectorRecord& ref, int referenceIndex, bool saved, PointD p, double tolerance,
                        ReferenceLine* line) {
    if (IsCircleType(ref.type)) {
        line->radius = (ref.x2 - ref.x1) / 2.0;
        line->l1 = p;
        line->l2 = {ref.x1 + line->radius, ref.y1 + line->radius};
        // Within tolerance of the centre the point gives no usable radial direction, so TryTarget
        // then keeps the plain crossing.
        line->radial = Distance(p, line->l2) > tolerance;
    } else if (ref.type == kVectorArc && ref.part == 1) {
        VectorRecord second;
        if (!ArcSecondRecord(referenceIndex, saved, &second)) return false;
        const PointD start{second.x1, second.y1}, end{second.x2, second.y2}, centre{ref.x1, ref.y1};
        line->radius = ref.x2;
        double tx = 0, ty = 0;
        // At an end of the arc the line follows the arc's direction there; elsewhere on the arc it
        // runs through the centre. If both ends are within tolerance, the start is taken.
        if (Distance(start, p) <= tolerance || Distance(end, p) <= tolerance) {
            const bool atStart = Distance(start, p) <= tolerance;
            line->l1 = atStart ? start : end;
            // A point a little along the arc from the snapped end gives the direction.
            if (GetArcPointAt(centre.x, centre.y, ref.x2, start.x, start.y, end.x, end.y, &tx, &ty,
                              atStart ? 0.95 : 0.05) != 0)
                return false;
            line->l2 = {tx, ty};
        } else {
            line->l1 = p;
            line->l2 = centre;
            line->radial = true;
        }
    } else if (IsBezierType(ref.type) && ref.part >= 2) {
        // The later record of a Bezier has the curve's end in x2, y2 and that end's control point
        // in x1, y1, so the line runs along the tangent at the end. The first record is laid out
        // the other way round.
        line->l1 = {ref.x2, ref.y2};
        line->l2 = {ref.x1, ref.y1};
    } else if (IsBezierType(ref.type)) {
        line->l1 = {ref.x1, ref.y1};
        line->l2 = {ref.x2, ref.y2};
    } else {
        const PointD a{ref.x1, ref.y1}, b{ref.x2, ref.y2};
        // The second end is assumed whenever the first is out of tolerance; its own distance is
        // not checked.
        const bool atStart = Distance(a, p) <= tolerance;
        line->l1 = atStart ? a : b;
        line->l2 = atStart ? b : a;
    }
    line->centre = line->l2;
    return true;
}

} // namespace

// Moves x, y onto a target near them, leaving out the records being edited. Gives -1 when the snap
// cannot run, 0 when the scan accepts no target, else the code of the hit. It needs at least one
// saved record in PendingUndoStore, since the reference comes from there.
int SnapEndpointToNearest(double* x, double* y, int end) {
    const PendingUndoStoreState& p = PendingUndoStore;
    if (!VectorWorkFileOpen() || GridSnapping() || p.SavedCount <= 0) return -1;
    const double tolerance = ApplicationDefaults.GrabSnapDistance;
    const int n = p.SavedCount;
    // Every saved record starts out excluded, so that the edited entity does not snap onto itself.
    // The ortho branch may release one.
    std::vector<int> excluded(size_t(n), 1);
    auto fromFile = [&](int i, VectorRecord* r) { return ReadRecordAt(p.SavedPositions[size_t(i)], r); };
    // Compares file positions, not indices, because two saved entries may refer to the same
    // record.
    auto otherPosition = [&](int i, int from) {
        return p.SavedPositions[size_t(i)] != p.SavedPositions[size_t(from)];
    };
    const bool ortho = VectorEdit.GrabOrtho == 1;

    int refIndex = 0;
    bool saved = false;
    VectorRecord ref;
    if (end == 1 && VectorEdit.GrabPointCollapsed == 1) {
        if (!fromFile(0, &ref)) return -1;
        // A first record without length gives no direction, so the first saved record that still
        // has some length in the file replaces it. If there is none, the first stays and is judged
        // by the checks below.
        if (IsDegenerate(ref, tolerance))
            for (int i = 1; i < n; ++i) {
                VectorRecord r;
                if (fromFile(i, &r) && !IsDegenerate(r, tolerance)) {
                    ref = r, refIndex = i;
                    break;
                }
            }
    } else if (end == 1 && !ortho) {
        ref = p.SavedCopies[0];
        saved = true;
        // A horizontal or vertical reference is kept. An oblique one, such as (0, 0) to (10, 5),
        // gives way to a line without length at another position, if one was saved.
        if (ref.x1 != ref.x2 && ref.y1 != ref.y2)
            for (int i = 1; i < n; ++i) {
                const VectorRecord& r = p.SavedCopies[size_t(i)];
                if (otherPosition(i, 0) && Usable(r, tolerance) && IsLineType(r.type) &&
                    IsDegenerate(r, tolerance)) {
                    ref = r, refIndex = i;
                    break;
                }
            }
    } else {
        if (!fromFile(0, &ref)) return -1;
        if (end == 1 && ortho) {
            if (ref.x1 != ref.x2 && ref.y1 != ref.y2) {
                // With a single oblique record the saved copy supplies the direction instead of
                // the record now in the file.
                if (n == 1) {
                    ref = p.SavedCopies[0];
                    saved = true;
                } else {
                    for (int i = 1; i < n; ++i) {
                        VectorRecord r;
                        if (otherPosition(i, 0) && fromFile(i, &r) && Usable(r, tolerance) &&
                            IsLineType(r.type) && IsDegenerate(r, tolerance)) {
                            ref = r, refIndex = i;
                            break;
                        }
                    }
                }
            }
            // Ortho drags move neighbours along with the reference. One of them is released from
            // the exclusion here so that the end can snap to it.
            if ((ref.y1 == ref.y2 || ref.x1 == ref.x2) && n > 1) {
                const bool horizontal = ref.y1 == ref.y2;
                bool released = false;
                for (int i = 0; i < n && !released; ++i) {
                    VectorRecord r;
                    if (i == refIndex || !otherPosition(i, refIndex) || !fromFile(i, &r)) continue;
                    // First choice is a line at right angles to the reference: vertical for a
                    // horizontal reference, horizontal for a vertical one.
                    if (Usable(r, tolerance) && IsLineType(r.type) &&
                        (horizontal ? r.x1 == r.x2 : r.y1 == r.y2)) {
                        excluded[size_t(i)] = 0;
                        released = true;
                    }
                }
                for (int i = 0; i < n && !released; ++i) {
                    VectorRecord r;
                    if (i == refIndex || !otherPosition(i, refIndex) || !fromFile(i, &r) ||
                        !Usable(r, tolerance))
                        continue;
                    // Without a perpendicular line the roles change: the old reference becomes a
                    // possible target and record i the new reference. The release must come before
                    // refIndex is overwritten, or the wrong entry would be cleared.
                    excluded[size_t(refIndex)] = 0;
                    ref = r, refIndex = i, saved = false;
                    released = true;
                }
            }
        }
    }
    const int t = ref.type;
    if (t == kVectorPoint || t == kVectorTextAreaBox) return -1;
    if ((IsPolylineType(t) || t == kVectorPolyBezier || t == kVectorPolyBezierSolid) &&
        IsDegenerate(ref, tolerance))
        return -1;

    const PointD point{*x, *y};
    // IsPickInSegmentBox gets no point as an argument, so this shared field has to be set before
    // the scan.
    VectorEdit.PickFrom = point;
    ReferenceLine line;
    if (!BuildReferenceLine(ref, refIndex, saved, point, tolerance, &line)) return -1;

    auto isExcluded = [&](int64_t position) {
        for (int i = 0; i < n; ++i)
            if (excluded[size_t(i)] == 1 && p.SavedPositions[size_t(i)] == position) return true;
        return false;
    };
    const int64_t count = RecordsToScan();
    for (int64_t i = 0; i < count; ++i) {
        // A failed read ends the scan but not the function; the intersection snap below still gets
        // its turn.
        if (ReadVectorRecord(i) != 0) break;
        const VectorRecord s = VectorStore.VectorRecordBuffer;
        if (s.type < 0) continue;
        const bool paired = s.type == kVectorArc || IsBezierType(s.type);
        // Arcs and Beziers are handled whole at their first record; going on with a later part
        // would misread its coordinates as a first record.
        if (paired && s.part >= 2) continue;
        VectorRecord next;
        if (paired && !ReadRecordAt((i + 1) * kRecordBytes, &next)) continue;
        ExtentsBox box;
        if (s.type == kVectorArc) {
            GetArcExtents(&box, {}, s.x1, s.y1, s.x2, next.x1, next.y1, next.x2, next.y2);
        } else if (IsBezierType(s.type)) {
            const PointD controls[4] = {{s.x1, s.y1}, {s.x2, s.y2}, {next.x1, next.y1}, {next.x2, next.y2}};
            GetBezierExtents(&box, {}, controls, 32);
        } else {
            // Line ends may be stored in either order, so they are sorted into a proper box. The
            // box test then spares distant entities the costlier intersection work.
            box = {std::min(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.x1, s.x2), std::max(s.y1, s.y2)};
        }
        if (IsPickInSegmentBox(tolerance, box.minX, box.minY, box.maxX, box.maxY) != 1) continue;
        if (isExcluded(i * kRecordBytes)) continue;
        // An edit at the far end of a curve may have saved just its second record, so that
        // position is checked too.
        if (IsBezierType(s.type) && isExcluded((i + 1) * kRecordBytes)) continue;
        Hit hit;
        if (TryTarget(s, next, line, tolerance, &hit)) {
            *x = hit.point.x;
            *y = hit.point.y;
            return hit.code;
        }
    }
    // Fallback when no target was accepted. It may still move x and y, but the result stays 0.
    if (end == 1 && VectorEdit.IntersectionSnapOn == 1) (void)SnapToIntersection(x, y, end);
    return 0;
}

// Moves the point to where two edited entities would meet if extended. It works from the saved
// copies and needs exactly two candidates, one of whose ends belongs at the point.
int SnapToIntersection(double* x, double* y, int end) {
    if (VectorEdit.IntersectionSnapOn == 0 || end == 0) return -1;
    const PendingUndoStoreState& p = PendingUndoStore;
    const double tolerance = ApplicationDefaults.GrabSnapDistance;
    int kept[2] = {-1, -1};
    int count = 0;
    for (int i = 0; i < p.SavedCount; ++i) {
        const VectorRecord& r = p.SavedCopies[size_t(i)];
        // The second record of a kVectorBezier counts as a candidate of its own, because it
        // carries the tangent at the curve's other end.
        const bool first = r.part == 1 || (r.type == kVectorBezier && r.part == 2);
        if (!first) continue;
        if (r.type == kVectorPoint || IsCircleType(r.type) || r.type == kVectorTextAreaBox) continue;
        if (IsPolylineType(r.type) && IsDegenerate(r, tolerance)) continue;
        if (count < 2) kept[count] = i;
        // Counting goes on past two so that a third candidate is noticed and the snap refused,
        // instead of an arbitrary pair being used.
        ++count;
    }
    if (count != 2) return -1;
    const PointD point{*x, *y};
    PointD a[2], b[2];
    for (int k = 0; k < 2; ++k) {
        const VectorRecord& r = p.SavedCopies[size_t(kept[k])];
        if (r.type == kVectorArc && r.part == 1) {
            if (kept[k] + 1 >= p.SavedCount) return -1;
            const VectorRecord& second = p.SavedCopies[size_t(kept[k] + 1)];
            PointD s{second.x1, second.y1}, e{second.x2, second.y2};
            if (Distance(s, point) > tolerance && Distance(e, point) > tolerance) return -1;
            // After the swap s is the arc end at the point, so the line built below runs from
            // inside the arc out to that end.
            if (Distance(s, point) > tolerance) std::swap(s, e);
            // A point a little along the arc from the end at the point gives the end's direction.
            double tx = 0, ty = 0;
            if (GetArcPointAt(r.x1, r.y1, r.x2, s.x, s.y, e.x, e.y, &tx, &ty, 0.9) != 0) return -1;
            a[k] = {tx, ty};
            b[k] = s;
            continue;
        }
        PointD pa, pb;
        if (r.type == kVectorBezier && r.part == 2) {
            pa = {r.x2, r.y2}, pb = {r.x1, r.y1};
        } else {
            pa = {r.x1, r.y1}, pb = {r.x2, r.y2};
            // Puts the end at the point first. A Bezier record keeps its order, since its second
            // point is a control point and not an end.
            if (!(r.type == kVectorBezier) && Distance(pa, point) > tolerance) std::swap(pa, pb);
        }
        const double length = Distance(pa, pb);
        if (length == 0.0) return -1;
        // The line starts a snap distance behind A, so a crossing at A itself is on it.
        a[k] = AddPoints(pa, ScalePoint(SubtractPoints(pa, pb), tolerance / length));
        b[k] = pb;
    }
    PointD crossing;
    // Just this one result code moves the point; any other leaves x and y as they were.
    if (IntersectLineWithSegment(a[0], b[0], a[1], b[1], &crossing, -1.0) != kIntersectionInfiniteLines)
        return 0;
    // Nearly parallel lines can cross far away, so a crossing beyond the snap distance is refused.
    if (Distance(crossing, point) > tolerance) return 0;
    *x = crossing.x;
    *y = crossing.y;
    return -1;
}

// Registers the snap as a store hook. The hook's mode arrives as end, and its fourth argument is
// not used.
void InstallEndpointSnapper() {
    SetEndpointSnapper([](double* x, double* y, int mode, int) { return SnapEndpointToNearest(x, y, mode); });
}
