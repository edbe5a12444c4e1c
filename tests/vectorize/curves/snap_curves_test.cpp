// SnapCurves over hand-built segment tables: arcs and circles with the branch ends moved onto
// them, the radius limits, and a full node-move table that must leave everything as it was.
#include "vectorize/optimiser/arc_limits.h"
#include "vectorize/optimiser/ink_lookup.h"
#include "vectorize/optimiser/snap_curves.h"
#include "vectorize/optimiser/state.h"

#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Where the node moves the last run asked for take their ends, in the table's order.
void AppendNodeMoves(std::vector<std::pair<double, double>>* moves) {
    for (int m = 1; m <= MoveTables.NodeMoveCount; ++m)
        moves->emplace_back(MoveTables.NodeMoveTable[m].toX, MoveTables.NodeMoveTable[m].toY);
}

class SnapCurvesTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        VectorizationSettings.DeviationFactor = 1.0;
        VectorizationSettings.ArcMinRadius = 4;
        VectorizationSettings.CircleMinRadius = 4;
        PixelAccess.ViewRect = {0, 0, 4000, 4000};
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    // One segment, upper end first as the curve step leaves them; returns its first point.
    static int Add(double x1, double y1, double x2, double y2) {
        SegmentTableState& t = SegmentTable;
        if (y1 > y2 || (y1 == y2 && x1 > x2)) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int p = t.SegmentPointCount + 1;
        t.x[p] = x1;
        t.y[p] = y1;
        t.x[p + 1] = x2;
        t.y[p + 1] = y2;
        for (int q : {p, p + 1}) {
            t.pointNumber[q] = int16_t(q);
            t.kind[q] = 4;
        }
        t.SegmentPointCount += 2;
        return p;
    }
    // Segments along the circle from `from` to `to` degrees (y downwards), `count` of them.
    static std::vector<int> Chain(double cx, double cy, double r, double from, double to, int count) {
        std::vector<int> firsts;
        for (int i = 0; i < count; ++i) {
            const double a = (from + (to - from) * i / count) * kPi / 180.0;
            const double b = (from + (to - from) * (i + 1) / count) * kPi / 180.0;
            firsts.push_back(
                Add(cx + r * std::cos(a), cy - r * std::sin(a), cx + r * std::cos(b), cy - r * std::sin(b)));
        }
        return firsts;
    }
    static void Sort() {
        ASSERT_EQ(SortPointsByKindAndRasterOrder(SegmentTable.SegmentPointCount, SegmentTable.y,
                                                 SegmentTable.kind, SegmentTable.x),
                  0);
    }
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    static std::vector<int16_t> Kinds() {
        return {SegmentTable.kind + 1, SegmentTable.kind + 1 + SegmentTable.SegmentPointCount};
    }
    // SnapCurves as the first run over the table: a run over a table of another size comes between,
    // so that nothing the runs before kept (turns, spots, order, chains) is taken up.
    static void SnapCurvesAfresh(int mode, int output, double offset) {
        const int points = SegmentTable.SegmentPointCount;
        SegmentTable.SegmentPointCount = 0;
        SnapCurves(SnapArcs, 0, 0.0);
        SegmentTable.SegmentPointCount = points;
        SnapCurves(mode, output, offset);
    }
    // Which end of the segment lies at (x, y).
    static int EndAt(int first, double x, double y) {
        for (int p : {first, first + 1})
            if (std::hypot(SegmentTable.x[p] - x, SegmentTable.y[p] - y) < 0.1) return p;
        return 0;
    }

    morvanta::test::TempDir dir;
};

// The probes' rounding of a pixel place is the library's, halves away from zero: on both sides of
// zero, at and next to the halves, and where the library itself is asked (from 1e15 on).
TEST(PixelPlaceRounding, RoundsAsTheLibraryDoes) {
    std::vector<double> places{0.0, -0.0, 1234.49999, 7026.999, 4503599627370495.5, 1e15 - 0.5, 1e15, -1e15};
    for (const double x : {0.5, 2.5, 3.5, 1234.5}) {
        for (const double near : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)}) {
            places.push_back(near);
            places.push_back(-near);
        }
    }
    for (int i = -4000; i <= 4000; ++i)
        places.push_back(i / 8.0);
    for (const double x : places) {
        SCOPED_TRACE(x);
        EXPECT_EQ(RoundPixelPlace(x), std::lround(x));
    }
}

TEST_F(SnapCurvesTest, QuarterCircleChainGivesOneArcAndItsBranchEndMovesOntoIt) {
    const std::vector<int> chain = Chain(100, 100, 50, 0, 90, 8);
    // A radial line meeting the chain at its fourth node, reaching a little inside the circle.
    const double a = 45.0 * kPi / 180.0;
    const double nodeX = SegmentTable.x[chain[3] + 1], nodeY = SegmentTable.y[chain[3] + 1];
    const int branch = Add(100 + 20 * std::cos(a), 100 - 20 * std::sin(a), nodeX, nodeY);
    Sort();
    SnapCurves(SnapArcs, 1, 0.5);
    const std::vector<VectorRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, kVectorArc);
    EXPECT_EQ(records[0].part, 1);
    EXPECT_EQ(records[1].part, 2);
    EXPECT_NEAR(records[0].x1, 100.5, 1e-6);
    EXPECT_NEAR(records[0].y1, 100.5, 1e-6);
    EXPECT_NEAR(records[0].x2, 50.0, 1e-6);
    for (int p : chain)
        EXPECT_EQ(SegmentTable.kind[p], SegmentKindDropped);
    EXPECT_NE(SegmentTable.kind[branch], SegmentKindDropped);
    ASSERT_EQ(MoveTables.NodeMoveCount, 1);
    SortNodeMoves();
    ApplyNodeMoves(1);
    const int end = EndAt(branch, MoveTables.NodeMoveTable[1].toX, MoveTables.NodeMoveTable[1].toY);
    ASSERT_NE(end, 0);
    EXPECT_NEAR(std::hypot(SegmentTable.x[end] - 100, SegmentTable.y[end] - 100), 50.0, 1e-6);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

TEST_F(SnapCurvesTest, ArcRunsTheWayTheChainTurnsSeenFromEitherEnd) {
    // As the writers read an arc: counter-clockwise as seen from its first end to its second.
    for (const bool reversed : {false, true}) {
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        if (reversed)
            Chain(100, 100, 50, 120, 30, 8);
        else
            Chain(100, 100, 50, 30, 120, 8);
        Sort();
        SnapCurves(SnapArcs, 1, 0.0);
        const std::vector<VectorRecord> records = Records();
        ASSERT_EQ(records.size(), 2u);
        const auto seen = [](double x, double y) {
            const double d = std::atan2(-(y - 100), x - 100) * 180.0 / kPi;
            return d < 0 ? d + 360 : d;
        };
        EXPECT_NEAR(seen(records[1].x1, records[1].y1), 30.0, 1e-6) << reversed;
        EXPECT_NEAR(seen(records[1].x2, records[1].y2), 120.0, 1e-6) << reversed;
    }
}

TEST_F(SnapCurvesTest, ChainsOfTwoSegmentsAreLeftAlone) {
    Chain(100, 100, 50, 0, 40, 2);
    Sort();
    SnapCurves(SnapArcs, 1, 0.5);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_NE(SegmentTable.kind[1], SegmentKindDropped);
}

// An arc chain whose middle node was pulled in until the two chords there run on almost straight
// (as the orthogonal pass leaves the chords at the top of a large arc) ends at that node: the two
// sides become an arc each. A turn just over a degree still carries the chain through.
TEST_F(SnapCurvesTest, AnArcChainEndsWhereTwoOfItsChordsRunOnWithinADegree) {
    VectorizationSettings.DeviationFactor = 5.0; // the pulled-in node stays within the deviation
    const struct {
        double turn; // degrees between the two chords at the top node
        int arcs;
    } cases[] = {{0.8, 2}, {0.95, 2}, {1.05, 1}, {1.5, 1}};
    for (const auto& c : cases) {
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // Twelve chords from 30 to 150 degrees on the circle of radius 320 round (1000, 1000).
        std::vector<std::pair<double, double>> nodes;
        for (int i = 0; i <= 12; ++i) {
            const double a = (30.0 + 10.0 * i) * kPi / 180.0;
            nodes.push_back({1000 + 320 * std::cos(a), 1000 - 320 * std::sin(a)});
        }
        const auto [x5, y5] = nodes[5];
        const auto [x7, y7] = nodes[7];
        const double half = std::hypot(x7 - x5, y7 - y5) / 2;
        nodes[6] = {(x5 + x7) / 2, (y5 + y7) / 2 - half * std::tan(c.turn / 2 * kPi / 180.0)};
        for (int i = 0; i < 12; ++i)
            Add(nodes[size_t(i)].first, nodes[size_t(i)].second, nodes[size_t(i) + 1].first,
                nodes[size_t(i) + 1].second);
        Sort();
        SnapCurves(SnapArcs, 1, 0.0);
        const std::vector<VectorRecord> records = Records();
        ASSERT_EQ(records.size(), size_t(2 * c.arcs)) << c.turn;
        for (const VectorRecord& r : records)
            EXPECT_EQ(r.type, kVectorArc) << c.turn;
        if (c.arcs == 2) {
            // Both arcs end at the top node (moved onto each arc's circle along its radius).
            for (const VectorRecord& r : {records[1], records[3]}) {
                const double nearest = std::min(std::hypot(r.x1 - nodes[6].first, r.y1 - nodes[6].second),
                                                std::hypot(r.x2 - nodes[6].first, r.y2 - nodes[6].second));
                EXPECT_LT(nearest, 5.0) << c.turn;
            }
        }
        for (int p = 1; p < SegmentTable.SegmentPointCount; p += 2)
            EXPECT_EQ(SegmentTable.kind[p], SegmentKindDropped) << c.turn << " " << p;
    }
}

TEST_F(SnapCurvesTest, RadiusLimitsAreOneRuleForEveryArcPass) {
    VectorizationSettings.ArcMinRadius = 4;
    const struct {
        bool architectural;
        double radius;
        bool allowed, writable;
    } cases[] = {
        {false, 3.9, false, false},   {false, 4.0, true, false},       {false, 4.1, true, true},
        {true, 9999.0, true, true},   {true, 10000.0, false, false},   {false, 10000.0, true, true},
        {false, 99999.0, true, true}, {false, 100000.0, false, false}, {false, 150000.0, false, false},
    };
    for (const auto& c : cases) {
        VectorizationType = {};
        VectorizationType.Architectural = c.architectural ? 1 : 0;
        VectorizationType.Mechanical = c.architectural ? 0 : 1;
        EXPECT_EQ(IsArcRadiusAllowed(c.radius), c.allowed) << c.radius << " " << c.architectural;
        EXPECT_EQ(IsArcRadiusWritable(c.radius), c.writable) << c.radius << " " << c.architectural;
    }
}

TEST_F(SnapCurvesTest, AnArcWiderThanTheArchitecturalLimitIsWrittenOnlyForOtherTypes) {
    for (const bool architectural : {true, false}) {
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorizationType = {};
        VectorizationType.Architectural = architectural ? 1 : 0;
        VectorizationType.Mechanical = architectural ? 0 : 1;
        // Radius 15000: segments of 300 pixels turn by just over a degree each.
        Chain(2000, 15100, 15000, 95, 85, 8);
        Sort();
        SnapCurves(SnapArcs, 1, 0.0);
        EXPECT_EQ(VectorStore.VectorRecordCount, architectural ? 0 : 2) << architectural;
    }
}

TEST_F(SnapCurvesTest, TwelveSidedRingGivesACircleAndItsRadialLineMeetsIt) {
    const std::vector<int> ring = Chain(100, 100, 20, 0, 360, 12);
    const double nodeX = SegmentTable.x[ring[2] + 1], nodeY = SegmentTable.y[ring[2] + 1];
    const int radial = Add(nodeX + (nodeX - 100), nodeY + (nodeY - 100), nodeX, nodeY);
    Sort();
    SnapCurves(SnapCircles, 1, 0.5);
    const std::vector<VectorRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kVectorCircle); // outside a run there are no pixels to call it solid
    const double cx = (records[0].x1 + records[0].x2) / 2, cy = (records[0].y1 + records[0].y2) / 2;
    EXPECT_NEAR(cx, 100.5, 0.01);
    EXPECT_NEAR(cy, 100.5, 0.01);
    EXPECT_NEAR((records[0].x2 - records[0].x1) / 2, 20.0, 0.2);
    for (int p : ring)
        EXPECT_EQ(SegmentTable.kind[p], SegmentKindDropped);
    EXPECT_NE(SegmentTable.kind[radial], SegmentKindDropped);
    ASSERT_EQ(MoveTables.NodeMoveCount, 1);
    SortNodeMoves();
    ApplyNodeMoves(1);
    const int end = EndAt(radial, MoveTables.NodeMoveTable[1].toX, MoveTables.NodeMoveTable[1].toY);
    ASSERT_NE(end, 0);
    EXPECT_NEAR(std::hypot(SegmentTable.x[end] - (cx - 0.5), SegmentTable.y[end] - (cy - 0.5)),
                (records[0].x2 - records[0].x1) / 2, 1e-6);
}

TEST_F(SnapCurvesTest, EllipsesAndTinyRingsAreNoCircles) {
    // Axes 40 and 20.
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * kPi * i / 16, b = 2 * kPi * (i + 1) / 16;
        Add(100 + 40 * std::cos(a), 100 + 20 * std::sin(a), 100 + 40 * std::cos(b), 100 + 20 * std::sin(b));
    }
    Chain(200, 100, 3, 0, 360, 8); // radius 3, below the minimum of 4
    Sort();
    SnapCurves(SnapCircles, 1, 0.5);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    for (int p = 1; p < SegmentTable.SegmentPointCount; p += 2)
        EXPECT_EQ(SegmentTable.kind[p], 1) << p;
}

// The presets ask for a radius of 6 at least: a ring of the small circles a drawing has (radius 5.5
// to 6, a 5 px pen) stays lines just under it and is a circle just over it.
TEST_F(SnapCurvesTest, ARingIsACircleFromTheLeastRadiusSetOn) {
    VectorizationSettings.CircleMinRadius = 6;
    for (const auto& [radius, circle] : {std::pair{5.9, false}, std::pair{6.1, true}}) {
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Chain(100, 100, radius, 0, 360, 12);
        Sort();
        SnapCurves(SnapCircles, 1, 0.5);
        ASSERT_EQ(VectorStore.VectorRecordCount, circle ? 1 : 0) << radius;
        if (circle) {
            const std::vector<VectorRecord> records = Records();
            EXPECT_EQ(records[0].type, kVectorCircle);
            EXPECT_NEAR((records[0].x2 - records[0].x1) / 2, radius, 1e-6);
        }
    }
}

// Whatever the pass, a node-move table with no room for an entity's moves ends the pass with one
// message, before anything is written, and every segment keeps its kind.
TEST_F(SnapCurvesTest, AFullNodeMoveTableEndsThePassAndLeavesTheSegmentsAsTheyWere) {
    const struct {
        int mode;
        bool ring;
    } cases[] = {{SnapArcs, false}, {SnapCircles, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        // Two shapes with a branch each, so that the pass would go on to a second one.
        for (const double x : {100.0, 300.0}) {
            const std::vector<int> chain =
                c.ring ? Chain(x, 100, 20, 0, 360, 12) : Chain(x, 100, 50, 0, 90, 8);
            const double nodeX = SegmentTable.x[chain[2] + 1], nodeY = SegmentTable.y[chain[2] + 1];
            Add(nodeX + (nodeX - x) * 0.5, nodeY + (nodeY - 100) * 0.5, nodeX, nodeY);
        }
        Sort();
        const std::vector<int16_t> before = Kinds();
        const std::vector<double> xs(SegmentTable.x + 1, SegmentTable.x + 1 + SegmentTable.SegmentPointCount);
        MoveTables.NodeMoveCount = MoveTableCapacity;
        SnapCurves(c.mode, 1, 0.5);
        EXPECT_EQ(VectorStore.VectorRecordCount, 0);
        EXPECT_EQ(Kinds(), before);
        EXPECT_EQ(
            std::vector<double>(SegmentTable.x + 1, SegmentTable.x + 1 + SegmentTable.SegmentPointCount), xs);
        EXPECT_EQ(MoveTables.NodeMoveCount, MoveTableCapacity);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "SnapCurves");
        EXPECT_NE(platform::ui::MessageBoxLog()[0].text.find("node move table is full"), std::string::npos);
    }
}

// A run keeps the turns it measured for the next run over the same table. Between two arc runs
// one node of a half circle is moved onto the chord of its neighbours, so that the chain is
// straight there and ends: the second run's records and kinds must be those of a run that measures
// every turn afresh, two arcs instead of the one a turn kept from before would give.
TEST_F(SnapCurvesTest, TurnsKeptFromTheRunBeforeFollowTheNodesMovedSince) {
    std::vector<VectorRecordBytes> records[2];
    std::vector<int16_t> kinds[2];
    for (int afresh = 0; afresh < 2; ++afresh) {
        SCOPED_TRACE(afresh);
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        const std::vector<int> chain = Chain(100, 100, 50, 0, 180, 16);
        Sort();
        SnapCurves(SnapArcs, 1, 0.0);
        ASSERT_EQ(VectorStore.VectorRecordCount, 2); // one arc, its turns kept
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        MoveTables.NodeMoveCount = 0;
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
            SegmentTable.kind[p] = 4;
        // The node between the eighth and ninth segments: the end of each on it, and their others.
        int onBefore = 0, onAfter = 0;
        for (int pb : {chain[7], chain[7] + 1})
            for (int pa : {chain[8], chain[8] + 1})
                if (std::hypot(SegmentTable.x[pb] - SegmentTable.x[pa],
                               SegmentTable.y[pb] - SegmentTable.y[pa]) < 0.1) {
                    onBefore = pb;
                    onAfter = pa;
                }
        ASSERT_NE(onBefore, 0);
        const int previous = onBefore == chain[7] ? chain[7] + 1 : chain[7];
        const int next = onAfter == chain[8] ? chain[8] + 1 : chain[8];
        for (int end : {onBefore, onAfter}) {
            SegmentTable.x[end] = (SegmentTable.x[previous] + SegmentTable.x[next]) / 2.0;
            SegmentTable.y[end] = (SegmentTable.y[previous] + SegmentTable.y[next]) / 2.0;
        }
        Sort();
        (afresh == 1 ? SnapCurvesAfresh : SnapCurves)(SnapArcs, 1, 0.0);
        for (const VectorRecord& r : Records())
            records[afresh].push_back(EncodeVectorRecord(r));
        kinds[afresh] = Kinds();
    }
    EXPECT_EQ(records[1].size(), 4u); // an arc each side of the straightened node
    EXPECT_TRUE(records[0] == records[1]);
    EXPECT_EQ(kinds[0], kinds[1]);
}

// The way a chain goes on from a segment is kept from run to run. A run that writes nothing, a
// change, then a second run whose records and kinds must be those of runs that decide every branch
// afresh, and so must the node moves it asks for: a twelve-sided ring whose radial spur's far end
// moves to run on nearly straight from the ring segment before its node (the spur is then the
// smaller turn); the same ring whose spur, dropped in the first run, is live in the second but no
// branch (its end there is kept for a node move instead); a five-sided ring followed by the arc
// run, whose rules give up at turns of 72 degrees that the circle run takes; and a ring one of whose
// segments, dropped in the rectangle run (which leaves the rest an open chain), is live again in the
// circle run, which must then trace the ring closed instead of taking up the open chain; and a half
// ring, an open chain the circle run takes up from the rectangle run, whose kinds were set anew in
// between (it must leave them as its trace would).
TEST_F(SnapCurvesTest, BranchesKeptFromTheRunBeforeFollowMovedEndsAndTheRunsRules) {
    struct Case {
        const char* name;
        int sides;
        double sweep;     // of the ring, in degrees
        int firstMode;    // the first run
        bool kindsAgain;  // every kind is set to 4 in between
        bool gap;         // the ring's sixth segment is dropped in the first run
        bool spur;        // a radial spur at the third node
        int16_t kinds[2]; // the spur's kind in each run
        bool moveSpur;    // its far end moved in between
        int secondMode;   // the second run
        size_t records;   // what the second run writes
    };
    const Case cases[] = {
        {"the spur's far end moves", 12, 360, SnapCircles, false, false, true, {4, 4}, true, SnapCircles,
         1},
        {"a dropped spur is live again", 12, 360, SnapCircles, false, false, true, {SegmentKindDropped, 0},
         false, SnapCircles, 1},
        {"the arc run follows the circle run", 5, 360, SnapCircles, false, false, false, {4, 4}, false,
         SnapArcs, 0},
        {"a dropped ring segment is live again", 12, 360, SnapRectangles, false, true, false, {4, 4}, false,
         SnapCircles, 1},
        {"an open chain's kinds set anew", 12, 180, SnapRectangles, true, false, false, {4, 4}, false,
         SnapCircles, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VectorRecordBytes> records[2];
        std::vector<int16_t> kinds[2];
        std::vector<std::pair<double, double>> moves[2];
        for (int afresh = 0; afresh < 2; ++afresh) {
            SCOPED_TRACE(afresh);
            SegmentTable.SegmentPointCount = 0;
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            MoveTables.NodeMoveCount = 0;
            const std::vector<int> ring = Chain(100, 100, 50, 0, c.sweep, c.sides);
            const double nodeX = SegmentTable.x[ring[2] + 1], nodeY = SegmentTable.y[ring[2] + 1];
            const double outX = nodeX + (nodeX - 100), outY = nodeY + (nodeY - 100);
            const int spur = c.spur ? Add(outX, outY, nodeX, nodeY) : 0;
            if (c.spur) SegmentTable.kind[spur] = SegmentTable.kind[spur + 1] = c.kinds[0];
            Sort();
            if (c.gap) SegmentTable.kind[ring[5]] = SegmentTable.kind[ring[5] + 1] = SegmentKindDropped;
            SnapCurves(c.firstMode, 0, 0.5);
            ASSERT_EQ(VectorStore.VectorRecordCount, 0);
            if (c.spur) SegmentTable.kind[spur] = SegmentTable.kind[spur + 1] = c.kinds[1];
            if (c.gap) SegmentTable.kind[ring[5]] = SegmentTable.kind[ring[5] + 1] = 4;
            if (c.kindsAgain)
                for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                    SegmentTable.kind[p] = 4;
            if (c.moveSpur) {
                const int far = EndAt(spur, outX, outY);
                ASSERT_NE(far, 0);
                const int before = ring[1];
                const double bx = SegmentTable.x[before] + SegmentTable.x[before + 1] - nodeX;
                const double by = SegmentTable.y[before] + SegmentTable.y[before + 1] - nodeY;
                SegmentTable.x[far] = nodeX + (nodeX - bx) * 1.5 + (100 - nodeX) * 0.05;
                SegmentTable.y[far] = nodeY + (nodeY - by) * 1.5 + (100 - nodeY) * 0.05;
            }
            (afresh == 1 ? SnapCurvesAfresh : SnapCurves)(c.secondMode, 1, 0.5);
            for (const VectorRecord& r : Records())
                records[afresh].push_back(EncodeVectorRecord(r));
            kinds[afresh] = Kinds();
            AppendNodeMoves(&moves[afresh]);
        }
        EXPECT_EQ(records[1].size(), c.records);
        EXPECT_TRUE(records[0] == records[1]);
        EXPECT_EQ(kinds[0], kinds[1]);
        EXPECT_EQ(moves[0], moves[1]);
        EXPECT_EQ(moves[1].size(), c.spur ? 1u : 0u); // the spur's end onto the circle
    }
}

// Which side a chain turns to is set by its first segment. A straight segment coming down onto a
// node where two arcs start, one curving either way: the chain takes the arc on its side. Once the
// segment's free end has moved a pixel sideways, so that it leans the other way, the second arc
// run's records and kinds must be those of a run that finds every turn afresh.
TEST_F(SnapCurvesTest, TheSideKeptFromTheRunBeforeFollowsTheFirstSegmentMoved) {
    std::vector<VectorRecordBytes> records[2];
    std::vector<int16_t> kinds[2];
    for (int afresh = 0; afresh < 2; ++afresh) {
        SCOPED_TRACE(afresh);
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        MoveTables.NodeMoveCount = 0;
        const int lead = Add(200, 40, 200, 100);
        Chain(120, 100, 80, 0, -60, 4);
        Chain(280, 100, 80, 180, 240, 4);
        Sort();
        SnapCurves(SnapArcs, 1, 0.0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        MoveTables.NodeMoveCount = 0;
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
            SegmentTable.kind[p] = 4;
        SegmentTable.x[EndAt(lead, 200, 40)] = 199;
        Sort();
        (afresh == 1 ? SnapCurvesAfresh : SnapCurves)(SnapArcs, 1, 0.0);
        for (const VectorRecord& r : Records())
            records[afresh].push_back(EncodeVectorRecord(r));
        kinds[afresh] = Kinds();
    }
    EXPECT_EQ(records[1].size(), 4u); // an arc each way
    EXPECT_TRUE(records[0] == records[1]);
    EXPECT_EQ(kinds[0], kinds[1]);
}

TEST_F(SnapCurvesTest, BezierModeWritesTheFittedCurvesOfAChain) {
    Chain(100, 100, 50, 0, 180, 16);
    Sort();
    Geometry.BezierOutputToFile = 1;
    SnapCurves(SnapCurvesToBeziers, 1, 0.5);
    int beziers = 0;
    for (const VectorRecord& r : Records())
        if (r.type == kVectorBezier && r.part == 1) ++beziers;
    EXPECT_GE(beziers, 1);
    for (int p = 1; p <= 31; p += 2)
        EXPECT_EQ(SegmentTable.kind[p], SegmentKindDropped) << p;
    // The fitter's output switch is given back.
    EXPECT_EQ(Geometry.BezierOutputToFile, 1);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// Branches collected, turns looked up and sides set over nodes that reach each case of the
// collection and the decision must give, in every mode, the chains of runs that keep nothing from
// the runs before: more branches on a spot than a list holds, with a segment of kind 0 and a
// dropped one among them; spurs on both sides of the ring and within a degree of straight on; a
// spur going exactly straight on beside one going straight back (removed in pairs by the arc
// rules); a level first segment, turning the way a side of 1 would, whose branch lies on its line
// (side 0). Each mode runs twice, the second time over the turns the first kept.
TEST_F(SnapCurvesTest, BranchesTakenOverTurnsKeptAreThoseOfFreshRuns) {
    struct Case {
        const char* name;
        int spurs;         // radial spurs at the ring's third node, fanned out by 7 degrees
        bool zeroAndGone;  // one more of kind 0 and one dropped there
        bool nearTangent;  // four spurs within a degree of the tangent, each way on each side
        bool straightPair; // at the fifth node: one spur straight on, one straight back
        bool onTheLine;    // a level lead whose far end meets a segment on its own line
    };
    const Case cases[] = {
        {"more branches than a list holds", 7, true, false, false, false},
        {"spurs on both sides near the tangent", 1, false, true, false, false},
        {"straight on and straight back", 0, false, false, true, false},
        {"a branch on the first segment's line", 2, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VectorRecordBytes> records[2];
        std::vector<int16_t> kinds[2];
        std::vector<std::pair<double, double>> moves[2];
        for (int afresh = 0; afresh < 2; ++afresh) {
            SCOPED_TRACE(afresh);
            SegmentTable.SegmentPointCount = 0;
            const std::vector<int> ring = Chain(200, 200, 60, 0, 360, 16);
            const double nodeX = SegmentTable.x[ring[2] + 1], nodeY = SegmentTable.y[ring[2] + 1];
            const double out = std::atan2(nodeY - 200, nodeX - 200);
            for (int i = 0; i < c.spurs; ++i) {
                const double a = out + (i - c.spurs / 2) * 7.0 * kPi / 180.0;
                Add(nodeX, nodeY, nodeX + 30 * std::cos(a), nodeY + 30 * std::sin(a));
            }
            if (c.zeroAndGone) {
                const int zero =
                    Add(nodeX, nodeY, nodeX + 25 * std::cos(out + 0.3), nodeY + 25 * std::sin(out + 0.3));
                SegmentTable.kind[zero] = SegmentTable.kind[zero + 1] = 0;
                const int gone =
                    Add(nodeX, nodeY, nodeX + 25 * std::cos(out - 0.3), nodeY + 25 * std::sin(out - 0.3));
                SegmentTable.kind[gone] = SegmentTable.kind[gone + 1] = SegmentKindDropped;
            }
            if (c.nearTangent) {
                const double tx = -std::sin(out), ty = std::cos(out);
                for (const double side : {0.008, -0.008})
                    Add(nodeX, nodeY, nodeX + 40 * (tx + side * std::cos(out)),
                        nodeY + 40 * (ty + side * std::sin(out)));
                for (const double side : {0.008, -0.008})
                    Add(nodeX, nodeY, nodeX - 40 * (tx + side * std::cos(out)),
                        nodeY - 40 * (ty + side * std::sin(out)));
            }
            if (c.straightPair) {
                const int seg = ring[4];
                const double ax = SegmentTable.x[seg], ay = SegmentTable.y[seg];
                const double bx = SegmentTable.x[seg + 1], by = SegmentTable.y[seg + 1];
                Add(bx, by, bx + (bx - ax), by + (by - ay));
                Add(bx, by, ax, ay);
                Add(ax, ay, ax - (bx - ax), ay - (by - ay));
            }
            if (c.onTheLine) {
                Add(340, 160, 400, 160);
                Add(340, 160, 340, 220);
                Add(400, 160, 460, 160);
                Add(400, 160, 430, 200);
                Add(400, 160, 370, 200);
            }
            Sort();
            const std::vector<int16_t> start = Kinds();
            MoveTables.NodeMoveCount = 0;
            for (int mode : {SnapRectangles, SnapCircles, SnapCirclesAsCurves, SnapArcs, 5}) {
                for (int twice = 0; twice < 2; ++twice) {
                    ASSERT_EQ(ResetVectorWorkFile(), 0);
                    std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
                    (afresh == 1 ? SnapCurvesAfresh : SnapCurves)(mode, 1, 0.5);
                    for (const VectorRecord& r : Records())
                        records[afresh].push_back(EncodeVectorRecord(r));
                    const std::vector<int16_t> after = Kinds();
                    kinds[afresh].insert(kinds[afresh].end(), after.begin(), after.end());
                }
            }
            AppendNodeMoves(&moves[afresh]);
        }
        EXPECT_FALSE(records[1].empty());
        EXPECT_TRUE(records[0] == records[1]);
        EXPECT_EQ(kinds[0], kinds[1]);
        EXPECT_EQ(moves[0], moves[1]);
    }
}

// Spots taken from the look-up of another point at the same place, and from the run before, give
// the records, kinds and node moves of runs that keep nothing from the runs before, in every mode:
// rings whose nodes hold the ends of two segments and of radial spurs exactly together;
// a node with two spurs starting in a row a little off the ring's ends, each near enough to be on
// the spot of the points next to it and not of those beyond (so the points there share no spot);
// and a node where a vertical segment, sorted among its kind far from the others' ends, is outside
// the window of some of them.
TEST_F(SnapCurvesTest, SpotsSharedAndTakenUpAreThoseOfFreshRuns) {
    std::vector<VectorRecordBytes> records[2];
    std::vector<int16_t> kinds[2];
    std::vector<std::pair<double, double>> moves[2];
    for (int afresh = 0; afresh < 2; ++afresh) {
        SCOPED_TRACE(afresh);
        SegmentTable.SegmentPointCount = 0;
        const std::vector<int> ring = Chain(200, 200, 60, 0, 360, 16);
        for (int n : {2, 9}) {
            const double x = SegmentTable.x[ring[size_t(n)] + 1], y = SegmentTable.y[ring[size_t(n)] + 1];
            Add(x, y, x + 30, y + 35);
            Add(x, y, x - 25, y + 40);
        }
        {
            // Two spurs in a row off the node, each on the spot of the points next to it only.
            const double x = SegmentTable.x[ring[5] + 1], y = SegmentTable.y[ring[5] + 1];
            Add(x + 0.07, y, x + 40, y - 20);
            Add(x + 0.14, y, x + 45, y + 10);
        }
        {
            // A ring whose bottom node has its two ends 0.07 apart, and a spur from 0.07 beside the
            // first up to a branch above the ring: the spur's end and the second ring end are on the
            // first's spot and not on each other's.
            const std::vector<int> split = Chain(900, 200, 50, 0, 360, 16);
            const double x = 900, y = 250;
            const int before = EndAt(split[11], x, y), after = EndAt(split[12], x, y);
            SegmentTable.x[before] = x + 0.07;
            SegmentTable.x[after] = x + 0.14;
            Add(x, 130, x, y);
            Add(x, 130, x + 20, 120);
        }
        const std::vector<int> arc = Chain(600, 300, 80, 10, 170, 12);
        // The vertical segment at the arc's fourth node is of kind 2, the others of 4, and between
        // them in the sorted order come 130 segments of kind 3 (260 positions, more than a window).
        const double nx = SegmentTable.x[arc[3] + 1], ny = SegmentTable.y[arc[3] + 1];
        const int vertical = Add(nx, ny, nx, ny + 50);
        Add(nx, ny, nx + 45, ny + 30);
        for (int i = 0; i < 130; ++i) {
            const int filler = Add(1500 + 3 * i, 100, 1500 + 3 * i + 2, 140);
            SegmentTable.kind[filler] = SegmentTable.kind[filler + 1] = 3;
        }
        SegmentTable.kind[vertical] = SegmentTable.kind[vertical + 1] = 2;
        Sort();
        const std::vector<int16_t> start = Kinds();
        MoveTables.NodeMoveCount = 0;
        for (int mode : {SnapRectangles, SnapCircles, SnapArcs, SnapCirclesAsArcs, 5, SnapArcs}) {
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            if (mode != SnapCircles && mode != SnapArcs)
                std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
            (afresh == 1 ? SnapCurvesAfresh : SnapCurves)(mode, 1, 0.5);
            for (const VectorRecord& r : Records())
                records[afresh].push_back(EncodeVectorRecord(r));
            const std::vector<int16_t> after = Kinds();
            kinds[afresh].insert(kinds[afresh].end(), after.begin(), after.end());
        }
        AppendNodeMoves(&moves[afresh]);
    }
    EXPECT_FALSE(records[1].empty());
    EXPECT_FALSE(moves[1].empty());
    EXPECT_TRUE(records[0] == records[1]);
    EXPECT_EQ(kinds[0], kinds[1]);
    EXPECT_EQ(moves[0], moves[1]);
}

// The chains the circle run takes up from the rectangle run (their class changes looked up by block
// of point numbers, their first ends worked out), the places found unmoved from the comparison with
// the run before and the class changes between runs found by blocks must give the records, kinds
// and node moves of runs that keep nothing from the runs before. The rectangle, circle and arc
// runs of a batch in turn, then the arc run again over the same places, on a table of several
// blocks of points: half rings with radial spurs (open chains with junctions, traced from each of
// their segments, kept by the rectangle run and taken up by the circle run); a ring with such spurs whose
// segment, dropped for the rectangle run, is live again for the circle run (the chains that read
// its ends must be traced again, and then write the ring, those that read only the other points of
// their blocks taken up); a ring the circle run writes; an open arc of segments lying alternately
// the other way round, each numbered before a dropped one (a take-up whose first ends are found
// wrongly makes those live); a lead onto a node where two arcs start,
// one curving either way; and a level lead whose branch lies on its line (side 0).
TEST_F(SnapCurvesTest, ChainsTakenUpByBlockGiveWhatFreshRunsGive) {
    VectorizationSettings.IdentifyCircle = 1;
    {
        std::vector<VectorRecordBytes> records[2];
        std::vector<int16_t> kinds[2];
        std::vector<std::pair<double, double>> moves[2];
        for (int plain = 0; plain < 2; ++plain) {
            SCOPED_TRACE(plain);
            SegmentTable.SegmentPointCount = 0;
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            MoveTables.NodeMoveCount = 0;
            std::vector<int> gapped;
            for (int i = 0; i < 6; ++i) {
                const double cx = 150 + 250 * i, cy = 200;
                const std::vector<int> half = Chain(cx, cy, 80, 0, i == 3 ? 360 : 180, i == 3 ? 16 : 10);
                for (int n : {2, 6}) {
                    const double x = SegmentTable.x[half[size_t(n)] + 1],
                                 y = SegmentTable.y[half[size_t(n)] + 1];
                    Add(x, y, x + (x - cx) * 0.4, y + (y - cy) * 0.4 + (n == 2 ? 3 : -3));
                }
                if (i == 3) gapped = half;
            }
            Chain(400, 600, 40, 0, 360, 16);
            // An open arc whose segments lie alternately the other way round (the chain steps onto
            // their second ends), each numbered just before a dropped segment.
            for (int i = 0; i < 8; ++i) {
                const double a = (200.0 + 17.5 * i) * kPi / 180.0, b = (200.0 + 17.5 * (i + 1)) * kPi / 180.0;
                const double ax = 1200 + 100 * std::cos(a), ay = 900 - 100 * std::sin(a);
                const double bx = 1200 + 100 * std::cos(b), by = 900 - 100 * std::sin(b);
                if (i % 2 == 0)
                    Add(ax, ay, bx, by);
                else
                    Add(bx, by, ax, ay);
                const int lone = Add(1100 + 40 * i, 1100, 1110 + 40 * i, 1110);
                SegmentTable.kind[lone] = SegmentTable.kind[lone + 1] = SegmentKindDropped;
            }
            const int lead = Add(900, 540, 900, 600);
            Chain(820, 600, 80, 0, -60, 4);
            Chain(980, 600, 80, 180, 240, 4);
            Add(1340, 660, 1400, 660);
            Add(1340, 660, 1340, 720);
            Add(1400, 660, 1460, 660);
            Add(1400, 660, 1430, 700);
            Add(1400, 660, 1370, 700);
            (void)lead;
            Sort();
            const std::vector<int16_t> start = Kinds();
            const int dropped = gapped[4];
            SegmentTable.kind[dropped] = SegmentTable.kind[dropped + 1] = SegmentKindDropped;
            const auto note = [&]() {
                const std::vector<int16_t> after = Kinds();
                kinds[plain].insert(kinds[plain].end(), after.begin(), after.end());
            };
            const auto snap = plain == 1 ? SnapCurvesAfresh : SnapCurves;
            snap(SnapRectangles, 1, 0.5);
            note();
            SegmentTable.kind[dropped] = SegmentTable.kind[dropped + 1] = 4;
            snap(SnapCircles, 1, 0.5);
            note();
            snap(SnapArcs, 1, 0.5);
            note();
            std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
            snap(SnapArcs, 1, 0.5);
            note();
            for (const VectorRecord& r : Records())
                records[plain].push_back(EncodeVectorRecord(r));
            AppendNodeMoves(&moves[plain]);
        }
        EXPECT_GE(records[1].size(), 10u);
        EXPECT_FALSE(moves[1].empty());
        EXPECT_TRUE(records[0] == records[1]);
        EXPECT_EQ(kinds[0], kinds[1]);
        EXPECT_EQ(moves[0], moves[1]);
    }
}

// A chain the rectangle run kept is traced again by the circle run when a point it read changed
// class, even when that is the only change since the chain (the clock moved by the two ends of one
// segment): a ring one of whose segments is dropped for the rectangle run (an open chain, kept) and
// live again for the circle run, which must close it and write the circle, as a run that keeps
// nothing from the runs before does.
TEST_F(SnapCurvesTest, ATakeUpSeesTheOnlyClassChangeSinceItsChain) {
    VectorizationSettings.IdentifyCircle = 1;
    std::vector<VectorRecordBytes> records[2];
    std::vector<int16_t> kinds[2];
    for (int afresh = 0; afresh < 2; ++afresh) {
        SCOPED_TRACE(afresh);
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        MoveTables.NodeMoveCount = 0;
        const std::vector<int> ring = Chain(300, 300, 60, 0, 360, 16);
        Sort();
        const int gap = ring[5];
        SegmentTable.kind[gap] = SegmentTable.kind[gap + 1] = SegmentKindDropped;
        SnapCurves(SnapRectangles, 1, 0.5);
        EXPECT_EQ(VectorStore.VectorRecordCount, 0);
        SegmentTable.kind[gap] = SegmentTable.kind[gap + 1] = 4;
        (afresh == 1 ? SnapCurvesAfresh : SnapCurves)(SnapCircles, 1, 0.5);
        const std::vector<VectorRecord> written = Records();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].type, kVectorCircle);
        records[afresh].push_back(EncodeVectorRecord(written[0]));
        kinds[afresh] = Kinds();
    }
    EXPECT_TRUE(records[0] == records[1]);
    EXPECT_EQ(kinds[0], kinds[1]);
}

// The spot index of the run before, taking the places of the points node moves changed, and the
// spots found again only where a moved point left or joins one (or, where the moves break the rows'
// order, every spot within a window of a moved point) must give the arc run the records, kinds and
// node moves of an index built anew: the circle run over rings and arcs with spurs, then, in the
// same sorted order, a spur's free end moved onto a node of an arc (the node gains a branch), one
// end of another arc's node moved off it along its row (the node loses a point), and a third arc's
// inner node with its spur moved along its row by a third of a pixel (the rows still rise) or three
// rows down (they no longer do, and a walk across a node split over two rows is cut).
TEST_F(SnapCurvesTest, ArcRunsOverMovedNodesFindTheSpotsAnIndexBuiltAnewFinds) {
    struct Case {
        const char* name;
        double along, down; // the inner node's move
    };
    const Case cases[] = {
        {"along its row", 0.33, 0.0},
        {"rows down", 0.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VectorRecordBytes> records[2];
        std::vector<int16_t> kinds[2];
        std::vector<std::pair<double, double>> moves[2];
        for (int plain = 0; plain < 2; ++plain) {
            SCOPED_TRACE(plain);
            SegmentTable.SegmentPointCount = 0;
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            MoveTables.NodeMoveCount = 0;
            Chain(200, 200, 60, 0, 360, 16);
            const std::vector<int> first = Chain(500, 250, 90, 10, 170, 12);
            const std::vector<int> second = Chain(850, 250, 90, 20, 160, 10);
            const std::vector<int> third = Chain(1200, 250, 90, 30, 150, 9);
            // A spur whose free end lies half a pixel off the first arc's fifth node, in its row.
            const double nx = SegmentTable.x[first[4] + 1], ny = SegmentTable.y[first[4] + 1];
            const int spur = Add(nx + 0.5, ny, nx + 60, ny - 60);
            const double mx = SegmentTable.x[second[5] + 1], my = SegmentTable.y[second[5] + 1];
            Add(mx, my, mx + 30, my - 50);
            // An arc whose top node's two ends lie 0.06 apart across the rounding of rows 400 and
            // 401, so that a walk from either passes the point between them in the order: the
            // upper end of a segment in row 400 to its right, which moves with the inner node.
            const std::vector<int> straddle = Chain(300, 500, 99.5, 60, 120, 6);
            const int above = EndAt(straddle[2], 300, 400.5), below = EndAt(straddle[3], 300, 400.5);
            ASSERT_TRUE(above != 0 && below != 0);
            SegmentTable.y[above] = 400.47;
            SegmentTable.y[below] = 400.53;
            const int between = Add(350, 400.2, 380, 470);
            Sort();
            const std::vector<int16_t> start = Kinds();
            SnapCurves(SnapCircles, 1, 0.5);
            ASSERT_EQ(VectorStore.VectorRecordCount, 1); // the ring
            const int free = EndAt(spur, nx + 0.5, ny);
            ASSERT_NE(free, 0);
            SegmentTable.x[free] = nx;
            SegmentTable.y[free] = ny;
            for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                if (std::hypot(SegmentTable.x[p] - mx, SegmentTable.y[p] - my) < 0.1) {
                    SegmentTable.x[p] += c.along;
                    SegmentTable.y[p] += c.down;
                }
            SegmentTable.x[between] += c.along;
            SegmentTable.y[between] += c.down;
            const double tx = SegmentTable.x[third[3] + 1], ty = SegmentTable.y[third[3] + 1];
            for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                if (p != spur && std::hypot(SegmentTable.x[p] - tx, SegmentTable.y[p] - ty) < 0.1) {
                    SegmentTable.x[p] += 2.0;
                    break;
                }
            std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
            (plain == 1 ? SnapCurvesAfresh : SnapCurves)(SnapArcs, 1, 0.5);
            for (const VectorRecord& r : Records())
                records[plain].push_back(EncodeVectorRecord(r));
            kinds[plain] = Kinds();
            AppendNodeMoves(&moves[plain]);
        }
        EXPECT_GE(records[1].size(), 8u);
        EXPECT_FALSE(moves[1].empty());
        EXPECT_TRUE(records[0] == records[1]);
        EXPECT_EQ(kinds[0], kinds[1]);
        EXPECT_EQ(moves[0], moves[1]);
    }
}

// The circle runs write the round closed chains and only those, whether the measures of one pass
// over a chain or its passes per side rule it out: in the three circle modes and at two deviations
// (the larger lets more chains pass the first measures), over rings with and without a radial spur
// (whose end moves onto the circle), a ring below the least radius, a square, a regular hexagon
// (its sides' middles lie off the circle by a little more than the smaller deviation), a flat ring
// whose points all lie within the larger deviation of their mean radius (round by the first
// measures, too little square by the full ones) and two rings meeting at one node (junction
// segments). Each mode leaves the kinds and node moves of the others.
TEST_F(SnapCurvesTest, TheCircleRunsWriteTheRoundClosedChainsOnly) {
    const auto ring = [](double cx, double cy, double rx, double ry, int count) {
        for (int i = 0; i < count; ++i) {
            const double a = 2 * kPi * i / count, b = 2 * kPi * (i + 1) / count;
            Add(cx + rx * std::cos(a), cy + ry * std::sin(a), cx + rx * std::cos(b), cy + ry * std::sin(b));
        }
    };
    for (const double deviation : {1.0, 10.0}) {
        SCOPED_TRACE(deviation);
        VectorizationSettings.DeviationFactor = deviation;
        SegmentTable.SegmentPointCount = 0;
        const std::vector<int> spurred = Chain(100, 100, 30, 0, 360, 12);
        const double x = SegmentTable.x[spurred[2] + 1], y = SegmentTable.y[spurred[2] + 1];
        Add(x, y, x + (x - 100), y + (y - 100));
        Chain(250, 100, 45, 0, 360, 20);
        Chain(350, 100, 3, 0, 360, 8);
        ring(450, 100, 40, 40, 4);
        ring(600, 100, 60, 60, 6);
        ring(800, 100, 55, 44, 24);
        Chain(1000, 100, 40, 0, 360, 12);
        Chain(1080, 100, 40, 180, 540, 12);
        Sort();
        const std::vector<int16_t> start = Kinds();
        std::vector<int16_t> kinds[3];
        std::vector<std::pair<double, double>> moves[3];
        const int modes[] = {SnapCircles, SnapCirclesAsArcs, SnapCirclesAsCurves};
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(modes[m]);
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            MoveTables.NodeMoveCount = 0;
            std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
            SnapCurves(modes[m], 1, 0.5);
            kinds[m] = Kinds();
            AppendNodeMoves(&moves[m]);
            // The centres of the circles written: the rings, the two meeting at a node, and the
            // hexagon at the larger deviation.
            std::vector<long> centres;
            const std::vector<VectorRecord> records = Records();
            const size_t perCircle = m == 0 ? 1 : m == 1 ? 4 : 8;
            for (size_t i = 0; i < records.size(); i += perCircle) {
                const VectorRecord& r = records[i];
                ASSERT_EQ(r.part, 1);
                // A circle's box; an arc's centre; the first quarter's start, at the top.
                const double cx = m == 0 ? (r.x1 + r.x2) / 2.0 : r.x1;
                centres.push_back(std::lround(cx - 0.5));
            }
            std::sort(centres.begin(), centres.end());
            const std::vector<long> expected = deviation > 5.0 ? std::vector<long>{100, 250, 600, 1000, 1080}
                                                               : std::vector<long>{100, 250, 1000, 1080};
            EXPECT_EQ(centres, expected);
            EXPECT_EQ(records.size(), expected.size() * perCircle);
        }
        // The spur's end onto its circle, and where two rings meet, the ends of the second at the
        // node onto the first.
        ASSERT_EQ(moves[0].size(), 2u);
        int onSpurred = 0, atMeeting = 0;
        for (const auto& [x, y] : moves[0]) {
            onSpurred += std::fabs(std::hypot(x - 100, y - 100) - 30.0) < 0.5 ? 1 : 0;
            atMeeting += std::hypot(x - 1040, y - 100) < 0.5 ? 1 : 0;
        }
        EXPECT_EQ(onSpurred, 1);
        EXPECT_EQ(atMeeting, 1);
        EXPECT_EQ(moves[1], moves[0]);
        EXPECT_EQ(moves[2], moves[0]);
        EXPECT_EQ(kinds[1], kinds[0]);
        EXPECT_EQ(kinds[2], kinds[0]);
    }
}

// The positions and starts a run takes up from the run before over the same sorted order, with the
// places laid out again only where a point moved, must give the records, kinds and node moves of
// runs that keep nothing from the runs before: the rectangle, circle and arc runs of a batch over rings
// and arcs with spurs; an arc run after a spur's free end moved onto an arc's node, and one after
// another spur's end moved down off its node within the row (the same order, other places); the arc
// run again over the same places; one after a node moved a row down and the table was sorted again
// (another order); and a circle run over the table with one segment more.
TEST_F(SnapCurvesTest, OrderTakenUpFromTheRunBeforeIsTheOrderOfFreshRuns) {
    std::vector<VectorRecordBytes> records[2];
    std::vector<int16_t> kinds[2];
    std::vector<std::pair<double, double>> moves[2];
    VectorizationSettings.IdentifyCircle = 1;
    for (int afresh = 0; afresh < 2; ++afresh) {
        SCOPED_TRACE(afresh);
        SegmentTable.SegmentPointCount = 0;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        MoveTables.NodeMoveCount = 0;
        const auto note = [&]() {
            const std::vector<int16_t> after = Kinds();
            kinds[afresh].insert(kinds[afresh].end(), after.begin(), after.end());
            AppendNodeMoves(&moves[afresh]);
            MoveTables.NodeMoveCount = 0;
        };
        const std::vector<int> ring = Chain(200, 200, 60, 0, 360, 16);
        const double rx = SegmentTable.x[ring[3] + 1], ry = SegmentTable.y[ring[3] + 1];
        Add(rx, ry, rx + 40, ry - 30);
        const std::vector<int> first = Chain(500, 250, 90, 10, 170, 12);
        const std::vector<int> second = Chain(850, 250, 90, 20, 160, 10);
        const double nx = SegmentTable.x[first[4] + 1], ny = SegmentTable.y[first[4] + 1];
        const int spur = Add(nx + 0.5, ny, nx + 60, ny - 60);
        const double mx = SegmentTable.x[second[5] + 1], my = SegmentTable.y[second[5] + 1];
        const int other = Add(mx, my, mx + 30, my - 50);
        Sort();
        const std::vector<int16_t> start = Kinds();
        const auto snap = afresh == 1 ? SnapCurvesAfresh : SnapCurves;
        snap(SnapRectangles, 1, 0.5);
        note();
        snap(SnapCircles, 1, 0.5);
        note();
        // The same order, other places: the spur's free end onto the node; then the other spur's
        // end off its node, down within the row.
        const int free = EndAt(spur, nx + 0.5, ny), off = EndAt(other, mx, my);
        ASSERT_TRUE(free != 0 && off != 0);
        SegmentTable.x[free] = nx;
        std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
        snap(SnapArcs, 1, 0.5);
        note();
        SegmentTable.y[off] += 0.3;
        std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
        snap(SnapArcs, 1, 0.5);
        note();
        std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
        snap(SnapArcs, 1, 0.5);
        note();
        // Another order: the node a row down, sorted again.
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
            if (std::hypot(SegmentTable.x[p] - mx, SegmentTable.y[p] - my) < 0.1) SegmentTable.y[p] += 1.0;
        std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
        Sort();
        snap(SnapArcs, 1, 0.5);
        note();
        Add(1400, 200, 1460, 260);
        Sort();
        std::copy(start.begin(), start.end(), SegmentTable.kind + 1);
        snap(SnapCircles, 1, 0.5);
        note();
        for (const VectorRecord& r : Records())
            records[afresh].push_back(EncodeVectorRecord(r));
    }
    EXPECT_GE(records[1].size(), 10u);
    EXPECT_FALSE(moves[1].empty());
    EXPECT_TRUE(records[0] == records[1]);
    EXPECT_EQ(kinds[0], kinds[1]);
    EXPECT_EQ(moves[0], moves[1]);
}

} // namespace
