// Combining collinear segments: drawn skeletons, chains of pieces, bends, branch points and the
// full chain list.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "core/geometry/state.h"
#include "vectorize/optimiser/combine_segments.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/tracking/move_tables.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using CombineTest = VectorizeFixture;

void Flush() {
    SegmentTable.SegmentFlushRequested = 1;
    OptimizeVectors(0, 0, 0, 0);
}

bool Same(const LineD& got, const LineD& want) {
    auto at = [](double x, double y, double wx, double wy) { return std::hypot(x - wx, y - wy) <= 0.01; };
    return (at(got.x1, got.y1, want.x1, want.y1) && at(got.x2, got.y2, want.x2, want.y2)) ||
           (at(got.x1, got.y1, want.x2, want.y2) && at(got.x2, got.y2, want.x1, want.y1));
}

::testing::AssertionResult HasLine(const std::vector<LineD>& lines, LineD want) {
    for (const LineD& l : lines)
        if (Same(l, want)) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "no record " << want.x1 << "," << want.y1 << " - " << want.x2 << "," << want.y2 << " among";
    for (const LineD& l : lines)
        failure << " (" << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2 << ")";
    return failure;
}

// What a fast way left in the table against what the plain way left: places bit for bit (so a -0
// for a 0 counts), kinds, and where asked the arrow types and the kept measures.
enum TableParts { kPlacesAndKinds = 0, kArrowTypes = 1, kMeasures = 2 };
::testing::AssertionResult SameTable(const SegmentTableState& got, const SegmentTableState& want, int n,
                                     int parts = kPlacesAndKinds) {
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int p = 1; p <= n; ++p) {
        const char* what = !same(got.x[p], want.x[p])                                       ? "x"
                           : !same(got.y[p], want.y[p])                                     ? "y"
                           : got.kind[p] != want.kind[p]                                    ? "kind"
                           : (parts & kArrowTypes) && got.arrowType[p] != want.arrowType[p] ? "arrow type"
                           : (parts & kMeasures) && !same(got.angle[p], want.angle[p])      ? "angle"
                           : (parts & kMeasures) && !same(got.length[p], want.length[p])    ? "length"
                                                                                            : nullptr;
        if (what)
            return ::testing::AssertionFailure()
                   << "point " << p << "'s " << what << " differs: (" << got.x[p] << ", " << got.y[p]
                   << ") kind " << int(got.kind[p]) << " against (" << want.x[p] << ", " << want.y[p]
                   << ") kind " << int(want.kind[p]);
    }
    return ::testing::AssertionSuccess();
}

// Skeletons of the usual junctions: the collinear pieces that tracking splits at a junction are
// one line again; split at the junction again unless Connect Thro Nodes keeps them whole.
TEST_F(CombineTest, DrawnJunctionsGiveOneRecordPerLine) {
    struct Case {
        const char* name;
        std::vector<LineD> lines;
        int connect;
        int records;
    };
    const std::vector<Case> cases = {
        {"L", {{20, 20, 20, 100}, {20, 100, 100, 100}}, 0, 2},
        {"L", {{20, 20, 20, 100}, {20, 100, 100, 100}}, 1, 2},
        {"T", {{20, 20, 100, 20}, {60, 20, 60, 100}}, 0, 3},
        {"T", {{20, 20, 100, 20}, {60, 20, 60, 100}}, 1, 2},
        {"cross", {{10, 60, 110, 60}, {60, 10, 60, 110}}, 0, 4},
        {"cross", {{10, 60, 110, 60}, {60, 10, 60, 110}}, 1, 2},
        {"slanted cross", {{10, 20, 110, 100}, {10, 100, 110, 20}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.connect ? " connected" : " split"));
        ResetAll();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        expected.clear();
        Make(120, 120);
        VectorizationSettings.ConnectThroNodes = c.connect;
        for (const LineD& l : c.lines)
            Line(int(l.x1), int(l.y1), int(l.x2), int(l.y2));
        Track();
        EXPECT_EQ(VectorStore.VectorRecordCount, c.records);
        EXPECT_TRUE(MatchesExpected());
        for (const VectorRecord& r : Records())
            EXPECT_EQ(r.type, kVectorLine);
    }
}

TEST_F(CombineTest, ManyShortCollinearPiecesBecomeOne) {
    Make(400, 200);
    // Horizontal pieces end to end.
    for (int i = 0; i < 60; ++i)
        OptimizeVectors(10 + 5 * i, 20, 15 + 5 * i, 20);
    Flush();
    ASSERT_EQ(VectorStore.VectorRecordCount, 1);
    EXPECT_TRUE(HasLine(RecordLines(), {10, 20, 310, 20}));

    // A shallow slope made of whole-pixel steps: every junction lies within the deviation.
    auto y = [](int i) { return 100 + int(std::lround(0.4 * i)); };
    for (int i = 0; i < 60; ++i)
        OptimizeVectors(10 + 5 * i, y(i), 15 + 5 * i, y(i + 1));
    Flush();
    ASSERT_EQ(VectorStore.VectorRecordCount, 2);
    EXPECT_TRUE(HasLine(RecordLines(), {10, 100, 310, double(y(60))}));
}

// Tracking hands a path longer than its step table on in pieces; they are one line again.
TEST_F(CombineTest, TrackedPiecesOfALongLineAreOneRecord) {
    Make(4300, 12);
    Line(5, 6, 4290, 6);
    Track();
    ASSERT_EQ(VectorStore.VectorRecordCount, 1);
    EXPECT_TRUE(MatchesExpected());
}

// A bend is merged only within the 34 degree tolerance, and then only when the common point
// stays within the deviation of the line joining the outer ends.
TEST_F(CombineTest, BendsAreMergedOnlyWhenBothLimitsHold) {
    Make(300, 300);
    VectorizationSettings.ConnectThroNodes = 0;
    struct Case {
        const char* name;
        int x2, y2; // the far end of the second segment, which starts at 150,150
        bool merged;
    };
    const Case cases[] = {
        {"31 degrees, junction 2.0 off the line", 151, 154, true},
        {"31 degrees, junction 13.9 off the line", 160, 190, false},
        {"45 degrees, junction 1.4 off the line", 150, 152, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = VectorStore.VectorRecordCount;
        OptimizeVectors(100, 100, 150, 150);
        OptimizeVectors(150, 150, c.x2, c.y2);
        Flush();
        const std::vector<LineD> lines = RecordLines();
        const std::vector<LineD> batch(lines.begin() + before, lines.end());
        if (c.merged) {
            ASSERT_EQ(batch.size(), 1u);
            EXPECT_TRUE(HasLine(batch, {100, 100, double(c.x2), double(c.y2)}));
        } else {
            EXPECT_EQ(batch.size(), 2u);
        }
    }
}

// A chain with a slight kink at a T-junction: the split puts the junction on the straight line
// and the branch end follows it; Connect Thro Nodes keeps the chain whole and moves the branch.
TEST_F(CombineTest, BranchEndsFollowTheStraightenedChain) {
    Make(200, 200);
    for (int connect : {0, 1}) {
        SCOPED_TRACE(connect);
        ResetSegmentOptimiser();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorStore.VectorRecordCount = 0;
        VectorizationSettings.ConnectThroNodes = connect;
        OptimizeVectors(50, 10, 51, 60);
        OptimizeVectors(51, 60, 50, 110);
        OptimizeVectors(51, 60, 120, 60);
        Flush();
        const std::vector<LineD> lines = RecordLines();
        EXPECT_TRUE(HasLine(lines, {50, 60, 120, 60}));
        if (connect == 0) {
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_TRUE(HasLine(lines, {50, 10, 50, 60}));
            EXPECT_TRUE(HasLine(lines, {50, 60, 50, 110}));
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_TRUE(HasLine(lines, {50, 10, 50, 110}));
        }
    }
}

// Segments sorted so that each line's middle piece is met first start two chains per line; the
// 2001st chain of the call is refused with the box, and the chains are not split again.
TEST_F(CombineTest, TheChainListHolds2000Chains) {
    Make(100, 100);
    SegmentTableState& t = SegmentTable;
    const int lines = 1001;
    int p = 1;
    auto put = [&](int point, double x, double y) {
        t.x[point] = x;
        t.y[point] = y;
        t.pointNumber[point] = int16_t(point);
        t.kind[point] = 0;
        t.dashType[point] = t.arrowType[point] = t.swapped[point] = 0;
    };
    std::vector<int> order;
    for (int i = 0; i < lines; ++i) {
        const double x = 3.0 * i;
        const int b = p, a = p + 2, c = p + 4;
        put(b, x, 0), put(b + 1, x, 10);
        put(a, x, 10), put(a + 1, x, 20);
        put(c, x, 20), put(c + 1, x, 30);
        for (int q : {a, a + 1, c, c + 1, b, b + 1})
            order.push_back(q);
        p += 6;
    }
    t.SegmentPointCount = p - 1;
    for (int q = 1; q < p; q += 2) {
        t.length[q] = t.length[q + 1] = 10.0;
        t.angle[q] = t.angle[q + 1] = -90.0;
    }
    for (size_t s = 0; s < order.size(); ++s)
        PointSort.SortIndexArray[s + 1] = order[s];

    CombineVectors(0, 2.2, 0, 34.0, 0);

    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, "Array Error");
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "ResultantCombinedVectorsCount > 2000");
    // Lines 0..999 gave two chains each: b and a absorbed, c carries the line.
    for (int i : {0, 999}) {
        const int b = 1 + 6 * i, a = b + 2, c = b + 4;
        EXPECT_EQ(t.kind[a], SegmentKindAbsorbed) << i;
        EXPECT_EQ(t.kind[b], SegmentKindAbsorbed) << i;
        EXPECT_EQ(t.kind[c], 0) << i;
        EXPECT_EQ(t.y[c], 0.0) << i;
    }
    // Line 1000 would have started the 2001st chain: nothing of it is merged.
    const int b = 1 + 6 * 1000;
    EXPECT_EQ(t.kind[b + 2], 0);
    EXPECT_EQ(t.kind[b], 0);
    EXPECT_EQ(t.y[b + 4], 20.0);
}

} // namespace

namespace {

// Fills the table with these segments (upper end first) of the given kinds, measured and
// sorted as the optimiser leaves them for a pass.
void FillTable(const std::vector<LineD>& segments, const std::vector<int16_t>& kinds) {
    SegmentTableState& t = SegmentTable;
    int p = 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        LineD s = segments[i];
        if (s.y1 > s.y2 || (s.y1 == s.y2 && s.x1 > s.x2)) s = {s.x2, s.y2, s.x1, s.y1};
        for (int q : {p, p + 1}) {
            t.x[q] = q == p ? s.x1 : s.x2;
            t.y[q] = q == p ? s.y1 : s.y2;
            t.pointNumber[q] = int16_t(q);
            t.kind[q] = kinds[i];
            t.length[q] = std::hypot(s.x1 - s.x2, s.y1 - s.y2);
            t.angle[q] = std::atan2(s.y1 - s.y2, s.x1 - s.x2) * 57.29577951;
            t.dashType[q] = t.arrowType[q] = t.swapped[q] = 0;
        }
        p += 2;
    }
    t.SegmentPointCount = p - 1;
    ASSERT_EQ(SortPointsByRasterOrder(t.SegmentPointCount, t.y, t.x), 0);
}

LineD SegmentAt(int k) {
    const int p = 2 * k + 1;
    return {SegmentTable.x[p], SegmentTable.y[p], SegmentTable.x[p + 1], SegmentTable.y[p + 1]};
}

// Mode 1: a segment one pixel off vertical is made vertical at the mean x, and the end of the
// segment that met it follows through the node moves.
TEST_F(CombineTest, NearlyVerticalSegmentsAreMadeVertical) {
    FillTable({{50, 10, 51, 40}, {51, 40, 80, 40}}, {0, 1});
    CombineVectors(0, 2.5, 1, 8.0, 0);
    EXPECT_TRUE(Same(SegmentAt(0), {50.5, 10, 50.5, 40}));
    EXPECT_TRUE(Same(SegmentAt(1), {50.5, 40, 80, 40}));
    EXPECT_EQ(MoveTables.NodeMoveCount, 0);

    // A chain of two such pieces becomes one vertical segment.
    FillTable({{50, 10, 51, 30}, {51, 30, 52, 50}}, {0, 0});
    CombineVectors(0, 2.5, 1, 8.0, 0);
    EXPECT_EQ(SegmentTable.kind[1], SegmentKindAbsorbed);
    EXPECT_TRUE(Same(SegmentAt(1), {51, 10, 51, 50}));

    // Too far off vertical for the tolerance: unchanged.
    FillTable({{50, 10, 60, 40}}, {0});
    CombineVectors(0, 2.5, 1, 8.0, 0);
    EXPECT_TRUE(Same(SegmentAt(0), {50, 10, 60, 40}));
}

// Mode 1: an end lying on the place an earlier straightening moved an end away from keeps its
// segment as it is (the node has moved already); the segment's other end is left alone too, while
// one meeting no moved place is straightened.
TEST_F(CombineTest, ASegmentMeetingAnEndMovedEarlierInTheCallStaysUnstraightened) {
    // Too far off one another's line to merge at a deviation of half a pixel. The third is
    // straightened between the first and the second, moving an end away from the same pixel as
    // the first did (51.5, 40.5), which must not hide the first one's place.
    FillTable({{50, 10, 51, 40}, {51, 40, 50, 70}, {52, 20, 51.5, 40.5}, {90, 10, 91, 40}}, {0, 0, 0, 0});
    CombineVectors(0, 0.5, 1, 8.0, 0);
    EXPECT_TRUE(Same(SegmentAt(0), {50.5, 10, 50.5, 40}));
    EXPECT_TRUE(Same(SegmentAt(1), {50.5, 40, 50, 70})); // its upper end follows the node moved
    EXPECT_TRUE(Same(SegmentAt(2), {51.75, 20, 51.75, 40.5}));
    EXPECT_TRUE(Same(SegmentAt(3), {90.5, 10, 90.5, 40}));
}

// Mode 1: ends lying in pixels 32 and 128 columns or rows from the places an earlier straightening
// moved ends away from (pixels whose sources the table keeps in one list) are straightened as
// ends meeting no moved place are.
TEST_F(CombineTest, EndsInPixelsSharingAMovedPlacesListAreStraightened) {
    FillTable({{50, 10, 51, 40}, {83, 40, 84, 70}, {82, 42, 81, 72}, {178, 10, 179, 40}, {51, 168, 52, 198}},
              {0, 0, 0, 0, 0});
    CombineVectors(0, 0.5, 1, 8.0, 0);
    EXPECT_TRUE(Same(SegmentAt(0), {50.5, 10, 50.5, 40}));
    EXPECT_TRUE(Same(SegmentAt(1), {83.5, 40, 83.5, 70}));
    EXPECT_TRUE(Same(SegmentAt(2), {81.5, 42, 81.5, 72}));
    EXPECT_TRUE(Same(SegmentAt(3), {178.5, 10, 178.5, 40}));
    EXPECT_TRUE(Same(SegmentAt(4), {51.5, 168, 51.5, 198}));
}

// Modes 2 to 7 turn a segment about its middle onto the reference direction when its ends move
// by at most the deviation plus one pixel.
TEST_F(CombineTest, SegmentsNearAReferenceAngleAreTurnedOntoIt) {
    struct Case {
        LineD segment;
        int mode;
        bool turned;
        double angle;
    };
    const Case cases[] = {
        {{140, 100, 100, 139}, 3, true, -45.0},  // -44.3 degrees
        {{100, 100, 140, 139}, 6, true, -135.0}, // -135.7 degrees
        {{100, 100, 123, 140}, 5, true, -120.0}, // -119.9 degrees
        {{140, 100, 100, 139}, 4, false, 0.0},   // outside mode 4's tolerance
        {{300, 100, 100, 256}, 3, false, 0.0},   // -38 degrees: the ends would move too far
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FillTable({c.segment}, {0});
        const double length = SegmentTable.length[1];
        const LineD before = SegmentAt(0);
        CombineVectors(0, 2.2, c.mode, 8.0, 0);
        const LineD after = SegmentAt(0);
        if (c.turned) {
            EXPECT_NEAR(SegmentTable.angle[1], c.angle, 1e-9);
            EXPECT_NEAR(std::hypot(after.x1 - after.x2, after.y1 - after.y2), length, 1e-9);
            EXPECT_NEAR((after.x1 + after.x2) / 2, (before.x1 + before.x2) / 2, 1e-9);
        } else {
            EXPECT_TRUE(Same(after, before));
        }
    }
}

} // namespace

namespace {

// Junctions crowded with branch ends: a full junction list ends the call silently, and the
// chains merged so far stay merged, unsplit.
TEST_F(CombineTest, AFullJunctionListEndsTheCallWithoutAMessage) {
    auto crowded = [](int locations) {
        std::vector<LineD> segments;
        std::vector<int16_t> kinds;
        for (int i = 0; i < locations; ++i) {
            const double x = 3.0 * i;
            segments.push_back({x, 0, x, 10});
            segments.push_back({x, 10, x, 20});
            kinds.insert(kinds.end(), {0, 0});
            for (int b = 0; b < 10; ++b) {
                segments.push_back({x, 10, x, 10}); // a branch of its own kind at the junction
                kinds.push_back(1);
            }
        }
        FillTable(segments, kinds);
    };
    crowded(1);
    CombineVectors(0, 2.2, 0, 34.0, 0);
    EXPECT_EQ(SegmentTable.kind[1], 0); // split again at its branches
    EXPECT_EQ(SegmentTable.kind[3], 0);

    crowded(333);
    CombineVectors(0, 2.2, 0, 34.0, 0);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(SegmentTable.kind[1], SegmentKindAbsorbed); // merged, never split
    EXPECT_EQ(SegmentTable.y[3], 0.0);
    const int last = 1 + 24 * 332;
    EXPECT_EQ(SegmentTable.kind[last], 0); // never reached
    EXPECT_EQ(SegmentTable.y[last + 2], 10.0);
}

// Connect Thro Nodes carries the arrowheads of the pieces onto the merged segment.
TEST_F(CombineTest, ArrowheadsOfConnectedPiecesJoin) {
    struct Case {
        uint8_t first, second, merged;
    };
    const Case cases[] = {{7, 8, 9}, {7, 0, 7}, {0, 8, 8}, {0, 0, 0}};
    for (const Case& c : cases) {
        FillTable({{50, 10, 51, 40}, {51, 40, 52, 70}}, {0, 0});
        SegmentTable.arrowType[1] = SegmentTable.arrowType[2] = c.first;
        SegmentTable.arrowType[3] = SegmentTable.arrowType[4] = c.second;
        CombineVectors(0, 0.2, 0, 1.0, 1);
        EXPECT_EQ(SegmentTable.kind[1], SegmentKindAbsorbed);
        EXPECT_EQ(SegmentTable.arrowType[3], c.merged);
        EXPECT_EQ(SegmentTable.arrowType[4], c.merged);
        EXPECT_EQ(SegmentTable.arrowType[1], 0);
    }
    // An arrowhead at the junction stops the merge of a plain piece.
    FillTable({{50, 10, 51, 40}, {51, 40, 52, 70}}, {0, 0});
    SegmentTable.arrowType[1] = SegmentTable.arrowType[2] = 8;
    CombineVectors(0, 0.2, 0, 1.0, 1);
    EXPECT_EQ(SegmentTable.kind[1], 0);
}

} // namespace

namespace {

// A drawn network for comparing the look-ups: nodes on a jittered lattice joined across, down
// and on slants near 30, 45, 60, 120, 135 and 150 degrees, each join drawn as two to four nearly
// collinear pieces, with short spurs and a few segments of another kind at the nodes, so that
// chains merge, split at branches, and lone segments straighten next to busy ends.
void DrawNetwork(unsigned seed) {
    std::mt19937 random(seed);
    auto jitter = [&](double spread) { return double(int(random() % 5) - 2) * spread; };
    const int side = 9;
    double nx[side][side], ny[side][side];
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            nx[i][j] = 20.0 + 24.0 * i + jitter(0.5);
            ny[i][j] = 20.0 + 24.0 * j + jitter(0.5);
        }
    std::vector<LineD> segments;
    std::vector<int16_t> kinds;
    auto join = [&](double x1, double y1, double x2, double y2) {
        const int pieces = 2 + int(random() % 3);
        double px = x1, py = y1;
        for (int k = 1; k <= pieces; ++k) {
            const double f = double(k) / pieces;
            double qx = x1 + (x2 - x1) * f, qy = y1 + (y2 - y1) * f;
            if (k < pieces) qx += jitter(0.25), qy += jitter(0.25);
            segments.push_back({px, py, qx, qy});
            kinds.push_back(random() % 23 == 0 ? 1 : 0);
            px = qx, py = qy;
        }
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            if (i + 1 < side && random() % 4 != 0) join(nx[i][j], ny[i][j], nx[i + 1][j], ny[i + 1][j]);
            if (j + 1 < side && random() % 4 != 0) join(nx[i][j], ny[i][j], nx[i][j + 1], ny[i][j + 1]);
            const double slant[][2] = {{20.8, 12.0},  {16.9, 16.9},  {12.0, 20.8},
                                       {-12.0, 20.8}, {-16.9, 16.9}, {-20.8, 12.0}};
            for (int more = 0; more == 0 || (more == 1 && random() % 2 == 0); ++more) {
                const double* d = slant[random() % 6];
                join(nx[i][j], ny[i][j], nx[i][j] + d[0] + jitter(0.5), ny[i][j] + d[1] + jitter(0.5));
            }
            if (random() % 5 == 0) {
                segments.push_back({nx[i][j], ny[i][j], nx[i][j] + 2.0, ny[i][j] - 3.0});
                kinds.push_back(0);
            }
        }
    FillTable(segments, kinds);
}

// What one call left: the table, its order and the kept measures of its segments.
struct CallResult {
    std::unique_ptr<SegmentTableState> table = std::make_unique<SegmentTableState>(SegmentTable);
    std::vector<int> order = std::vector<int>(PointSort.SortIndexArray + 1,
                                              PointSort.SortIndexArray + SegmentTable.SegmentPointCount + 1);
};

// Every measure kept for a segment as its ends now lie is the library's, to the bit: the angle
// atan2(dy, dx) in degrees and the length hypot(dx, dy). Gives how many segments had both kept.
int ExpectMeasuresAreTheLibrarys(int n) {
    const SegmentTableState& t = SegmentTable;
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    int kept = 0;
    for (int p = 1; p < n; p += 2) {
        const KeptSegmentMeasure k = KeptSegmentMeasuresOf(p);
        const double dx = t.x[p] - t.x[p + 1], dy = t.y[p] - t.y[p + 1];
        if (k.angleKept) {
            EXPECT_EQ(bits(k.angle), bits(std::atan2(dy, dx) * 57.29577951))
                << "segment " << p << " " << dx << " " << dy;
        }
        if (k.lengthKept) {
            EXPECT_EQ(bits(k.length), bits(std::hypot(dx, dy))) << "segment " << p << " " << dx << " " << dy;
        }
        kept += k.angleKept && k.lengthKept;
    }
    return kept;
}

// The network with every end nudged by up to 0.09 in x and in y, so that the ends meeting at a
// node lie near each other rather than on each other, and sorted again.
void DrawNudgedNetwork(unsigned seed) {
    DrawNetwork(seed);
    std::mt19937 random(seed + 1000);
    const double nudge[] = {0.0, 0.0, 0.04, -0.06, 0.09, -0.09, 0.07};
    SegmentTableState& t = SegmentTable;
    for (int p = 1; p <= t.SegmentPointCount; ++p) {
        t.x[p] += nudge[random() % 7];
        t.y[p] += nudge[random() % 7];
    }
    ASSERT_EQ(SortPointsByRasterOrder(t.SegmentPointCount, t.y, t.x), 0);
}

// A network of lines along the axes, each drawn as two to four collinear pieces cut at whole pixels,
// some pieces of a line one pixel off it and every other line drawn on the line y = 0 with ends at
// -0 and 0, so that junctions lie exactly on a chain's line or equally far off it and segments are
// measured with one part of their difference 0 of either sign.
void DrawAxisNetwork(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<LineD> segments;
    auto pieces = [&](double from, double to, double at, bool across) {
        const int count = 2 + int(random() % 3);
        double start = from;
        for (int k = 1; k <= count; ++k) {
            const double end = k == count ? to : std::round(from + (to - from) * k / count);
            const double off = random() % 4 == 0 ? 1.0 : 0.0;
            segments.push_back(across ? LineD{start, at + off, end, at + off}
                                      : LineD{at + off, start, at + off, end});
            start = end;
        }
    };
    for (int i = 0; i < 8; ++i) {
        pieces(10.0, 200.0, 10.0 + 24.0 * i, true);
        pieces(10.0, 200.0, 10.0 + 24.0 * i, false);
    }
    for (double x = 10.0; x < 200.0; x += 37.0)
        segments.push_back({x, -0.0, x + 37.0, (int(x) & 1) ? 0.0 : -0.0});
    FillTable(segments, std::vector<int16_t>(segments.size(), 0));
}

// A chain of two pieces whose junction lies `distance` off the line through the outer ends, in
// direction phi; gives the junction's distance as the library works it out, through the first
// point of the piece the walk meets first.
double DrawJunction(double phi, double distance, double half) {
    const double ux = std::cos(phi), uy = std::sin(phi), cx = 100.0, cy = 100.0;
    const double jx = cx - uy * distance, jy = cy + ux * distance;
    FillTable({{cx - ux * half, cy - uy * half, jx, jy}, {jx, jy, cx + ux * half, cy + uy * half}}, {0, 0});
    const SegmentTableState& t = SegmentTable;
    const bool firstFirst = t.x[2] == t.x[3] && t.y[2] == t.y[3];
    const int a = firstFirst ? 1 : 3, d = firstFirst ? 4 : 2, j = a + 1;
    const double line = std::atan2(t.y[a] - t.y[d], t.x[a] - t.x[d]);
    const double toJ = std::atan2(t.y[a] - t.y[j], t.x[a] - t.x[j]);
    return std::fabs(t.length[a] * std::sin(line - toJ));
}

// The moves that turn the network's ends straddling the axes, so that a place lies below its
// coordinate's whole part and a move's source in the pixel before or after a point's own.
void DrawShiftedNetwork(unsigned seed, double shift) {
    DrawNudgedNetwork(seed);
    SegmentTableState& t = SegmentTable;
    for (int p = 1; p <= t.SegmentPointCount; ++p)
        t.x[p] += shift, t.y[p] += shift;
    ASSERT_EQ(SortPointsByRasterOrder(t.SegmentPointCount, t.y, t.x), 0);
}

// A chain whose second piece takes no part in mode 1 on its own (6 degrees off the first, 12 off
// vertical, short) yet merges, as the chain is narrow, and a third piece that goes off sideways.
void DrawNarrowChain() {
    const double ax = 50.0 + 4.76 / std::tan(84.0 / 57.29577951),
                 bx = ax + 1.9 / std::tan(78.0 / 57.29577951);
    FillTable({{50, 10, ax, 14.76}, {ax, 14.76, bx, 16.66}, {bx, 16.66, bx + 9.0, 17.2}}, {0, 0, 0});
}

// Every mode, with connect 0 and 1, on the networks (ends meeting exactly and within 0.1, nodes
// meeting two to six ends), lines along the axes with ends at -0 and 0, the network straddling the
// axes and the narrow chain: the call does work of its kind, every measure it keeps is the
// library's, and the same call over the same table again (its grid taking over the tables of the
// first, which files again only the points that moved, and the sources of the first call's moves
// emptied) leaves the table, its order, the arrowheads and the measures bit for bit as the first.
TEST_F(CombineTest, EveryModeTwiceOverTheSameTableLeavesTheSameTable) {
    struct Case {
        int mode, connect;
        double deviation, tolerance;
    };
    const Case cases[] = {{0, 0, 2.2, 34.0}, {0, 1, 0.2, 1.0}, {0, 0, 0.6, 8.0}, {1, 0, 2.5, 8.0},
                          {2, 0, 2.2, 8.0},  {3, 0, 2.2, 8.0}, {4, 0, 2.2, 8.0}, {5, 0, 2.2, 8.0},
                          {6, 0, 2.2, 8.0},  {7, 0, 2.2, 8.0}, {1, 1, 2.5, 8.0}};
    struct Draw {
        const char* what;
        std::function<void()> draw;
        bool busy;       // a network, where every case has work to do
        bool looseEnds;  // short free branches of a long chain dropped
    };
    const Draw draws[] = {
        {"network 3", [] { DrawNetwork(3); }, true, true},
        {"network 17", [] { DrawNetwork(17); }, true, true},
        {"network 40", [] { DrawNetwork(40); }, true, true},
        {"network 40 keeping loose ends", [] { DrawNetwork(40); }, true, false},
        {"nudged network 3", [] { DrawNudgedNetwork(3); }, true, false},
        {"nudged network 17", [] { DrawNudgedNetwork(17); }, true, false},
        {"nudged network 40", [] { DrawNudgedNetwork(40); }, true, true},
        {"network 41 across the axes", [] { DrawShiftedNetwork(41, -130.0); }, true, false},
        {"network 17 across the axes", [] { DrawShiftedNetwork(17, -130.0); }, true, false},
        {"axis network 5", [] { DrawAxisNetwork(5); }, false, false},
        {"axis network 8", [] { DrawAxisNetwork(8); }, false, false},
        {"narrow chain", [] { DrawNarrowChain(); }, false, false},
    };
    for (const Draw& draw : draws)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << draw.what << ", mode " << c.mode << " connect " << c.connect);
            VectorizationSettings.LooseEndsLength =
                draw.looseEnds ? 4 : VectorizationSettingsRecord{}.LooseEndsLength;
            SegmentTable.LooseEndRemovalActive = draw.looseEnds ? 1 : 0;
            draw.draw();
            const int n = SegmentTable.SegmentPointCount;
            const CallResult before;
            CombineVectors(0, c.deviation, c.mode, c.tolerance, c.connect);
            const CallResult first;
            int merged = 0, moved = 0;
            for (int p = 1; p <= n; ++p) {
                merged += first.table->kind[p] >= SegmentKindAbsorbed;
                moved += first.table->x[p] != before.table->x[p] || first.table->y[p] != before.table->y[p];
            }
            if (draw.busy) {
                EXPECT_GT(merged, c.mode >= 2 ? 5 : 20);
                EXPECT_GT(moved, c.mode >= 2 ? 10 : c.mode == 1 ? 60 : 20);
            }
            const int kept = ExpectMeasuresAreTheLibrarys(n);
            if (merged > 0) {
                EXPECT_GT(kept, 0);
            }
            draw.draw();
            CombineVectors(0, c.deviation, c.mode, c.tolerance, c.connect);
            ASSERT_TRUE(SameTable(SegmentTable, *first.table, n, kArrowTypes | kMeasures));
            EXPECT_EQ(CallResult().order, first.order);
        }
}

// The narrow chain in mode 1: its first two pieces merge although the second takes no part on its
// own, and the head they make is visited where the order holds it, so it is straightened as a
// lone segment: its lower end fitted onto the third piece's line, which follows it there, rather
// than the chain made vertical where it ended.
TEST_F(CombineTest, AHeadMadeByAMergeIsVisitedWhereTheOrderHoldsIt) {
    for (const int connect : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "connect " << connect);
        DrawNarrowChain();
        const auto before = std::make_unique<SegmentTableState>(SegmentTable);
        CombineVectors(0, 2.5, 1, 8.0, connect);
        const SegmentTableState& t = SegmentTable;
        EXPECT_EQ(t.kind[1], SegmentKindAbsorbed);
        ASSERT_EQ(t.kind[3], 0);
        const double meanX = (before->x[1] + before->x[4]) / 2.0;
        EXPECT_NEAR(t.x[3], meanX, 1e-9);
        EXPECT_NEAR(t.x[4], meanX, 1e-9);
        EXPECT_EQ(t.y[3], before->y[1]);
        // On the third piece's line, short of where the chain ended.
        const double along = (t.x[4] - before->x[5]) / (before->x[6] - before->x[5]);
        EXPECT_NEAR(t.y[4], before->y[5] + along * (before->y[6] - before->y[5]), 1e-9);
        EXPECT_LT(t.y[4], before->y[4] - 0.01);
        EXPECT_EQ(t.kind[5], 0);
        EXPECT_NEAR(t.x[5], t.x[4], 1e-9);
        EXPECT_NEAR(t.y[5], t.y[4], 1e-9);
        EXPECT_EQ(t.x[6], before->x[6]);
        EXPECT_EQ(t.y[6], before->y[6]);
    }
}

} // namespace

namespace {

// A call told that nothing reads the order after it applies its node moves without sorting the
// table, searching only the points the grid finds near their sources, where that gives the same
// moves: every straightening mode, on ends meeting exactly and ends meeting within 0.1, leaves the
// table bit for bit as the call that sorts the table first and walks the moves in that order, and
// most calls leave the order as it was (the moves were applied without sorting).
TEST_F(CombineTest, NodeMovesWithoutTheSortMoveWhatTheSortedWalkMoves) {
    int withoutSorting = 0;
    for (const bool nudged : {false, true})
        for (unsigned seed : {3u, 17u, 40u})
            for (int mode = 1; mode <= 7; ++mode) {
                SCOPED_TRACE(::testing::Message()
                             << "seed " << seed << " mode " << mode << (nudged ? " nudged" : ""));
                const auto draw = [&] { nudged ? DrawNudgedNetwork(seed) : DrawNetwork(seed); };
                draw();
                const int n = SegmentTable.SegmentPointCount;
                CombineVectors(0, 2.5, mode, 8.0, 0, true);
                const auto sorted = std::make_unique<SegmentTableState>(SegmentTable);
                draw();
                const std::vector<int> order(PointSort.SortIndexArray + 1, PointSort.SortIndexArray + n + 1);
                int moved = 0;
                for (int p = 1; p <= n; ++p)
                    moved += sorted->x[p] != SegmentTable.x[p] || sorted->y[p] != SegmentTable.y[p];
                EXPECT_GT(moved, 10);
                CombineVectors(0, 2.5, mode, 8.0, 0, false);
                ASSERT_TRUE(SameTable(SegmentTable, *sorted, n));
                withoutSorting +=
                    std::vector<int>(PointSort.SortIndexArray + 1, PointSort.SortIndexArray + n + 1) == order;
            }
    EXPECT_GE(withoutSorting, 30);
}

// Junctions lying on the deviation as the library works their distance out, and one step either
// side of it: mode 0 merges the two pieces exactly when the library's distance does not exceed
// the deviation, and mode 1 keeps only measures that are the library's.
TEST_F(CombineTest, JunctionsOnTheDeviationMergeAsTheLibrarysDistanceSays) {
    int merges = 0, refusals = 0;
    for (int k = 0; k < 40; ++k) {
        const double phi = 0.37 + 0.157 * k, distance = (k % 3 == 0) ? 2.2 : (k % 3 == 1) ? 0.7 : 1.0 / 3.0;
        const double half = 15.0 + 7.0 * (k % 5);
        const double bound = DrawJunction(phi, distance, half);
        for (const double deviation : {bound, std::nextafter(bound, 0.0), std::nextafter(bound, 10.0)})
            for (const int mode : {0, 1}) {
                SCOPED_TRACE(::testing::Message()
                             << "junction " << k << " deviation " << deviation << " mode " << mode);
                (void)DrawJunction(phi, distance, half);
                // A chain only where one piece ends at the junction and the other starts there.
                const SegmentTableState& t = SegmentTable;
                const bool chained =
                    (t.x[2] == t.x[3] && t.y[2] == t.y[3]) || (t.x[4] == t.x[1] && t.y[4] == t.y[1]);
                CombineVectors(0, deviation, mode, mode == 0 ? 34.0 : 8.0, 0);
                (void)ExpectMeasuresAreTheLibrarys(SegmentTable.SegmentPointCount);
                if (mode != 0 || !chained) continue;
                const bool merged = SegmentTable.kind[1] >= SegmentKindAbsorbed ||
                                    SegmentTable.kind[3] >= SegmentKindAbsorbed;
                EXPECT_EQ(merged, !(bound > deviation));
                (merged ? merges : refusals) += 1;
            }
    }
    EXPECT_GT(merges, 20);
    EXPECT_GT(refusals, 20);
}

} // namespace

namespace {

// The node moves of the straightening modes sorted as packed words against the key sort over the
// key array: every mode, applied with and without the table's sort, on networks whose moves'
// sources share rows and pixels (ends meeting exactly, within 0.1, along the axes, and at negative
// places, whose rows and columns the keys take modulo 2^16), leaves the move order and the sorted
// keys bit for bit as the key sort gives them for the same moves.
TEST_F(CombineTest, NodeMovesSortedAsWordsGiveWhatTheKeySortGives) {
    const std::function<void()> draws[] = {[] { DrawNetwork(3); }, [] { DrawNudgedNetwork(40); },
                                           [] { DrawAxisNetwork(5); },
                                           [] { DrawShiftedNetwork(41, -130.0); }};
    int drawn = 0, reordered = 0;
    for (const auto& draw : draws) {
        ++drawn;
        for (int mode = 1; mode <= 7; ++mode)
            for (const bool orderRead : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << "table " << drawn << " mode " << mode << " order read " << orderRead);
                draw();
                std::memset(MoveTables.NodeMoveOrder, 0, sizeof MoveTables.NodeMoveOrder);
                CombineVectors(0, 2.5, mode, 8.0, 0, orderRead);
                // Applying the moves emptied the table's count, not its moves.
                int moves = 0;
                while (moves < MoveTableCapacity && MoveTables.NodeMoveOrder[moves + 1] != 0)
                    ++moves;
                MoveTables.NodeMoveCount = moves;
                const std::vector<int> order(MoveTables.NodeMoveOrder + 1,
                                             MoveTables.NodeMoveOrder + moves + 1);
                const std::vector<double> keys(PointSort.SortKeyArray + 1,
                                               PointSort.SortKeyArray + moves + 1);
                SortNodeMoves();
                for (int k = 1; k <= moves; ++k) {
                    ASSERT_EQ(order[size_t(k - 1)], MoveTables.NodeMoveOrder[k]) << k;
                    ASSERT_EQ(std::memcmp(&keys[size_t(k - 1)], &PointSort.SortKeyArray[k], sizeof(double)),
                              0)
                        << k;
                    reordered += order[size_t(k - 1)] != k;
                }
            }
    }
    // The moves came in an order of their own, which the sort changed.
    EXPECT_GT(reordered, 500);
}

} // namespace
