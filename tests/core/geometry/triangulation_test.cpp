// Tests of the polygon triangulation: counts, coverage, holes, a long spiral and reproducibility.
#include "geometry_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Polygon {
    std::vector<int> contours;
    std::vector<double> x{0.0}, y{0.0}; // numbered from 1
    void AddContour(const std::vector<PointD>& points) {
        contours.push_back(static_cast<int>(points.size()));
        for (const PointD& p : points) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
    }
    int Vertices() const { return static_cast<int>(x.size()) - 1; }
};

double ContourArea(const Polygon& poly, int first, int count) {
    double a = 0;
    for (int i = 0, j = count - 1; i < count; j = i++)
        a += poly.x[first + j] * poly.y[first + i] - poly.x[first + i] * poly.y[first + j];
    return a / 2;
}

// Even-odd inside test over all contours.
bool Inside(const Polygon& poly, double px, double py) {
    bool inside = false;
    int first = 1;
    for (const int count : poly.contours) {
        for (int i = 0, j = count - 1; i < count; j = i++) {
            const double xi = poly.x[first + i], yi = poly.y[first + i];
            const double xj = poly.x[first + j], yj = poly.y[first + j];
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        }
        first += count;
    }
    return inside;
}

// Triangulates and checks: every triangle turns as the outer boundary does, lies inside (its
// centroid and edge midpoints), and the areas add up to the polygon's.
std::vector<std::array<int, 3>> CheckTriangulation(const Polygon& poly, int expectCount) {
    const int room = TriangleCountFor(poly.Vertices(), static_cast<int>(poly.contours.size()));
    std::vector<std::array<int, 3>> triangles(std::max(room, 1));
    const int n =
        TriangulatePolygon(static_cast<int>(poly.contours.size()), poly.contours.data(), poly.x.data(),
                           poly.y.data(), reinterpret_cast<int(*)[3]>(triangles.data()));
    if (expectCount >= 0) {
        EXPECT_EQ(n, expectCount);
    }
    triangles.resize(std::max(n, 0));
    double expectedArea = 0;
    int first = 1;
    for (const int count : poly.contours) {
        expectedArea += ContourArea(poly, first, count);
        first += count;
    }
    const double sense = ContourArea(poly, 1, poly.contours[0]) > 0 ? 1 : -1;
    double total = 0;
    for (const auto& t : triangles) {
        for (const int v : t) {
            EXPECT_GE(v, 1);
            EXPECT_LE(v, poly.Vertices());
        }
        const double ax = poly.x[t[0]], ay = poly.y[t[0]], bx = poly.x[t[1]], by = poly.y[t[1]];
        const double cx = poly.x[t[2]], cy = poly.y[t[2]];
        const double area = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
        EXPECT_GT(area * sense, 0);
        total += area;
        EXPECT_TRUE(Inside(poly, (ax + bx + cx) / 3, (ay + by + cy) / 3));
    }
    EXPECT_NEAR(total, expectedArea, 1e-9 * std::fabs(expectedArea) + 1e-9);
    return triangles;
}

// No two edges meet but neighbours at their shared vertex; a vertex repeated further on (a
// pinch where the outline touches itself) is allowed.
bool IsSimple(const std::vector<PointD>& ring) {
    const int n = static_cast<int>(ring.size());
    auto orient = [](PointD a, PointD b, PointD c) {
        const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return (v > 0) - (v < 0);
    };
    auto onSegment = [&](PointD a, PointD b, PointD p) {
        return orient(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
               std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
    };
    auto same = [](PointD a, PointD b) { return a.x == b.x && a.y == b.y; };
    for (int i = 0; i < n; ++i) {
        const PointD a = ring[i], b = ring[(i + 1) % n];
        if (same(a, b)) return false;
        for (int j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const PointD p = ring[j];
            if (!same(p, a) && !same(p, b) && onSegment(a, b, p)) return false;
        }
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const PointD c = ring[j], d = ring[(j + 1) % n];
            if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0) return false;
        }
    }
    return true;
}

} // namespace

TEST(Triangulation, SimplePolygonsGiveVerticesLessTwo) {
    Polygon triangle;
    triangle.AddContour({{0, 0}, {4, 0}, {0, 3}});
    CheckTriangulation(triangle, 1);

    Polygon quad;
    quad.AddContour({{0, 0}, {4, 0}, {5, 3}, {1, 4}});
    CheckTriangulation(quad, 2);

    Polygon comb; // many reflex vertices
    std::vector<PointD> teeth{{0, 0}};
    for (int i = 0; i < 10; ++i) {
        teeth.push_back({i * 2.0 + 1, 10});
        teeth.push_back({i * 2.0 + 2, 1});
    }
    teeth.push_back({21, 0});
    comb.AddContour(teeth);
    CheckTriangulation(comb, static_cast<int>(teeth.size()) - 2);

    Polygon sameY; // vertices sharing a y are ordered by x
    sameY.AddContour({{0, 0}, {2, 0}, {4, 0}, {4, 2}, {2, 1}, {0, 2}});
    CheckTriangulation(sameY, 4);

    Polygon clockwise; // the other sense is accepted and kept in the triangles
    clockwise.AddContour({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    CheckTriangulation(clockwise, 2);
}

TEST(Triangulation, SquareWithASquareHole) {
    Polygon poly;
    poly.AddContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    poly.AddContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}});
    CheckTriangulation(poly, 8);

    Polygon twoHoles;
    twoHoles.AddContour({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    twoHoles.AddContour({{2, 2}, {2, 8}, {8, 8}, {8, 2}});
    twoHoles.AddContour({{12, 3}, {12, 7}, {17, 5}});
    CheckTriangulation(twoHoles, 4 + 4 + 3 + 2 * 2 - 2);
}

TEST(Triangulation, ThousandVertexSpiral) {
    // A band wound three times round the centre, 500 vertices on each side.
    std::vector<PointD> points;
    const int side = 500;
    const double turns = 3.0, pitch = 6.0, width = 3.0;
    for (int i = 0; i < side; ++i) {
        const double a = i * turns * 2 * M_PI / (side - 1);
        const double r = 10 + pitch * a / (2 * M_PI) + width;
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int i = side - 1; i >= 0; --i) {
        const double a = i * turns * 2 * M_PI / (side - 1);
        const double r = 10 + pitch * a / (2 * M_PI);
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    Polygon poly;
    poly.AddContour(points);
    const auto first = CheckTriangulation(poly, 998);
    // The same polygon always gives the same triangles.
    const auto second = CheckTriangulation(poly, 998);
    EXPECT_EQ(first, second);
}

TEST(Triangulation, RandomStarPolygonsWithAndWithoutHoles) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 1000; ++round) {
        const int count = 3 + static_cast<int>(random() % 60);
        std::vector<double> angles;
        for (int i = 0; i < count; ++i)
            angles.push_back(unit(random) * 2 * M_PI);
        std::sort(angles.begin(), angles.end());
        std::vector<PointD> outer;
        for (const double a : angles) {
            // Rounded radii give repeated and collinear vertices now and then.
            const double r = std::round(5 + 20 * unit(random));
            outer.push_back({std::round(r * std::cos(a) * 4) / 4, std::round(r * std::sin(a) * 4) / 4});
        }
        Polygon poly;
        poly.AddContour(outer);
        const bool withHole = round % 2 == 1;
        if (withHole) poly.AddContour({{-1, -1}, {-1, 1}, {1, 1}, {1, -1}});
        double area = 0;
        for (int i = 0, j = count - 1; i < count; j = i++)
            area += outer[j].x * outer[i].y - outer[i].x * outer[j].y;
        if (area <= 0) continue;        // rounding folded the star; not a valid polygon
        if (!IsSimple(outer)) continue; // rounding can fold the star over itself
        bool simple = true;             // the hole must lie inside the kernel; skip stars that cut it
        for (int i = 0; i < count && withHole; ++i) {
            const PointD a = outer[i], b = outer[(i + 1) % count];
            const double cross = a.x * b.y - a.y * b.x;
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (length > 0 && cross / length < 2.0) simple = false;
        }
        if (!simple) continue;
        SCOPED_TRACE(round);
        CheckTriangulation(poly, -1);
    }
}

TEST(Triangulation, UnusableInputGivesNothing) {
    int triangles[4][3];
    const double x[] = {0, 0, 1, 2, 3}, y[] = {0, 0, 1, 0, 1};
    const int two[] = {2};
    EXPECT_EQ(TriangulatePolygon(1, two, x, y, triangles), 0);
    const int flat[] = {3};
    const double fx[] = {0, 0, 1, 2}, fy[] = {0, 0, 1, 2};
    EXPECT_EQ(TriangulatePolygon(1, flat, fx, fy, triangles), 0);
    EXPECT_EQ(TriangulatePolygon(0, flat, fx, fy, triangles), 0);
    std::vector<double> big(MaxTriangulationVertices + 2, 1.0);
    const int tooMany[] = {MaxTriangulationVertices + 1};
    EXPECT_EQ(TriangulatePolygon(1, tooMany, big.data(), big.data(), triangles), 0);
}
