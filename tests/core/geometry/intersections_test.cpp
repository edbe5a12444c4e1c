// Tests of vertex angles, projections and the line intersection and snapping codes.
#include "geometry_test_support.h"
#include "reference/segment_crossing.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

TEST(GeometryIntersections, AngleAtVertex) {
    // The program's thirteen-decimal pi shows in the last digits.
    EXPECT_NEAR(GetAngleAtVertex(1, 0, 0, 0, 0, 1), 90, 1e-9);
    EXPECT_NEAR(GetAngleAtVertex(1, 0, 0, 0, -1, 0), 180, 1e-9);
    EXPECT_EQ(GetAngleAtVertex(0, 0, 0, 0, 5, 1), 0.0);
    // Parallel rays whose cosine rounds past 1 still give an angle.
    const double a = GetAngleAtVertex(3e7 + 0.1, 1e7, 0.1, 0, 6e7 + 0.1, 2e7);
    EXPECT_FALSE(std::isnan(a));
    EXPECT_NEAR(a, 0, 1e-3);
    EXPECT_EQ(SquareValue(-3), 9.0);

    PointD foot;
    EXPECT_DOUBLE_EQ(ProjectPointOnLine({5, 5}, {0, 0}, {10, 0}, &foot), 5.0);
    EXPECT_EQ(foot.x, 5.0);
    EXPECT_EQ(foot.y, 0.0);
    EXPECT_DOUBLE_EQ(ProjectPointOnLine({3, 4}, {0, 0}, {0, 0}, &foot), 5.0);
    EXPECT_EQ(foot.x, 0.0);
}

TEST(GeometryIntersections, LineWithCircle) {
    double x1, y1, x2, y2;
    // Through the centre from the left: both crossings, the nearer first.
    EXPECT_EQ(IntersectLineWithCircle(-10, 0, -9, 0, 0, 0, 5, &x1, &y1, &x2, &y2, 0), kIntersectionCross);
    EXPECT_NEAR(x1, -5, 1e-12);
    EXPECT_NEAR(x2, 5, 1e-12);
    EXPECT_EQ(IntersectLineWithCircle(-10, 0, -9, 0, 0, 0, 5, &x1, &y1, &x2, &y2, 5), kIntersectionCross);
    EXPECT_EQ(IntersectLineWithCircle(-10, 0, -9, 0, 0, 0, 5, &x1, &y1, &x2, &y2, 4), kIntersectionNone);
    // A miss gives the circle point on the ray from the centre through A.
    EXPECT_EQ(IntersectLineWithCircle(0, 10, 1, 10, 0, 0, 5, &x1, &y1, &x2, &y2, 0), kIntersectionNearest);
    EXPECT_NEAR(x1, 0, 1e-12);
    EXPECT_NEAR(y1, 5, 1e-12);
    EXPECT_EQ(IntersectLineWithCircle(0, 10, 1, 10, 0, 0, 5, &x1, &y1, &x2, &y2, 4), kIntersectionNone);
    // Tangent.
    EXPECT_EQ(IntersectLineWithCircle(-10, 5, 10, 5, 0, 0, 5, &x1, &y1, &x2, &y2, 0), kIntersectionTouch);
    EXPECT_NEAR(x1, 0, 1e-12);
    EXPECT_NEAR(y1, 5, 1e-12);
    // No line, and A at the centre: still a defined point on the circle.
    EXPECT_EQ(IntersectLineWithCircle(3, 4, 3, 4, 0, 0, 10, &x1, &y1, &x2, &y2, 0), kIntersectionNearest);
    EXPECT_NEAR(x1, 6, 1e-12);
    EXPECT_NEAR(y1, 8, 1e-12);
    EXPECT_EQ(IntersectLineWithCircle(0, 0, 0, 0, 0, 0, 10, &x1, &y1, &x2, &y2, 0), kIntersectionNearest);
    EXPECT_TRUE(std::isfinite(x1) && std::isfinite(y1));
}

namespace {

PointD OnCircle(double degrees) {
    return {5 * std::cos(degrees * DegreesToRadians), 5 * std::sin(degrees * DegreesToRadians)};
}

} // namespace

TEST(GeometryIntersections, LineWithArc) {
    const struct {
        double ax, bx;           // the line is y = 0 from A(ax, 0) towards B(bx, 0)
        double startDeg, endDeg; // arc centre (0, 0), radius 5
        IntersectionCode expect;
    } cases[] = {
        {-10, -9, 270, 90, kIntersectionCross}, // left half (up, left, down): (-5, 0) inside
        {-10, -9, 90, 270, kIntersectionNone},  // right half: nearer crossing outside
        {-10, -9, 0, 270, kIntersectionNone},   // farther crossing is the start, still 0
        {10, 9, 10, 350, kIntersectionCross},   // small arc through the 0/360 seam
        {-10, -9, 10, 350, kIntersectionNone},
        {10, 9, 350, 10, kIntersectionNone}, // the long way round misses angle 0
        {-10, -9, 350, 10, kIntersectionCross},
        {-10, -9, 270, 180, kIntersectionCross}, // exactly at the end counts as inside
    };
    for (const auto& c : cases) {
        const PointD s = OnCircle(c.startDeg), e = OnCircle(c.endDeg);
        double x1, y1, x2, y2;
        EXPECT_EQ(IntersectLineWithArc(c.ax, 0, c.bx, 0, 0, 0, 5, s.x, s.y, e.x, e.y, &x1, &y1, &x2, &y2, 0),
                  c.expect)
            << c.ax << " " << c.startDeg << "->" << c.endDeg;
    }
}

TEST(GeometryIntersections, LineWithSegment) {
    const struct {
        PointD a1, a2, b1, b2;
        double tolerance;
        IntersectionCode expect;
        PointD out;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, kIntersectionCross, {5, 5}},
        {{0, 0}, {1, 1}, {0, 10}, {10, 0}, 8, kIntersectionCross, {5, 5}},
        {{0, 0}, {1, 1}, {0, 10}, {10, 0}, 7, kIntersectionNone, {}},
        // Infinite lines, untested, far outside the segment.
        {{0, 0}, {1, 1}, {100, 0}, {100, 1}, -1, kIntersectionInfiniteLines, {100, 100}},
        // Crossing beyond the segment: the foot of A when it lies on the segment.
        {{0, 0}, {1, 1}, {100, 0}, {100, 1}, 0, kIntersectionNearest, {100, 0}},
        {{100.5, 5}, {101.5, 6}, {100, 0}, {101, 0}, 0, kIntersectionNearest, {100.5, 0}},
        {{0, 5}, {1, 6}, {100, 0}, {101, 0}, 0, kIntersectionNone, {}},
        // Parallel: the foot, or nothing; never a made-up far crossing.
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, 0, kIntersectionNearest, {0, 5}},
        {{0, 0}, {10, 0}, {20, 5}, {30, 5}, 0, kIntersectionNone, {}},
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, -1, kIntersectionNone, {}},
        // Coincident lines.
        {{4, 0}, {10, 0}, {2, 0}, {8, 0}, 0, kIntersectionNearest, {4, 0}},
        {{0, 0}, {10, 0}, {2, 0}, {8, 0}, 0, kIntersectionNone, {}},
        // No line at all: the foot of A.
        {{3, 3}, {3, 3}, {0, 0}, {10, 0}, 0, kIntersectionNearest, {3, 0}},
        {{3, 3}, {3, 3}, {0, 0}, {10, 0}, 2, kIntersectionNone, {}},
        {{3, 3}, {3, 3}, {0, 0}, {10, 0}, -1, kIntersectionNone, {}},
        // Infinite lines crossing within the segment and beyond either end.
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, -1, kIntersectionInfiniteLines, {5, 5}},
        {{0, 0}, {1, 1}, {-20, 2}, {-10, 2}, -1, kIntersectionInfiniteLines, {2, 2}},
        // Vertical and horizontal lines exactly.
        {{5, -3}, {5, 7}, {0, 2}, {10, 2}, 0, kIntersectionCross, {5, 2}},
    };
    for (const auto& c : cases) {
        PointD out{-123, -123};
        const IntersectionCode code = IntersectLineWithSegment(c.a1, c.a2, c.b1, c.b2, &out, c.tolerance);
        EXPECT_EQ(code, c.expect) << c.a1.x << "," << c.a1.y << " tol " << c.tolerance;
        if (code != kIntersectionNone && code == c.expect) {
            EXPECT_NEAR(out.x, c.out.x, 1e-9);
            EXPECT_NEAR(out.y, c.out.y, 1e-9);
        }
        double ox = 0, oy = 0;
        EXPECT_EQ(IntersectLineWithSegmentXY(c.a1.x, c.a1.y, c.a2.x, c.a2.y, c.b1.x, c.b1.y, c.b2.x, c.b2.y,
                                             &ox, &oy, c.tolerance),
                  c.expect);
    }
}

// Lines telling parallel from crossing by the sums of squares of their directions give, every
// tolerance way, what the library's lengths give: the same code and the same point, to the bit: a
// line along an axis (either way) and a segment off it by a sine within a few parts in 1e13 of the
// bound either side (where only the library may decide) and up to 3e-13 off it (where the sums
// decide next to the bound), at scales from 1e-200 to 1e200 (beyond the range the sums are taken
// in at both ends, the line's and the segment's alike or far apart), segments of no length, and
// lines in every direction far from parallel.
TEST(GeometryIntersections, LineWithSegmentTellsParallelLinesAsTheLibrarysLengthsDo) {
    const double scales[] = {1e-200, 1e-120, 1e-3, 1.0, 7.3, 4096.0, 1e5, 1e120, 1e200};
    const double tolerances[] = {-1.0, 0.0, 3.0};
    int crossing = 0, parallel = 0;
    const auto expectSame = [&](PointD a1, PointD a2, PointD b1, PointD b2) {
        for (const double tolerance : tolerances) {
            IntersectionCode code[2];
            PointD out[2] = {{-123, -123}, {-123, -123}};
            code[0] = IntersectLineWithSegment(a1, a2, b1, b2, &out[0], tolerance);
            code[1] = ReferenceIntersectLineWithSegment(a1, a2, b1, b2, &out[1], tolerance);
            ASSERT_EQ(code[0], code[1]) << "tolerance " << tolerance;
            ASSERT_EQ(std::bit_cast<uint64_t>(out[0].x), std::bit_cast<uint64_t>(out[1].x));
            ASSERT_EQ(std::bit_cast<uint64_t>(out[0].y), std::bit_cast<uint64_t>(out[1].y));
            crossing += tolerance == -1.0 && code[0] == kIntersectionInfiniteLines;
            parallel += tolerance == -1.0 && code[0] == kIntersectionNone;
        }
    };
    std::vector<std::pair<double, double>> pairs; // the line's scale, the segment's
    for (const double scale : scales)
        pairs.emplace_back(scale, scale);
    // Squares out of range where the product of the lengths is not.
    pairs.insert(pairs.end(), {{1e200, 1e-100}, {1e-200, 1e100}, {1e155, 1e-3}, {1e-155, 1e3}});
    for (const auto& [lineScale, scale] : pairs)
        for (const bool alongY : {false, true})
            for (const double way : {1.0, -1.0})
                for (int j = -30; j <= 30; ++j) {
                    SCOPED_TRACE(::testing::Message()
                                 << "scales " << lineScale << " " << scale
                                 << (alongY ? " along y" : " along x") << " way " << way << " j " << j);
                    // Along x: the line's direction (q, 0), the segment's (q2, -p2).
                    const double q = way * 1.7 * lineScale, from = 3.0 * scale;
                    const double q2 = (from + 2.5 * scale) - from;
                    const double off = j == 0 ? 0.0 : 1e-12 * std::fabs(q2) * (1.0 + 1e-14 * j);
                    PointD a2{q, 0.0}, b1{from, 0.0}, b2{from + 2.5 * scale, j % 2 ? off : -off};
                    if (alongY) {
                        std::swap(a2.x, a2.y);
                        std::swap(b1.x, b1.y);
                        std::swap(b2.x, b2.y);
                    }
                    expectSame({0.0, 0.0}, a2, b1, b2);
                    expectSame({0.0, 0.0}, a2, b1, b1); // a segment of no length
                }
    for (const double scale : scales)
        for (int turn = 0; turn < 40; ++turn) {
            const double theta = 0.157 * turn + 0.01, delta = 0.003 * (turn % 5) + 1e-9;
            const PointD a1{scale * 2.0, scale * -1.0}, b1{scale * 0.5, scale * 3.0};
            expectSame(
                a1, {a1.x + scale * std::cos(theta), a1.y + scale * std::sin(theta)}, b1,
                {b1.x + 2.5 * scale * std::cos(theta + delta), b1.y + 2.5 * scale * std::sin(theta + delta)});
        }
    // Both answers come up.
    EXPECT_GT(crossing, 1000);
    EXPECT_GT(parallel, 1000);
}

TEST(GeometryIntersections, LineWithBezierLeavesTheStepTableAlone) {
    const BezierD curve{{{0, 0}, {3, 5}, {7, 5}, {10, 0}}};
    double x = 0, y = 0;
    EXPECT_EQ(IntersectLineWithBezier(5, -10, 5, -9, curve, &x, &y, 0), kIntersectionCross);
    EXPECT_NEAR(x, 5, 1e-9);
    EXPECT_NEAR(y, 3.75, 1e-3);
    // Too far from A for the tolerance, and the feet of A fall off every chord.
    EXPECT_EQ(IntersectLineWithBezier(5, -10, 5, -9, curve, &x, &y, 1), kIntersectionNone);
    // A straight curve is cut into chords bunched at its ends; a line across it still meets one.
    const BezierD straight{{{0, 0}, {3, 0}, {7, 0}, {10, 0}}};
    EXPECT_EQ(IntersectLineWithBezier(4, 5, 4, 6, straight, &x, &y, 0), kIntersectionCross);
    EXPECT_NEAR(x, 4, 1e-9);
}

TEST(GeometryIntersections, SnapPointToSegmentEnd) {
    const struct {
        PointD p;
        double tolerance;
        int snapToEnds;
        IntersectionCode expect;
        PointD out;
    } cases[] = {
        {{1, 1}, 2, 1, kIntersectionSnappedToEnd, {0, 0}},
        {{9, 1}, 2, 1, kIntersectionSnappedToEnd, {10, 0}},
        {{1, 0}, 10, 1, kIntersectionSnappedToEnd, {0, 0}}, // end a first
        {{2, 0}, 2, 1, kIntersectionSnappedToEnd, {0, 0}},  // distance equal to the tolerance
        {{5, 5}, 2, 1, kIntersectionNone, {5, 5}},
        {{1, 1}, 2, 0, kIntersectionNone, {1, 1}},
        {{1, 1}, 0, 1, kIntersectionNone, {1, 1}},
    };
    for (const auto& c : cases) {
        PointD p = c.p;
        EXPECT_EQ(SnapPointToSegmentEnd({0, 0}, {10, 0}, &p, c.tolerance, c.snapToEnds), c.expect);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}
