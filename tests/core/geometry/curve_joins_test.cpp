// Tests of the squaring and smoothing passes over fitted-curve joints.
#include "geometry_test_support.h"

#include <cmath>

namespace {

class CurveJoinsTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        Geometry.BezierOutputToFile = 0;
    }
    void Put(std::initializer_list<BezierD> curves) {
        Geometry.BezCurveFittedCount = 0;
        for (const BezierD& c : curves)
            Geometry.BezCurveFitted[Geometry.BezCurveFittedCount++] = c;
    }
    BezierD& Curve(int i) { return Geometry.BezCurveFitted[i]; }
};

double Cross(PointD o, PointD a, PointD b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

TEST_F(CurveJoinsTest, SmoothJointsStayApartFromOpenEndHandles) {
    Put({{{{0, 0}, {10, 1}, {20, 0}, {30, 0}}}, {{{30, 0}, {40, 0}, {50, 1}, {60, 0}}}});
    SmoothBezierJoins(0, 2, {0, 10});
    EXPECT_EQ(Curve(0).p[2].x, 20.0);
    EXPECT_EQ(Curve(1).p[1].x, 40.0);
    // The free handles now point along their curve's chord of handles.
    EXPECT_NEAR(Cross(Curve(0).p[0], Curve(0).p[1], Curve(0).p[2]), 0, 1e-9);
    EXPECT_NEAR(Cross(Curve(1).p[3], Curve(1).p[2], Curve(1).p[1]), 0, 1e-9);
}

TEST_F(CurveJoinsTest, RightAngledJointIsLimitedAndMadeCollinear) {
    Put({{{{0, 0}, {0, 0}, {-50, 100}, {0, 100}}}, {{{0, 100}, {0, 50}, {100, 100}, {100, 100}}}});
    SmoothBezierJoins(0, 2, {0, 10});
    const PointD j = Curve(0).p[3];
    const PointD h1 = Curve(0).p[2], h2 = Curve(1).p[1];
    EXPECT_NEAR(std::hypot(h1.x - j.x, h1.y - j.y), 30, 1e-9);
    EXPECT_NEAR(std::hypot(h2.x - j.x, h2.y - j.y), 30, 1e-9);
    EXPECT_NEAR(GetAngleAtVertex(h1.x, h1.y, j.x, j.y, h2.x, h2.y), 180, 1e-6);
}

TEST_F(CurveJoinsTest, ClosedRunSmoothsTheWrapAroundAndKeepsItsEnds) {
    // A square of four straight curves: a right angle at every joint, the last one included.
    Put({{{{0, 0}, {3, 0}, {7, 0}, {10, 0}}},
         {{{10, 0}, {10, 3}, {10, 7}, {10, 10}}},
         {{{10, 10}, {7, 10}, {3, 10}, {0, 10}}},
         {{{0, 10}, {0, 7}, {0, 3}, {0, 0}}}});
    SmoothBezierJoins(0, 4, {0, 2.2});
    // Had the open-run rule pointed the first and last handles along their curves, the
    // wrap-around joint would have a corner again.
    for (int i = 0; i < 4; ++i) {
        const BezierD& c = Curve(i);
        const BezierD& n = Curve((i + 1) % 4);
        EXPECT_NEAR(GetAngleAtVertex(c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y, n.p[1].x, n.p[1].y), 180, 1e-5)
            << i;
        EXPECT_NEAR(std::hypot(c.p[2].x - c.p[3].x, c.p[2].y - c.p[3].y), 2.2 * 2.2 * 0.3, 1e-9);
    }
}

TEST_F(CurveJoinsTest, SingleOpenCurveOnlyPointsItsEndHandles) {
    Put({{{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}});
    SmoothBezierJoins(0, 1, {0, 2.2});
    const BezierD& c = Curve(0);
    EXPECT_NEAR(Cross(c.p[0], c.p[1], {10, 10}), 0, 1e-9);
    // Its length is kept but for the small guard against a zero divisor.
    EXPECT_NEAR(std::hypot(c.p[1].x, c.p[1].y), 10 * std::hypot(10, 10) / (std::hypot(10, 10) + 0.01), 1e-9);
}

TEST_F(CurveJoinsTest, SquaringPullsShortOrthogonalCurvesStraight) {
    const BezierD across{{{-20, 0}, {-13, 0}, {-7, 0}, {0, 0}}};
    // Nearly vertical by 2 pixels: squared; the successor's start follows.
    Put({across, {{{0, 0}, {0.7, 10}, {1.3, 20}, {2, 30}}}, {{{2, 30}, {10, 30}, {20, 30}, {30, 30}}}});
    SquareBezierJoins(0, 3);
    EXPECT_EQ(Curve(1).p[3].x, 0.0);
    EXPECT_EQ(Curve(2).p[0].x, 0.0);
    EXPECT_NEAR(Curve(1).p[1].y, 30 * 0.33, 1e-9);
    EXPECT_NEAR(Curve(1).p[2].y, 30 * 0.66, 1e-9);

    // By 7 pixels over a long chord it stays as it is.
    Put({across, {{{0, 0}, {2.3, 30}, {4.7, 60}, {7, 90}}}, {{{7, 90}, {10, 90}, {20, 90}, {30, 90}}}});
    SquareBezierJoins(0, 3);
    EXPECT_EQ(Curve(1).p[3].x, 7.0);
    EXPECT_EQ(Curve(2).p[0].x, 7.0);
}

TEST_F(CurveJoinsTest, NothingHappensWhenCurvesGoToTheFile) {
    Put({{{{0, 0}, {0, 0}, {-50, 100}, {0, 100}}}, {{{0, 100}, {0, 50}, {100, 100}, {100, 100}}}});
    Geometry.BezierOutputToFile = 1;
    SmoothBezierJoins(0, 2, {0, 10});
    SquareBezierJoins(0, 2);
    EXPECT_EQ(Curve(0).p[2].x, -50.0);
    Geometry.BezierOutputToFile = 0;
    SmoothBezierJoins(1, 1, {0, 10}); // empty range
    SmoothBezierJoins(-1, 2, {0, 10});
    SquareBezierJoins(0, BezCurveFittedCapacity + 1);
    EXPECT_EQ(Curve(0).p[2].x, -50.0);
}

TEST_F(CurveJoinsTest, BiasOrthogonalKeepsTheOrthogonalCurveAndLaysTheOtherHandleOnItsLine) {
    Put({{{{0, 0}, {3, 0}, {7, 0}, {10, 0}}}, {{{10, 0}, {12, 5}, {15, 9}, {20, 10}}}});
    SmoothBezierJoins(0, 2, {1, 2.2});
    EXPECT_EQ(Curve(0).p[2].x, 7.0);
    EXPECT_EQ(Curve(0).p[2].y, 0.0);
    EXPECT_EQ(Curve(1).p[1].x, 11.0);
    EXPECT_EQ(Curve(1).p[1].y, 0.0);
}

// With a check, a joint is smoothed only where both curves pass it in their new shapes.
TEST_F(CurveJoinsTest, AJointTheCheckRefusesStaysACorner) {
    const BezierD a{{{0, 0}, {0, 30}, {0, 70}, {0, 100}}}, b{{{0, 100}, {30, 100}, {70, 100}, {100, 100}}};
    Put({a, b});
    SmoothBezierJoins(0, 2, {0, 2.2});
    const BezierD smoothedA = Curve(0), smoothedB = Curve(1);
    ASSERT_NE(smoothedA.p[2].x, a.p[2].x);

    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        Put({a, b});
        int calls = 0;
        const CurveCheck check = [&](int, const BezierD&) { return ++calls, accept; };
        SmoothBezierJoins(0, 2, {0, 2.2}, &check);
        EXPECT_GT(calls, 0);
        const BezierD& wantA = accept ? smoothedA : a;
        const BezierD& wantB = accept ? smoothedB : b;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Curve(0).p[k].x, wantA.p[k].x) << k;
            EXPECT_EQ(Curve(0).p[k].y, wantA.p[k].y) << k;
            EXPECT_EQ(Curve(1).p[k].x, wantB.p[k].x) << k;
            EXPECT_EQ(Curve(1).p[k].y, wantB.p[k].y) << k;
        }
    }
}
