// The quality and speed of Run > All. Quality: a generated 300 dpi sheet of known primitives
// (orthogonal and angled lines, dashed lines, corners and crossings, circles, arcs and solid fills,
// 2 to 6 px strokes) is vectorized under the Mechanical and the Architectural preset, the records
// are read back from the vector work file and matched to the primitives. Speed: Run > All on the
// A1 sheet of the speed benchmark with the recognition passes off and on, and on the A0 sheet
// against potrace, with the peak memory against the raster's bytes; the A0 sheet's strokes are
// matched too, as a dense sheet of overlapping lines and text-like strokes.
//
//   bench_vectorize_quality             everything
//   bench_vectorize_quality --quality   the quality sheet only
//   bench_vectorize_quality --speed     the timings only, with the figures of the dense A0 sheet
//   bench_vectorize_quality --quality --misses   also lists what was not found and short line ends
//   bench_vectorize_quality --speed --passes     also times each group of passes alone on A1
//   bench_vectorize_quality --generated [N] [misses]   only the generated sheets: N seeds (24) per
//                                                 thinning preset, the objects lost listed with misses
//   bench_vectorize_quality --a1 [on|off] [N] [arch]   only the A1 speed sheet, Mechanical (or
//                                                 Architectural), passes on (or off), N runs (3): a
//                                                 short run to profile
// MORVANTA_BENCH_NEAR=x,y lists the entities and primitives within 60 px of that point (on the
// generated sheets the entities and objects). With --generated, MORVANTA_BENCH_SEEDS=first-last
// runs the tests' sheets, MORVANTA_BENCH_SEED=n one sheet, MORVANTA_BENCH_PRESET=name one preset;
// misses also lists the circles and arcs that are not one entity.
#include "bench/vectorize/bench_sheet.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "services/services.h"
#include "tests/vectorize/generated_sheet.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace bench_sheet;

constexpr double Pi = 3.14159265358979323846;
// How far a vector may lie from the centreline of its ink and still be on it, in pixels.
constexpr double Tolerance = 2.0;
// A primitive is found, and an entity is on the drawing, when this share of its samples matches.
constexpr double FoundShare = 0.95;
// Samples this close to a free line end or a junction count as near it.
constexpr double NearDistance = 8.0;
// Lines shorter than this (text-like strokes) are also counted apart.
constexpr double ShortLine = 40.0;
// The largest solid the curve pass makes: rectangles of at most this side, dots below this
// diameter. A larger fill keeps only the outline the thinning leaves of it, and is matched as that.
constexpr double LargestSolid = 100.0;
// --misses: the primitives not found, and the free line ends more than a pixel short, are listed.
bool ListMisses = false;

struct Point {
    double x, y;
};

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double SegmentDistance(Point p, Point a, Point b, double* along = nullptr) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    if (along) *along = t * std::sqrt(len2);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Angles in radians, y pointing down as in the raster.
bool AngleWithin(double angle, double start, double sweep) {
    double d = std::fmod(angle - start, 2 * Pi);
    if (d < 0) d += 2 * Pi;
    return d <= sweep;
}

// ---------------------------------------------------------------------------------------------
// The truth: primitives in record coordinates (a pixel's centre is at +0.5).

enum class Kind { Line, Dashed, Circle, Arc, Fill };
constexpr int KindCount = 5;
const char* const KindNames[KindCount] = {"lines", "dashed lines", "circles", "arcs", "solid fills"};

struct Primitive {
    Kind kind = Kind::Line;
    double width = 1;
    Point a{}, b{};                                // line, dashed line; fill rectangle corners (disk: unused)
    Point c{};                                     // circle, arc, disk centre
    double r = 0, start = 0, sweep = 0;            // arc: from start through sweep (radians)
    bool disk = false;                             // a solid fill that is a disk, not a rectangle
    bool flat = false;                             // a line with flat ends: its ink stops at a and b
    std::vector<std::pair<double, double>> dashes; // dashed line: the inked stretches, px along
    bool freeStart = true, freeEnd = true;         // a line end that touches nothing else
    std::vector<Point> junctions;                  // points where this line meets another

    double Length() const {
        switch (kind) {
        case Kind::Line:
        case Kind::Dashed:
            return Distance(a, b);
        case Kind::Circle:
            return 2 * Pi * r;
        case Kind::Arc:
            return r * sweep;
        case Kind::Fill:
            return 0;
        }
        return 0;
    }
    Point Along(double s) const { // a point at s pixels from a along a line
        const double len = Distance(a, b);
        const double t = len > 0 ? s / len : 0;
        return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    // Distance from the geometry (the whole line for a dashed one; 0 inside a fill).
    double GeometryDistance(Point p) const {
        switch (kind) {
        case Kind::Line:
        case Kind::Dashed:
            return SegmentDistance(p, a, b);
        case Kind::Circle:
            return std::fabs(Distance(p, c) - r);
        case Kind::Arc: {
            if (AngleWithin(std::atan2(p.y - c.y, p.x - c.x), start, sweep))
                return std::fabs(Distance(p, c) - r);
            const Point e1{c.x + r * std::cos(start), c.y + r * std::sin(start)};
            const Point e2{c.x + r * std::cos(start + sweep), c.y + r * std::sin(start + sweep)};
            return std::min(Distance(p, e1), Distance(p, e2));
        }
        case Kind::Fill:
            if (disk) return std::max(0.0, Distance(p, c) - r);
            return std::hypot(std::max({a.x - p.x, 0.0, p.x - b.x}), std::max({a.y - p.y, 0.0, p.y - b.y}));
        }
        return 1e9;
    }
    // Whether the pixel centred on p is ink.
    bool Inks(Point p) const {
        if (kind == Kind::Fill) return GeometryDistance(p) <= 0.0;
        if (kind == Kind::Line && flat) {
            double along = 0;
            const double d = SegmentDistance(p, a, b, &along);
            const double len = Distance(a, b);
            const double t = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / std::max(len, 1e-9);
            return d <= width / 2 && t >= 0 && t <= len;
        }
        if (kind != Kind::Dashed) return GeometryDistance(p) <= width / 2;
        for (const auto& [s0, s1] : dashes)
            if (SegmentDistance(p, Along(s0), Along(s1)) <= width / 2) return true;
        return false;
    }
    // Bounding box of the ink.
    void Box(double* x0, double* y0, double* x1, double* y1) const {
        const double m = width / 2 + 1;
        if (kind == Kind::Line || kind == Kind::Dashed || (kind == Kind::Fill && !disk)) {
            *x0 = std::min(a.x, b.x) - m, *x1 = std::max(a.x, b.x) + m;
            *y0 = std::min(a.y, b.y) - m, *y1 = std::max(a.y, b.y) + m;
        } else {
            *x0 = c.x - r - m, *x1 = c.x + r + m, *y0 = c.y - r - m, *y1 = c.y + r + m;
        }
    }
    // A fill larger than the curve pass makes solid.
    bool BeyondSolidLimits() const {
        if (kind != Kind::Fill) return false;
        if (disk) return 2 * r >= LargestSolid;
        return std::floor(b.x - a.x) > LargestSolid || std::floor(b.y - a.y) > LargestSolid;
    }
    // Points about one pixel apart along the outline that thinning `depth` passes leaves of a fill:
    // the ring of pixel centres `depth` pixels inside its edge.
    std::vector<Point> OutlineSamples(double depth) const {
        std::vector<Point> out;
        const double in = depth + 0.5;
        if (disk) {
            const double radius = r - in;
            if (radius <= 0) return out;
            const int n = std::max(8, int(std::ceil(2 * Pi * radius)));
            for (int i = 0; i < n; ++i)
                out.push_back(
                    {c.x + radius * std::cos(2 * Pi * i / n), c.y + radius * std::sin(2 * Pi * i / n)});
            return out;
        }
        const Point corners[4] = {
            {a.x + in, a.y + in}, {b.x - in, a.y + in}, {b.x - in, b.y - in}, {a.x + in, b.y - in}};
        if (corners[2].x <= corners[0].x || corners[2].y <= corners[0].y) return out;
        for (int side = 0; side < 4; ++side) {
            const Point p = corners[side], q = corners[(side + 1) % 4];
            const int n = std::max(1, int(std::ceil(Distance(p, q))));
            for (int i = 0; i < n; ++i)
                out.push_back({p.x + (q.x - p.x) * i / n, p.y + (q.y - p.y) * i / n});
        }
        return out;
    }
    // Points along the inked centreline (the inside of a fill), about one pixel apart.
    std::vector<Point> InkSamples() const {
        std::vector<Point> out;
        auto line = [&](double s0, double s1) {
            const int n = std::max(1, int(std::ceil(s1 - s0)));
            for (int i = 0; i <= n; ++i)
                out.push_back(Along(s0 + (s1 - s0) * i / n));
        };
        switch (kind) {
        case Kind::Line:
            line(0, Distance(a, b));
            break;
        case Kind::Dashed:
            for (const auto& [s0, s1] : dashes)
                line(s0, s1);
            break;
        case Kind::Circle:
        case Kind::Arc: {
            const double sw = kind == Kind::Circle ? 2 * Pi : sweep;
            const int n = std::max(4, int(std::ceil(r * sw)));
            for (int i = 0; i < n + (kind == Kind::Arc ? 1 : 0); ++i) {
                const double t = start + sw * i / n;
                out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
            }
            break;
        }
        case Kind::Fill: {
            double x0, y0, x1, y1;
            Box(&x0, &y0, &x1, &y1);
            for (double y = y0; y <= y1; y += 2)
                for (double x = x0; x <= x1; x += 2)
                    if (GeometryDistance({x, y}) <= 0.0) out.push_back({x, y});
            break;
        }
        }
        return out;
    }
};

// Lines by the cells of a coarse grid over the sheet.
class Grid {
  public:
    Grid(int width, int height)
        : columns_(width / Cell + 2), rows_(height / Cell + 2), cells_(size_t(columns_) * rows_) {}
    void Add(int id, double x0, double y0, double x1, double y1) {
        for (int cy = Clamp(y0, rows_); cy <= Clamp(y1, rows_); ++cy)
            for (int cx = Clamp(x0, columns_); cx <= Clamp(x1, columns_); ++cx) {
                std::vector<int>& cell = cells_[size_t(cy) * columns_ + cx];
                if (cell.empty() || cell.back() != id) cell.push_back(id);
            }
    }
    const std::vector<int>& At(Point p) const {
        return cells_[size_t(Clamp(p.y, rows_)) * columns_ + Clamp(p.x, columns_)];
    }

  private:
    static constexpr int Cell = 16;
    static int Clamp(double v, int n) { return std::clamp(int(std::floor(v / Cell)), 0, n - 1); }
    int columns_, rows_;
    std::vector<std::vector<int>> cells_;
};

// A sheet of primitives laid out on shelves, each in its own box, so that only the corners and
// crossings drawn on purpose touch.
struct QualitySheet {
    int width = 7027, height = 9933; // A1 at 300 dpi
    std::vector<Primitive> primitives;
};

void MarkFreeEnds(QualitySheet* sheet);

QualitySheet MakeQualitySheet() {
    QualitySheet sheet;
    Random random{20261216};
    const double margin = 18;
    double x = 40, y = 40, shelf = 0;
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * random.Unit(); };
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, random.Unit()); };
    // An orthogonal centreline at a position that gives exactly `width` ink pixels across.
    auto across = [](double v, int width) { return std::floor(v) + (width % 2 ? 0.5 : 0.0); };
    while (true) {
        const int width = 2 + random.Below(5);
        const int pick = random.Below(100);
        std::vector<Primitive> item;
        Primitive p;
        p.width = width;
        if (pick < 22) { // orthogonal line
            const double len = std::floor(uniform(40, 900));
            const bool horizontal = random.Below(2);
            p.a = {0, across(0, width)};
            p.b = horizontal ? Point{len, p.a.y} : Point{p.a.y, len};
            if (!horizontal) p.a = {p.a.y, 0};
            p.flat = random.Below(3) == 0;
            item.push_back(p);
        } else if (pick < 36) { // angled line
            const double len = uniform(40, 700);
            double angle = uniform(2, 88);
            if (random.Below(4) == 0) angle = 30.0 * (1 + random.Below(2)) + (random.Below(3) - 1) * 15.0;
            const double t = angle * Pi / 180 * (random.Below(2) ? 1 : -1);
            p.a = {0, 0};
            p.b = {len * std::cos(t), len * std::sin(t)};
            p.flat = random.Below(3) == 0;
            item.push_back(p);
        } else if (pick < 46) { // dashed line, mostly orthogonal
            p.kind = Kind::Dashed;
            const double dash = std::floor(uniform(10, 26)), gap = std::floor(uniform(7, 14));
            const int count = 5 + random.Below(12);
            const double pitch = dash + width + gap;
            const double len = count * pitch - width - gap;
            for (int i = 0; i < count; ++i)
                p.dashes.push_back({i * pitch, i * pitch + dash});
            const int dir = random.Below(5);
            p.a = {0, across(0, width)};
            if (dir <= 1)
                p.b = {len, p.a.y};
            else if (dir <= 3)
                p.a = {p.a.y, 0}, p.b = {p.a.x, len};
            else
                p.a = {0, 0}, p.b = {len * std::cos(0.6), len * std::sin(0.6)};
            item.push_back(p);
        } else if (pick < 61) { // circle
            p.kind = Kind::Circle;
            p.r = logUniform(5, 400);
            p.c = {0, 0};
            item.push_back(p);
        } else if (pick < 76) { // arc
            p.kind = Kind::Arc;
            p.r = logUniform(15, 400);
            p.start = uniform(0, 2 * Pi);
            p.sweep = uniform(30, 300) * Pi / 180;
            p.c = {0, 0};
            item.push_back(p);
        } else if (pick < 90) { // a corner, a T or a crossing of two orthogonal lines
            const double l1 = std::floor(uniform(60, 320)), l2 = std::floor(uniform(60, 320));
            const double o = across(0, width);
            Primitive q = p;
            const int shape = random.Below(3);
            if (shape == 0) { // corner at (o, o)
                p.a = {o, o}, p.b = {o + l1, o};
                q.a = {o, o}, q.b = {o, o + l2};
                p.freeStart = q.freeStart = false;
                p.junctions = q.junctions = {{o, o}};
            } else if (shape == 1) { // T: bar from (o, o), stem from the bar's middle down
                p.a = {o, o}, p.b = {o + l1, o};
                const double mid = across(l1 / 2, width);
                q.a = {mid, o}, q.b = {mid, o + l2};
                q.freeStart = false;
                p.junctions = q.junctions = {{mid, o}};
            } else { // crossing at the middles
                const double m1 = across(l1 / 2, width), m2 = across(l2 / 2, width);
                p.a = {o, m2}, p.b = {o + l1, m2};
                q.a = {m1, o}, q.b = {m1, o + l2};
                p.junctions = q.junctions = {{m1, m2}};
            }
            item.push_back(p);
            item.push_back(q);
        } else { // solid fill: rectangle or disk
            p.kind = Kind::Fill;
            p.width = 0;
            if (random.Below(2)) {
                p.a = {0, 0}, p.b = {std::floor(uniform(16, 150)), std::floor(uniform(16, 150))};
            } else {
                p.disk = true;
                p.r = uniform(8, 80);
                p.c = {0, 0};
            }
            item.push_back(p);
        }
        // The item's box, and its place on the current shelf or the next.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const Primitive& q : item) {
            double a0, b0, a1, b1;
            q.Box(&a0, &b0, &a1, &b1);
            x0 = std::min(x0, a0), y0 = std::min(y0, b0), x1 = std::max(x1, a1), y1 = std::max(y1, b1);
        }
        const double w = x1 - x0 + 2 * margin, h = y1 - y0 + 2 * margin;
        if (x + w > sheet.width - 40) x = 40, y += shelf, shelf = 0;
        if (y + h > sheet.height - 40) {
            if (h < 200) break; // the sheet is full
            continue;
        }
        const double dx = std::floor(x + margin - x0), dy = std::floor(y + margin - y0);
        for (Primitive& q : item) {
            q.a.x += dx, q.a.y += dy, q.b.x += dx, q.b.y += dy, q.c.x += dx, q.c.y += dy;
            for (Point& j : q.junctions)
                j.x += dx, j.y += dy;
            sheet.primitives.push_back(q);
        }
        x += w, shelf = std::max(shelf, h);
    }
    MarkFreeEnds(&sheet);
    return sheet;
}

// A line end is free when no other primitive's ink comes within a few pixels of it.
void MarkFreeEnds(QualitySheet* sheet) {
    std::vector<Primitive>& prims = sheet->primitives;
    Grid grid(sheet->width, sheet->height);
    for (size_t i = 0; i < prims.size(); ++i) {
        double x0, y0, x1, y1;
        prims[i].Box(&x0, &y0, &x1, &y1);
        grid.Add(int(i), x0 - 12, y0 - 12, x1 + 12, y1 + 12);
    }
    for (size_t i = 0; i < prims.size(); ++i) {
        Primitive& p = prims[i];
        if (p.kind != Kind::Line) continue;
        auto touched = [&](Point end) {
            for (int id : grid.At(end)) {
                const Primitive& q = prims[size_t(id)];
                if (size_t(id) != i && q.GeometryDistance(end) <= (p.width + q.width) / 2 + 6) return true;
            }
            return false;
        };
        p.freeStart = p.freeStart && !touched(p.a);
        p.freeEnd = p.freeEnd && !touched(p.b);
    }
}

// The strokes of a speed-benchmark sheet as primitives.
QualitySheet DrawnSheet(const Sheet& speed, const std::vector<DrawnStroke>& drawn) {
    QualitySheet sheet;
    sheet.width = speed.width, sheet.height = speed.height;
    for (const DrawnStroke& d : drawn) {
        Primitive p;
        p.width = d.width;
        if (d.shape == DrawnStroke::Line) {
            p.a = {d.x1, d.y1}, p.b = {d.x2, d.y2};
            if (Distance(p.a, p.b) < 1) continue;
        } else {
            p.kind = d.shape == DrawnStroke::Circle ? Kind::Circle : Kind::Arc;
            // The pen runs through pixel indices: half a pixel inside the box the circle was given.
            p.c = {d.x1, d.y1}, p.r = d.x2 - 0.5;
            p.start = -Pi / 2, p.sweep = Pi / 2;
        }
        sheet.primitives.push_back(p);
    }
    MarkFreeEnds(&sheet);
    return sheet;
}

void InkSheet(const QualitySheet& sheet) {
    for (const Primitive& p : sheet.primitives) {
        double x0, y0, x1, y1;
        p.Box(&x0, &y0, &x1, &y1);
        for (int py = std::max(0, int(y0)); py <= std::min(sheet.height - 1, int(y1) + 1); ++py)
            for (int px = std::max(0, int(x0)); px <= std::min(sheet.width - 1, int(x1) + 1); ++px)
                if (p.Inks({px + 0.5, py + 0.5})) PutRasterPixel(px, py, 0, WorkingRaster.RasterBits);
    }
}

// ---------------------------------------------------------------------------------------------
// The records read back, as entities: each a polyline (a solid one also a ring of its area).

struct Entity {
    int type = 0;
    std::vector<Point> points;
    bool solid = false;
    double length = 0;
};

void AddArcPoints(Entity* e, Point c, double r, double from, double to) { // radians, any direction
    const int n = std::clamp(int(std::ceil(std::fabs(to - from) * std::max(r, 1.0) / 2.0)), 8, 4000);
    for (int i = 0; i <= n; ++i) {
        const double t = from + (to - from) * i / n;
        e->points.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
}

// MORVANTA_BENCH_DUMP=dir: every run's records are also written there, encoded, one file per run in
// the order of the runs (run_000.rec ...), so that two builds can be compared byte for byte.
const char* DumpDirectory() {
    static const char* dir = std::getenv("MORVANTA_BENCH_DUMP");
    return dir && *dir ? dir : nullptr;
}

void DumpRecords(const std::vector<VectorRecord>& records) {
    static int run = 0;
    char name[32];
    std::snprintf(name, sizeof name, "/run_%03d.rec", run++);
    const std::string path = std::string(DumpDirectory()) + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    for (const VectorRecord& r : records) {
        const VectorRecordBytes bytes = EncodeVectorRecord(r);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
}

std::vector<VectorRecord> ReadRecords() {
    std::vector<VectorRecord> out;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i)
        if (ReadVectorRecord(i) == 0) out.push_back(VectorStore.VectorRecordBuffer);
    if (DumpDirectory()) DumpRecords(out);
    return out;
}

// One entity per line-like record, arc or Bézier record pair, circle record and solid polygon.
std::vector<Entity> EntitiesOf(const std::vector<VectorRecord>& records) {
    std::vector<Entity> out;
    for (size_t i = 0; i < records.size(); ++i) {
        const VectorRecord& r = records[i];
        if (r.type <= 0) continue;
        Entity e;
        e.type = r.type;
        const bool hasNext = i + 1 < records.size() && records[i + 1].type == r.type;
        switch (r.type) {
        case kVectorCircle:
        case kVectorCircleSolid: {
            const Point c{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
            const double radius = std::max(std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1)) / 2;
            AddArcPoints(&e, c, radius, 0, 2 * Pi);
            e.solid = r.type == kVectorCircleSolid;
            break;
        }
        case kVectorArc: {
            // Centre and radius, then start and end; the arc runs from the start angle down to
            // the end angle, as the DXF writer reads it.
            if (!hasNext) continue;
            const VectorRecord& s = records[++i];
            const Point c{r.x1, r.y1};
            const double a0 = std::atan2(s.y1 - c.y, s.x1 - c.x);
            double a1 = std::atan2(s.y2 - c.y, s.x2 - c.x);
            if (a1 > a0) a1 -= 2 * Pi;
            AddArcPoints(&e, c, r.x2, a0, a1);
            break;
        }
        case kVectorBezier:
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid: {
            if (!hasNext) continue;
            const VectorRecord& s = records[++i];
            const Point p0{r.x1, r.y1}, p1{r.x2, r.y2}, p2{s.x1, s.y1}, p3{s.x2, s.y2};
            for (int k = 0; k <= 32; ++k) {
                const double t = k / 32.0, u = 1 - t;
                e.points.push_back(
                    {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
            }
            break;
        }
        case kVectorPolygonSolid: {
            // The edges of one polygon: its first record and the continuations after it.
            e.solid = true;
            e.points.push_back({r.x1, r.y1});
            while (i + 1 < records.size() && std::abs(records[i + 1].type) == kVectorPolygonSolid &&
                   records[i + 1].part == 2) {
                ++i;
                if (records[i].type > 0) e.points.push_back({records[i].x1, records[i].y1});
            }
            e.points.push_back(e.points.front());
            break;
        }
        case kVectorPoint:
            e.points = {{r.x1, r.y1}, {r.x1, r.y1}};
            break;
        default: // lines, polyline and polygon edges, dashed, arrow and hatch lines
            e.points = {{r.x1, r.y1}, {r.x2, r.y2}};
            break;
        }
        for (size_t k = 1; k < e.points.size(); ++k)
            e.length += Distance(e.points[k - 1], e.points[k]);
        out.push_back(std::move(e));
    }
    return out;
}

bool InsideRing(const std::vector<Point>& ring, Point p) {
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
            in = !in;
    return in;
}

// Points along an entity about a pixel apart, its vertices included.
std::vector<Point> Samples(const Entity& e) {
    std::vector<Point> out{e.points.front()};
    for (size_t k = 1; k < e.points.size(); ++k) {
        const Point a = e.points[k - 1], b = e.points[k];
        const int n = std::max(1, int(std::ceil(Distance(a, b))));
        for (int i = 1; i <= n; ++i)
            out.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Matching.

struct Ratio {
    double hit = 0, all = 0;
    void Add(bool h, double weight = 1) { hit += h ? weight : 0, all += weight; }
    double Value() const { return all > 0 ? hit / all : 0; }
};

struct Figures {
    int records = 0, entities = 0;
    double seconds = 0;
    Ratio recall, inkRecall, precision, lengthPrecision;
    Ratio kindRecall[KindCount];
    int kindPrimitives[KindCount] = {}, kindEntities[KindCount] = {};
    double kindLength[KindCount] = {}, kindTruth[KindCount] = {};
    double shortLength = 0, shortTruth = 0; // lines under ShortLine px
    Ratio shortRecall;
    // Primitives that came out as exactly one entity of their own type (any solid for a fill).
    int asCircle = 0, asArc = 0, asDash = 0, asSolid = 0;
    // Fills beyond the solid limits: how many, and how many came out as a solid or as their outline.
    int largeFills = 0, largeAsSolid = 0, largeAsOutline = 0;
    // Lines whose entities' length is within 2% of the line's (free round ends, free flat ends, the
    // rest), and whose entities reach within a pixel of both of its ends.
    Ratio lengthWithin[3], endsWithin[3];
    Ratio nearEnds, nearJunctions;
    // How far the vectors stop short of each line end, px (negative: beyond it), and the ends
    // with no vector along the line at all: free ends of round-capped lines (from the cap's
    // centre, and from the cap's outer edge), free ends of flat-capped lines, ends at corners and Ts.
    enum EndClass { RoundEnd, RoundInkEnd, FlatEnd, JoinedEnd, EndClassCount };
    std::vector<double> ends[EndClassCount];
    int endsMissed[EndClassCount] = {};
    struct TypeFigures {
        int count = 0, precise = 0;
        double length = 0, preciseLength = 0;
    };
    std::map<int, TypeFigures> types;
};

// How far inside a thick area's edge the ordinary thinning leaves its outline: one pixel a pass.
double ThinningDepth() {
    return double((std::max(VectorizationSettings.LineWidth, 1) + 1) / 2);
}

Figures Match(const QualitySheet& sheet, const std::vector<Entity>& entities) {
    Figures f;
    f.entities = int(entities.size());
    const auto& prims = sheet.primitives;
    Grid primGrid(sheet.width, sheet.height), entityGrid(sheet.width, sheet.height);
    for (size_t i = 0; i < prims.size(); ++i) {
        double x0, y0, x1, y1;
        prims[i].Box(&x0, &y0, &x1, &y1);
        primGrid.Add(int(i), x0 - Tolerance, y0 - Tolerance, x1 + Tolerance, y1 + Tolerance);
    }
    // Entity pieces: (entity, point index) per segment, in the cells the segment crosses.
    std::vector<std::pair<int, int>> pieces;
    for (size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        ++f.types[e.type].count;
        for (size_t k = 1; k < e.points.size(); ++k) {
            const Point a = e.points[k - 1], b = e.points[k];
            const int id = int(pieces.size());
            pieces.push_back({int(i), int(k)});
            const int n = std::max(1, int(Distance(a, b) / 8));
            for (int s = 0; s < n; ++s) {
                const Point p{a.x + (b.x - a.x) * s / n, a.y + (b.y - a.y) * s / n};
                const Point q{a.x + (b.x - a.x) * (s + 1) / n, a.y + (b.y - a.y) * (s + 1) / n};
                entityGrid.Add(id, std::min(p.x, q.x) - Tolerance, std::min(p.y, q.y) - Tolerance,
                               std::max(p.x, q.x) + Tolerance, std::max(p.y, q.y) + Tolerance);
            }
        }
        if (e.solid) {
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            for (const Point& p : e.points)
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
                y1 = std::max(y1, p.y);
            const int id = int(pieces.size());
            pieces.push_back({int(i), -1}); // the area
            entityGrid.Add(id, x0, y0, x1, y1);
        }
    }

    if (const char* near = std::getenv("MORVANTA_BENCH_NEAR")) { // debugging aid: x,y
        Point q{};
        if (std::sscanf(near, "%lf,%lf", &q.x, &q.y) == 2)
            for (const Entity& e : entities)
                for (const Point& s : Samples(e))
                    if (Distance(s, q) < 60) {
                        std::printf("    near %s %.1f,%.1f - %.1f,%.1f\n", VectorEntityTypeName(e.type),
                                    e.points.front().x, e.points.front().y, e.points.back().x,
                                    e.points.back().y);
                        break;
                    }
        for (const Primitive& p : prims)
            if (p.GeometryDistance(q) < 60)
                std::printf("    primitive kind %d %.1f,%.1f - %.1f,%.1f w %.0f\n", int(p.kind), p.a.x, p.a.y,
                            p.b.x, p.b.y, p.width);
    }
    // Precision, and each entity's primitive: the one nearest to most of its samples.
    std::vector<int> owner(entities.size(), -1);
    for (size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        std::map<int, int> votes;
        int on = 0, all = 0;
        for (const Point& s : Samples(e)) {
            int best = -1;
            double bestDistance = 1e9;
            for (int id : primGrid.At(s)) {
                const double d = prims[size_t(id)].GeometryDistance(s);
                if (d < bestDistance) bestDistance = d, best = id;
            }
            ++all;
            if (best >= 0 && bestDistance <= Tolerance) ++on, ++votes[best];
        }
        const bool precise = on >= FoundShare * all;
        Figures::TypeFigures& byType = f.types[e.type];
        byType.precise += precise ? 1 : 0;
        byType.length += e.length;
        byType.preciseLength += precise ? e.length : 0;
        f.precision.Add(precise);
        f.lengthPrecision.Add(precise, std::max(e.length, 1.0));
        int most = 0;
        for (const auto& [id, n] : votes)
            if (n > most) most = n, owner[i] = id;
    }
    std::vector<std::vector<int>> owned(prims.size());
    for (size_t i = 0; i < entities.size(); ++i)
        if (owner[i] >= 0) owned[size_t(owner[i])].push_back(int(i));

    // Recall: the share of each primitive's ink samples that some entity covers.
    for (size_t pi = 0; pi < prims.size(); ++pi) {
        const Primitive& p = prims[pi];
        const int kind = int(p.kind);
        const double len = p.Length();
        Ratio covered;
        const auto coveredAt = [&](Point s) {
            for (int id : entityGrid.At(s)) {
                const auto [ei, k] = pieces[size_t(id)];
                const Entity& e = entities[size_t(ei)];
                if (k < 0 ? InsideRing(e.points, s)
                          : SegmentDistance(s, e.points[size_t(k - 1)], e.points[size_t(k)]) <= Tolerance)
                    return true;
            }
            return false;
        };
        for (const Point& s : p.InkSamples()) {
            const bool hit = coveredAt(s);
            covered.Add(hit);
            if (p.kind != Kind::Fill) f.inkRecall.Add(hit);
            if (p.kind == Kind::Line) {
                double along = 0;
                SegmentDistance(s, p.a, p.b, &along);
                if ((p.freeStart && along < NearDistance) || (p.freeEnd && len - along < NearDistance))
                    f.nearEnds.Add(hit);
                for (const Point& j : p.junctions)
                    if (Distance(s, j) < NearDistance) f.nearJunctions.Add(hit);
            }
        }
        bool found = covered.Value() >= FoundShare;
        // A fill beyond the solid limits is found as a solid or as the outline its thinning leaves.
        if (p.BeyondSolidLimits()) {
            ++f.largeFills;
            Ratio outline;
            for (const Point& s : p.OutlineSamples(ThinningDepth()))
                outline.Add(coveredAt(s));
            const bool asOutline = !found && outline.all > 0 && outline.Value() >= FoundShare;
            f.largeAsSolid += found ? 1 : 0;
            f.largeAsOutline += asOutline ? 1 : 0;
            found = found || asOutline;
        }
        if (!found && ListMisses)
            std::printf(
                "  missed %s w %.0f a %.1f,%.1f b %.1f,%.1f c %.1f,%.1f r %.1f sweep %.0f: %.2f covered, %zu "
                "entities\n",
                KindNames[kind], p.width, p.a.x, p.a.y, p.b.x, p.b.y, p.c.x, p.c.y, p.r, p.sweep * 180 / Pi,
                covered.Value(), owned[pi].size());
        f.recall.Add(found);
        f.kindRecall[kind].Add(found);
        ++f.kindPrimitives[kind];
        f.kindEntities[kind] += int(owned[pi].size());
        f.kindTruth[kind] += len;
        const bool shortLine = p.kind == Kind::Line && len < ShortLine;
        if (shortLine) f.shortTruth += len, f.shortRecall.Add(found);
        double ownedLength = 0;
        for (int ei : owned[pi]) {
            const Entity& e = entities[size_t(ei)];
            if (!e.solid) f.kindLength[kind] += e.length, ownedLength += e.length;
            if (!e.solid && shortLine) f.shortLength += e.length;
        }
        // The lines by their ends: both free and round, both free and flat, any joined.
        const int endKind = !(p.freeStart && p.freeEnd) ? 2 : p.flat ? 1 : 0;
        if (p.kind == Kind::Line && len > 0)
            f.lengthWithin[endKind].Add(std::fabs(ownedLength / len - 1) <= 0.02);
        bool asOne = p.kind == Kind::Line || p.BeyondSolidLimits();
        if (owned[pi].size() == 1) {
            const Entity& e = entities[size_t(owned[pi].front())];
            if (p.kind == Kind::Circle && e.type == kVectorCircle) ++f.asCircle, asOne = true;
            if (p.kind == Kind::Arc && e.type == kVectorArc) ++f.asArc, asOne = true;
            if (p.kind == Kind::Dashed && (e.type == kVectorDashLine || e.type == kVectorDashDotLine))
                ++f.asDash, asOne = true;
            if (p.kind == Kind::Fill && e.solid && !p.BeyondSolidLimits()) ++f.asSolid, asOne = true;
        }
        if (ListMisses && !asOne) {
            std::printf("  not one entity: %s w %.0f a %.1f,%.1f b %.1f,%.1f c %.1f,%.1f r %.1f sweep %.0f:",
                        KindNames[kind], p.width, p.a.x, p.a.y, p.b.x, p.b.y, p.c.x, p.c.y, p.r,
                        p.sweep * 180 / Pi);
            for (int ei : owned[pi])
                std::printf(" %s", VectorEntityTypeName(entities[size_t(ei)].type));
            std::printf("\n");
        }
        // How far the vectors along a line stop short of its ends, free or at a corner or T.
        if (p.kind == Kind::Line) {
            double lo = 1e9, hi = -1e9;
            for (int ei : owned[pi])
                for (const Point& s : Samples(entities[size_t(ei)])) {
                    if (SegmentDistance(s, p.a, p.b) > Tolerance) continue;
                    // Beyond an end the projection is not clamped, so an overshoot reads negative.
                    const double t =
                        ((s.x - p.a.x) * (p.b.x - p.a.x) + (s.y - p.a.y) * (p.b.y - p.a.y)) / len;
                    lo = std::min(lo, t), hi = std::max(hi, t);
                }
            const double shortStart = lo, shortEnd = len - hi;
            f.endsWithin[endKind].Add(lo <= hi && std::fabs(shortStart) <= 1.0 && std::fabs(shortEnd) <= 1.0);
            for (const auto& [isFree, shortBy] :
                 {std::pair{p.freeStart, shortStart}, std::pair{p.freeEnd, shortEnd}}) {
                const int c = !isFree ? Figures::JoinedEnd : p.flat ? Figures::FlatEnd : Figures::RoundEnd;
                if (lo > hi) {
                    ++f.endsMissed[c];
                    if (c == Figures::RoundEnd) ++f.endsMissed[Figures::RoundInkEnd];
                    continue;
                }
                f.ends[c].push_back(shortBy);
                if (c == Figures::RoundEnd) f.ends[Figures::RoundInkEnd].push_back(shortBy + p.width / 2);
            }
            if (ListMisses && lo <= hi && (shortStart > 1 || shortEnd > 1))
                std::printf("  short line w %.0f %.1f,%.1f - %.1f,%.1f: start %.1f%s, end %.1f%s px\n",
                            p.width, p.a.x, p.a.y, p.b.x, p.b.y, shortStart, p.freeStart ? "" : " (joined)",
                            shortEnd, p.freeEnd ? "" : " (joined)");
            if (ListMisses && lo <= hi && (shortStart > 2.5 || shortEnd > 2.5))
                for (int ei : owned[pi]) {
                    const Entity& e = entities[size_t(ei)];
                    std::printf("    entity %s %.1f,%.1f - %.1f,%.1f\n", VectorEntityTypeName(e.type),
                                e.points.front().x, e.points.front().y, e.points.back().x, e.points.back().y);
                }
        }
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// Runs.

// The preset's flag, title and built-in values, as selecting it does.
void SelectPreset(Preset preset) {
    SetPresetDefaults(preset);
}

// The preset's values with every recognition pass after the core (snapping, dashes, arrows,
// hatches, circles, arcs, Béziers, polylines) switched off: the baseline of the passes' cost.
void SwitchPassesOff() {
    auto& s = VectorizationSettings;
    s.Orthogonal = 0;
    s.Angle30 = s.Angle45 = s.Angle60 = s.Angle120 = s.Angle135 = s.Angle150 = 0;
    s.IdentifyArc = s.IdentifyBezier = s.IdentifyCircle = s.IdentifyArrowLine = s.IdentifyDashLine = 0;
    s.IdentifyPolyline = 0;
    s.Hatch90 = s.Hatch30 = s.Hatch45 = s.Hatch60 = 0;
    s.PassThroSnap = 0;
    s.CornerSnap = 0;
}

// The groups of passes whose cost --passes measures one by one; each puts the preset's values of
// its switches back after SwitchPassesOff.
struct PassGroup {
    const char* name;
    void (*restore)(VectorizationSettingsRecord& s, const VectorizationSettingsRecord& preset);
};
const PassGroup PassGroups[] = {
    {"snapping (orthogonal, angles, pass-through, corners)",
     [](VectorizationSettingsRecord& s, const VectorizationSettingsRecord& p) {
         s.Orthogonal = p.Orthogonal, s.PassThroSnap = p.PassThroSnap, s.CornerSnap = p.CornerSnap;
         s.Angle30 = p.Angle30, s.Angle45 = p.Angle45, s.Angle60 = p.Angle60;
         s.Angle120 = p.Angle120, s.Angle135 = p.Angle135, s.Angle150 = p.Angle150;
     }},
    {"dash lines", [](VectorizationSettingsRecord& s,
                      const VectorizationSettingsRecord& p) { s.IdentifyDashLine = p.IdentifyDashLine; }},
    {"arrow lines", [](VectorizationSettingsRecord& s,
                       const VectorizationSettingsRecord& p) { s.IdentifyArrowLine = p.IdentifyArrowLine; }},
    {"hatch lines",
     [](VectorizationSettingsRecord& s, const VectorizationSettingsRecord& p) {
         s.Hatch90 = p.Hatch90, s.Hatch30 = p.Hatch30, s.Hatch45 = p.Hatch45, s.Hatch60 = p.Hatch60;
     }},
    {"circles", [](VectorizationSettingsRecord& s,
                   const VectorizationSettingsRecord& p) { s.IdentifyCircle = p.IdentifyCircle; }},
    {"arcs and Beziers",
     [](VectorizationSettingsRecord& s, const VectorizationSettingsRecord& p) {
         s.IdentifyArc = p.IdentifyArc, s.IdentifyBezier = p.IdentifyBezier;
     }},
    {"polylines", [](VectorizationSettingsRecord& s,
                     const VectorizationSettingsRecord& p) { s.IdentifyPolyline = p.IdentifyPolyline; }},
};
// --passes: the A1 time of each group alone.
bool PassCosts = false;

// Run > All over the working raster into an empty work file; the seconds, or negative on failure.
// `cpu` receives the processor seconds of the run.
double RunAll(double* cpu = nullptr) {
    Shell.RasterOpen = 1;
    PixelAccess.ActiveColorIndex = -1;
    if (ResetVectorWorkFile() != 0) return -1;
    RunDriver.VectorizeStepOn = 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const int code = RunRecognition({}, {});
    const double seconds = Seconds(start);
    if (cpu) *cpu = CpuSeconds() - cpuStart;
    return code == RunCompleted ? seconds : -1;
}

bool MakeRaster(int width, int height) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, width, height, 1, 0) != 0) {
        std::fprintf(stderr, "cannot make the %d x %d raster\n", width, height);
        return false;
    }
    return true;
}

struct PresetRun {
    const char* name;
    Preset preset;
    Figures figures;
    std::vector<VectorRecord> records;
};

bool RunQuality(const QualitySheet& sheet, PresetRun* run) {
    if (!MakeRaster(sheet.width, sheet.height)) return false;
    InkSheet(sheet);
    SelectPreset(run->preset);
    const double seconds = RunAll();
    if (seconds < 0) {
        std::fprintf(stderr, "Run > All failed on the quality sheet (%s)\n", run->name);
        return false;
    }
    run->records = ReadRecords();
    run->figures = Match(sheet, EntitiesOf(run->records));
    run->figures.records = int(run->records.size());
    run->figures.seconds = seconds;
    CloseVectorWorkFile(true);
    ReleaseRasterImageHandle();
    return true;
}

// Records of one run that the other does not have, compared by type and rounded coordinates.
int DifferingRecords(const std::vector<VectorRecord>& a, const std::vector<VectorRecord>& b) {
    using Key = std::tuple<int, long, long, long, long>;
    auto keys = [](const std::vector<VectorRecord>& records) {
        std::vector<Key> out;
        for (const VectorRecord& r : records)
            if (r.type > 0)
                out.emplace_back(r.type, std::lround(r.x1 * 100), std::lround(r.y1 * 100),
                                 std::lround(r.x2 * 100), std::lround(r.y2 * 100));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<Key> ka = keys(a), kb = keys(b);
    std::vector<Key> diff;
    std::set_symmetric_difference(ka.begin(), ka.end(), kb.begin(), kb.end(), std::back_inserter(diff));
    return int(diff.size());
}

// The figures of each run side by side; the quality sheet's two preset runs come first when
// `presets` is set, and are compared.
void PrintQuality(const QualitySheet* sheet, const QualitySheet* dense, const PresetRun* runs, int count,
                  bool presets) {
    if (sheet) {
        int kinds[KindCount] = {};
        for (const Primitive& p : sheet->primitives)
            ++kinds[int(p.kind)];
        std::printf(
            "Quality sheet %d x %d px (A1, 300 dpi): %zu primitives: %d lines (%d in corners, Ts and "
            "crossings), %d dashed, %d circles (r 5-400), %d arcs (30-300 deg), %d solid fills (%d over %.0f "
            "px, matched as the outline the thinning leaves of them, %.0f px inside the edge, or as a "
            "solid); "
            "strokes 2-6 px\n",
            sheet->width, sheet->height, sheet->primitives.size(), kinds[0],
            int(std::count_if(sheet->primitives.begin(), sheet->primitives.end(),
                              [](const Primitive& p) { return !p.junctions.empty(); })),
            kinds[1], kinds[2], kinds[3], kinds[4],
            int(std::count_if(sheet->primitives.begin(), sheet->primitives.end(),
                              [](const Primitive& p) { return p.BeyondSolidLimits(); })),
            LargestSolid, ThinningDepth());
    }
    if (dense)
        std::printf(
            "Dense sheet: the A0 sheet of the speed runs, %zu strokes (lines, text-like strokes, circles, "
            "quarter arcs; 1-5 px, overlapping)\n",
            dense->primitives.size());
    std::printf("Matched within %.0f px of the centreline; found / on the drawing at %.0f%% of the samples\n",
                Tolerance, FoundShare * 100);
    std::printf("  %-34s", "");
    for (int i = 0; i < count; ++i)
        std::printf(" %13s", runs[i].name);
    std::printf("   target\n");
    auto row = [&](const char* label, const char* target, auto value) {
        std::printf("  %-34s", label);
        for (int i = 0; i < count; ++i)
            std::printf(" %13s", value(runs[i].figures).c_str());
        std::printf("   %s\n", target);
    };
    auto fixed = [](double v, int digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", digits, v);
        return std::string(text);
    };
    auto ratio = [&](const Ratio& r) { return r.all > 0 ? fixed(r.Value(), 3) : std::string("-"); };
    auto share = [&](int n, int of) {
        return of > 0 ? std::to_string(n) + "/" + std::to_string(of) : std::string("-");
    };
    row("records / entities", "",
        [&](const Figures& f) { return std::to_string(f.records) + "/" + std::to_string(f.entities); });
    row("Run > All, s", "", [&](const Figures& f) { return fixed(f.seconds, 2); });
    row("recall (primitives found)", ">= 0.98", [&](const Figures& f) { return ratio(f.recall); });
    for (int k = 0; k < KindCount; ++k) {
        const std::string label = std::string("  ") + KindNames[k];
        row(label.c_str(), "", [&](const Figures& f) { return ratio(f.kindRecall[k]); });
        if (k == 0)
            row("      of them under 40 px", "", [&](const Figures& f) { return ratio(f.shortRecall); });
    }
    row("ink recall (stroke samples covered)", "", [&](const Figures& f) { return ratio(f.inkRecall); });
    row("  near free line ends", "", [&](const Figures& f) { return ratio(f.nearEnds); });
    row("  near junctions", "", [&](const Figures& f) { return ratio(f.nearJunctions); });
    row("precision (entities on ink)", ">= 0.98", [&](const Figures& f) { return ratio(f.precision); });
    row("  by length", "", [&](const Figures& f) { return ratio(f.lengthPrecision); });
    row("entities per primitive", "<= 1.3", [&](const Figures& f) {
        int n = 0, e = 0;
        for (int k = 0; k < KindCount; ++k)
            n += f.kindPrimitives[k], e += f.kindEntities[k];
        return fixed(n ? double(e) / n : 0, 2);
    });
    for (int k = 0; k < KindCount; ++k) {
        const std::string label = std::string("  ") + KindNames[k];
        row(label.c_str(), k == 2 || k == 3 ? "1" : "", [&](const Figures& f) {
            return fixed(f.kindPrimitives[k] ? double(f.kindEntities[k]) / f.kindPrimitives[k] : 0, 2);
        });
    }
    row("circles as one CIRCLE", "all",
        [&](const Figures& f) { return share(f.asCircle, f.kindPrimitives[2]); });
    row("arcs as one ARC", "all", [&](const Figures& f) { return share(f.asArc, f.kindPrimitives[3]); });
    row("dashed lines as one DASH", "all",
        [&](const Figures& f) { return share(f.asDash, f.kindPrimitives[1]); });
    row("fills within 100 px as solids", "all",
        [&](const Figures& f) { return share(f.asSolid, f.kindPrimitives[4] - f.largeFills); });
    row("larger fills: outline / solid", "", [&](const Figures& f) {
        return f.largeFills > 0 ? std::to_string(f.largeAsOutline) + "/" + std::to_string(f.largeAsSolid) +
                                      " of " + std::to_string(f.largeFills)
                                : std::string("-");
    });
    row("total length / truth", "0.95-1.05 (aim 0.98-1.02)", [&](const Figures& f) {
        double got = 0, truth = 0;
        for (int k : {0, 2, 3})
            got += f.kindLength[k], truth += f.kindTruth[k];
        return fixed(truth > 0 ? got / truth : 0, 3);
    });
    for (int k : {0, 2, 3}) {
        const std::string label = std::string("  ") + KindNames[k];
        row(label.c_str(), "", [&](const Figures& f) {
            return f.kindTruth[k] > 0 ? fixed(f.kindLength[k] / f.kindTruth[k], 3) : std::string("-");
        });
        if (k == 0)
            row("      of them under 40 px", "", [&](const Figures& f) {
                return f.shortTruth > 0 ? fixed(f.shortLength / f.shortTruth, 3) : std::string("-");
            });
    }
    auto endRows = [&](const char* title, int c) {
        auto sorted = [&](const Figures& f) {
            std::vector<double> v = f.ends[c];
            std::sort(v.begin(), v.end());
            return v;
        };
        row(title, "<= 1", [&](const Figures& f) {
            const std::vector<double> v = sorted(f);
            double sum = 0;
            for (double d : v)
                sum += d;
            return v.empty() ? std::string("-") : fixed(sum / double(v.size()), 2);
        });
        row("  median / worst px", "", [&](const Figures& f) {
            const std::vector<double> v = sorted(f);
            return v.empty() ? std::string("-") : fixed(v[v.size() / 2], 1) + "/" + fixed(v.back(), 1);
        });
        row("  within 1 px", "all", [&](const Figures& f) {
            const std::vector<double>& v = f.ends[c];
            const int n =
                int(std::count_if(v.begin(), v.end(), [](double d) { return std::fabs(d) <= 1.0; }));
            return share(n, int(v.size()) + f.endsMissed[c]);
        });
    };
    endRows("free round ends: short by, mean px", Figures::RoundEnd);
    endRows("  same, from the cap's outer edge", Figures::RoundInkEnd);
    endRows("free flat ends: short by, mean px", Figures::FlatEnd);
    endRows("ends at corners and Ts: short by", Figures::JoinedEnd);
    const char* const lineKinds[3] = {"free round ends", "free flat ends", "joined"};
    for (int c = 0; c < 3; ++c) {
        const std::string label = std::string("lines, ") + lineKinds[c] + ": length in 2%";
        row(label.c_str(), "all", [&](const Figures& f) {
            return f.lengthWithin[c].all > 0 ? share(int(f.lengthWithin[c].hit), int(f.lengthWithin[c].all))
                                             : std::string("-");
        });
        row("  both ends within 1 px", "all", [&](const Figures& f) {
            return f.endsWithin[c].all > 0 ? share(int(f.endsWithin[c].hit), int(f.endsWithin[c].all))
                                           : std::string("-");
        });
    }
    for (int i = 0; i < count; ++i) {
        std::printf("  %s entities by type (count, on the drawing, length, of it on the drawing):\n",
                    runs[i].name);
        for (const auto& [type, t] : runs[i].figures.types)
            std::printf("    %-14s (%2d) %7d %7d %10.0f px %10.0f px\n", VectorEntityTypeName(type), type,
                        t.count, t.precise, t.length, t.preciseLength);
    }
    if (presets && count >= 2) {
        const int differ = DifferingRecords(runs[0].records, runs[1].records);
        const bool sameValues = BuiltInSettings(runs[0].preset) == BuiltInSettings(runs[1].preset);
        std::printf("  %s and %s entities: %s (%d records differ; their built-in values are %s)   target: "
                    "different\n",
                    runs[0].name, runs[1].name, differ == 0 ? "identical" : "different", differ,
                    sameValues ? "the same" : "not the same");
    }
}


// ---------------------------------------------------------------------------------------------
// Generated sheets: many seeds of the tests' sheets (2400 x 1700, lines crossing and touching,
// circles, arcs, dashes, arrows, fills, hatched boxes) under every thinning preset.

namespace gs = generated_sheet;

struct GeneratedFigures {
    int sheets = 0, objects = 0, lost = 0, entities = 0, preciseEntities = 0;
    double keptSamples = 0, samples = 0, seconds = 0;
    int circles = 0, circlesAsCircle = 0, arcs = 0, arcsAsArc = 0, fills = 0, fillsSolid = 0, fillsAtSize = 0;
    int arrows = 0, arrowsWithHeads = 0;
    int hatchEntities = 0, hatchFromOutlines = 0;
    int entitiesOfKind[8] = {}, objectsOfKind[8] = {};
};

// One sheet's figures added to f; with listLost, the objects lost are listed.
void AddGenerated(const gs::Sheet& sheet, const std::vector<gs::Entity>& entities, GeneratedFigures* f,
                  bool listLost, const char* preset, uint64_t seed) {
    const gs::Reach reach(sheet.width, sheet.height, entities, 3.0);
    if (const char* near = std::getenv("MORVANTA_BENCH_NEAR")) {
        gs::Point q{};
        if (std::sscanf(near, "%lf,%lf", &q.x, &q.y) == 2)
            for (const gs::Entity& e : entities)
                for (const gs::Point& p : e.points)
                    if (gs::Distance(p, q) < 60) {
                        std::printf("    near %s", VectorEntityTypeName(e.type));
                        if (e.points.size() <= 6)
                            for (const gs::Point& r : e.points)
                                std::printf(" %.1f,%.1f", r.x, r.y);
                        else
                            std::printf(" %.1f,%.1f ... %.1f,%.1f (%zu points)", e.points.front().x,
                                        e.points.front().y, e.points.back().x, e.points.back().y,
                                        e.points.size());
                        std::printf("\n");
                        break;
                    }
        for (const gs::Object& o : sheet.objects)
            for (const gs::Point& p : o.Samples())
                if (gs::Distance(p, q) < 60) {
                    std::printf("    object %s\n", gs::Describe(o).c_str());
                    break;
                }
    }
    ++f->sheets;
    f->objects += int(sheet.objects.size());
    f->entities += int(entities.size());
    for (const gs::Kept& k : gs::KeptShares(sheet, reach)) {
        const gs::Object& o = sheet.objects[k.object];
        const double n = double(o.Samples().size());
        f->samples += n, f->keptSamples += n * k.share;
        if (k.share < 0.9) {
            ++f->lost;
            if (listLost) {
                std::printf("    %s seed %llu lost %s (%.0f%%)\n", preset, (unsigned long long)seed,
                            gs::Describe(o).c_str(), k.share * 100);
                if (std::getenv("MORVANTA_BENCH_MISSES"))
                    for (const gs::Point& s : o.Samples())
                        if (!reach.At(s)) std::printf("      miss %.0f,%.0f\n", s.x, s.y);
            }
        }
    }
    // The ink, widened by the reach, for the entities' precision.
    std::vector<uint8_t> ink(size_t(sheet.width) * sheet.height, 0);
    gs::InkSheet(sheet, [&](int x, int y) { ink[size_t(y) * sheet.width + x] = 1; });
    auto nearInk = [&](gs::Point p) {
        const int cx = int(p.x), cy = int(p.y);
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                if (x >= 0 && y >= 0 && x < sheet.width && y < sheet.height && ink[size_t(y) * sheet.width + x])
                    return true;
        return false;
    };
    for (const gs::Entity& e : entities) {
        int on = 0, all = 0;
        for (size_t k = 0; k < e.points.size(); ++k) {
            const gs::Point a = e.points[k], b = k + 1 < e.points.size() ? e.points[k + 1] : a;
            const int n = std::max(1, int(gs::Distance(a, b)));
            for (int i = 0; i < n; ++i, ++all)
                on += nearInk({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n}) ? 1 : 0;
        }
        f->preciseEntities += on >= 0.95 * all ? 1 : 0;
    }
    // Circles as one CIRCLE and arcs as one ARC: an entity of that type of about the same centre
    // and radius; fills as a solid entity over the fill's middle; hatch lines on an outline.
    for (const gs::Object& o : sheet.objects) {
        if (o.kind == gs::Kind::Circle || o.kind == gs::Kind::Arc) {
            const bool circle = o.kind == gs::Kind::Circle;
            ++(circle ? f->circles : f->arcs);
            bool one = false;
            for (const gs::Entity& e : entities) {
                if (e.type != (circle ? kVectorCircle : kVectorArc) || e.points.size() < 2) continue;
                bool all = true;
                for (const gs::Point& p : e.points)
                    all = all && std::fabs(gs::Distance(p, o.c) - o.r) <= 3;
                double length = 0;
                for (size_t k = 1; k < e.points.size(); ++k)
                    length += gs::Distance(e.points[k - 1], e.points[k]);
                if (all && length >= 0.9 * o.Length()) {
                    ++(circle ? f->circlesAsCircle : f->arcsAsArc);
                    one = true;
                    break;
                }
            }
            if (!one && listLost) {
                std::printf("    %s seed %llu not one %s: %s\n", preset, (unsigned long long)seed,
                            circle ? "CIRCLE" : "ARC", gs::Describe(o).c_str());
                if (std::getenv("MORVANTA_BENCH_MISSES"))
                    for (const gs::Entity& e : entities) {
                        // The entities lying on the curve: the pieces it came out in.
                        int on = 0;
                        double length = 0;
                        for (size_t k = 0; k < e.points.size(); ++k) {
                            on += std::fabs(gs::Distance(e.points[k], o.c) - o.r) <= 3 ? 1 : 0;
                            if (k > 0) length += gs::Distance(e.points[k - 1], e.points[k]);
                        }
                        if (on * 2 < int(e.points.size())) continue;
                        std::printf("      piece %s %.0f px, %d/%zu points on it, %.1f,%.1f ... %.1f,%.1f\n",
                                    VectorEntityTypeName(e.type), length, on, e.points.size(), e.points.front().x,
                                    e.points.front().y, e.points.back().x, e.points.back().y);
                    }
            }
        } else if (o.kind == gs::Kind::Arrow) {
            ++f->arrows;
            const bool found = gs::ArrowHeadsFound(o, entities) == (o.headAtBoth ? 2 : 1);
            f->arrowsWithHeads += found ? 1 : 0;
            if (listLost && !found)
                std::printf("    %s seed %llu arrow without its heads: %s head %.0f x %.0f\n", preset,
                            (unsigned long long)seed, gs::Describe(o).c_str(), o.headLength, o.headWidth);
        } else if (o.kind == gs::Kind::Fill) {
            ++f->fills;
            const gs::Point middle = o.disc ? o.c : gs::Point{(o.a.x + o.b.x) / 2, (o.a.y + o.b.y) / 2};
            std::vector<gs::Entity> solids;
            for (const gs::Entity& e : entities)
                if (e.solid) solids.push_back(e);
            const gs::Reach inside(sheet.width, sheet.height, solids, 0.0);
            f->fillsSolid += inside.At(middle) ? 1 : 0;
            const bool atSize = gs::FillAtSize(o, inside);
            f->fillsAtSize += atSize ? 1 : 0;
            if (listLost && !atSize)
                std::printf("    %s seed %llu fill not at its size: %s\n", preset, (unsigned long long)seed,
                            gs::Describe(o).c_str());
        }
    }
    // Each entity counted against the object nearest its middle, by the object's kind.
    for (const gs::Entity& e : entities) {
        if (e.points.empty()) continue;
        const gs::Point mid = e.points.size() == 2
                                  ? gs::Point{(e.points[0].x + e.points[1].x) / 2, (e.points[0].y + e.points[1].y) / 2}
                                  : e.points[e.points.size() / 2];
        int best = -1;
        double bestD = 1e9;
        for (size_t i = 0; i < sheet.objects.size(); ++i) {
            const gs::Object& o = sheet.objects[i];
            const double d = o.kind == gs::Kind::Fill ? (o.Covers(mid, 2) ? 0.0 : 1e9)
                                                      : gs::Distance(mid, o.NearestOnCentreline(mid));
            if (d < bestD) bestD = d, best = int(i);
        }
        if (best >= 0) ++f->entitiesOfKind[int(sheet.objects[size_t(best)].kind)];
    }
    for (const gs::Object& o : sheet.objects)
        ++f->objectsOfKind[int(o.kind)];
    for (const gs::Entity& e : entities) {
        if (e.type != kVectorHatchLine) continue;
        ++f->hatchEntities;
        const gs::Point m{(e.points.front().x + e.points.back().x) / 2, (e.points.front().y + e.points.back().y) / 2};
        bool onHatch = false;
        for (const gs::Object& o : sheet.objects)
            onHatch = onHatch || (o.kind == gs::Kind::HatchLine && gs::SegmentDistance(m, o.a, o.b) <= 3);
        f->hatchFromOutlines += onHatch ? 0 : 1;
    }
}

bool RunGenerated(int seeds, bool listLost) {
    const struct {
        const char* name;
        Preset preset;
    } presets[] = {{"Architectural", Preset::Architectural}, {"Electrical", Preset::Electrical},
                   {"Mechanical", Preset::Mechanical},       {"CNC Profile", Preset::CncProfile},
                   {"Site Plan", Preset::SitePlan},          {"Contour Map", Preset::ContourMap},
                   {"Sketch", Preset::Sketch},               {"User", Preset::User}};
    std::printf("Generated sheets: %d seeds of 2400 x 1700 px per thinning preset (lines crossing and touching, "
                "circles, arcs, dashes, arrows, fills, hatched boxes; strokes 2-5 px); an object is lost when "
                "under 90%% of it lies within 3 px of the output\n",
                seeds);
    std::printf("  %-14s %7s %9s %9s %9s %10s %9s %9s %9s %9s %9s %13s %7s\n", "preset", "objects", "lost", "recall",
                "precision", "ent/object", "CIRCLE", "ARC", "solid", "at size", "arrows", "hatch/outline", "s/sheet");
    // The tests number their sheets n + 100 x the preset's place.
    int first = 1, last = seeds;
    const char* testSeeds = std::getenv("MORVANTA_BENCH_SEEDS");
    if (testSeeds && std::sscanf(testSeeds, "%d-%d", &first, &last) != 2)
        first = 1, last = seeds, testSeeds = nullptr;
    const char* onlyPreset = std::getenv("MORVANTA_BENCH_PRESET");
    const char* exactSeed = std::getenv("MORVANTA_BENCH_SEED");
    if (exactSeed) last = first;
    for (const auto& p : presets) {
        if (onlyPreset && std::strcmp(onlyPreset, p.name) != 0) continue;
        GeneratedFigures f;
        for (int n = first; n <= last; ++n) {
            uint64_t seed = testSeeds ? uint64_t(n) + 100 * uint64_t(p.preset) : uint64_t(n) * 7919;
            if (exactSeed) seed = std::strtoull(exactSeed, nullptr, 10);
            const gs::Sheet sheet = gs::MakeSheet(seed);
            if (!MakeRaster(sheet.width, sheet.height)) return false;
            gs::InkSheet(sheet, [](int x, int y) { PutRasterPixel(x, y, 0, WorkingRaster.RasterBits); });
            SelectPreset(p.preset);
            VectorizationSettings.OcrOn = 0;
            const double seconds = RunAll();
            if (seconds < 0) return false;
            f.seconds += seconds;
            AddGenerated(sheet, gs::ReadEntities(), &f, listLost, p.name, seed);
            CloseVectorWorkFile(true);
            ReleaseRasterImageHandle();
        }
        char circles[24], arcs[24], solids[24], atSize[24], arrows[24], hatch[24];
        std::snprintf(arrows, sizeof arrows, "%d/%d", f.arrowsWithHeads, f.arrows);
        std::snprintf(atSize, sizeof atSize, "%d/%d", f.fillsAtSize, f.fills);
        std::snprintf(circles, sizeof circles, "%d/%d", f.circlesAsCircle, f.circles);
        std::snprintf(arcs, sizeof arcs, "%d/%d", f.arcsAsArc, f.arcs);
        std::snprintf(solids, sizeof solids, "%d/%d", f.fillsSolid, f.fills);
        std::snprintf(hatch, sizeof hatch, "%d/%d", f.hatchFromOutlines, f.hatchEntities);
        std::printf("  %-14s %7d %9d %9.4f %9.4f %10.2f %9s %9s %9s %9s %9s %13s %7.2f\n", p.name, f.objects, f.lost,
                    f.samples > 0 ? f.keptSamples / f.samples : 0.0,
                    f.entities > 0 ? double(f.preciseEntities) / f.entities : 0.0,
                    f.objects > 0 ? double(f.entities) / f.objects : 0.0, circles, arcs, solids, atSize, arrows, hatch,
                    f.sheets > 0 ? f.seconds / f.sheets : 0.0);
        if (listLost) {
            std::printf("    entities per object by kind:");
            for (int k = 0; k < 7; ++k)
                std::printf(" %s %.2f (%d)", gs::KindName(gs::Kind(k)),
                            f.objectsOfKind[k] ? double(f.entitiesOfKind[k]) / f.objectsOfKind[k] : 0.0,
                            f.objectsOfKind[k]);
            std::printf("\n");
        }
    }
    std::printf("  aims: 0 lost, recall and precision >= 0.99, <= 1.3 entities per object, every circle one "
                "CIRCLE, every arc one ARC, every fill solid at its size, every arrow with its heads, no hatch line off a hatch\n");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Speed.

struct Timing {
    double seconds = -1, cpu = 0;      // wall clock and processor time of Run > All
    double thinning = 0, tracking = 0; // stage times (the tracking with its optimiser batches and flush)
    int records = 0;
};

// Run > All on a sheet of the speed benchmark with the preset's values. With passes false the
// recognition passes are off, except those of `group` when one is given. `drawn` receives the
// strokes drawn, `kept` the records made.
Timing TimeSheet(const Sheet& sheet, Preset preset, bool passes, const PassGroup* group = nullptr,
                 std::vector<DrawnStroke>* drawn = nullptr, std::vector<VectorRecord>* kept = nullptr) {
    Timing t;
    if (!MakeRaster(sheet.width, sheet.height)) return t;
    DrawSheet(sheet, drawn);
    SelectPreset(preset);
    if (!passes) {
        const VectorizationSettingsRecord values = VectorizationSettings;
        SwitchPassesOff();
        if (group) group->restore(VectorizationSettings, values);
    }
    t.seconds = RunAll(&t.cpu);
    t.thinning = RunDriver.ThinningMilliseconds / 1000.0;
    t.tracking = (RunDriver.TrackingMilliseconds + RunDriver.OptimiserMilliseconds) / 1000.0;
    t.records = int(VectorStore.VectorRecordCount);
    if (kept)
        *kept = ReadRecords();
    else if (DumpDirectory())
        (void)ReadRecords();
    CloseVectorWorkFile(true);
    ReleaseRasterImageHandle();
    return t;
}

// The fastest of `runs` runs (by processor time): the figure least disturbed by the machine's load.
Timing BestOf(int runs, const Sheet& sheet, Preset preset, bool passes, const PassGroup* group = nullptr) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        const Timing t = TimeSheet(sheet, preset, passes, group);
        if (t.seconds >= 0 && (best.seconds < 0 || t.cpu < best.cpu)) best = t;
    }
    return best;
}

void PrintTiming(const char* what, const Timing& t) {
    std::printf(
        "  %s: Run > All %.3f s, processor %.3f s (thinning %.3f s, tracking and optimiser %.3f s), %d "
        "records\n",
        what, t.seconds, t.cpu, t.thinning, t.tracking, t.records);
}

// The share the passes add to the baseline, by processor time and by the wall clock.
void PrintAdded(const char* what, const Timing& t, const Timing& off, const char* target) {
    std::printf("  %s: processor %.3f s, %+.0f%% (wall %.3f s, %+.0f%%), %d records%s\n", what, t.cpu,
                off.cpu > 0 ? (t.cpu / off.cpu - 1) * 100 : 0.0, t.seconds,
                off.seconds > 0 ? (t.seconds / off.seconds - 1) * 100 : 0.0, t.records, target);
}

bool RunSpeed(const std::string& dir, PresetRun* dense, QualitySheet* denseSheet) {
    const double rasterMb = double((A0.width + 63) / 64 * 8) * A0.height / (1024.0 * 1024.0);
    const double before = PeakMegabytes();
    std::vector<DrawnStroke> drawn;
    const Timing a0 = TimeSheet(A0, Preset::Mechanical, true, nullptr, &drawn, &dense->records);
    const double peak = PeakMegabytes();
    if (a0.seconds < 0) return false;
    *denseSheet = DrawnSheet(A0, drawn);
    const bool list = ListMisses;
    ListMisses = false; // thousands of overlapping strokes: only the figures
    dense->figures = Match(*denseSheet, EntitiesOf(dense->records));
    ListMisses = list;
    dense->figures.records = int(dense->records.size());
    dense->figures.seconds = a0.seconds;
    // potrace on the same bitmap.
    double potrace = -1, potraceCpu = 0;
    if (MakeRaster(A0.width, A0.height)) {
        DrawSheet(A0);
        const std::string pbm = dir + "/A0.pbm";
        if (WritePbm(pbm, A0.width, A0.height)) potrace = TimePotrace(pbm, dir + "/A0.svg", &potraceCpu);
        ReleaseRasterImageHandle();
    }
    std::printf(
        "Speed (the sheets of bench_vectorize; targets judged on processor time, which other work on the "
        "machine disturbs less)\n");
    char what[96];
    std::snprintf(what, sizeof what, "A0 %d x %d, Mechanical", A0.width, A0.height);
    PrintTiming(what, a0);
    if (potrace > 0)
        std::printf(
            "  A0 potrace %.3f s, processor %.3f s: Run > All / potrace %.2f (wall %.2f)   target <= 1.0\n",
            potrace, potraceCpu, potraceCpu > 0 ? a0.cpu / potraceCpu : 0.0, a0.seconds / potrace);
    else
        std::printf("  A0 potrace not available: no ratio\n");
    std::printf(
        "  A0 peak memory %.1f MB (%.1f before the run), raster %.1f MB: limit 3.5 x raster + 100 MB = %.1f "
        "MB: %s\n",
        peak, before, rasterMb, 3.5 * rasterMb + 100, peak < 3.5 * rasterMb + 100 ? "within" : "OVER");

    const Timing off = BestOf(3, A1, Preset::Mechanical, false);
    std::snprintf(what, sizeof what, "A1 %d x %d, Mechanical, recognition passes off, best of 3", A1.width,
                  A1.height);
    PrintTiming(what, off);
    for (Preset preset : {Preset::Mechanical, Preset::Architectural}) {
        const Timing on = BestOf(3, A1, preset, true);
        std::snprintf(what, sizeof what, "A1 %s, passes on",
                      preset == Preset::Mechanical ? "Mechanical" : "Architectural");
        PrintAdded(what, on, off, "   target <= +30%");
    }
    if (PassCosts)
        for (const PassGroup& group : PassGroups) {
            std::snprintf(what, sizeof what, "A1 Mechanical, only %s", group.name);
            PrintAdded(what, BestOf(2, A1, Preset::Mechanical, false, &group), off, "");
        }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool qualityOnly = argc > 1 && std::strcmp(argv[1], "--quality") == 0;
    const bool speedOnly = argc > 1 && std::strcmp(argv[1], "--speed") == 0;
    ListMisses = argc > 2 && std::strcmp(argv[2], "--misses") == 0;
    PassCosts = argc > 2 && std::strcmp(argv[2], "--passes") == 0;
    char dirTemplate[] = "/tmp/morvanta_vectorize_quality_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    if (argc > 1 && std::strcmp(argv[1], "--generated") == 0) {
        const int seeds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 24;
        const bool ok = RunGenerated(seeds, argc > 3 && std::strcmp(argv[3], "misses") == 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return ok ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--a1") == 0) {
        int argi = 2;
        const bool passes = !(argc > argi && std::strcmp(argv[argi], "off") == 0);
        if (argc > argi && (!passes || std::strcmp(argv[argi], "on") == 0)) ++argi;
        const int runs = argc > argi ? std::max(1, std::atoi(argv[argi])) : 3;
        const bool architectural = argc > argi + 1 && std::strcmp(argv[argi + 1], "arch") == 0;
        const Preset preset = architectural ? Preset::Architectural : Preset::Mechanical;
        bool done = true;
        for (int i = 0; i < runs; ++i) {
            const Timing t = TimeSheet(A1, preset, passes);
            done = done && t.seconds >= 0;
            PrintTiming(architectural ? (passes ? "A1 Architectural, passes on" : "A1 Architectural, passes off")
                                      : (passes ? "A1 Mechanical, passes on" : "A1 Mechanical, passes off"),
                        t);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return done ? 0 : 1;
    }
    bool ok = true;
    // The speed runs first, so that the peak memory of the A0 run is its own.
    PresetRun dense{"A0 dense Mech", Preset::Mechanical, {}, {}};
    QualitySheet sheet, denseSheet;
    if (!qualityOnly) ok = RunSpeed(dir, &dense, &denseSheet);
    std::vector<PresetRun> runs;
    if (ok && !speedOnly) {
        sheet = MakeQualitySheet();
        runs.push_back({"Mechanical", Preset::Mechanical, {}, {}});
        runs.push_back({"Architectural", Preset::Architectural, {}, {}});
        for (PresetRun& run : runs)
            ok = ok && RunQuality(sheet, &run);
    }
    if (!qualityOnly) runs.push_back(std::move(dense));
    if (ok)
        PrintQuality(speedOnly ? nullptr : &sheet, qualityOnly ? nullptr : &denseSheet, runs.data(),
                     int(runs.size()), !speedOnly);
    if (ok && !speedOnly) ok = RunGenerated(24, ListMisses);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
