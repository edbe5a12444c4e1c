// The counting pass decides whether there is exactly one pair to join; the collecting pass takes
// the pair in file order. Results are computed and checked before any record changes.
#include "vector_edit/join_vectors.h"

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/store_hooks.h"
#include "services/services.h"
#include "vector_edit/edit_undo.h"
#include "vector_edit/polyline_warning.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace vector_edit;

namespace {

// Upper limit for a joined arc. Far ends and joint almost in one line give a huge radius, and such
// a join is refused.
constexpr double kLargestArcRadius = 100000.0;
constexpr double kCircleClosure = 0.1;

// One of the two entities, seen from the picked place: joined is its end there, far the other one.
// The joining code can then ignore which way round the entity is stored, except where whichEnd is
// asked.
struct Candidate {
    PointD far;
    PointD joined;
    PointD innerNearFar; // a Bezier's control points beside its two ends
    PointD innerNearJoined;
    int64_t position = -1;
    int16_t type = 0;
    int whichEnd = 0; // 0 the start was joined, 1 the end
};

// Part 1 alone counts as an entity, so the second record of an arc or Bezier is not taken for one
// of its own.
bool Joinable(const VectorRecord& r) {
    if (r.part != 1) return false;
    return IsStraightType(r.type) || (r.type == kVectorArc && r.y2 == 0.0) || r.type == kVectorBezier;
}

// The entity's two ends; an arc's come from its second record.
bool EntityEnds(int64_t position, const VectorRecord& r, PointD* start, PointD* end) {
    if (r.type == kVectorBezier) {
        VectorRecord second;
        // The second record lies directly behind the first. If it cannot be read, the entity has
        // no known ends and both passes skip it.
        if (!ReadRecordAt(position + kRecordBytes, &second)) return false;
        *start = {r.x1, r.y1}, *end = {second.x2, second.y2};
        return true;
    }
    if (r.type == kVectorArc) {
        VectorRecord second;
        if (!ReadRecordAt(position + kRecordBytes, &second)) return false;
        *start = {second.x1, second.y1}, *end = {second.x2, second.y2};
        return true;
    }
    *start = {r.x1, r.y1}, *end = {r.x2, r.y2};
    return true;
}

bool Near(PointD a, PointD b, double tolerance) {
    return WithinSquare(a.x, a.y, b.x, b.y, tolerance);
}

// Keeps the record's copy for undo, then writes the new form.
bool KeepAndWrite(int64_t position, const VectorRecord& now) {
    VectorRecord before;
    if (!ReadRecordAt(position, &before)) return false;
    PendingUndoStoreState& p = PendingUndoStore;
    // Checked before the write, so no record changes without its copy being kept. The count also
    // goes up before the write, which leaves the copy in place if the write fails.
    if (p.SavedCount >= kPendingUndoCapacity) return false;
    p.SavedPositions[size_t(p.SavedCount)] = position;
    p.SavedCopies[size_t(p.SavedCount)] = before;
    p.SavedCount += 1;
    return WriteRecordAt(position, now);
}

bool DeleteRecordAt(int64_t position) {
    VectorRecord r;
    if (!ReadRecordAt(position, &r)) return false;
    // Deleting negates the type and leaves the record in the file, so the positions of all others
    // stay valid; the scans pass over negative types. A second call on the same record would turn
    // it back.
    r.type = int16_t(-r.type);
    r.mark = kMarkPlain;
    return KeepAndWrite(position, r);
}

int RadiusFloor() {
    // The snap distance cut to a whole number, but at least 1: 4.7 gives 4 and 0.3 gives 1.
    return int(std::max(1.0, ApplicationDefaults.GrabSnapDistance));
}

void Widen(ExtentsBox& box, PointD p) {
    box.Widen(p.x, p.y);
}

// The candidate as a cubic from one end to the other: a line with its inner points at 0.333 and
// 0.666 of the way.
BezierD CubicOf(const Candidate& c, bool fromFar) {
    BezierD curve;
    if (c.type == kVectorBezier) {
        curve = {{c.far, c.innerNearFar, c.innerNearJoined, c.joined}};
    } else {
        PointD p1, p2;
        InterpolatePoints(&c.far, &c.joined, 0.333, &p1);
        InterpolatePoints(&c.far, &c.joined, 0.666, &p2);
        curve = {{c.far, p1, p2, c.joined}};
    }
    if (!fromFar) {
        // Swapping both pairs reverses the direction and leaves the curve's shape as it is.
        std::swap(curve.p[0], curve.p[3]);
        std::swap(curve.p[1], curve.p[2]);
    }
    return curve;
}

// One curve fitted through both candidates' chords, candidate 1 from its far end to the joint and
// candidate 2 on to its far end. The fitted curves are collected here, not appended.
bool FitJoinedCurve(const Candidate& a, const Candidate& b, std::vector<BezierD>* out) {
    constexpr int kChords = 5;
    // Five chords have six points. The first curve fills slots 0 to 5, the second 5 to 10, which
    // makes the 11 points passed to the fit. Slot 5 ends up with the joint of the second
    // candidate, which may differ slightly from that of the first.
    PointD points[2 * kChords + 2];
    BezierD first = CubicOf(a, true), second = CubicOf(b, false);
    CollectBezierChordPoints(&first, kChords, points);
    CollectBezierChordPoints(&second, kChords, points + kChords); // its first point is the joint again
    std::vector<PointD> pending;
    VectorFileSink sink;
    // A curve arrives as two records of two points each, so every second call completes one
    // Bezier. Points left over at the end mean half a curve, and the fit counts as failed.
    sink.appendRecord = [&](int16_t, double x1, double y1, double x2, double y2, int16_t) {
        pending.push_back({x1, y1});
        pending.push_back({x2, y2});
        if (pending.size() == 4) {
            out->push_back(BezierD{{pending[0], pending[1], pending[2], pending[3]}});
            pending.clear();
        }
        return 0;
    };
    // The output switch is shared state, so its old value is put back right after the fit, before
    // the result is looked at.
    const int saved = Geometry.BezierOutputToFile;
    Geometry.BezierOutputToFile = 1;
    const int fitted = FitBezierCurve(points, 2 * kChords + 1, 4.0, &sink);
    Geometry.BezierOutputToFile = saved;
    return fitted == 0 && pending.empty();
}

} // namespace

// Returns 1 when a pair was joined, 0 when there was nothing suitable to join and -1 when pending
// edits could not be filed or the join failed. Up to the first DeleteRecordAt or KeepAndWrite of a
// branch the records stay unchanged.
int JoinVectors(platform::ui::WindowHandle window, platform::gdi::DcHandle, double fromX, double fromY,
                double, double) {
    ShowStatusMessage("Joining Vector Endpoint(s) ..");
    if (!VectorWorkFileOpen()) return 0;
    if (!FilePendingVectorEdits(window)) return -1;
    const double tolerance = ApplicationDefaults.GrabSnapDistance;
    const PointD from{fromX, fromY};
    VectorEdit.PickFrom = from;
    const int64_t count = RecordsToScan();

    int found = 0, selected = 0;
    for (int64_t i = 0; i < count; ++i) {
        VectorRecord r;
        if (!ReadRecordAt(i * kRecordBytes, &r) || r.type < 0 || !Joinable(r) || !PassesColourFilter(r))
            continue;
        PointD s, e;
        if (!EntityEnds(i * kRecordBytes, r, &s, &e)) continue;
        if (!Near(s, from, tolerance) && !Near(e, from, tolerance)) continue;
        ++found;
        if (r.mark == kMarkSelected) ++selected;
    }
    // With more than two entities at the place, the selection decides: of four lines meeting
    // there, exactly two must be selected. With just two found, their selection does not matter.
    const bool onlySelected = found > 2 && selected == 2;
    if (found != 2 && !onlySelected) {
        RewindVectorWorkFile();
        return 0;
    }

    Candidate candidates[2];
    int matches = 0;
    int warningShown = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t position = i * kRecordBytes;
        VectorRecord r;
        if (!ReadRecordAt(position, &r) || r.type < 0) continue;
        if (onlySelected && r.mark != kMarkSelected) continue;
        // Tested before Joinable, so the user gets a warning about a polyline at the place instead
        // of silence. The warningShown flag lives outside the loop to keep it to one warning.
        if (IsPolylineType(r.type) || IsPolylineArc(r)) {
            PointD s, e;
            if (EntityEnds(position, r, &s, &e) && (Near(s, from, tolerance) || Near(e, from, tolerance)))
                ShowPolylineWarningOnce(window, &warningShown);
            continue;
        }
        if (!Joinable(r) || !PassesColourFilter(r)) continue;
        PointD s, e;
        if (!EntityEnds(position, r, &s, &e)) continue;
        Candidate c;
        c.position = position;
        c.type = r.type;
        // The start is tested first, so a short entity with both ends in reach is taken once,
        // joined at its start.
        if (Near(s, from, tolerance)) {
            c.joined = s, c.far = e, c.whichEnd = 0;
        } else if (Near(e, from, tolerance)) {
            c.joined = e, c.far = s, c.whichEnd = 1;
        } else {
            continue;
        }
        if (r.type == kVectorBezier) {
            VectorRecord second;
            if (!ReadRecordAt(position + kRecordBytes, &second)) continue;
            const PointD p1{r.x2, r.y2}, p2{second.x1, second.y1};
            // p1 belongs to the start and p2 to the end. Joined at the start, p1 is therefore the
            // control point beside the joint.
            c.innerNearFar = c.whichEnd == 0 ? p2 : p1;
            c.innerNearJoined = c.whichEnd == 0 ? p1 : p2;
        }
        // Counting goes on after two while storing stops: a third match must not overrun the
        // array, yet must be noticed below.
        if (matches < 2) candidates[matches] = c;
        ++matches;
    }
    RewindVectorWorkFile();
    const Candidate& a = candidates[0];
    const Candidate& b = candidates[1];
    // Two ends near the picked place need not be near each other: with a tolerance of 5, ends 4 to
    // the left and 4 to the right of it are 8 apart, and the pair is left alone.
    if (matches != 2 || !Near(a.joined, b.joined, tolerance)) return 0;

    VectorRecord ra, rb;
    if (!ReadRecordAt(a.position, &ra) || !ReadRecordAt(b.position, &rb)) return 0;
    const int16_t newMark =
        (ra.mark == kMarkSelected || rb.mark == kMarkSelected) ? kMarkSelected : kMarkPlain;
    const bool straight = IsStraightType(a.type) && IsStraightType(b.type);
    const bool lineOrArc = (a.type == kVectorLine || a.type == kVectorArc) &&
                           (b.type == kVectorLine || b.type == kVectorArc) &&
                           !(a.type == kVectorLine && b.type == kVectorLine);
    const bool lineOrBezier = (a.type == kVectorLine || a.type == kVectorBezier) &&
                              (b.type == kVectorLine || b.type == kVectorBezier) &&
                              !(a.type == kVectorLine && b.type == kVectorLine);
    // Other mixtures, such as an arc with a Bezier or a dashed line with an arc, are not joined.
    if (!straight && !lineOrArc && !lineOrBezier) return 0;

    ExtentsBox box;
    // The old ends go into the repaint box as well, so that the replaced shapes disappear from the
    // view.
    Widen(box, a.far), Widen(box, a.joined), Widen(box, b.far), Widen(box, b.joined);
    bool written = true;
    if (straight) {
        // A result whose ends meet would be a record of no length: the pair is left alone.
        if (Near(a.far, b.far, tolerance)) {
            FailVectorEdit();
            return -1;
        }
        // Starting from the second record keeps its colour, width and other properties. The result
        // runs straight from far end to far end: (0,0)-(10,0) and (10,1)-(20,0) become
        // (0,0)-(20,0), and the joint drops out.
        VectorRecord result = rb;
        result.mark = newMark;
        result.x1 = a.far.x, result.y1 = a.far.y, result.x2 = b.far.x, result.y2 = b.far.y;
        const bool arrows = (a.type == kVectorArrowLine1 && b.type == kVectorArrowLine1) ||
                            (a.type == kVectorArrowLine2 && b.type == kVectorArrowLine2);
        // Two arrows of the same kind, both joined at their starts or both at their ends, become
        // the third arrow type. Otherwise the higher type number wins.
        result.type =
            arrows && a.whichEnd == b.whichEnd ? int16_t(kVectorArrowLine3) : std::max(a.type, b.type);
        written = DeleteRecordAt(a.position) && KeepAndWrite(b.position, result);
    } else if (lineOrBezier) {
        // This candidate's two records take the result, so one candidate must be a Bezier; with
        // two of them it is the later one in the file.
        const Candidate& curve = b.type == kVectorBezier ? b : a;
        std::vector<BezierD> fitted;
        // There is room for one curve in those two records, so a fit that needs more is refused,
        // as is a result whose ends meet.
        if (!FitJoinedCurve(a, b, &fitted) || fitted.size() != 1 ||
            Near(fitted[0].p[0], fitted[0].p[3], tolerance)) {
            FailVectorEdit();
            return -1;
        }
        VectorRecord first, second;
        if (!ReadRecordAt(curve.position, &first) || !ReadRecordAt(curve.position + kRecordBytes, &second))
            return 0;
        for (const Candidate* c : {&a, &b}) {
            if (c->position == curve.position) continue;
            written = written && DeleteRecordAt(c->position);
        }
        const BezierD& f = fitted[0];
        first.mark = newMark, first.x1 = f.p[0].x, first.y1 = f.p[0].y, first.x2 = f.p[1].x,
        first.y2 = f.p[1].y;
        second.mark = newMark, second.x1 = f.p[2].x, second.y1 = f.p[2].y, second.x2 = f.p[3].x,
        second.y2 = f.p[3].y;
        written = written && KeepAndWrite(curve.position, first) &&
                  KeepAndWrite(curve.position + kRecordBytes, second);
        // A Bezier stays within the hull of its four points, so a box around them covers the whole
        // curve.
        for (const PointD& p : f.p)
            Widen(box, p);
    } else {
        const Candidate& arc = b.type == kVectorArc ? b : a;
        VectorRecord first, second;
        if (!ReadRecordAt(arc.position, &first) || !ReadRecordAt(arc.position + kRecordBytes, &second))
            return 0;
        const bool closes = WithinSquare(a.far.x, a.far.y, b.far.x, b.far.y, kCircleClosure);
        double cx = 0, cy = 0, radius = 0;
        int direction = 1;
        const bool twoArcs = a.type == kVectorArc && b.type == kVectorArc;
        if (closes && twoArcs) {
            // Two arcs that close lie on their own circle; the chord from the far end to the
            // joined end is its diameter only when one arc is a half circle. Two arcs of one
            // circle drawn with rounding give the mean of their two circles.
            const Candidate& other = arc.position == a.position ? b : a;
            VectorRecord otherFirst;
            if (!ReadRecordAt(other.position, &otherFirst)) return 0;
            // Centres (100,100) and (102,100) with radii 50 and 52 give centre (101,100) and
            // radius 51.
            cx = (first.x1 + otherFirst.x1) / 2.0, cy = (first.y1 + otherFirst.y1) / 2.0;
            radius = (first.x2 + otherFirst.x2) / 2.0;
        } else if (closes) {
            cx = (a.far.x + a.joined.x) / 2.0, cy = (a.far.y + a.joined.y) / 2.0;
            radius = std::hypot(a.far.x - a.joined.x, a.far.y - a.joined.y) / 2.0;
        } else if (CircleFromThreePoints(a.far.x, a.far.y, a.joined.x, a.joined.y, b.far.x, b.far.y, &cx, &cy,
                                         &radius, &direction) != 0) {
            // No circle through the three points: radius 0 fails the range test below, so this
            // case needs no exit of its own.
            radius = 0.0;
        }
        // Written as a negated range so that a radius that is not a number is refused too. Nothing
        // has been written yet.
        if (!(radius > RadiusFloor() && radius < kLargestArcRadius)) {
            FailVectorEdit();
            return -1;
        }
        for (const Candidate* c : {&a, &b}) {
            if (c->position == arc.position) continue;
            written = written && DeleteRecordAt(c->position);
            // An arc takes two records; deleting just the first would leave its second one active
            // in the file.
            if (c->type == kVectorArc) written = written && DeleteRecordAt(c->position + kRecordBytes);
        }
        if (closes) {
            first.type = kVectorCircle, first.part = 1, first.mark = newMark;
            // A circle is stored by the corners of its box: centre (101,100) and radius 51 give
            // (50,49) and (152,151). It needs one record, so the arc's second one is marked
            // deleted and written with it below.
            first.x1 = cx - radius, first.y1 = cy - radius, first.x2 = cx + radius, first.y2 = cy + radius;
            second.type = int16_t(-second.type);
            second.mark = kMarkPlain;
        } else {
            first.type = kVectorArc, first.part = 1, first.mark = newMark;
            // The zero in y2 keeps the result an arc that Joinable accepts, so it can be joined
            // again.
            first.x1 = cx, first.y1 = cy, first.x2 = radius, first.y2 = 0.0;
            second.mark = newMark, second.part = 2;
            // Two points split a circle into two arcs, and the stored record has no field for the
            // direction. The order of the ends has to pick the arc that passes through the joint.
            const PointD s = direction == 1 ? a.far : b.far, e = direction == 1 ? b.far : a.far;
            second.x1 = s.x, second.y1 = s.y, second.x2 = e.x, second.y2 = e.y;
        }
        written =
            written && KeepAndWrite(arc.position, first) && KeepAndWrite(arc.position + kRecordBytes, second);
        // An arc can bulge far beyond its ends, so the box takes in the full circle.
        box.Widen(cx - radius, cy - radius);
        box.Widen(cx + radius, cy + radius);
    }
    RewindVectorWorkFile();
    if (AnyPendingVectorEdits()) EnableVectorUndoCommands();
    if (!written) {
        // A record that could not be written: what was written of the join is taken back.
        FailVectorEdit();
        return -1;
    }
    // The box runs through the coordinates themselves; the margin of 2 on every side leaves room
    // for the width of the lines.
    box.minX -= 2.0, box.minY -= 2.0, box.maxX += 2.0, box.maxY += 2.0;
    RepaintViewRect(box);
    return 1;
}
