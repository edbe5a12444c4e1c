// Tests of the curve fitter: tolerance, corners, run lengths and full tables.
#include "geometry_test_support.h"

#include "platform/ui/message_box.h"

#include <cmath>
#include <vector>

namespace {

// Directs fitted curves into the global table instead of the work file and clears the message box
// log, so that each test counts only its own curves and warnings.
class BezierFitTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        Geometry.BezierOutputToFile = 0;
        platform::ui::SetMessageBoxEcho(false);
        platform::ui::ClearMessageBoxLog();
    }
};

// Samples the curves from first up to but not including last at 401 parameters each and keeps the
// smallest distance. Sampling can only overstate the true distance, so a pass is not an artefact
// of it. An empty range gives 1e300.
double DistanceToFittedCurves(PointD p, int first, int last) {
    double best = 1e300;
    for (int c = first; c < last; ++c)
        for (int i = 0; i <= 400; ++i) {
            const PointD q = EvaluateAt(Geometry.BezCurveFitted[c], i / 400.0);
            best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
        }
    return best;
}

} // namespace

TEST_F(BezierFitTest, SampledCircleIsFittedWithinTheTolerance) {
    std::vector<PointD> points;
    // Runs to 360 inclusive, so the last sample comes back to the first and the whole circle is
    // covered.
    for (int i = 0; i <= 360; ++i) {
        const double a = i * DegreesToRadians;
        points.push_back({100 + 50 * std::cos(a), 100 + 50 * std::sin(a)});
    }
    ASSERT_EQ(FitBezierCurve(points.data(), static_cast<int>(points.size()), 0.25, nullptr), 0);
    const int n = Geometry.BezCurveFittedCount;
    ASSERT_GE(n, 2);
    // The upper bound matters as much as the tolerance: 361 samples must be condensed into a few
    // curves, not followed piece by piece.
    EXPECT_LE(n, 16);
    // Curves come in order and join.
    EXPECT_EQ(Geometry.BezCurveFitted[0].p[0].x, points.front().x);
    EXPECT_EQ(Geometry.BezCurveFitted[n - 1].p[3].x, points.back().x);
    for (int c = 1; c < n; ++c) {
        // Compared exactly, since neighbouring curves must share the same joint point and not
        // merely come close.
        EXPECT_EQ(Geometry.BezCurveFitted[c].p[0].x, Geometry.BezCurveFitted[c - 1].p[3].x);
        EXPECT_EQ(Geometry.BezCurveFitted[c].p[0].y, Geometry.BezCurveFitted[c - 1].p[3].y);
    }
    // Tolerance 0.25 is in squared pixels: every sample within half a pixel.
    for (const PointD& p : points)
        EXPECT_LE(DistanceToFittedCurves(p, 0, n), 0.5 + 1e-3);
}

TEST_F(BezierFitTest, TwoPointsAndCoincidentStartGiveThirdHandles) {
    const PointD two[] = {{0, 0}, {9, 3}};
    ASSERT_EQ(FitBezierCurve(two, 2, 0.25, nullptr), 0);
    ASSERT_EQ(Geometry.BezCurveFittedCount, 1);
    const BezierD& c = Geometry.BezCurveFitted[0];
    // With nothing but a chord to go by, the handles sit at one and two thirds of it: (3, 1) and
    // (6, 2) between (0, 0) and (9, 3).
    EXPECT_NEAR(c.p[1].x, 3, 1e-12);
    EXPECT_NEAR(c.p[1].y, 1, 1e-12);
    EXPECT_NEAR(c.p[2].x, 6, 1e-12);
    EXPECT_NEAR(c.p[2].y, 2, 1e-12);

    // Emptied so that the count below belongs to the next fit alone.
    Geometry.BezCurveFittedCount = 0;
    // The first two points coincide, so they give no starting direction, and the first handle is
    // expected to stay on the start point. The wide tolerance of 100 lets one curve cover all the
    // points.
    const PointD repeated[] = {{0, 0}, {0, 0}, {5, 1}, {10, 0}};
    ASSERT_EQ(FitBezierCurve(repeated, 4, 100, nullptr), 0);
    ASSERT_EQ(Geometry.BezCurveFittedCount, 1);
    EXPECT_EQ(Geometry.BezCurveFitted[0].p[1].x, 0.0);
    EXPECT_EQ(Geometry.BezCurveFitted[0].p[1].y, 0.0);

    EXPECT_EQ(FitBezierCurve(two, 1, 0.25, nullptr), -1);
    // The array holds just two points, so the count has to be refused before any point is read.
    EXPECT_EQ(FitBezierCurve(two, MaxFitPoints + 1, 0.25, nullptr), -1);
}

TEST_F(BezierFitTest, AFullTableEndsTheFitWithFailure) {
    std::vector<PointD> zigzag;
    for (int i = 0; i < MaxFitPoints; ++i)
        zigzag.push_back({double(i), (i % 2) * 5.0});
    // A zigzag with almost no tolerance needs so many curves that the table runs full. The fit
    // then fails, leaves the table empty and raises a single warning.
    EXPECT_EQ(FitBezierCurve(zigzag.data(), MaxFitPoints, 1e-9, nullptr), -1);
    EXPECT_EQ(Geometry.BezCurveFittedCount, 0);
    EXPECT_EQ(platform::ui::MessageBoxLog().size(), 1u);

    StepTable table;
    // The same zigzag as a chain of steps, each starting where the one before ended, one step
    // short of MaxFitRunSteps.
    for (int i = 0; i + 1 < MaxFitRunSteps; ++i)
        table.Add(i, (i % 2) * 5.0, i + 1, ((i + 1) % 2) * 5.0);
    EXPECT_EQ(FitBeziersToPathSteps(1e-9, 0, 0, {table.Ref(), nullptr, {}}), -1);
    EXPECT_EQ(Geometry.BezCurveFittedCount, 0);
}

TEST_F(BezierFitTest, ClosedSquareSplitsIntoFourStraightCurves) {
    StepTable table;
    table.Add(0, 0, 100, 0);
    table.Add(100, 0, 100, 100);
    table.Add(100, 100, 0, 100);
    table.Add(0, 100, 0, 0);
    ASSERT_EQ(FitBeziersToPathSteps(0.25, 1, 0, {table.Ref(), nullptr, {}}), 0);
    // Step records count from 1. Records 1 to 3 hold the corners between neighbouring sides:
    // marked as a split, 90 degrees, with the side length of 100.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(table.records[i].mark, 1.0) << i;
        EXPECT_NEAR(table.records[i].angle, 90, 1e-9);
        EXPECT_EQ(table.records[i].length, 100.0);
    }
    EXPECT_EQ(table.records[5].startX, table.records[4].startX); // the copy of the last step
    ASSERT_EQ(Geometry.BezCurveFittedCount, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(IsBezierStraight(&Geometry.BezCurveFitted[c], 1e-9), 1);
}

// A straight chain needs no split for its shape, so the break at x = 1996 comes from the limit on
// run length alone.
TEST_F(BezierFitTest, LongChainsAreFittedInRuns) {
    StepTable table;
    for (int i = 0; i < 3000; ++i)
        table.Add(i, 0, i + 1, 0);
    ASSERT_EQ(FitBeziersToPathSteps(0.25, 1, 0, {table.Ref(), nullptr, {}}), 0);
    // The first run ends at 1996 and the second takes the remaining 1004 steps.
    ASSERT_EQ(Geometry.BezCurveFittedCount, 2);
    EXPECT_EQ(Geometry.BezCurveFitted[0].p[3].x, 1996.0);
    EXPECT_EQ(Geometry.BezCurveFitted[1].p[3].x, 3000.0);

    Geometry.BezCurveFittedCount = 0;
    // The records are still in place; only the count is set again to the 3000 steps added above.
    table.count = 3000;
    ASSERT_EQ(FitBeziersToPathSteps(0.25, 0, 0, {table.Ref(), nullptr, {}}), 0);
    // With the second argument 0 just the first run is fitted, so no curve reaches beyond 1996.
    ASSERT_EQ(Geometry.BezCurveFittedCount, 1);
    EXPECT_EQ(Geometry.BezCurveFitted[0].p[3].x, 1996.0);
}

TEST_F(BezierFitTest, StepTableWithoutRoomForTheCopyIsRefused) {
    StepTable table;
    // Fills every slot, which leaves no room for the copy of the last step that the fit places
    // behind the chain.
    for (int i = 0; i < PathStepTableCapacity; ++i)
        table.Add(i, 0, i + 1, 0);
    EXPECT_EQ(FitBeziersToPathSteps(0.25, 1, 0, {table.Ref(), nullptr, {}}), -1);
    EXPECT_EQ(Geometry.BezCurveFittedCount, 0);
    // The record beyond the capacity must be untouched, which shows the refusal came before the
    // copy was written.
    EXPECT_EQ(table.records[PathStepTableCapacity + 1].startX, 0.0);
    // An empty chain is refused with the same result.
    table.count = 0;
    EXPECT_EQ(FitBeziersToPathSteps(0.25, 1, 0, {table.Ref(), nullptr, {}}), -1);
}

TEST_F(BezierFitTest, CurvesToTheWorkFileLeaveTheTableEmpty) {
    Geometry.BezierOutputToFile = 1;
    int records = 0;
    VectorFileSink sink;
    sink.appendRecord = [&](std::int16_t, double, double, double, double, std::int16_t) {
        // The comma expression counts the record and then returns 0, the result with which
        // appending succeeds.
        return ++records, 0;
    };
    StepTable table;
    table.Add(0, 0, 10, 0);
    table.Add(10, 0, 20, 5);
    // The result is -1 although curves were written, because none of them ended up in the table.
    EXPECT_EQ(FitBeziersToPathSteps(0.25, 1, 1, {table.Ref(), &sink, {}}), -1);
    EXPECT_GE(records, 2);
    // Each curve takes two records, so an odd number would mean a half-written one.
    EXPECT_EQ(records % 2, 0);
}

namespace {

// The farthest any fitted curve strays from the polyline of the chain's points.
double WorstStrayFromSteps(const std::vector<PointD>& chain) {
    // Checks 201 points on each curve against the chain. The root turns the squared distance into
    // pixels, so the result compares with the root of a fit tolerance, not with the tolerance
    // itself.
    double worst = 0.0;
    for (int c = 0; c < Geometry.BezCurveFittedCount; ++c)
        for (int i = 0; i <= 200; ++i) {
            const PointD q = EvaluateAt(Geometry.BezCurveFitted[c], i / 200.0);
            worst = std::max(worst, std::sqrt(SquaredDistanceToSteps(chain.data(), 0, int(chain.size()) - 1, q)));
        }
    return worst;
}

std::vector<PointD> StarChain() {
    std::vector<PointD> star;
    for (int k = 0; k <= 10; ++k) {
        // Odd points lie on the inner radius and even ones on the outer. The angle uses k % 10, so
        // point 10 repeats point 0 exactly and the star is closed without rounding error.
        const double r = k % 2 ? 22.0 : 50.0, a = (k % 10) * 36.0 * DegreesToRadians;
        star.push_back({100 + r * std::cos(a), 100 + r * std::sin(a)});
    }
    return star;
}

} // namespace

// A fit that holds its tolerance keeps every curve on the steps it replaces: the joint smoothing
// leaves the star's corners sharp, and a long step between two turns is not bowed by the turned
// tangents it meets. The plain fit strays there by pixels.
TEST_F(BezierFitTest, AHoldingFitKeepsEveryCurveOnItsSteps) {
    struct Case {
        const char* name;
        std::vector<PointD> chain;
        int splitAtCorners;
    };
    const Case cases[] = {
        {"star, split at corners, joints smoothed at the end", StarChain(), 1},
        {"long step between two turns, one run", {{0, 0}, {1, 3}, {40, 3}, {41, 0}}, 0},
    };
    for (const Case& c : cases)
        for (const bool hold : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hold ? ", holding" : ", plain"));
            Geometry.BezCurveFittedCount = 0;
            // The smoothing pass is switched on for both kinds of fit, since it is one of the ways
            // a curve can be pulled off its steps.
            Geometry.SmoothFittedJoins = 1;
            StepTable table;
            for (size_t i = 1; i < c.chain.size(); ++i)
                table.Add(c.chain[i - 1].x, c.chain[i - 1].y, c.chain[i].x, c.chain[i].y);
            FitContext context{table.Ref(), nullptr, {0, 2.2}};
            context.holdTolerance = hold;
            ASSERT_EQ(FitBeziersToPathSteps(0.04, c.splitAtCorners, 1, context), 0);
            // The holding fit must stay under 0.2, the root of 0.04. The plain fit must stray by
            // more than 1, which proves that the chain really provokes the problem; otherwise the
            // first check could pass without testing anything.
            const double stray = WorstStrayFromSteps(c.chain);
            if (hold)
                EXPECT_LT(stray, 0.2); // the tolerance is 0.04 squared pixels
            else
                EXPECT_GT(stray, 1.0);
        }
}

TEST_F(BezierFitTest, AHoldingFitKeepsTheTangentsOfAShortenedStep) {
    const std::vector<PointD> chain{{0, 0}, {1, 3}, {40, 3}, {41, 0}};
    StepTable table;
    for (size_t i = 1; i < chain.size(); ++i)
        table.Add(chain[i - 1].x, chain[i - 1].y, chain[i].x, chain[i].y);
    FitContext context{table.Ref(), nullptr, {0, 2.2}};
    context.holdTolerance = true;
    // Smoothing is off, so handles that line up at a joint come from the fit itself and not from a
    // later pass.
    Geometry.SmoothFittedJoins = 0;
    ASSERT_EQ(FitBeziersToPathSteps(0.04, 0, 1, context), 0);
    // The curves still join smoothly: at every joint the two handles lie on one line.
    for (int c = 1; c < Geometry.BezCurveFittedCount; ++c) {
        const BezierD& a = Geometry.BezCurveFitted[c - 1];
        const BezierD& b = Geometry.BezCurveFitted[c];
        // The cross product below only makes sense if both curves meet at this point, hence the
        // assertion first.
        ASSERT_EQ(a.p[3].x, b.p[0].x);
        // Cross product of the arriving and the leaving handle; it is zero when the two are
        // parallel.
        const double cross = (a.p[3].x - a.p[2].x) * (b.p[1].y - b.p[0].y) - (a.p[3].y - a.p[2].y) * (b.p[1].x - b.p[0].x);
        EXPECT_NEAR(cross, 0.0, 1e-9) << c;
    }
}
