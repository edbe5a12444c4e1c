// Arcs fitted to the chords of open curves.
#include "pdf/pdf_curves.h"

#include "core/geometry/primitives.h"
#include "core/vector_store/vector_record.h"
#include "vectorize/tracking/path_reduction.h"

#include <algorithm>
#include <limits>

#include <cmath>
#include <vector>

namespace pdf {

namespace {

bool Same(PointD a, PointD b) { return a.x == b.x && a.y == b.y; }

double Distance(PointD a, PointD b) { return std::hypot(a.x - b.x, a.y - b.y); }

double Direction(PointD c, PointD p) { return GetDirectionDegrees(c.x, c.y, p.x, p.y); }

// True when p lies on the sweep that an arc record (s, e) stands for: from the start's angle down
// to the end's.
bool OnSweep(PointD c, PointD s, PointD e, PointD p) {
    const double start = Direction(c, s);
    double end = Direction(c, e);
    if (start < end) end -= 360.0;
    double at = Direction(c, p);
    while (at < end) at += 360.0;
    while (at >= end + 360.0) at -= 360.0;
    return at <= start;
}

// The point halfway along the arc from s to e that passes through p, on the circle (c, r).
PointD Halfway(PointD c, double r, PointD s, PointD e, PointD through) {
    const bool forward = OnSweep(c, s, e, through);
    const PointD a = forward ? s : e, b = forward ? e : s;
    PointD m{};
    if (GetArcPointAt(c.x, c.y, r, a.x, a.y, b.x, b.y, &m.x, &m.y, 0.5) != 0) return through;
    return m;
}

struct Circle {
    PointD c{};
    double r = 0;
};

bool CircleThrough(PointD p1, PointD p2, PointD p3, Circle& out) {
    int direction = 0;
    if (CircleFromThreePoints(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, &out.c.x, &out.c.y, &out.r, &direction) != 0)
        return false;
    return std::isfinite(out.r) && out.r > 0;
}

// An arc being fitted: its ends and the points of the curve it passes (the chords' ends), the
// one halfway among them standing for its middle, so that the circle is always fitted through
// three points of the curve far apart.
struct OpenArc {
    PointD start, end;
    std::vector<PointD> points;
    PointD Middle() const { return points[points.size() / 2]; }
};

int WriteArc(const OpenArc& arc, const PdfRecordSink& sink) {
    Circle circle;
    if (!CircleThrough(arc.start, arc.Middle(), arc.end, circle))
        return sink(kVectorLine, arc.start, arc.end, 1) ? 1 : -1;
    return EmitFittedArc(arc.start, arc.Middle(), arc.end, circle.c, circle.r, sink);
}

} // namespace

int EmitFittedArc(PointD start, PointD middle, PointD end, PointD centre, double radius, const PdfRecordSink& sink) {
    if (!(radius <= 300000.0)) return sink(kVectorLine, end, start, 1) ? 1 : -1;
    const bool forward = OnSweep(centre, start, end, middle);
    if (!sink(kVectorArc, centre, PointD{radius, 0}, 1)) return -1;
    if (!sink(kVectorArc, forward ? start : end, forward ? end : start, 2)) return -1;
    return 0;
}

void AddBezierChords(const PointD* p, int steps, std::vector<PdfChord>& chords) {
    PointD from = p[0];
    for (int s = 1; s <= steps; ++s) {
        const double t = double(s) / steps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const PointD to = s == steps ? p[3]
                                     : PointD{a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                                              a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
        chords.push_back({from, to});
        from = to;
    }
}

bool FitArcsToChords(const std::vector<PdfChord>& chords, double tolerancePercent, const PdfRecordSink& sink) {
    const size_t n = chords.size();
    if (n < 2 || n % 2 != 0) return true;
    const double tol = 1.0 - tolerancePercent * 0.01;
    OpenArc open{};
    bool isOpen = false;
    auto flush = [&]() {
        if (!isOpen) return true;
        isOpen = false;
        return WriteArc(open, sink) >= 0;
    };
    for (size_t k = 0; k + 1 < n; k += 2) {
        const PointD a0 = chords[k].a, a1 = chords[k].b, b0 = chords[k + 1].a, b1 = chords[k + 1].b;
        if (Same(a0, b1)) {
            if (!sink(kVectorLine, a0, a1, 1)) return false;
            continue;
        }
        if (Same(a0, a1) || Distance(a0, b1) < 0.25) {
            if (!sink(kVectorLine, a0, b1, 1)) return false;
            continue;
        }
        Circle pair;
        if (!CircleThrough(a0, a1, b1, pair)) {
            // A straight pair: the arc before it ends, the pair is a line.
            if (!flush() || !sink(kVectorLine, a0, b1, 1)) return false;
            continue;
        }
        const PointD middle = Halfway(pair.c, pair.r, a0, b1, a1);
        if (isOpen && Same(open.end, a0)) {
            // The longer arc: through the start, the curve's point halfway and the pair's end.
            std::vector<PointD> points = open.points;
            points.push_back(a0);
            points.push_back(a1);
            if (!Same(a1, b0)) points.push_back(b0);
            const PointD half = points[points.size() / 2];
            Circle longer;
            if (CircleThrough(open.start, half, b1, longer) &&
                std::fabs(Distance(longer.c, middle) - longer.r) < tol &&
                std::fabs(Distance(longer.c, open.Middle()) - longer.r) < 0.8 * tol &&
                std::fabs(Distance(longer.c, a1) - longer.r) < tol) {
                open.points.swap(points);
                open.end = b1;
                continue;
            }
        }
        if (!flush()) return false;
        open = OpenArc{a0, b1, {a1}};
        if (!Same(a1, b0)) open.points.push_back(b0);
        isOpen = true;
    }
    return flush();
}

namespace {

// The signed turn from direction u to direction v, in radians.
double Turn(PointD u, PointD v) { return std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y); }

// Segments first .. last (inclusive) of the list, as one arc: they turn one way by at most 45
// degrees at each joint, are of like lengths, and every joint lies on the circle through the run's
// start, its middle joint and its end.
bool IsArcRun(const std::vector<PdfChord>& s, size_t first, size_t last, Circle* circle) {
    if (last < first + 3) return false;
    double shortest = std::numeric_limits<double>::max(), longest = 0;
    int sign = 0;
    for (size_t k = first; k <= last; ++k) {
        const double len = Distance(s[k].a, s[k].b);
        shortest = std::min(shortest, len), longest = std::max(longest, len);
        if (k == first) continue;
        const PointD u{s[k - 1].b.x - s[k - 1].a.x, s[k - 1].b.y - s[k - 1].a.y};
        const PointD v{s[k].b.x - s[k].a.x, s[k].b.y - s[k].a.y};
        const double t = Turn(u, v);
        if (std::fabs(t) > 3.14159265358979323846 / 4 || std::fabs(t) < 1e-4) return false;
        const int g = t > 0 ? 1 : -1;
        if (sign != 0 && g != sign) return false;
        sign = g;
    }
    if (!(shortest > 0) || longest > 2 * shortest) return false;
    const size_t middle = first + (last - first + 1) / 2;
    if (!CircleThrough(s[first].a, s[middle].a, s[last].b, *circle)) return false;
    const double tol = std::max(0.15, 0.002 * circle->r);
    for (size_t k = first; k <= last; ++k)
        if (std::fabs(Distance(circle->c, s[k].b) - circle->r) > tol) return false;
    return true;
}

} // namespace

bool IdentifyPathCurves(const std::vector<PointD>& points, bool arcs, const PdfRecordSink& sink) {
    const size_t count = points.size() >= 1 ? (points.size() - 1) / 2 : 0; // segments
    if (count == 0) return true;
    if (count == 1) return sink(kVectorLine, points[1], points[2], 1);
    if (count == 2 && Same(points[4], points[1])) return sink(kVectorLine, points[1], points[2], 1);

    // The fit tolerance by the chain's size.
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (size_t i = 1; i < points.size(); ++i)
        x0 = std::min(x0, points[i].x), x1 = std::max(x1, points[i].x), y0 = std::min(y0, points[i].y),
        y1 = std::max(y1, points[i].y);
    const double w = x1 - x0, h = y1 - y0;
    const double tolerance = (w < 0.1 || h < 0.1) ? 0.005 : (w < 2 && h < 2) ? 0.0175 : 0.075;

    // Reduction: 1-based arrays of the segments' points, starts marked 0 and ends -1; the starts
    // that remain come back marked 2 with their segment's end after them.
    const int n = int(count * 2);
    std::vector<double> x(size_t(n) + 3), y(size_t(n) + 3);
    std::vector<int> flag(size_t(n) + 3, 0);
    for (int i = 1; i <= n; ++i) {
        x[size_t(i)] = points[size_t(i)].x, y[size_t(i)] = points[size_t(i)].y;
        flag[size_t(i)] = i % 2 == 1 ? 0 : -1;
    }
    x[size_t(n) + 1] = points[size_t(n) - 1].x, y[size_t(n) + 1] = points[size_t(n) - 1].y;
    std::vector<PdfChord> kept;
    if (SplitImportedPathAtFarthestPoint(x.data(), y.data(), flag.data(), 1, n, tolerance, 1) == -1) {
        for (int i = 1; i < n; i += 2)
            if (flag[size_t(i)] == 2) kept.push_back({{x[size_t(i)], y[size_t(i)]}, {x[size_t(i) + 1], y[size_t(i) + 1]}});
    } else {
        for (size_t i = 0; i < count; ++i)
            kept.push_back({points[2 * i + 1], points[2 * i + 2]});
    }

    // Runs on one circle as arcs, the other segments as lines.
    size_t k = 0;
    while (k < kept.size()) {
        Circle circle;
        size_t last = k;
        if (arcs) {
            for (size_t j = k + 3; j < kept.size() && IsArcRun(kept, k, j, &circle); ++j)
                last = j;
        }
        if (last > k && IsArcRun(kept, k, last, &circle)) {
            const size_t middle = k + (last - k + 1) / 2;
            if (EmitFittedArc(kept[k].a, kept[middle].a, kept[last].b, circle.c, circle.r, sink) < 0) return false;
            k = last + 1;
            continue;
        }
        if (!Same(kept[k].a, kept[k].b) && !sink(kVectorLine, kept[k].a, kept[k].b, 1)) return false;
        ++k;
    }
    return true;
}

} // namespace pdf
