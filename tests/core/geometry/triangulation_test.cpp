// Tests of the polygon triangulation: counts, coverage, holes, a long spiral, reproducibility,
// degenerate outlines and full tables.
#include "geometry_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds polygons as contours laid end to end in shared coordinate arrays, triangulates them and
// judges the result by geometry rather than by a stored list of triangles. The first contour is
// the outer boundary and later ones are holes. Most tests go through CheckTriangulation, which
// compares the count when one is given, then checks orientation, position and total area, and
// returns the triangles so that runs can be compared. Refusals and full tables are tested by
// calling TriangulatePolygon directly and expecting 0.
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

// Shoelace sum, positive for a counter-clockwise contour. The index j trails i by one and starts
// at the last vertex, which closes the ring. For (0,0), (4,0), (0,3) the one non-zero term is 4 *
// 3 = 12, giving 6.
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
            // Counts edges crossed by a ray running to the right. Comparing with > at both ends
            // lets a vertex level with the point count for one of its two edges when the outline
            // passes through, and skips horizontal edges, so yj - yi is never zero in the
            // division. A point in a hole crosses the hole and the boundary once more each and
            // comes out even.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        }
        first += count;
    }
    return inside;
}

// Triangulates and checks: every triangle turns as the outer boundary does, lies inside (its
// centroid and edge midpoints), and the areas add up to the polygon's.
std::vector<std::array<int, 3>> CheckTriangulation(const Polygon& poly, int expectCount,
                                                   const TriangulationOptions& options = {}) {
    // At least one element is kept so that the array has storage to pass even when the computed
    // count is zero or less.
    const int room = TriangleCountFor(poly.Vertices(), static_cast<int>(poly.contours.size()));
    std::vector<std::array<int, 3>> triangles(std::max(room, 1));
    // The cast passes the vector's storage as rows of int[3], which relies on std::array<int, 3>
    // holding its three ints and nothing else.
    const int n =
        TriangulatePolygon(static_cast<int>(poly.contours.size()), poly.contours.data(), poly.x.data(),
                           poly.y.data(), reinterpret_cast<int(*)[3]>(triangles.data()), options);
    if (expectCount >= 0) {
        EXPECT_EQ(n, expectCount);
    }
    triangles.resize(std::max(n, 0));
    // Holes take their area away whichever way they run.
    const double sense = ContourArea(poly, 1, poly.contours[0]) > 0 ? 1 : -1;
    double expectedArea = 0;
    int first = 1;
    for (const int count : poly.contours) {
        const double area = std::fabs(ContourArea(poly, first, count));
        // The boundary counts with its own sign and each hole against it. A 10 by 10 square with a
        // 4 by 4 hole gives 100 - 16 = 84, or -84 when the boundary runs clockwise, matching the
        // signed sum of the triangles.
        expectedArea += first == 1 ? sense * area : -sense * area;
        first += count;
    }
    double total = 0;
    for (const auto& t : triangles) {
        for (const int v : t) {
            EXPECT_GE(v, 1);
            EXPECT_LE(v, poly.Vertices());
        }
        const double ax = poly.x[t[0]], ay = poly.y[t[0]], bx = poly.x[t[1]], by = poly.y[t[1]];
        const double cx = poly.x[t[2]], cy = poly.y[t[2]];
        const double area = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
        // Strictly greater than zero, so a triangle with three collinear corners fails just as one
        // turned the wrong way does.
        EXPECT_GT(area * sense, 0);
        total += area;
        EXPECT_TRUE(Inside(poly, (ax + bx + cx) / 3, (ay + by + cy) / 3));
    }
    // Overlaps would make the sum too large and gaps too small. The tolerance grows with the
    // polygon, and the fixed 1e-9 keeps it from vanishing for a very small area.
    EXPECT_NEAR(total, expectedArea, 1e-9 * std::fabs(expectedArea) + 1e-9);
    return triangles;
}

// No two edges meet but neighbours at their shared vertex; a vertex repeated further on (a
// pinch where the outline touches itself) is allowed.
bool IsSimple(const std::vector<PointD>& ring) {
    const int n = static_cast<int>(ring.size());
    auto orient = [](PointD a, PointD b, PointD c) {
        const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Reduces the cross product to -1, 0 or 1, so the products of two results below tell
        // opposite sides by being negative.
        return (v > 0) - (v < 0);
    };
    auto onSegment = [&](PointD a, PointD b, PointD p) {
        return orient(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
               std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
    };
    auto same = [](PointD a, PointD b) { return a.x == b.x && a.y == b.y; };
    for (int i = 0; i < n; ++i) {
        const PointD a = ring[i], b = ring[(i + 1) % n];
        // Two equal neighbours make an edge without direction, for which every orientation would
        // be 0, so such a ring is rejected at once.
        if (same(a, b)) return false;
        for (int j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const PointD p = ring[j];
            // A vertex resting in the interior of another edge is a touch that the crossing test
            // below cannot see, because one orientation is then 0. A vertex at the same place as
            // an end of the edge is the permitted pinch.
            if (!same(p, a) && !same(p, b) && onSegment(a, b, p)) return false;
        }
        for (int j = i + 2; j < n; ++j) {
            // The last edge ends at vertex 0, where the first begins, so these two are neighbours.
            // Starting j at i + 2 leaves out the other neighbouring pairs.
            if (i == 0 && j == n - 1) continue;
            const PointD c = ring[j], d = ring[(j + 1) % n];
            // The edges cross properly when the ends of each lie strictly on opposite sides of the
            // other.
            if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0) return false;
        }
    }
    return true;
}

// A band wound round the centre, `side` vertices on each side.
Polygon Spiral(int side, double turns) {
    std::vector<PointD> points;
    const double pitch = 6.0, width = 3.0;
    for (int i = 0; i < side; ++i) {
        const double a = i * turns * 2 * M_PI / (side - 1);
        const double r = 10 + pitch * a / (2 * M_PI) + width;
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    // Walks the inner edge backwards, so the contour goes out along one side of the band and
    // returns along the other without crossing itself.
    for (int i = side - 1; i >= 0; --i) {
        const double a = i * turns * 2 * M_PI / (side - 1);
        const double r = 10 + pitch * a / (2 * M_PI);
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    Polygon poly;
    poly.AddContour(points);
    return poly;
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
    // The comb has 1 + 2 * 10 + 1 = 22 vertices and so 20 triangles.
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
    // Each hole adds its vertices and two more triangles: 4 + 4 + 2 - 2 = 8.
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
    // The two sides of 500 form a single outline of 1000 vertices, hence 998 triangles.
    const auto first = CheckTriangulation(poly, 998);
    // The same polygon always gives the same triangles.
    const auto second = CheckTriangulation(poly, 998);
    EXPECT_EQ(first, second);
}

TEST(Triangulation, RandomStarPolygonsWithAndWithoutHoles) {
    // A constant seed makes the rounds repeatable, so the round number in a failure's trace is
    // enough to find the polygon again.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 1000; ++round) {
        const int count = 3 + static_cast<int>(random() % 60);
        std::vector<double> angles;
        for (int i = 0; i < count; ++i)
            angles.push_back(unit(random) * 2 * M_PI);
        // Sorted angles take the vertices once round the origin counter-clockwise, which makes the
        // outline a star before rounding moves its points.
        std::sort(angles.begin(), angles.end());
        std::vector<PointD> outer;
        for (const double a : angles) {
            // Rounded radii give repeated and collinear vertices now and then.
            const double r = std::round(5 + 20 * unit(random));
            // Snaps to quarters, so 5.3 becomes round(21.2) / 4 = 5.25. The coarse grid is what
            // produces collinear and coinciding points.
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
            // cross / length is the signed distance of the origin from the edge's line, positive
            // when the origin is on the inner side. The hole's corners are about 1.41 from the
            // origin, so a distance of 2 or more keeps every edge clear of it.
            if (length > 0 && cross / length < 2.0) simple = false;
        }
        if (!simple) continue;
        SCOPED_TRACE(round);
        // No count is given because an outline that touches itself yields fewer triangles than its
        // vertices suggest.
        CheckTriangulation(poly, -1);
    }
}

TEST(Triangulation, UnusableInputGivesNothing) {
    int triangles[4][3];
    // Element 0 is a placeholder, since vertices are numbered from 1; the two-vertex contour uses
    // elements 1 and 2.
    const double x[] = {0, 0, 1, 2, 3}, y[] = {0, 0, 1, 0, 1};
    const int two[] = {2};
    EXPECT_EQ(TriangulatePolygon(1, two, x, y, triangles), 0);
    const int flat[] = {3};
    const double fx[] = {0, 0, 1, 2}, fy[] = {0, 0, 1, 2};
    EXPECT_EQ(TriangulatePolygon(1, flat, fx, fy, triangles), 0);
    EXPECT_EQ(TriangulatePolygon(0, flat, fx, fy, triangles), 0);
    // The size is one for the unused element 0 plus one vertex more than the limit.
    std::vector<double> big(MaxTriangulationVertices + 2, 1.0);
    const int tooMany[] = {MaxTriangulationVertices + 1};
    EXPECT_EQ(TriangulatePolygon(1, tooMany, big.data(), big.data(), triangles), 0);
}

TEST(Triangulation, SeedFixesTheTrianglesAndEverySeedIsValid) {
    const Polygon spiral = Spiral(500, 3.0);
    TriangulationOptions options;
    options.seed = 7;
    const auto first = CheckTriangulation(spiral, 998, options);
    // The whole lists are compared, so the order of the triangles and of their corners must repeat
    // as well as the set.
    EXPECT_EQ(first, CheckTriangulation(spiral, 998, options));

    Polygon holed;
    holed.AddContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    holed.AddContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}});
    bool anyDiffers = false;
    for (const std::uint32_t seed : {0u, 1u, 2u, 99u, 123456789u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        options.seed = seed;
        // |= evaluates its right side in every round, so each seed's triangulation is checked even
        // after a difference has been found.
        anyDiffers |= CheckTriangulation(spiral, 998, options) != first;
        CheckTriangulation(holed, 8, options);
    }
    // The seed really drives the insertion order: some other seed cuts the spiral differently.
    EXPECT_TRUE(anyDiffers);
}

TEST(Triangulation, CollinearAndRepeatedVertices) {
    struct Case {
        const char* name;
        std::vector<std::vector<PointD>> contours;
        int expect; // -1: only coverage is checked
    };
    // Collinear vertices still count: 8 on the square with midpoints give 6 triangles. An
    // immediate repeat does not, so 5 vertices with one repeated give 2. The spike loses its tip
    // and the repeated base, leaving 5 vertices and 3 triangles, and the touching squares give 2
    // each. For the hole with a collinear side the count is 4 + 5 + 2 - 2 = 9.
    const std::vector<Case> cases = {
        {"midpoints on every side", {{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}}}, 6},
        {"long collinear run", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {0, 1}}}, 6},
        {"vertical collinear run", {{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 3}}}, 4},
        {"repeated vertex", {{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}}, 2},
        {"closing vertex repeated", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}, 2},
        {"spike out and back", {{{0, 0}, {4, 0}, {4, 2}, {8, 2}, {4, 2}, {4, 4}, {0, 4}}}, 3},
        {"two squares touching at a corner",
         {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}},
         4},
        {"hole with a collinear side",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 5}, {3, 7}, {7, 7}, {7, 3}}},
         9},
        {"hole running the same way as the boundary",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}},
         8},
        {"vertices sharing y with the hole",
         {{{0, 0}, {5, 0}, {10, 0}, {10, 3}, {10, 10}, {0, 10}, {0, 3}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}},
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polygon poly;
        for (const auto& contour : c.contours)
            poly.AddContour(contour);
        CheckTriangulation(poly, c.expect);
    }

    // Nothing to fill: every vertex on one line, or one point repeated.
    int triangles[8][3];
    const int five[] = {5};
    const double lx[] = {0, 0, 1, 2, 3, 4}, ly[] = {0, 0, 1, 2, 3, 4};
    EXPECT_EQ(TriangulatePolygon(1, five, lx, ly, triangles), 0);
    const double px[] = {0, 1, 1, 1, 1, 1}, py[] = {0, 2, 2, 2, 2, 2};
    EXPECT_EQ(TriangulatePolygon(1, five, px, py, triangles), 0);
    // The third vertex has NaN as its x, and one such coordinate is enough for the whole polygon
    // to give no triangles.
    const double nx[] = {0, 0, 1, NAN, 0, 0}, ny[] = {0, 0, 0, 1, 1, 0};
    const int four[] = {4};
    EXPECT_EQ(TriangulatePolygon(1, four, nx, ny, triangles), 0);
}

TEST(Triangulation, FullTableEndsWithNoTriangles) {
    const Polygon spiral = Spiral(50, 2.0);
    const int room = TriangleCountFor(spiral.Vertices(), 1);
    struct Case {
        const char* name;
        TriangulationOptions options;
        const char* message;
    };
    // Each set of options lowers one capacity and leaves the others at their defaults, so every
    // case runs out in its own table. The outline has 100 vertices, and even 110 chain elements
    // are expected to be too few for it.
    TriangulationOptions trapezoids, nodes, chains, monotone;
    trapezoids.trapezoidCapacity = 40;
    nodes.queryNodeCapacity = 60;
    chains.chainCapacity = 110;
    monotone.monotoneCapacity = 3;
    const std::vector<Case> cases = {
        {"trapezoids", trapezoids, "newtrap: Trapezoid-table overflow\n"},
        {"query nodes", nodes, "newnode: Query-table overflow\n"},
        {"chain elements", chains, ""},
        {"monotone polygons", monotone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The array is filled with -7, which is no vertex number, so any triangle written before
        // the failure would show up afterwards.
        std::vector<std::array<int, 3>> triangles(static_cast<size_t>(room), {-7, -7, -7});
        ::testing::internal::CaptureStderr();
        const int n = TriangulatePolygon(1, spiral.contours.data(), spiral.x.data(), spiral.y.data(),
                                         reinterpret_cast<int(*)[3]>(triangles.data()), c.options);
        // Fetching the text also ends the capture, which must happen before the next round can
        // start another.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(n, 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Nothing half-done reaches the caller's array.
        for (const auto& t : triangles)
            EXPECT_EQ(t, (std::array<int, 3>{-7, -7, -7}));
    }
    // The same polygon fits the working tables.
    CheckTriangulation(spiral, room);

    // A long spiral of many turns needs more query nodes than the working table holds.
    const Polygon tight = Spiral(MaxTriangulationVertices / 2, 20.0);
    std::vector<std::array<int, 3>> triangles(static_cast<size_t>(TriangleCountFor(tight.Vertices(), 1)));
    ::testing::internal::CaptureStderr();
    const int n = TriangulatePolygon(1, tight.contours.data(), tight.x.data(), tight.y.data(),
                                     reinterpret_cast<int(*)[3]>(triangles.data()));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 0);
    EXPECT_NE(errors.find("overflow"), std::string::npos);
}
