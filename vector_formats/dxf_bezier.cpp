// Bezier conversions of the DXF writers and their ARC entity.
#include "vector_formats/dxf_bezier.h"

#include "core/geometry/bezier.h"
#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "services/services.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/state.h"

#include <cmath>
#include <vector>

namespace {

// Writes a Bezier curve held in two records as a polyline, a spline, a straight line or a run of
// arcs, as the export settings and the curve's flatness decide. WriteDxfBezier chooses the form.
// The arc form cuts the curve into short arcs and keeps the latest in ctx.pending, so that the
// next piece, even one from the next curve, can extend it. That pending arc is state shared
// between calls, and the other forms flush it first to keep entities in drawing order.
constexpr double kFlatness = 0.325;
// Must be even, since each arc takes two chords: 10 chords make 5 arcs.
constexpr int kArcChords = 10;
// Compared in record coordinates, because pending arcs are transformed only when they are written.
constexpr double kMergeTolerance = 0.05;
// Compared in export coordinates. Above it the points are nearly in line, so WriteDxfCircleOrArc
// shifts the second point by 0.0001 on both axes and fits the circle again.
constexpr double kRadiusLimit = 300000.0;

double AngleAbout(double cx, double cy, double x, double y) {
    return std::atan2(y - cy, x - cx) * 57.29577951308402;
}

// The point halfway along the arc of (c, r) between a and d, on the side the direction says.
PointD ArcMiddle(double cx, double cy, double r, int direction, const PointD& a, const PointD& d) {
    // The end points are passed in swapped order for the two directions to stay on the curve's
    // side of the circle. If no arc point can be found, the middle of the chord stands in.
    PointD m = a;
    const int result = direction != 1 ? GetArcPointAt(cx, cy, r, d.x, d.y, a.x, a.y, &m.x, &m.y, 0.5)
                                      : GetArcPointAt(cx, cy, r, a.x, a.y, d.x, d.y, &m.x, &m.y, 0.5);
    if (result != 0) InterpolatePoints(&a, &d, 0.5, &m);
    return m;
}

// Measures how far p is from the circle's line, not from its centre: 5 away from the centre with a
// radius of 4.97 gives 0.03.
double DistanceToCircle(const PointD& p, double cx, double cy, double r) {
    const PointD c{cx, cy};
    return std::fabs(GetPointDistance(&p, &c) - r);
}

std::string BezierLayer(int layerMode, int aci, const char* typeLayer) {
    return layerMode == 1 ? std::string(typeLayer) : ColourLayerName(aci);
}

void WritePolylineBezier(BezierWriteContext& ctx, const VectorRecord& first, const VectorRecord& second,
                         const PointD controls[4]) {
    DxfOutput& out = *ctx.out;
    // At least one chord is drawn, so a setting of zero or less gives a straight line from end to
    // end. n chords need n + 1 points.
    const int n = DxfExportSettings.BezierSegments < 1 ? 1 : DxfExportSettings.BezierSegments;
    std::vector<PointD> points(static_cast<size_t>(n) + 1);
    BezierChordPoints(controls, n, points.data());
    const std::string layer = BezierLayer(ctx.layerMode, RecordAci(first), "Poly");
    if (ctx.dialect == kDxfDialectR14) {
        WriteR14Head(out, "LWPOLYLINE", layer);
        WriteR14RecordColour(out, second);
        out.Pair("100", "AcDbPolyline");
        WriteR14Width(out, ExportWidthOf(second), ctx.largestWidth);
        char count[32];
        // The vertex count must match the loop below: 5 segments announce 6 vertices.
        std::snprintf(count, sizeof count, "%-15d", n + 1);
        out.Pair(" 90", count);
        out.Pair(" 70", "  0");
        out.Pair(" 43", "0.0");
        for (int i = 0; i <= n; ++i) {
            out.RealPair(" 10", ctx.tf.X(points[static_cast<size_t>(i)].x));
            out.RealPair(" 20", ctx.tf.Y(points[static_cast<size_t>(i)].y));
            out.RealPair(" 30", i < n ? first.z1 : second.z2);
        }
        return;
    }
    out.Pair(" 0", "POLYLINE");
    out.Pair(" 8", layer);
    out.RealPair(" 39", ExportWidthOf(second));
    // Announces that VERTEX entities follow; the SEQEND after the loop has to close the list.
    out.Pair(" 66", " 1");
    for (int i = 0; i <= n; ++i) {
        out.Pair(" 0", "VERTEX");
        out.Pair(" 8", layer);
        out.RealPair(" 10", ctx.tf.X(points[static_cast<size_t>(i)].x));
        out.RealPair(" 20", ctx.tf.Y(points[static_cast<size_t>(i)].y));
    }
    out.Pair(" 0", "SEQEND");
    out.Pair(" 8", layer);
}

void WriteSplineBezier(BezierWriteContext& ctx, const VectorRecord& first, const VectorRecord& second,
                       const PointD controls[4]) {
    DxfOutput& out = *ctx.out;
    const int aci = RecordAci(first);
    WriteR14Head(out, "SPLINE", BezierLayer(ctx.layerMode, aci, "Bezier"));
    WriteR14Colour(out, aci, RecordTrueColour(second));
    out.Pair("  6", "CONTINUOUS");
    out.Pair("100", "AcDbSpline");
    WriteR14Width(out, ExportWidthOf(second), ctx.largestWidth);
    out.Pair(" 210", "0.0");
    out.Pair(" 220", "0.0");
    out.Pair(" 230", "0.1");
    out.IntPair(" 70", 8);
    out.IntPair(" 71", 3);
    // The counts must agree with the lists written below: 4 control points of degree 3 need 4 + 3
    // + 1 = 8 knots.
    out.IntPair(" 72", 8);
    out.IntPair(" 73", 4);
    out.IntPair(" 74", 0);
    out.Pair(" 42", "0.0000000001");
    out.Pair(" 43", "0.0000000001");
    out.Pair(" 44", "0.0000000001");
    // Four knots at 0 and four at 1 make the spline a single Bezier segment that starts and ends
    // on its outer control points.
    for (int i = 0; i < 8; ++i)
        out.RealPair(" 40", i < 4 ? 0.0 : 1.0);
    // The control points go out unchanged apart from the transform, all at the first record's
    // height, which keeps the spline in one plane.
    for (int i = 0; i < 4; ++i) {
        out.RealPair(" 10", ctx.tf.X(controls[i].x));
        out.RealPair(" 20", ctx.tf.Y(controls[i].y));
        out.RealPair(" 30", first.z1);
    }
}

// Only the outer control points are written; the caller has already found the inner two close
// enough to the chord to drop.
void WriteFlatBezier(BezierWriteContext& ctx, const VectorRecord& first, const VectorRecord& second,
                     const PointD controls[4]) {
    DxfOutput& out = *ctx.out;
    const std::string layer = BezierLayer(ctx.layerMode, RecordAci(second), "Line");
    if (ctx.dialect == kDxfDialectR14) {
        WriteR14Head(out, "LINE", layer);
        WriteR14RecordColour(out, second);
        out.Pair("100", "AcDbLine");
        WriteR14Width(out, ExportWidthOf(second), ctx.largestWidth);
        out.RealPair(" 10", ctx.tf.X(controls[0].x));
        out.RealPair(" 20", ctx.tf.Y(controls[0].y));
        out.RealPair(" 30", first.z1);
        out.RealPair(" 11", ctx.tf.X(controls[3].x));
        out.RealPair(" 21", ctx.tf.Y(controls[3].y));
        out.RealPair(" 31", second.z2);
        return;
    }
    out.Pair(" 0", "LINE");
    out.Pair(" 8", layer);
    out.RealPair(" 39", ExportWidthOf(second));
    out.RealPair(" 10", ctx.tf.X(controls[0].x));
    out.RealPair(" 20", ctx.tf.Y(controls[0].y));
    out.RealPair(" 11", ctx.tf.X(controls[3].x));
    out.RealPair(" 21", ctx.tf.Y(controls[3].y));
}

void WriteArcBezier(BezierWriteContext& ctx, const VectorRecord& first, const VectorRecord& second,
                    const PointD controls[4], bool nextIsBezier) {
    PointD points[kArcChords + 1];
    BezierChordPoints(controls, kArcChords, points);
    PendingBezierArc& pending = ctx.pending;
    // Neighbouring pairs share a point, so each arc starts exactly where the one before it ended.
    for (int pair = 0; pair < kArcChords / 2; ++pair) {
        // c only repeats b to fill the third slot of the four-point form; the circle is fitted
        // through the first, second and fourth points.
        const PointD a = points[2 * pair], b = points[2 * pair + 1], c = b, d = points[2 * pair + 2];
        double cx = 0, cy = 0, r = 0;
        int direction = 0;
        (void)CircleFromThreePoints(a.x, a.y, b.x, b.y, d.x, d.y, &cx, &cy, &r, &direction);
        const PointD m = ArcMiddle(cx, cy, r, direction, a, d);
        if (pending.active) {
            bool extended = false;
            // Exact comparison works because the shared points are copies, and BezierChordPoints
            // copies a curve's end points unchanged. A curve that starts anywhere else begins a
            // new arc.
            if (pending.end.x == a.x && pending.end.y == a.y) {
                double cx2 = 0, cy2 = 0, r2 = 0;
                int direction2 = 0;
                // Tries one circle from the pending start through the new piece. The old middle,
                // the old end and the new middle must all lie within the tolerance of it, so
                // neither half drifts from its curve as the arc grows.
                if (CircleFromThreePoints(pending.start.x, pending.start.y, b.x, b.y, d.x, d.y, &cx2, &cy2,
                                          &r2, &direction2) == 0 &&
                    DistanceToCircle(pending.middle, cx2, cy2, r2) < kMergeTolerance &&
                    DistanceToCircle(pending.end, cx2, cy2, r2) < kMergeTolerance &&
                    DistanceToCircle(m, cx2, cy2, r2) < kMergeTolerance) {
                    pending.second = b;
                    pending.third = c;
                    pending.end = d;
                    // The middle is taken again on the merged circle, so the next piece is tested
                    // against the arc as it now stands.
                    pending.middle = ArcMiddle(cx2, cy2, r2, direction2, pending.start, d);
                    extended = true;
                }
            }
            if (extended) continue;
            // The old arc has to be written before the assignment below overwrites it.
            FlushPendingBezierArc(ctx);
        }
        pending = {
            true, a, b, c, d, m, RecordAci(first), RecordTrueColour(second), ExportWidthOf(second)};
    }
    // With no Bezier to follow, nothing could extend the last arc. When nextIsBezier is true it
    // stays pending until a later call or an explicit flush writes it.
    if (!nextIsBezier) FlushPendingBezierArc(ctx);
}

} // namespace

// The curve's four control points are the end points of the two records, in order: the first
// record holds the start and the first inner point, the second the other inner point and the end.
void BezierControlPoints(const VectorRecord& first, const VectorRecord& second, PointD points[4]) {
    points[0] = {first.x1, first.y1};
    points[1] = {first.x2, first.y2};
    points[2] = {second.x1, second.y1};
    points[3] = {second.x2, second.y2};
}

// points needs room for n + 1 entries. The parameter runs evenly, so with n = 10 entry 3 lies at
// 0.3.
void BezierChordPoints(const PointD controls[4], int n, PointD* points) {
    PointD weighted[4];
    WeightBezierControlPoints(4, controls, weighted);
    for (int i = 0; i <= n; ++i) {
        // The ends are copied rather than evaluated, so rounding cannot open a gap between joined
        // curves or defeat the exact comparison in WriteArcBezier.
        if (i == 0)
            points[i] = controls[0];
        else if (i == n)
            points[i] = controls[3];
        else
            EvaluateWeightedBezier(4, weighted, &points[i], static_cast<double>(i) / n);
    }
}

int WriteDxfCircleOrArc(DxfOutput& out, const ExportTransform& tf, const PointD points[4], int layerMode,
                        int aci, int32_t rgb, int dialect, double largestWidth, double width) {
    // The points are transformed before the circle is fitted, so centre and radius come out
    // directly in export units.
    PointD p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = {tf.X(points[i].x), tf.Y(points[i].y)};
    double cx = 0, cy = 0, r = 0;
    int direction = 0;
    if (CircleFromThreePoints(p[0].x, p[0].y, p[1].x, p[1].y, p[3].x, p[3].y, &cx, &cy, &r, &direction) !=
        0) {
        ShowMessage(FormatMessage("Distance to chord = %g\nRadius = %g", 0.0, 0.0), "Arc ADJUSTED Radius");
    } else if (r > kRadiusLimit) {
        (void)CircleFromThreePoints(p[0].x, p[0].y, p[1].x + 0.0001, p[1].y + 0.0001, p[3].x, p[3].y, &cx,
                                    &cy, &r, &direction);
    }
    const std::string layer = layerMode == 1 ? std::string("Arc") : ColourLayerName(aci);
    if (r <= 0) {
        // No circle through the points: the piece is written as the straight line it is.
        if (dialect > 13) {
            WriteR14Head(out, "LINE", layer);
            WriteR14Colour(out, aci, rgb);
            out.Pair("100", "AcDbLine");
            WriteR14Width(out, width, largestWidth);
        } else {
            out.Pair(" 0", "LINE");
            out.Pair(" 8", layer);
            out.RealPair(" 39", width);
        }
        out.RealPair(" 10", p[0].x);
        out.RealPair(" 20", p[0].y);
        out.RealPair(" 11", p[3].x);
        out.RealPair(" 21", p[3].y);
        return 0;
    }
    if (dialect > 13) {
        WriteR14Head(out, "ARC", layer);
        WriteR14Colour(out, aci, rgb);
        out.Pair("100", "AcDbCircle");
        WriteR14Width(out, width, largestWidth);
    } else {
        out.Pair(" 0", "ARC");
        out.Pair(" 8", layer);
        out.RealPair(" 39", width);
    }
    out.RealPair(" 10", cx);
    out.RealPair(" 20", cy);
    if (dialect > 13) out.Pair(" 30", "0.0");
    out.RealPair(" 40", r);
    if (dialect > 13) out.Pair("100", "AcDbArc");
    // A DXF ARC runs counter-clockwise from group 50 to group 51, so the direction decides which
    // end comes first. With centre (0,0), start (1,0) and end (0,1), direction 1 writes 90 to 0
    // and any other writes 0 to 90.
    const double first = AngleAbout(cx, cy, p[3].x, p[3].y);
    const double last = AngleAbout(cx, cy, p[0].x, p[0].y);
    out.RealPair(" 50", direction == 1 ? first : last);
    out.RealPair(" 51", direction == 1 ? last : first);
    return 0;
}

void FlushPendingBezierArc(BezierWriteContext& ctx) {
    PendingBezierArc& p = ctx.pending;
    // Does nothing when no arc is waiting, so callers can flush without checking.
    if (!p.active) return;
    const PointD points[4] = {p.start, p.second, p.third, p.end};
    p.active = false;
    (void)WriteDxfCircleOrArc(*ctx.out, ctx.tf, points, ctx.layerMode, p.aci, p.rgb, ctx.dialect,
                              ctx.largestWidth, p.width);
}

void WriteDxfBezier(BezierWriteContext& ctx, const VectorRecord& first, const VectorRecord& second,
                    bool nextIsBezier) {
    PointD controls[4];
    BezierControlPoints(first, second, controls);
    const DxfExportSettingsState& s = DxfExportSettings;
    // Polylines take precedence: when this is set, BezierToArcs is not looked at.
    if (s.BezierToPolylines == 1) {
        FlushPendingBezierArc(ctx);
        WritePolylineBezier(ctx, first, second, controls);
        return;
    }
    if (s.BezierToArcs != 1) {
        FlushPendingBezierArc(ctx);
        // The old dialect has no spline entity; the save dispatcher warned before such a write.
        if (ctx.dialect == kDxfDialectR14) WriteSplineBezier(ctx, first, second, controls);
        return;
    }
    // The comma expressions fill foot before its address is used, which gives each inner control
    // point's distance from the chord. The second is measured only if the first is under the
    // limit, so both must be close: 0.1 and 0.5 still make arcs.
    PointD foot;
    double d = GetPointDistance(&controls[1],
                                (ProjectPointOnLine(controls[1], controls[0], controls[3], &foot), &foot));
    if (std::fabs(d) < kFlatness)
        d = GetPointDistance(&controls[2],
                             (ProjectPointOnLine(controls[2], controls[0], controls[3], &foot), &foot));
    if (std::fabs(d) < kFlatness) {
        // A pending arc never meets the flat curve's successor; it is written before the line.
        FlushPendingBezierArc(ctx);
        WriteFlatBezier(ctx, first, second, controls);
        return;
    }
    // The one path that does not flush beforehand, because the waiting arc may be extended by this
    // curve's first piece.
    WriteArcBezier(ctx, first, second, controls, nextIsBezier);
}
