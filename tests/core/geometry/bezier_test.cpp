// Tests of Bezier evaluation, chords into the step table or the pixel walker, shape tests and the
// fitted-curve table.
#include "geometry_test_support.h"

#include "platform/ui/message_box.h"

#include <cmath>
#include <tuple>
#include <vector>

using BezierTest = GeometryTest;

TEST_F(BezierTest, WeightsAndEvaluation) {
    // With every point at (1, 1) the weighted points are the binomial weights themselves.
    const PointD five[5] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    PointD w[5];
    WeightBezierControlPoints(5, five, w);
    const double expected[] = {1, 4, 6, 4, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w[i].x, expected[i]);

    const BezierD c{{{0.1, 0.7}, {3, 9}, {-4, 2}, {10.3, -5.9}}};
    const PointD start = EvaluateAt(c, 0), end = EvaluateAt(c, 1), mid = EvaluateAt(c, 0.5);
    // Exact comparison: the ends of a curve must come back unrounded, or neighbouring curves would
    // no longer meet.
    EXPECT_EQ(start.x, 0.1);
    EXPECT_EQ(start.y, 0.7);
    EXPECT_EQ(end.x, 10.3);
    EXPECT_EQ(end.y, -5.9);
    // At 0.5 the four points weigh 1, 3, 3 and 1 eighths, so x is 7.4 / 8 = 0.925.
    EXPECT_NEAR(mid.x, (0.1 + 9 - 12 + 10.3) / 8, 1e-12);
    EXPECT_NEAR(mid.y, (0.7 + 27 + 6 - 5.9) / 8, 1e-12);
}

TEST_F(BezierTest, CollectModeFillsTheStepTableUpToItsCapacity) {
    StepTable table;
    // Two slots are left of 4000 while ten chords are asked for, so the call must store two, drop
    // the rest and still return 0.
    table.count = 3998;
    table.records[4001].startX = 77; // guard past the end
    BezierD c{{{0, 0}, {0, 10}, {10, 10}, {10, 0}}};
    EXPECT_EQ(DrawBezierChords(&c, 3, 0, 10, {table.Ref(), {}}), 0);
    EXPECT_EQ(table.count, 4000);
    EXPECT_EQ(table.records[3999].startX, 0.0);
    // The second of ten chords ends at parameter 0.2.
    const PointD second = EvaluateAt(c, 0.2);
    EXPECT_NEAR(table.records[4000].endX, second.x, 1e-12);
    EXPECT_NEAR(table.records[4000].endY, second.y, 1e-12);
    EXPECT_EQ(table.records[4001].startX, 77.0);

    // A smaller table given by the caller is respected as well.
    table.count = 0;
    // The reference carries its own capacity but shares the table's count, so the limit can be
    // lowered without touching the table.
    PathStepTableRef small = table.Ref();
    small.capacity = 4;
    EXPECT_EQ(DrawBezierChords(&c, 3, 0, 10, {small, {}}), 0);
    EXPECT_EQ(table.count, 4);
}

TEST_F(BezierTest, CollectModeStraightensANearlyStraightCurve) {
    StepTable table;
    BezierD c{{{0, 0}, {3, 0.0005}, {7, -0.0005}, {10, 0}}};
    DrawBezierChords(&c, 3, 0, 4, {table.Ref(), {}});
    // The caller's curve is altered: both inner points are moved onto the ends.
    EXPECT_EQ(c.p[1].x, 0.0);
    EXPECT_EQ(c.p[2].x, 10.0);
    ASSERT_EQ(table.count, 4);
    // The chords bunch towards the ends: the first is shorter than a quarter.
    EXPECT_LT(table.records[1].endX, 2.5);
    EXPECT_NEAR(table.records[2].endX, 5.0, 1e-12);

    BezierD curved{{{0, 0}, {3, 0.5}, {7, -0.5}, {10, 0}}};
    // A clearly bent curve drawn through the pixel walker keeps its control points.
    DrawBezierChords(&curved, 0, 0, 4, {{}, [](int, int, int, int, int, double) { return 0; }});
    EXPECT_EQ(curved.p[1].x, 3.0);
}

TEST_F(BezierTest, OtherModesGoThroughThePixelWalker) {
    std::vector<std::tuple<int, int, int, int, int>> calls;
    int hitOnCall = 3;
    const TraceLinePixelsFn trace = [&](int x1, int y1, int x2, int y2, int mode, double) {
        calls.emplace_back(x1, y1, x2, y2, mode);
        const int hits = static_cast<int>(calls.size()) == hitOnCall ? 1 : 0;
        // The walker packs two numbers in one int, hits in the upper 16 bits and pixels in the
        // lower 16. Every call here reports 5 pixels, and the third one also a hit.
        return (hits << 16) | 5;
    };
    BezierD line{{{0.5, -0.5}, {0.5, -0.5}, {10.5, -0.5}, {10.5, -0.5}}};
    const int drawn = DrawBezierChords(&line, 0, 0, 10, {{}, trace});
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(std::get<0>(calls[0]), 1);  // 0.5 rounds away from zero
    EXPECT_EQ(std::get<1>(calls[0]), -1); // and so does -0.5
    // In mode 0 a hit does not stop the drawing: ten chords of 5 pixels add up to 50, with the one
    // hit carried in the upper half.
    EXPECT_EQ(drawn & 0xFFFF, 50);
    EXPECT_EQ(drawn >> 16, 1);

    calls.clear();
    const int hit = DrawBezierChords(&line, 2, 1.5, 10, {{}, trace});
    EXPECT_EQ(calls.size(), 3u); // stops at the first hit
    EXPECT_GE(hit >> 16, 1);
    // Three chords of 5 pixels were walked, the one with the hit included.
    EXPECT_EQ(hit & 0xFFFF, 15);

    calls.clear();
    // A negative chord count draws nothing and never calls the walker.
    EXPECT_EQ(DrawBezierChords(&line, 0, 0, -3, {{}, trace}), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BezierTest, ShapeTests) {
    // The cases sit on the limits. An offset of 0.01 still counts as vertical or horizontal,
    // 0.0101 does not. For straightness the limit is exclusive: an inner point exactly 1.0 off the
    // chord already fails, whichever of the two it is.
    const struct {
        BezierD c;
        int vertical, horizontal, straight;
    } cases[] = {
        {{{{5, 0}, {5.01, 3}, {4.99, 6}, {5, 9}}}, 1, 0, 1},
        {{{{0, 0}, {0.0101, 3}, {0, 6}, {0, 9}}}, 0, 0, 1},
        {{{{0, 0}, {3, 0.01}, {6, 0}, {9, -0.01}}}, 0, 1, 1},
        {{{{0, 0}, {3, 1}, {6, 0}, {9, 0}}}, 0, 0, 0}, // first inner point exactly at the tolerance
        {{{{0, 0}, {3, 0}, {6, 1}, {9, 0}}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBezierVertical(&c.c), c.vertical);
        EXPECT_EQ(IsBezierHorizontal(&c.c), c.horizontal);
        EXPECT_EQ(IsBezierStraight(&c.c, 1.0), c.straight);
    }
}

TEST_F(BezierTest, FittedTableFillsThenEmptiesWithAWarning) {
    Geometry.BezierOutputToFile = 0;
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    BezierD c{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(StoreFittedBezier(&c, nullptr), 0);
    // A distinct start value marks the thousandth curve, so the check of slot 999 proves it was
    // stored there.
    c.p[0].x = 99;
    EXPECT_EQ(StoreFittedBezier(&c, nullptr), 0);
    EXPECT_EQ(Geometry.BezCurveFittedCount, 1000);
    EXPECT_EQ(Geometry.BezCurveFitted[999].p[0].x, 99.0);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
    // The curve after the thousandth is not stored; the call fails, empties the whole table and
    // logs one warning.
    EXPECT_EQ(StoreFittedBezier(&c, nullptr), -1);
    EXPECT_EQ(Geometry.BezCurveFittedCount, 0);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "BEZIER INFO");
}

TEST_F(BezierTest, FittedCurveGoesToTheWorkFileAsOneBezierEntity) {
    Geometry.BezierOutputToFile = 1;
    std::vector<std::vector<double>> appended;
    int seeks = 0;
    VectorFileSink sink;
    // Counts the seeks: one move to the end must serve both records of the curve.
    sink.seekToEnd = [&] { ++seeks; };
    sink.appendRecord = [&](std::int16_t type, double x1, double y1, double x2, double y2,
                            std::int16_t part) {
        appended.push_back({double(type), x1, y1, x2, y2, double(part)});
        return 0;
    };
    const BezierD c{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    EXPECT_EQ(StoreFittedBezier(&c, &sink), 0);
    EXPECT_EQ(seeks, 1);
    ASSERT_EQ(appended.size(), 2u);
    // Each record holds two control points: the start and first handle as part 1, the second
    // handle and end as part 2, both with type 6.
    EXPECT_EQ(appended[0], (std::vector<double>{6, 1, 2, 3, 4, 1}));
    EXPECT_EQ(appended[1], (std::vector<double>{6, 5, 6, 7, 8, 2}));
    EXPECT_EQ(Geometry.BezCurveFittedCount, 0);
    // File output without a sink has nowhere to put the curve, so it fails instead of falling back
    // to the table.
    EXPECT_EQ(StoreFittedBezier(&c, nullptr), -1);
}
