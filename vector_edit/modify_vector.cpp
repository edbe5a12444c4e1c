// The outline pass reads the work file in order and stops at the first entity under the pick
// point that the armed tool accepts; a change tool converts it, otherwise the pick mode acts on
// it. Every change is its own undo step: the pending edits are filed before the pass begins.
#include "vector_edit/modify_vector.h"

#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/store_hooks.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "platform/ui/window.h"
#include "services/services.h"
#include "vector_edit/edit_undo.h"
#include "vector_edit/pick_tests.h"
#include "vector_edit/polyline_warning.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vector_edit;

namespace {

// Serves the area of a solid circle, which is compared with polygon areas, so the dropped digits
// cannot matter in practice.
constexpr double kPi = 3.1415926535897;

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The state one ModifyVector call hands by reference through its passes. The modes, tolerance and
// pick steer the tests, changeBox gathers what must be repainted, and result goes back to the
// caller.
struct Call {
    platform::ui::WindowHandle window;
    ModifyModes modes;
    double tolerance = 0.0;
    PointD pick;
    ExtentsBox changeBox;
    // position stays -1 until an entity is acted on or handed to Convert. ModifyVector reads that
    // value to decide whether the solid pass still has to run.
    ModifyResult result;
    // Lives as long as the call, so several polylines met in one pass share the same warning flag.
    int warningShown = 0;
    // Recolouring wins over a query when both are set. A query files no undo step, repaints
    // nothing and has the pending store put back at the end.
    bool queryMode() const {
        return modes.EntityPickMode == 1 && modes.QueryTypeMode == 1 && modes.RecolourToPickMode == 0;
    }
};

// Sorts the corners first, because the ends of a record may lie in either order: (10,5) to (2,8)
// widens the box with (2,5) and then (10,8).
void Grow(ExtentsBox& box, double x1, double y1, double x2, double y2) {
    box.Widen(std::min(x1, x2), std::min(y1, y2));
    box.Widen(std::max(x1, x2), std::max(y1, y2));
}

// ---- Hit tests ----------------------------------------------------------------------------------

bool LineHit(const Call& c, const VectorRecord& r) {
    // The foot of the pick on the line must lie between the ends, which holds when it is no
    // farther from the middle than an end is. For (0,0) to (10,0) and a pick at (12,1), the foot
    // (12,0) is 7 from the middle against 5, so it is a miss. The tolerance does not lengthen the
    // line.
    const PointD a{r.x1, r.y1}, b{r.x2, r.y2};
    PointD foot;
    // A line of no length gives no direction to project on, so its single point serves as the
    // foot.
    if (a.x == b.x && a.y == b.y) {
        foot = a;
    } else {
        (void)ProjectPointOnLine(c.pick, a, b, &foot);
    }
    const PointD middle{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    return Distance(a, middle) >= Distance(foot, middle) && Distance(c.pick, foot) <= c.tolerance;
}

// Passes a line whose two ends are both the pick, which turns the intersection into a test of the
// point within the tolerance. An arc takes two records: centre and radius in the first (x1, y1,
// x2), its two end points in the second.
bool ArcHit(const Call& c, const VectorRecord& first, const VectorRecord& second) {
    double x = 0, y = 0, x2 = 0, y2 = 0;
    return IntersectLineWithArc(c.pick.x, c.pick.y, c.pick.x, c.pick.y, first.x1, first.y1, first.x2,
                                second.x1, second.y1, second.x2, second.y2, &x, &y, &x2, &y2,
                                c.tolerance) >= 1;
}

// A circle is stored as its enclosing box, so the box (0,0) to (10,10) gives centre (5,5) and
// radius 5. The pick is again passed as a line of no length.
bool CircleHit(const Call& c, const VectorRecord& r) {
    const double radius = (r.x2 - r.x1) / 2.0;
    double x = 0, y = 0, x2 = 0, y2 = 0;
    return IntersectLineWithCircle(c.pick.x, c.pick.y, c.pick.x, c.pick.y, (r.x1 + r.x2) / 2.0,
                                   (r.y1 + r.y2) / 2.0, radius, &x, &y, &x2, &y2, c.tolerance) >= 1;
}

// The four control points run across the two records in order: start and first control point, then
// second control point and end.
BezierD CurveOf(const VectorRecord& first, const VectorRecord& second) {
    return BezierD{
        {{first.x1, first.y1}, {first.x2, first.y2}, {second.x1, second.y1}, {second.x2, second.y2}}};
}

bool BezierHit(const Call& c, const VectorRecord& first, const VectorRecord& second) {
    double x = 0, y = 0;
    return IntersectLineWithBezier(c.pick.x, c.pick.y, c.pick.x, c.pick.y, CurveOf(first, second), &x, &y,
                                   c.tolerance) >= 1;
}

// The first record holds a centre and a radius rather than corners, so the box has to be computed
// from both records and cannot be read off the coordinates.
ExtentsBox ArcBox(const VectorRecord& first, const VectorRecord& second) {
    ExtentsBox box;
    GetArcExtents(&box, {}, first.x1, first.y1, first.x2, second.x1, second.y1, second.x2, second.y2);
    return box;
}

ExtentsBox BezierBox(const VectorRecord& first, const VectorRecord& second) {
    const BezierD curve = CurveOf(first, second);
    ExtentsBox box;
    GetBezierExtents(&box, {}, curve.p, 32);
    return box;
}

// ---- Undo bookkeeping ---------------------------------------------------------------------------

bool KeepCopy(int64_t position, const VectorRecord& copy) {
    PendingUndoStoreState& p = PendingUndoStore;
    // A full store is filed to make room, and a non-zero return means that failed. The count is
    // tested again afterwards, so no entry is written beyond the arrays if the filing left no free
    // slot.
    if (p.SavedCount >= kPendingUndoCapacity && StoreVectorUndo(Shell.MainWindowHandle) != 0) return false;
    if (p.SavedCount >= kPendingUndoCapacity) return false;
    p.SavedPositions[size_t(p.SavedCount)] = position;
    p.SavedCopies[size_t(p.SavedCount)] = copy;
    p.SavedCount += 1;
    return true;
}

// Keeps a position without a copy. Entities deleted by a pick and entities appended by a change
// tool share this list. Unlike KeepCopy it does not file a full list; it returns false.
bool KeepToggledPosition(int64_t position) {
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.DeletedCount >= kPendingUndoCapacity) return false;
    p.DeletedPositions[size_t(p.DeletedCount)] = position;
    p.DeletedCount += 1;
    return true;
}

// A deleted record stays in the file with a negative type, so the positions of the others do not
// shift. Negating the absolute value keeps an already deleted record deleted instead of bringing
// it back. The record is taken by value, so the caller's copy keeps its type.
bool DeleteInPlace(int64_t position, VectorRecord r) {
    r.type = int16_t(-std::abs(r.type));
    r.mark = kMarkPlain;
    return WriteRecordAt(position, r);
}

// ---- Entity actions (no change tool) ------------------------------------------------------------

// Applies the pick mode to one record of the picked entity.
void ActOnRecord(Call& c, int64_t position, const VectorRecord& r) {
    const ModifyModes& m = c.modes;
    // Without an entity-pick mode the action is always deletion, whatever the other modes say;
    // this is the Erase pen.
    if (m.EntityPickMode == 0 || m.PickEraseMode == 1) {
        (void)DeleteInPlace(position, r);
        c.result.changed = true;
        return;
    }
    VectorRecord now = r;
    // The order of these branches is the precedence: width before picking up a colour, that before
    // recolouring, and the selection mark last.
    if (m.WidthToPenMode == 1) {
        now.width = VectorDrawingState.VectorPenWidth;
    } else if (m.RecolourToPickMode == 1 && m.PickColourFromVector == 1) {
        // Picking up a colour sets the drawing colour from the record and returns before the
        // write, so the record itself is left alone.
        const platform::gdi::ColorRef colour =
            platform::gdi::Rgb(uint8_t(r.red), uint8_t(r.green), uint8_t(r.blue));
        DrawColourFilter.DrawColorIndex = 999;
        DrawColourFilter.DrawColorCustom = colour;
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = colour;
        return;
    } else if (m.RecolourToPickMode == 1) {
        const int32_t index = DrawColourFilter.DrawColorIndex;
        // An index outside 0 to 255 other than 999, such as -1, means there is no colour to apply,
        // and the record stays as it is.
        if (!(index == 999 || (index >= 0 && index <= 255))) return;
        const platform::gdi::ColorRef colour = DrawColourFilter.DrawColorCustom;
        now.red = platform::gdi::GetRValue(colour), now.green = platform::gdi::GetGValue(colour),
        now.blue = platform::gdi::GetBValue(colour), now.colorIndex = int16_t(index);
    } else if (c.queryMode() && m.SelectByPick == 1) {
        // Negating the mark makes a second pick of the same entity undo the first.
        now.mark = int16_t(-now.mark);
    } else {
        return;
    }
    if (WriteRecordAt(position, now)) c.result.changed = true;
}

// The first record of the entity is kept for undo as the pick mode needs it.
void KeepForPickMode(Call& c, int64_t position, const VectorRecord& first) {
    const ModifyModes& m = c.modes;
    // A deletion needs no copy, since the record's contents stay in the file; width and colour
    // overwrite fields and therefore need the old record.
    if (m.EntityPickMode == 0 || m.PickEraseMode == 1) {
        (void)KeepToggledPosition(position);
    } else if (m.WidthToPenMode == 1 || m.RecolourToPickMode == 1) {
        VectorRecord copy = first;
        copy.reserved = 1; // the continuation records take the first record's colour back on undo
        (void)KeepCopy(position, copy);
    }
    // ModifyVector takes the entity's name from this record once the passes are over.
    if (m.EntityPickMode == 1) VectorEdit.LastPickedRecord = first;
}

// An arc piece inside a polyline counts whatever its part number is, so it is tested apart from
// the straight pieces.
bool IsContinuation(const VectorRecord& r) {
    return (r.part != 1 && IsPolylineType(r.type)) || IsPolylineArc(r);
}

// A hatch line or solid polygon picked in a pick mode takes the rest of its group with it: every
// other record of its type family and group id, the picked entity and its own records excepted.
void ActOnGroup(Call& c, int64_t position, const VectorRecord& picked) {
    const int64_t count = RecordsToScan();
    // Finds the last record of the picked entity. If it starts at record 4 and records 5 and 6
    // have part 2, skipUntil ends at record 6.
    int64_t skipUntil = position;
    // The picked entity's own continuation records.
    for (VectorRecord r; ReadRecordAt(skipUntil + kRecordBytes, &r) && r.part == 2;)
        skipUntil += kRecordBytes;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = i * kRecordBytes;
        // ActOnEntity handles these records itself after the group. Acting on them here too would
        // negate their selection marks twice and leave them unchanged.
        if (at >= position && at <= skipUntil) continue;
        VectorRecord r;
        if (!ReadRecordAt(at, &r)) break;
        // Deleted members have a negative type and match neither kind, so they are passed over.
        if ((r.type != kVectorHatchLine && r.type != kVectorPolygonSolid) || r.groupId != picked.groupId)
            continue;
        // One position per entity is kept for a deletion, that of its first record, and it is kept
        // before ActOnRecord changes the file.
        if (r.part == 1 && (c.modes.EntityPickMode == 0 || c.modes.PickEraseMode == 1))
            (void)KeepToggledPosition(at);
        Grow(c.changeBox, r.x1, r.y1, r.x2, r.y2);
        ActOnRecord(c, at, r);
    }
}

// The whole entity at position (the straight and polyline kinds with their continuation records,
// arcs, circles, points, Beziers) takes the pick mode's action.
void ActOnEntity(Call& c, int64_t position, const VectorRecord& first) {
    c.result.position = position;
    // Must come before the first ActOnRecord, which overwrites the record in the file.
    KeepForPickMode(c, position, first);
    const ModifyModes& m = c.modes;
    // True for the modes that overwrite fields. The second record of a pair then needs its own
    // copy; for a deletion the first record's position is enough.
    const bool copiesPerRecord =
        m.EntityPickMode == 1 && (m.WidthToPenMode == 1 || m.RecolourToPickMode == 1);
    if (first.type == kVectorArc || IsBezierType(first.type)) {
        VectorRecord second;
        if (!ReadRecordAt(position + kRecordBytes, &second)) return;
        if (copiesPerRecord) (void)KeepCopy(position + kRecordBytes, second);
        const ExtentsBox box = first.type == kVectorArc ? ArcBox(first, second) : BezierBox(first, second);
        c.changeBox.Widen(box);
        ActOnRecord(c, position, first);
        ActOnRecord(c, position + kRecordBytes, second);
        if (first.type == kVectorPolyBezier || first.type == kVectorPolyBezierSolid) {
            // The following pieces of the polybezier go with it.
            for (int64_t at = position + 2 * kRecordBytes;; at += 2 * kRecordBytes) {
                VectorRecord a, b;
                if (!ReadRecordAt(at, &a) || !ReadRecordAt(at + kRecordBytes, &b)) break;
                // A polyPieces above 0 marks the head of another polybezier, so two stored one
                // after the other are not run together. A deleted piece has another type and ends
                // the walk too.
                if (a.type != first.type || a.part != 1 || a.polyPieces > 0) break;
                c.changeBox.Widen(BezierBox(a, b));
                ActOnRecord(c, at, a);
                ActOnRecord(c, at + kRecordBytes, b);
            }
        }
        return;
    }
    if (IsCircleType(first.type)) {
        Grow(c.changeBox, first.x1, first.y1, first.x2, first.y2);
        ActOnRecord(c, position, first);
        return;
    }
    // The rest of the group is treated first, and the picked entity follows in the code below. A
    // group id of 0 means no group.
    if (m.EntityPickMode == 1 && (first.type == kVectorHatchLine || first.type == kVectorPolygonSolid) &&
        first.groupId != 0 && first.groupStart == 0)
        ActOnGroup(c, position, first);
    Grow(c.changeBox, first.x1, first.y1, first.x2, first.y2);
    // Arrow lines get 12 more on each side of the whole box gathered so far. Starting from an
    // empty box, a line from (20,20) to (60,20) gives (8,8) to (72,32).
    if (first.type >= kVectorArrowLine1 && first.type <= kVectorArrowLine3) {
        ExtentsBox& b = c.changeBox;
        b.minX -= 12.0, b.minY -= 12.0, b.maxX += 12.0, b.maxY += 12.0;
    }
    ActOnRecord(c, position, first);
    // The other single-record kinds end here. Without this return the walk below could run on into
    // a polyline piece stored behind them.
    if (!IsPolylineType(first.type) && first.type < 40) return;
    // Walks the records behind the first until one is deleted, is no continuation or cannot be
    // read. The step is not fixed, since an arc piece takes two records and a straight piece one.
    for (int64_t at = position + kRecordBytes;;) {
        VectorRecord r;
        if (!ReadRecordAt(at, &r) || r.type < 0 || !IsContinuation(r)) break;
        if (IsPolylineArc(r)) {
            VectorRecord second;
            if (!ReadRecordAt(at + kRecordBytes, &second)) break;
            c.changeBox.Widen(ArcBox(r, second));
            ActOnRecord(c, at, r);
            ActOnRecord(c, at + kRecordBytes, second);
            at += 2 * kRecordBytes;
            continue;
        }
        Grow(c.changeBox, r.x1, r.y1, r.x2, r.y2);
        ActOnRecord(c, at, r);
        at += kRecordBytes;
    }
}

// ---- The change tools ---------------------------------------------------------------------------

bool Accepts(ChangeTool tool, const VectorRecord& r) {
    switch (tool) {
    case ChangeTool::SplitLine:
    case ChangeTool::LineToAltLine:
        return IsStraightType(r.type);
    case ChangeTool::LineToArc:
    case ChangeTool::LineToBezier:
        return r.type == kVectorLine;
    case ChangeTool::ArcToLine:
        // A y2 of 0 in the first record marks a free-standing arc; EntityName reports an arc with
        // another value as a polyline.
        return r.type == kVectorArc && r.y2 == 0.0;
    case ChangeTool::BezierToLine:
        return r.type == kVectorBezier;
    case ChangeTool::None:
        return false;
    }
    return false;
}

// Appends the first record of a new entity with its undo checkpoint; its position is what undo
// deletes again.
bool AppendFirst(int16_t type, PointD a, PointD b) {
    SeekVectorWorkFileEnd();
    // The position has to be read before the append, which moves the end of the file.
    const int64_t position = TellVectorWorkFile();
    if (AppendVectorWithUndo(type, a.x, a.y, b.x, b.y, 1) != 0) return false;
    return KeepToggledPosition(position);
}

// Must directly follow the AppendFirst of the same entity, because readers look for the second
// half one record further on. It keeps no undo position of its own, as the first record's position
// stands for the entity.
bool AppendSecond(int16_t type, PointD a, PointD b, int16_t part) {
    return AppendVectorRecord(type, a.x, a.y, b.x, b.y, part) == 0;
}

// Keeps copies of the old records and deletes them.
bool RetireRecords(Call& c, int64_t position, int records) {
    // Two loops on purpose: every copy is kept before the first record is deleted, so a failure to
    // keep one leaves the old entity whole in the file.
    for (int i = 0; i < records; ++i) {
        VectorRecord r;
        if (!ReadRecordAt(position + i * kRecordBytes, &r)) return false;
        if (!KeepCopy(position + i * kRecordBytes, r)) return false;
    }
    for (int i = 0; i < records; ++i) {
        VectorRecord r;
        if (!ReadRecordAt(position + i * kRecordBytes, &r) || !DeleteInPlace(position + i * kRecordBytes, r))
            return false;
    }
    (void)c;
    return true;
}

// Two ends closer than the tolerance count as one point. Convert asks this before it writes, so a
// refusal leaves the file untouched.
bool Degenerate(PointD a, PointD b, double tolerance) {
    return WithinSquare(a.x, a.y, b.x, b.y, tolerance);
}

// Called before Convert writes anything, so there is nothing to take back. With refused set,
// ModifyVector does not go on to the solid pass.
void Refuse(Call& c) {
    c.result.refused = true;
    (void)platform::ui::MessageBeep(platform::ui::MB_ICONEXCLAMATION);
}

// The new records take the picked entity's colour.
void TakeColourOf(const VectorRecord& r) {
    // Fills a shared setting that outlives the call; ModifyVector saves it beforehand and restores
    // it at the end.
    VectorColorValue& colour = VectorDrawingState.ReplacementVectorColor;
    colour.red = r.red, colour.green = r.green, colour.blue = r.blue, colour.index = r.colorIndex;
}

// Converts the accepted entity; the result of the edit is kept in c.result.
void Convert(Call& c, int64_t position, const VectorRecord& r) {
    // Set before any test, so the caller learns which entity was picked even when the change is
    // refused.
    c.result.position = position;
    const PointD s{r.x1, r.y1}, e{r.x2, r.y2};
    TakeColourOf(r);
    bool ok = true;
    switch (c.modes.tool) {
    case ChangeTool::SplitLine: {
        // Both pieces meet at the pick itself. A line from (0,0) to (100,0) picked at (40,0)
        // becomes (0,0)-(40,0) and (40,0)-(100,0), two entities of the old type, each with its own
        // undo position.
        const PointD p = c.pick;
        // A piece of no length would be left at an end.
        if (Degenerate(s, p, c.tolerance) || Degenerate(p, e, c.tolerance)) return Refuse(c);
        Grow(c.changeBox, s.x, s.y, e.x, e.y);
        ok = RetireRecords(c, position, 1) && AppendFirst(r.type, s, p) && AppendFirst(r.type, p, e);
        break;
    }
    case ChangeTool::LineToAltLine: {
        int16_t type = VectorEdit.CurrentLineType;
        // For these two arrow kinds the end nearer the pick decides: nearer the start gives
        // kVectorArrowLine1, otherwise, also at equal distance, kVectorArrowLine2.
        if (type == kVectorArrowLine1 || type == kVectorArrowLine2)
            type = Distance(c.pick, s) < Distance(c.pick, e) ? int16_t(kVectorArrowLine1)
                                                             : int16_t(kVectorArrowLine2);
        VectorRecord now = r;
        const bool fromPlain =
            r.type == kVectorLine || (r.type >= kVectorDashLine && r.type <= kVectorDotLine);
        const bool toArrow = type >= kVectorArrowLine1 && type <= kVectorArrowLine3;
        const bool fromArrow = r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3;
        // An arrow line carries a group id of its own, so a plain line turned into one draws a new
        // number from the counter. One arrow kind changed into another takes neither branch and
        // keeps its id.
        if (fromPlain && toArrow) {
            VectorStore.VectorGroupCounter += 1.0;
            VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
            now.groupId = VectorStore.VectorGroupId;
        } else if (fromArrow && (type == kVectorLine || type == kVectorDashLine ||
                                 type == kVectorDashDotLine || type == kVectorDotLine)) {
            VectorStore.VectorGroupId = 0;
            now.groupId = 0;
        }
        now.type = type;
        now.mark = kMarkPlain;
        Grow(c.changeBox, s.x, s.y, e.x, e.y);
        if (fromArrow || toArrow) {
            ExtentsBox& b = c.changeBox;
            b.minX -= 24.0, b.minY -= 24.0, b.maxX += 24.0, b.maxY += 24.0;
        }
        // This tool rewrites the record where it stands instead of deleting and appending, so a
        // copy of the old record is all that undo needs, and it must be kept before the write.
        ok = KeepCopy(position, r) && WriteRecordAt(position, now);
        break;
    }
    case ChangeTool::LineToArc: {
        const double dx = e.x - s.x, dy = e.y - s.y;
        PointD m{s.x + dx * 0.5, s.y + dy * 0.5};
        // The middle is pushed off the line across its longer axis, towards the side of the pick.
        // A line from (0,0) to (400,0) picked just above y = 0 has a bulge of max(400 * 0.005, 1)
        // = 2, so the arc passes through (200,2) with a radius of 10001. The lower limit of 1
        // keeps short lines from staying straight.
        if (std::fabs(dy) > std::fabs(dx)) {
            const double bulge = std::max(std::fabs(dy) * 0.005, 1.0);
            m.x += c.pick.x > m.x ? bulge : -bulge;
        } else {
            const double bulge = std::max(std::fabs(dx) * 0.005, 1.0);
            m.y += c.pick.y > m.y ? bulge : -bulge;
        }
        double cx = 0, cy = 0, radius = 0;
        int direction = 0;
        // The radius must exceed the grab distance cut to a whole number, and at least 1: a
        // distance of 3.7 gives a limit of 3.
        const int floor = int(std::max(1.0, ApplicationDefaults.GrabSnapDistance));
        if (CircleFromThreePoints(s.x, s.y, m.x, m.y, e.x, e.y, &cx, &cy, &radius, &direction) != 0 ||
            !(radius > floor))
            return Refuse(c);
        Grow(c.changeBox, s.x, s.y, e.x, e.y);
        // The order of the end points in the second record says which way round the arc runs, so
        // they are swapped when the direction is not 1; otherwise the other part of the circle
        // would be described.
        ok = RetireRecords(c, position, 1) && AppendFirst(kVectorArc, {cx, cy}, {radius, 0.0}) &&
             (direction == 1 ? AppendSecond(kVectorArc, s, e, 3) : AppendSecond(kVectorArc, e, s, 3));
        // Takes in the full circle, which is more than the arc needs but surely covers it.
        c.changeBox.Widen(cx - radius, cy - radius);
        c.changeBox.Widen(cx + radius, cy + radius);
        break;
    }
    case ChangeTool::LineToBezier: {
        // The limit here is a fixed 2 on both axes, independent of the grab distance.
        if (std::fabs(e.x - s.x) <= 2.0 && std::fabs(e.y - s.y) <= 2.0) return Refuse(c);
        PointD p1, p2;
        // Both control points lie on the line, about a third and two thirds along, so the new
        // curve still looks like the line until they are moved. From (0,0) to (300,0) they are
        // (99.9,0) and (199.8,0).
        InterpolatePoints(&s, &e, 0.333, &p1);
        InterpolatePoints(&s, &e, 0.666, &p2);
        Grow(c.changeBox, s.x, s.y, e.x, e.y);
        ok = RetireRecords(c, position, 1) && AppendFirst(kVectorBezier, s, p1) &&
             AppendSecond(kVectorBezier, p2, e, 2);
        break;
    }
    case ChangeTool::ArcToLine: {
        VectorRecord second;
        if (!ReadRecordAt(position + kRecordBytes, &second)) return;
        // The new line is the chord: the arc's end points are in the second record, while the
        // first holds centre and radius.
        const PointD a{second.x1, second.y1}, b{second.x2, second.y2};
        if (Degenerate(a, b, c.tolerance)) return Refuse(c);
        c.changeBox.Widen(ArcBox(r, second));
        ok = RetireRecords(c, position, 2) && AppendFirst(kVectorLine, a, b);
        break;
    }
    case ChangeTool::BezierToLine: {
        VectorRecord second;
        if (!ReadRecordAt(position + kRecordBytes, &second)) return;
        // The curve's ends are the first point of the first record and the last point of the
        // second; the two control points between them are dropped.
        const PointD a{r.x1, r.y1}, b{second.x2, second.y2};
        if (Degenerate(a, b, c.tolerance)) return Refuse(c);
        c.changeBox.Widen(BezierBox(r, second));
        Grow(c.changeBox, r.x1, r.y1, r.x2, r.y2);
        Grow(c.changeBox, second.x1, second.y1, second.x2, second.y2);
        ok = RetireRecords(c, position, 2) && AppendFirst(kVectorLine, a, b);
        break;
    }
    case ChangeTool::None:
        return;
    }
    c.result.changed = true;
    if (!ok) {
        // What was written of the change is taken back; the drawing is as it was.
        c.result.refused = true;
        FailVectorEdit();
    }
}

// ---- The outline pass ---------------------------------------------------------------------------

enum class Step { Next, Done };

// Tries the record; Done ends the pass (a hit acted on or refused).
Step TryRecord(Call& c, int64_t position, const VectorRecord& r, int64_t entityStart) {
    const bool changeTool = c.modes.tool != ChangeTool::None;
    if (r.type == kVectorTextAreaBox) return Step::Next;
    // The colour filter narrows what can be picked, except when recolouring, where entities of
    // other colours are the very ones wanted.
    if (c.modes.RecolourToPickMode == 0 && !PassesColourFilter(r)) return Step::Next;
    // Arcs and Beziers are tested on their first record together with the next one. Their second
    // record has another part number, matches no branch below and is passed over.
    const bool paired = (r.type == kVectorArc || IsBezierType(r.type)) && r.part == 1;
    VectorRecord second;
    if (paired && !ReadRecordAt(position + kRecordBytes, &second)) return Step::Next;
    ExtentsBox box;
    if (r.type == kVectorArc && r.part == 1)
        box = ArcBox(r, second);
    else if (paired)
        box = BezierBox(r, second);
    else
        box = {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
    // A cheap rejection by box before the exact tests; the pass goes on to the next record.
    if (IsPickInSegmentBox(c.tolerance, box.minX, box.minY, box.maxX, box.maxY) != 1) return Step::Next;

    const bool polylineMember = IsPolylineType(r.type) || (r.type >= 40 && r.type <= 42) || IsPolylineArc(r);
    // Goes on to the next record rather than ending the pass, so a plain line lying under the
    // polyline can still be changed.
    if (polylineMember && changeTool) {
        // Polylines and polygons are never changed by these tools.
        if (r.type != 40 && r.type != 41 && r.type != 42) ShowPolylineWarningOnce(c.window, &c.warningShown);
        return Step::Next;
    }
    bool hit = false;
    if (IsLineType(r.type) || (r.type >= 40 && r.type <= 42)) {
        hit = LineHit(c, r);
    } else if (r.type == kVectorArc && r.part == 1) {
        if (changeTool && c.modes.tool != ChangeTool::ArcToLine && !IsPolylineArc(r)) return Step::Next;
        hit = ArcHit(c, r, second);
    } else if (IsCircleType(r.type)) {
        if (changeTool) return Step::Next;
        hit = CircleHit(c, r);
    } else if (r.type == kVectorPoint) {
        if (changeTool) return Step::Next;
        // The box test above, made on the point's own coordinates with the tolerance, has already
        // settled the hit.
        hit = true;
    } else if (r.type == kVectorBezier && r.part == 1) {
        if (changeTool && c.modes.tool != ChangeTool::BezierToLine) return Step::Next;
        hit = BezierHit(c, r, second);
    } else if ((r.type == kVectorPolyBezier || r.type == kVectorPolyBezierSolid) && r.part == 1) {
        if (c.modes.tool == ChangeTool::BezierToLine) {
            ShowMessage("Bezier to Line cannot be used on a PolyBezier", "Change Vector Message");
            // position is still -1 here, so refused is what keeps ModifyVector from starting the
            // solid pass.
            c.result.refused = true;
            return Step::Done;
        }
        if (changeTool) return Step::Next;
        hit = BezierHit(c, r, second);
    } else {
        return Step::Next;
    }
    if (!hit) return Step::Next;

    if (changeTool) {
        // Asked after the hit test, so an entity the tool cannot change does not hide a suitable
        // one later in the file.
        if (!Accepts(c.modes.tool, r)) return Step::Next;
        Convert(c, position, r);
        return Step::Done;
    }
    // A polyline is acted on whole, from its first record; so is a polybezier.
    int64_t start = position;
    VectorRecord first = r;
    // The hit may be on a later piece, yet the action must start at the first record, because
    // ActOnEntity walks forwards from there.
    if (polylineMember || r.type == kVectorPolyBezier || r.type == kVectorPolyBezierSolid) {
        if (!ReadRecordAt(entityStart, &first)) return Step::Done;
        start = entityStart;
    }
    ActOnEntity(c, start, first);
    return Step::Done;
}

void OutlinePass(Call& c) {
    const int64_t count = RecordsToScan();
    int64_t entityStart = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t position = i * kRecordBytes;
        VectorRecord r;
        if (!ReadRecordAt(position, &r)) break;
        // Pieces in the middle of an entity can also have part 1, namely arc pieces of a polyline
        // and later pieces of a polybezier, so these are excluded. With a polyline in records 1 to
        // 3, entityStart stays at record 1 while 2 and 3 are tried.
        const bool startsEntity =
            r.part == 1 && !IsPolylineArc(r) &&
            !((r.type == kVectorPolyBezier || r.type == kVectorPolyBezierSolid) && r.polyPieces != 1);
        if (startsEntity) entityStart = position;
        if (r.type < 0) continue;
        if (TryRecord(c, position, r, entityStart) == Step::Done) return;
    }
}

const char* EntityName(const VectorRecord& r) {
    if (r.type == kVectorArc) return r.y2 == 0.0 ? "ARC" : "POLYLINE";
    // A deleted record (negative type) has no name here.
    return r.type < 0 ? "" : VectorEntityTypeName(r.type);
}

// ---- The solid pass -----------------------------------------------------------------------------

bool InsidePolygon(const std::vector<PointD>& v, PointD p) {
    // Counts the edges crossed by a ray going right from the point; an odd count means inside. In
    // the square (0,0) to (10,10), the point (4,5) crosses the edge at x = 10 but not the one at x
    // = 0, so it is inside.
    bool inside = false;
    for (size_t k = 0; k < v.size(); ++k) {
        const PointD a = v[k], b = v[(k + 1) % v.size()];
        // One end of the range is included and the other is not, so a ray through a corner does
        // not count the two edges there twice. A level edge fails both halves, which also keeps
        // the division below from dividing by zero.
        if ((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) {
            const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

// Sums the cross products of neighbouring corners and halves the result. The sign depends on which
// way round the corners run, hence the absolute value: a square of side 10 sums to 200 or -200 and
// gives 100.
double PolygonArea(const std::vector<PointD>& v) {
    double sum = 0.0;
    for (size_t k = 0; k < v.size(); ++k) {
        const PointD a = v[k], b = v[(k + 1) % v.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum / 2.0);
}

// The solid circle or polygon of smallest area that contains the pick point: its first record's
// position and a point on its outline, or -1.
int64_t FindContainingSolid(const Call& c, PointD* outlinePoint) {
    const int64_t count = RecordsToScan();
    int64_t best = -1;
    double bestArea = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        VectorRecord r;
        if (!ReadRecordAt(i * kRecordBytes, &r) || r.type < 0 || r.part != 1) continue;
        if (c.modes.RecolourToPickMode == 0 && !PassesColourFilter(r)) continue;
        double area = 0.0;
        PointD chosen;
        if (r.type == kVectorCircleSolid) {
            const double radius = (r.x2 - r.x1) / 2.0;
            const PointD centre{r.x1 + radius, r.y1 + radius};
            if (Distance(c.pick, centre) > radius) continue;
            area = radius * radius * kPi;
            // The middle of the box's y1 side, which lies on the circle: (5,0) for the box (0,0)
            // to (10,10).
            chosen = {r.x1 + radius, r.y1};
        } else if (r.type == kVectorPolygonSolid) {
            std::vector<PointD> vertices;
            for (int64_t at = i * kRecordBytes; vertices.size() < 997; at += kRecordBytes) {
                VectorRecord v;
                if (!ReadRecordAt(at, &v)) break;
                // The polygon ends at the first later record whose part is not 2, which may
                // already belong to the next entity.
                if (at != i * kRecordBytes && v.part != 2) break;
                // Deleted edges and edges of no length add no corner, but the walk goes on behind
                // them.
                if (v.type < 0 || (std::fabs(v.x1 - v.x2) < 1e-7 && std::fabs(v.y1 - v.y2) < 1e-7)) continue;
                vertices.push_back({v.x1, v.y1});
            }
            if (vertices.size() < 3 || !InsidePolygon(vertices, c.pick)) continue;
            area = PolygonArea(vertices);
            chosen = vertices[0];
        } else {
            continue;
        }
        // The smallest area wins, so a small solid lying on a larger one can be picked. At equal
        // areas the one earlier in the file stays.
        if (best == -1 || area < bestArea) {
            best = i * kRecordBytes;
            bestArea = area;
            *outlinePoint = chosen;
        }
    }
    return best;
}

// ---- The text pick -------------------------------------------------------------------------------

bool PickInTextBox(const Call& c, int32_t index) {
    // A turned string is picked inside its own turned box, not anywhere in the box around it.
    double corners[10];
    const PointD p = VectorEdit.PickFrom;
    // A result of 0 or 1 is final; a negative one means there is no turned box to go by, and the
    // upright box below decides.
    if (const int turned = PickTextBoxIfInstalled(c.tolerance, index, p.x, p.y, corners); turned >= 0)
        return turned == 1;
    double box[4] = {0, 0, 0, 0};
    MeasureTextStringCovered(box, {}, index);
    return IsPickInSegmentBox(c.tolerance, box[0], box[1], box[2], box[3]) == 1;
}

// The first text string under the pick takes the pick mode's action; true when one was found.
bool PickText(Call& c) {
    if (ApplicationDefaults.OcrDisplayMode != 1) return false;
    TextStringsState& texts = TextStrings;
    const ModifyModes& m = c.modes;
    const platform::gdi::ColorRef drawColour = DrawColourFilter.DrawColorCustom;
    // TextStringLast is the index of the last string, not a count, so it is included.
    for (int32_t i = 0; i <= texts.TextStringLast; ++i) {
        TextStringRecord& t = texts.TextStringTable[size_t(i)];
        // Deletion negates Length, so deleted strings are skipped here along with empty ones.
        if (t.Length <= 0) continue;
        if (m.RecolourToPickMode == 0 && DrawColourFilter.DrawColorIndex != -1 &&
            !(t.Red == platform::gdi::GetRValue(drawColour) &&
              t.Green == platform::gdi::GetGValue(drawColour) &&
              t.Blue == platform::gdi::GetBValue(drawColour)))
            continue;
        if (!PickInTextBox(c, i)) continue;
        double box[4] = {0, 0, 0, 0};
        MeasureTextStringCovered(box, {}, i);
        Grow(c.changeBox, box[0], box[1], box[2], box[3]);
        PendingUndoStoreState& p = PendingUndoStore;
        if (m.RecolourToPickMode == 1) {
            // There is no drawing colour to apply, but the string was found, so the search ends
            // with nothing changed.
            if (DrawColourFilter.DrawColorIndex == -1) return true;
            // The old entry must be stored before the lines below overwrite its colour.
            p.TextEntryIndexes[size_t(p.TextEntryCount)] = i;
            p.TextEntries[size_t(p.TextEntryCount)] = t;
            p.TextEntryCount += 1;
            t.Red = platform::gdi::GetRValue(drawColour), t.Green = platform::gdi::GetGValue(drawColour),
            t.Blue = platform::gdi::GetBValue(drawColour);
            t.ColourIndex = int16_t(DrawColourFilter.DrawColorIndex);
            c.result.changed = true;
        } else if (m.EntityPickMode == 0 || m.PickEraseMode == 1) {
            t.Mark = kTextMarkSelected;
            // The string stays in its table slot, so the index kept below still leads to it, and
            // the sign alone marks it as deleted.
            t.Length = -t.Length;
            p.TextIndexes[0] = i;
            p.TextIndexCount = 1;
            const TextInkBox& ink = texts.TextInkBoxTable[size_t(i)];
            DeleteCharsInAreaIfInstalled(ink.left, ink.top, ink.right, ink.bottom, 0);
            c.result.changed = true;
        } else {
            c.result.entityText = "Entity: TEXT";
            t.Mark = int16_t(-t.Mark);
        }
        return true;
    }
    return false;
}

} // namespace

ModifyResult ModifyVector(platform::ui::WindowHandle window, platform::gdi::DcHandle,
                          const ModifyModes& modes) {
    Call c;
    c.window = window;
    c.modes = modes;
    c.tolerance = ApplicationDefaults.GrabSnapDistance;
    c.pick = VectorEdit.PickFrom;
    // Leaves before any shared setting is touched, so nothing has to be restored on this path.
    if (!VectorWorkFileOpen()) return c.result;

    // These three settings are changed for the length of the call. An early return added below
    // this point must put back what has been changed by then, as the refused path does.
    const int32_t savedActiveColour = PixelAccess.ActiveColorIndex;
    const VectorColorValue savedReplacement = VectorDrawingState.ReplacementVectorColor;
    const int32_t savedModifyTool = VectorToolContext.ModifyToolActive;
    // The records a change tool appends take the picked entity's colour, and the appends must not
    // file the step they belong to.
    PixelAccess.ActiveColorIndex = -2;
    if (modes.tool != ChangeTool::None) VectorToolContext.ModifyToolActive = 1;

    PendingUndoStoreState kept;
    // A query must not disturb undo: the pending edits are copied instead of filed, and the copy
    // replaces whatever the passes added to the store.
    const bool query = c.queryMode();
    if (query) {
        kept = PendingUndoStore;
    } else if (!FilePendingVectorEdits(window)) {
        // The previous step could not be written: this pick changes nothing, so that step can
        // still be undone.
        c.result.refused = true;
        PixelAccess.ActiveColorIndex = savedActiveColour;
        VectorToolContext.ModifyToolActive = savedModifyTool;
        return c.result;
    }

    if (VectorStore.VectorRecordCount >= 1) {
        OutlinePass(c);
        // Solids are searched by their inside only when no outline was hit and nothing was
        // refused, so an outline under the pick goes before the solid around it.
        if (c.result.position == -1 && !c.result.refused) {
            PointD outline;
            const int64_t solid = FindContainingSolid(c, &outline);
            if (solid >= 0) {
                VectorRecord first;
                if (ReadRecordAt(solid, &first)) {
                    // The pick is moved onto the outline in both places that hold it. With a
                    // change tool armed that is all that happens, and result.position stays -1.
                    c.pick = outline;
                    VectorEdit.PickFrom = outline;
                    if (modes.tool == ChangeTool::None) ActOnEntity(c, solid, first);
                }
            }
        }
    }
    if (modes.tool == ChangeTool::None) {
        // With a pick mode the naming comes first and the text pick only when no vector was
        // named; the Erase pen always tries the text as well.
        bool named = false;
        if (modes.EntityPickMode == 1 && c.result.position >= 0) {
            const std::string name = EntityName(VectorEdit.LastPickedRecord);
            if (!name.empty()) c.result.entityText = "Entity: " + name;
            // Clears the record once it has been named, so its type cannot be taken for a fresh
            // pick later.
            VectorEdit.LastPickedRecord.type = -1;
            named = true;
        }
        if (!named) (void)PickText(c);
    }

    RewindVectorWorkFile();
    const ExtentsBox box = c.changeBox;
    // An empty box means no entity was touched and there is nothing to repaint. Otherwise 2 is
    // added on each side before the repaint.
    if (!query && IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) != 1) {
        ExtentsBox grown = box;
        grown.minX -= 2.0, grown.minY -= 2.0, grown.maxX += 2.0, grown.maxY += 2.0;
        RepaintViewRect(grown);
    }
    if (!query && AnyPendingVectorEdits()) EnableVectorUndoCommands();
    // Must come after the passes, which may have added entries during the query.
    if (query) PendingUndoStore = kept;
    PixelAccess.ActiveColorIndex = savedActiveColour;
    VectorDrawingState.ReplacementVectorColor = savedReplacement;
    VectorToolContext.ModifyToolActive = savedModifyTool;
    return c.result;
}
