// Path reduction, node refinement and the move tables on hand-made step tables and points.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "core/geometry/state.h"
#include "core/raster/pixel_test_table.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/node_refinement.h"
#include "vectorize/tracking/path_reduction.h"

namespace {

// The node refinement with the plain ink answers, as a tracking run without colour separation has.
int RefineNode(int x, int y) {
    const PixelTestTable test;
    return RefineNodePosition(x, y, test);
}

using ReductionTest = VectorizeFixture;

// Unit steps through the pixels, as the tracker records them.
void LoadPath(const std::vector<std::pair<int, int>>& pixels) {
    PathTracking.PathStepCount = 0;
    for (size_t i = 1; i < pixels.size(); ++i)
        ASSERT_EQ(
            AppendPathStep(pixels[i - 1].first, pixels[i - 1].second, pixels[i].first, pixels[i].second), 0);
}

std::vector<PathStep> Reduced() {
    FinishTrackedPath(1, 0);
    return {PathTracking.PathStepTable + 1, PathTracking.PathStepTable + 1 + PathTracking.PathStepCount};
}

TEST_F(ReductionTest, StraightRunBecomesOneMergedRecord) {
    std::vector<std::pair<int, int>> pixels;
    for (int x = 10; x <= 60; ++x)
        pixels.push_back({x, 5});
    LoadPath(pixels);
    const auto steps = Reduced();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].keep, 2);
    EXPECT_EQ(steps[0].x1, 10);
    EXPECT_EQ(steps[0].x2, 60);
    EXPECT_EQ(steps[0].runX, 51);
    EXPECT_EQ(steps[0].runY, 1);
}

TEST_F(ReductionTest, TurnWithADiagonalGivesThreeSegments) {
    VectorizationSettings.DeviationFactor = 1.0;
    std::vector<std::pair<int, int>> pixels;
    for (int x = 0; x <= 10; ++x)
        pixels.push_back({10 + x, 10});
    pixels.push_back({21, 11});
    for (int y = 1; y <= 10; ++y)
        pixels.push_back({21, 11 + y});
    LoadPath(pixels);
    const auto steps = Reduced();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].x1, 10);
    EXPECT_EQ(steps[0].x2, 20);
    EXPECT_EQ(steps[1].x2, 21);
    EXPECT_EQ(steps[1].y2, 11);
    EXPECT_EQ(steps[2].y2, 21);
}

TEST_F(ReductionTest, ZeroDeviationKeepsMergedRunsWithoutSplits) {
    VectorizationSettings.DeviationFactor = 0.0;
    // A shallow staircase: runs of three to the right, one down.
    std::vector<std::pair<int, int>> pixels;
    int x = 0, y = 0;
    pixels.push_back({x, y});
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i)
            pixels.push_back({++x, y});
        pixels.push_back({x, ++y});
    }
    LoadPath(pixels);
    EXPECT_EQ(Reduced().size(), 8u);
    VectorizationSettings.DeviationFactor = 2.0;
    LoadPath(pixels);
    EXPECT_EQ(Reduced().size(), 1u);
}

TEST_F(ReductionTest, EndMovesReplaceAtLeastThreeSteps) {
    std::vector<std::pair<int, int>> pixels;
    for (int x = 10; x <= 30; ++x)
        pixels.push_back({x, 5});
    // A one-pixel move of the start still takes four steps: 10..14 become one step from the
    // moved start to pixel 14 (no splitting, so the step stays visible).
    VectorizationSettings.DeviationFactor = 0.0;
    ASSERT_EQ(AddPathEndMove(10, 5, 9, 6), 0);
    LoadPath(pixels);
    FinishTrackedPath(0, 0);
    ASSERT_GE(PathTracking.PathStepCount, 1);
    const PathStep& first = PathTracking.PathStepTable[1];
    EXPECT_EQ(first.x1, 9);
    EXPECT_EQ(first.y1, 6);
    EXPECT_EQ(first.x2, 14);
    EXPECT_EQ(first.y2, 5);

    // A move longer than the path makes the whole path one step.
    MoveTables = {};
    ASSERT_EQ(AddPathEndMove(30, 5, 40, 5), 0);
    LoadPath({{25, 5}, {26, 5}, {27, 5}, {28, 5}, {29, 5}, {30, 5}});
    FinishTrackedPath(1, 0);
    ASSERT_EQ(PathTracking.PathStepCount, 1);
    EXPECT_EQ(PathTracking.PathStepTable[1].x1, 25);
    EXPECT_EQ(PathTracking.PathStepTable[1].x2, 40);
}

TEST_F(ReductionTest, PointsAtTheToleranceDoNotSplit) {
    PathStep* s = PathTracking.PathStepTable;
    SetPathRecord(1, 0, 0, 5, 2);
    SetPathRecord(2, 5, 2, 10, 0);
    SetPathRecord(3, 10, 0, 10, 0);
    for (int i = 1; i <= 3; ++i)
        s[i].keep = 0;
    EXPECT_EQ(SplitPathAtFarthestPoint(1, 3, 2.0, 1), -1);
    EXPECT_EQ(s[1].keep, 2);
    EXPECT_EQ(s[1].x2, 10);
    EXPECT_EQ(s[2].keep, 0);

    SetPathRecord(1, 0, 0, 5, 2);
    s[1].keep = s[2].keep = 0;
    EXPECT_EQ(SplitPathAtFarthestPoint(1, 3, 1.99, 1), -1);
    EXPECT_EQ(s[1].x2, 5);
    EXPECT_EQ(s[2].keep, 2);
}

TEST_F(ReductionTest, ImportedPathsSplitWhereTheirFlagsSay) {
    // Imported paths: a flag of -1 is ignored, any other non-zero flag forces a split.
    double x[7] = {0, 0, 5, 10, 15, 20, 0}, y[7] = {0, 0, 9, 0, 0, 0, 0};
    int flag[7] = {0, 0, -1, 0, 0, 0, 0};
    EXPECT_EQ(SplitImportedPathAtFarthestPoint(x, y, flag, 1, 5, 1.0, 1), -1);
    EXPECT_EQ(flag[1], 2);
    EXPECT_EQ(x[2], 20);
    double x2[7] = {0, 0, 5, 10, 15, 20, 0}, y2[7] = {0, 0, 0, 0, 0, 0, 0};
    int flag2[7] = {0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(SplitImportedPathAtFarthestPoint(x2, y2, flag2, 1, 5, 1.0, 1), -1);
    EXPECT_EQ(flag2[1], 2);
    EXPECT_EQ(flag2[3], 2);
}

TEST_F(ReductionTest, EmittedSegmentsReachTheOptimiserInPathOrder) {
    LoadPath({{10, 10}, {11, 10}, {12, 10}, {13, 10}});
    FinishTrackedPath(1, 1);
    ASSERT_EQ(SegmentTable.SegmentPointCount, 2);
    EXPECT_EQ(SegmentTable.x[1], 10);
    EXPECT_EQ(SegmentTable.x[2], 13);
}

// Move tables.

TEST_F(ReductionTest, MoveTablesRefuseTheMoveAfterTheLast) {
    for (int i = 0; i < MoveTableCapacity; ++i) {
        ASSERT_EQ(AddPathEndMove(i, 0, i, 1), 0);
        ASSERT_EQ(AddNodeMove(i, 0, i, 1), 0);
    }
    EXPECT_EQ(AddPathEndMove(1, 1, 2, 2), -1);
    EXPECT_EQ(AddNodeMove(1, 1, 2, 2), -1);
    EXPECT_EQ(MoveTables.PathEndMoveCount, MoveTableCapacity);
    EXPECT_EQ(MoveTables.NodeMoveCount, MoveTableCapacity);
}

TEST_F(ReductionTest, RasterOrderHoldsOnA65535HighImage) {
    // Rows past 32767 would wrap in sixteen signed bits; the key keeps every row of the image.
    const double rows[] = {65535, 40000, 32768, 32767, 0, 65534, 1};
    double u[8], v[8];
    for (int i = 0; i < 7; ++i) {
        u[i + 1] = rows[i];
        v[i + 1] = 65535 - i;
    }
    ASSERT_EQ(SortPointsByRasterOrder(7, u, v), 0);
    for (int k = 1; k < 7; ++k)
        EXPECT_LT(u[PointSort.SortIndexArray[k]], u[PointSort.SortIndexArray[k + 1]]);
    EXPECT_EQ(PointSort.SortIndexArray[8], 8);
    EXPECT_EQ(PointSort.SortIndexArray[9], 9);
    EXPECT_LT(RasterOrderKey(65534, 65535), RasterOrderKey(65535, 0));
    EXPECT_LT(RasterOrderKey(100, 65534), RasterOrderKey(100, 65535));
    EXPECT_EQ(RasterOrderKey(65535, 65535), 65535 * 1e10 + 65535);
    // Same row: by column; negative coordinates sort as large ones.
    EXPECT_LT(RasterOrderKey(5, 3), RasterOrderKey(5, 4));
    EXPECT_GT(RasterOrderKey(5, -1), RasterOrderKey(5, 60000));
    EXPECT_EQ(SortPointsByRasterOrder(SortKeyCapacity + 1, u, v), -1);
}

TEST_F(ReductionTest, NodeMovesApplyToLivePointsOnTheirSource) {
    SegmentTableState& t = SegmentTable;
    auto put = [&](int p, double x, double y, int16_t kind) {
        t.x[p] = x;
        t.y[p] = y;
        t.kind[p] = kind;
    };
    put(1, 10, 10, 0);
    put(2, 20, 10, 0);
    put(3, 10.05, 10.05, 5); // dropped: never moves
    put(4, 30, 30, 5);
    put(5, 20.1, 10, 0); // 0.1 away: does not move
    put(6, 20, 40, 0);
    t.SegmentPointCount = 6;
    ASSERT_EQ(AddNodeMove(20, 10, 21, 11), 0);
    ASSERT_EQ(AddNodeMove(10, 10, 9, 9), 0);
    SortNodeMoves();
    EXPECT_EQ(MoveTables.NodeMoveOrder[1], 2);
    ASSERT_EQ(SortPointsByRasterOrder(6, t.y, t.x), 0);
    ApplyNodeMoves(1);
    EXPECT_EQ(t.x[1], 9);
    EXPECT_EQ(t.y[1], 9);
    EXPECT_EQ(t.x[2], 21);
    EXPECT_EQ(t.y[2], 11);
    EXPECT_EQ(t.x[3], 10.05);
    EXPECT_EQ(t.x[5], 20.1);
    EXPECT_EQ(MoveTables.NodeMoveCount, 0);
    ApplyNodeMoves(1); // an empty table moves nothing and stays empty
    EXPECT_EQ(MoveTables.NodeMoveCount, 0);
}

// Node refinement.

TEST_F(ReductionTest, VerticalAndHorizontalFitsGetTheAxisMarkers) {
    PointD down[6], up[6], across[6];
    for (int i = 0; i < 6; ++i) {
        down[i] = {5, double(10 + i)};
        up[i] = {5, double(10 - i)};
        across[i] = {double(10 + i), 3};
    }
    double intercept = 0, slope = 0;
    FitLeastSquaresLine(0, 5, down, &intercept, &slope);
    EXPECT_EQ(slope, -5.5);
    FitLeastSquaresLine(0, 5, up, &intercept, &slope);
    EXPECT_EQ(slope, 5.5);
    FitLeastSquaresLine(0, 5, across, &intercept, &slope);
    EXPECT_EQ(slope, -0.001);
    PointD diagonal[6];
    for (int i = 0; i < 6; ++i)
        diagonal[i] = {double(i), double(2 * i + 1)};
    FitLeastSquaresLine(0, 5, diagonal, &intercept, &slope);
    EXPECT_NEAR(slope, 2.0, 1e-9);
    EXPECT_NEAR(intercept, 1.0, 1e-9);
}

// A T whose bar the thinning bent: the node sits one pixel off the bar, and refinement moves it
// to where the bar and the stem meet.
TEST_F(ReductionTest, TJunctionNodeMovesOntoTheCrossing) {
    Make(60, 60);
    Line(10, 20, 50, 20);
    Line(30, 22, 30, 50);
    Pixel(30, 21);
    workCopy.assign(WorkingRaster.RasterBits,
                    WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * 60);
    VectorizeBuffers.RasterWorkCopy = workCopy.data();
    PathTracking.NeighbourFlags[kDirRight] = 7;
    ASSERT_EQ(RefineNode(30, 21), 0);
    EXPECT_EQ(PathTracking.NeighbourFlags[kDirRight], 7);
    ASSERT_EQ(MoveTables.PathEndMoveCount, 1);
    EXPECT_EQ(MoveTables.PathEndMoveTable[1].toX, 30);
    EXPECT_EQ(MoveTables.PathEndMoveTable[1].toY, 20);

    // A node with no ink around it changes nothing.
    EXPECT_EQ(RefineNode(5, 50), -1);
    EXPECT_EQ(MoveTables.PathEndMoveCount, 1);
    // Short branches fit no line and record no move.
    Make(60, 60);
    Line(20, 20, 22, 20);
    Line(21, 21, 21, 22);
    workCopy.assign(WorkingRaster.RasterBits,
                    WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * 60);
    VectorizeBuffers.RasterWorkCopy = workCopy.data();
    EXPECT_EQ(RefineNode(21, 20), 0);
    EXPECT_EQ(MoveTables.PathEndMoveCount, 1);
}

// A node whose two neighbours are both junctions moves to the pixel between them.
TEST_F(ReductionTest, NodeBetweenTwoJunctionsMovesToTheirMiddle) {
    Make(40, 40);
    for (auto [x, y] : {std::pair{20, 20}, {19, 20}, {20, 21}, {18, 19}, {18, 21}, {19, 22}, {21, 22}})
        Pixel(x, y);
    workCopy.assign(WorkingRaster.RasterBits,
                    WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * 40);
    VectorizeBuffers.RasterWorkCopy = workCopy.data();
    ASSERT_EQ(RefineNode(20, 20), 0);
    ASSERT_EQ(MoveTables.PathEndMoveCount, 1);
    const PathEndMove& m = MoveTables.PathEndMoveTable[1];
    EXPECT_EQ(m.fromX, 20);
    EXPECT_EQ(m.fromY, 20);
    EXPECT_EQ(m.toX, 20); // RoundHalfAway(19.5)
    EXPECT_EQ(m.toY, 21); // RoundHalfAway(20.5)
}

// The sketch type keeps its nodes where tracking cut them.
TEST_F(ReductionTest, SketchTypeRefinesNothing) {
    Make(60, 60);
    Line(10, 20, 50, 20);
    Line(30, 21, 30, 50);
    workCopy.assign(WorkingRaster.RasterBits,
                    WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * 60);
    VectorizeBuffers.RasterWorkCopy = workCopy.data();
    VectorizationType.Sketch = 1;
    EXPECT_EQ(RefineNode(30, 20), 0);
    EXPECT_EQ(MoveTables.PathEndMoveCount, 0);
}

} // namespace
