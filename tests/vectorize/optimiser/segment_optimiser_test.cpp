// The segment optimiser frame: batches of 4000 segments, the write-out region and types, end
// order, duplicates and the skew measurement; and the batch boundary inside a tracking run.
#include "tests/vectorize/optimiser/arrow_hatch_support.h"
#include "tests/vectorize/optimiser/reference/skew_measure.h"
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/path_reduction.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace {

using OptimiserTest = VectorizeFixture;

void FlushBatch() {
    SegmentTable.SegmentFlushRequested = 1;
    OptimizeVectors(0, 0, 0, 0);
}

TEST_F(OptimiserTest, The4000thSegmentRunsABatchAndThe4001stStartsAnEmptyTable) {
    Make(400, 200);
    // Apart from each other, so that no pass merges or drops any of them; rows of short aligned
    // segments would be dash lines.
    VectorizationSettings.IdentifyDashLine = 0;
    for (int i = 0; i < 3999; ++i)
        OptimizeVectors(10 + 3 * (i % 100), 10 + 2 * (i / 100), 11 + 3 * (i % 100), 10 + 2 * (i / 100));
    EXPECT_EQ(SegmentTable.SegmentPointCount, 7998);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    OptimizeVectors(150, 150, 160, 150);
    EXPECT_EQ(SegmentTable.SegmentPointCount, 0);
    EXPECT_EQ(SegmentTable.OptimizerBatchCount, 1);
    EXPECT_EQ(VectorStore.VectorRecordCount, 4000);
    OptimizeVectors(150, 160, 160, 160);
    EXPECT_EQ(SegmentTable.SegmentPointCount, 2);
    EXPECT_EQ(SegmentTable.pointNumber[2], 2);
    FlushBatch();
    EXPECT_EQ(VectorStore.VectorRecordCount, 4001);
    EXPECT_EQ(SegmentTable.SegmentPointCount, 0);
    EXPECT_EQ(SegmentTable.SegmentFlushRequested, 0);
    EXPECT_EQ(SegmentTable.OptimizerBatchCount, 2);
    EXPECT_EQ(Status.MessageText, "Tracking Paths ..");
}

TEST_F(OptimiserTest, WrittenRegionLeavesOutTheMargins) {
    Make(100, 80);
    PixelAccess.ViewRect = {0, 0, 99, 79};
    const std::tuple<int, int, int, int, bool> cases[] = {
        {2, 10, 20, 10, true},  {1, 10, 20, 10, false},  // left two columns
        {10, 2, 10, 20, true},  {10, 1, 10, 20, false},  // top two rows
        {50, 10, 98, 10, true}, {50, 10, 99, 10, false}, // right column
        {10, 50, 10, 78, true}, {10, 50, 10, 79, false}, // bottom row
    };
    for (const auto& [x1, y1, x2, y2, written] : cases) {
        const int before = VectorStore.VectorRecordCount;
        OptimizeVectors(x1, y1, x2, y2);
        FlushBatch();
        EXPECT_EQ(VectorStore.VectorRecordCount - before, written ? 1 : 0)
            << x1 << "," << y1 << "-" << x2 << "," << y2;
    }
    // Records lie at pixel centres.
    const VectorRecord r = Records()[0];
    EXPECT_EQ(r.x1, 2.5);
    EXPECT_EQ(r.y1, 10.5);
    EXPECT_EQ(r.type, kVectorLine);
    EXPECT_EQ(r.part, 1);
}

TEST_F(OptimiserTest, DuplicatesAndDegenerateSegmentsAreDropped) {
    Make(100, 100);
    OptimizeVectors(10, 10, 40, 10);
    OptimizeVectors(40, 10, 10, 10); // the same segment given the other way round
    OptimizeVectors(20, 20, 20, 20); // zero length
    OptimizeVectors(10, 30, 40, 31);
    FlushBatch();
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);

    // Without optimisation everything in the region is written unchanged.
    VectorizationSettings.DeviationFactor = 0.0;
    const int before = VectorStore.VectorRecordCount;
    OptimizeVectors(10, 10, 40, 10);
    OptimizeVectors(10, 10, 40, 10);
    OptimizeVectors(20, 20, 20, 20);
    FlushBatch();
    EXPECT_EQ(VectorStore.VectorRecordCount - before, 3);
}

// Duplicates are looked up in a table kept from batch to batch: each batch finds its own repeats
// (given either way round) among segments enough to fill the table's probes, never a key of the
// batch before, and leaves each segment given once.
TEST_F(OptimiserTest, DuplicatesFoundInTheKeptTableAreEachSegmentGivenOnce) {
    Make(400, 200);
    VectorizationSettings.IdentifyDashLine = 0;
    using Ends = std::tuple<double, double, double, double>;
    const auto batch = [] {
        const size_t before = Records().size();
        for (int i = 0; i < 1500; ++i) {
            const int x = 10 + 3 * (i % 100), y = 10 + 2 * (i / 100);
            OptimizeVectors(x, y, x + 1, y);
            if (i % 5 == 0) OptimizeVectors(x, y, x + 1, y);
            if (i % 7 == 0) OptimizeVectors(x + 1, y, x, y);
        }
        FlushBatch();
        const std::vector<VectorRecord> all = Records();
        std::vector<Ends> out;
        for (auto r = all.begin() + long(before); r != all.end(); ++r)
            out.emplace_back(r->x1, r->y1, r->x2, r->y2);
        return out;
    };
    // At pixel centres, in the order the last of the repeats gave its ends: a segment is dropped
    // when a later one has its length and ends.
    std::set<Ends> given;
    for (int i = 0; i < 1500; ++i) {
        const double x = 10 + 3 * (i % 100) + 0.5, y = 10 + 2 * (i / 100) + 0.5;
        if (i % 7 == 0)
            given.emplace(x + 1, y, x, y);
        else
            given.emplace(x, y, x + 1, y);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Ends> ends = batch();
        EXPECT_EQ(ends.size(), 1500u);
        EXPECT_EQ(std::set<Ends>(ends.begin(), ends.end()), given);
    }
}

TEST_F(OptimiserTest, EndOrderOfTheWrittenRecords) {
    Make(100, 100);
    struct Case {
        int connect;
        double deviation;
        double y1, y2; // expected written y of the two ends
    };
    const Case cases[] = {
        {0, 2.2, 10.5, 60.5}, // the curve step Orders it: upper end first
        {1, 2.2, 60.5, 10.5}, // Connect Thro Nodes gives the tracking order back
        {1, 0.0, 10.5, 60.5}, // no optimisation: the appended (Ordered) order
    };
    for (const Case& c : cases) {
        VectorizationSettings.ConnectThroNodes = c.connect;
        VectorizationSettings.DeviationFactor = c.deviation;
        const int before = VectorStore.VectorRecordCount;
        OptimizeVectors(30, 60, 35, 10); // bottom end first
        EXPECT_EQ(SegmentTable.y[1], 10);
        EXPECT_EQ(SegmentTable.swapped[1], 1);
        FlushBatch();
        ASSERT_EQ(VectorStore.VectorRecordCount - before, 1);
        const VectorRecord r = Records().back();
        EXPECT_EQ(r.y1, c.y1) << c.connect << " " << c.deviation;
        EXPECT_EQ(r.y2, c.y2) << c.connect << " " << c.deviation;
    }
}

TEST_F(OptimiserTest, DashAndArrowTypesAreWrittenOnlyWhenTheirSwitchIsOn) {
    Make(100, 100);
    VectorizationSettings.DeviationFactor = 0.0; // the table goes out as it stands
    struct Case {
        int dashOn, arrowOn;
        uint8_t dash, arrow;
        int16_t type;
    };
    const Case cases[] = {
        {1, 1, 10, 0, kVectorDashLine},  {0, 1, 10, 0, kVectorLine}, {1, 1, 11, 8, kVectorDashDotLine},
        {1, 1, 0, 9, kVectorArrowLine3}, {1, 0, 0, 9, kVectorLine},  {1, 1, 12, 0, kVectorLine},
    };
    for (const Case& c : cases) {
        VectorizationSettings.IdentifyDashLine = c.dashOn;
        VectorizationSettings.IdentifyArrowLine = c.arrowOn;
        OptimizeVectors(10, 10, 50, 10);
        SegmentTable.dashType[1] = SegmentTable.dashType[2] = c.dash;
        SegmentTable.arrowType[1] = SegmentTable.arrowType[2] = c.arrow;
        FlushBatch();
        EXPECT_EQ(Records().back().type, c.type);
    }
}

TEST_F(OptimiserTest, SketchAndScanLineWriteTheSegmentsUnchanged) {
    Make(100, 100);
    for (int type = 0; type < 2; ++type) {
        VectorizationType = {};
        (type == 0 ? VectorizationType.Sketch : VectorizationType.ScanLine) = 1;
        const int before = VectorStore.VectorRecordCount;
        OptimizeVectors(10, 10, 40, 10);
        OptimizeVectors(10, 10, 40, 10);
        FlushBatch();
        EXPECT_EQ(VectorStore.VectorRecordCount - before, 2);
    }
}

TEST_F(OptimiserTest, SkewMeasurementWritesNothingAndMeasuresTheLongestSegment) {
    Make(400, 400);
    WorkingRaster.RasterDpi[0] = 300;
    VectorizationType.Measuring = 1;
    struct Case {
        int strip;
        int x1, y1, x2, y2;
        double angle;
        bool measured;
    };
    const Case cases[] = {
        {1, 10, 100, 210, 100, 0.0, true},                                  // exactly horizontal
        {1, 10, 110, 210, 106, std::atan2(4.0, 200.0) * 57.29577951, true}, // rising to the right
        {1, 10, 10, 60, 10, 0.0, false},                                    // shorter than a quarter inch
        {1, 10, 10, 110, 183, 0.0, false}, // -60 degrees: not the top strip's
        {0, 100, 10, 104, 250, 0.0, true}, // nearly vertical
    };
    for (const Case& c : cases) {
        SkewMeasure.SkewMeasureStrip = c.strip;
        OptimizeVectors(20, 20, 30, 21); // a short one first
        OptimizeVectors(c.x1, c.y1, c.x2, c.y2);
        FlushBatch();
        EXPECT_EQ(VectorStore.VectorRecordCount, 0);
        EXPECT_EQ(SegmentTable.SegmentPointCount, 0);
        if (c.measured) {
            EXPECT_GT(SkewMeasure.MeasuredSkewLength, 70.0);
            if (c.strip == 1) {
                EXPECT_NEAR(SkewMeasure.MeasuredSkewAngle, c.angle, 1e-9);
            }
        } else {
            EXPECT_EQ(SkewMeasure.MeasuredSkewLength, 0.0);
            EXPECT_EQ(SkewMeasure.MeasuredSkewAngle, 0.0);
        }
    }
    const double a = std::atan2(10 - 250.0, 100 - 104.0) * 57.29577951;
    EXPECT_NEAR(SkewMeasure.MeasuredSkewAngle, -(a + 90.0), 1e-9);
}

// The preparations give a segment the angle and length kept from its last measure of the same
// differences of its ends. The skew measurement reads the angle of one slot of the table batch
// after batch: each case changes one difference of the case before (or none, or the ends' order),
// and must read what a measure afresh reads, to the bit.
TEST_F(OptimiserTest, SkewAngleOfKeptMeasuresIsTheAngleMeasuredAfresh) {
    Make(400, 400);
    WorkingRaster.RasterDpi[0] = 300;
    VectorizationType.Measuring = 1;
    struct Case {
        int strip;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {1, 10, 110, 210, 106}, {1, 10, 111, 210, 106}, // the same dx, another dy
        {1, 11, 111, 212, 106}, {1, 11, 111, 212, 106}, // another dx, the same dy; then again
        {1, 212, 111, 11, 106},                         // the ends' order turned
        {0, 100, 10, 104, 250}, {0, 100, 10, 105, 250}, {0, 101, 10, 105, 250},
    };
    for (const Case& c : cases) {
        SkewMeasure.SkewMeasureStrip = c.strip;
        const ReferenceSkew afresh = ReferenceSkewOf(c.strip, c.x1, c.y1, c.x2, c.y2);
        // Twice: the second reads the measures the first kept.
        for (int round = 0; round < 2; ++round) {
            OptimizeVectors(20, 20, 30, 21); // a short one first
            OptimizeVectors(c.x1, c.y1, c.x2, c.y2);
            FlushBatch();
            EXPECT_NE(afresh.angle, 0.0) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
            EXPECT_EQ(SkewMeasure.MeasuredSkewAngle, afresh.angle)
                << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " round " << round;
            EXPECT_EQ(SkewMeasure.MeasuredSkewLength, afresh.length)
                << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " round " << round;
        }
    }
}

// Every pass on, over segments the passes move (lines a little off the axes that snapping
// straightens, runs that combining joins, parallel lines at 45 degrees, corners with gaps,
// duplicates) and ones they leave: the kept measures, left by whatever ran before, kept from the
// same batch before, or none of them the measures of these segments (every slot's kept measures
// made those of differences no segment has), leave the same records. A spur off a corner just
// longer than a loose end, in the slot where the batch before kept the length of a shorter segment
// of the same longest difference, stays.
TEST_F(OptimiserTest, KeptMeasuresLeaveTheRecordsOfMeasuresTakenAfresh) {
    Make(400, 400);
    VectorizationSettings.Angle45 = 1;
    VectorizationSettings.Hatch90 = 1;
    using Segment = std::tuple<int, int, int, int>;
    const auto batch = [](bool noneKept, const std::vector<Segment>& segments) {
        if (noneKept)
            for (int p = 1; p < SegmentTableCapacity; p += 2)
                KeepSegmentMeasures(p, 1e300, -1e300, 0.0, 0.0);
        const size_t before = Records().size();
        for (const auto& [x1, y1, x2, y2] : segments)
            OptimizeVectors(x1, y1, x2, y2);
        FlushBatch();
        const std::vector<VectorRecord> all = Records();
        std::vector<std::tuple<int, double, double, double, double>> out;
        for (auto r = all.begin() + long(before); r != all.end(); ++r)
            out.emplace_back(r->type, r->x1, r->y1, r->x2, r->y2);
        return out;
    };
    std::vector<Segment> moved;
    for (int row = 0; row < 6; ++row) {
        const int y = 20 + 12 * row;
        for (int k = 0; k < 5; ++k) // a run of pieces, each a pixel lower than the last
            moved.emplace_back(20 + 25 * k, y + k, 44 + 25 * k, y + k + 1);
        moved.emplace_back(200 + row, 20 + 30 * row, 201 + row, 48 + 30 * row); // nearly vertical
        moved.emplace_back(150, y, 190, y + 1);
        moved.emplace_back(190, y + 1, 150, y); // the same the other way round
    }
    for (int k = 0; k < 8; ++k) // parallel lines at 45 degrees
        moved.emplace_back(250 + 8 * k, 100, 330 + 8 * k, 180 - (k % 2));
    for (int k = 0; k < 4; ++k) { // corners with gaps
        const int x = 40 + 50 * k, y = 250;
        moved.emplace_back(x, y, x + 30, y);
        moved.emplace_back(x + 32, y + 2, x + 32, y + 40 + k);
        moved.emplace_back(x + 31, y + 42 + k, x + 1, y + 41 + k);
    }
    const auto kept = batch(false, moved), noneKept = batch(true, moved), keptAgain = batch(false, moved);
    EXPECT_GE(noneKept.size(), 20u);
    EXPECT_EQ(kept, noneKept);
    EXPECT_EQ(keptAgain, noneKept);

    (void)batch(false, {{20, 20, 25, 20}}); // length 5 in the first slot
    const std::vector<Segment> spur = {{155, 95, 150, 100}, {100, 100, 150, 100}, {150, 100, 150, 150}};
    const auto spurKept = batch(false, spur), spurNoneKept = batch(true, spur);
    EXPECT_EQ(spurKept.size(), 3u);
    EXPECT_EQ(spurKept, spurNoneKept);
}

// A batch that starts in the middle of a path's hand-over leaves the path's tables as they were,
// so the rest of the path goes out unchanged.
TEST_F(OptimiserTest, BatchDuringAHandOverKeepsThePathTables) {
    Make(200, 200);
    for (int i = 0; i < 3999; ++i)
        OptimizeVectors(10, 10 + i % 100, 20, 10 + i % 100);
    // A path of three segments; its first one fills the table.
    PathTracking.PathStepCount = 0;
    const int pts[][2] = {{50, 50}, {60, 50}, {60, 60}, {70, 70}};
    VectorizationSettings.DeviationFactor = 0.5;
    for (int i = 0; i < 3; ++i)
        SetPathRecord(i + 1, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]);
    PathTracking.PathStepCount = 3;
    MoveTables.PathEndMoveCount = 0;
    ASSERT_EQ(AddPathEndMove(500, 500, 501, 501), 0);
    FinishTrackedPath(1, 1);
    EXPECT_EQ(SegmentTable.OptimizerBatchCount, 1);
    ASSERT_EQ(SegmentTable.SegmentPointCount, 4);
    EXPECT_EQ(SegmentTable.x[1], 60);
    EXPECT_EQ(SegmentTable.y[1], 50);
    EXPECT_EQ(SegmentTable.x[4], 70);
    EXPECT_EQ(MoveTables.PathEndMoveCount, 1);
    EXPECT_EQ(PathTracking.PathStepTable[2].x1, 60);
}

// The same lines give the same records whether they are tracked in one run with more than 8000
// points or in separate runs.
TEST_F(OptimiserTest, LargeDrawingMatchesTheSameLinesInSeparateRuns) {
    auto draw = [&](int firstRow, int lastRow) {
        for (int row = firstRow; row < lastRow; ++row)
            for (int col = 0; col < 60; ++col) {
                const int x = 4 + col * 10, y = 4 + row * 4;
                Line(x, y, x + 6, y + (col % 3 == 0 ? 2 : 0));
            }
    };
    auto sorted = [](std::vector<VectorRecord> records) {
        std::vector<std::tuple<double, double, double, double>> keys;
        for (const VectorRecord& r : records)
            keys.emplace_back(r.x1, r.y1, r.x2, r.y2);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    VectorizationSettings.GapJumpDistance = 0;
    // Rows of short aligned lines are dash lines, and a batch boundary cuts such rows elsewhere.
    VectorizationSettings.IdentifyDashLine = 0;
    Make(610, 330);
    draw(0, 80); // 4800 lines
    Track();
    EXPECT_GE(SegmentTable.OptimizerBatchCount, 2);
    const auto together = sorted(Records());
    EXPECT_GE(together.size(), 4800u);

    ReleaseRasterImageHandle();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    VectorStore.VectorRecordCount = 0;
    ResetPathTracking();
    ResetSegmentOptimiser();
    Make(610, 330);
    draw(0, 40);
    Track();
    ReleaseRasterImageHandle();
    Make(610, 330);
    draw(40, 80);
    Track();
    EXPECT_EQ(sorted(Records()), together);
}

} // namespace

namespace {

// Batches in a row, each starting with a different number of path-end moves in the tracker's
// table, over rows of short aligned segments that the dash pass takes up (it uses the moves and
// the step table as scratch): each batch gives back its own moves, all of them, the count, the
// steps and the look-up of the moves by pixel.
TEST_F(OptimiserTest, EachBatchGivesBackThePathEndMovesItFound) {
    Make(400, 400);
    const int counts[] = {5, 0, 1, MoveTableCapacity, 2};
    int batch = 0;
    for (const int count : counts) {
        ++batch;
        MoveTables.PathEndMoveCount = 0;
        for (int i = 1; i <= count; ++i)
            ASSERT_EQ(AddPathEndMove(300 + i % 50, batch * 7 + i / 50, i * 0.5, batch + i * 0.25), 0);
        PathTracking.PathStepCount = 3;
        PathTracking.PathStepTable[2].x1 = 1000 + batch;
        for (int i = 0; i < 4000; ++i) {
            const int x = 10 + 6 * (i % 40), y = 10 + 3 * (i / 40);
            OptimizeVectors(x, y, x + 3, y);
        }
        ASSERT_EQ(SegmentTable.OptimizerBatchCount, batch);
        ASSERT_EQ(MoveTables.PathEndMoveCount, count) << "batch " << batch;
        for (int i = 1; i <= count; ++i) {
            const PathEndMove& m = MoveTables.PathEndMoveTable[i];
            ASSERT_EQ(m.fromX, 300 + i % 50) << "batch " << batch << " move " << i;
            ASSERT_EQ(m.fromY, batch * 7 + i / 50) << "batch " << batch << " move " << i;
            ASSERT_EQ(m.toX, i * 0.5) << "batch " << batch << " move " << i;
            ASSERT_EQ(m.toY, batch + i * 0.25) << "batch " << batch << " move " << i;
        }
        EXPECT_EQ(PathTracking.PathStepCount, 3);
        EXPECT_EQ(PathTracking.PathStepTable[2].x1, 1000 + batch);
        const PathEndMove* found = FindPathEndMove(300 + 1 % 50, batch * 7);
        if (count >= 1) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->toX, 0.5);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

} // namespace

namespace {

using PreparationRunTest = arrow_hatch_test::RunFixture;

// The preparations exchange the ends of a segment, give them back and test them by selects, in one
// walk with the giving back and the exchange of the axes before them, two neighbouring segments at a
// time where the processor can. Runs over arrows pointing either way (whose heads change names when
// the ends are exchanged, one of them traced upwards), a line whose pieces change class when joined,
// a dash line, a rectangle, a line the passes make vertical, lines at 45 degrees and others at odd
// angles, with every pass on, all but the hatches or Connect Thro Nodes, or the settings as they
// come: the heads named by either end and the dash line come out, and a second run, given every
// measure the first kept (the measures a pass gives the kept ones included), leaves the same records
// and the same table.
TEST_F(PreparationRunTest, PreparationsLeaveTheSameRecordsWhateverMeasuresWereKept) {
    const auto sheet = [this](bool allPasses, int hatch, int connect, bool lineAbove) {
        if (allPasses) {
            VectorizationSettings.IdentifyDashLine = 1;
            VectorizationSettings.IdentifyArrowLine = 1;
            VectorizationSettings.Orthogonal = 1;
            VectorizationSettings.Angle45 = 1;
            VectorizationSettings.Hatch90 = hatch;
            VectorizationSettings.CornerSnap = 6;
            VectorizationSettings.ConnectThroNodes = connect;
        }
        if (!allPasses) {
            // Pieces of a line a little steeper than 4 degrees across a seam of the tracking,
            // which the passes join into one of another class, with a head at the left end.
            Open(400, 210);
            vectorize_test::DrawLine(60, 108, 260, 92, 3);
            Arrowhead(40.06, 109.6, -200, 16, 26, 12);
            return;
        }
        Open(440, 390);
        // A line above the others puts every later segment one place on in the table, and so
        // into the other lane of a pair.
        if (lineAbove) vectorize_test::DrawLine(60, 12, 200, 12, 2);
        vectorize_test::DrawLine(60, 40, 260, 40, 3); // head at the right end
        Arrowhead(280, 40, 1, 0, 26, 12);
        vectorize_test::DrawLine(60, 90, 260, 94, 3); // head at the left end
        Arrowhead(40, 90, -1, 0, 26, 12);
        vectorize_test::DrawLine(410, 30, 413, 200, 2); // nearly vertical, which the passes straighten
        vectorize_test::DrawLine(330, 60, 330, 220, 3); // pointing up
        Arrowhead(330, 40, 0, -1, 26, 12);
        vectorize_test::DrawLine(40, 150, 180, 250, 3); // head at the lower end
        Arrowhead(196, 261, 140, 100, 26, 12);
        // A V traced from its upper left end: its right arm, an arrow, is traced upwards.
        vectorize_test::DrawLine(240, 250, 290, 320, 3);
        vectorize_test::DrawLine(290, 320, 340, 250, 3);
        Arrowhead(352, 233, 50, -70, 26, 12);
        for (int x = 40; x < 300; x += 14) // a dash line
            vectorize_test::DrawLine(x, 360, x + 7, 360, 2);
        vectorize_test::DrawLine(220, 150, 300, 150, 2); // a rectangle, its sides a little off upright
        vectorize_test::DrawLine(300, 150, 302, 220, 2);
        vectorize_test::DrawLine(302, 220, 222, 220, 2);
        vectorize_test::DrawLine(222, 220, 220, 150, 2);
        // A T whose bar the stem's junction splits, and a cross, a little off the axes.
        vectorize_test::DrawLine(300, 372, 430, 376, 2);
        vectorize_test::DrawLine(365, 330, 366, 374, 2);
        vectorize_test::DrawLine(20, 300, 90, 302, 2);
        vectorize_test::DrawLine(54, 270, 56, 330, 2);
        for (int k = 0; k < 4; ++k) { // lines at 45 degrees and a little off it
            vectorize_test::DrawLine(360 + 10 * k, 270, 400 + 10 * k, 310 + k, 1);
            vectorize_test::DrawLine(100 + 7 * k, 340, 130 + 9 * k, 290 - 3 * k, 1);
        }
    };
    // The table as the last batch leaves it, kinds, angles and all (the curve steps' kinds stay
    // where Connect Thro Nodes does not class the segments again).
    const auto table = [] {
        const SegmentTableState& t = SegmentTable;
        std::vector<std::tuple<double, double, int16_t, double, double, uint8_t, uint8_t, uint8_t>> entries;
        for (int p = 1; p <= SegmentTableCapacity; ++p)
            entries.emplace_back(t.x[p], t.y[p], t.kind[p], t.angle[p], t.length[p], t.swapped[p],
                                 t.dashType[p], t.arrowType[p]);
        return entries;
    };
    struct Case {
        const char* name;
        bool allPasses;
        int hatch, connect;
        bool lineAbove;
    };
    const Case cases[] = {
        {"the settings as they come", false, 0, 1, false}, // first: the others set theirs
        {"every pass on", true, 1, 1, false},
        {"every pass on, a line above", true, 1, 1, true},
        {"every pass on but hatches", true, 0, 1, false},
        {"every pass on but Connect Thro Nodes", true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool allPasses = c.allPasses;
        std::vector<VectorRecord> records[2];
        decltype(table()) tables[2];
        for (int run = 0; run < 2; ++run) {
            ReleaseRasterImageHandle();
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            sheet(allPasses, c.hatch, c.connect, c.lineAbove);
            EXPECT_EQ(Run(), RunCompleted);
            records[run] = Records();
            tables[run] = table();
        }
        for (size_t i = 0; i < tables[0].size(); ++i)
            ASSERT_EQ(tables[0][i], tables[1][i]) << "point " << i + 1;
        ASSERT_EQ(records[0].size(), records[1].size()) << Describe();
        bool arrowNamedFirst = false, arrowNamedSecond = false, dash = false;
        for (size_t i = 0; i < records[1].size(); ++i) {
            const VectorRecord &a = records[1][i], &b = records[0][i];
            // The group numbers run on from run to run.
            EXPECT_EQ(std::tie(a.type, a.x1, a.y1, a.x2, a.y2), std::tie(b.type, b.x1, b.y1, b.x2, b.y2))
                << "record " << i << "\n"
                << Describe();
            arrowNamedFirst |= a.type == kVectorArrowLine1;
            arrowNamedSecond |= a.type == kVectorArrowLine2;
            dash |= a.type == kVectorDashLine;
        }
        // The sheets reach the cases: heads named by either end, and a dash line.
        EXPECT_TRUE(arrowNamedFirst) << Describe();
        EXPECT_EQ(arrowNamedSecond, allPasses) << Describe();
        EXPECT_EQ(dash, allPasses) << Describe();
    }
}

} // namespace
