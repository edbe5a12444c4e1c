// The DXF reader's HATCH, SPLINE and ELLIPSE entities: the writers' own Bezier chains recognised
// by their knots and taken back piece for piece; other splines tessellated or refitted; solid
// hatches with line, arc, ellipse, spline and polyline boundaries read as filled polygons, pattern
// hatches as the polygons of their outlines; ellipses as cubic pieces.
#include "vector_formats/dxf_reader.h"

#include "core/geometry/state.h"
#include "core/vector_store/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kSplineOutputPoints = 2000;
// Points of a spline edge inside a boundary of several edges.
constexpr int kEdgeSplinePoints = 64;
constexpr int kMaxDegree = MaxSplineKnots - MaxSplineControlPoints - 1;
// Degrees of arc per segment of a curved boundary edge.
constexpr double kArcStepDegrees = 5.0;
constexpr int kMaxArcSegments = 720;
constexpr size_t kMaxHatchPaths = 100'000;

DxfCurveScratch& Scratch(DxfReadContext& c) {
    if (!c.curves) c.curves = std::make_unique<DxfCurveScratch>();
    return *c.curves;
}

// The control points, knots, weights and fit points of one spline as read.
struct SplineData {
    int order = 4;
    std::vector<SplinePoint> control; // pixels; the third value as the file gives it
    std::vector<double> knots;
    std::vector<double> weights;
    std::vector<SplinePoint> fit;
    size_t controlCount = 0; // met, also beyond what is kept
    bool refused = false;

    void AddControl(const SplinePoint& p) {
        ++controlCount;
        if (control.size() <= static_cast<size_t>(MaxSplineControlPoints)) control.push_back(p);
    }
    void AddKnot(double k) {
        if (knots.size() <= static_cast<size_t>(MaxSplineKnots)) knots.push_back(k);
    }
    void AddWeight(double w) {
        if (weights.size() <= static_cast<size_t>(MaxSplineControlPoints)) weights.push_back(w);
    }
    void AddFit(const SplinePoint& p) {
        if (fit.size() <= static_cast<size_t>(MaxSplineControlPoints)) fit.push_back(p);
    }

    // The writers' chain of cubic pieces: knots 0 0 0 0 1 1 1 1 2 2 2 2 ... for four control
    // points a piece.
    bool BezierPattern() const {
        if (control.empty() || control.size() % 4 != 0 || knots.size() != control.size() + 4) return false;
        for (size_t i = 0; i < knots.size(); ++i)
            if (knots[i] != static_cast<double>(i / 4)) return false;
        return true;
    }
    bool Closed() const {
        return !control.empty() && control.front().x == control.back().x &&
               control.front().y == control.back().y;
    }
};

void ShowRefused(DxfReadContext& c, size_t count) {
    // One box per read: a file of many broken splines must not bury the user in messages.
    if (++c.splinesRefused > 1) return;
    ShowMessage(
        FormatMessage("Too few or too many Control points\n Control points = %zu\n Spline ignored.", count),
        "Problem loading SPLINE Entity");
}

// Chains of cubic pieces as pairs of records; the first pair (or its first record only) starts
// the chain.
void AppendPieces(DxfReadContext& c, int16_t type, const std::vector<PointD>& points, double width,
                  bool firstRecordOnly) {
    for (size_t k = 0; k + 3 < points.size(); k += 4) {
        c.pieces = k == 0 ? 1 : 0;
        AppendDxfRecord(c, type, points[k], points[k + 1], 1, width);
        if (firstRecordOnly) c.pieces = 0;
        AppendDxfRecord(c, type, points[k + 2], points[k + 3], 2, width);
    }
    c.pieces = 0;
}

// Fills the record; false (with the message) when it cannot hold the spline.
bool FillRecord(DxfReadContext& c, const SplineData& s, SplineRecord& r, int outputCount) {
    const size_t n = s.control.size();
    if (s.refused || n == 0 || s.controlCount > static_cast<size_t>(MaxSplineControlPoints)) {
        ShowRefused(c, s.refused ? 0 : s.controlCount);
        return false;
    }
    r.order = std::min<int>(s.order, static_cast<int>(n));
    r.pointCount = static_cast<int>(n);
    r.outputCount = outputCount;
    const size_t m = static_cast<size_t>(r.order) + n;
    for (size_t i = 0; i < n; ++i) {
        r.controlPoints[i + 1] = s.control[i];
        r.weights[i + 1] = i < s.weights.size() && s.weights[i] > 0 ? s.weights[i] : 1.0;
    }
    if (s.knots.empty()) {
        // No knots: the clamped uniform vector of the order.
        const size_t inner = n - static_cast<size_t>(r.order);
        for (size_t i = 1; i <= m; ++i)
            r.knots[i] = i <= static_cast<size_t>(r.order)
                             ? 0.0
                             : (i > m - static_cast<size_t>(r.order)
                                    ? static_cast<double>(inner + 1)
                                    : static_cast<double>(i - static_cast<size_t>(r.order)));
    } else {
        // The sampling starts at 0, so the knots are shifted to start there; missing knots at the
        // end repeat the last, which clamps the curve there.
        const double first = s.knots.front();
        for (size_t i = 1; i <= m; ++i) {
            const double k = i <= s.knots.size() ? s.knots[i - 1] : s.knots.back();
            r.knots[i] = k - first;
        }
    }
    return true;
}

SplineOutput OutputTo(DxfReadContext& c, double width) {
    DxfCurveScratch& scratch = Scratch(c);
    SplineOutput out;
    auto append = [&c, width](std::int16_t type, double x1, double y1, double x2, double y2,
                              std::int16_t part) {
        AppendDxfRecord(c, type, {x1, y1}, {x2, y2}, part, width);
        return 0;
    };
    out.sink.appendRecord = append;
    out.sink.appendWithUndo = append;
    out.sink.seekToEnd = [] {};
    out.pathSteps.records = scratch.steps.data();
    out.pathSteps.count = &scratch.stepCount;
    out.pathSteps.capacity = PathStepTableCapacity;
    return out;
}

// A closed spline refitted into pieces of `type`, or an open one refitted into BEZIER entities.
void RefitSpline(DxfReadContext& c, const SplineData& s, int16_t closedType, double width,
                 bool firstRecordOnly) {
    SplineRecord& r = Scratch(c).spline;
    if (!FillRecord(c, s, r, kSplineOutputPoints)) return;
    const SplineOutput out = OutputTo(c, width);
    const int keptToFile = Geometry.BezierOutputToFile;
    if (s.Closed()) {
        Geometry.BezCurveFittedCount = 0;
        (void)ConvertSplineToVectors(&r, 1, 2, closedType, out);
        std::vector<PointD> points;
        for (int k = 0; k < Geometry.BezCurveFittedCount; ++k)
            for (const PointD& p : Geometry.BezCurveFitted[k].p)
                points.push_back(p);
        Geometry.BezCurveFittedCount = 0;
        AppendPieces(c, closedType, points, width, firstRecordOnly);
    } else {
        (void)ConvertSplineToVectors(&r, 1, 2, kVectorBezier, out);
    }
    Geometry.BezierOutputToFile = keptToFile;
}

void ReadHatchPaths(DxfReadContext& c, const std::vector<std::pair<size_t, size_t>>& paths, double elevation,
                    bool filled);

// The cubic spline through the fit points (in the file's units), parameterised by chord length and twice
// differentiable at each of them, with the file's end tangents (or estimated ones) and speed 1
// along the chords at the ends; its pieces become the control points and knots of a chain of cubic
// pieces in `s`. Points repeated one after the other count once.
void InterpolateFitPoints(DxfReadContext& c, SplineData& s, const std::optional<PointD>& startTangent,
                          const std::optional<PointD>& endTangent) {
    std::vector<SplinePoint> fit;
    for (const SplinePoint& p : s.fit)
        if (fit.empty() || std::hypot(p.x - fit.back().x, p.y - fit.back().y) > 1e-9) fit.push_back(p);
    const size_t n = fit.size();
    if (n < 2 || 4 * (n - 1) > static_cast<size_t>(MaxSplineControlPoints)) return;
    std::vector<double> h(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = std::hypot(fit[i + 1].x - fit[i].x, fit[i + 1].y - fit[i].y);
    // A tangent of the file as a unit direction.
    auto direction = [&](const std::optional<PointD>& t) -> std::optional<PointD> {
        if (!t) return std::nullopt;
        const double length = std::hypot(t->x, t->y);
        if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
        return PointD{t->x / length, t->y / length};
    };
    // Where the file gives no end tangent it is estimated from the five chords about the end
    // (Akima's weights, with chords past the end extrapolated), as CAD programs estimate it.
    auto estimate = [&](bool atStart) -> std::optional<PointD> {
        if (n < 3) return PointD{fit[1].x - fit[0].x, fit[1].y - fit[0].y};
        // q[j] = fit[j] - fit[j - 1] for j = 1 .. n - 1, and two more each side.
        auto chord = [&](size_t j) { return PointD{fit[j].x - fit[j - 1].x, fit[j].y - fit[j - 1].y}; };
        auto extend = [](PointD a, PointD b) { return PointD{2 * a.x - b.x, 2 * a.y - b.y}; };
        PointD q[4];
        if (atStart) {
            const PointD q1 = chord(1), q2 = chord(2), q0 = extend(q1, q2);
            q[0] = extend(q0, q1), q[1] = q0, q[2] = q1, q[3] = q2;
        } else {
            const PointD a = chord(n - 2), b = chord(n - 1), c1 = extend(b, a), c2 = extend(c1, b);
            q[0] = a, q[1] = b, q[2] = c1, q[3] = c2;
        }
        auto cross = [](PointD a, PointD b) { return std::fabs(a.x * b.y - a.y * b.x); };
        const double v1 = cross(q[0], q[1]), v2 = cross(q[2], q[3]);
        const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
        return PointD{(1 - alpha) * q[1].x + alpha * q[2].x, (1 - alpha) * q[1].y + alpha * q[2].y};
    };
    const std::optional<PointD> d0 = direction(startTangent ? startTangent : estimate(true));
    const std::optional<PointD> d1 = direction(endTangent ? endTangent : estimate(false));
    // The slopes at the fit points: a tridiagonal system solved per coordinate (Thomas).
    auto slopes = [&](auto value, std::optional<double> first, std::optional<double> last) {
        std::vector<double> lower(n, 0), diagonal(n, 0), upper(n, 0), right(n, 0), d(n, 0);
        if (first) {
            diagonal[0] = 1, right[0] = *first;
        } else {
            diagonal[0] = 2, upper[0] = 1, right[0] = 3 * (value(1) - value(0)) / h[0];
        }
        for (size_t i = 1; i + 1 < n; ++i) {
            lower[i] = h[i], diagonal[i] = 2 * (h[i - 1] + h[i]), upper[i] = h[i - 1];
            right[i] = 3 * (h[i] * (value(i) - value(i - 1)) / h[i - 1] + h[i - 1] * (value(i + 1) - value(i)) / h[i]);
        }
        if (last) {
            diagonal[n - 1] = 1, lower[n - 1] = 0, right[n - 1] = *last;
        } else {
            lower[n - 1] = 1, diagonal[n - 1] = 2, right[n - 1] = 3 * (value(n - 1) - value(n - 2)) / h[n - 2];
        }
        for (size_t i = 1; i < n; ++i) {
            const double m = lower[i] / diagonal[i - 1];
            diagonal[i] -= m * upper[i - 1];
            right[i] -= m * right[i - 1];
        }
        d[n - 1] = right[n - 1] / diagonal[n - 1];
        for (size_t i = n - 1; i-- > 0;)
            d[i] = (right[i] - upper[i] * d[i + 1]) / diagonal[i];
        return d;
    };
    const std::vector<double> dx = slopes([&](size_t i) { return fit[i].x; }, d0 ? std::optional(d0->x) : std::nullopt,
                                          d1 ? std::optional(d1->x) : std::nullopt);
    const std::vector<double> dy = slopes([&](size_t i) { return fit[i].y; }, d0 ? std::optional(d0->y) : std::nullopt,
                                          d1 ? std::optional(d1->y) : std::nullopt);
    // Control points, unlike the curve's parameter, go through the placement and the scales as
    // the points of the curve do.
    s.control.clear(), s.knots.clear(), s.weights.clear();
    auto add = [&](double x, double y, double z) {
        const PointD p = c.Pixel(x, y);
        s.control.push_back({p.x, p.y, z});
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const double third = h[i] / 3;
        const SplinePoint& a = fit[i];
        const SplinePoint& b = fit[i + 1];
        add(a.x, a.y, a.z);
        add(a.x + third * dx[i], a.y + third * dy[i], a.z);
        add(b.x - third * dx[i + 1], b.y - third * dy[i + 1], b.z);
        add(b.x, b.y, b.z);
    }
    for (size_t i = 0; i < s.control.size() + 4; ++i)
        s.knots.push_back(static_cast<double>(i / 4));
    s.controlCount = s.control.size();
    s.order = 4;
}

std::vector<PointD> PointsOf(const std::vector<SplinePoint>& control) {
    std::vector<PointD> points;
    points.reserve(control.size());
    for (const SplinePoint& p : control)
        points.push_back({p.x, p.y});
    return points;
}

} // namespace

void ReadDxfSpline(DxfReadContext& c) {
    (void)ReadDxfEntityColour(c);
    double width = 0;
    if (PeekDxfValue(c, 39, width) != 0) width = 0;
    SplineData s;
    int flags = 0;
    double zStart = 0, zEnd = 0;
    std::optional<PointD> startTangent, endTangent;
    const DxfPairStream& in = c.in;
    for (size_t i = c.at; i < c.end; ++i) {
        const int code = in.Code(i);
        const std::string_view v = in.Value(i);
        switch (code) {
        case 70:
            // Planar splines are the writers' own; the other flags (closed, periodic, rational)
            // change nothing in how the control points are read.
            flags = (DxfInteger(v) & 8) != 0 ? 8 : 0;
            break;
        case 71: {
            const int degree = DxfInteger(v);
            if (degree >= 1 && degree <= kMaxDegree)
                s.order = degree + 1;
            else
                s.refused = true;
            break;
        }
        case 40:
            s.AddKnot(DxfNumber(v));
            break;
        case 41:
            s.AddWeight(DxfNumber(v));
            break;
        case 10:
        case 11: {
            // The y must follow the x directly; a z directly after the y is the point's third value.
            if (i + 1 >= c.end || in.Code(i + 1) != code + 10) break;
            const double rawX = DxfNumber(v), rawY = DxfNumber(in.Value(i + 1));
            const PointD p = c.Pixel(rawX, rawY);
            ++i;
            double z = 0;
            if (i + 1 < c.end && in.Code(i + 1) == code + 20) {
                z = DxfNumber(in.Value(i + 1));
                ++i;
                if (code == 10) zStart = z;
                zEnd = z;
            }
            if (code == 10)
                s.AddControl({p.x, p.y, z});
            else
                s.AddFit({rawX, rawY, z}); // in the file's units: the curve is found there
            break;
        }
        case 12:
        case 13:
            if (i + 1 < c.end && in.Code(i + 1) == code + 10) {
                const PointD tangent{DxfNumber(v), DxfNumber(in.Value(i + 1))};
                if (code == 12)
                    startTangent = tangent;
                else
                    endTangent = tangent;
                ++i;
            }
            break;
        case 370:
            if (width == 0 && DxfNumber(v) > 0) width = 1.0;
            break;
        default:
            break;
        }
    }
    c.z1 = zStart, c.z2 = zEnd;
    if (flags == 8 && !s.refused && s.BezierPattern() && s.Closed() && s.controlCount == s.control.size()) {
        AppendPieces(c, kVectorPolyBezier, PointsOf(s.control), width, false);
        return;
    }
    if (s.control.empty() && !s.refused && s.fit.size() >= 2) {
        // A spline given by its fit points only is the curve through them: its cubic pieces are
        // read as the writers' chain of pieces would be.
        InterpolateFitPoints(c, s, startTangent, endTangent);
        if (s.control.empty()) return;
        if (flags == 8) {
            AppendPieces(c, kVectorPolyBezier, PointsOf(s.control), width, false);
            return;
        }
    }
    if (flags == 0) {
        SplineRecord& r = Scratch(c).spline;
        if (!FillRecord(c, s, r, kSplineOutputPoints)) return;
        (void)ConvertSplineToVectors(&r, 0, 1, kVectorPolyline, OutputTo(c, width));
        return;
    }
    RefitSpline(c, s, kVectorPolyBezier, width, false);
}

namespace {

// A cubic piece of an eighth of a turn stays within five millionths of the radius of its circle.
constexpr double kEllipsePieceDegrees = 45.0;
constexpr double kTwoPi = 2 * M_PI;

} // namespace

void ReadDxfEllipse(DxfReadContext& c) {
    (void)ReadDxfEntityColour(c);
    double width = 0;
    if (PeekDxfValue(c, 39, width) != 0) width = 0;
    double cx = 0, cy = 0, z = 0, mx = 0, my = 0;
    const size_t at = c.at;
    if (ReadDxfPoint(c, 10, cx, 20, cy, 30, &z) != 0) return;
    c.at = at;
    if (ReadDxfPoint(c, 11, mx, 21, my, -1, nullptr) != 0) return;
    double ratio = 1.0, t0 = 0.0, t1 = kTwoPi, normalZ = 1.0;
    for (size_t i = at; i < c.end; ++i) {
        const double v = DxfNumber(c.in.Value(i));
        switch (c.in.Code(i)) {
        case 40:
            ratio = v;
            break;
        case 41:
            t0 = v;
            break;
        case 42:
            t1 = v;
            break;
        case 230:
            normalZ = v;
            break;
        default:
            break;
        }
    }
    // An ellipse with no size, or values no drawing has, adds nothing.
    const double major = std::hypot(mx, my);
    if (!(major > 0) || !std::isfinite(major) || !(ratio > 0) || ratio > 1.0 + 1e-9 || !std::isfinite(t0) ||
        !std::isfinite(t1) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    double sweep = std::fmod(t1 - t0, kTwoPi);
    if (sweep <= 1e-12) sweep += kTwoPi;
    const bool closed = std::fabs(sweep - kTwoPi) < 1e-9;
    // The minor axis is the normal crossed with the major one: a quarter turn on, or back when
    // the normal points down and the ellipse runs the other way round in the plan.
    const double side = normalZ < 0 ? -1.0 : 1.0;
    const double nx = -my * ratio * side, ny = mx * ratio * side;
    auto pointAt = [&](double t) {
        return PointD{cx + mx * std::cos(t) + nx * std::sin(t), cy + my * std::cos(t) + ny * std::sin(t)};
    };
    auto tangent = [&](double t) {
        return PointD{-mx * std::sin(t) + nx * std::cos(t), -my * std::sin(t) + ny * std::cos(t)};
    };
    const int count = std::max(1, static_cast<int>(std::ceil(sweep / (kEllipsePieceDegrees * M_PI / 180.0) - 1e-9)));
    const double step = sweep / count;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // Cubic pieces in drawing units, placed and converted as points: the placement and the scale
    // are affine, so the pieces stay exact.
    std::vector<PointD> points;
    points.reserve(4 * static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        const double a = t0 + step * j, b = t0 + step * (j + 1);
        const PointD p0 = pointAt(a), p3 = pointAt(b), d0 = tangent(a), d3 = tangent(b);
        points.push_back(c.Pixel(p0.x, p0.y));
        points.push_back(c.Pixel(p0.x + k * d0.x, p0.y + k * d0.y));
        points.push_back(c.Pixel(p3.x - k * d3.x, p3.y - k * d3.y));
        points.push_back(c.Pixel(p3.x, p3.y));
    }
    for (const PointD& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (closed) points.back() = points.front();
    c.z1 = c.z2 = z;
    if (closed) {
        // A whole ellipse is one closed chain, as a closed curve drawn in the program.
        AppendPieces(c, kVectorPolyBezier, points, width, false);
        return;
    }
    // An arc is a run of Beziers, as an open spline is refitted.
    for (size_t q = 0; q + 3 < points.size(); q += 4) {
        AppendDxfRecord(c, kVectorBezier, points[q], points[q + 1], 1, width);
        AppendDxfRecord(c, kVectorBezier, points[q + 2], points[q + 3], 2, width);
    }
}

namespace {

// One boundary path as the segments of its outline, in pixels, with their z values.
struct Segment {
    PointD a, b;
    double z1 = 0, z2 = 0;
};

struct HatchGroups {
    const DxfReadContext& c;
    size_t from, to;
    // The first group `code` in [from, to), or `to`.
    size_t Find(int code) const {
        for (size_t i = from; i < to; ++i)
            if (c.in.Code(i) == code) return i;
        return to;
    }
    double Number(int code, double otherwise = 0) const {
        const size_t i = Find(code);
        return i < to ? DxfNumber(c.in.Value(i)) : otherwise;
    }
    bool Has(int code) const { return Find(code) < to; }
};

// The points of an arc or elliptic arc edge, in drawing units: centre, major axis, ratio of the
// minor axis, angles in degrees, counter-clockwise or not.
std::vector<PointD> ArcPoints(double cx, double cy, double mx, double my, double ratio, double a0, double a1,
                              bool ccw) {
    double sweep = std::fmod(a1 - a0, 360.0);
    if (!(sweep > 0)) sweep += 360.0;
    if (!std::isfinite(sweep)) return {};
    const int n = std::clamp(static_cast<int>(std::ceil(sweep / kArcStepDegrees)), 2, kMaxArcSegments);
    // Clockwise edges carry their angles mirrored.
    const double start = ccw ? a0 : -a0;
    const double direction = ccw ? 1.0 : -1.0;
    std::vector<PointD> points;
    points.reserve(static_cast<size_t>(n) + 1);
    for (int j = 0; j <= n; ++j) {
        const double t = (start + direction * sweep * j / n) * M_PI / 180.0;
        const double ct = std::cos(t), st = std::sin(t);
        points.push_back({cx + mx * ct - ratio * my * st, cy + my * ct + ratio * mx * st});
    }
    return points;
}

void AddChain(const DxfReadContext& c, const std::vector<PointD>& drawing, double z,
              std::vector<Segment>& out) {
    for (size_t k = 0; k + 1 < drawing.size(); ++k)
        out.push_back(
            {c.Pixel(drawing[k].x, drawing[k].y), c.Pixel(drawing[k + 1].x, drawing[k + 1].y), z, z});
}

// A spline edge: [from, to) holds its groups; control points in pixels.
SplineData ReadSplineEdge(const DxfReadContext& c, size_t from, size_t to) {
    SplineData s;
    const DxfPairStream& in = c.in;
    for (size_t i = from; i < to; ++i) {
        const int code = in.Code(i);
        const std::string_view v = in.Value(i);
        if (code == 94) {
            const int degree = DxfInteger(v);
            if (degree >= 1 && degree <= kMaxDegree)
                s.order = degree + 1;
            else
                s.refused = true;
        } else if (code == 40) {
            s.AddKnot(DxfNumber(v));
        } else if (code == 42 || code == 41) {
            s.AddWeight(DxfNumber(v));
        } else if ((code == 10 || code == 11) && i + 1 < to && in.Code(i + 1) == code + 10) {
            const double rawX = DxfNumber(v), rawY = DxfNumber(in.Value(i + 1));
            const PointD p = c.Pixel(rawX, rawY);
            ++i;
            if (code == 10)
                s.AddControl({p.x, p.y, 1.0});
            else
                s.AddFit({p.x, p.y, 1.0});
        }
    }
    return s;
}

} // namespace

void ReadDxfHatch(DxfReadContext& c) {
    (void)ReadDxfEntityColour(c);
    const DxfPairStream& in = c.in;
    const size_t start = c.at, end = c.end;
    size_t firstPath = end;
    bool solid = false;
    size_t pathCount = 0;
    double elevation = 0;
    for (size_t i = start; i < end; ++i) {
        const int code = in.Code(i);
        if (code == 92) {
            firstPath = i;
            break;
        }
        if (code == 2 && in.Name(i) == "SOLID") solid = true;
        if (code == 70) solid = solid || (DxfInteger(in.Value(i)) & 1) != 0;
        if (code == 91) pathCount = static_cast<size_t>(std::max(0, DxfInteger(in.Value(i))));
        if (code == 30) elevation = DxfNumber(in.Value(i));
    }
    pathCount = std::min(pathCount, kMaxHatchPaths);
    // The paths: each from its 92 up to the next 92 or the end of the boundary data (75).
    std::vector<std::pair<size_t, size_t>> paths;
    for (size_t i = firstPath; i < end && paths.size() < pathCount;) {
        size_t j = i + 1;
        while (j < end && in.Code(j) != 92 && in.Code(j) != 75)
            ++j;
        paths.emplace_back(i, j);
        if (j >= end || in.Code(j) == 75) break;
        i = j;
    }
    if (paths.empty()) return;

    // One path of one spline edge: the writers' POLYBEZIER-SOLID, filled or not.
    if (paths.size() == 1) {
        const auto [from, to] = paths[0];
        const bool polyline = (DxfInteger(in.Value(from)) & 2) != 0;
        const HatchGroups head{c, from, to};
        const size_t type = head.Find(72);
        const size_t edges = head.Find(93);
        // Only a path of exactly one spline edge is the writers' curve; others are read as edges.
        if (!polyline && type < to && DxfInteger(in.Value(type)) == 4 && edges < type &&
            DxfInteger(in.Value(edges)) == 1) {
            c.z1 = c.z2 = elevation;
            const SplineData s = ReadSplineEdge(c, type + 1, to);
            if (!s.refused && s.BezierPattern() && s.Closed() && s.controlCount == s.control.size()) {
                AppendPieces(c, kVectorPolyBezierSolid, PointsOf(s.control), 0.0, false);
                return;
            }
            RefitSpline(c, s, kVectorPolyBezierSolid, 0.0, true);
            return;
        }
    }
    // A pattern's lines are the CAD program's to draw: what the drawing keeps of a patterned area
    // is its outline, each ring a polygon of its own.
    if (!solid) {
        ReadHatchPaths(c, paths, elevation, false);
        return;
    }
    // A filled area is one group, as one drawn is; inside a solid block it keeps the block's.
    const int32_t keptGroup = c.blockGroup;
    if (c.blockGroup == 0) c.blockGroup = ++c.blockGroups;
    ReadHatchPaths(c, paths, elevation, true);
    c.blockGroup = keptGroup;
}

namespace {

void ReadHatchPaths(DxfReadContext& c, const std::vector<std::pair<size_t, size_t>>& paths, double elevation,
                    bool filled) {
    const DxfPairStream& in = c.in;
    bool firstRecord = true;
    for (const auto& [from, to] : paths) {
        std::vector<Segment> segments;
        const int32_t flag = DxfInteger(in.Value(from));
        if ((flag & 2) != 0) {
            // A polyline path: vertices with their bulges, closed or not.
            const HatchGroups g{c, from + 1, to};
            const bool closed = g.Number(73) != 0;
            std::vector<PointD> vertices;
            std::vector<double> bulges;
            for (size_t i = from + 1; i < to; ++i) {
                if (in.Code(i) == 10 && i + 1 < to && in.Code(i + 1) == 20) {
                    vertices.push_back({DxfNumber(in.Value(i)), DxfNumber(in.Value(i + 1))});
                    bulges.push_back(0);
                    ++i;
                } else if (in.Code(i) == 42 && !bulges.empty()) {
                    bulges.back() = DxfNumber(in.Value(i));
                }
            }
            const size_t n = vertices.size();
            for (size_t k = 0; n >= 2 && k < (closed ? n : n - 1); ++k) {
                const PointD a = vertices[k], b = vertices[(k + 1) % n];
                const double bulge = bulges[k];
                if (bulge == 0 || !std::isfinite(bulge)) {
                    AddChain(c, {a, b}, elevation, segments);
                    continue;
                }
                // The arc whose sagitta is bulge times half the chord.
                const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
                if (chord == 0) continue;
                const double angle = 4 * std::atan(bulge);
                const double radius = chord / (2 * std::sin(std::fabs(angle) / 2));
                const double h = radius * std::cos(angle / 2) * (bulge > 0 ? 1 : -1);
                const PointD mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
                const PointD centre{mid.x - dy / chord * h, mid.y + dx / chord * h};
                const double a0 = std::atan2(a.y - centre.y, a.x - centre.x) * 180 / M_PI;
                const double a1 = std::atan2(b.y - centre.y, b.x - centre.x) * 180 / M_PI;
                const double r = std::fabs(radius);
                AddChain(c,
                         bulge > 0 ? ArcPoints(centre.x, centre.y, r, 0, 1, a0, a1, true)
                                   : ArcPoints(centre.x, centre.y, r, 0, 1, -a0, -a1, false),
                         elevation, segments);
            }
        } else {
            // Edges: each from its 72 up to the next 72, or to the end of the path.
            size_t i = from + 1;
            while (i < to && in.Code(i) != 72)
                ++i;
            while (i < to) {
                size_t j = i + 1;
                const int type = DxfInteger(in.Value(i));
                while (j < to && in.Code(j) != 72 && (type == 4 || in.Code(j) != 97))
                    ++j;
                const HatchGroups g{c, i + 1, j};
                if (type == 1) {
                    const PointD s = c.Pixel(g.Number(10), g.Number(20));
                    const PointD e = c.Pixel(g.Number(11), g.Number(21));
                    const double z1 = g.Has(30) ? g.Number(30) : elevation;
                    const double z2 = g.Has(31) ? g.Number(31) : elevation;
                    if (g.Has(10) && g.Has(11)) segments.push_back({s, e, z1, z2});
                } else if (type == 2 || type == 3) {
                    const double r = g.Number(40);
                    const bool ccw = !g.Has(73) || g.Number(73) != 0;
                    const std::vector<PointD> points =
                        type == 2
                            ? ArcPoints(g.Number(10), g.Number(20), r, 0, 1, g.Number(50), g.Number(51), ccw)
                            : ArcPoints(g.Number(10), g.Number(20), g.Number(11), g.Number(21), r,
                                        g.Number(50), g.Number(51), ccw);
                    AddChain(c, points, elevation, segments);
                } else if (type == 4) {
                    SplineData s = ReadSplineEdge(c, i + 1, j);
                    SplineRecord& r = Scratch(c).spline;
                    if (FillRecord(c, s, r, kEdgeSplinePoints) && TessellateSpline(&r) == 0) {
                        for (int k = 1; k < r.outputCount; ++k)
                            segments.push_back({{r.outputPoints[k].x, r.outputPoints[k].y},
                                                {r.outputPoints[k + 1].x, r.outputPoints[k + 1].y},
                                                elevation,
                                                elevation});
                    }
                }
                i = j;
                if (c.Full()) return;
            }
        }
        for (size_t k = 0; k < segments.size(); ++k) {
            const Segment& s = segments[k];
            c.z1 = s.z1, c.z2 = s.z2;
            if (filled) {
                c.pieces = k == 0 && paths.size() > 1 ? 1 : 0;
                AppendDxfRecord(c, kVectorPolygonSolid, s.a, s.b, firstRecord ? 1 : 2, 0.0);
            } else {
                AppendDxfRecord(c, kVectorPolygon, s.a, s.b, k == 0 ? 1 : 2, 0.0);
            }
            firstRecord = false;
        }
        c.pieces = 0;
        if (c.Full()) return;
    }
}

} // namespace
