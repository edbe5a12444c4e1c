// The G-code writer: one pass over the work file, block numbers in tens, retract, rapid, plunge and
// cut sequences per depth pass, and the three ways of cutting a Bezier curve.
#include "vector_formats/gcode_writer.h"

#include "core/geometry/bezier.h"
#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "services/services.h"
#include "vector_formats/dxf_bezier.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Writes the vector work file as G-code in one forward pass over its records. For each entity
// WriteGcodeFile first calls StartEntity, which sets the pass count and depth that the cutting
// methods then read. Writer maps points through the export transform and puts the moves together,
// while GcodeOut numbers and formats the blocks. Bezier curves go through BezierOutput, which may
// hold an arc back from one record to the next, so that arc has to be written before another kind
// of entity starts and at the end of the file.
struct Point {
    double x = 0.0, y = 0.0;
    bool operator==(const Point&) const = default;
};

// One block line at a time, numbers as "%.8g".
class GcodeOut {
  public:
    explicit GcodeOut(std::FILE* stream) : out_(stream) {}

    // Remarks and the percent lines take no block number and do not count in blocksSinceMark_.
    void Text(std::string_view text) {
        out_.Raw(text);
        out_.Raw("\r\n");
    }
    // "N%2d G%s " and the next block number.
    void Begin(const char* code) {
        line_.clear();
        // Counting up before printing makes the first block N10 and the next N20.
        block_ += 10;
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, block_);
        line_ += 'N';
        if (r.ptr - text < 2) line_ += ' ';
        line_.append(text, size_t(r.ptr - text));
        line_ += " G";
        line_ += code;
        line_ += ' ';
    }
    void Word(char letter, double value, bool blank = true) {
        line_ += letter;
        line_ += ' ';
        Number(value);
        if (blank) line_ += ' ';
    }
    void Number(double value) {
        char text[48];
        if (value == 0.0) value = 0.0; // no "-0"
        // to_chars ignores the locale, so the decimal separator is always a point; 123456.789
        // comes out as 123456.79.
        const auto r = std::isfinite(value) ? std::to_chars(text, text + sizeof text, value,
                                                            std::chars_format::general, 8)
                                            : std::to_chars_result{text + std::snprintf(text, sizeof text, "%.8g", value),
                                                                   std::errc()};
        line_.append(text, size_t(r.ptr - text));
    }
    void Raw(std::string_view text) { line_ += text; }
    // Ends the line: a trailing blank of the last word is dropped.
    void End() {
        if (!line_.empty() && line_.back() == ' ') line_.pop_back();
        line_ += "\r\n";
        out_.Raw(line_);
        // AsArcs uses this count to tell whether any block has followed its last remark.
        ++blocksSinceMark_;
    }
    int BlockNumber() const { return block_; }
    void SetBlockNumber(int n) { block_ = n; }
    bool Flush() { return out_.Flush(); }
    int blocksSinceMark_ = 0;

  private:
    DxfOutput out_;
    std::string line_;
    int block_ = 0;
};

struct Writer {
    GcodeOut& out;
    ExportTransform tf;
    const CncExportSettingsState& s;
    int passes = 1;
    double maxDepth = 0.0;
    // Where the tool stands at depth after a cut; none while it is up or unknown.
    std::optional<Point> tool;

    Point Map(double x, double y) const { return {tf.X(x), tf.Y(y)}; }
    double Depth(int k) const {
        // Depths are negative and cumulative, and the last pass stops at the full depth. A limit
        // of 2 and a depth of 5 give -2, -4 and then -5 instead of -6.
        return s.ZLimitPerPass == 0.0 ? -maxDepth : std::max(-k * s.ZLimitPerPass, -maxDepth);
    }

    void Retract() {
        out.Begin("00");
        out.Word('Z', s.ZRetractPerPass, false);
        out.End();
        // With the tool up, the next polyline member may not join the previous cut and has to
        // enter afresh.
        tool.reset();
    }
    void Rapid(Point p) {
        out.Begin("00");
        out.Word('X', p.x);
        out.Word('Y', p.y, false);
        out.End();
    }
    void Plunge(int k) {
        // G01 descends at feed rate; the rapid G00 is kept for moves above the work.
        out.Begin("01");
        out.Word('Z', Depth(k), false);
        out.End();
    }
    void Cut(Point p, int k) {
        out.Begin("01");
        out.Word('X', p.x);
        out.Word('Y', p.y);
        out.Word('Z', Depth(k), false);
        out.End();
        tool = p;
    }
    // The order matters: lift, travel, then descend. Travelling before the lift would drag the
    // tool through the work.
    void Enter(Point p, int k) {
        Retract();
        Rapid(p);
        Plunge(k);
        tool = p;
    }
    // A straight cut as a LINE is cut in pass k.
    void Line(Point a, Point b, int k) {
        Enter(a, k);
        // Enter has already brought the tool to this point and depth, so the block repeats the
        // position without moving.
        if (k >= 2) Cut(a, k);
        Cut(b, k);
    }
    void ArcMove(bool clockwise, Point start, Point end, Point centre) {
        out.Begin(clockwise ? "02" : "03");
        out.Word('X', end.x);
        out.Word('Y', end.y);
        // The rounding left over from the centre's solution is not written as an offset.
        const double scale = std::max({std::fabs(start.x), std::fabs(start.y), std::fabs(centre.x), std::fabs(centre.y)});
        // The tolerance grows with the coordinates: at a largest coordinate of 1000, offsets up to
        // 0.000001 are written as 0.
        auto offset = [&](double v) { return std::fabs(v) <= 1e-9 * scale ? 0.0 : v; };
        out.Word('I', offset(centre.x - start.x));
        out.Word('J', offset(centre.y - start.y), false);
        out.End();
        tool = end;
    }
    // Start and end exchanged when the chosen rotation differs from the arc's own.
    void Rotate(Point& start, Point& end, int& direction) const {
        // A setting of 0 keeps the arc's own rotation; otherwise 1 is clockwise and -1
        // counterclockwise. Exchanging the ends while reversing the direction keeps the same
        // curve: clockwise from A to B becomes counterclockwise from B to A.
        if (s.CncArcRotation != 0 && s.CncArcRotation != direction) {
            std::swap(start, end);
            direction = -direction;
        }
    }

    // The pass count of an entity whose first record is r; false when it has none to cut.
    bool StartEntity(const VectorRecord& r) {
        // A fixed ZMaxForPasses takes precedence over the record's own depth.
        if (s.ZMaxForPasses != 0.0) {
            maxDepth = s.ZMaxForPasses;
            if (s.ZLimitPerPass == 0.0) {
                passes = 1; // the whole depth in one pass
                maxDepth = s.ZMaxForPasses;
                return passes > 0 && maxDepth > 0.0;
            }
        } else if (s.ZLimitPerPass != 0.0) {
            // The depth comes from the record here, so the pass count can differ between entities.
            maxDepth = r.z1;
        } else {
            // With neither a depth nor a limit set, the entity is traced once at Z 0.
            passes = 1;
            maxDepth = 0.0;
            return true;
        }
        const double n = maxDepth / s.ZLimitPerPass;
        // Written as a negation so that NaN fails too; it also keeps huge quotients away from the
        // conversion to int.
        if (!(std::fabs(n) < 1e6)) return false;
        passes = static_cast<int>(n);
        // A remainder needs one more pass: depth 5 with limit 2 gives 2.5, cut to 2, and 2 * 2 is
        // below 5, so 3 passes. A depth of 0 gives no pass and the entity is not cut.
        if (passes * s.ZLimitPerPass < maxDepth) ++passes;
        return passes > 0;
    }

    void WriteLine(const VectorRecord& r) {
        const Point a = Map(r.x1, r.y1), b = Map(r.x2, r.y2);
        for (int k = 1; k <= passes; ++k)
            Line(a, b, k);
    }
    void WriteCircle(const VectorRecord& r) {
        const Point a = Map(r.x1, r.y1), b = Map(r.x2, r.y2);
        // The record's points act as opposite corners of the box around the circle. Mapping flips
        // y, so one half extent may be negative, and the maximum picks the other. Mapped corners
        // (10, 100) and (30, 80) give centre (20, 90), radius 10 and a start at (20, 100).
        const Point c{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double radius = std::max(b.x - c.x, b.y - c.y);
        const Point top{c.x, c.y + radius};
        for (int k = 1; k <= passes; ++k) {
            // A full circle ends where it began, so later passes need no retract; the Cut below
            // takes the tool straight down to the next depth.
            if (k == 1) Enter(top, k);
            if (passes >= 2) Cut(top, k);
            // Start and end coincide, so Rotate has nothing to exchange and the setting picks the
            // code directly; 0 falls to clockwise.
            out.Begin(s.CncArcRotation == -1 ? "03" : "02");
            out.Word('X', top.x);
            out.Word('Y', top.y);
            out.Word('I', 0.0);
            out.Word('J', -radius, false);
            out.End();
            tool = top;
        }
    }
    // S, the middle of the sweep and E in export units give the centre and the direction.
    void WriteArc(const VectorRecord& first, const VectorRecord& second) {
        // The first record holds the centre and, in x2, the radius; the second holds the two end
        // points.
        const double cx0 = first.x1, cy0 = first.y1, rho = first.x2;
        double a = std::atan2(second.y1 - cy0, second.x1 - cx0) * RadiansToDegrees;
        double b = std::atan2(second.y2 - cy0, second.x2 - cx0) * RadiansToDegrees;
        if (a < 0) a += 360;
        if (b < 0) b += 360;
        // Puts b at or below a, so that the sweep runs upwards from b to a. With a at 30 and b at
        // 350, b becomes -10 and the middle lies at 10 degrees, not at 190.
        if (b > a) b -= 360;
        const double mid = (b + (a - b) / 2) * DegreesToRadians;
        Point start = Map(second.x1, second.y1), end = Map(second.x2, second.y2);
        // The middle is found in work-file units and then mapped like the ends, so the direction
        // solved below already accounts for the flipped y axis.
        const Point m = Map(cx0 + rho * std::cos(mid), cy0 + rho * std::sin(mid));
        double cx = 0, cy = 0, radius = 0;
        int direction = 0;
        if (CircleFromThreePoints(start.x, start.y, m.x, m.y, end.x, end.y, &cx, &cy, &radius, &direction) != 0)
            return; // no circle: nothing to cut
        Rotate(start, end, direction);
        for (int k = 1; k <= passes; ++k) {
            // An arc ends away from its start, so each pass has to lift and come back.
            Enter(start, k);
            out.Begin("01");
            out.Word('X', start.x);
            out.Word('Y', start.y, false);
            out.Word('Z', Depth(k), false);
            out.End();
            ArcMove(direction == 1, start, end, Point{cx, cy});
        }
    }
    // A point is cut as the stroke between the record's two positions; if they coincide, only the
    // plunge marks the work.
    void WritePoint(const VectorRecord& r) {
        const Point a = Map(r.x1, r.y1), b = Map(r.x2, r.y2);
        for (int k = 1; k <= passes; ++k) {
            Enter(a, k);
            Cut(b, k);
        }
    }
    // A line member of a polyline: joined to the cut before when the tool stands at its start.
    void PolylineMember(const VectorRecord& r) {
        const Point a = Map(r.x1, r.y1), b = Map(r.x2, r.y2);
        for (int k = 1; k <= passes; ++k) {
            // Exact comparison suffices where members share a vertex, because equal record
            // coordinates map to equal results. After a pass the tool stands at b, so with several
            // passes the next one normally re-enters at a.
            if (!tool || !(*tool == a)) Enter(a, k);
            // A joined member may find the tool at the last pass's depth of the member before;
            // this block brings it to the depth of pass k.
            if (passes >= 2) Cut(a, k);
            Cut(b, k);
        }
    }
};

void WriteHeader(GcodeOut& out, const CncExportSettingsState& s) {
    out.Text("%");
    out.Text("(--- G-CODE file produced from Morvanta ---)");
    char date[16] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(date, sizeof date, "%m/%d/%y", &local);
    out.Text(std::string("(--- Date: ") + date + " ---)");
    // G92 declares the tool's present position to be X0 Y0 at height ZOffset, which makes it the
    // origin for the coordinates that follow.
    out.Begin("92");
    out.Word('X', 0.0);
    out.Word('Y', 0.0);
    out.Word('Z', s.ZOffset, false);
    out.End();
    // G90 selects absolute coordinates, which Map and Depth deliver; in incremental mode each
    // position would be added to the last.
    out.Begin("90");
    out.End();
}

// The pairs of chords of a curve as arcs, merged while they lie on one circle.
struct BezierArcs {
    // The vertex is a point on the arc between its ends and fixes the circle together with them.
    // The middle serves only the merge test in AsArcs.
    struct Arc {
        PointD start, vertex, end, middle;
    };
    std::optional<Arc> held;

    // The sign of the cross product tells on which side of the line from a to b the point p lies;
    // 0 means on the line.
    static double Side(PointD a, PointD b, PointD p) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    }
    // The point halfway along the arc from start to end that passes through vertex.
    static PointD Middle(PointD start, PointD vertex, PointD end, double cx, double cy, double r) {
        // The sum of the two radius vectors points at the arc's middle or exactly away from it.
        double ux = (start.x - cx) + (end.x - cx), uy = (start.y - cy) + (end.y - cy);
        double len = std::hypot(ux, uy);
        if (len < 1e-12) {
            // For a half circle the two vectors cancel, so the direction is taken at right angles
            // to the chord.
            ux = -(end.y - start.y), uy = end.x - start.x;
            len = std::hypot(ux, uy);
            if (len < 1e-12) return vertex;
        }
        const PointD m1{cx + r * ux / len, cy + r * uy / len}, m2{cx - r * ux / len, cy - r * uy / len};
        const double sv = Side(start, end, vertex);
        // Of the two opposite candidates, the middle is the one on the vertex's side of the chord.
        // From (1, 0) through (0, 1) to (-1, 0) around the origin, m1 is (0, -1) and m2 is (0, 1),
        // so m2 is taken.
        return (Side(start, end, m1) > 0) == (sv > 0) ? m1 : m2;
    }
};

// The Bezier forms: polyline chords, a cubic spline block, or circle arcs, where successive arcs
// on one circle are merged into one before they are written.
class BezierOutput {
  public:
    // The segment count is held between 4 and 200, so a setting of 0 still yields four chords.
    BezierOutput(GcodeOut& out, Writer& w, const CncExportSettingsState& s)
        : out_(out), w_(w), s_(s), segments_(std::clamp(s.CncBezierSegments, 4, 200)) {}

    // The arc waiting for one that may continue it, cut now.
    void WriteHeldArc() {
        if (!arcs_.held) return;
        // Copied before the reset, which destroys the held value. With the slot emptied first, a
        // second call writes nothing.
        const BezierArcs::Arc a = *arcs_.held;
        arcs_.held.reset();
        Point start = w_.Map(a.start.x, a.start.y), end = w_.Map(a.end.x, a.end.y);
        const Point vertex = w_.Map(a.vertex.x, a.vertex.y);
        double cx = 0, cy = 0, r = 0;
        int direction = 0;
        // The circle is solved again from mapped points, since the mapping flips y and may scale x
        // and y differently.
        const bool circle =
            CircleFromThreePoints(start.x, start.y, vertex.x, vertex.y, end.x, end.y, &cx, &cy, &r, &direction) == 0;
        if (circle) w_.Rotate(start, end, direction);
        for (int k = 1; k <= w_.passes; ++k) {
            if (!circle) {
                // A straight piece of the curve has no circle: it is cut straight.
                w_.Line(start, end, k);
                continue;
            }
            w_.Enter(start, k);
            w_.ArcMove(direction == 1, start, end, Point{cx, cy});
        }
    }

    // One Bezier in the form the settings choose; the cursor tells whether another Bezier follows.
    void Write(const VectorRecord& first, const VectorRecord& second, RecordCursor& cursor) {
        PointD controls[4];
        BezierControlPoints(first, second, controls);
        // The polyline setting wins when both are on; with neither on, the curve becomes a spline
        // block.
        if (s_.CncBezierToPolylines != 0) {
            AsPolyline(controls);
        } else if (s_.CncBezierToArcs == 0) {
            AsSpline(controls);
        } else {
            VectorRecord next;
            // Peek leaves the record for the main loop. Only a plain kVectorBezier continues a run
            // of arcs; the other curve types end it.
            const bool nextIsBezier = cursor.Peek(next) && next.type == kVectorBezier;
            AsArcs(controls, nextIsBezier);
        }
    }

  private:
    void AsPolyline(const PointD controls[4]) {
        out_.Text("(--- Bezier as Polyline Object ---)");
        BezierD curve{{controls[0], controls[1], controls[2], controls[3]}};
        // n chords need n + 1 points.
        std::vector<PointD> points(size_t(segments_) + 1);
        CollectBezierChordPoints(&curve, segments_, points.data());
        for (int i = 0; i < segments_; ++i) {
            const Point a = w_.Map(points[size_t(i)].x, points[size_t(i)].y);
            const Point b = w_.Map(points[size_t(i) + 1].x, points[size_t(i) + 1].y);
            // Each chord goes through its full set of passes before the next chord begins.
            for (int k = 1; k <= w_.passes; ++k)
                w_.Line(a, b, k);
        }
    }

    void AsSpline(const PointD controls[4]) {
        out_.Text("(--- Bezier as Cubic Spline Object ---)");
        const Point p0 = w_.Map(controls[0].x, controls[0].y), p1 = w_.Map(controls[1].x, controls[1].y);
        const Point p2 = w_.Map(controls[2].x, controls[2].y), p3 = w_.Map(controls[3].x, controls[3].y);
        for (int k = 1; k <= w_.passes; ++k) {
            w_.Retract();
            w_.Rapid(p0);
            out_.Begin("05");
            out_.Word('I', p0.x - p1.x);
            out_.Word('J', p0.y - p1.y);
            out_.Word('P', p3.x - p2.x);
            out_.Word('Q', p3.y - p2.y);
            out_.Word('X', p3.x);
            out_.Word('Y', p3.y);
            out_.Word('Z', w_.Depth(k), false);
            out_.End();
            w_.tool = p3;
        }
    }

    void AsArcs(const PointD controls[4], bool nextIsBezier) {
        // If the curve before left nothing but a held arc, no block has followed its remark, and
        // the remark is not repeated.
        if (arcCommentDue_ || out_.blocksSinceMark_ > 0) {
            out_.Text("(--- Beziers as Arcs Object ---)");
            out_.blocksSinceMark_ = 0;
            arcCommentDue_ = false;
        }
        PointD q[11];
        // Ten chords give eleven points, and each arc spans two chords: points 0 to 2, 2 to 4 and
        // so on, five arcs in all. The segment setting plays no part here.
        BezierChordPoints(controls, 10, q);
        for (int i = 0; i < 10; i += 2) {
            double cx = 0, cy = 0, r = 0;
            int direction = 0;
            // The vertex stands in for the middle when the three points lie on a line and have no
            // circle.
            BezierArcs::Arc arc{q[i], q[i + 1], q[i + 2], q[i + 1]};
            if (CircleFromThreePoints(q[i].x, q[i].y, q[i + 1].x, q[i + 1].y, q[i + 2].x, q[i + 2].y, &cx, &cy, &r,
                                      &direction) == 0)
                arc.middle = BezierArcs::Middle(q[i], q[i + 1], q[i + 2], cx, cy, r);
            if (!arcs_.held) {
                arcs_.held = arc;
                continue;
            }
            BezierArcs::Arc& h = *arcs_.held;
            bool merged = false;
            // Neighbouring arcs of one curve share their end point exactly; across two curves this
            // holds only if the second starts precisely where the first ended.
            if (h.end.x == arc.start.x && h.end.y == arc.start.y &&
                CircleFromThreePoints(h.start.x, h.start.y, arc.vertex.x, arc.vertex.y, arc.end.x, arc.end.y, &cx,
                                      &cy, &r, &direction) == 0) {
                // The trial circle runs through the held arc's start and the new arc's vertex and
                // end, so the points tested are those it was not fitted to. The tolerance is in
                // units before mapping: at radius 10, a distance of 10.03 passes and 10.06 does
                // not.
                auto onCircle = [&](PointD p) { return std::fabs(std::hypot(p.x - cx, p.y - cy) - r) < 0.05; };
                if (onCircle(h.middle) && onCircle(h.end) && onCircle(arc.middle)) {
                    // h refers to the held arc itself, so it grows in place and can go on
                    // absorbing later arcs.
                    h = {h.start, arc.vertex, arc.end, BezierArcs::Middle(h.start, arc.vertex, arc.end, cx, cy, r)};
                    merged = true;
                }
            }
            if (!merged) {
                // The held arc must go out before its slot is taken, or that piece of the curve
                // would be lost.
                WriteHeldArc();
                arcs_.held = arc;
            }
        }
        // When another Bezier follows, the last arc stays held so that the next curve's first arc
        // can extend it.
        if (!nextIsBezier) WriteHeldArc();
    }

    GcodeOut& out_;
    Writer& w_;
    const CncExportSettingsState& s_;
    const int segments_;
    BezierArcs arcs_;
    bool arcCommentDue_ = true;
};

// A polyline or polygon from its first record: its members and the arcs among them, cut when the
// entity is (StartEntity said so in `cut`).
void WritePolylineMembers(RecordCursor& cursor, ProgressSteps& steps, Writer& w, const VectorRecord& r, bool cut) {
    VectorRecord member = r;
    VectorRecord peek;
    VectorRecord second;
    bool haveMember = true;
    // A zero-length first record only carries an arc that follows.
    if (r.type == kVectorPolyline && SamePoints(r) && cursor.Peek(peek) && IsArcPiece(peek)) haveMember = false;
    for (;;) {
        if (haveMember && member.type > 0) {
            if (IsArcPiece(member)) {
                // TakeArcSecond stands before the test of cut, so it also runs for an entity that
                // is not cut.
                if (TakeArcSecond(cursor, member, second) && cut) w.WriteArc(member, second);
            } else if (!(member.part == 2 && SamePoints(member)) && cut) {
                w.PolylineMember(member);
            }
        }
        haveMember = true;
        // Looking ahead before taking a record leaves the first one that does not belong to this
        // entity for the main loop.
        if (!cursor.Peek(peek) || !(peek.part == 2 || IsArcPiece(peek))) break;
        cursor.Next(member);
        steps.Record(cursor.Index() - 1);
    }
}

} // namespace

// Returns 0 on success and also when there is no open work file or output stream; -4 means that
// the final flush failed.
int WriteGcodeFile(platform::gdi::DcHandle) {
    if (!VectorWorkFileOpen() || VectorStream.VectorFileStream == nullptr) return 0;
    const CncExportSettingsState& s = CncExportSettings;
    ShowStatusMessage("Writing Vector File ..");
    RecordCursor cursor;
    ProgressSteps steps(VectorStore.VectorRecordCount);
    GcodeOut out(VectorStream.VectorFileStream);
    WriteHeader(out, s);
    // The transform is taken once here and serves the whole file.
    Writer w{out, ExportTransform::Current(), s, 1, 0.0, std::nullopt};
    const bool templatesOnly = platform::system::ToUpperAscii(VectorFile.VectorTypeTag).find("TXF") != std::string::npos;
    BezierOutput beziers(out, w, s);

    VectorRecord r, second;
    while (cursor.Next(r)) {
        steps.Record(cursor.Index() - 1);
        if (r.type <= 0) continue;
        // Done before the template filter and before any remark, so the arc's blocks stay ahead of
        // the next entity's text.
        if (r.type != kVectorBezier) beziers.WriteHeldArc();
        // With TXF in the type tag, in either letter case, polygon templates alone pass; without
        // it they are the ones left out.
        if (templatesOnly != (r.type == kVectorPolygonTemplate)) continue;
        switch (r.type) {
        case kVectorLine:
            // Leaving before the remark keeps a zero-length line out of the file altogether.
            if (SamePoints(r)) break;
            out.Text("(--- Line Object ---)");
            if (w.StartEntity(r)) w.WriteLine(r);
            break;
        case kVectorCircle:
        case kVectorCircleSolid:
            out.Text("(--- Circle Object ---)");
            if (w.StartEntity(r)) w.WriteCircle(r);
            break;
        case kVectorArc:
            if (!TakeArcSecond(cursor, r, second)) break;
            out.Text("(--- Arc Object ---)");
            if (w.StartEntity(r)) w.WriteArc(r, second);
            break;
        case kVectorPoint:
            out.Text("(--- Point Object ---)");
            if (w.StartEntity(r)) w.WritePoint(r);
            break;
        case kVectorPolyline:
        case kVectorPolygon:
        case kVectorPolygonTemplate: {
            out.Text("(--- Polyline Object ---)");
            const bool cut = w.StartEntity(r);
            WritePolylineMembers(cursor, steps, w, r, cut);
            break;
        }
        case kVectorBezier:
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            if (!TakePairSecond(cursor, r, second)) break;
            if (!w.StartEntity(r)) {
                // An uncut curve still leaves its remark, as the other entities do.
                out.Text(s.CncBezierToPolylines != 0 ? "(--- Bezier as Polyline Object ---)"
                         : s.CncBezierToArcs == 0   ? "(--- Bezier as Cubic Spline Object ---)"
                                                    : "(--- Beziers as Arcs Object ---)");
                break;
            }
            beziers.Write(r, second, cursor);
            break;
        default:
            break;
        }
    }
    // Has to come before the closing retract, since an arc still held here would otherwise never
    // be cut.
    beziers.WriteHeldArc();
    out.Begin("00");
    out.Word('Z', s.ZRetractPerPass, false);
    out.End();
    out.Text("%");
    ShowProgressStep(2);
    ShowProgressStep(0);
    return out.Flush() ? 0 : -4;
}
