// The Outline road against potrace on a sheet of filled shapes drawn from exact geometry: the
// share of the outline length within one pixel of the shapes' true boundary, the time against
// potrace's on the same bitmap, and the entity count against potrace's curve count.
//
//     bench_outline [size]     (the sheet is size x size pixels, 2400 by default)
//     bench_outline size --profile runs   (only the run, that many times, for a profiler)
#include "bench/vectorize/bench_sheet.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"
#include "vectorize/outline/outline.h"
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/thicken_lines.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace bench_sheet;

namespace {

// Scores a vectorization run against shapes whose edges are known exactly. MakeShapes builds the
// geometry, InkShapes paints it into the working raster, and BoundaryIndex answers how far a point
// lies from the nearest edge. The run's records and potrace's SVG are both turned into Polyline
// lists in raster pixels, so Measure can treat them alike. The raster must exist before the shapes
// are inked, and the settings and an empty work file must be in place before each run, since these
// pass through global state.
struct P {
    double x, y;
};

// Projects p onto the line through a and b and clamps the foot to the segment, so past an end the
// distance is to that end. With a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3, clamped to 1,
// and the result is 5. When a and b coincide, t stays 0 and the distance is to a.
double SegmentDistance(P p, P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// A filled shape: a disc, a ring (a disc with a round hole) or a polygon (even-odd inside).
struct Shape {
    enum Kind { Disc, Ring, Polygon } kind;
    // Centre and radii serve discs and rings, and inner is read only for a ring; polygons use
    // corners instead, joined in order with the last one joined back to the first.
    double cx = 0, cy = 0, outer = 0, inner = 0;
    std::vector<P> corners;
    // Filled by Box, which has to run after the geometry is final: InkShapes and BoundaryIndex
    // look for the shape only inside these limits.
    double left = 0, top = 0, right = 0, bottom = 0; // box

    [[nodiscard]] bool Inside(double x, double y) const {
        if (kind != Polygon) {
            const double d = std::hypot(x - cx, y - cy);
            return d <= outer && (kind == Disc || d >= inner);
        }
        bool in = false;
        for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const P a = corners[i], b = corners[j];
            // Counts the edges crossed by a ray going right from the point; an odd count means
            // inside. The two y tests differ only when one end is above and the other is not,
            // which skips horizontal edges, so the division never sees b.y == a.y, and counts a
            // corner shared by two edges consistently.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    }
    // Unsigned distance to the edge, the same on both sides of it. For a ring the nearer of the
    // two circles counts: with outer 50 and inner 20, a point 30 from the centre is 10 from the
    // edge.
    [[nodiscard]] double BoundaryDistance(double x, double y) const {
        if (kind != Polygon) {
            const double d = std::hypot(x - cx, y - cy);
            return kind == Disc ? std::fabs(d - outer) : std::min(std::fabs(d - outer), std::fabs(d - inner));
        }
        double best = 1e18;
        for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
            best = std::min(best, SegmentDistance({x, y}, corners[i], corners[j]));
        return best;
    }
    void Box() {
        if (kind != Polygon) {
            left = cx - outer, right = cx + outer, top = cy - outer, bottom = cy + outer;
            return;
        }
        left = top = 1e18;
        right = bottom = -1e18;
        for (const P& c : corners) {
            left = std::min(left, c.x), right = std::max(right, c.x);
            top = std::min(top, c.y), bottom = std::max(bottom, c.y);
        }
    }
};

// One shape per cell of a grid: discs, rings, rotated rectangles, triangles and five-pointed stars.
std::vector<Shape> MakeShapes(int size) {
    // Starts from the fixed seed, so a given size always gives the same sheet. The shapes share
    // one stream of numbers: adding or moving a draw changes the shapes that follow it.
    Random random;
    std::vector<Shape> shapes;
    const int cell = 200;
    // Only whole cells get a shape: 2400 pixels give 12 x 12 = 144 shapes, while 500 give 2 x 2
    // and leave the last 100 pixels of each direction blank.
    for (int cy = 0; cy + cell <= size; cy += cell)
        for (int cx = 0; cx + cell <= size; cx += cell) {
            const double mx = cx + cell / 2.0 + random.Unit() * 10 - 5, my = cy + cell / 2.0 + random.Unit() * 10 - 5;
            // The radius stays under 85 and the centre within 5 pixels of the cell's middle, so a
            // disc reaches less than 90 pixels and stays in its cell. A rectangle's corner can lie
            // about 1.35 r out, some 114 pixels, and so can pass the cell's border or the sheet's.
            const double r = 30 + random.Unit() * 55;
            const double turn = random.Unit() * M_PI;
            Shape s{Shape::Disc, 0, 0, 0, 0, {}, 0, 0, 0, 0};
            switch (random.Below(5)) {
            case 0:
                s.cx = mx, s.cy = my, s.outer = r;
                break;
            case 1:
                s.kind = Shape::Ring, s.cx = mx, s.cy = my, s.outer = r, s.inner = r * (0.35 + random.Unit() * 0.3);
                break;
            case 2: {
                s.kind = Shape::Polygon;
                // These are half sides: the corners run from -w to w and from -h to h around the
                // centre before they are turned.
                const double w = r, h = r * (0.3 + random.Unit() * 0.6);
                for (const P c : {P{-w, -h}, P{w, -h}, P{w, h}, P{-w, h}})
                    s.corners.push_back({mx + c.x * std::cos(turn) - c.y * std::sin(turn),
                                         my + c.x * std::sin(turn) + c.y * std::cos(turn)});
                break;
            }
            case 3:
                s.kind = Shape::Polygon;
                for (int k = 0; k < 3; ++k)
                    s.corners.push_back({mx + r * std::cos(turn + k * 2 * M_PI / 3), my + r * std::sin(turn + k * 2 * M_PI / 3)});
                break;
            default:
                s.kind = Shape::Polygon;
                for (int k = 0; k < 10; ++k) {
                    // Ten corners 36 degrees apart, alternating between the full radius and 0.45
                    // of it, make the five points and the five notches between them.
                    const double rr = k % 2 ? r * 0.45 : r;
                    s.corners.push_back({mx + rr * std::cos(turn + k * M_PI / 5), my + rr * std::sin(turn + k * M_PI / 5)});
                }
                break;
            }
            s.Box();
            shapes.push_back(s);
        }
    return shapes;
}

// Only pixels on the sheet: a shape at its edge is cut there (a pixel past a row's end would be
// the next row's first).
void InkShapes(const std::vector<Shape>& shapes, int size) {
    // A pixel is inked when its centre, at +0.5, lies inside the shape. This is the same
    // coordinate system the distances are later measured in, so a half pixel lost here would show
    // up as a shift of the outline. The margin of one pixel around the box makes up for the
    // truncation to int.
    for (const Shape& s : shapes)
        for (int y = std::max(0, int(s.top) - 1); y <= std::min(size - 1, int(s.bottom) + 1); ++y)
            for (int x = std::max(0, int(s.left) - 1); x <= std::min(size - 1, int(s.right) + 1); ++x)
                if (s.Inside(x + 0.5, y + 0.5)) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
}

// The distance from a point to the nearest true boundary, among the shapes whose box is near it.
struct BoundaryIndex {
    // Cuts the sheet into squares of 100 pixels, rounding up so that the last strip is covered:
    // 2400 gives 24 per side, 450 gives 5. The shapes are held by reference, so the vector passed
    // in must outlive the index.
    explicit BoundaryIndex(const std::vector<Shape>& s, int size) : shapes(s), cells((size + 99) / 100) {
        grid.resize(size_t(cells * cells));
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape& sh = shapes[i];
            // Lists a shape in each square its box touches once widened by 3 pixels. A point
            // within 3 pixels of an edge therefore finds that shape in its own square, even when
            // the shape itself lies in the next one.
            for (int gy = std::max(0, int(sh.top - 3) / 100); gy <= std::min(cells - 1, int(sh.bottom + 3) / 100); ++gy)
                for (int gx = std::max(0, int(sh.left - 3) / 100); gx <= std::min(cells - 1, int(sh.right + 3) / 100); ++gx)
                    grid[size_t(gy * cells + gx)].push_back(i);
        }
    }
    // Looks only at the shapes listed for the point's square, so a result up to 3 pixels is exact
    // and a larger one may miss a nearer shape elsewhere. Keep tolerances within that margin. A
    // square with no shapes gives 1e18, and points off the sheet use the nearest border square.
    [[nodiscard]] double Distance(double x, double y) const {
        const int gx = std::clamp(int(x) / 100, 0, cells - 1), gy = std::clamp(int(y) / 100, 0, cells - 1);
        double best = 1e18;
        for (size_t i : grid[size_t(gy * cells + gx)])
            best = std::min(best, shapes[i].BoundaryDistance(x, y));
        return best;
    }
    // Positive on paper, negative in the ink.
    [[nodiscard]] double SignedDistance(double x, double y) const {
        const int gx = std::clamp(int(x) / 100, 0, cells - 1), gy = std::clamp(int(y) / 100, 0, cells - 1);
        double best = 1e18;
        bool inside = false;
        for (size_t i : grid[size_t(gy * cells + gx)]) {
            const double d = shapes[i].BoundaryDistance(x, y);
            // The sign comes from the shape whose edge is nearest, so Inside is worked out only
            // when the best distance improves.
            if (d < best) best = d, inside = shapes[i].Inside(x, y);
        }
        return inside ? -best : best;
    }
    const std::vector<Shape>& shapes;
    int cells;
    std::vector<std::vector<size_t>> grid;
};

struct Polyline {
    std::vector<P> points;
};

// The run's entities as polylines (Béziers and circles sampled), and their number.
std::vector<Polyline> Entities(int* count) {
    std::vector<Polyline> out;
    *count = 0;
    for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
        if (ReadVectorRecord(i) != 0) break;
        // Copied because the next ReadVectorRecord puts its record in the same shared buffer, and
        // a Bézier needs two records at once.
        const VectorRecord r = VectorStore.VectorRecordBuffer;
        if (r.type <= 0) continue;
        // A Bézier takes two records: the first holds the start and first control point, the
        // second the other control point and the end. The extra ++i steps over the second one, so
        // the pair counts as one entity.
        if (r.type == kVectorBezier && r.part == 1 && i + 1 < VectorStore.VectorRecordCount) {
            if (ReadVectorRecord(i + 1) != 0) break;
            const VectorRecord s = VectorStore.VectorRecordBuffer;
            ++i;
            Polyline p;
            // 24 steps give 25 points with both ends included, so the sampled curve meets its
            // neighbours exactly where the records do.
            for (int k = 0; k <= 24; ++k) {
                const double t = k / 24.0, u = 1 - t;
                p.points.push_back({u * u * u * r.x1 + 3 * u * u * t * r.x2 + 3 * u * t * t * s.x1 + t * t * t * s.x2,
                                    u * u * u * r.y1 + 3 * u * u * t * r.y2 + 3 * u * t * t * s.y1 + t * t * t * s.y2});
            }
            out.push_back(p);
            ++*count;
        } else if (r.type == kVectorCircle) {
            // The record's two points are opposite corners of the circle's box: x from 40 to 100
            // gives centre 70 and radius 30. The radius is taken from the x extent alone.
            const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2, rad = std::fabs(r.x2 - r.x1) / 2;
            Polyline p;
            for (int k = 0; k <= 128; ++k)
                p.points.push_back({cx + rad * std::cos(k * M_PI / 64), cy + rad * std::sin(k * M_PI / 64)});
            out.push_back(p);
            ++*count;
        } else if (r.type == kVectorArc && r.part == 1 && i + 1 < VectorStore.VectorRecordCount) {
            // Centre and radius, then the ends: the arc between them that lies nearer the ink is
            // not known here, so only its ends count (the Outline preset makes no arcs).
            ++i;
            // Adds to the entity count but puts no polyline in the list, so an arc takes no part
            // in the measured lengths.
            ++*count;
        } else if (r.type != kVectorBezier) {
            out.push_back({{{r.x1, r.y1}, {r.x2, r.y2}}});
            // Each record becomes its own two-point line, but a part 2 record of a polyline or
            // polygon continues an entity and is not counted. One part 1 record followed by four
            // of part 2 gives five lines and a count of 1.
            if (r.part != 2 || (r.type != kVectorPolyline && r.type != kVectorPolygon && r.type != kVectorPolygonSolid))
                ++*count;
        }
    }
    return out;
}

// The length of the polylines, the part of it within tolerance of a true boundary, and the mean
// signed distance from the boundary over the length (positive outside the ink).
void Measure(const std::vector<Polyline>& lines, const BoundaryIndex& index, double tolerance, double* total,
             double* close, double* side = nullptr) {
    *total = *close = 0;
    double sum = 0;
    for (const Polyline& l : lines)
        for (size_t k = 1; k < l.points.size(); ++k) {
            const P a = l.points[k - 1], b = l.points[k];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            // Splits the segment into pieces of at most a quarter pixel and judges each by its
            // midpoint. A length of 10 gives 40 pieces of 0.25; a zero-length segment gives one
            // piece that weighs nothing.
            const int n = std::max(1, int(std::ceil(len * 4)));
            for (int j = 0; j < n; ++j) {
                const double t = (j + 0.5) / n;
                const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
                *total += len / n;
                if (index.Distance(x, y) <= tolerance) *close += len / n;
                // Weighted by length, so the mean does not depend on how finely an entity was
                // sampled; skipped when the caller does not ask for it.
                if (side) sum += index.SignedDistance(x, y) * len / n;
            }
        }
    if (side) *side = *total > 0 ? sum / *total : 0.0;
}

// potrace's SVG as polylines (its y runs up from the bottom, scaled by its transform) and its curve
// count: every Bézier and every straight piece of its paths.
std::vector<Polyline> PotraceCurves(const std::string& svg, int height, int* count) {
    // A file that cannot be opened leaves the text empty, which gives no curves and a count of 0
    // instead of an error.
    std::ifstream in(svg);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<Polyline> out;
    *count = 0;
    // potrace writes translate(0, height) scale(0.1, -0.1) and relative path commands.
    size_t at = 0;
    // The space in front keeps attributes whose names merely end in d, such as id, from matching.
    while ((at = text.find(" d=\"", at)) != std::string::npos) {
        at += 4;
        const size_t end = text.find('"', at);
        std::string d = text.substr(at, end - at);
        for (char& ch : d)
            if (ch == ',') ch = ' ';
        std::istringstream ps(d);
        char command = 0;
        P current{0, 0}, start{0, 0};
        Polyline line;
        auto flush = [&]() {
            if (line.points.size() > 1) out.push_back(line);
            line.points.clear();
        };
        // Turns potrace's tenths of a pixel, with y upwards, into raster pixels with y downwards:
        // at height 2400 the point (500, 1000) becomes (50, 2300).
        auto toImage = [&](P p) { return P{p.x * 0.1, height - p.y * 0.1}; };
        std::string token;
        std::vector<double> numbers;
        // Returns false at the end of the text or at a letter without consuming it, so the next
        // command letter is still there for the main loop.
        auto readNumber = [&](double* v) {
            ps >> std::ws;
            const int c = ps.peek();
            if (c == EOF || std::isalpha(c)) return false;
            return bool(ps >> *v);
        };
        while (ps >> std::ws && ps.peek() != EOF) {
            const int c = ps.peek();
            if (std::isalpha(c)) {
                // The command stays in force until another letter comes, as SVG lets numbers
                // repeat without one: "l 1 2 3 4" is two lines.
                command = char(ps.get());
                if (command == 'z' || command == 'Z') {
                    line.points.push_back(toImage(start));
                    // Closing the path counts as one straight piece, and the current point goes
                    // back to the start because a following relative command is measured from
                    // there.
                    ++*count;
                    flush();
                    current = start;
                }
                continue;
            }
            double v[6];
            if (command == 'M' || command == 'm') {
                if (!readNumber(&v[0]) || !readNumber(&v[1])) break;
                flush();
                current = command == 'M' ? P{v[0], v[1]} : P{current.x + v[0], current.y + v[1]};
                start = current;
                line.points.push_back(toImage(current));
                // In SVG, further pairs after a move are lines, absolute or relative as the move
                // was.
                command = command == 'M' ? 'L' : 'l';
            } else if (command == 'c' || command == 'C') {
                bool ok = true;
                for (double& x : v)
                    ok = ok && readNumber(&x);
                if (!ok) break;
                // For a relative curve the three points are all offsets from where the curve
                // starts, not from each other, so current changes only after the sampling.
                const P base = command == 'c' ? current : P{0, 0};
                const P c1{base.x + v[0], base.y + v[1]}, c2{base.x + v[2], base.y + v[3]}, e{base.x + v[4], base.y + v[5]};
                // Starts at 1 because the curve's first point is already the last one in the line.
                for (int k = 1; k <= 16; ++k) {
                    const double t = k / 16.0, u = 1 - t;
                    line.points.push_back(toImage({u * u * u * current.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
                                                   u * u * u * current.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y}));
                }
                current = e;
                ++*count;
            } else if (command == 'l' || command == 'L') {
                if (!readNumber(&v[0]) || !readNumber(&v[1])) break;
                current = command == 'l' ? P{current.x + v[0], current.y + v[1]} : P{v[0], v[1]};
                line.points.push_back(toImage(current));
                ++*count;
            } else {
                // Another command ends this path's reading; what was collected so far is still
                // kept by the flush below.
                break;
            }
        }
        flush();
        at = end;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const int size = argc > 1 ? std::max(400, std::atoi(argv[1])) : 2400;
    char dirTemplate[] = "/tmp/morvanta_outline_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, size, size, 1, 0) != 0) return 1;
    // The limits are inclusive, hence size - 1.
    PixelAccess.ViewRect = {0, 0, size - 1, size - 1};
    const std::vector<Shape> shapes = MakeShapes(size);
    InkShapes(shapes, size);
    const BoundaryIndex index(shapes, size);

    // Needs the size and a run count as well, and leaves before potrace or any measuring, so that
    // a profile holds mainly the run. A count below 1 is raised to 1.
    if (argc > 3 && std::string(argv[2]) == "--profile") {
        VectorizationSettings = BuiltInSettings(Preset::Outline);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.Outline = 1;
        Shell.RasterOpen = 1;
        PixelAccess.ActiveColorIndex = -1;
        RunDriver.VectorizeStepOn = 1;
        for (int i = std::max(1, std::atoi(argv[3])); i > 0; --i)
            if (ResetVectorWorkFile() != 0 || RunRecognition({}, {}) != RunCompleted) return 1;
        CloseVectorWorkFile(true);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return 0;
    }
    const std::string pbm = std::string(dir) + "/sheet.pbm", svg = std::string(dir) + "/sheet.svg";
    if (!WritePbm(pbm, size, size)) return 1;
    double potraceCpu = 0, potraceBest = 1e9, potraceCpuBest = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double s = TimePotrace(pbm, svg, &potraceCpu);
        // Without potrace the benchmark goes on and still reports the run's own figures.
        if (s < 0) {
            std::fprintf(stderr, "potrace could not be run\n");
            break;
        }
        potraceBest = std::min(potraceBest, s);
        potraceCpuBest = std::min(potraceCpuBest, potraceCpu);
    }
    int potraceCount = 0;
    const std::vector<Polyline> potraceLines = PotraceCurves(svg, size, &potraceCount);

    VectorizationSettings = BuiltInSettings(Preset::Outline);
    VectorizationType = {};
    VectorizationType.Architectural = 0;
    VectorizationType.Outline = 1;
    Shell.RasterOpen = 1;
    PixelAccess.ActiveColorIndex = -1;
    RunDriver.VectorizeStepOn = 1;
    double best = 1e9, cpuBest = 1e9;
    for (int i = 0; i < 3; ++i) {
        // Each run starts from an empty work file, and the reset comes before the clocks start, so
        // it is not timed. The records measured below are those of the last run.
        if (ResetVectorWorkFile() != 0) return 1;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        if (RunRecognition({}, {}) != RunCompleted) {
            std::fprintf(stderr, "the run failed\n");
            return 1;
        }
        best = std::min(best, Seconds(start));
        cpuBest = std::min(cpuBest, CpuSeconds() - cpuStart);
    }
    // The raster passes of the road one by one, on a copy of the sheet.
    const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(size);
    std::vector<uint8_t> sheetCopy(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes), work(bytes);
    auto timed = [](auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return Seconds(start);
    };
    // Best of five, the sheet put back before each.
    double thicken = 1e9, interiors = 1e9, separate = 1e9;
    for (int i = 0; i < 5; ++i) {
        std::copy(sheetCopy.begin(), sheetCopy.end(), WorkingRaster.RasterBits);
        thicken = std::min(thicken, timed([] { ThickenThinLines({}); }));
        // The thinning gets a copy of the raster as it stands after thickening, so this copy has
        // to come between the two passes. It is made outside the timed calls.
        std::copy(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes, work.begin());
        VectorizeBuffers.RasterWorkCopy = work.data();
        interiors = std::min(interiors, timed([] { (void)ThinRasterStandard({}, {}, 1, 3, 1); }));
        separate = std::min(separate, timed([] { SeparateEdges({}); }));
    }
    // A fingerprint of the passes' pixels, so that a faster pass can be seen to leave them as they were.
    uint64_t passHash = 1469598103934665603ull;
    // Covers the raster left by the fifth round, so it has to be taken before the sheet is put
    // back below. Each byte is mixed into the product of those before it, which makes the result
    // depend on their order too.
    for (size_t i = 0; i < bytes; ++i)
        passHash = (passHash ^ WorkingRaster.RasterBits[i]) * 1099511628211ull;
    // The pointer leads into a local vector, so it is cleared once the passes are done and does
    // not outlive the buffer.
    VectorizeBuffers.RasterWorkCopy = nullptr;
    std::copy(sheetCopy.begin(), sheetCopy.end(), WorkingRaster.RasterBits);

    // A fingerprint of the run's records, so that a faster road can be seen to write the same drawing.
    uint64_t recordHash = 1469598103934665603ull;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount && ReadVectorRecord(i) == 0; ++i) {
        // Hashes the encoded bytes, the form the record has in the work file, rather than the
        // struct in memory.
        const VectorRecordBytes b = EncodeVectorRecord(VectorStore.VectorRecordBuffer);
        for (uint8_t byte : b)
            recordHash = (recordHash ^ byte) * 1099511628211ull;
    }
    int count = 0;
    const std::vector<Polyline> lines = Entities(&count);
    double total = 0, close = 0, pTotal = 0, pClose = 0, side = 0, pSide = 0, half = 0, pHalf = 0;
    Measure(lines, index, 1.0, &total, &close, &side);
    Measure(potraceLines, index, 1.0, &pTotal, &pClose, &pSide);
    // A second pass with the tighter tolerance; the totals are written again with the same values,
    // since they do not depend on the tolerance.
    Measure(lines, index, 0.5, &total, &half);
    Measure(potraceLines, index, 0.5, &pTotal, &pHalf);

    if (argc > 2 && std::string(argv[2]) == "--misses") {
        // Where the outline leaves the edge: each far entity with its worst distance and shape.
        for (const Polyline& l : lines) {
            // Only the stored points are tested, not the stretch between them, so a straight
            // entity is judged by its two ends.
            double worst = 0;
            P at{0, 0};
            for (const P& q : l.points) {
                const double d = index.Distance(q.x, q.y);
                if (d > worst) worst = d, at = q;
            }
            if (worst <= 1.0) continue;
            const char* kind = "none";
            // Names the shape by its box, widened by the index's 3 pixels; if several boxes hold
            // the point, the last one in the list gives the name.
            for (const Shape& sh : shapes)
                if (at.x >= sh.left - 3 && at.x <= sh.right + 3 && at.y >= sh.top - 3 && at.y <= sh.bottom + 3)
                    kind = sh.kind == Shape::Disc ? "disc" : sh.kind == Shape::Ring ? "ring" : sh.corners.size() == 4 ? "rect" : sh.corners.size() == 3 ? "triangle" : "star";
            std::printf("  miss %.2f at (%.1f, %.1f) %s, %zu points from (%.1f,%.1f) to (%.1f,%.1f)\n", worst, at.x, at.y, kind,
                        l.points.size(), l.points.front().x, l.points.front().y, l.points.back().x, l.points.back().y);
        }
    }
    std::printf("Outline road, %d x %d sheet of %zu filled shapes (discs, rings, rectangles, triangles, stars)\n", size,
                size, shapes.size());
    std::printf("  %-28s %12s %12s\n", "", "Morvanta", "potrace");
    std::printf("  %-28s %11.1f%% %11.1f%%   (target >= 98%%)\n", "length within 1 px of edge",
                total > 0 ? 100.0 * close / total : 0.0, pTotal > 0 ? 100.0 * pClose / pTotal : 0.0);
    std::printf("  %-28s %11.1f%% %11.1f%%\n", "length within 0.5 px of edge", total > 0 ? 100.0 * half / total : 0.0,
                pTotal > 0 ? 100.0 * pHalf / pTotal : 0.0);
    std::printf("  %-28s %+12.2f %+12.2f\n", "mean side of edge (px, +out)", side, pSide);
    std::printf("  %-28s %12.0f %12.0f\n", "outline length (px)", total, pTotal);
    std::printf("  %-28s %12.3f %12.3f   (target: at most potrace's)\n", "wall time (s, best of 3)", best, potraceBest);
    std::printf("  %-28s %12.3f %12.3f\n", "processor time (s)", cpuBest, potraceCpuBest);
    std::printf("  %-28s %12d %12d   (ratio %.2f, target <= 1.5)\n", "entities / curves", count, potraceCount,
                potraceCount > 0 ? double(count) / potraceCount : 0.0);
    // These stage times come from the last of the three runs, while the wall time above is the
    // best of them.
    std::printf("  %-28s %12.3f %12.3f %12.3f\n", "run stages: thin/track/opt (s)", RunDriver.ThinningMilliseconds / 1000.0,
                RunDriver.TrackingMilliseconds / 1000.0, RunDriver.OptimiserMilliseconds / 1000.0);
    std::printf("  %-28s %12.3f %12.3f %12.3f\n", "thicken/thin/separate (s)", thicken, interiors, separate);
    std::printf("  %-28s %016llx\n", "pixels after the passes", static_cast<unsigned long long>(passHash));
    std::printf("  %-28s %016llx\n", "records of the run", static_cast<unsigned long long>(recordHash));
    CloseVectorWorkFile(true);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // The targets are only printed: missing one does not change the exit code, which is 1 just for
    // a failed setup or run.
    return 0;
}
