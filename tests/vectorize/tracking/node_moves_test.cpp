// Applying node moves against the walk of the move order from the last match, on tables the
// optimiser makes: ends meeting at nodes, orders by kind and rows (rows then not rising), moves
// close together, sources off the raster, dropped points; and the raster sort's kept results when
// the passes alternate between key sets.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"
#include "vectorize/tracking/move_tables.h"

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace {

using NodeMovesTest = VectorizeFixture;

// The moves as the walk applies them: for each point in sorted order, the move order from the last
// match (less 50) until a move of a row more than one below the point.
void WalkNodeMoves(int mode) {
    MoveTablesState& m = MoveTables;
    SegmentTableState& t = SegmentTable;
    const int points = t.SegmentPointCount, moves = m.NodeMoveCount;
    int lower = 1;
    for (int k = 1; k <= points; ++k) {
        const int p = PointSort.SortIndexArray[k];
        if (p < 1 || p > points) continue;
        for (int j = lower; j <= moves; ++j) {
            const int mi = m.NodeMoveOrder[j];
            if (mi < 1 || mi > moves) continue;
            const PathEndMove& move = m.NodeMoveTable[mi];
            if (mode == 1 && t.y[p] + 1.0 < move.fromY) break;
            if (t.kind[p] != SegmentKindDropped && std::fabs(t.x[p] - move.fromX) < 0.1 &&
                std::fabs(t.y[p] - move.fromY) < 0.1) {
                t.x[p] = move.toX;
                t.y[p] = move.toY;
                lower = std::max(1, j - 50);
                break;
            }
        }
    }
    m.NodeMoveCount = 0;
}

struct Case {
    const char* what;
    int points, moves;
    bool byKind;    // sorted by kind and rows, as before the curve passes
    bool offRaster; // some move sources at negative rows or beyond 65535
    // Ends near half pixels and nodes 512 pixels apart (whose pixels share their low bits), some
    // columns negative.
    bool spread = false;
    // Moves ending on other sources, and an order holding some points twice (a point moved is
    // searched again where it went).
    bool heldTwice = false;
    double rowsFrom = 0.0; // the first row of the points
};

// Fills the table and the moves for one case, sorts both, and returns the points as they stand.
void Load(std::mt19937& random, const Case& c) {
    SegmentTableState& t = SegmentTable;
    t.SegmentPointCount = c.points;
    for (int p = 1; p <= c.points; ++p) {
        // Ends on a grid of nodes, a few off by less than 0.1 or just beyond it.
        const double off[] = {0.0, 0.0, 0.0, 0.05, -0.09, 0.1, 0.3};
        const double halves[] = {0.5, 0.45, 0.55, 0.41, 0.59, 0.35, 0.65};
        const double* offsets = c.spread ? halves : off;
        t.x[p] = double(random() % 60) + offsets[random() % 7];
        t.y[p] = c.rowsFrom + double(random() % 90) + offsets[random() % 7];
        if (c.spread) {
            t.x[p] += 512.0 * double(int(random() % 3) - 1);
            t.y[p] += 512.0 * double(random() % 3);
        }
        t.kind[p] = int16_t(random() % 8 == 0 ? SegmentKindDropped : 1 + random() % 4);
    }
    MoveTables.NodeMoveCount = 0;
    for (int i = 0; i < c.moves; ++i) {
        const int p = 1 + int(random() % unsigned(c.points));
        double fromX = t.x[p], fromY = t.y[p];
        if (c.offRaster && random() % 10 == 0) fromY = random() % 2 ? -3.0 - double(random() % 5) : 70000.0;
        double toX = fromX + 0.5, toY = fromY - 0.25;
        if (c.heldTwice) { // onto another point, often a source too
            const int q = 1 + int(random() % unsigned(c.points));
            toX = t.x[q], toY = t.y[q];
        }
        ASSERT_EQ(AddNodeMove(fromX, fromY, toX, toY), 0);
    }
    SortNodeMoves();
    if (c.byKind)
        ASSERT_EQ(SortPointsByKindAndRasterOrder(c.points, t.y, t.kind, t.x), 0);
    else
        ASSERT_EQ(SortPointsByRasterOrder(c.points, t.y, t.x), 0);
    if (c.heldTwice)
        for (int k = 8; k <= c.points; k += 5)
            PointSort.SortIndexArray[k] = PointSort.SortIndexArray[k - 3];
}

TEST_F(NodeMovesTest, MovesEveryPointTheWalkOfTheMoveOrderMoves) {
    const Case cases[] = {
        {"raster order", 4000, 600, false, false},
        {"kind and raster order", 4000, 600, true, false},
        {"sources off the raster", 3000, 400, false, true},
        {"many moves on few nodes", 2000, 1500, true, false},
        {"one move", 50, 1, false, false},
        // Most rows then start no move, so most points are passed over unsearched.
        {"few moves on a full table", 8000, 60, false, false},
        {"few moves, kind order", 8000, 60, true, false},
        {"half pixels, nodes 512 apart", 6000, 300, false, false, true},
        {"half pixels, nodes 512 apart, kind order", 6000, 300, true, true, true},
        {"points held twice, moves onto sources", 3000, 900, false, false, false, true},
        {"points held twice, kind order", 3000, 900, true, true, false, true},
    };
    for (const Case& c : cases) {
        for (const int mode : {1, 0}) {
            std::mt19937 random(11);
            Load(random, c);
            const std::vector<double> x0(SegmentTable.x, SegmentTable.x + c.points + 1),
                y0(SegmentTable.y, SegmentTable.y + c.points + 1);
            const int moves = MoveTables.NodeMoveCount;
            WalkNodeMoves(mode);
            const std::vector<double> x1(SegmentTable.x, SegmentTable.x + c.points + 1),
                y1(SegmentTable.y, SegmentTable.y + c.points + 1);
            std::copy(x0.begin(), x0.end(), SegmentTable.x);
            std::copy(y0.begin(), y0.end(), SegmentTable.y);
            MoveTables.NodeMoveCount = moves;
            ApplyNodeMoves(mode);
            int moved = 0;
            for (int p = 1; p <= c.points; ++p) {
                ASSERT_EQ(SegmentTable.x[p], x1[size_t(p)]) << c.what << " mode " << mode << " point " << p;
                ASSERT_EQ(SegmentTable.y[p], y1[size_t(p)]) << c.what << " mode " << mode << " point " << p;
                moved += SegmentTable.x[p] != x0[size_t(p)] ? 1 : 0;
            }
            EXPECT_GT(moved, 0) << c.what;
            EXPECT_EQ(MoveTables.NodeMoveCount, 0);
        }
    }
}

// Points passed over unsearched are those no source lies near: a point within a tenth of a source
// in the row above or below its own is still moved, on a sheet where most rows start no move.
TEST_F(NodeMovesTest, PointsATenthFromASourceInTheNextRowAreMoved) {
    SegmentTableState& t = SegmentTable;
    const double sources[][2] = {{5.0, 10.0}, {9.0, 20.95}, {13.0, 31.5}};
    const double near[] = {-0.09, 0.09, -0.05, 0.05, 0.0};
    int p = 0;
    for (const auto& s : sources)
        for (const double dy : near) {
            ++p;
            t.x[p] = s[0];
            t.y[p] = s[1] + dy;
            t.kind[p] = 1;
        }
    for (int row = 0; row < 200; ++row) { // rows far from every source
        ++p;
        t.x[p] = 40.0 + row % 7;
        t.y[p] = 40.0 + row * 0.5;
        t.kind[p] = 1;
    }
    t.SegmentPointCount = p;
    for (int mode : {1, 0}) {
        MoveTables.NodeMoveCount = 0;
        for (const auto& s : sources)
            ASSERT_EQ(AddNodeMove(s[0], s[1], s[0] + 2.0, s[1] + 2.0), 0);
        SortNodeMoves();
        ASSERT_EQ(SortPointsByRasterOrder(p, t.y, t.x), 0);
        const std::vector<double> x0(t.x, t.x + p + 1), y0(t.y, t.y + p + 1);
        WalkNodeMoves(mode);
        const std::vector<double> x1(t.x, t.x + p + 1), y1(t.y, t.y + p + 1);
        std::copy(x0.begin(), x0.end(), t.x);
        std::copy(y0.begin(), y0.end(), t.y);
        MoveTables.NodeMoveCount = int(std::size(sources));
        ApplyNodeMoves(mode);
        int moved = 0;
        for (int q = 1; q <= p; ++q) {
            ASSERT_EQ(t.x[q], x1[size_t(q)]) << "mode " << mode << " point " << q;
            ASSERT_EQ(t.y[q], y1[size_t(q)]) << "mode " << mode << " point " << q;
            moved += t.x[q] != x0[size_t(q)] ? 1 : 0;
        }
        EXPECT_GE(moved, 3) << "mode " << mode;
        std::copy(x0.begin(), x0.end(), t.x);
        std::copy(y0.begin(), y0.end(), t.y);
    }
}

TEST_F(NodeMovesTest, RasterSortGivesTheKeySortsOrderWhileKeySetsAlternate) {
    std::mt19937 random(23);
    const int count = 2500;
    // Five key sets, more than the sort keeps, visited in a pattern that returns to each.
    std::vector<std::vector<double>> us(5, std::vector<double>(count + 1)), vs = us;
    for (size_t set = 0; set < us.size(); ++set)
        for (int k = 1; k <= count; ++k) {
            us[set][size_t(k)] = double(random() % 25) + (set % 2 ? 0.4 : -0.6);
            vs[set][size_t(k)] = double(random() % 25);
        }
    for (const int set : {0, 1, 0, 1, 2, 3, 4, 0, 4, 3, 2, 1, 1}) {
        const std::vector<double>&u = us[size_t(set)], &v = vs[size_t(set)];
        for (int k = 1; k <= count; ++k)
            PointSort.SortKeyArray[k] = RasterOrderKey(u[size_t(k)], v[size_t(k)]);
        std::vector<int> order(count + 3);
        for (int k = 1; k <= count + 2; ++k)
            order[size_t(k)] = k;
        ShellSortKeys(1, count, order.data());
        const std::vector<double> keys(PointSort.SortKeyArray + 1, PointSort.SortKeyArray + count + 1);
        ASSERT_EQ(SortPointsByRasterOrder(count, u.data(), v.data()), 0);
        for (int k = 1; k <= count + 2; ++k)
            ASSERT_EQ(PointSort.SortIndexArray[k], order[size_t(k)]) << "set " << set << " at " << k;
        for (int k = 1; k <= count; ++k)
            ASSERT_EQ(PointSort.SortKeyArray[k], keys[size_t(k - 1)]) << "set " << set << " at " << k;
    }
}

// Sorts of keys close to those of the calls before, which a kept result must not stand in for:
// two planes alternating, each moving a few points between its sorts (some to -0, a half, a NaN
// or back where they were), and a third set now and then; the order and keys are always those of
// the key sort.
TEST_F(NodeMovesTest, RasterSortTakingUpKeysOfEarlierCallsGivesTheKeySortsOrder) {
    std::mt19937 random(61);
    const int count = 2000;
    const double odd[] = {-0.0, 0.0, 0.5, -0.5, 2.5, std::nan(""), 1e19, 65535.5};
    std::vector<std::vector<double>> us(3, std::vector<double>(count + 1)), vs = us;
    for (size_t set = 0; set < us.size(); ++set)
        for (int k = 1; k <= count; ++k) {
            us[set][size_t(k)] = double(random() % 40) + (set == 1 ? 0.25 : 0.0);
            vs[set][size_t(k)] = double(random() % 40);
        }
    for (int call = 0; call < 16; ++call) {
        const size_t set = call % 5 == 4 ? 2 : size_t(call % 2);
        std::vector<double>&u = us[set], &v = vs[set];
        for (int i = 0; i < 30; ++i) {
            const size_t k = 1 + random() % count;
            (i % 3 == 0 ? u : v)[k] = i % 4 == 0 ? odd[random() % std::size(odd)] : double(random() % 40);
        }
        for (int k = 1; k <= count; ++k)
            PointSort.SortKeyArray[k] = RasterOrderKey(u[size_t(k)], v[size_t(k)]);
        std::vector<int> order(count + 3);
        for (int k = 1; k <= count + 2; ++k)
            order[size_t(k)] = k;
        ShellSortKeys(1, count, order.data());
        const std::vector<double> keys(PointSort.SortKeyArray + 1, PointSort.SortKeyArray + count + 1);
        ASSERT_EQ(SortPointsByRasterOrder(count, u.data(), v.data()), 0);
        for (int k = 1; k <= count + 2; ++k)
            ASSERT_EQ(PointSort.SortIndexArray[k], order[size_t(k)]) << "call " << call << " at " << k;
        for (int k = 1; k <= count; ++k)
            ASSERT_EQ(PointSort.SortKeyArray[k], keys[size_t(k - 1)]) << "call " << call << " at " << k;
    }
}

// Coordinates where rounding is easy to get wrong: halves either side of zero, the largest double
// below a half, values a hair off halves, odd integers and halves near 2^52, huge, infinite and no
// numbers; the raster sort keys them as the key sort does.
TEST_F(NodeMovesTest, RasterSortKeysRoundLikeTheKeySortAtHalvesAndExtremes) {
    const double below = std::nextafter(0.5, 0.0);
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -1.5,
                             2.5,
                             -2.5,
                             below,
                             -below,
                             1.0 + below,
                             -(1.0 + below),
                             65535.5,
                             65536.5,
                             -65536.5,
                             4503599627370495.5,
                             -4503599627370495.5,
                             4503599627370497.0,
                             3.9999e15 + 0.5,
                             4.0e15 + 1.5,
                             9.0e18,
                             1.0e19,
                             -1.0e19,
                             INFINITY,
                             -INFINITY,
                             NAN,
                             123.49999999999999,
                             7.0 + 1e-12,
                             7.5 - 1e-12};
    const int kinds = int(std::size(values));
    std::mt19937 random(31);
    const int count = 3000;
    std::vector<double> u(count + 1), v(count + 1);
    for (int k = 1; k <= count; ++k) {
        u[size_t(k)] = values[random() % unsigned(kinds)];
        v[size_t(k)] = random() % 3 == 0 ? double(random() % 9) : values[random() % unsigned(kinds)];
    }
    for (int k = 1; k <= count; ++k)
        PointSort.SortKeyArray[k] = RasterOrderKey(u[size_t(k)], v[size_t(k)]);
    std::vector<int> order(count + 3);
    for (int k = 1; k <= count + 2; ++k)
        order[size_t(k)] = k;
    ShellSortKeys(1, count, order.data());
    const std::vector<double> keys(PointSort.SortKeyArray + 1, PointSort.SortKeyArray + count + 1);
    ASSERT_EQ(SortPointsByRasterOrder(count, u.data(), v.data()), 0);
    for (int k = 1; k <= count + 2; ++k)
        ASSERT_EQ(PointSort.SortIndexArray[k], order[size_t(k)]) << "at " << k;
    for (int k = 1; k <= count; ++k)
        ASSERT_EQ(PointSort.SortKeyArray[k], keys[size_t(k - 1)]) << "at " << k;
}

// Keys made four points at once where the processor can: coordinates within the four-at-once range
// with every kind of fraction (halves either side of zero, a hair below and above halves, negative
// zero, the ends of the range), mixed in runs of four with ones beyond it (up to 2^31 and past it,
// huge, infinite, no number), which are made one by one, and counts that leave one to three points
// over; the keys and order are the key sort's.
TEST_F(NodeMovesTest, RasterSortKeysMadeFourAtOnceRoundLikeTheKeySort) {
    const double below = std::nextafter(0.5, 0.0);
    const double within[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             below,
                             -below,
                             1.5,
                             -1.5,
                             2.5,
                             -7.5,
                             0.3,
                             -0.3,
                             9.0,
                             1.0 + below,
                             -(1.0 + below),
                             65535.5,
                             65536.5,
                             -65536.5,
                             7.5 - 1e-12,
                             7.0 + 1e-12,
                             123.49999999999999,
                             1999999999.5,
                             -1999999999.5,
                             std::nextafter(2.0e9, 0.0),
                             -std::nextafter(2.0e9, 0.0)};
    const double beyond[] = {2.0e9,        -2.0e9, 2147483647.5, -2147483648.5, 4294967296.5,
                             4.0e15 + 1.5, 1.0e19, INFINITY,     -INFINITY,     NAN};
    std::mt19937 random(47);
    int set = 0;
    for (const int count : {4, 7, 2001, 3002, 4003}) {
        ++set;
        std::vector<double> u(size_t(count) + 1), v(size_t(count) + 1);
        for (int k = 1; k <= count; ++k) {
            // Most runs of four lie within the range; now and then one point of a run does not.
            const bool far = random() % 11 == 0;
            const double draw = within[random() % std::size(within)];
            u[size_t(k)] = far && random() % 2 ? beyond[random() % std::size(beyond)] : draw;
            v[size_t(k)] = far ? beyond[random() % std::size(beyond)] : within[random() % std::size(within)];
            if (random() % 4 == 0) u[size_t(k)] += double(set) * 3.0; // keys of this sort alone
        }
        for (int k = 1; k <= count; ++k)
            PointSort.SortKeyArray[k] = RasterOrderKey(u[size_t(k)], v[size_t(k)]);
        std::vector<int> order(size_t(count) + 3);
        for (int k = 1; k <= count + 2; ++k)
            order[size_t(k)] = k;
        ShellSortKeys(1, count, order.data());
        const std::vector<double> keys(PointSort.SortKeyArray + 1, PointSort.SortKeyArray + count + 1);
        ASSERT_EQ(SortPointsByRasterOrder(count, u.data(), v.data()), 0);
        SCOPED_TRACE(::testing::Message() << "count " << count);
        for (int k = 1; k <= count + 2; ++k)
            ASSERT_EQ(PointSort.SortIndexArray[k], order[size_t(k)]) << "at " << k;
        for (int k = 1; k <= count; ++k)
            ASSERT_EQ(PointSort.SortKeyArray[k], keys[size_t(k - 1)]) << "at " << k;
    }
}

// Counts below and above the lanes a gap's chains fill, odd counts, ends of a gap's elements that
// fill no group of lanes, with keys alike in many ways: the sheet's shared segment ends, a single
// key, falling keys, keys at the top of the range; the raster sort gives the key sort's order and
// keys. Each sort has keys of its own, so no kept result stands in for it.
TEST_F(NodeMovesTest, RasterSortGivesTheKeySortsOrderOnKeysAlikeInManyWays) {
    std::mt19937 random(89);
    enum class Keys { SharedEnds, One, Falling, TopOfRange };
    const struct {
        int count;
        Keys keys;
    } cases[] = {{1, Keys::SharedEnds},  {3, Keys::Falling},   {7, Keys::Falling},     {8, Keys::SharedEnds},
                 {9, Keys::Falling},     {13, Keys::One},      {31, Keys::TopOfRange}, {250, Keys::SharedEnds},
                 {1001, Keys::Falling},  {1003, Keys::One},    {4097, Keys::TopOfRange}, {8000, Keys::SharedEnds}};
    int set = 0;
    for (const auto& c : cases) {
        ++set;
        std::vector<double> u(size_t(c.count) + 1), v(size_t(c.count) + 1);
        for (int k = 1; k <= c.count; k += 2) {
            double y = 0, x = 0;
            switch (c.keys) {
            case Keys::SharedEnds: // a segment from the end of one before it, now and then
                y = double(random() % 60);
                x = double(random() % 60);
                if (k > 2 && random() % 2 == 0) {
                    y = u[size_t(k - 1)];
                    x = v[size_t(k - 1)];
                }
                break;
            case Keys::One:
                y = 5.0;
                x = 9.0;
                break;
            case Keys::Falling:
                y = double(c.count - k) / 3.0;
                x = double(random() % 3);
                break;
            case Keys::TopOfRange:
                y = 65535.0 - double(random() % 4);
                x = 65535.0 - double(random() % 4);
                break;
            }
            u[size_t(k)] = y + double(set) * 100.0; // keys of this sort alone
            v[size_t(k)] = x;
            if (k + 1 <= c.count) {
                u[size_t(k + 1)] = u[size_t(k)] + double(random() % 3);
                v[size_t(k + 1)] = c.keys == Keys::One ? x : x + double(random() % 5) - 2.0;
            }
        }
        for (int k = 1; k <= c.count; ++k)
            PointSort.SortKeyArray[k] = RasterOrderKey(u[size_t(k)], v[size_t(k)]);
        std::vector<int> order(size_t(c.count) + 3);
        for (int k = 1; k <= c.count + 2; ++k)
            order[size_t(k)] = k;
        ShellSortKeys(1, c.count, order.data());
        const std::vector<double> keys(PointSort.SortKeyArray + 1, PointSort.SortKeyArray + c.count + 1);
        ASSERT_EQ(SortPointsByRasterOrder(c.count, u.data(), v.data()), 0);
        SCOPED_TRACE(::testing::Message() << "count " << c.count << " keys " << int(c.keys));
        for (int k = 1; k <= c.count + 2; ++k)
            ASSERT_EQ(PointSort.SortIndexArray[k], order[size_t(k)]) << "at " << k;
        for (int k = 1; k <= c.count; ++k)
            ASSERT_EQ(PointSort.SortKeyArray[k], keys[size_t(k - 1)]) << "at " << k;
    }
}

// Rows 5 3 5 9 3: at the gap of 2 the last point has no pair and goes down its chain past the
// first point, ahead of the second point's equal row, which the last pass keeps; a walk that left
// the unpaired point out would give 2 5 1 3 4 instead of 5 2 1 3 4.
TEST_F(NodeMovesTest, RasterSortTakesAGapsUnpairedLastPointDownItsChain) {
    const std::vector<double> u = {0, 5, 3, 5, 9, 3}, v(6, 0.0);
    ASSERT_EQ(SortPointsByRasterOrder(5, u.data(), v.data()), 0);
    EXPECT_EQ(std::vector<int>(PointSort.SortIndexArray + 1, PointSort.SortIndexArray + 6),
              (std::vector<int>{5, 2, 1, 3, 4}));
}

} // namespace

namespace {

// The node moves applied without sorting the table first, against the sort and the walk of its
// order: where the shortcut answers, the same points move to the same places and the order is
// neither read nor written; where it declines, nothing changed. Crowded rows (more than 50 moves
// where one point's search begins) and sources off the raster make it decline.
TEST_F(NodeMovesTest, MovesAppliedWithoutSortingAreThoseOfTheSortedWalk) {
    const Case cases[] = {
        {"raster order", 4000, 600, false, false},
        {"sources off the raster", 3000, 400, false, true},
        {"many moves on few nodes", 2000, 1500, false, false},
        {"one move", 50, 1, false, false},
        {"few moves on a full table", 8000, 60, false, false},
        {"moves on a small table", 300, 40, false, false},
        {"rows far down the sheet", 4000, 600, false, false, false, false, 4000.0},
        {"few moves far down the sheet", 8000, 60, false, false, false, false, 9000.0},
    };
    int answered = 0, declined = 0;
    for (const Case& c : cases) {
        for (const unsigned seed : {11u, 12u}) {
            std::mt19937 random(seed);
            Load(random, c);
            const std::vector<double> x0(SegmentTable.x, SegmentTable.x + c.points + 1),
                y0(SegmentTable.y, SegmentTable.y + c.points + 1);
            const int moves = MoveTables.NodeMoveCount;
            ApplyNodeMoves(1);
            const std::vector<double> x1(SegmentTable.x, SegmentTable.x + c.points + 1),
                y1(SegmentTable.y, SegmentTable.y + c.points + 1);
            std::copy(x0.begin(), x0.end(), SegmentTable.x);
            std::copy(y0.begin(), y0.end(), SegmentTable.y);
            MoveTables.NodeMoveCount = moves;
            std::fill(PointSort.SortIndexArray + 1, PointSort.SortIndexArray + c.points + 3, -7);
            const bool done = ApplyNodeMovesWithoutSorting(c.points);
            (done ? answered : declined) += 1;
            EXPECT_EQ(MoveTables.NodeMoveCount, done ? 0 : moves) << c.what;
            for (int p = 1; p <= c.points; ++p) {
                ASSERT_EQ(SegmentTable.x[p], done ? x1[size_t(p)] : x0[size_t(p)])
                    << c.what << " point " << p;
                ASSERT_EQ(SegmentTable.y[p], done ? y1[size_t(p)] : y0[size_t(p)])
                    << c.what << " point " << p;
            }
            for (int k = 1; k <= c.points + 2; ++k)
                ASSERT_EQ(PointSort.SortIndexArray[k], -7) << c.what;
        }
    }
    EXPECT_GE(answered, 3);
    EXPECT_GE(declined, 1);

    // Two ends on one pixel, the first in the sorted order taking a move more than 50 after its
    // search began: the second's search then starts past the move that would take it, so the
    // outcome hangs on the order of the two, and the shortcut declines.
    SegmentTableState& t = SegmentTable;
    t.SegmentPointCount = 2;
    t.x[1] = 10.4, t.y[1] = 5.0, t.x[2] = 10.2, t.y[2] = 5.0;
    t.kind[1] = t.kind[2] = 1;
    MoveTables.NodeMoveCount = 0;
    ASSERT_EQ(AddNodeMove(10.15, 5.0, 30.0, 30.0), 0); // takes point 2 alone
    for (int i = 0; i < 55; ++i)
        ASSERT_EQ(AddNodeMove(9.6, 5.0, 40.0, 40.0), 0); // the same pixel, near neither
    ASSERT_EQ(AddNodeMove(10.45, 5.0, 50.0, 50.0), 0); // takes point 1
    SortNodeMoves();
    EXPECT_FALSE(ApplyNodeMovesWithoutSorting(2));
    EXPECT_EQ(t.x[2], 10.2);
    ASSERT_EQ(SortPointsByRasterOrder(2, t.y, t.x), 0);
    ApplyNodeMoves(1);
    EXPECT_EQ(t.x[1], 50.0);
    EXPECT_EQ(t.x[2], 10.2); // its search began past the move at 10.15
}

} // namespace

namespace {

// The points lying within 0.1 of some move's source in x and in y (and so the only ones a move can
// take), each listed twice, in falling order, with some points lying farther off among them.
std::vector<int> PointsNearSources(int points, std::mt19937& random) {
    std::vector<int> near;
    const SegmentTableState& t = SegmentTable;
    for (int p = points; p >= 1; --p) {
        bool isNear = false;
        for (int i = 1; i <= MoveTables.NodeMoveCount; ++i) {
            const PathEndMove& m = MoveTables.NodeMoveTable[i];
            isNear |= std::fabs(t.x[p] - m.fromX) <= 0.1 && std::fabs(t.y[p] - m.fromY) <= 0.1;
        }
        if (isNear || random() % 16 == 0) near.insert(near.end(), {p, p});
    }
    return near;
}

// The node moves applied without sorting, searching only the points listed as near the sources:
// where the search of every point answers, so does this one, with the same moves, which are those
// of the sorted walk; where it declines as well, nothing changed. A list missing a point that
// a move takes is caught by the sorted walk's result.
TEST_F(NodeMovesTest, MovesSearchingOnlyThePointsNearTheSourcesAreThoseOfTheSortedWalk) {
    const Case cases[] = {
        {"raster order", 4000, 600, false, false},
        {"sources off the raster", 3000, 400, false, true},
        {"many moves on few nodes", 2000, 1500, false, false},
        {"one move", 50, 1, false, false},
        {"few moves on a full table", 8000, 60, false, false},
        {"moves on a small table", 300, 40, false, false},
        {"half pixels and far nodes", 3000, 300, false, false, true},
        {"rows far down the sheet", 4000, 600, false, false, false, false, 4000.0},
        {"few moves far down the sheet", 8000, 60, false, false, false, false, 9000.0},
    };
    int answered = 0;
    for (const Case& c : cases) {
        for (const unsigned seed : {11u, 12u, 13u}) {
            std::mt19937 random(seed);
            Load(random, c);
            const std::vector<double> x0(SegmentTable.x, SegmentTable.x + c.points + 1),
                y0(SegmentTable.y, SegmentTable.y + c.points + 1);
            const int moves = MoveTables.NodeMoveCount;
            ApplyNodeMoves(1);
            const std::vector<double> x1(SegmentTable.x, SegmentTable.x + c.points + 1),
                y1(SegmentTable.y, SegmentTable.y + c.points + 1);
            const auto restore = [&] {
                std::copy(x0.begin(), x0.end(), SegmentTable.x);
                std::copy(y0.begin(), y0.end(), SegmentTable.y);
                MoveTables.NodeMoveCount = moves;
            };
            restore();
            const bool everyPointDone = ApplyNodeMovesWithoutSorting(c.points);
            restore();
            const std::vector<int> near = PointsNearSources(c.points, random);
            std::fill(PointSort.SortIndexArray + 1, PointSort.SortIndexArray + c.points + 3, -7);
            const bool done = ApplyNodeMovesWithoutSorting(c.points, near);
            answered += done;
            if (everyPointDone) EXPECT_TRUE(done) << c.what;
            EXPECT_EQ(MoveTables.NodeMoveCount, done ? 0 : moves) << c.what;
            for (int p = 1; p <= c.points; ++p) {
                ASSERT_EQ(SegmentTable.x[p], done ? x1[size_t(p)] : x0[size_t(p)]) << c.what << " point " << p;
                ASSERT_EQ(SegmentTable.y[p], done ? y1[size_t(p)] : y0[size_t(p)]) << c.what << " point " << p;
            }
            for (int k = 1; k <= c.points + 2; ++k)
                ASSERT_EQ(PointSort.SortIndexArray[k], -7) << c.what;
        }
    }
    EXPECT_GE(answered, 6);

    // A point below the raster's rows, near no source, declines the search of every point, as the
    // sort would not take it in rising rows; searching only the point near the source still takes
    // the move the sorted walk takes.
    SegmentTableState& t = SegmentTable;
    t.SegmentPointCount = 2;
    t.x[1] = 10.05, t.y[1] = 5.0, t.x[2] = 3.0, t.y[2] = 70000.0;
    t.kind[1] = t.kind[2] = 1;
    MoveTables.NodeMoveCount = 0;
    ASSERT_EQ(AddNodeMove(10.0, 5.0, 30.0, 31.0), 0);
    SortNodeMoves();
    EXPECT_FALSE(ApplyNodeMovesWithoutSorting(2));
    ASSERT_TRUE(ApplyNodeMovesWithoutSorting(2, {1}));
    EXPECT_EQ(t.x[1], 30.0);
    EXPECT_EQ(t.y[1], 31.0);
    EXPECT_EQ(t.y[2], 70000.0);
}

} // namespace
