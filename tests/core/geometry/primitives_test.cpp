// Tests of rounding, vector helpers, rotation, circles through three points, arcs and areas.
#include "geometry_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>

TEST(GeometryPrimitives, ConstantsUseTheProgramsPi) {
    // Both values follow from pi cut to 3.1415926535897: divided by 180 it gives
    // 0.01745329251994278. True pi gives a quotient about 5e-16 larger, some 150 representable
    // steps away, while EXPECT_DOUBLE_EQ allows four, so a switch to M_PI fails here too.
    EXPECT_DOUBLE_EQ(DegreesToRadians, 0.01745329251994278);
    EXPECT_DOUBLE_EQ(RadiansToDegrees, 57.29577951308402);
    EXPECT_NE(DegreesToRadians, M_PI / 180.0);
}

TEST(GeometryPrimitives, RoundHalfAwayRoundsHalvesAwayFromZero) {
    // The values next to 0.5 and above 2^52 rule out rounding by adding 0.5 and taking the floor:
    // 0.49999999999999994 + 0.5 rounds to 1.0, and 4503599627370497 + 0.5 rounds to the even
    // neighbour 4503599627370498.
    const struct {
        double in, out;
    } cases[] = {{0.5, 1},
                 {-0.5, -1},
                 {2.5, 3},
                 {-2.5, -3},
                 {2.4999, 2},
                 {0.0, 0},
                 {1.5, 2},
                 {-1.5, -2},
                 {-2.4999, -2},
                 {0.49999999999999994, 0},
                 {-0.49999999999999994, 0},
                 {4503599627370497.0, 4503599627370497.0},
                 {-7.0, -7.0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
}

TEST(GeometryPrimitives, SignAndVectorHelpers) {
    EXPECT_EQ(GetRealSign(-0.1), -1);
    EXPECT_EQ(GetRealSign(0.0), 0);
    EXPECT_EQ(GetRealSign(3.0), 1);

    // A zero vector has no direction, so both helpers must leave it as it is; dividing by its
    // length would give NaN, which fails the comparisons with 0.
    PointD zero{0, 0};
    EXPECT_EQ(NormalizeVector(&zero), &zero);
    EXPECT_EQ(zero.x, 0.0);
    ScaleVectorToLength(&zero, 5.0);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);

    // Each step works in place on the result of the one before: (3, 4) scaled to length 10 is (6,
    // 8), normalised (0.6, 0.8), negated (-0.6, -0.8). Reordering them changes the expected
    // numbers.
    PointD v{3, 4};
    EXPECT_DOUBLE_EQ(GetVectorLength(&v), 5.0);
    EXPECT_DOUBLE_EQ(GetVectorLengthSquared(&v), 25.0);
    ScaleVectorToLength(&v, 10.0);
    EXPECT_DOUBLE_EQ(v.x, 6.0);
    EXPECT_DOUBLE_EQ(v.y, 8.0);
    NormalizeVector(&v);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    NegateVector(&v);
    EXPECT_DOUBLE_EQ(v.y, -0.8);

    const PointD a{1, 2}, b{3, 5};
    EXPECT_EQ(GetDotProduct(&a, &b), 13.0);
    EXPECT_EQ(SubtractPoints(b, a).y, 3.0);
    EXPECT_EQ(ScalePoint(b, 2).x, 6.0);
    EXPECT_DOUBLE_EQ(GetPointDistance(&a, &b), std::sqrt(13.0));
    PointD mid;
    InterpolatePoints(&a, &b, 0.5, &mid);
    EXPECT_EQ(mid.x, 2.0);
    // The parameter is not clamped to 0..1: at 2.0 the point lies beyond b, with y = 2 + 2 * (5 -
    // 2) = 8.
    InterpolatePoints(&a, &b, 2.0, &mid);
    EXPECT_EQ(mid.y, 8.0);
}

TEST(GeometryPrimitives, RotationTurnsCounterClockwiseAsDisplayed) {
    // With y growing downwards, a positive angle takes (1, 0) to (0, -1), which is up on the
    // display. About (5, 5), the point (5, 7) lies 2 below; -90 degrees brings it 2 to the left,
    // to (3, 5).
    const struct {
        double cx, cy, x, y, degrees, ex, ey;
    } cases[] = {
        {0, 0, 1, 0, 90, 0, -1}, {0, 0, 0, 1, 90, 1, 0}, {0, 0, 1, 0, 180, -1, 0}, {0, 0, 1, 0, -90, 0, 1},
        {0, 0, 1, 0, 360, 1, 0}, {5, 5, 6, 5, 90, 5, 4}, {5, 5, 5, 7, -90, 3, 5},  {-2, 3, 0, 3, 180, -4, 3},
    };
    for (const auto& c : cases) {
        double x = c.x, y = c.y;
        RotatePointAbout(c.cx, c.cy, &x, &y, c.degrees);
        EXPECT_NEAR(x, c.ex, 1e-9) << c.degrees;
        EXPECT_NEAR(y, c.ey, 1e-9) << c.degrees;
    }
}

TEST(GeometryPrimitives, CircleThroughThreePoints) {
    double cx, cy, r;
    int dir = 0;
    // The sign of dir tells which way the points run round the circle: right, bottom, left as
    // displayed is clockwise and gives -1; right, top, left gives 1.
    ASSERT_EQ(CircleFromThreePoints(1, 0, 0, 1, -1, 0, &cx, &cy, &r, &dir), 0);
    EXPECT_NEAR(cx, 0, 1e-12);
    EXPECT_NEAR(cy, 0, 1e-12);
    EXPECT_NEAR(r, 1, 1e-12);
    EXPECT_EQ(dir, -1);
    ASSERT_EQ(CircleFromThreePoints(1, 0, 0, -1, -1, 0, &cx, &cy, &r, &dir), 0);
    EXPECT_NEAR(r, 1, 1e-12);
    EXPECT_EQ(dir, 1);
    // A vertical chord must not disturb the solution.
    ASSERT_EQ(CircleFromThreePoints(0, 0, 4, 4, 4, 0, &cx, &cy, &r, &dir), 0);
    EXPECT_NEAR(cx, 2, 1e-12);
    EXPECT_NEAR(cy, 2, 1e-12);
    EXPECT_NEAR(r, 2 * std::sqrt(2.0), 1e-12);
    // Far from the origin the result stays exact enough for pixels.
    ASSERT_EQ(CircleFromThreePoints(10001, 20000, 10000, 20001, 9999, 20000, &cx, &cy, &r, &dir), 0);
    // Doubles near 20000 lie about 3.6e-12 apart, so the 1e-12 used near the origin would demand
    // an exact result here.
    EXPECT_NEAR(cx, 10000, 1e-9);
    EXPECT_NEAR(cy, 20000, 1e-9);
}

TEST(GeometryPrimitives, CircleRejectsCollinearAndCoincidentPointsInAnyOrder) {
    // Decimals such as 0.1 and 0.3 have no exact binary form, so these points are collinear only
    // to within rounding. The offsets of 1e6 and 3e6 make that rounding coarser, about 1e-10 for
    // each coordinate.
    const std::array<PointD, 3> lines[] = {
        {{{0, 0}, {1, 1}, {2, 2}}},
        {{{0.1, 0.3}, {0.2, 0.6}, {0.3, 0.9}}},
        {{{1e6 + 0.1, 3e6 + 0.3}, {1e6 + 0.2, 3e6 + 0.6}, {1e6 + 0.7, 3e6 + 2.1}}},
        {{{0, 5}, {3, 5}, {9, 5}}},
        {{{7, 0}, {7, 2}, {7, 30}}},
        {{{1, 1}, {1, 1}, {4, 2}}},
        {{{1, 1}, {4, 2}, {1, 1}}},
    };
    for (const auto& line : lines) {
        // Permuting indices from sorted order visits all six orders, also where two of the points
        // are equal.
        std::array<int, 3> order{0, 1, 2};
        do {
            const PointD a = line[order[0]], b = line[order[1]], c = line[order[2]];
            // The nonzero start values show that a rejected call writes zeros to the centre and
            // radius; dir starts at 0, so it too must be set despite the failure.
            double cx = 9, cy = 9, r = 9;
            int dir = 0;
            EXPECT_EQ(CircleFromThreePoints(a.x, a.y, b.x, b.y, c.x, c.y, &cx, &cy, &r, &dir), -1)
                << a.x << "," << a.y << " " << b.x << "," << b.y << " " << c.x << "," << c.y;
            EXPECT_EQ(cx, 0.0);
            EXPECT_EQ(cy, 0.0);
            EXPECT_EQ(r, 0.0);
            EXPECT_TRUE(dir == 1 || dir == -1);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(GeometryPrimitives, ArcPoints) {
    double x = 42, y = 42;
    // A radius of 0 is refused with -1, and the output keeps its 42.
    EXPECT_EQ(GetArcPointAt(0, 0, 0, 1, 0, 0, 1, &x, &y, 0.5), -1);
    EXPECT_EQ(x, 42.0);

    // Start and end both at (0, 0) select the whole circle, although that point is not on it: a
    // quarter of the way round is angle 90, (10, 25). Equal ends elsewhere, as in the 45-degree
    // case below, give an arc of no length.
    ASSERT_EQ(GetArcPointAt(10, 20, 5, 0, 0, 0, 0, &x, &y, 0.25), 0);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 25, 1e-9);

    // The arc runs from start to end by falling angle, but t counts from the end: 0 gives the end
    // point and 1 the start point. For 0 to 90 the end becomes -270, so t = 0.5 gives -135, the
    // same as 225. For 350 to 10 no shift is needed and the middle is 180.
    const struct {
        double startAngle, endAngle, t, expectAngle;
    } cases[] = {
        {0, 90, 0.5, 225},                                       // end angle becomes -270
        {0, 90, 0.0, 90},    {0, 90, 1.0, 0}, {10, 350, 0.5, 0}, // through the 0/360 seam
        {350, 10, 0.5, 180},                                     // the long way round
        {45, 45, 0.7, 45},                                       // zero length, not a full circle
    };
    for (const auto& c : cases) {
        const double sa = c.startAngle * DegreesToRadians, ea = c.endAngle * DegreesToRadians;
        ASSERT_EQ(GetArcPointAt(1, 1, 2, 1 + 2 * std::cos(sa), 1 + 2 * std::sin(sa), 1 + 2 * std::cos(ea),
                                1 + 2 * std::sin(ea), &x, &y, c.t),
                  0);
        const double ra = c.expectAngle * DegreesToRadians;
        EXPECT_NEAR(x, 1 + 2 * std::cos(ra), 1e-9) << c.startAngle << " " << c.endAngle << " " << c.t;
        EXPECT_NEAR(y, 1 + 2 * std::sin(ra), 1e-9) << c.startAngle << " " << c.endAngle << " " << c.t;
    }
}

TEST(GeometryPrimitives, PolygonAreaAndCentroid) {
    // The list holds x, y pairs without repeating the first point; the closing edge is implied.
    // The order of the points decides the sign of the area, but not the centroid, as the reversed
    // square shows.
    const double square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    double cx = -1, cy = -1, area = -9;
    ASSERT_EQ(GetPointListAreaCentroid(square, 4, &cx, &cy, &area), 0);
    EXPECT_DOUBLE_EQ(area, 1.0);
    EXPECT_DOUBLE_EQ(cx, 0.5);
    EXPECT_DOUBLE_EQ(cy, 0.5);
    const double reversed[] = {0, 0, 0, 1, 1, 1, 1, 0};
    ASSERT_EQ(GetPointListAreaCentroid(reversed, 4, &cx, &cy, &area), 0);
    EXPECT_DOUBLE_EQ(area, -1.0);
    EXPECT_DOUBLE_EQ(cx, 0.5);

    // The 7s show what each failure leaves alone. Two points return 1 and keep the old area;
    // collinear points return 2 and set the area to 0, but cx keeps its 7, since a centroid would
    // need a division by that area.
    cx = cy = area = 7;
    EXPECT_EQ(GetPointListAreaCentroid(square, 2, &cx, &cy, &area), 1);
    EXPECT_EQ(area, 7.0);
    const double line[] = {0, 0, 1, 1, 2, 2};
    EXPECT_EQ(GetPointListAreaCentroid(line, 3, &cx, &cy, &area), 2);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(cx, 7.0);

    // Unequal sides tell x from y, which the unit square cannot: 4 by 2 has its centroid at (2,
    // 1).
    const double xy[] = {0, 0, 4, 0, 4, 2, 0, 2};
    ASSERT_EQ(GetPointListAreaCentroid(xy, 4, &cx, &cy, &area), 0);
    EXPECT_DOUBLE_EQ(area, 8.0);
    EXPECT_DOUBLE_EQ(cx, 2.0);
    EXPECT_DOUBLE_EQ(cy, 1.0);
}
