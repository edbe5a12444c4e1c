// Marking vectors in a rectangle or polygon: the walk, the inside rules, chains, poly-Beziers, the
// group rule, the quick feedback and the repaint of the area.
#include "view/painter/mark_in_rect.h"

#include "core/geometry/primitives.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "view/painter/arc_drawing.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <new>
#include <vector>

namespace gdi = platform::gdi;

// Walks the vector work file from start to end and applies the active area tool to the entities
// that lie inside a rectangle or drawn polygon. MarkVectorsInRect builds an AreaWalk, whose Run
// hands each record position to Entity; Entity tests the entity, edits it, draws quick feedback
// and returns the position to go on from, leaving multi-record shapes to Chain and PolyBezier.
// After the walk Run undoes marks on groups that were only partly inside, handles text and
// repaints the area. The shared work file position, record buffer and drawing colour filter are
// changed on the way, so the order of reads and edits matters.
bool IsPointInDrawnPolygon(double x, double y) {
    const std::vector<PointD>& p = AreaMark.DrawnPolygon;
    // Edge i joins points i and i + 1, so there is one edge fewer than points. An empty polygon
    // gives -1, the loop does not run and the point counts as outside.
    const int n = std::min<int>(AreaMark.DrawnPolygonEdges, int(p.size()) - 1);
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const PointD a = p[size_t(i)], b = p[size_t(i) + 1];
        // Comparing strictly on one side counts a vertex shared by two edges once when the outline
        // passes through the height y. It also skips horizontal edges, which would divide by zero
        // below.
        if ((a.y > y) == (b.y > y)) continue;
        // The edge's x at height y: from (0, 0) to (10, 10) at y = 4 it is 4. A point at x = 3
        // counts that crossing, a point at x = 4 does not.
        const double cx = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (cx > x) ++crossings;
    }
    return crossings % 2 == 1;
}

namespace {

constexpr int64_t kRecord = int64_t(kVectorRecordSize);

// The tally of one group during a marking run: its records met, those inside, and the mark value
// the last inside one had before its edit.
struct GroupEntry {
    int seen = 0;
    int inside = 0;
    int16_t mark = 0;
};

bool IsArcPiece(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0.0;
}

// One marking run over the work file. It borrows the context, reads the tool switches once at
// construction and is meant for a single call of Run.
class AreaWalk {
  public:
    // The mapping is captured here, before Run switches the context to 1:1. The corners are
    // sorted, so the rectangle may be given from any corner.
    AreaWalk(gdi::DcHandle dc, double x1, double y1, double x2, double y2)
        : dc_(dc), mapping_(view::DeviceMapping::Of(dc)), x1_(std::min(x1, x2)), y1_(std::min(y1, y2)),
          x2_(std::max(x1, x2)), y2_(std::max(y1, y2)) {
        const VectorAreaToolsState& t = VectorAreaTools;
        toggle_ = t.Select != 0;
        deleteWithUndo_ = t.Erase != 0;
        // A width change counts as recolouring too, so it also bypasses the colour filter.
        recolour_ = t.ChangeColor != 0 || t.PickColor != 0 || t.ChangeWidth != 0;
        edit_ = toggle_ || deleteWithUndo_ || recolour_;
        polygon_ = AreaMark.SelectByPolygon == 1;
    }

    void Run(platform::ui::WindowHandle window);

  private:
    // The far edges reach one unit further: a rectangle from 10 to 20 accepts coordinates from 10
    // up to and including 21.
    bool InRect(double x, double y) const { return x >= x1_ && x <= x2_ + 1 && y >= y1_ && y <= y2_ + 1; }
    bool Inside(double x, double y) const { return polygon_ ? IsPointInDrawnPolygon(x, y) : InRect(x, y); }
    bool PassesColour(const VectorRecord& r) const {
        // Index -1 means no colour filter. Otherwise all three channels must equal the custom
        // colour.
        if (recolour_ || DrawColourFilter.DrawColorIndex == -1) return true;
        const gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
        return r.red == gdi::GetRValue(c) && r.green == gdi::GetGValue(c) && r.blue == gdi::GetBValue(c);
    }
    bool Read(int64_t position, VectorRecord* r) {
        SeekVectorWorkFile(position);
        if (ReadNextVectorRecord() != 0) return false;
        *r = VectorStore.VectorRecordBuffer;
        return true;
    }
    // The area tool's edit of the record at position (read into the shared buffer first).
    void Edit(int64_t position) {
        // Reading loads the shared buffer but moves the file past the record, so it is sought
        // again before the edit. An unreadable record is skipped.
        VectorRecord r;
        if (!Read(position, &r)) return;
        SeekVectorWorkFile(position);
        (void)EditCurrentVectorRecord();
    }
    gdi::Point Device(double x, double y) const {
        const PointD d = mapping_.ToClient(x, y);
        const int off = ToolCursor.ToolPixelOffset;
        return {view::DeviceInt(d.x) + off, view::DeviceInt(d.y) + off};
    }
    void FeedbackLine(double ax, double ay, double bx, double by) {
        const gdi::Point a = Device(ax, ay), b = Device(bx, by);
        gdi::MoveToEx(dc_, a.x, a.y, nullptr);
        gdi::LineTo(dc_, b.x, b.y);
    }
    // Handles the entity starting at position; the position after it.
    int64_t Entity(int64_t position, const VectorRecord& r);
    // Chain and PolyBezier return the position after everything they consumed, edited or not.
    int64_t Chain(int64_t position, const VectorRecord& first, bool firstInside);
    int64_t PolyBezier(int64_t position, const VectorRecord& first);

    gdi::DcHandle dc_;
    view::DeviceMapping mapping_;
    double x1_, y1_, x2_, y2_;
    bool toggle_ = false, deleteWithUndo_ = false, recolour_ = false, edit_ = false, polygon_ = false;
    std::vector<GroupEntry> groups_;
    bool groupRule_ = false;
    gdi::PenHandle feedbackPen_;
    gdi::PenHandle greyPen_;
};

// Receives the result of the first record's test. When that failed nothing is edited, but the
// chain is still read to its end so that the walk resumes at the next entity.
int64_t AreaWalk::Chain(int64_t position, const VectorRecord& first, bool firstInside) {
    // The chain: every following record that is not a first record, and the polyline's arc pieces.
    // Pieces are edited while every piece so far was inside; one outside gives the edited ones back.
    std::vector<int64_t> edited;
    bool allInside = firstInside;
    int64_t next = position + kRecord;
    // While marks are toggled the later pieces are not drawn; the first segment is drawn
    // regardless.
    const bool drawPieces = !(edit_ && toggle_);
    if (firstInside) {
        Edit(position);
        edited.push_back(position);
        FeedbackLine(first.x1, first.y1, first.x2, first.y2);
    }
    VectorRecord r;
    while (Read(next, &r)) {
        if (IsArcPiece(r)) {
            VectorRecord second;
            if (!Read(next + kRecord, &second)) break;
            // Once a piece has failed, the rest are only stepped over.
            if (allInside) {
                allInside = Inside(second.x1, second.y1) && Inside(second.x2, second.y2);
                if (allInside) {
                    Edit(next);
                    Edit(next + kRecord);
                    edited.push_back(next);
                    edited.push_back(next + kRecord);
                    if (drawPieces) {
                        view::SetDeviceMapping(dc_);
                        view::DrawArcAsBezierWith(dc_, mapping_, r.x1, r.y1, r.x2, second.x1, second.y1,
                                                  second.x2, second.y2);
                    }
                }
            }
            next += 2 * kRecord;
            continue;
        }
        // Tested after the arc pieces, because those are first records as well and would otherwise
        // end the chain early.
        if (r.part == 1) break;
        // Records with a type of zero or less are passed over without affecting the result.
        if (allInside && r.type > 0) {
            allInside = Inside(r.x1, r.y1) && Inside(r.x2, r.y2);
            if (allInside) {
                Edit(next);
                edited.push_back(next);
                if (drawPieces) FeedbackLine(r.x1, r.y1, r.x2, r.y2);
            }
        }
        next += kRecord;
    }
    if (firstInside && !allInside) {
        // The filter's colour is borrowed for the revert, so it is saved and restored around it.
        const int32_t savedIndex = DrawColourFilter.DrawColorIndex;
        const gdi::ColorRef savedRgb = DrawColourFilter.DrawColorCustom;
        if (recolour_) {
            // The revert recolours with the entity's own colour.
            DrawColourFilter.DrawColorCustom =
                gdi::Rgb(uint8_t(first.red), uint8_t(first.green), uint8_t(first.blue));
            DrawColourFilter.DrawColorIndex = first.colorIndex;
        }
        // The revert is a second edit of the same records. If pieces 1 to 3 were inside and piece
        // 4 was not, 1 to 3 are edited again and 4 is not edited at all.
        for (int64_t p : edited)
            Edit(p);
        if (recolour_) {
            DrawColourFilter.DrawColorIndex = savedIndex;
            DrawColourFilter.DrawColorCustom = savedRgb;
        }
    }
    return next;
}

// Each piece takes two records. All pieces are gathered and tested before the first edit, so
// unlike Chain this needs no revert.
int64_t AreaWalk::PolyBezier(int64_t position, const VectorRecord& first) {
    std::vector<int64_t> pieces;
    bool allInside = true;
    int64_t next = position;
    VectorRecord a, b;
    bool firstPiece = true;
    while (Read(next, &a)) {
        // Only the first piece carries a piece count, so a later nonzero polyPieces is the start
        // of another poly-Bezier.
        if (a.type != first.type || a.part != 1 || (!firstPiece && a.polyPieces != 0)) break;
        if (!Read(next + kRecord, &b) || b.part == 1) break;
        if (allInside) {
            const PointD c[4] = {{a.x1, a.y1}, {a.x2, a.y2}, {b.x1, b.y1}, {b.x2, b.y2}};
            ExtentsBox box;
            // The test uses two opposite corners of the curve's bounding box, not its control
            // points, which may lie well outside the curve.
            GetBezierExtents(&box, dc_, c, 32);
            allInside = Inside(box.minX, box.minY) && Inside(box.maxX, box.maxY);
        }
        pieces.push_back(next);
        next += 2 * kRecord;
        firstPiece = false;
    }
    // The first record's colour decides for the whole shape.
    if (allInside && PassesColour(first))
        for (int64_t p : pieces) {
            Edit(p);
            Edit(p + kRecord);
        }
    // If no piece could be read the walk still advances by one record; returning the same position
    // would make Run loop forever.
    return next == position ? position + kRecord : next;
}

int64_t AreaWalk::Entity(int64_t position, const VectorRecord& r) {
    const int type = r.type;
    int64_t next = position + kRecord;
    // Stepping one record at a time passes over second and continuation records that no entity
    // claimed.
    if (type <= 0 || type == kVectorTextAreaBox || r.part != 1) return next;
    if (type == kVectorPolyBezier || type == kVectorPolyBezierSolid) {
        if (r.polyPieces != 1) return next;
        return PolyBezier(position, r);
    }
    if (groupRule_ && (type == kVectorHatchLine || type == kVectorPolygonSolid)) {
        // Counted before the colour and area tests, so that seen covers the whole group. The index
        // is clamped to the table: with four entries, group 7 is counted in entry 3 and a negative
        // number in entry 0.
        const size_t g = std::min<size_t>(size_t(std::max(0, r.groupId)), groups_.size() - 1);
        ++groups_[g].seen;
    }
    const bool colourOk = PassesColour(r);
    // Candidate points of the entity (and the second record of two-record curves).
    std::vector<PointD> pts;
    VectorRecord second;
    const bool chain = type == kVectorPolyline || type == kVectorPolygon || type == kVectorPolygonSolid ||
                       (type >= 40 && type <= 42) || IsArcPiece(r);
    if (type == kVectorCircle || type == kVectorCircleSolid) {
        if (polygon_) {
            // Against a polygon the four outermost points are tested: for a box from (0, 0) to
            // (20, 20), h is 10 and they are (10, 0), (10, 20), (0, 10) and (20, 10).
            const double h = (r.y2 - r.y1) / 2;
            pts = {{r.x1 + h, r.y1}, {r.x1 + h, r.y2}, {r.x1, r.y1 + h}, {r.x2, r.y1 + h}};
        } else {
            pts = {{r.x1, r.y1}, {r.x2, r.y2}};
        }
    } else if (type == kVectorArc && !IsArcPiece(r)) {
        if (!Read(position + kRecord, &second)) return next;
        next += kRecord;
        PointD mid;
        // The midpoint brings in the arc's bulge, which its two ends would miss. If it cannot be
        // worked out, the start point stands in for it.
        if (GetArcPointAt(r.x1, r.y1, r.x2, second.x1, second.y1, second.x2, second.y2, &mid.x, &mid.y,
                          0.5) != 0)
            mid = {second.x1, second.y1};
        if (polygon_) {
            pts = {mid, {second.x1, second.y1}, {second.x2, second.y2}};
        } else {
            // For a rectangle, the two corners of the box around the three points are enough.
            pts = {{std::min({mid.x, second.x1, second.x2}), std::min({mid.y, second.y1, second.y2})},
                   {std::max({mid.x, second.x1, second.x2}), std::max({mid.y, second.y1, second.y2})}};
        }
    } else if (type == kVectorBezier) {
        if (!Read(position + kRecord, &second)) return next;
        next += kRecord;
        const PointD c[4] = {{r.x1, r.y1}, {r.x2, r.y2}, {second.x1, second.y1}, {second.x2, second.y2}};
        if (polygon_) {
            // All four control points must lie in the polygon, which is stricter than testing the
            // curve itself.
            pts.assign(c, c + 4);
        } else {
            ExtentsBox box;
            GetBezierExtents(&box, dc_, c, 8);
            pts = {{box.minX, box.minY}, {box.maxX, box.maxY}};
        }
    } else if (type >= 40 && type <= 42) {
        VectorRecord b;
        if (!Read(position + kRecord, &b)) return next;
        // The start of the first record and the end of the second must both be in the rectangle;
        // otherwise four records are skipped at once, without going through Chain.
        if (!InRect(r.x1, r.y1) || !InRect(b.x2, b.y2)) return position + 4 * kRecord;
        pts = {{r.x1, r.y1}, {r.x2, r.y2}};
    } else {
        pts = {{r.x1, r.y1}, {r.x2, r.y2}};
    }
    // The colour filter and every candidate point must agree; one point outside rejects the
    // entity.
    bool inside = colourOk;
    for (const PointD& p : pts)
        inside = inside && Inside(p.x, p.y);
    // These types are walked over but not edited, wherever they lie.
    if (type == kVectorPolygonTemplate || type == kVectorFrameLine) inside = false;
    if (inside && groupRule_ && (type == kVectorHatchLine || type == kVectorPolygonSolid)) {
        GroupEntry& g = groups_[std::min<size_t>(size_t(std::max(0, r.groupId)), groups_.size() - 1)];
        ++g.inside;
        // r was read before the edit, so this is the old mark. Run later recognises toggled
        // records by their differing from it.
        g.mark = r.mark;
    }
    if (chain) {
        if (IsArcPiece(r)) return next; // a polyline that begins with an arc piece is left as it is
        return Chain(position, r, inside);
    }
    if (!inside) return next;
    // Two-record curves get their second record edited in their case below.
    Edit(position);
    switch (type) {
    case kVectorArc:
        Edit(position + kRecord);
        view::SetDeviceMapping(dc_);
        view::DrawArcAsBezierWith(dc_, mapping_, r.x1, r.y1, r.x2, second.x1, second.y1, second.x2,
                                  second.y2);
        break;
    case kVectorBezier: {
        Edit(position + kRecord);
        gdi::Point d[4] = {Device(r.x1, r.y1), Device(r.x2, r.y2), Device(second.x1, second.y1),
                           Device(second.x2, second.y2)};
        gdi::PolyBezier(dc_, d, 4);
        if (ApplicationDefaults.ShowGrabLines == 1) {
            gdi::MoveToEx(dc_, d[0].x, d[0].y, nullptr);
            gdi::LineTo(dc_, d[1].x, d[1].y);
            gdi::MoveToEx(dc_, d[2].x, d[2].y, nullptr);
            gdi::LineTo(dc_, d[3].x, d[3].y);
            const int s = ApplicationDefaults.GrabPointSize;
            gdi::GdiObject pen = gdi::SelectObject(dc_, greyPen_);
            gdi::GdiObject brush = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::WHITE_BRUSH));
            // Circles go on the two inner control points; the curve's ends get none.
            for (int i : {1, 2})
                gdi::Ellipse(dc_, d[i].x - s, d[i].y - s, d[i].x + s, d[i].y + s);
            gdi::SelectObject(dc_, pen);
            gdi::SelectObject(dc_, brush);
        }
        break;
    }
    case kVectorCircle:
    case kVectorCircleSolid: {
        gdi::Point a = Device(r.x1, r.y1), b = Device(r.x2, r.y2);
        // Rounding the corners separately can make the sides differ, so the height follows the
        // width: (10, 10) to (31, 30) becomes (10, 10) to (31, 31).
        if (b.x - a.x != b.y - a.y) b.y = a.y + (b.x - a.x);
        gdi::Ellipse(dc_, a.x, a.y, b.x, b.y);
        if (ApplicationDefaults.ShowGrabLines == 1) {
            const int s = ApplicationDefaults.GrabPointSize;
            const int mx = a.x + (b.x - a.x) / 2, my = a.y + (b.y - a.y) / 2;
            gdi::GdiObject pen = gdi::SelectObject(dc_, greyPen_);
            gdi::GdiObject brush = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::WHITE_BRUSH));
            // One handle is a circle at the top of the outline, the other a hollow square at the
            // centre.
            gdi::Ellipse(dc_, mx - s, a.y - s, mx + s, a.y + s);
            gdi::SelectObject(dc_, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
            gdi::Rectangle(dc_, mx - s, my - s, mx + s, my + s);
            gdi::SelectObject(dc_, pen);
            gdi::SelectObject(dc_, brush);
        }
        break;
    }
    case kVectorPoint: {
        const gdi::Point a = Device(r.x1, r.y1);
        // Half the tool offset, but at least 3. LineTo leaves out its end pixel, so the extra 1
        // makes both arms equal: with k = 3 the line covers seven pixels.
        const int k = ToolCursor.ToolPixelOffset / 2 > 3 ? ToolCursor.ToolPixelOffset / 2 : 3;
        gdi::MoveToEx(dc_, a.x - k, a.y, nullptr);
        gdi::LineTo(dc_, a.x + k + 1, a.y);
        gdi::MoveToEx(dc_, a.x, a.y - k, nullptr);
        gdi::LineTo(dc_, a.x, a.y + k + 1);
        break;
    }
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3: {
        const gdi::Point a = Device(r.x1, r.y1), b = Device(r.x2, r.y2);
        gdi::MoveToEx(dc_, a.x, a.y, nullptr);
        gdi::LineTo(dc_, b.x, b.y);
        view::DrawArrowHeadWith(dc_, mapping_, a.x, a.y, b.x, b.y, type, r.arrowSize);
        break;
    }
    default:
        FeedbackLine(r.x1, r.y1, r.x2, r.y2);
        break;
    }
    return next;
}

void AreaWalk::Run(platform::ui::WindowHandle window) {
    const int oldRop = gdi::SetROP2(dc_, gdi::R2_COPYPEN);
    feedbackPen_ = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(208, 208, 208));
    greyPen_ = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(128, 128, 128));
    const gdi::GdiObject oldPen = gdi::SelectObject(dc_, feedbackPen_);
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::HOLLOW_BRUSH));

    const PendingUndoStoreState& u = PendingUndoStore;
    // A run that only toggles marks leaves the pending undo data alone. Any other run first stores
    // what is pending, before its own edits begin.
    const bool pureToggle = edit_ && toggle_ && !recolour_ && !deleteWithUndo_;
    if (!pureToggle &&
        (u.DeletedCount > 0 || u.SavedCount > 0 || u.TextIndexCount > 0 || u.TextEntryCount > 0))
        (void)StoreVectorUndo(window);
    ToolCursor.ToolPixelOffset = 0;

    if (edit_ && toggle_) {
        try {
            // The counter is bounded before it becomes a size, and one entry is added so that the
            // highest group number has its own place.
            const double counter = std::clamp(VectorStore.VectorGroupCounter, 0.0, 16777216.0);
            groups_.assign(size_t(counter) + 1, GroupEntry{});
            groupRule_ = true;
        } catch (const std::bad_alloc&) {
            // Without memory for the table, marking goes on and partly covered groups are not
            // reverted.
            groupRule_ = false;
        }
    }
    view::SetDeviceMapping(dc_);
    FlushVectorWorkFile();
    int64_t position = 0;
    // The end is fixed before the walk. Entity returns a position beyond the one it was given, so
    // the loop terminates.
    const int64_t end = int64_t(VectorStore.VectorRecordCount) * kRecord;
    VectorRecord r;
    while (position < end && Read(position, &r))
        position = Entity(position, r);

    bool groupReverted = false;
    if (groupRule_) {
        bool partial = false;
        // A group is partial when some but not all of its records were inside: 3 of 4 is partial,
        // 0 of 4 and 4 of 4 are not.
        for (const GroupEntry& g : groups_)
            partial = partial || (g.inside >= 1 && g.inside != g.seen);
        if (partial) {
            for (int64_t p = 0; p < end && Read(p, &r); p += kRecord) {
                if ((r.type != kVectorHatchLine && r.type != kVectorPolygonSolid) || r.groupId == 0) continue;
                const GroupEntry& g =
                    groups_[std::min<size_t>(size_t(std::max(0, r.groupId)), groups_.size() - 1)];
                // Toggled records now differ from the group's old mark, so a second edit turns
                // them back; untouched ones with that mark are skipped. The index must be clamped
                // as in Entity to find the same entry.
                if (g.inside >= 1 && g.inside != g.seen && r.mark != g.mark) {
                    Edit(p);
                    groupReverted = true;
                }
            }
        }
    }
    // The text side, and the repaint of the area in its true colours.
    double box[4] = {x1_, y1_, x2_ + 1, y2_ + 1};
    if (AreaMark.OcrDisplayMode == 0) {
        DeleteCharsInAreaIfInstalled(x1_, y1_, x2_, y2_, 0);
    } else if (AreaMark.OcrDisplayMode == 1 && PainterHooks.SelectTextStringsInArea) {
        double textBox[4] = {x1_, y1_, x2_, y2_};
        // The hook may change textBox; when it reports success, that box replaces the marked
        // rectangle as the area to repaint.
        if (PainterHooks.SelectTextStringsInArea(dc_, textBox)) std::copy(textBox, textBox + 4, box);
    }
    // The repaint hook is given image coordinates, so the image mapping must be back before it is
    // called.
    mapping_.Apply(dc_);
    if ((AreaMark.RepaintAfterMark == 1 || groupReverted) && PainterHooks.RepaintViewRect) {
        const gdi::Rect view = ClippedViewRect();
        // The area is cut to the visible part of the image, and nothing is repainted when the two
        // do not meet.
        const double l = std::max(box[0], double(view.left)), t = std::max(box[1], double(view.top));
        const double rr = std::min(box[2], double(view.right + 1)),
                     b = std::min(box[3], double(view.bottom + 1));
        if (l <= rr && t <= b) PainterHooks.RepaintViewRect(dc_, l, t, rr, b, 0, 1);
    }
    PendingUndoStore.LastEditedRecord.type = -1;
    SeekVectorWorkFileEnd();
    gdi::SetROP2(dc_, oldRop);
    // The created pens must be out of the context before they are deleted.
    gdi::SelectObject(dc_, oldPen);
    gdi::SelectObject(dc_, oldBrush);
    gdi::DeleteObject(feedbackPen_);
    gdi::DeleteObject(greyPen_);
    // Applied once more after the hook, so the caller gets its mapping back whatever the repaint
    // did to it.
    mapping_.Apply(dc_);
}

} // namespace

void MarkVectorsInRect(platform::ui::WindowHandle window, gdi::DcHandle dc, double x1, double y1, double x2,
                       double y2) {
    // Without a context or an open work file nothing is marked and no state changes.
    if (!dc || !VectorWorkFileOpen()) return;
    AreaWalk walk(dc, x1, y1, x2, y2);
    walk.Run(window);
}
