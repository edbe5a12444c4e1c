// The shared walk of the picture writers: skipping, the rectangle test, the pen cache and the type
// colours, and the gathering of the records that make one entity.
#include "vector_formats/drawing_walk.h"

#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "services/services.h"
#include "vector_formats/dxf_common.h"

#include <algorithm>
#include <cmath>

namespace gdi = platform::gdi;

namespace {

// 0xC48060 becomes red 0xC4, green 0x80 and blue 0x60. Going through gdi::Rgb leaves the channel
// order of ColorRef to that function.
constexpr gdi::ColorRef Hex(uint32_t rrggbb) {
    return gdi::Rgb(uint8_t(rrggbb >> 16), uint8_t(rrggbb >> 8), uint8_t(rrggbb));
}

int StyleOfType(int type) {
    switch (type) {
    case kVectorDashLine:
        return kPenDash;
    case kVectorDashDotLine:
        return kPenDashDot;
    case kVectorDotLine:
        return kPenDot;
    default:
        return kPenSolid;
    }
}

bool IsSolidType(int type) {
    return type == kVectorCircleSolid || type == kVectorPolygonSolid;
}

// Beyond one side of the rectangle with both points: nothing of the record can show.
bool OutsideRectangle(const VectorRecord& r, const DrawingWalkOptions& o) {
    // Both ends must lie beyond the same side. With a rectangle from 0 to 99, a line from (-5, 50)
    // to (50, -5) stays because each end is beyond a different side. The far sides have one unit
    // of slack: 100 is still in, 100.5 is out.
    return (r.y1 < o.y0 && r.y2 < o.y0) || (r.y1 > o.y1 + 1 && r.y2 > o.y1 + 1) || (r.x1 < o.x0 && r.x2 < o.x0) ||
           (r.x1 > o.x1 + 1 && r.x2 > o.x1 + 1);
}

// Circle and arc records hold the radius in x2, so the two-point test would compare a length with
// a side. Draw tests arcs by centre and radius once it has both their records.
bool ExemptFromRectangle(int type) {
    return type == kVectorCircle || type == kVectorArc || type == kVectorBezier || type == kVectorCircleSolid ||
           type == kVectorPolygonSolid;
}

// What the own pen was last made from. The start values match no record that reaches the
// comparison, since such a record has a red of 0 or more or a width above 1, so the first one
// always makes a pen.
struct PenCache {
    int red = -1, green = -1, blue = -1;
    double width = -1;
    int mark = -1, style = -1, solidity = -1;
    bool operator==(const PenCache&) const = default;
};

// Walks the records once, then the text strings, and hands each entity to the sink. Run picks the
// first record of an entity, OwnPen brings its pen up to date, and Draw selects pen and brush and
// takes the entity's further records from the same cursor, so that Run goes on at the next entity.
// Records have to be read in stored order for this to work.
class Walker {
  public:
    Walker(DrawingSink& sink, const DrawingWalkOptions& o) : sink_(sink), o_(o) {}

    int Run() {
        RecordCursor cursor;
        VectorRecord r;
        while (cursor.Next(r)) {
            const int type = r.type;
            // Deletion negates a record's type, so the first test leaves deleted records out.
            if (type <= 0 || (type >= 40 && type <= 43)) continue;
            // Draw takes the second record of an arc or curve together with the first; one met
            // here has no first record that claimed it.
            if ((type == kVectorArc || type == kVectorBezier) && r.part >= 2) continue;
            // Continuations are taken by the entity they belong to; one left over belongs to an
            // entity that was left out.
            if (r.part >= 2 && (type == kVectorPolyline || type == kVectorPolygon ||
                                type == kVectorPolygonTemplate || type == kVectorPolygonSolid ||
                                type == kVectorPolyBezier || type == kVectorPolyBezierSolid))
                continue;
            if (!ExemptFromRectangle(type) && OutsideRectangle(r, o_)) continue;
            // Comes before Draw, which may select own_ as the entity's pen.
            OwnPen(r);
            // A sink cannot count on a drawing call after this one: an arc without its second
            // record, for example, begins and then draws nothing.
            sink_.BeginEntity(r);
            Draw(cursor, r);
        }
        // The rings past the table's end are left out of the file: said, so the save is not
        // taken for the whole drawing.
        if (cutPolygons_ > 0)
            ShowMessage(FormatMessage(
                            "%zu filled polygon%s more than %zu rings; the rings past the %zuth were "
                            "not written",
                            cutPolygons_, cutPolygons_ == 1 ? " has" : "s have", o_.ringLimit, o_.ringLimit),
                        "Vector File Warning");
        return Texts();
    }

  private:
    void OwnPen(const VectorRecord& r) {
        // A record with a negative red and a width of at most 1 brings no pen of its own and is
        // drawn with the one the last such record left.
        if (!(r.red >= 0 || r.width > 1.0)) return;
        const PenCache key{r.red, r.green, r.blue, r.width, r.mark, StyleOfType(r.type), IsSolidType(r.type) ? 0 : 1};
        if (key == cache_) return;
        cache_ = key;
        own_.style = key.style;
        own_.width = o_.includeWidths ? int(RoundHalfAway(r.width)) : 0;
        own_.colour = gdi::Rgb(uint8_t(r.red), uint8_t(r.green), uint8_t(r.blue));
        ownBrush_ = {false, own_.colour};
    }

    // The pen of a type in the type-colour mode (all of width 0).
    static DrawPen TypePen(uint32_t rrggbb, int style = kPenSolid) { return DrawPen{style, 0, Hex(rrggbb)}; }

    void Select(DrawPen pen, DrawBrush brush) { sink_.Select(pen, brush); }

    // Pen and brush of an entity: the own ones, or the type's.
    void Choose(int type, const VectorRecord& r) {
        const DrawBrush none{true, 0};
        const DrawBrush green{false, Hex(0x00FF00)};
        const DrawPen black = TypePen(0x000000);
        // Own colours: only the template has a fixed pen. With polygonOutlines set, solid
        // polygons, solid circles and both kinds of curve chain get a black outline, while the
        // fill keeps the record's colour.
        if (!o_.typeColours) {
            switch (type) {
            case kVectorCircleSolid:
            case kVectorPolygonSolid:
            case kVectorPolyBezierSolid:
                return Select(o_.polygonOutlines ? black : own_, ownBrush_);
            case kVectorPolyBezier:
                return Select(o_.polygonOutlines ? black : own_, none);
            case kVectorPolygonTemplate:
                return Select(TypePen(0xA0A0A0, kPenDot), none);
            default:
                return Select(own_, none);
            }
        }
        switch (type) {
        case kVectorLine:
        case kVectorPoint:
            return Select(TypePen(0xFF0000), none);
        case kVectorCircle:
            return Select(TypePen(0x0000FF), none);
        case kVectorArc:
            // Arcs come in two colours, chosen by y2 of the first record, which is not a
            // coordinate of the arc drawn here.
            return Select(TypePen(r.y2 != 0 ? 0x52A652 : 0xFF00FF), none);
        case kVectorPolyline:
        case kVectorPolygon:
            return Select(TypePen(0x00FF00), none);
        case kVectorPolygonTemplate:
            return Select(TypePen(0xA0A0A0, kPenDot), none);
        case kVectorBezier:
            return Select(TypePen(0x00A0FF), none);
        case kVectorArrowLine1:
        case kVectorArrowLine2:
        case kVectorArrowLine3:
            return Select(TypePen(0x808080), none);
        case kVectorDashLine:
        case kVectorDashDotLine:
        case kVectorDotLine:
            // The three broken line types share black and are told apart by their pen style alone.
            return Select(TypePen(0x000000, StyleOfType(type)), none);
        case kVectorHatchLine:
            return Select(TypePen(0xC48060), none);
        case kVectorCircleSolid:
        case kVectorPolygonSolid:
            return Select(o_.polygonOutlines ? black : TypePen(0x00FF00), green);
        case kVectorPolyBezier:
            return Select(o_.polygonOutlines ? black : TypePen(0x00A0FF), none);
        case kVectorPolyBezierSolid:
            return Select(o_.polygonOutlines ? black : TypePen(0x00A0FF), green);
        default:
            return Select(own_, none);
        }
    }

    // The record r must be the one the cursor has just returned, because the cases for entities of
    // several records read on from there.
    void Draw(RecordCursor& cursor, const VectorRecord& r) {
        const int type = r.type;
        switch (type) {
        case kVectorLine:
        case kVectorDashLine:
        case kVectorDashDotLine:
        case kVectorDotLine:
        case kVectorHatchLine:
            Choose(type, r);
            sink_.Line({r.x1, r.y1}, {r.x2, r.y2});
            return;
        case kVectorPoint:
            Choose(type, r);
            sink_.Cross({r.x1, r.y1});
            return;
        case kVectorArrowLine1:
        case kVectorArrowLine2:
        case kVectorArrowLine3: {
            Choose(type, r);
            sink_.Line({r.x1, r.y1}, {r.x2, r.y2});
            // ArrowHeadLines appends, so the last arrow's points have to go first. It gives two
            // points per line: a head at both ends makes six lines from twelve points.
            lines_.clear();
            ArrowHeadLines({r.x1, r.y1}, {r.x2, r.y2}, type, 24.0, &lines_);
            for (size_t i = 0; i + 1 < lines_.size(); i += 2)
                sink_.Line(lines_[i], lines_[i + 1]);
            return;
        }
        case kVectorPolyline:
        case kVectorPolygon:
        case kVectorPolygonTemplate:
            // Run has already dropped parts of 2 and above; this stops the parts below 1.
            if (r.part != 1) return;
            if (type == kVectorPolygonTemplate && !o_.drawTemplates) {
                SkipContinuations(cursor);
                return;
            }
            Choose(type, r);
            return Poly(cursor, r);
        case kVectorPolygonSolid:
            if (r.part != 1) return;
            Choose(type, r);
            return Solid(cursor, r);
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            // A chain starts with polyPieces 1. A record with part 1 and polyPieces 0 is a later
            // piece that PolyBezier takes, and is not drawn by itself.
            if (r.part != 1 || r.polyPieces != 1) return;
            Choose(type, r);
            return PolyBezier(cursor, r);
        case kVectorBezier: {
            VectorRecord second;
            if (!TakePairSecond(cursor, r, second)) return;
            Choose(type, r);
            PointD controls[4];
            BezierControlPoints(r, second, controls);
            sink_.Bezier(controls);
            return;
        }
        case kVectorCircle:
        case kVectorCircleSolid: {
            Choose(type, r);
            // Only an outline circle can be a shape circle; a solid one goes to Circle whatever
            // its polyPieces.
            if (type == kVectorCircle && r.polyPieces == 1)
                sink_.ShapeCircle(r.x1, r.y1, r.x2);
            else
                sink_.Circle(r.x1, r.y1, r.x2);
            return;
        }
        case kVectorArc: {
            VectorRecord second;
            if (!TakeArcSecond(cursor, r, second)) return;
            const double cx = r.x1, cy = r.y1, radius = r.x2;
            // Tests the whole circle, not the piece drawn. With the left side at 0, a centre at
            // -30 with radius 20 reaches -10 and is left out; with radius 40 it reaches 10 and is
            // kept. The second record has been taken by now, so a rejected arc leaves nothing
            // behind.
            if (cx + radius < o_.x0 || cx - radius > o_.x1 + 1 || cy + radius < o_.y0 || cy - radius > o_.y1 + 1)
                return;
            Choose(type, r);
            sink_.Arc({cx, cy}, radius, {second.x1, second.y1}, {second.x2, second.y2});
            return;
        }
        default:
            return;
        }
    }

    static void SkipContinuations(RecordCursor& cursor) {
        VectorRecord next;
        // Looks before it reads: the first record that is not part 2 belongs to the next entity
        // and must stay for Run.
        while (cursor.Peek(next) && next.part == 2)
            cursor.Next(next);
    }

    // A POLYLINE, POLYGON or template: the first point of every record that moves on, then the
    // last record's end. An arc inside a polyline is drawn as an arc, and the line goes on after it.
    void Poly(RecordCursor& cursor, const VectorRecord& first) {
        points_.clear();
        VectorRecord r = first, last;
        bool any = false;
        // Ends the run of points gathered so far. The records give only their start points, so the
        // end of the last one is added here. Edges (0,0)-(10,0), (10,0)-(10,10) and (10,10)-(0,0)
        // give four points, the last equal to the first. Fewer than two points draw nothing.
        auto flush = [&] {
            if (any) points_.push_back({last.x2, last.y2});
            if (points_.size() >= 2) {
                if (first.type == kVectorPolyline)
                    sink_.Polyline(points_);
                else
                    sink_.Polygon(points_);
            }
            points_.clear();
            any = false;
        };
        for (;;) {
            // Deleted and zero-length records add no point, nor does one that starts where the
            // last point already is.
            if (r.type > 0 && !SamePoints(r) &&
                (points_.empty() || points_.back().x != r.x1 || points_.back().y != r.y1)) {
                points_.push_back({r.x1, r.y1});
                last = r;
                any = true;
            }
            VectorRecord next;
            if (!cursor.Peek(next)) break;
            if (first.type == kVectorPolyline && IsArcPiece(next)) {
                cursor.Next(next);
                VectorRecord second;
                if (TakeArcSecond(cursor, next, second)) {
                    // The line up to the arc goes out first, which keeps the sink's order that of
                    // the records. The arc is drawn with the pen chosen for the polyline.
                    flush();
                    sink_.Arc({next.x1, next.y1}, next.x2, {second.x1, second.y1}, {second.x2, second.y2});
                }
                // Only a part 2 record carries the polyline on after the arc; anything else is
                // left unread for Run.
                if (!cursor.Peek(r) || r.part != 2) break;
                cursor.Next(r);
                continue;
            }
            if (next.part != 2) break;
            cursor.Next(r);
        }
        flush();
    }

    // Gathers all rings in points_, one after another, with the vertex count of each in rings_.
    // Only start points are stored, so a ring is not closed by a repeated first vertex.
    void Solid(RecordCursor& cursor, const VectorRecord& first) {
        points_.clear();
        rings_.clear();
        const bool multi = first.polyPieces >= 1;
        size_t ringStart = 0;
        bool dropping = false;
        // Cuts a ring that is too short back out of points_, so that the counts in rings_ always
        // add up to the points. After a ring of 4, one of 2 is removed and the next starts at 4
        // again.
        auto closeRing = [&] {
            const size_t n = points_.size() - ringStart;
            // A ring of fewer than three vertices encloses nothing.
            if (n >= 3)
                rings_.push_back(uint32_t(n));
            else
                points_.resize(ringStart);
            ringStart = points_.size();
        };
        auto add = [&](const VectorRecord& r) {
            if (dropping) return;
            // Compares within the current ring only: a new ring may start on the last vertex of
            // the ring before it.
            if (points_.size() > ringStart) {
                const PointD& p = points_.back();
                if (std::fabs(p.x - r.x1) < 1e-7 && std::fabs(p.y - r.y1) < 1e-7) return;
            }
            points_.push_back({r.x1, r.y1});
        };
        add(first);
        VectorRecord r;
        while (cursor.Peek(r) && r.part == 2) {
            cursor.Next(r);
            if (r.type <= 0) continue;
            if (multi && r.polyPieces >= 1 && !dropping) {
                closeRing();
                // With a limit of 2, the start of a third contour closes the second ring and
                // begins the dropping. The remaining records are still read, so the cursor ends
                // behind the polygon, and the polygon is counted once.
                if (rings_.size() >= o_.ringLimit) {
                    dropping = true;
                    ++cutPolygons_;
                }
            }
            add(r);
        }
        if (!dropping) closeRing();
        if (rings_.empty()) return;
        // Under winding fill the direction of a ring decides what is filled, so those rings keep
        // theirs.
        if (multi && first.windingFill != 1) OrientRings();
        sink_.SolidPolygon(points_, rings_, multi, first.windingFill == 1);
    }

    // Turns each ring of an even-odd polygon against the ring it lies in (by how many rings hold
    // its first vertex), so a reader that fills by winding still leaves the holes open.
    void OrientRings() {
        // Offsets of the rings in points_, with the end as an extra entry: rings of 4 and 3
        // vertices give 0, 4, 7.
        std::vector<size_t> starts(rings_.size() + 1, 0);
        for (size_t k = 0; k < rings_.size(); ++k)
            starts[k + 1] = starts[k] + rings_[k];
        // Counts the edges crossed to the right of p; an odd count means inside. Each edge
        // includes its lower y and excludes its upper one, so a vertex level with p is not counted
        // twice, and horizontal edges never reach the division.
        auto holds = [&](size_t k, PointD p) {
            bool inside = false;
            for (size_t i = starts[k], j = starts[k + 1] - 1; i < starts[k + 1]; j = i++) {
                const PointD a = points_[j], b = points_[i];
                if ((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y))
                    if (a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x) inside = !inside;
            }
            return inside;
        };
        for (size_t k = 0; k < rings_.size(); ++k) {
            // Twice the signed area. The square (0,0), (10,0), (10,10), (0,10) gives 200.
            double area = 0;
            for (size_t i = starts[k], j = starts[k + 1] - 1; i < starts[k + 1]; j = i++)
                area += points_[j].x * points_[i].y - points_[i].x * points_[j].y;
            int depth = 0;
            for (size_t other = 0; other < rings_.size(); ++other)
                if (other != k && holds(other, points_[starts[k]])) ++depth;
            // Rings at an even depth end up with a positive area and those at an odd depth with a
            // negative one. A hole stored in the same direction as the outer ring has depth 1 and
            // a positive area, so it is reversed.
            if ((area < 0) != (depth % 2 == 1))
                std::reverse(points_.begin() + std::ptrdiff_t(starts[k]), points_.begin() + std::ptrdiff_t(starts[k + 1]));
        }
    }

    void PolyBezier(RecordCursor& cursor, const VectorRecord& first) {
        points_.clear();
        VectorRecord a = first, b;
        points_.push_back({a.x1, a.y1});
        for (;;) {
            // A piece without its second record ends the chain; the whole pieces before it are
            // still drawn.
            if (!TakePairSecond(cursor, a, b)) break;
            // Each piece adds two control points and its end, as its start is taken to be the end
            // before it. Two pieces make 1 + 2 * 3 = 7 points.
            points_.push_back({a.x2, a.y2});
            points_.push_back({b.x1, b.y1});
            points_.push_back({b.x2, b.y2});
            VectorRecord next;
            // A record with polyPieces other than 0 starts another chain and stays unread.
            if (!cursor.Peek(next) || (next.type != kVectorPolyBezier && next.type != kVectorPolyBezierSolid) ||
                next.part != 1 || next.polyPieces != 0)
                break;
            cursor.Next(a);
        }
        if (points_.size() >= 4)
            sink_.PolyBezier(points_, first.type == kVectorPolyBezierSolid, first.windingFill == 1);
    }

    int Texts() {
        if (TextStrings.TextStringLast < 0) return 0;
        // Kept from string to string: a mark that is neither plain nor selected leaves the last
        // colour in force.
        gdi::ColorRef colour = 0;
        return ForEachDxfText([&](const TextStringRecord& t, const std::string& text, const TextFontRecord& font) {
            if (t.Mark == kMarkPlain)
                colour = o_.typeColours && !o_.kestrelMode
                             ? Hex(0xFF00FF)
                             : gdi::Rgb(uint8_t(t.Red), uint8_t(t.Green), uint8_t(t.Blue));
            else if (t.Mark == kTextMarkSelected)
                colour = Hex(0xD0D0D0);
            sink_.Text(t, text, font, colour);
        });
    }

    DrawingSink& sink_;
    // A reference, so the options have to outlive the walker, as they do in WalkDrawing.
    const DrawingWalkOptions& o_;
    PenCache cache_;
    DrawPen own_;
    DrawBrush ownBrush_;
    // Buffers used again for each entity to save allocations; whoever fills one clears it first.
    std::vector<PointD> points_, lines_;
    std::vector<uint32_t> rings_;
    size_t cutPolygons_ = 0; // solid polygons whose rings passed the ring limit
};

} // namespace

int WalkDrawing(DrawingSink& sink, const DrawingWalkOptions& options) {
    Walker walker(sink, options);
    return walker.Run();
}

void ArrowHeadLines(PointD a, PointD b, int type, double headLength, std::vector<PointD>* lines) {
    const double length = GetPointDistance(&a, &b);
    // A line without length has no direction for a head, and the calls below divide by the length.
    if (length <= 0.0) return;
    // Takes the point at t on the line and turns it about the tip by 15 to either side, then adds
    // three lines: the tip to each turned point, and the one that joins them.
    auto head = [&](PointD tip, double t) {
        PointD q;
        InterpolatePoints(&a, &b, t, &q);
        PointD q1 = q, q2 = q;
        RotatePointAbout(tip.x, tip.y, &q1.x, &q1.y, -15.0);
        RotatePointAbout(tip.x, tip.y, &q2.x, &q2.y, 15.0);
        lines->insert(lines->end(), {tip, q1, tip, q2, q1, q2});
    };
    // t runs from a to b. On a line of length 100 with a head of 24, the head at a uses 0.24 and
    // the head at b uses 0.76, each 24 from its own tip.
    if (type == kVectorArrowLine1 || type == kVectorArrowLine3) head(a, headLength / length);
    if (type == kVectorArrowLine2 || type == kVectorArrowLine3) head(b, (length - headLength) / length);
}
