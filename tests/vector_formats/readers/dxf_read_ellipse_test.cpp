// ELLIPSE entities and pattern-filled hatches as ezdxf writes them: ellipses come back as cubic
// pieces that follow ezdxf's own points of the curve, a patterned area as the polygons of its
// outline.
#include "tests/vector_formats/readers/dxf_reader_fixture.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using namespace dxf_reader_test;

// Writes the drawing, then prints for each ellipse its start, its end and points all along it,
// in drawing units, as ezdxf computes them.
constexpr const char* kEllipseScript = R"PY(
import sys, math
import ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
ellipses = [
    msp.add_ellipse((50, 100), major_axis=(30, 10), ratio=0.5),
    msp.add_ellipse((150, 100), major_axis=(0, 20), ratio=0.25, start_param=0.3, end_param=2.0),
    msp.add_ellipse((250, 100), major_axis=(20, 0), ratio=0.6, start_param=1.0, end_param=4.0,
                    dxfattribs={"extrusion": (0, 0, -1)}),
]
hatch = msp.add_hatch()
hatch.set_pattern_fill("ANSI31", color=1, scale=0.5)
hatch.paths.add_polyline_path([(0, 0), (40, 0), (40, 30), (0, 30)], is_closed=True)
hole = hatch.paths.add_edge_path()
hole.add_line((10, 10), (20, 10))
hole.add_line((20, 10), (20, 20))
hole.add_line((20, 20), (10, 20))
hole.add_line((10, 20), (10, 10))
doc.saveas(sys.argv[1])
for e in ellipses:
    t0, t1 = e.dxf.start_param, e.dxf.end_param
    if t1 <= t0:
        t1 += 2 * math.pi
    params = [t0 + (t1 - t0) * i / 720 for i in range(721)]
    points = list(e.vertices(params))
    print(len(points))
    for p in points:
        print(p.x, p.y)
)PY";

struct Sample {
    double x, y;
};

PointD BezierAt(const PointD (&p)[4], double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// The distance from (x, y) to the polyline through the points.
double Nearest(const std::vector<Sample>& points, double x, double y) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        const double length = dx * dx + dy * dy;
        double t = length > 0 ? ((x - points[i].x) * dx + (y - points[i].y) * dy) / length : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(points[i].x + t * dx - x, points[i].y + t * dy - y));
    }
    return best;
}

TEST_F(DxfReaderTest, EllipsesAndPatternHatchesWrittenByEzdxf) {
    const std::string python = PythonWithEzdxf();
    if (python.empty()) GTEST_SKIP() << "no Python with ezdxf";
    morvanta::test::WriteFileText(dir.Path() / "make.py", kEllipseScript);
    std::string printed;
    ASSERT_EQ(morvanta::test::RunTool({python, dir / "make.py", dir / "curves.dxf"}, &printed), 0) << printed;
    std::vector<std::vector<Sample>> curves;
    {
        std::istringstream in(printed);
        size_t n = 0;
        while (in >> n) {
            std::vector<Sample> points(n);
            for (Sample& p : points)
                in >> p.x >> p.y;
            curves.push_back(std::move(points));
        }
    }
    ASSERT_EQ(curves.size(), 3u);
    ASSERT_EQ(Load("curves.dxf"), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    // ezdxf's A3 limits make the page 297 high at one pixel a drawing unit.
    const double top = 297;

    struct Expected {
        int16_t type;
        size_t pieces;
    };
    // A whole ellipse is one closed chain of eight pieces; the arcs a Bezier for every eighth
    // of a turn or less (1.7 and 3 radians).
    const Expected expected[] = {{kVectorPolyBezier, 8}, {kVectorBezier, 3}, {kVectorBezier, 4}};
    size_t i = 0;
    for (size_t e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        const size_t count = 2 * expected[e].pieces;
        ASSERT_GE(r.size(), i + count);
        std::vector<Sample> ours;
        for (size_t k = 0; k < count; k += 2) {
            const VectorRecord& a = r[i + k];
            const VectorRecord& b = r[i + k + 1];
            EXPECT_EQ(a.type, expected[e].type);
            EXPECT_EQ(b.type, expected[e].type);
            EXPECT_EQ(a.part, 1);
            EXPECT_EQ(b.part, 2);
            const int16_t chainStart = expected[e].type == kVectorPolyBezier && k == 0 ? 1 : 0;
            EXPECT_EQ(a.polyPieces, chainStart);
            EXPECT_EQ(b.polyPieces, chainStart);
            // Each piece starts where the one before it ended.
            if (k > 0) {
                EXPECT_NEAR(a.x1, r[i + k - 1].x2, 1e-9);
                EXPECT_NEAR(a.y1, r[i + k - 1].y2, 1e-9);
            }
            const PointD p[4] = {{a.x1, top - a.y1}, {a.x2, top - a.y2}, {b.x1, top - b.y1}, {b.x2, top - b.y2}};
            for (int s = 0; s <= 50; ++s) {
                const PointD q = BezierAt(p, s / 50.0);
                ours.push_back({q.x, q.y});
            }
        }
        // The ends are ezdxf's ends; every point of the pieces lies on ezdxf's curve and the other way round.
        const std::vector<Sample>& theirs = curves[e];
        EXPECT_NEAR(ours.front().x, theirs.front().x, 1e-6);
        EXPECT_NEAR(ours.front().y, theirs.front().y, 1e-6);
        EXPECT_NEAR(ours.back().x, theirs.back().x, 1e-6);
        EXPECT_NEAR(ours.back().y, theirs.back().y, 1e-6);
        double apart = 0;
        for (const Sample& p : theirs)
            apart = std::max(apart, Nearest(ours, p.x, p.y));
        for (const Sample& p : ours)
            apart = std::max(apart, Nearest(theirs, p.x, p.y));
        EXPECT_LT(apart, 2e-3);
        i += count;
    }
    // The patterned area: its two rings, each a polygon of its own.
    ASSERT_EQ(r.size(), i + 8);
    const double ring[8][4] = {{0, 0, 40, 0},    {40, 0, 40, 30},   {40, 30, 0, 30},   {0, 30, 0, 0},
                               {10, 10, 20, 10}, {20, 10, 20, 20}, {20, 20, 10, 20}, {10, 20, 10, 10}};
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        ExpectNear(r[i + k], kVectorPolygon, ring[k][0], top - ring[k][1], ring[k][2], top - ring[k][3],
                   k % 4 == 0 ? 1 : 2);
        EXPECT_EQ(r[i + k].polyPieces, 0);
        EXPECT_EQ(r[i + k].colorIndex, 1);
        EXPECT_EQ(r[i + k].groupId, 0);
    }
}

} // namespace
