// Path tracking over drawn skeletons: the LINE records of simple figures, erasing, the region
// margins, long paths, gap jumping, the node table limit and Esc.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "core/geometry/state.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/path_reduction.h"

#include <functional>

namespace {

struct Figure {
    const char* name;
    std::function<void(VectorizeFixture&)> draw;
};

class FigureTest : public VectorizeFixture, public ::testing::WithParamInterface<Figure> {
  public:
    using VectorizeFixture::Line;
};

TEST_P(FigureTest, GivesItsLinesWithinAPixel) {
    Make(120, 100);
    GetParam().draw(*this);
    Track();
    EXPECT_TRUE(MatchesExpected()) << GetParam().name;
    // Every followed pixel is erased; nothing is left to trace twice.
    EXPECT_EQ(InkLeft(), 0) << GetParam().name;
    for (const VectorRecord& r : Records())
        EXPECT_EQ(r.type, kVectorLine);
}

const Figure kFigures[] = {
    {"horizontal", [](VectorizeFixture& f) { static_cast<FigureTest&>(f).Line(10, 20, 90, 20); }},
    {"vertical", [](VectorizeFixture& f) { static_cast<FigureTest&>(f).Line(30, 5, 30, 90); }},
    {"diagonal", [](VectorizeFixture& f) { static_cast<FigureTest&>(f).Line(10, 10, 80, 80); }},
    {"shallow", [](VectorizeFixture& f) { static_cast<FigureTest&>(f).Line(10, 30, 100, 52); }},
    {"L",
     [](VectorizeFixture& f) {
         auto& t = static_cast<FigureTest&>(f);
         t.Line(20, 10, 20, 70);
         t.Line(20, 70, 90, 70);
     }},
    {"T",
     [](VectorizeFixture& f) {
         auto& t = static_cast<FigureTest&>(f);
         t.Line(10, 20, 100, 20);
         t.Line(55, 20, 55, 90);
     }},
    {"cross",
     [](VectorizeFixture& f) {
         auto& t = static_cast<FigureTest&>(f);
         t.Line(10, 50, 110, 50);
         t.Line(60, 5, 60, 95);
     }},
    {"rectangle",
     [](VectorizeFixture& f) {
         auto& t = static_cast<FigureTest&>(f);
         t.Line(15, 15, 95, 15);
         t.Line(95, 15, 95, 80);
         t.Line(95, 80, 15, 80);
         t.Line(15, 80, 15, 15);
     }},
    {"grid",
     [](VectorizeFixture& f) {
         auto& t = static_cast<FigureTest&>(f);
         for (int i = 0; i < 5; ++i) {
             t.Line(10, 10 + 20 * i, 110, 10 + 20 * i);
             t.Line(10 + 25 * i, 10, 10 + 25 * i, 90);
         }
     }},
    {"diagonal cross",
     [](VectorizeFixture& f) {
         auto& t = static_cast<FigureTest&>(f);
         t.Line(10, 10, 90, 90);
         t.Line(10, 90, 90, 10);
     }},
};

INSTANTIATE_TEST_SUITE_P(Skeletons, FigureTest, ::testing::ValuesIn(kFigures),
                         [](const ::testing::TestParamInfo<Figure>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

using TrackingTest = VectorizeFixture;

TEST_F(TrackingTest, StraightLineIsOneSegmentFromEndToEnd) {
    Make(100, 40);
    Line(10, 20, 90, 20);
    Track();
    const auto lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(std::min(lines[0].x1, lines[0].x2), 10, 1.0);
    EXPECT_NEAR(std::max(lines[0].x1, lines[0].x2), 90, 1.0);
    EXPECT_NEAR(lines[0].y1, 20, 0.01);
    EXPECT_NEAR(lines[0].y2, 20, 0.01);
}

TEST_F(TrackingTest, CrossMeetsAtItsCentre) {
    Make(120, 100);
    Line(10, 50, 110, 50);
    Line(60, 5, 60, 95);
    VectorizationSettings.ConnectThroNodes = 0; // the merged lines stay split at their crossing
    Track();
    const auto lines = RecordLines();
    ASSERT_GE(lines.size(), 4u);
    // Each of the four branches reaches the crossing itself: the node was refined onto it and the
    // path ends were moved there (collinear pieces are the combining pass's to merge).
    int atCentre = 0;
    for (const LineD& l : lines)
        for (auto [x, y] : {std::pair{l.x1, l.y1}, std::pair{l.x2, l.y2}})
            if (std::hypot(x - 60, y - 50) <= 0.01) ++atCentre;
    EXPECT_GE(atCentre, 4);
    // No two records cover the same stretch.
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const double mx = (lines[i].x1 + lines[i].x2) / 2, my = (lines[i].y1 + lines[i].y2) / 2;
            EXPECT_GT(DistanceToSegment(mx, my, lines[j]), 0.0);
        }
}

TEST_F(TrackingTest, GridOfAHundredLines) {
    Make(530, 530);
    for (int i = 0; i < 50; ++i) {
        Line(10, 10 + 10 * i, 510, 10 + 10 * i);
        Line(10 + 10 * i, 10, 10 + 10 * i, 510);
    }
    Track();
    EXPECT_TRUE(MatchesExpected());
    EXPECT_EQ(InkLeft(), 0);
    EXPECT_GT(SegmentTable.OptimizerBatchCount, 0);
}

TEST_F(TrackingTest, DiagonalRingIsClosed) {
    Make(100, 100);
    Line(50, 10, 90, 50);
    Line(90, 50, 50, 90);
    Line(50, 90, 10, 50);
    Line(10, 50, 50, 10);
    Track();
    EXPECT_TRUE(MatchesExpected());
    EXPECT_EQ(InkLeft(), 0);
}

// Every depth erases to its own paper and reads its own ink.
TEST_F(TrackingTest, EveryRasterDepthIsTrackedAndErased) {
    for (uint16_t bits : {1, 4, 8, 24}) {
        ReleaseRasterImageHandle();
        NewRasterRequest.PaletteKind = PaletteKindGreyScale;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, 80, 60, bits, 0), 0);
        PixelAccess.ViewRect = {0, 0, 79, 59};
        PixelAccess.ActiveColorIndex = -1;
        for (int x = 10; x <= 70; ++x)
            PutRasterPixel(x, 20, 0, WorkingRaster.RasterBits);
        for (int y = 20; y <= 50; ++y)
            PutRasterPixel(10, y, 0, WorkingRaster.RasterBits);
        expected = {{10, 20, 70, 20}, {10, 20, 10, 50}};
        const int before = VectorStore.VectorRecordCount;
        Track();
        EXPECT_GE(VectorStore.VectorRecordCount - before, 2) << bits;
        EXPECT_EQ(InkLeft(), 0) << bits;
    }
    EXPECT_TRUE(MatchesExpected());
}

TEST_F(TrackingTest, GapJumpNeverJoinsALinePassingBy) {
    Make(100, 80);
    VectorizationSettings.GapJumpDistance = 4;
    Line(10, 40, 47, 40); // ends two pixels short of the vertical line
    Line(50, 10, 50, 70);
    Track();
    EXPECT_TRUE(MatchesExpected());
    for (const LineD& l : RecordLines())
        EXPECT_FALSE(std::max(l.x1, l.x2) > 48 && std::min(l.x1, l.x2) < 48 && std::fabs(l.y1 - 40) < 1);
}

// Noise of every density, with and without gap jumping: tracking ends, erases every ink pixel of
// the region and reads and writes nothing outside the raster (the sanitizers watch that).
TEST_F(TrackingTest, RandomInkIsTrackedToTheEnd) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int density : {5, 20, 45, 80}) {
        for (int gap : {0, 4}) {
            ReleaseRasterImageHandle();
            Make(97, 61);
            VectorizationSettings.GapJumpDistance = gap;
            for (int y = 0; y < 61; ++y)
                for (int x = 0; x < 97; ++x)
                    if (int(next() >> 8) % 100 < density) Pixel(x, y);
            Track();
            // Merged ends lie off the pixel grid; the region holds them as pixels.
            auto inRegion = [](double x, double y) {
                const double px = RoundHalfAway(x), py = RoundHalfAway(y);
                return px >= 2 && py >= 2 && px < 96 && py < 60;
            };
            int left = 0;
            for (int y = 2; y <= 58; ++y)
                for (int x = 2; x <= 94; ++x)
                    left += TestRasterPixel(x, y, WorkingRaster.RasterBits);
            EXPECT_EQ(left, 0) << density << " " << gap;
            // Records that hold no end points (an arc's centre and radius, a circle's box) are
            // judged by their centre.
            for (const VectorRecord& r : Records()) {
                if (r.type == kVectorArc && r.part == 1) {
                    continue;
                } else if (r.type == kVectorCircle || r.type == kVectorCircleSolid) {
                    EXPECT_TRUE(inRegion((r.x1 + r.x2) / 2 - 0.5, (r.y1 + r.y2) / 2 - 0.5)) << r.x1 << "," << r.y1;
                    continue;
                }
                EXPECT_TRUE(inRegion(r.x1 - 0.5, r.y1 - 0.5) && inRegion(r.x2 - 0.5, r.y2 - 0.5))
                    << r.type << ": " << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
            }
        }
    }
}

// The lowest rows of a 65535-row image are tracked, and their segments sort after the rows above
// them in the optimiser's raster order.
TEST_F(TrackingTest, TallestImageIsTrackedAndSortedByRow) {
    Make(48, 65535);
    const int rows[] = {65530, 100, 40000, 32770, 32766};
    for (int y : rows)
        Line(5, y, 40, y);
    const size_t bytes = size_t(WorkingRaster.RasterStride) * 65535;
    workCopy.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes);
    VectorizeBuffers.RasterWorkCopy = workCopy.data();
    TrackPaths();
    ASSERT_EQ(SegmentTable.SegmentPointCount, 10);
    ASSERT_EQ(SortPointsByRasterOrder(10, SegmentTable.y, SegmentTable.x), 0);
    for (int k = 1; k < 10; ++k) {
        const int a = PointSort.SortIndexArray[k], b = PointSort.SortIndexArray[k + 1];
        EXPECT_TRUE(SegmentTable.y[a] < SegmentTable.y[b] ||
                    (SegmentTable.y[a] == SegmentTable.y[b] && SegmentTable.x[a] <= SegmentTable.x[b]));
    }
    EXPECT_EQ(SegmentTable.y[PointSort.SortIndexArray[10]], 65530);
    SegmentTable.SegmentFlushRequested = 1;
    OptimizeVectors(0, 0, 0, 0);
    EXPECT_TRUE(MatchesExpected());
}

TEST_F(TrackingTest, LonePixelGivesNothingWithoutGapJumping) {
    Make(40, 40);
    VectorizationSettings.GapJumpDistance = 0;
    Pixel(20, 20);
    Track();
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(InkLeft(), 0);
    EXPECT_EQ(PathTracking.PathNodeCount, 1);
    EXPECT_EQ(PathTracking.PathNodeTable[1].state, 0);
}

TEST_F(TrackingTest, OuterTwoColumnsAndRowsAreNeverTracked) {
    Make(60, 40);
    Line(0, 10, 0, 30);   // outermost column
    Line(1, 5, 1, 35);    // second column
    Line(10, 0, 50, 0);   // top row
    Line(10, 39, 50, 39); // bottom row
    expected.clear();
    Track();
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_GT(InkLeft(), 0);
}

TEST_F(TrackingTest, PathLongerThanTheStepTableIsEmittedInPieces) {
    Make(4300, 12);
    Line(5, 6, 4290, 6);
    VectorizationSettings.DeviationFactor = 0.0; // the pieces as tracking gives them, unmerged
    Track();
    EXPECT_TRUE(MatchesExpected());
    EXPECT_GE(VectorStore.VectorRecordCount, 2);
    EXPECT_EQ(InkLeft(), 0);
}

TEST_F(TrackingTest, GapUnderTheJumpDistanceIsBridged) {
    Make(100, 30);
    VectorizationSettings.GapJumpDistance = 4;
    Line(10, 15, 48, 15);
    Line(51, 15, 90, 15);
    expected = {{10, 15, 90, 15}};
    Track();
    EXPECT_TRUE(MatchesExpected());
    EXPECT_EQ(InkLeft(), 0);
    // The fill went into the work copy too.
    EXPECT_EQ(TestRasterPixel(49, 15, workCopy.data()), 1);
}

TEST_F(TrackingTest, DiagonalGapIsBridged) {
    Make(80, 80);
    VectorizationSettings.GapJumpDistance = 4;
    Line(10, 10, 30, 30);
    Line(33, 33, 60, 60);
    expected = {{10, 10, 60, 60}};
    Track();
    EXPECT_TRUE(MatchesExpected());
    EXPECT_EQ(TestRasterPixel(31, 31, workCopy.data()), 1);
    EXPECT_EQ(TestRasterPixel(32, 32, workCopy.data()), 1);
}

TEST_F(TrackingTest, GapOverTheJumpDistanceStaysOpen) {
    Make(100, 30);
    VectorizationSettings.GapJumpDistance = 2;
    Line(10, 15, 40, 15);
    Line(50, 15, 90, 15);
    Track();
    EXPECT_TRUE(MatchesExpected());
    for (const LineD& l : RecordLines())
        EXPECT_FALSE(std::min(l.x1, l.x2) < 42 && std::max(l.x1, l.x2) > 48);
}

TEST_F(TrackingTest, EscStopsTrackingAndIsLeftSet) {
    Make(100, 100);
    for (int y = 10; y < 90; y += 4)
        Line(10, y, 90, y);
    int polls = 0;
    SetEscapeKeyPoller([&] { return ++polls >= 3; });
    Track();
    EXPECT_EQ(Shell.CancelRequested, 1);
    EXPECT_GT(InkLeft(), 0);
    EXPECT_LT(VectorStore.VectorRecordCount, 20);
}

TEST_F(TrackingTest, StatusAndProgressOfTheRun) {
    Make(60, 40);
    Line(10, 20, 50, 20);
    Track();
    EXPECT_EQ(Status.MessageText, "Tracking Paths ..");
    EXPECT_EQ(Status.ProgressSteps, 0);
}

TEST_F(TrackingTest, ViewLimitsTheTracking) {
    Make(120, 60);
    Line(10, 20, 110, 20);
    PixelAccess.ViewRect = {0, 0, 59, 59};
    expected = {{10, 20, 57, 20}};
    Track();
    EXPECT_TRUE(MatchesExpected());
    // Outside the view nothing was read or erased.
    EXPECT_EQ(TestRasterPixel(80, 20, WorkingRaster.RasterBits), 1);
}

// A full node table is reported once and never written past; compaction keeps the open nodes
// from the current one on, with their moves.
TEST_F(TrackingTest, FullNodeTableIsReportedAndNotOverrun) {
    PathTrackingState& t = PathTracking;
    for (int k = 1; k <= PathNodeCapacity; ++k)
        t.PathNodeTable[k] = {k, 7, 1, -1};
    t.PathNodeCount = PathNodeCapacity;
    t.CurrentPathNode = 1;
    const PathNode sentinel = t.PathNodeTable[PathNodeCapacity];
    EXPECT_EQ(AddPathNode(5000, 5000), 0);
    EXPECT_EQ(AddPathNode(5001, 5000), 0);
    EXPECT_EQ(t.PathNodeCount, PathNodeCapacity);
    EXPECT_EQ(t.PathNodeTable[PathNodeCapacity].x, sentinel.x);
    EXPECT_EQ(t.PathNodeTable[PathNodeCapacity].state, 1);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, "PathNodeTable[] array limit of 3998 exceeded");

    // Exhausted nodes and those before the current one are dropped, with their moves.
    for (int k = 1; k <= PathNodeCapacity; ++k)
        t.PathNodeTable[k].state = (k % 2 == 0) ? 0 : 1;
    t.CurrentPathNode = 3;
    MoveTables.PathEndMoveCount = 0;
    ASSERT_EQ(AddPathEndMove(1, 7, 2, 8), 0); // node 1: dropped
    ASSERT_EQ(AddPathEndMove(5, 7, 6, 8), 0); // node 5: kept
    ASSERT_EQ(AddPathEndMove(4, 7, 6, 8), 0); // node 4: exhausted
    const int k = AddPathNode(6000, 1);
    EXPECT_GT(k, 0);
    EXPECT_EQ(t.CurrentPathNode, 1);
    EXPECT_EQ(t.PathNodeTable[1].x, 3);
    EXPECT_EQ(t.PathNodeTable[2].x, 5);
    EXPECT_EQ(t.PathNodeTable[k].x, 6000);
    EXPECT_EQ(t.PathNodeTable[k].state, 1);
    ASSERT_EQ(MoveTables.PathEndMoveCount, 1);
    EXPECT_EQ(MoveTables.PathEndMoveTable[1].fromX, 5);
}

TEST_F(TrackingTest, FullStepTableHandsThePathOn) {
    Make(20, 20);
    for (int i = 1; i <= PathStepLimit; ++i)
        (void)AppendPathStep(i, 5, i + 1, 5);
    EXPECT_EQ(PathTracking.PathStepCount, 0);
    EXPECT_EQ(SegmentTable.SegmentPointCount, 2); // reduced to one segment
    EXPECT_EQ(AppendPathStep(1, 1, 2, 2), 0);
    EXPECT_EQ(PathTracking.PathStepCount, 1);
}

} // namespace
