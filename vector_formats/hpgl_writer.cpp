// The HPGL writer: header, pens, lines, arrows, circles, arcs, polylines, Beziers as chords (a
// filled one as its outline), patterned lines as strokes, and the labels of the text strings.
#include "vector_formats/hpgl_writer.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vector_formats/dxf_bezier.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/hpgl_arrowheads.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One output line built in place: text pieces and whole numbers.
class HpglLine {
  public:
    HpglLine& operator<<(std::string_view text) {
        text_.append(text);
        return *this;
    }
    // The longest 64-bit value, sign included, takes 20 characters, so the 24-byte buffer holds
    // any value and the result of to_chars needs no check.
    HpglLine& operator<<(long long value) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, static_cast<size_t>(r.ptr - digits));
        return *this;
    }
    // Kept apart from operator<< on purpose: a double handed to << would convert to long long and
    // silently lose its fraction. Arc centres and sweeps go through here.
    HpglLine& Real(double value) {
        text_ += FormatReal(value);
        return *this;
    }
    // Clearing after the write lets one HpglLine serve command after command; text left in it
    // would lead the next command.
    void WriteTo(DxfOutput& out) {
        out.Line(text_);
        text_.clear();
    }
    void RawTo(DxfOutput& out) {
        out.Raw(text_);
        text_.clear();
    }

  private:
    std::string text_;
};

// A mapped coordinate as the whole number written, held to what the file's integers can be.
long long Whole(double v) {
    // A NaN is the one value unequal to itself. It becomes 0 here, because casting it to an
    // integer is undefined. Clamping before the cast does the same service for infinities and
    // large values: 3e9 gives 2147483647.
    if (!(v == v)) return 0;
    return static_cast<long long>(std::clamp(RoundHalfAway(v), -2147483647.0, 2147483647.0));
}

// Carries the pen and the line buffer from one entity to the next. Each Write method selects its
// pen first and ends with the pen up, so the next entity's PA moves without drawing.
struct Writer {
    Writer(DxfOutput& output, const ExportTransform& transform) : out(output), tf(transform) {}
    DxfOutput& out;
    ExportTransform tf;
    // Mirrors the pen the plotter holds. It starts at 1 because WriteHpglFile writes SP1 before
    // the first record; the two must change together, or entities on pen 1 would get no SP of
    // their own.
    int pen = 1;
    HpglLine line;

    double X(double x) const { return tf.X(x); }
    double Y(double y) const { return tf.Y(y); }

    // The pen of a colour index; records and strings without a colour of their own draw with pen 1,
    // and so does CAD's colour 7, black on the paper (pen 0, no pen, drew nothing).
    static int PenOf(int colourIndex) {
        // Index 0 shares pen 1 as well. Index 2 gives pen 4 and index 4 gives pen 7, while an
        // index of 8 or more is used as the pen number unchanged.
        static constexpr int kPens[8] = {1, 2, 4, 3, 7, 5, 6, 1};
        if (colourIndex < 0) return 1;
        return colourIndex < 8 ? kPens[colourIndex] : colourIndex;
    }
    void SelectPen(int colourIndex) {
        const int wanted = PenOf(colourIndex);
        // A run of entities in one colour gets a single SP, at its start.
        if (wanted == pen) return;
        line << "SP" << static_cast<long long>(wanted) << ";";
        line.WriteTo(out);
        pen = wanted;
    }

    void Stroke(long long x1, long long y1, long long x2, long long y2) {
        // Moves to the start with the pen up, draws to the end, lifts the pen. From 0,0 to 100,50
        // this gives PA0,0;PD0,0,100,50;PU; on one line.
        line << "PA" << x1 << "," << y1 << ";PD" << x1 << "," << y1 << "," << x2 << "," << y2 << ";PU;";
        line.WriteTo(out);
    }

    void WriteLine(const VectorRecord& r) {
        SelectPen(r.colorIndex);
        // Rounded once and then shared, so the arrowheads are computed from the same whole
        // coordinates as the shaft and meet its ends exactly.
        const long long x1 = Whole(X(r.x1)), y1 = Whole(Y(r.y1)), x2 = Whole(X(r.x2)), y2 = Whole(Y(r.y2));
        Stroke(x1, y1, x2, y2);
        if (r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3)
            WriteHpglArrowheads(out, double(x1), double(y1), double(x2), double(y2), r.type);
    }

    void WriteCircle(const VectorRecord& r) {
        SelectPen(r.colorIndex);
        // The record holds two opposite corners of the square. CI draws round the current
        // position, so PA goes to the centre first; the radius is half the mapped width, so x from
        // 100 to 300 gives 100. The 5 is the chord angle in degrees, 72 chords to the full circle.
        const double x1 = X(r.x1), y1 = Y(r.y1), x2 = X(r.x2), y2 = Y(r.y2);
        // The centre of the square, to the nearest unit.
        line << "PA" << Whole((x1 + x2) / 2) << "," << Whole((y1 + y2) / 2) << ";CI" << Whole((x2 - x1) / 2)
             << ",5;PU;";
        line.WriteTo(out);
    }

    // The arc of a record pair in export units: start, end, centre and the sweep from start to end
    // (counter-clockwise, y upward). False when the three points give no circle.
    struct Arc {
        double sx, sy, ex, ey, cx, cy, sweep;
    };
    bool ArcOf(const VectorRecord& first, const VectorRecord& second, Arc* arc) const {
        // The ends are rounded to whole units because PA writes them that way, and the circle is
        // then fitted to the rounded points. The 1e-7 lifts values a hair under a half over it:
        // 10.49999999 becomes 11, not 10.
        const double sx = RoundHalfAway(X(second.x1) + 1e-7), sy = RoundHalfAway(Y(second.y1) + 1e-7);
        const double ex = RoundHalfAway(X(second.x2) + 1e-7), ey = RoundHalfAway(Y(second.y2) + 1e-7);
        // The middle of the sweep, taken from the stored circle as the DXF writers take it.
        double a = std::atan2(second.y1 - first.y1, second.x1 - first.x1) * 57.29577951308402;
        // a is the angle of the stored start and b that of the stored end, both about the stored
        // centre. b is brought to at most a so that their mean lies on the arc: 30 and 300 become
        // 30 and -60, with the middle at -15, not at 165.
        double b = std::atan2(second.y2 - first.y1, second.x2 - first.x1) * 57.29577951308402;
        if (a < 0) a += 360;
        if (b < 0) b += 360;
        if (b > a) b -= 360;
        const double m = (b + (a - b) * 0.5) * 0.01745329251994278;
        // first.x2 is the radius. The middle is mapped as a point, not as an angle, so the
        // transform acts on it just as it does on the two ends.
        const double mx = X(first.x1 + first.x2 * std::cos(m)), my = Y(first.y1 + first.x2 * std::sin(m));
        double cx = 0, cy = 0, radius = 0;
        int direction = 0;
        if (CircleFromThreePoints(sx, sy, mx, my, ex, ey, &cx, &cy, &radius, &direction) != 0) return false;
        if (std::fabs(cx) < 1e-12) cx = 0;
        if (std::fabs(cy) < 1e-12) cy = 0;
        const double a0 = std::atan2(sy - cy, sx - cx) * 57.29577951308402;
        const double a1 = std::atan2(ey - cy, ex - cx) * 57.29577951308402;
        // Brought into 0 to 360 so that it runs counter-clockwise: from 350 to 20 the difference
        // is -330, which becomes 30.
        double sweep = a1 - a0;
        if (sweep < 0) sweep += 360;
        *arc = {sx, sy, ex, ey, cx, cy, sweep};
        return true;
    }
    // Leaves the pen down and the command in the line buffer. The caller must write the buffer out
    // and, when nothing follows, lift the pen. The sign of the sweep gives the direction, positive
    // being counter-clockwise.
    void ArcCommand(const Arc& a, double startX, double startY, double sweep) {
        line << "PA" << Whole(startX) << "," << Whole(startY) << ";PD;AA";
        line.Real(a.cx) << ",";
        line.Real(a.cy) << ",";
        line.Real(sweep) << ",5;";
    }

    void WriteArc(const VectorRecord& first, const VectorRecord& second) {
        SelectPen(first.colorIndex);
        Arc a{};
        if (!ArcOf(first, second, &a)) {
            // Too flat for a circle: its chord is what shows.
            if (!SamePoints(second))
                Stroke(Whole(X(second.x1)), Whole(Y(second.y1)), Whole(X(second.x2)), Whole(Y(second.y2)));
            return;
        }
        ArcCommand(a, a.sx, a.sy, a.sweep);
        line << "PU;";
        line.WriteTo(out);
    }

    void WritePoint(const VectorRecord& r) {
        SelectPen(r.colorIndex);
        // Lowering and lifting the pen without a move leaves a dot.
        line << "PA" << Whole(X(r.x1)) << "," << Whole(Y(r.y1)) << ";PD;PU;";
        line.WriteTo(out);
    }

    // Expects the cursor just after first and consumes the pieces that belong to it. Each piece
    // writes only its start and keeps its end in endX and endY, so a run A-B-C-D writes A, B, C in
    // the loop and D after it.
    void WritePolyline(RecordCursor& cursor, const VectorRecord& first) {
        VectorRecord current = first, next;
        bool written = false;
        double endX = 0, endY = 0;
        for (bool isFirst = true;; isFirst = false) {
            const bool arcPiece = IsArcPiece(current);
            VectorRecord second;
            // An arc piece takes two records. If the second is absent the loop stops, and the
            // pieces already written are still finished below.
            if (arcPiece && !cursor.Next(second)) break;
            // A piece of zero length inside the run adds nothing and is skipped, but the first is
            // kept even then, since it supplies the starting point. Records with a type of 0 or
            // less are passed over without ending the run.
            const bool gives =
                current.type > 0 && (isFirst || arcPiece || current.part != 2 || !SamePoints(current));
            if (gives) {
                if (!written) SelectPen(first.colorIndex);
                if (arcPiece) {
                    Arc a{};
                    if (ArcOf(current, second, &a)) {
                        double sx = a.sx, sy = a.sy, ex = a.ex, ey = a.ey, sweep = a.sweep;
                        // A y2 of -1 marks an arc that the polyline passes through backwards.
                        // Swapping the ends and negating the sweep, 90 to -90, makes the pen start
                        // where the previous piece ended.
                        if (current.y2 == -1.0) std::swap(sx, ex), std::swap(sy, ey), sweep = -sweep;
                        ArcCommand(a, sx, sy, sweep);
                        line.RawTo(out);
                        endX = ex, endY = ey;
                    } else {
                        double sx = X(second.x1), sy = Y(second.y1), ex = X(second.x2), ey = Y(second.y2);
                        if (current.y2 == -1.0) std::swap(sx, ex), std::swap(sy, ey);
                        // An arc with no circle becomes its chord: the start is written here, and
                        // the next piece or the closing PA draws to the end. PD is needed because
                        // this may be the first piece.
                        line << "PA" << Whole(sx) << "," << Whole(sy) << ";PD;";
                        line.RawTo(out);
                        endX = ex, endY = ey;
                    }
                } else if (!written) {
                    line << "PA" << Whole(X(current.x1)) << "," << Whole(Y(current.y1)) << ";";
                    line.WriteTo(out);
                    out.Raw("PD;");
                    endX = X(current.x2), endY = Y(current.y2);
                } else {
                    // The pen is already down, so this PA draws the previous piece as it moves to
                    // the start of this one.
                    line << "PA" << Whole(X(current.x1)) << "," << Whole(Y(current.y1)) << ";";
                    line.RawTo(out);
                    endX = X(current.x2), endY = Y(current.y2);
                }
                written = true;
            }
            // Peeking first leaves a record that is not part of the run unread, for the loop in
            // WriteHpglFile to take as its own entity.
            if (!cursor.Peek(next) || !(next.part == 2 || IsArcPiece(next))) break;
            cursor.Next(current);
        }
        if (!written) return;
        line << "PA" << Whole(endX) << "," << Whole(endY) << ";PU;";
        line.WriteTo(out);
    }

    void WriteBezier(const VectorRecord& first, const VectorRecord& second) {
        const DxfExportSettingsState& s = DxfExportSettings;
        // The three Bezier settings act only as a switch here: with any of them at 1 the curve is
        // written as the same chords, and with none it is left out.
        if (s.BezierToSplines != 1 && s.BezierToArcs != 1 && s.BezierToPolylines != 1) return;
        SelectPen(first.colorIndex);
        PointD controls[4];
        BezierControlPoints(first, second, controls);
        // n chords need n + 1 points. With n at 1 the loop below is empty and the curve is a
        // straight line from its first point to its last.
        const int n = std::clamp(s.BezierSegments, 1, 4096);
        std::vector<PointD> points(static_cast<size_t>(n) + 1);
        BezierChordPoints(controls, n, points.data());
        line << "PA" << Whole(X(points[0].x)) << "," << Whole(Y(points[0].y)) << ";";
        line.WriteTo(out);
        out.Raw("PD;");
        for (int i = 1; i < n; ++i) {
            line << "PA" << Whole(X(points[size_t(i)].x)) << "," << Whole(Y(points[size_t(i)].y)) << ";";
            line.RawTo(out);
        }
        line << "PA" << Whole(X(points[size_t(n)].x)) << "," << Whole(Y(points[size_t(n)].y)) << ";PU;";
        line.WriteTo(out);
    }

    void WritePatterned(const VectorRecord& r) {
        SelectPen(r.colorIndex);
        const PointD a{X(r.x1), Y(r.y1)}, b{X(r.x2), Y(r.y2)};
        const double length = GetPointDistance(&a, &b);
        // Zero would divide by zero in at(), and an infinite length would keep the loop below from
        // ending.
        if (!std::isfinite(length) || !(length > 0)) return;
        auto at = [&](double position) {
            PointD q;
            InterpolatePoints(&a, &b, position / length, &q);
            return q;
        };
        auto stroke = [&](const PointD& p, const PointD& q) {
            Stroke(Whole(p.x), Whole(p.y), Whole(q.x), Whole(q.y));
        };
        const double mark = r.type == kVectorDotLine ? 2 : 12;
        // The pattern repeats every 24 export units, whatever the drawing's scale. The last mark
        // runs to b, so the line shows its true end: a dashed line of 70 gets 0-12, 24-36 and
        // 48-70. Dash-dot puts its dot at 17-19, inside the gap.
        for (double i = 0; i <= length; i += 24) {
            const bool last = i + 24 > length;
            stroke(at(i), last ? b : at(i + mark));
            if (r.type == kVectorDashDotLine && !last) stroke(at(i + 17), at(i + 19));
        }
    }

    // A label's characters: control characters would end it early or break the file's lines.
    static std::string LabelText(const std::string& text) {
        std::string out = text;
        // Through unsigned char, bytes of 128 and up stay as they are; as a signed char they would
        // be negative and count as control characters.
        for (char& c : out)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
        return out;
    }

    void WriteText(const TextStringRecord& t, const std::string& text) {
        SelectPen(t.ColourIndex);
        line << "PA" << Whole(X(t.BoxLeft)) << "," << Whole(Y(t.OriginY)) << ";";
        // The angle is in tenths of a degree and is raised to the next quarter turn, so 450 is
        // written upright like 900. Above 2700 the label runs along x again.
        const double a = t.Angle;
        if (a == 0)
            line << "DI1,0;";
        else if (a <= 900)
            line << "DI0,1;";
        else if (a <= 1800)
            line << "DI-1,0;";
        else if (a <= 2700)
            line << "DI0,-1;";
        else
            line << "DI1,0;";
        // SI takes width, then height. With ScalAdjustY at 1 and a Height of 350, h is 1 and the
        // command is SI0.6,1;.
        const double h = ExportScaleSettings.ScalAdjustY * t.Height / 350;
        char size[64];
        std::snprintf(size, sizeof size, "SI%.2g,%.2g;", 0.6 * h, h);
        line << size << "LB" << LabelText(text) << "\x03";
        line.WriteTo(out);
    }
};

} // namespace

int WriteHpglFile(platform::gdi::DcHandle hdc) {
    if (!VectorWorkFileOpen()) return 0;
    ShowStatusMessage("Writing Vector File ..");
    DxfOutput out(VectorStream.VectorFileStream);
    Writer w(out, ExportTransform::Current());
    const ExportScaleSettingsState& s = ExportScaleSettings;
    out.Line("DF;");
    HpglLine header;
    header << "PS" << Whole((w.tf.height + s.TileYOffset) * s.ScalAdjustY) << ","
           << Whole((ExportWidth() + s.TileXOffset) * s.ScalAdjustX) << ";";
    header.WriteTo(out);
    // Makes character 3 the label terminator. It must come before the first LB, and WriteText ends
    // every label with that character.
    out.Line("DT\x03;");
    out.Line("SP1;");

    RecordCursor cursor;
    ProgressSteps steps(cursor.Count());
    (void)CountVectorEntities(hdc, 0);
    cursor.Seek(0);
    VectorRecord r, next;
    while (cursor.Next(r)) {
        steps.Record(cursor.Index() - 1);
        switch (r.type) {
        case kVectorLine:
        case kVectorHatchLine:
        case kVectorArrowLine1:
        case kVectorArrowLine2:
        case kVectorArrowLine3:
            if (!SamePoints(r)) w.WriteLine(r);
            break;
        case kVectorCircle:
            w.WriteCircle(r);
            break;
        case kVectorArc:
            // An arc is a pair of records. Only one with y2 at 0 starts an arc here; the arc
            // pieces of a polyline are consumed by WritePolyline.
            if (r.y2 == 0 && TakeArcSecond(cursor, r, next)) w.WriteArc(r, next);
            break;
        case kVectorPolyline:
        case kVectorPolygon:
            if (r.part == 1) w.WritePolyline(cursor, r);
            break;
        case kVectorPoint:
            w.WritePoint(r);
            break;
        case kVectorBezier:
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            // A chain (an ellipse, a refitted spline) is its pieces one after the other. HPGL
            // fills nothing: a filled one keeps its outline, which a plotter can draw.
            if (TakePairSecond(cursor, r, next)) w.WriteBezier(r, next);
            break;
        case kVectorDashLine:
        case kVectorDashDotLine:
        case kVectorDotLine:
            if (!SamePoints(r)) w.WritePatterned(r);
            break;
        default:
            break;
        }
    }
    int result = 0;
    if (TextStrings.TextStringLast >= 0)
        result = ForEachDxfText([&](const TextStringRecord& t, const std::string& text,
                                    const TextFontRecord&) { w.WriteText(t, text); });
    // The flush is tried even after the texts failed, and an earlier error code is kept over the
    // flush's own.
    if (!out.Flush() && result == 0) result = -1;
    ShowProgressStep(2);
    ShowProgressStep(0);
    return result;
}
