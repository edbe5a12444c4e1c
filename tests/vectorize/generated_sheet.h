// Generated drawing sheets of known objects (lines crossing and touching, circles, arcs, dashed
// lines, arrows, solid fills, hatched boxes) inked pixel by pixel from their exact geometry, and
// the check that a drawing's records still hold every object. Shared by the tests and bench/.
#pragma once

#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace generated_sheet {

inline constexpr double Pi = 3.14159265358979323846;

struct Point {
    double x, y;
};

inline double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

inline Point Nearest(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return {a.x + t * dx, a.y + t * dy};
}

inline double SegmentDistance(Point p, Point a, Point b) {
    return Distance(p, Nearest(p, a, b));
}

// Angles in radians with y pointing down, as in the raster; an arc runs from start through sweep.
inline bool AngleWithin(double angle, double start, double sweep) {
    double d = std::fmod(angle - start, 2 * Pi);
    if (d < 0) d += 2 * Pi;
    return d <= sweep;
}

// A seeded generator, so that a seed names one sheet on every machine.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (Next() / 2147483648.0); }
};

enum class Kind { Line, Circle, Arc, Dashed, Arrow, Fill, HatchLine };
inline const char* KindName(Kind k) {
    constexpr const char* names[] = {"line", "circle", "arc", "dashed line", "arrow", "fill", "hatch line"};
    return names[int(k)];
}

// One drawn object, in pixel coordinates with a pixel's centre at +0.5.
struct Object {
    Kind kind = Kind::Line;
    double width = 3;                              // stroke width; 0 for a fill
    Point a{}, b{};                                // line ends (arrow: tail, tip; box fill: corners)
    Point c{};                                     // circle, arc, disc centre
    double r = 0, start = 0, sweep = 0;            // circle and arc; disc radius
    bool disc = false;                             // a fill that is a disc rather than a box
    std::vector<std::pair<double, double>> dashes; // dashed line: inked stretches, px from a
    double headLength = 0, headWidth = 0;          // arrow: the solid head at b (and at a when both)
    bool headAtBoth = false;

    Point Along(double s) const {
        const double len = Distance(a, b), t = len > 0 ? s / len : 0;
        return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    // The centreline's length: what the output must cover.
    double Length() const {
        switch (kind) {
        case Kind::Circle:
            return 2 * Pi * r;
        case Kind::Arc:
            return r * sweep;
        case Kind::Fill:
            return 0;
        default:
            return Distance(a, b);
        }
    }
    bool InHead(Point p, Point tip, Point from) const {
        const double len = Distance(tip, from);
        if (len <= 0) return false;
        const double ux = (tip.x - from.x) / len, uy = (tip.y - from.y) / len;
        const double along = (tip.x - p.x) * ux + (tip.y - p.y) * uy; // from the tip backwards
        if (along < 0 || along > headLength) return false;
        const double side = std::fabs((p.x - tip.x) * -uy + (p.y - tip.y) * ux);
        return side <= headWidth / 2 * along / headLength;
    }
    // Whether the pixel centred on p is ink.
    bool Inks(Point p) const {
        switch (kind) {
        case Kind::Line:
        case Kind::HatchLine:
            return SegmentDistance(p, a, b) <= width / 2;
        case Kind::Arrow:
            return SegmentDistance(p, a, b) <= width / 2 || InHead(p, b, a) || (headAtBoth && InHead(p, a, b));
        case Kind::Dashed:
            for (const auto& [s0, s1] : dashes)
                if (SegmentDistance(p, Along(s0), Along(s1)) <= width / 2) return true;
            return false;
        case Kind::Circle:
            return std::fabs(Distance(p, c) - r) <= width / 2;
        case Kind::Arc: {
            if (AngleWithin(std::atan2(p.y - c.y, p.x - c.x), start, sweep))
                return std::fabs(Distance(p, c) - r) <= width / 2;
            const Point e1{c.x + r * std::cos(start), c.y + r * std::sin(start)};
            const Point e2{c.x + r * std::cos(start + sweep), c.y + r * std::sin(start + sweep)};
            return std::min(Distance(p, e1), Distance(p, e2)) <= width / 2;
        }
        case Kind::Fill:
            return Covers(p, 0);
        }
        return false;
    }
    // A fill's ink grown by `margin`.
    bool Covers(Point p, double margin) const {
        if (kind != Kind::Fill) return false;
        if (disc) return Distance(p, c) <= r + margin;
        return p.x >= a.x - margin && p.x <= b.x + margin && p.y >= a.y - margin && p.y <= b.y + margin;
    }
    void Box(double* x0, double* y0, double* x1, double* y1) const {
        const double m = width / 2 + headWidth + 1;
        if (kind == Kind::Circle || kind == Kind::Arc || (kind == Kind::Fill && disc)) {
            *x0 = c.x - r - m, *x1 = c.x + r + m, *y0 = c.y - r - m, *y1 = c.y + r + m;
        } else {
            *x0 = std::min(a.x, b.x) - m, *x1 = std::max(a.x, b.x) + m;
            *y0 = std::min(a.y, b.y) - m, *y1 = std::max(a.y, b.y) + m;
        }
    }
    // Points about a pixel apart along what the output must cover: the centreline of a stroke
    // (the inked stretches of a dashed line, the whole shaft of an arrow to its tips), the edge of
    // a fill.
    std::vector<Point> Samples() const {
        std::vector<Point> out;
        auto line = [&](Point p, Point q) {
            const int n = std::max(1, int(std::ceil(Distance(p, q))));
            for (int i = 0; i <= n; ++i)
                out.push_back({p.x + (q.x - p.x) * i / n, p.y + (q.y - p.y) * i / n});
        };
        switch (kind) {
        case Kind::Line:
        case Kind::HatchLine:
        case Kind::Arrow:
            line(a, b);
            break;
        case Kind::Dashed:
            for (const auto& [s0, s1] : dashes)
                line(Along(s0), Along(s1));
            break;
        case Kind::Circle:
        case Kind::Arc: {
            const double sw = kind == Kind::Circle ? 2 * Pi : sweep;
            const int n = std::max(8, int(std::ceil(r * sw)));
            for (int i = 0; i <= n; ++i)
                out.push_back({c.x + r * std::cos(start + sw * i / n), c.y + r * std::sin(start + sw * i / n)});
            break;
        }
        case Kind::Fill:
            if (disc) {
                const int n = std::max(8, int(std::ceil(2 * Pi * r)));
                for (int i = 0; i < n; ++i)
                    out.push_back({c.x + r * std::cos(2 * Pi * i / n), c.y + r * std::sin(2 * Pi * i / n)});
            } else {
                line(a, {b.x, a.y}), line({b.x, a.y}, b), line(b, {a.x, b.y}), line({a.x, b.y}, a);
            }
            break;
        }
        return out;
    }
    // The nearest point of the centreline (a fill: of its edge) to p.
    Point NearestOnCentreline(Point p) const {
        switch (kind) {
        case Kind::Circle:
        case Kind::Arc: {
            const double angle = std::atan2(p.y - c.y, p.x - c.x);
            if (kind == Kind::Circle || AngleWithin(angle, start, sweep))
                return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
            const Point e1{c.x + r * std::cos(start), c.y + r * std::sin(start)};
            const Point e2{c.x + r * std::cos(start + sweep), c.y + r * std::sin(start + sweep)};
            return Distance(p, e1) < Distance(p, e2) ? e1 : e2;
        }
        case Kind::Fill:
            return p; // a fill's ink is no centreline another stroke's band could share
        default:
            return Nearest(p, a, b);
        }
    }
};

struct Sheet {
    int width = 2400, height = 1700; // A4 landscape-ish at 300 dpi
    std::vector<Object> objects;
};

// About 80 objects placed at random, so that lines cross and touch each other and the curves;
// some lines start on an earlier line (a T or a corner). Strokes are 2 to 5 px.
inline Sheet MakeSheet(uint64_t seed, int width = 2400, int height = 1700) {
    Sheet sheet;
    sheet.width = width, sheet.height = height;
    Random random(seed);
    const double margin = 30;
    // The sheet's area against the full-size sheet's, so that smaller sheets keep the density.
    const double scale = double(width) * height / (2400.0 * 1700.0);
    auto count = [&](int n) { return std::max(1, int(std::lround(n * scale))); };
    auto point = [&](double m) {
        return Point{random.Uniform(m, width - m), random.Uniform(m, height - m)};
    };
    auto strokeWidth = [&] { return double(2 + random.Below(4)); };
    auto inside = [&](Point p) {
        return p.x >= margin && p.x <= width - margin && p.y >= margin && p.y <= height - margin;
    };
    std::vector<Object>& out = sheet.objects;
    // Lines: mostly orthogonal, as drawings are. Orthogonal centrelines sit where the stroke gives
    // exactly its width in pixels across.
    auto across = [](double v, double w) { return std::floor(v) + (int(w) % 2 ? 0.5 : 0.0); };
    for (int i = 0, n = count(34); i < n; ++i) {
        Object o;
        o.width = strokeWidth();
        Point p = point(margin);
        const double len = random.Uniform(80, std::min(900.0, width / 2.0));
        const int shape = random.Below(10);
        Point q = p;
        if (shape < 4)
            q.x += (random.Below(2) ? len : -len);
        else if (shape < 8)
            q.y += (random.Below(2) ? len : -len);
        else {
            const double t = random.Uniform(0, 2 * Pi);
            q = {p.x + len * std::cos(t), p.y + len * std::sin(t)};
        }
        q.x = std::clamp(q.x, margin, width - margin), q.y = std::clamp(q.y, margin, height - margin);
        if (shape < 8) {
            if (shape < 4)
                p.y = q.y = across(p.y, o.width);
            else
                p.x = q.x = across(p.x, o.width);
        }
        if (Distance(p, q) < 40) continue;
        o.a = p, o.b = q;
        out.push_back(o);
    }
    // Lines that start on an earlier orthogonal line, square to it: Ts and corners.
    const size_t lines = out.size();
    for (int i = 0, n = count(10); i < n && lines > 0; ++i) {
        const Object& base = out[size_t(random.Below(int(lines)))];
        const bool horizontal = base.a.y == base.b.y, vertical = base.a.x == base.b.x;
        if (!horizontal && !vertical) continue;
        Object o;
        o.width = strokeWidth();
        const double t = random.Below(4) == 0 ? (random.Below(2) ? 0.0 : 1.0) : random.Uniform(0.2, 0.8);
        const Point p{base.a.x + t * (base.b.x - base.a.x), base.a.y + t * (base.b.y - base.a.y)};
        const double len = random.Uniform(80, 500) * (random.Below(2) ? 1 : -1);
        o.a = horizontal ? Point{across(p.x, o.width), p.y} : Point{p.x, across(p.y, o.width)};
        o.b = horizontal ? Point{o.a.x, p.y + len} : Point{p.x + len, o.a.y};
        if (!inside(o.b)) continue;
        out.push_back(o);
    }
    for (int i = 0, n = count(10); i < n; ++i) {
        Object o;
        o.kind = Kind::Circle;
        o.width = strokeWidth();
        o.r = random.Uniform(10, 180);
        o.c = point(o.r + margin);
        out.push_back(o);
    }
    for (int i = 0, n = count(8); i < n; ++i) {
        Object o;
        o.kind = Kind::Arc;
        o.width = strokeWidth();
        o.r = random.Uniform(25, 250);
        o.c = point(o.r + margin);
        o.start = random.Uniform(0, 2 * Pi);
        o.sweep = random.Uniform(40, 300) * Pi / 180;
        out.push_back(o);
    }
    for (int i = 0, n = count(6); i < n; ++i) {
        Object o;
        o.kind = Kind::Dashed;
        o.width = strokeWidth();
        const double dash = std::floor(random.Uniform(12, 26)), gap = std::floor(random.Uniform(7, 13));
        const int dashes = 6 + random.Below(12);
        const double pitch = dash + o.width + gap, len = dashes * pitch - o.width - gap;
        for (int d = 0; d < dashes; ++d)
            o.dashes.push_back({d * pitch, d * pitch + dash});
        o.a = point(margin);
        const bool horizontal = random.Below(2);
        o.a.y = across(o.a.y, o.width), o.a.x = across(o.a.x, o.width);
        o.b = horizontal ? Point{o.a.x + len, o.a.y} : Point{o.a.x, o.a.y + len};
        if (!inside(o.b)) continue;
        out.push_back(o);
    }
    for (int i = 0, n = count(5); i < n; ++i) {
        Object o;
        o.kind = Kind::Arrow;
        o.width = 2 + random.Below(2);
        o.headLength = random.Uniform(14, 50);
        o.headWidth = o.headLength * random.Uniform(0.3, 0.5);
        o.headAtBoth = random.Below(3) == 0;
        o.a = point(margin + 60);
        const double len = random.Uniform(120, 500);
        const int dir = random.Below(3);
        const double t = dir == 2 ? random.Uniform(0, 2 * Pi) : dir * Pi / 2 + (random.Below(2) ? 0 : Pi);
        o.b = {o.a.x + len * std::cos(t), o.a.y + len * std::sin(t)};
        if (dir < 2) o.b = {std::round(o.b.x) + 0.5, std::round(o.b.y) + 0.5}, o.a = {std::floor(o.a.x) + 0.5, std::floor(o.a.y) + 0.5};
        if (!inside(o.b)) continue;
        out.push_back(o);
    }
    for (int i = 0, n = count(6); i < n; ++i) {
        Object o;
        o.kind = Kind::Fill;
        o.width = 0;
        if (random.Below(2)) {
            o.disc = true;
            o.r = random.Uniform(4, 40);
            o.c = point(o.r + margin);
        } else {
            o.a = point(margin + 60);
            o.a = {std::floor(o.a.x), std::floor(o.a.y)};
            o.b = {o.a.x + std::floor(random.Uniform(8, 60)), o.a.y + std::floor(random.Uniform(8, 60))};
        }
        out.push_back(o);
    }
    // Hatched boxes: an outline with 45 degree lines inside at a regular spacing.
    for (int i = 0, n = count(2); i < n; ++i) {
        const double w = 2 + random.Below(2), hw = 2;
        const double bw = std::floor(random.Uniform(120, 300)), bh = std::floor(random.Uniform(100, 250));
        Point p = point(margin);
        p = {across(std::min(p.x, width - margin - bw), w), across(std::min(p.y, height - margin - bh), w)};
        const Point corners[4] = {p, {p.x + bw, p.y}, {p.x + bw, p.y + bh}, {p.x, p.y + bh}};
        for (int s = 0; s < 4; ++s) {
            Object o;
            o.width = w;
            o.a = corners[s], o.b = corners[(s + 1) % 4];
            out.push_back(o);
        }
        const double spacing = std::floor(random.Uniform(10, 22)) * std::sqrt(2.0);
        // x - y = k for the lines of slope 1 (y pointing down: running down to the right).
        for (double k = p.x - (p.y + bh) + spacing; k < p.x + bw - p.y; k += spacing) {
            Object o;
            o.kind = Kind::HatchLine;
            o.width = hw;
            // Clip x - y = k to the box.
            const double x0 = std::max(p.x, k + p.y), x1 = std::min(p.x + bw, k + p.y + bh);
            if (x1 - x0 < 8) continue;
            o.a = {x0, x0 - k}, o.b = {x1, x1 - k};
            out.push_back(o);
        }
    }
    return sheet;
}

// Inks the sheet: ink(x, y) is called for every pixel an object covers (possibly more than once).
inline void InkSheet(const Sheet& sheet, const std::function<void(int, int)>& ink) {
    for (const Object& o : sheet.objects) {
        double x0, y0, x1, y1;
        o.Box(&x0, &y0, &x1, &y1);
        for (int y = std::max(0, int(y0)); y <= std::min(sheet.height - 1, int(y1) + 1); ++y)
            for (int x = std::max(0, int(x0)); x <= std::min(sheet.width - 1, int(x1) + 1); ++x)
                if (o.Inks({x + 0.5, y + 0.5})) ink(x, y);
    }
}

// ---------------------------------------------------------------------------------------------
// The output, read back from the vector work file.

struct Entity {
    int type = 0;
    std::vector<Point> points; // a polyline along the entity
    bool solid = false;        // points then ring an area the entity fills
};

inline void AddArc(Entity* e, Point c, double r, double from, double to) {
    const int n = std::clamp(int(std::ceil(std::fabs(to - from) * std::max(r, 1.0))), 8, 20000);
    for (int i = 0; i <= n; ++i) {
        const double t = from + (to - from) * i / n;
        e->points.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
}

// Every live entity of the work file as a polyline: arcs, circles and Béziers along their curves.
inline std::vector<Entity> ReadEntities() {
    std::vector<VectorRecord> records;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i)
        if (ReadVectorRecord(i) == 0) records.push_back(VectorStore.VectorRecordBuffer);
    std::vector<Entity> out;
    for (size_t i = 0; i < records.size(); ++i) {
        const VectorRecord& r = records[i];
        if (r.type <= 0) continue;
        Entity e;
        e.type = r.type;
        const bool hasNext = i + 1 < records.size() && records[i + 1].type == r.type;
        switch (r.type) {
        case kVectorCircle:
        case kVectorCircleSolid:
            AddArc(&e, {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2},
                   std::max(std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1)) / 2, 0, 2 * Pi);
            e.solid = r.type == kVectorCircleSolid;
            break;
        case kVectorArc: {
            // Centre and radius, then start and end; the arc runs from the start angle down to the
            // end angle, as the DXF writer reads it.
            if (!hasNext) continue;
            const VectorRecord& s = records[++i];
            const Point c{r.x1, r.y1};
            const double a0 = std::atan2(s.y1 - c.y, s.x1 - c.x);
            double a1 = std::atan2(s.y2 - c.y, s.x2 - c.x);
            if (a1 > a0) a1 -= 2 * Pi;
            AddArc(&e, c, r.x2, a0, a1);
            break;
        }
        case kVectorBezier:
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid: {
            if (!hasNext) continue;
            const VectorRecord& s = records[++i];
            const Point p0{r.x1, r.y1}, p1{r.x2, r.y2}, p2{s.x1, s.y1}, p3{s.x2, s.y2};
            const int n = std::clamp(int(Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3)), 8, 4000);
            for (int k = 0; k <= n; ++k) {
                const double t = double(k) / n, u = 1 - t;
                e.points.push_back(
                    {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
            }
            e.solid = r.type == kVectorPolyBezierSolid;
            break;
        }
        case kVectorPolygonSolid:
            e.solid = true;
            e.points.push_back({r.x1, r.y1});
            while (i + 1 < records.size() && std::abs(records[i + 1].type) == kVectorPolygonSolid &&
                   records[i + 1].part == 2) {
                ++i;
                if (records[i].type > 0) e.points.push_back({records[i].x1, records[i].y1});
            }
            e.points.push_back(e.points.front());
            break;
        case kVectorTextAreaBox:
            continue;
        case kVectorPoint:
            e.points = {{r.x1, r.y1}};
            break;
        default: // lines, polyline and polygon edges, dashed, arrow and hatch lines
            e.points = {{r.x1, r.y1}, {r.x2, r.y2}};
            break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Whether a point lies within `reach` of the output: the entities' polylines by the cells of a
// grid, measured exactly, and the inside of solids.
class Reach {
  public:
    Reach(int width, int height, const std::vector<Entity>& entities, double reach)
        : width_(width), height_(height), reach_(reach), columns_(width / kCell + 1), rows_(height / kCell + 1),
          cells_(size_t(columns_) * rows_), solid_(size_t(width) * height, 0) {
        for (const Entity& e : entities) {
            for (size_t k = 0; k < e.points.size(); ++k) {
                const Point a = e.points[k], b = k + 1 < e.points.size() ? e.points[k + 1] : a;
                if (k + 1 == e.points.size() && e.points.size() > 1) break;
                const int id = int(pieces_.size());
                pieces_.push_back({a, b});
                const int x0 = Column(std::min(a.x, b.x) - reach), x1 = Column(std::max(a.x, b.x) + reach);
                const int y0 = Row(std::min(a.y, b.y) - reach), y1 = Row(std::max(a.y, b.y) + reach);
                for (int cy = y0; cy <= y1; ++cy)
                    for (int cx = x0; cx <= x1; ++cx)
                        cells_[size_t(cy) * columns_ + cx].push_back(id);
            }
            if (e.solid) Fill(e.points);
        }
    }
    bool At(Point p) const {
        const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
        if (x >= 0 && y >= 0 && x < width_ && y < height_ && solid_[size_t(y) * width_ + x]) return true;
        for (int id : cells_[size_t(Row(p.y)) * columns_ + Column(p.x)])
            if (SegmentDistance(p, pieces_[size_t(id)].first, pieces_[size_t(id)].second) <= reach_) return true;
        return false;
    }

  private:
    static constexpr int kCell = 8;
    int Column(double x) const { return std::clamp(int(std::floor(x / kCell)), 0, columns_ - 1); }
    int Row(double y) const { return std::clamp(int(std::floor(y / kCell)), 0, rows_ - 1); }
    void Fill(const std::vector<Point>& ring) {
        double y0 = 1e9, y1 = -1e9;
        for (const Point& p : ring)
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        for (int y = std::max(0, int(y0)); y <= std::min(height_ - 1, int(y1)); ++y) {
            const double py = y + 0.5;
            std::vector<double> xs;
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                if ((ring[i].y > py) != (ring[j].y > py))
                    xs.push_back(ring[i].x + (py - ring[i].y) * (ring[j].x - ring[i].x) / (ring[j].y - ring[i].y));
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                for (int x = std::max(0, int(std::ceil(xs[k] - 0.5))); x <= std::min(width_ - 1, int(xs[k + 1] - 0.5));
                     ++x)
                    solid_[size_t(y) * width_ + x] = 1;
        }
    }
    int width_, height_;
    double reach_;
    int columns_, rows_;
    std::vector<std::pair<Point, Point>> pieces_;
    std::vector<std::vector<int>> cells_;
    std::vector<uint8_t> solid_;
};

// What the output keeps of one object: the share of its samples within reach of the output, a
// sample that misses counted as kept where the object's ink merges with another stroke's into one
// band and the output runs along the middle of that band. A fill is kept whole or not at all.
struct Kept {
    size_t object;
    double share;
};

inline std::vector<Kept> KeptShares(const Sheet& sheet, const Reach& reach) {
    std::vector<Kept> out;
    const auto& objects = sheet.objects;
    for (size_t i = 0; i < objects.size(); ++i) {
        const Object& o = objects[i];
        if (o.kind == Kind::Fill) {
            // A fill is kept when the output lies on it: whether it comes out solid and at its
            // size is a question of its own.
            double x0, y0, x1, y1;
            o.Box(&x0, &y0, &x1, &y1);
            bool on = false;
            for (double y = std::floor(y0) + 0.5; y <= y1 && !on; y += 1)
                for (double x = std::floor(x0) + 0.5; x <= x1 && !on; x += 1)
                    on = o.Inks({x, y}) && reach.At({x, y});
            out.push_back({i, on ? 1.0 : 0.0});
            continue;
        }
        const std::vector<Point> samples = o.Samples();
        size_t hit = 0, judged = 0;
        for (const Point& s : samples) {
            // Where a stroke runs under a fill its ink is the fill's, and only the fill's own
            // check can ask for it; so within its half width and a pixel of the fill's edge.
            bool hidden = false;
            for (size_t j = 0; !hidden && j < objects.size(); ++j)
                hidden = j != i && objects[j].kind == Kind::Fill && objects[j].Covers(s, o.width / 2 + 1);
            if (hidden) continue;
            ++judged;
            bool kept = reach.At(s);
            for (size_t j = 0; !kept && j < objects.size(); ++j) {
                const Object& other = objects[j];
                if (j == i || other.kind == Kind::Fill || o.kind == Kind::Fill) continue;
                const Point q = other.NearestOnCentreline(s);
                if (Distance(q, s) > (o.width + other.width) / 2 + 1) continue;
                kept = reach.At({(s.x + q.x) / 2, (s.y + q.y) / 2});
            }
            hit += kept ? 1 : 0;
        }
        out.push_back({i, judged == 0 ? 1.0 : double(hit) / double(judged)});
    }
    return out;
}

// Whether the output's solids (a Reach over the solid entities alone, of reach 0) fill a fill at
// its size: the pixels where they and the fill differ, over the fill and a margin round it, are
// no more than one for each pixel of its edge, as an edge within a pixel of the ink's gives.
inline bool FillAtSize(const Object& o, const Reach& solids) {
    double x0, y0, x1, y1;
    o.Box(&x0, &y0, &x1, &y1);
    int differ = 0;
    for (double y = std::floor(y0) - 2.5; y <= y1 + 3; y += 1)
        for (double x = std::floor(x0) - 2.5; x <= x1 + 3; x += 1)
            differ += o.Inks({x, y}) != solids.At({x, y}) ? 1 : 0;
    return differ <= int(o.Samples().size());
}

// Where the output has an arrow's heads: the ARROW entity whose ends lie within 3 px of the drawn
// tail and tip, either way round, gives 1 for a head at the drawn tip alone, 2 for heads at both
// ends, 0 for a head elsewhere; -1 when there is no such entity.
inline int ArrowHeadsFound(const Object& o, const std::vector<Entity>& entities) {
    int heads = -1;
    for (const Entity& e : entities) {
        if (e.type < kVectorArrowLine1 || e.type > kVectorArrowLine3 || e.points.size() != 2) continue;
        const Point p = e.points[0], q = e.points[1];
        const bool forward = Distance(p, o.a) <= 3 && Distance(q, o.b) <= 3;
        const bool backward = Distance(p, o.b) <= 3 && Distance(q, o.a) <= 3;
        if (!forward && !backward) continue;
        heads = e.type == kVectorArrowLine3 ? 2 : (e.type == kVectorArrowLine2) == forward ? 1 : 0;
    }
    return heads;
}

inline std::string Describe(const Object& o) {
    char text[160];
    if (o.kind == Kind::Circle || o.kind == Kind::Arc || (o.kind == Kind::Fill && o.disc))
        std::snprintf(text, sizeof text, "%s centre %.1f,%.1f r %.1f sweep %.0f w %.0f", KindName(o.kind), o.c.x,
                      o.c.y, o.r, o.sweep * 180 / Pi, o.width);
    else
        std::snprintf(text, sizeof text, "%s %.1f,%.1f - %.1f,%.1f w %.0f", KindName(o.kind), o.a.x, o.a.y, o.b.x,
                      o.b.y, o.width);
    return text;
}

} // namespace generated_sheet
