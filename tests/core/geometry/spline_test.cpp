// Tests of rational B-spline evaluation and the conversion of splines into vectors.
#include "geometry_test_support.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Loads small spline records, tessellates or converts them, and compares what comes out with known
// curves and end points. The fixture's two sink callbacks store each emitted record in one list,
// flagged by the callback that received it, so a test can check order, part numbers and undo use
// together. Conversions to type 28 are instead read from the fitted-curve table of the global
// Geometry, whose count a test must reset or remember before comparing. The record's tables are
// filled from index 1.
struct Appended {
    int type, part;
    double x1, y1, x2, y2;
    bool withUndo;
};

class SplineTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        // Both callbacks capture the fixture and append to the same vector, so the order of calls
        // across the two is preserved. They return 0, and the tests expect 0 from the conversion
        // in turn.
        output.sink.appendRecord = [this](std::int16_t type, double x1, double y1, double x2, double y2,
                                          std::int16_t part) {
            appended.push_back({type, part, x1, y1, x2, y2, false});
            return 0;
        };
        output.sink.appendWithUndo = [this](std::int16_t type, double x1, double y1, double x2, double y2,
                                            std::int16_t part) {
            appended.push_back({type, part, x1, y1, x2, y2, true});
            return 0;
        };
        output.pathSteps = table.Ref();
    }

    std::unique_ptr<SplineRecord> spline = std::make_unique<SplineRecord>();
    std::vector<Appended> appended;
    StepTable table;
    SplineOutput output;
};

// Leaves knotCount alone, since TessellateSpline fills it in. The knot run assumes at least as
// many points as the order: order 3 with 5 points gives m = 8 and inner = 2, so the knots are 0 0
// 0 1 2 3 3 3.
void LoadUniform(SplineRecord& s, int order, const std::vector<PointD>& points, int outputCount) {
    s.order = order;
    s.pointCount = static_cast<int>(points.size());
    s.outputCount = outputCount;
    for (int i = 1; i <= s.pointCount; ++i) {
        s.controlPoints[i] = {points[i - 1].x, points[i - 1].y, 0};
        s.weights[i] = 1.0;
    }
    // Clamped: order zeros, a uniform inner run, order copies of the last value.
    const int m = order + s.pointCount;
    const int inner = s.pointCount - order;
    for (int i = 1; i <= m; ++i) {
        if (i <= order)
            s.knots[i] = 0;
        else if (i > m - order)
            s.knots[i] = inner + 1;
        else
            s.knots[i] = i - order;
    }
}

// A clamped cubic record whose one span is the Bezier, with 60 output points.
void LoadBezier(SplineRecord& s, const BezierD& curve) {
    s.order = 4;
    s.pointCount = 4;
    s.knotCount = 8;
    s.outputCount = 60;
    for (int i = 1; i <= 4; ++i) {
        s.controlPoints[i] = {curve.p[i - 1].x, curve.p[i - 1].y, 1.0};
        s.weights[i] = 1.0;
    }
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = 1; i <= 8; ++i)
        s.knots[i] = knots[i - 1];
}

} // namespace

// The four Bezier points travel as two records of two points each: (1,2)-(3,8) as part 1 through
// the undo callback, then (7,8)-(9,2) as part 2 through the plain one.
TEST_F(SplineTest, ClampedCubicBecomesOneBezierEntity) {
    const BezierD c{{{1, 2}, {3, 8}, {7, 8}, {9, 2}}};
    LoadBezier(*spline, c);
    EXPECT_EQ(spline->outputCount, 60);
    EXPECT_EQ(spline->controlPoints[2].z, 1.0);
    ASSERT_EQ(ConvertSplineToVectors(spline.get(), 1, 2, 6, output), 0);
    ASSERT_EQ(appended.size(), 2u);
    EXPECT_TRUE(appended[0].withUndo);
    EXPECT_EQ(appended[0].type, 6);
    EXPECT_EQ(appended[0].part, 1);
    EXPECT_EQ(appended[0].x1, 1.0);
    EXPECT_EQ(appended[0].y2, 8.0);
    EXPECT_FALSE(appended[1].withUndo);
    EXPECT_EQ(appended[1].part, 2);
    EXPECT_EQ(appended[1].x2, 9.0);

    // The tessellation of the same record follows the Bezier itself.
    for (int i = 1; i <= 60; ++i) {
        // The 60 outputs include both ends, so there are 59 steps: i = 1 gives parameter 0 and i =
        // 60 gives exactly 1.
        const PointD q = EvaluateAt(c, (i - 1) / 59.0);
        EXPECT_NEAR(spline->outputPoints[i].x, q.x, 1e-9);
        EXPECT_NEAR(spline->outputPoints[i].y, q.y, 1e-9);
    }
}

// The end is compared for equality because 41.3 and 7.7 have no exact binary form, so even a
// last-bit error from evaluating or stepping the parameter would show.
TEST_F(SplineTest, TessellationEndsExactlyOnTheEndPoint) {
    LoadUniform(*spline, 3, {{0, 0}, {10, 20}, {20, -5}, {30, 15}, {41.3, 7.7}}, 77);
    ASSERT_EQ(TessellateSpline(spline.get()), 0);
    EXPECT_EQ(spline->knotCount, 8);
    EXPECT_EQ(spline->outputPoints[77].x, 41.3);
    EXPECT_EQ(spline->outputPoints[77].y, 7.7);
    EXPECT_EQ(spline->outputPoints[1].x, 0.0);
    // Partition of unity everywhere: with every control point in one place, so is every point.
    LoadUniform(*spline, 3, {{7, -3}, {7, -3}, {7, -3}, {7, -3}, {7, -3}}, 77);
    // The record is loaded again before this call, which replaces the points and leaves the 77
    // outputs to be overwritten. Any basis sum other than 1 would move the result off (7, -3).
    ASSERT_EQ(TessellateSpline(spline.get()), 0);
    for (int i = 1; i <= 77; ++i) {
        EXPECT_NEAR(spline->outputPoints[i].x, 7.0, 1e-12) << i;
        EXPECT_NEAR(spline->outputPoints[i].y, -3.0, 1e-12) << i;
    }
}

// With every weight zero the rational form's denominator is zero too, so the evaluation must yield
// (0, 0) rather than divide.
TEST_F(SplineTest, ZeroWeightsGiveTheOrigin) {
    LoadUniform(*spline, 4, {{5, 5}, {6, 7}, {8, 7}, {9, 5}}, 10);
    for (int i = 1; i <= 4; ++i)
        spline->weights[i] = 0.0;
    ASSERT_EQ(TessellateSpline(spline.get()), 0);
    EXPECT_EQ(spline->outputPoints[5].x, 0.0);
    EXPECT_EQ(spline->outputPoints[5].y, 0.0);
}

TEST_F(SplineTest, PolylineModeAppendsOneEntityThroughEveryPoint) {
    LoadUniform(*spline, 3, {{0, 0}, {10, 20}, {20, -5}, {30, 15}}, 25);
    ASSERT_EQ(ConvertSplineToVectors(spline.get(), 0, 1, 4, output), 0);
    // 25 output points make 24 segments. The first one alone opens the entity, as part 1 with
    // undo; the others continue it as part 2.
    ASSERT_EQ(appended.size(), 24u);
    EXPECT_TRUE(appended[0].withUndo);
    EXPECT_EQ(appended[0].part, 1);
    for (size_t i = 1; i < appended.size(); ++i) {
        EXPECT_FALSE(appended[i].withUndo);
        EXPECT_EQ(appended[i].part, 2);
        EXPECT_EQ(appended[i].type, 4);
        // Equality is exact here: each segment has to start on the very point where the one before
        // ended, or the polyline would have gaps.
        EXPECT_EQ(appended[i].x1, appended[i - 1].x2);
    }
}

TEST_F(SplineTest, SShapedSplineIsRefittedPerMonotonicStretch) {
    // The control heights 0, 0, 60, 60, 0, 0 make the curve rise and then fall, so it has at least
    // two stretches monotonic in y and needs at least two fitted curves.
    LoadUniform(*spline, 4, {{0, 0}, {30, 0}, {30, 60}, {60, 60}, {60, 0}, {90, 0}}, 2000);
    // The table belongs to the global Geometry, so the count is cleared to make index 0 the first
    // curve of this conversion.
    Geometry.BezCurveFittedCount = 0;
    ASSERT_EQ(ConvertSplineToVectors(spline.get(), 1, 2, 28, output), 0);
    EXPECT_EQ(Geometry.BezierOutputToFile, 0);
    const int n = Geometry.BezCurveFittedCount;
    ASSERT_GE(n, 2);
    // Nothing of the spline is lost: the curves run from its start to its end.
    EXPECT_EQ(Geometry.BezCurveFitted[0].p[0].x, 0.0);
    EXPECT_NEAR(Geometry.BezCurveFitted[n - 1].p[3].x, 90.0, 1e-9);
    // Every curve stays within one stretch: its ends move monotonically with its middle.
    for (int c = 0; c < n; ++c) {
        const BezierD& b = Geometry.BezCurveFitted[c];
        const PointD mid = EvaluateAt(b, 0.5);
        // The middle must lie between the end heights, give or take 0.5 for the deviation of the
        // fit. A curve fitted across the top of the S would have its middle far above both ends.
        EXPECT_LE(std::min(b.p[0].y, b.p[3].y) - 0.5, mid.y) << c;
        EXPECT_GE(std::max(b.p[0].y, b.p[3].y) + 0.5, mid.y) << c;
    }
    // The fixture's step table is lent to the conversion through output.pathSteps and must come
    // back empty.
    EXPECT_EQ(table.count, 0);

    // To the work file as BEZIER entities: the fitted table stays empty.
    appended.clear();
    ASSERT_EQ(ConvertSplineToVectors(spline.get(), 1, 2, 6, output), 0);
    EXPECT_EQ(Geometry.BezierOutputToFile, 1);
    // Each Bezier takes two records, so two or more curves give at least four.
    EXPECT_GE(appended.size(), 4u);
    // The count is still that of the first conversion, so this run added no curve to the table.
    EXPECT_EQ(Geometry.BezCurveFittedCount, n);
}

TEST_F(SplineTest, LongMonotonicSplineKeepsItsTail) {
    // 1999 segments in one stretch are more than one fit takes; the end must still be reached.
    LoadUniform(*spline, 3, {{0, 0}, {50, 10}, {100, 30}}, 2000);
    ASSERT_EQ(ConvertSplineToVectors(spline.get(), 0, 2, 28, output), 0);
    const int n = Geometry.BezCurveFittedCount;
    // A single curve would mean the stretch had not been split, so at least two are required
    // before the end point is looked at.
    ASSERT_GE(n, 2);
    EXPECT_EQ(Geometry.BezCurveFitted[n - 1].p[3].x, 100.0);
    EXPECT_EQ(Geometry.BezCurveFitted[n - 1].p[3].y, 30.0);
}

// Each case breaks one limit: no order, no points, too many points, 20 + 1995 = 2015 knots, a
// single output point, and too many output points.
TEST_F(SplineTest, UnusableRecordsAreRefused) {
    const struct {
        int order, pointCount, outputCount;
    } cases[] = {{0, 4, 10},     {4, 0, 10}, {4, MaxSplineControlPoints + 1, 10},
                 {20, 1995, 10}, {4, 4, 1},  {4, 4, MaxSplineOutputPoints + 1}};
    for (const auto& c : cases) {
        spline->order = c.order;
        spline->pointCount = c.pointCount;
        spline->outputCount = c.outputCount;
        // The marker -7 shows that a refusal comes before knotCount is written, so a rejected
        // record keeps its old value.
        spline->knotCount = -7;
        EXPECT_EQ(TessellateSpline(spline.get()), -1);
        EXPECT_EQ(spline->knotCount, -7);
        EXPECT_EQ(ConvertSplineToVectors(spline.get(), 0, 1, 4, output), -1);
    }
    EXPECT_TRUE(appended.empty());
    // Falling knots from a hostile file give finite points, not a crash.
    LoadUniform(*spline, 3, {{0, 0}, {10, 20}, {20, -5}, {30, 15}}, 20);
    // Order 3 with 4 points loads the knots 0 0 0 1 2 2 2. These two writes turn them into 0 0 0 5
    // -3 2 2, which falls twice and makes some spans negative.
    spline->knots[4] = 5;
    spline->knots[5] = -3;
    ASSERT_EQ(TessellateSpline(spline.get()), 0);
    for (int i = 1; i <= 20; ++i)
        EXPECT_TRUE(std::isfinite(spline->outputPoints[i].x));
}
