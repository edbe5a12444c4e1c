// The snap highlight: keeping or erasing the shown mark, the search in file order by the active
// tool's categories, text strings, the smallest filled region under the cursor, and the tooltip.
#include "view/painter/snap_highlight.h"

#include "core/geometry/bezier.h"
#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "view/painter/arc_drawing.h"
#include "view/painter/device_mapping.h"
#include "view/painter/entity_info.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gdi = platform::gdi;
namespace ui = platform::ui;

namespace {

// The step from one record to the next. Work file positions here are multiples of it, and a curve
// stored in two records advances by twice this amount.
constexpr int64_t kRecord = int64_t(kVectorRecordSize);
constexpr gdi::ColorRef kInfoBackground = gdi::Rgb(255, 255, 225);
constexpr gdi::ColorRef kSnapBackground = gdi::Rgb(255, 225, 225);
// Points beyond this limit are dropped silently when a region's ring is collected, so a very long
// outline is tested by its first part, closed straight back to the start.
constexpr int kMaxRegionPoints = 3998;

// Filled by CategoriesOf from the active tool and read by the searches. The radius flag is no
// category: it turns the acceptance area in Accepts from a square into a circle.
struct Categories {
    bool nodes = false, middle = false, anchors = false, lines = false, arcs = false, circles = false,
         beziers = false, textBoxes = false, radius = false;
};

// For an arc the first record's y2 is not geometry. The arc routines are given x1, y1 and x2 of
// that record and all four values of the next, which leaves y2 free to tell a piece of a chain
// (non-zero) from an arc standing alone.
bool IsArcPiece(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0.0;
}
bool IsChainType(int t) {
    return t == kVectorPolyline || t == kVectorPolygon || t == kVectorPolygonTemplate ||
           t == kVectorPolygonSolid || t == kVectorFrameLine;
}
bool IsLineFamily(int t) {
    // The range test relies on the type constants from kVectorArrowLine1 to kVectorDotLine being
    // consecutive and all drawn as one segment per record.
    return t == kVectorLine || t == kVectorPolyline || (t >= kVectorArrowLine1 && t <= kVectorDotLine) ||
           t == kVectorPolygon || t == kVectorPolygonTemplate || t == kVectorPolygonSolid;
}

// False at the end of the file or on a failed read, which is what ends the scans below; r is then
// unchanged. Every call moves the file position and a successful one overwrites the shared record
// buffer, so callers work on their own copies and the entry points put the position back.
bool Read(int64_t position, VectorRecord* r) {
    SeekVectorWorkFile(position);
    if (ReadNextVectorRecord() != 0) return false;
    *r = VectorStore.VectorRecordBuffer;
    return true;
}

view::DeviceMapping ViewMappingOf(gdi::DcHandle dc) {
    // The view's mapping is put on the DC first, if the hook is installed, and then captured.
    // Callers switch to device mapping afterwards, so a capture made later would hold the wrong
    // one.
    if (PainterHooks.SetViewMapping) PainterHooks.SetViewMapping(dc);
    return view::DeviceMapping::Of(dc);
}

// Outside edit mode every tool but Select gets an empty set, and Search then finds nothing. Filled
// regions do not depend on these flags, so they can still be highlighted.
Categories CategoriesOf(const SnapHighlightStateRecord& s) {
    Categories c;
    const bool snapping = ApplicationDefaults.SnapToEnds == 1 || ApplicationDefaults.SnapBetweenEnds == 1;
    auto allCurves = [&c] { c.lines = c.arcs = c.circles = c.beziers = true; };
    switch (s.SnapTool) {
    case kSnapToolSelect:
        c.nodes = s.RotateOrScaleByCursor == 1;
        allCurves();
        c.textBoxes = true;
        break;
    case kSnapToolDraw:
        if (s.VectorEditMode != 1) break;
        if (ApplicationDefaults.SnapBetweenEnds == 1) allCurves();
        c.textBoxes = s.TextToolActive == 1;
        c.radius = snapping;
        break;
    case kSnapToolMoveGrab:
        if (s.VectorEditMode != 1) break;
        c.nodes = c.middle = c.anchors = true;
        // At rest this tool looks for points only; curves become targets once a grab point is
        // being dragged and needs something to land on.
        if (s.GrabPointDragging == 1) allCurves();
        c.radius = snapping;
        break;
    case kSnapToolLineConvert:
        if (s.VectorEditMode == 1) c.lines = true;
        break;
    case kSnapToolJoin:
        if (s.VectorEditMode == 1) c.nodes = true;
        break;
    case kSnapToolArcToLine:
        if (s.VectorEditMode == 1) c.arcs = true;
        break;
    case kSnapToolBezierToLine:
        if (s.VectorEditMode == 1) c.beziers = true;
        break;
    case kSnapToolRecolour:
        if (s.VectorEditMode != 1) break;
        c.nodes = c.middle = c.anchors = true;
        allCurves();
        break;
    default:
        break;
    }
    return c;
}

double SegmentDistance(PointD p, PointD a, PointD b, PointD* foot) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    // Clamping makes the ends of the segment count beyond its length. For a = (0, 0), b = (10, 0)
    // and p = (13, 4), t = 1.3 becomes 1, the foot is (10, 0) and the distance 5. A segment of no
    // length uses t = 0, which is its start, and avoids the division.
    t = std::clamp(t, 0.0, 1.0);
    *foot = {a.x + dx * t, a.y + dy * t};
    return std::hypot(p.x - foot->x, p.y - foot->y);
}

// The nearest of a chain of sample points' chords within the tolerance.
bool NearChords(PointD p, const std::vector<PointD>& pts, double tolerance, PointD* hit) {
    // The walk stops at the first chord within the tolerance, even if a later one lies nearer, and
    // hit is the foot on that chord. Fewer than two points give false.
    for (size_t i = 1; i < pts.size(); ++i)
        if (SegmentDistance(p, pts[i - 1], pts[i], hit) <= tolerance) return true;
    return false;
}

// One object serves one call; what is on screen is remembered in SnapHighlightState between calls.
// The marks are drawn by inverting pixels, so drawing a mark a second time removes it. Each shown
// flag must therefore change together with exactly one drawing of its mark, and that drawing must
// repeat the same geometry.
class Highlight {
  public:
    Highlight(gdi::DcHandle dc, double x1, double y1, double x2, double y2)
        : dc_(dc), s_(SnapHighlightState), d_(ApplicationDefaults.GrabSnapDistance), x1_(std::min(x1, x2)),
          y1_(std::min(y1, y2)), x2_(std::max(x1, x2)), y2_(std::max(y1, y2)) {
        // The cursor point is rebuilt from the upper left corner alone, so callers must pass an
        // area that reaches d_ to each side of the cursor. With d_ = 5 and corner (95, 45) it is
        // (100, 50).
        pick_ = {x1_ + d_, y1_ + d_};
        cat_ = CategoriesOf(s_);
    }
    int Run(ui::WindowHandle window, int reset);

  private:
    // With d_ = 5 a point 4 off on both axes passes the square test but fails the circular one,
    // its distance being about 5.66.
    bool Accepts(double x, double y) const {
        if (cat_.radius) return std::hypot(x - pick_.x, y - pick_.y) <= d_;
        return std::abs(x - pick_.x) <= d_ && std::abs(y - pick_.y) <= d_;
    }
    // Marks are drawn in client pixels under the device mapping, so the image mapping is applied
    // here by hand before the tool's pixel offset is added.
    gdi::Point Device(double x, double y) const {
        const PointD c = mapping_.ToClient(x, y);
        const int off = ToolCursor.ToolPixelOffset;
        return {view::DeviceInt(c.x) + off, view::DeviceInt(c.y) + off};
    }
    // LineTo leaves out the last pixel. In a chain the shared corner is thus inverted by the
    // segment that starts there and not by both, which would cancel it.
    void Segment(double ax, double ay, double bx, double by) {
        const gdi::Point a = Device(ax, ay), b = Device(bx, by);
        gdi::MoveToEx(dc_, a.x, a.y, nullptr);
        gdi::LineTo(dc_, b.x, b.y);
    }
    // The solid pen and filled brush invert the whole mark. Both former objects are selected again
    // afterwards, since the outlines need the dotted pen and hollow brush, and grey_ must not be
    // selected when Run deletes it.
    void NodeMark(PointD p, bool circle) {
        const gdi::Point c = Device(p.x, p.y);
        const int k = ApplicationDefaults.GrabPointSize;
        const gdi::GdiObject pen = gdi::SelectObject(dc_, grey_);
        const gdi::GdiObject brush = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::BLACK_BRUSH));
        if (circle)
            gdi::Ellipse(dc_, c.x - k, c.y - k, c.x + k, c.y + k);
        else
            gdi::Rectangle(dc_, c.x - k, c.y - k, c.x + k, c.y + k);
        gdi::SelectObject(dc_, pen);
        gdi::SelectObject(dc_, brush);
    }
    void TextBoxMark() {
        // The corners are stored in device pixels as they were drawn, so erasing uses the same
        // five points without asking the text table again.
        const auto& c = s_.TextCorners;
        gdi::Polyline(dc_, c.data(), 5);
    }
    // The shape of a curve hit: its entity's outline, or its own shape.
    void CurveMark(int64_t position, int64_t first);
    void RegionMark(int64_t position) {
        int drawn = 0;
        DrawOutlineWith(position, &drawn);
        GroupWith(position);
    }
    int DrawOutlineWith(int64_t position, int* drawn);
    int GroupWith(int64_t position);
    bool Filtered(int64_t position, const VectorRecord& r) const;
    int Search(int64_t* hitPosition, int64_t* hitFirst);
    bool SearchTexts();
    // Whether the cursor lies in string i's box, turned by its angle; corners gets the box.
    bool InTextBox(const TextStringRecord& t, int i, std::array<gdi::Point, 5>* corners) const {
        double c[10];
        // Three outcomes: zero means outside, a positive value means inside with the corners in c,
        // and a negative one falls back to the upright box from the string's own fields.
        const int turned = PickTextBoxIfInstalled(0.0, i, pick_.x, pick_.y, c);
        if (turned == 0) return false;
        if (turned < 0) {
            const double l = std::min(t.BoxLeft, t.BoxRight), r = std::max(t.BoxLeft, t.BoxRight);
            const double tp = std::min(t.BoxTop, t.BoxBottom), b = std::max(t.BoxTop, t.BoxBottom);
            if (pick_.x < l || pick_.x > r || pick_.y < tp || pick_.y > b) return false;
            const double box[10] = {l, tp, r, tp, r, b, l, b, l, tp};
            std::copy(box, box + 10, c);
        }
        // A null corners asks for the test alone; the keep check uses it so that the stored
        // corners stay those of the mark on screen.
        if (corners)
            for (size_t k = 0; k < 5; ++k)
                (*corners)[k] = Device(c[2 * k], c[2 * k + 1]);
        return true;
    }
    bool SearchRegions();
    void Tip(const std::string& text, gdi::ColorRef background) {
        // The tip's state is recorded even without a hook. The hook is not given the background,
        // which is kept in the state, where Run also compares it to see which kind of text is up.
        s_.TipVisible = 1;
        s_.TipText = text;
        s_.TipBackground = background;
        const PointD p = mapping_.ToClient(pick_.x, pick_.y);
        if (PainterHooks.ShowTrackingTip) PainterHooks.ShowTrackingTip(text, int(p.x), int(p.y), 1);
    }
    void HideTip() {
        if (s_.TipVisible == 1 && PainterHooks.ShowTrackingTip) PainterHooks.ShowTrackingTip("", 0, 0, 0);
        s_.TipVisible = 0;
        s_.TipText.clear();
    }
    bool Dragging() const { return s_.GrabPointDragging == 1; }

    gdi::DcHandle dc_;
    SnapHighlightStateRecord& s_;
    double d_;
    double x1_, y1_, x2_, y2_;
    PointD pick_;
    Categories cat_;
    // Filled at the start of Run and not by the constructor, so Device and Tip give no usable
    // position before that.
    view::DeviceMapping mapping_;
    gdi::PenHandle dotted_;
    gdi::PenHandle grey_;
    // The search's node hit.
    PointD node_;
    // node_ and these flags describe a hit only after Search has returned 2, and reference_ only
    // after it has returned 3.
    bool nodeCircle_ = false, nodeControl_ = false;
    PointD reference_;
};

// Draws an entity that spans several records as a whole, or a solid circle, starting from its
// first record. Gives 0 when it handled the type and -1 when it did not, in which case nothing is
// drawn and the caller draws the single piece itself.
int Highlight::DrawOutlineWith(int64_t position, int* drawn) {
    VectorRecord first;
    if (!Read(position, &first)) return -1;
    const int savedGrab = ApplicationDefaults.ShowGrabLines;
    // Grab lines are off while the outline is drawn. Every break below leads to the common end
    // where the setting is restored, so no return may be added in between.
    ApplicationDefaults.ShowGrabLines = 0;
    int result = -1;
    if (IsChainType(first.type) || IsArcPiece(first)) {
        *drawn = 1;
        int64_t p = position;
        VectorRecord r = first;
        bool head = true;
        // Walks a chain of straight and arc pieces. A straight piece takes one record and an arc
        // piece two: line, line, arc, line sits at records 0, 1, 2 and 4, and the walk ends at 5.
        while (true) {
            if (IsArcPiece(r)) {
                VectorRecord second;
                if (!Read(p + kRecord, &second)) break;
                view::DrawArcAsBezierWith(dc_, mapping_, r.x1, r.y1, r.x2, second.x1, second.y1, second.x2,
                                          second.y2);
                p += 2 * kRecord;
            } else {
                if (!head && r.part == 1) break;
                // Records with a negated type are passed over without being drawn, yet the chain
                // goes on through them, which is why the type test at the end of the loop takes
                // the absolute value.
                if (r.type > 0) Segment(r.x1, r.y1, r.x2, r.y2);
                p += kRecord;
            }
            head = false;
            if (!Read(p, &r)) break;
            // Part 1 marks the head of the next entity, except on an arc piece, which has part 1
            // wherever it stands in the chain.
            if (r.part == 1 && !IsArcPiece(r)) break;
            if (!IsArcPiece(r) && !IsChainType(std::abs(r.type))) break;
        }
        result = 0;
    } else if ((first.type == kVectorPolyBezier || first.type == kVectorPolyBezierSolid) &&
               first.polyPieces == 1) {
        *drawn = 1;
        int64_t p = position;
        VectorRecord a = first, b;
        bool firstPiece = true;
        // Every piece has part 1, so the end is recognised by polyPieces: 1 on the head and 0 on
        // the pieces that follow. A second head of the same type therefore stops the walk.
        while (a.type == first.type && a.part == 1 && (firstPiece || a.polyPieces == 0) &&
               Read(p + kRecord, &b)) {
            gdi::Point c[4] = {Device(a.x1, a.y1), Device(a.x2, a.y2), Device(b.x1, b.y1),
                               Device(b.x2, b.y2)};
            gdi::PolyBezier(dc_, c, 4);
            p += 2 * kRecord;
            firstPiece = false;
            if (!Read(p, &a)) break;
        }
        result = 0;
    } else if (first.type == kVectorCircleSolid) {
        *drawn = 1;
        const gdi::Point a = Device(first.x1, first.y1), b = Device(first.x2, first.y2);
        gdi::Ellipse(dc_, a.x, a.y, b.x, b.y);
        result = 0;
    }
    ApplicationDefaults.ShowGrabLines = savedGrab;
    return result;
}

int Highlight::GroupWith(int64_t position) {
    VectorRecord r;
    if (!Read(position, &r)) return 0;
    // Only hatch lines and solid polygons light up their group, and not from a record with
    // groupStart set. In the other cases the number is still returned, but nothing is drawn.
    if ((r.type != kVectorHatchLine && r.type != kVectorPolygonSolid) || r.groupId == 0 || r.groupStart != 0)
        return r.groupId;
    const int32_t group = r.groupId;
    // The entity itself and, for a solid polygon, its own continuation records are left out.
    int64_t ownEnd = position + kRecord;
    VectorRecord c;
    if (r.type == kVectorPolygonSolid)
        while (Read(ownEnd, &c) && c.type == kVectorPolygonSolid && c.part != 1)
            ownEnd += kRecord;
    for (int64_t p = 0; Read(p, &c); p += kRecord) {
        // The entity's own outline is already on screen; inverting its records again here would
        // wipe it out.
        if (p >= position && p < ownEnd) continue;
        if ((c.type == kVectorHatchLine || c.type == kVectorPolygonSolid) && c.groupId == group)
            Segment(c.x1, c.y1, c.x2, c.y2);
    }
    return group;
}

// Draws the mark of a curve hit and, called again with the same positions, erases it. position is
// the record that was hit and first the head of its entity: the whole entity is tried first, and
// the single piece is drawn if that is refused. The records are read anew each time, so they must
// not have changed in between.
void Highlight::CurveMark(int64_t position, int64_t first) {
    VectorRecord r;
    if (!Read(position, &r)) return;
    int drawn = 0;
    const int savedGrab = ApplicationDefaults.ShowGrabLines;
    ApplicationDefaults.ShowGrabLines = 0;
    if (r.type == kVectorCircle || r.type == kVectorCircleSolid) {
        const gdi::Point a = Device(r.x1, r.y1), b = Device(r.x2, r.y2);
        gdi::Ellipse(dc_, a.x, a.y, b.x, b.y);
    } else if (r.type == kVectorArc) {
        VectorRecord second;
        // The calls in this condition do the drawing. A lone arc goes straight to its second
        // record, while a chain piece gets there only when DrawOutlineWith has drawn nothing;
        // changing the order would draw the arc twice and so cancel it.
        if ((!IsArcPiece(r) || DrawOutlineWith(first, &drawn) != 0) && Read(position + kRecord, &second))
            view::DrawArcAsBezierWith(dc_, mapping_, r.x1, r.y1, r.x2, second.x1, second.y1, second.x2,
                                      second.y2);
    } else if (r.type == kVectorBezier || r.type == kVectorPolyBezier || r.type == kVectorPolyBezierSolid) {
        VectorRecord second;
        if ((r.type == kVectorBezier || DrawOutlineWith(first, &drawn) != 0) &&
            Read(position + kRecord, &second)) {
            gdi::Point c[4] = {Device(r.x1, r.y1), Device(r.x2, r.y2), Device(second.x1, second.y1),
                               Device(second.x2, second.y2)};
            gdi::PolyBezier(dc_, c, 4);
        }
    } else if (!(IsChainType(r.type) && DrawOutlineWith(first, &drawn) == 0)) {
        // Reached by plain lines and by a chain whose outline was refused; a chain already drawn
        // must not come here, or the segment that was hit would be inverted back.
        Segment(r.x1, r.y1, r.x2, r.y2);
    }
    ApplicationDefaults.ShowGrabLines = savedGrab;
    // The group is drawn here as well as looked up, so this call must run on erasing too.
    s_.EntityGroup = GroupWith(first);
}

bool Highlight::Filtered(int64_t position, const VectorRecord& r) const {
    if (r.type <= 0 || r.type == kVectorTextAreaBox) return true;
    if (Dragging() && VectorPaint.MoveGrabPointDragging == 1) {
        const PendingUndoStoreState& u = PendingUndoStore;
        // While a grab point is moved, records listed in the pending undo store are no targets,
        // which keeps an entity from snapping to itself. A Bezier curve is also left out when only
        // its second record is listed.
        for (int32_t i = 0; i < u.SavedCount; ++i) {
            const int64_t p = u.SavedPositions[size_t(i)];
            if (p == position || ((r.type == kVectorBezier) && p == position + kRecord)) return true;
        }
    }
    // With a drawing colour chosen (index other than -1), only entities of exactly that colour are
    // found. The recolour tool is exempt and sees every colour.
    if (DrawColourFilter.DrawColorIndex != -1 && s_.SnapTool != kSnapToolRecolour) {
        const gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
        if (r.red != gdi::GetRValue(c) || r.green != gdi::GetGValue(c) || r.blue != gdi::GetBValue(c))
            return true;
    }
    return false;
}

// 2 a node, 3 a curve, 0 nothing; the hit's position and its entity's first record.
int Highlight::Search(int64_t* hitPosition, int64_t* hitFirst) {
    int64_t first = 0;
    VectorRecord r;
    for (int64_t p = 0; Read(p, &r); p += kRecord) {
        // Arc pieces and the following pieces of a poly-Bezier also have part 1, so part alone
        // does not show where an entity starts. The head is noted before the filter runs, so that
        // a passed-over head still ends the entity before it.
        const bool starts =
            r.part == 1 && r.type > 0 && !IsArcPiece(r) &&
            !((r.type == kVectorPolyBezier || r.type == kVectorPolyBezierSolid) && r.polyPieces == 0);
        if (starts) first = p;
        if (Filtered(p, r)) continue;
        const int type = r.type;
        VectorRecord second;
        double minX = std::min(r.x1, r.x2), maxX = std::max(r.x1, r.x2);
        double minY = std::min(r.y1, r.y2), maxY = std::max(r.y1, r.y2);
        const bool twoRecord = (type == kVectorArc || type == kVectorBezier || type == kVectorPolyBezier ||
                                type == kVectorPolyBezierSolid) &&
                               r.part == 1;
        // The second record of a curve is no candidate by itself. It comes up here when the first
        // one was filtered out and the loop moved on by a single record.
        if ((type == kVectorArc || type == kVectorBezier || type == kVectorPolyBezier ||
             type == kVectorPolyBezierSolid) &&
            r.part != 1)
            continue;
        if (twoRecord) {
            if (!Read(p + kRecord, &second)) break;
            // The box comes from the curve itself, because the values in the records need not
            // enclose an arc and for a Bezier curve include control points off the curve.
            ExtentsBox box;
            if (type == kVectorArc) {
                GetArcExtents(&box, {}, r.x1, r.y1, r.x2, second.x1, second.y1, second.x2, second.y2);
            } else {
                const PointD c[4] = {
                    {r.x1, r.y1}, {r.x2, r.y2}, {second.x1, second.y1}, {second.x2, second.y2}};
                GetBezierExtents(&box, {}, c, 32);
            }
            minX = box.minX, minY = box.minY, maxX = box.maxX, maxY = box.maxY;
        }
        // The candidate must reach into the area on both axes.
        if (maxX < x1_ || minX > x2_ + 1 || maxY < y1_ || minY > y2_ + 1) {
            if (twoRecord) p += kRecord;
            continue;
        }
        // Notes the hit only when the point is accepted, so a failed try leaves earlier values
        // alone. Nodes are tried before the curve of the same record, but the scan ends at the
        // first hit, so the curve of an earlier record wins over a node of a later one.
        auto nodeHit = [&](double x, double y, bool circle, bool control) {
            if (!Accepts(x, y)) return false;
            node_ = {x, y};
            nodeCircle_ = circle;
            nodeControl_ = control;
            *hitPosition = p;
            *hitFirst = first;
            return true;
        };
        // Always true; the distance test has been made by the caller. The point kept here decides
        // on later calls whether the highlight stays.
        auto curveHit = [&](PointD at) {
            reference_ = at;
            *hitPosition = p;
            *hitFirst = first;
            return true;
        };
        PointD at;
        if (type == kVectorCircle || type == kVectorCircleSolid) {
            // Half the width serves as the radius on both axes. For x1 = 10, x2 = 30 and y1 = 40,
            // h is 10, the centre (20, 50) and the round middle mark (20, 40).
            const double h = (r.x2 - r.x1) / 2;
            const PointD centre{r.x1 + h, r.y1 + h};
            if (cat_.nodes && cat_.middle && nodeHit(r.x1 + h, r.y1, true, false)) return 2;
            if (cat_.nodes && nodeHit(centre.x, centre.y, false, false)) return 2;
            const double dist = std::hypot(pick_.x - centre.x, pick_.y - centre.y);
            if (cat_.circles && std::abs(dist - h) <= d_) {
                // The cursor is moved along its radius onto the circle. With centre (20, 50), h =
                // 10 and the cursor at (32, 50), dist is 12, k is 10/12 and the reference (30,
                // 50). At the exact centre k = 0 avoids a division by zero.
                const double k = dist > 0 ? h / dist : 0;
                return curveHit({centre.x + (pick_.x - centre.x) * k, centre.y + (pick_.y - centre.y) * k})
                           ? 3
                           : 0;
            }
        } else if (type == kVectorArc) {
            if (cat_.nodes &&
                (nodeHit(second.x1, second.y1, false, false) || nodeHit(second.x2, second.y2, false, false)))
                return 2;
            // The middle of the arc is a node only if the point could be computed; mid is not
            // looked at when GetArcPointAt reports failure.
            PointD mid;
            if (cat_.nodes && cat_.middle &&
                GetArcPointAt(r.x1, r.y1, r.x2, second.x1, second.y1, second.x2, second.y2, &mid.x, &mid.y,
                              0.5) == 0 &&
                nodeHit(mid.x, mid.y, true, false))
                return 2;
            if (cat_.arcs) {
                // 65 samples at k / 64 include both ends and make 64 chords. The distance is
                // measured to the chords, so the gaps between samples do not matter.
                std::vector<PointD> samples(65);
                for (int k = 0; k <= 64; ++k)
                    (void)GetArcPointAt(r.x1, r.y1, r.x2, second.x1, second.y1, second.x2, second.y2,
                                        &samples[size_t(k)].x, &samples[size_t(k)].y, k / 64.0);
                if (NearChords(pick_, samples, d_, &at)) return curveHit(at) ? 3 : 0;
            }
        } else if (twoRecord) {
            const PointD c[4] = {{r.x1, r.y1}, {r.x2, r.y2}, {second.x1, second.y1}, {second.x2, second.y2}};
            if (cat_.nodes &&
                (nodeHit(c[0].x, c[0].y, false, false) || nodeHit(c[3].x, c[3].y, false, false)))
                return 2;
            // Control points can be picked only while they are displayed. They are flagged as
            // control nodes because Run refuses them as snap targets during a drag.
            if (cat_.nodes && cat_.middle && VectorViewOptions.ShowBezierControls == 1 &&
                (nodeHit(c[1].x, c[1].y, true, true) || nodeHit(c[2].x, c[2].y, true, true)))
                return 2;
            if (cat_.beziers) {
                BezierD curve{{c[0], c[1], c[2], c[3]}};
                std::vector<PointD> samples(65);
                PointD weighted[4];
                // The weighting does not depend on the curve parameter, so it is done once before
                // the 65 evaluations.
                WeightBezierControlPoints(4, curve.p, weighted);
                for (int k = 0; k <= 64; ++k)
                    EvaluateWeightedBezier(4, weighted, &samples[size_t(k)], k / 64.0);
                if (NearChords(pick_, samples, d_, &at)) return curveHit(at) ? 3 : 0;
            }
        } else if (IsLineFamily(type)) {
            if (cat_.nodes && (nodeHit(r.x1, r.y1, false, false) || nodeHit(r.x2, r.y2, false, false)))
                return 2;
            if (cat_.lines && SegmentDistance(pick_, {r.x1, r.y1}, {r.x2, r.y2}, &at) <= d_)
                return curveHit(at) ? 3 : 0;
        } else if (type == kVectorPoint) {
            if (cat_.nodes && !Dragging() && nodeHit(r.x1, r.y1, false, false)) return 2;
        }
        // Together with the loop's own step this passes over the second record, which has been
        // used already.
        if (twoRecord) p += kRecord;
    }
    return 0;
}

// Unlike Search, which only reports, a hit here updates the state and draws the mark and tip
// itself. Strings are tried in table order, and for each one the anchor comes before the box.
bool Highlight::SearchTexts() {
    for (int i = 0; i <= TextStrings.TextStringLast && i < int(TextStrings.TextStringTable.size()); ++i) {
        const TextStringRecord& t = TextStrings.TextStringTable[size_t(i)];
        if (t.Length <= 0) continue;
        if (DrawColourFilter.DrawColorIndex != -1 && s_.SnapTool != kSnapToolRecolour) {
            const gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
            if (t.Red != gdi::GetRValue(c) || t.Green != gdi::GetGValue(c) || t.Blue != gdi::GetBValue(c))
                continue;
        }
        if (cat_.anchors && Accepts(t.BoxLeft, t.OriginY)) {
            // The anchor is shown as an ordinary square node, so later calls keep or erase it
            // through the node branch of Run.
            node_ = {t.BoxLeft, t.OriginY};
            nodeCircle_ = nodeControl_ = false;
            s_.NodeShown = 1;
            s_.Node = node_;
            s_.NodeIsCircle = 0;
            s_.NodeIsControl = 0;
            NodeMark(node_, false);
            Tip(NodeInfoText(), kInfoBackground);
            return true;
        }
        if (cat_.textBoxes && InTextBox(t, i, &s_.TextCorners)) {
            s_.TextBoxShown = 1;
            s_.TextIndex = i;
            TextBoxMark();
            Tip(TextStringInfoText(i), kInfoBackground);
            return true;
        }
    }
    return false;
}

// Counts the edges crossed by a ray to the right of p. For the square from (0, 0) to (10, 10) and
// p = (4, 5) only the right edge counts, so p is inside. The first comparison also rules out level
// edges, so the division never meets equal heights. An empty ring gives false.
bool ContainsEvenOdd(const std::vector<PointD>& ring, PointD p) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const PointD a = ring[i], b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
            inside = !inside;
    }
    return inside;
}

double RingArea(const std::vector<PointD>& ring) {
    double sum = 0;
    // The sum of cross products is twice the signed area, and the absolute value makes the
    // direction of drawing irrelevant: a 10 by 10 square sums to 200 and gives 100.
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        sum += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return std::abs(sum) / 2;
}

bool Highlight::SearchRegions() {
    double bestArea = -1;
    int64_t bestPosition = -1;
    std::vector<PointD> bestRing;
    double bestRadius = 0;
    VectorRecord r;
    for (int64_t p = 0; Read(p, &r); p += kRecord) {
        if (r.part != 1) continue;
        std::vector<PointD> ring;
        double area = -1, radius = 0;
        if (r.type == kVectorCircleSolid) {
            const double h = (r.x2 - r.x1) / 2;
            const PointD centre{r.x1 + h, r.y1 + h};
            if (std::hypot(pick_.x - centre.x, pick_.y - centre.y) > h) continue;
            // A circle is stored as a ring holding just its centre, with the radius beside it. Run
            // recognises it later by the size of 1, and the area set here makes the polygon test
            // below pass it by.
            ring = {centre};
            radius = h;
            area = h * h * kProgramPi;
        } else if (r.type == kVectorPolygonSolid) {
            VectorRecord c = r;
            int64_t q = p;
            do {
                // Records of no length add no corner. Only start points are collected, as the ring
                // tests join the last point to the first.
                if (!(std::abs(c.x1 - c.x2) < 1e-7 && std::abs(c.y1 - c.y2) < 1e-7) &&
                    int(ring.size()) < kMaxRegionPoints)
                    ring.push_back({c.x1, c.y1});
                q += kRecord;
            } while (Read(q, &c) && c.type == kVectorPolygonSolid && c.part != 1);
        } else if (r.type == kVectorPolyBezierSolid && r.polyPieces == 1) {
            VectorRecord a = r, b;
            int64_t q = p;
            bool firstPiece = true;
            while (a.type == kVectorPolyBezierSolid && a.part == 1 && (firstPiece || a.polyPieces == 0) &&
                   Read(q + kRecord, &b)) {
                if (!(std::abs(a.x1 - a.x2) < 1e-7 && std::abs(a.y1 - a.y2) < 1e-7)) {
                    BezierD curve{{{a.x1, a.y1}, {a.x2, a.y2}, {b.x1, b.y1}, {b.x2, b.y2}}};
                    PointD pts[7];
                    CollectBezierChordPoints(&curve, 6, pts);
                    // All seven points are taken, so a join between touching pieces appears twice.
                    // The edge of no length this makes crosses no ray and adds nothing to the
                    // area.
                    for (const PointD& pt : pts)
                        if (int(ring.size()) < kMaxRegionPoints) ring.push_back(pt);
                }
                q += 2 * kRecord;
                firstPiece = false;
                if (!Read(q, &a)) break;
            }
        } else {
            continue;
        }
        if (area < 0) {
            // Fewer than three points enclose nothing.
            if (ring.size() < 3 || !ContainsEvenOdd(ring, pick_)) continue;
            area = RingArea(ring);
        }
        // The smallest region wins, so a shape lying inside a larger filled one can be picked. Of
        // equal areas the first in the file stays.
        if (bestArea < 0 || area < bestArea) {
            bestArea = area, bestPosition = p, bestRing = ring, bestRadius = radius;
        }
    }
    if (bestPosition < 0) return false;
    s_.RegionShown = 1;
    s_.RegionPosition = bestPosition;
    s_.Region = bestRing;
    s_.RegionRadius = bestRadius;
    RegionMark(bestPosition);
    Tip(EntityInfoText(bestPosition), kInfoBackground);
    return true;
}

// Works in a fixed order: set up the DC, decide for each shown mark whether it stays or is erased,
// search only if no node, curve or text box was kept, then undo the setup. A region that stays
// does not stop the search, because nodes, curves and texts inside it take precedence.
int Highlight::Run(ui::WindowHandle, int reset) {
    // Captured before the DC is switched to device mapping, because the same object gives the
    // mapping back at the end.
    mapping_ = ViewMappingOf(dc_);
    view::SetDeviceMapping(dc_);
    // Inverting makes drawing and erasing the same operation. With this mix the pen's colour has
    // no effect on the pixels; its dot pattern does.
    const int oldRop = gdi::SetROP2(dc_, gdi::R2_NOT);
    const int oldBk = gdi::SetBkMode(dc_, gdi::TRANSPARENT);
    dotted_ = gdi::CreatePen(gdi::PS_DOT, 1, gdi::Rgb(160, 160, 160));
    grey_ = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(128, 128, 128));
    const gdi::GdiObject oldPen = gdi::SelectObject(dc_, dotted_);
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
    const bool cursorTaken = ToolCursor.CursorMarkDrawn == 1 && ToolCursor.CursorMarkHiddenByCapture == 0 &&
                             ToolCursor.Window.value != 0;
    // The cursor mark is taken off before any highlight changes and put back when everything is
    // drawn.
    if (cursorTaken) HideCursorMark(ToolCursor.Window);
    const int64_t savedPosition = TellVectorWorkFile();

    int result = kSnapNothing;
    bool kept = false;
    // Keep or erase what is shown.
    if (s_.NodeShown == 1) {
        if (reset == 0 && Accepts(s_.Node.x, s_.Node.y)) {
            kept = true;
            result = kSnapNode;
        } else {
            NodeMark(s_.Node, s_.NodeIsCircle == 1);
            s_.NodeShown = 0;
        }
    }
    if (s_.EntityShown == 1) {
        // What is tested is the point where the curve was found, not the curve. Moving along it by
        // more than the grab distance erases the highlight, and the search below then finds the
        // curve again with a new reference point.
        if (reset == 0 && Accepts(s_.EntityReference.x, s_.EntityReference.y)) {
            kept = true;
            result = kSnapCurve;
        } else {
            CurveMark(s_.EntityPosition, s_.EntityFirstPosition);
            s_.EntityShown = 0;
        }
    }
    if (s_.TextBoxShown == 1) {
        // The table may have become shorter since the box was shown. A missing string counts as
        // left, and the box is erased from its stored corners.
        const TextStringRecord* t =
            s_.TextIndex >= 0 && s_.TextIndex < int(TextStrings.TextStringTable.size())
                ? &TextStrings.TextStringTable[size_t(s_.TextIndex)]
                : nullptr;
        const bool inBox = t && InTextBox(*t, s_.TextIndex, nullptr);
        if (reset == 0 && inBox) {
            kept = true;
            result = kSnapTextBox;
        } else {
            TextBoxMark();
            s_.TextBoxShown = 0;
        }
    }
    if (s_.RegionShown == 1) {
        // Tested on the stored ring, without reading the file again: a single point means a
        // circle, and a ring of two points or none counts as left.
        bool inside;
        if (s_.Region.size() == 1)
            inside = std::hypot(pick_.x - s_.Region[0].x, pick_.y - s_.Region[0].y) <= s_.RegionRadius;
        else
            inside = s_.Region.size() >= 3 && ContainsEvenOdd(s_.Region, pick_);
        if (reset == 1 || !inside) {
            RegionMark(s_.RegionPosition);
            s_.RegionShown = 0;
        } else if (!kept) {
            // Brings the region's text back after a node or curve inside it has been left; a hit
            // in the search below replaces it.
            Tip(EntityInfoText(s_.RegionPosition), kInfoBackground);
        }
    }
    if (reset == 1) {
        HideTip();
        result = kSnapErased;
    } else if (kept) {
        // The tooltip follows the drag state.
        const gdi::ColorRef wanted = Dragging() ? kSnapBackground : kInfoBackground;
        // The background shows which text is up, so the tip is rebuilt only when a drag has
        // started or ended since. A kept text box keeps its tip as it is.
        if (s_.TipVisible == 1 && s_.TipBackground != wanted) {
            if (result == kSnapNode)
                Tip(NodeInfoText(), wanted);
            else if (result == kSnapCurve)
                Tip(Dragging() ? SnapInfoText(s_.EntityFirstPosition)
                               : EntityInfoText(s_.EntityFirstPosition),
                    wanted);
        }
    } else {
        int64_t hit = -1, first = -1;
        // Search's return values 2 and 3 are compared directly with kSnapNode and kSnapCurve, so
        // the numbers and the constants must stay equal.
        int found = Search(&hit, &first);
        // During a drag, round middle marks and control points are no snap targets. The hit is
        // dropped and the search is not resumed, so such a node hides anything later in the file.
        if (found == kSnapNode && Dragging() && (nodeCircle_ || nodeControl_)) found = kSnapNothing;
        if (found == kSnapNode) {
            s_.NodeShown = 1;
            s_.Node = node_;
            s_.NodeIsCircle = nodeCircle_ ? 1 : 0;
            s_.NodeIsControl = nodeControl_ ? 1 : 0;
            NodeMark(node_, nodeCircle_);
            if (!Dragging()) Tip(NodeInfoText(), kInfoBackground);
            result = kSnapNode;
        } else if (found == kSnapCurve) {
            // A curve replaces a region highlight, which has to be erased before its flag is
            // cleared. A node leaves the region standing beneath it.
            if (s_.RegionShown == 1) {
                RegionMark(s_.RegionPosition);
                s_.RegionShown = 0;
            }
            s_.EntityShown = 1;
            s_.EntityPosition = hit;
            s_.EntityFirstPosition = first;
            s_.EntityReference = reference_;
            CurveMark(hit, first);
            if (Dragging())
                Tip(SnapInfoText(first), kSnapBackground);
            else
                Tip(EntityInfoText(first), kInfoBackground);
            result = kSnapCurve;
        } else if (!Dragging() && AreaMark.OcrDisplayMode == 1 && SearchTexts()) {
            // A shown text box that was not kept has been erased above, so the flag can only be
            // set by the search just made; otherwise the hit was an anchor.
            result = s_.TextBoxShown == 1 ? kSnapTextBox : kSnapNode;
            if (s_.TextBoxShown == 1 && s_.RegionShown == 1) {
                RegionMark(s_.RegionPosition);
                s_.RegionShown = 0;
            }
        } else if (!Dragging() && s_.RegionShown == 0 && SearchRegions()) {
            // A new region is looked for only when none is shown. As long as the cursor stays
            // inside the present one, that one remains.
            result = kSnapRegion;
        } else if (s_.RegionShown == 1) {
            result = kSnapRegion;
        } else {
            s_.Region.clear();
            HideTip();
        }
    }

    // Everything is put back for the caller: file position, pen, brush, background mode, mix and
    // mapping. The pens must be deselected before they are deleted.
    SeekVectorWorkFile(savedPosition);
    gdi::SelectObject(dc_, oldPen);
    gdi::SelectObject(dc_, oldBrush);
    gdi::DeleteObject(dotted_);
    gdi::DeleteObject(grey_);
    gdi::SetBkMode(dc_, oldBk);
    gdi::SetROP2(dc_, oldRop);
    mapping_.Apply(dc_);
    if (cursorTaken) {
        ShowCursorMark(ToolCursor.Window);
        ToolCursor.CursorMarkHiddenByCapture = 0;
    }
    return result;
}

} // namespace

int HighlightSnapEntity(ui::WindowHandle window, gdi::DcHandle dc, double x1, double y1, double x2, double y2,
                        int reset) {
    SnapHighlightStateRecord& s = SnapHighlightState;
    if (!dc || !VectorWorkFileOpen()) return kSnapInactive;
    if (s.EntityInfoActive == 0) return kSnapInactive;
    if (PainterHooks.ViewShowsRasterOnly && PainterHooks.ViewShowsRasterOnly() == 1) return kSnapInactive;
    // While a control point is being dragged its mark is left alone: nothing is tested, erased or
    // searched.
    if (s.GrabPointDragging == 1 && s.NodeShown == 1 && s.NodeIsControl == 1) return kSnapInactive;
    const bool shown = s.NodeShown == 1 || s.EntityShown == 1 || s.TextBoxShown == 1 || s.RegionShown == 1;
    // A reset with nothing on screen has nothing to undo.
    if (reset == 1 && !shown) return kSnapInactive;
    // The flags are dropped without drawing anything. Erasing here would invert pixels, so this is
    // for a state whose marks are no longer to be undone. The pending flag is cleared as well, and
    // the next call searches afresh.
    if (s.SnapStateResetPending == 1) {
        s.NodeShown = s.EntityShown = s.TextBoxShown = s.RegionShown = 0;
        s.Region.clear();
        if (s.TipVisible == 1 && PainterHooks.ShowTrackingTip) PainterHooks.ShowTrackingTip("", 0, 0, 0);
        s.TipVisible = 0;
        s.SnapStateResetPending = 0;
        RefreshCursorPosition();
        return kSnapInactive;
    }
    Highlight highlight(dc, x1, y1, x2, y2);
    return highlight.Run(window, reset);
}

// Follows the same record walk as Highlight::DrawOutlineWith, but leaves pen, brush and mix to the
// caller, so under an inverting mix a second call erases the outline. The shared record buffer,
// the file position and the view mapping are restored. Gives 0 for a type it handles, and -1 for
// any other type or an unreadable record.
int DrawEntityOutline(ui::WindowHandle, gdi::DcHandle dc, int64_t position, int* drawn) {
    const VectorRecord saved = VectorStore.VectorRecordBuffer;
    const int64_t savedPosition = TellVectorWorkFile();
    const view::DeviceMapping mapping = ViewMappingOf(dc);
    view::SetDeviceMapping(dc);
    int flag = 0;
    // Drawn on the caller's pen and mix.
    VectorRecord first;
    int result = -1;
    if (Read(position, &first)) {
        view::SetDeviceMapping(dc);
        auto device = [&](double x, double y) {
            const PointD c = mapping.ToClient(x, y);
            return gdi::Point{view::DeviceInt(c.x) + ToolCursor.ToolPixelOffset,
                              view::DeviceInt(c.y) + ToolCursor.ToolPixelOffset};
        };
        if (IsChainType(first.type) || IsArcPiece(first) || first.type == kVectorCircleSolid ||
            ((first.type == kVectorPolyBezier || first.type == kVectorPolyBezierSolid) &&
             first.polyPieces == 1)) {
            // Set as soon as the type is accepted, before the first piece is drawn, so it says
            // that this function took charge of the entity and not how many pieces came out.
            flag = 1;
            result = 0;
            int64_t p = position;
            VectorRecord r = first, second;
            if (first.type == kVectorCircleSolid) {
                const gdi::Point a = device(r.x1, r.y1), b = device(r.x2, r.y2);
                gdi::Ellipse(dc, a.x, a.y, b.x, b.y);
            } else if (first.type == kVectorPolyBezier || first.type == kVectorPolyBezierSolid) {
                bool firstPiece = true;
                while (r.type == first.type && r.part == 1 && (firstPiece || r.polyPieces == 0) &&
                       Read(p + kRecord, &second)) {
                    gdi::Point c[4] = {device(r.x1, r.y1), device(r.x2, r.y2), device(second.x1, second.y1),
                                       device(second.x2, second.y2)};
                    gdi::PolyBezier(dc, c, 4);
                    p += 2 * kRecord;
                    firstPiece = false;
                    if (!Read(p, &r)) break;
                }
            } else {
                bool head = true;
                // Straight pieces advance by one record and arc pieces by two; the head of the
                // next entity or a type that forms no chain ends the walk. A change to these rules
                // belongs in Highlight::DrawOutlineWith too, or the two outlines will differ.
                while (true) {
                    if (IsArcPiece(r)) {
                        if (!Read(p + kRecord, &second)) break;
                        const int grab = ApplicationDefaults.ShowGrabLines;
                        ApplicationDefaults.ShowGrabLines = 0;
                        view::DrawArcAsBezierWith(dc, mapping, r.x1, r.y1, r.x2, second.x1, second.y1,
                                                  second.x2, second.y2);
                        ApplicationDefaults.ShowGrabLines = grab;
                        p += 2 * kRecord;
                    } else {
                        if (!head && r.part == 1) break;
                        if (r.type > 0) {
                            const gdi::Point a = device(r.x1, r.y1), b = device(r.x2, r.y2);
                            gdi::MoveToEx(dc, a.x, a.y, nullptr);
                            gdi::LineTo(dc, b.x, b.y);
                        }
                        p += kRecord;
                    }
                    head = false;
                    if (!Read(p, &r)) break;
                    if (r.part == 1 && !IsArcPiece(r)) break;
                    if (!IsArcPiece(r) && !IsChainType(std::abs(r.type))) break;
                }
            }
        }
    }
    mapping.Apply(dc);
    // drawn may be null when the caller needs only the return value.
    if (drawn) *drawn = flag;
    VectorStore.VectorRecordBuffer = saved;
    SeekVectorWorkFile(savedPosition);
    return result;
}

// Draws the other members of the entity's group with the caller's pen and mix, and returns the
// group number. For a type without group drawing, or a record with groupStart set, the number
// comes back and the DC is not touched.
int DrawEntityGroup(ui::WindowHandle, gdi::DcHandle dc, int64_t position) {
    const int64_t savedPosition = TellVectorWorkFile();
    VectorRecord r;
    if (!Read(position, &r)) return 0;
    int group = r.groupId;
    if ((r.type == kVectorHatchLine || r.type == kVectorPolygonSolid) && r.groupId != 0 &&
        r.groupStart == 0) {
        const view::DeviceMapping mapping = ViewMappingOf(dc);
        view::SetDeviceMapping(dc);
        // Finds where the entity's own records end, so that a solid polygon is left out with all
        // its edges and not just the first; a hatch line is a single record.
        int64_t ownEnd = position + kRecord;
        VectorRecord c;
        if (r.type == kVectorPolygonSolid)
            while (Read(ownEnd, &c) && c.type == kVectorPolygonSolid && c.part != 1)
                ownEnd += kRecord;
        for (int64_t p = 0; Read(p, &c); p += kRecord) {
            if (p >= position && p < ownEnd) continue;
            if ((c.type != kVectorHatchLine && c.type != kVectorPolygonSolid) || c.groupId != group) continue;
            const PointD a = mapping.ToClient(c.x1, c.y1), b = mapping.ToClient(c.x2, c.y2);
            gdi::MoveToEx(dc, view::DeviceInt(a.x), view::DeviceInt(a.y), nullptr);
            gdi::LineTo(dc, view::DeviceInt(b.x), view::DeviceInt(b.y));
        }
        mapping.Apply(dc);
    }
    SeekVectorWorkFile(savedPosition);
    return group;
}
