// The point grid against a search of every point, through more moves than it first has room for
// and when it takes over the tables of grids before it, and the raster-order sort of the table
// against the key sort, sorting the same keys again.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/tracking/move_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

using PointGridTest = VectorizeFixture;

std::vector<int> Search(int count, double x, double y, double within) {
    std::vector<int> out;
    for (int p = 1; p <= count; ++p)
        if (std::fabs(SegmentTable.x[p] - x) <= within && std::fabs(SegmentTable.y[p] - y) <= within)
            out.push_back(p);
    return out;
}

// What the cells around (x, y) hold: every point they give, sorted, whether each was given once, and
// those of them within `within`, sorted.
struct CellVisits {
    std::vector<int> near;
    bool once = true;
};
CellVisits InCells(const PointGrid& grid, double x, double y, double within) {
    CellVisits visits;
    std::vector<int> seen;
    grid.ForEachInCells(x, y, within, [&](int w) {
        seen.push_back(w);
        if (std::fabs(SegmentTable.x[w] - x) <= within && std::fabs(SegmentTable.y[w] - y) <= within)
            visits.near.push_back(w);
    });
    std::sort(seen.begin(), seen.end());
    visits.once = std::adjacent_find(seen.begin(), seen.end()) == seen.end();
    std::sort(visits.near.begin(), visits.near.end());
    return visits;
}

TEST_F(PointGridTest, FindsWhatASearchOfEveryPointFindsThroughManyMoves) {
    std::mt19937 random(5);
    const int count = 600;
    // Clustered half-pixel positions, as ends meet at nodes; some far and negative.
    auto place = [&] {
        const double x = double(random() % 40) * 0.5 - 3.0, y = double(random() % 30) * 0.5 - 2.0;
        return random() % 50 == 0 ? std::pair{x * 1e7, -y * 1e7} : std::pair{x, y};
    };
    for (int p = 1; p <= count; ++p)
        std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
    PointGrid grid(count);
    // Ten times as many moves as points, each to a new spot, so the grid must grow.
    for (int move = 0; move < 10 * count; ++move) {
        const int p = 1 + int(random() % count);
        const auto [x, y] = move % 3 == 0 ? std::pair{double(move) + 0.25, double(-move)} : place();
        grid.Move(p, x, y);
        if (move % 7 != 0) continue;
        const auto [qx, qy] = place();
        for (double within : {0.1, 0.5, 1.0}) {
            ASSERT_EQ(grid.Near(qx, qy, within), Search(count, qx, qy, within)) << "move " << move;
            // The same points, in whatever order the cells give them.
            std::vector<int> any{-1};
            grid.NearAnyOrder(qx, qy, within, &any);
            std::sort(any.begin(), any.end());
            ASSERT_EQ(any, Search(count, qx, qy, within)) << "move " << move;
        }
    }
    EXPECT_TRUE(grid.Near(std::nan(""), 1.0, 1.0).empty());
}

TEST_F(PointGridTest, RasterSortGivesTheKeySortsOrderAlsoForTheSameKeysAgain) {
    std::mt19937 random(9);
    const int count = 3000;
    std::vector<double> u(count + 1), v(count + 1);
    auto expected = [&] {
        for (int k = 1; k <= count; ++k)
            PointSort.SortKeyArray[k] = RasterOrderKey(u[size_t(k)], v[size_t(k)]);
        std::vector<int> order(count + 3);
        for (int k = 1; k <= count + 2; ++k)
            order[size_t(k)] = k;
        ShellSortKeys(1, count, order.data());
        return order;
    };
    for (int round = 0; round < 4; ++round) {
        // Few distinct spots, so that most keys are equal to others; a round moves a few points
        // or none.
        for (int k = 1; k <= count; ++k)
            if (round == 0 || (round != 2 && random() % 100 == 0)) {
                u[size_t(k)] = double(random() % 20) + (random() % 2 ? 0.4 : -0.6);
                v[size_t(k)] = double(random() % 20) - 1.0;
            }
        const std::vector<int> order = expected();
        const std::vector<double> keys(PointSort.SortKeyArray + 1, PointSort.SortKeyArray + count + 1);
        ASSERT_EQ(SortPointsByRasterOrder(count, u.data(), v.data()), 0);
        for (int k = 1; k <= count + 2; ++k)
            ASSERT_EQ(PointSort.SortIndexArray[k], order[size_t(k)]) << "round " << round << " at " << k;
        for (int k = 1; k <= count; ++k)
            ASSERT_EQ(PointSort.SortKeyArray[k], keys[size_t(k - 1)]);
    }
}

// Points on and beside cell edges (whole and half pixels, a hair off them), far out where the cells
// are clamped together, and reaches from none to several cells, each asked at the same kinds of
// spots: the grid finds what a search of every point finds, in the same order.
TEST_F(PointGridTest, FindsWhatASearchFindsOnCellEdgesFarOutAndForEveryReach) {
    std::mt19937 random(17);
    const double hair = 1e-9;
    const double offsets[] = {0.0, 0.5, -0.5, hair, -hair, 0.5 + hair, 1.0 - hair, 0.1, -0.1, 0.9};
    const struct {
        const char* what;
        double scale; // the spread of the whole pixels
        double far;   // added to every coordinate
    } cases[] = {
        {"near the origin", 12.0, 0.0},       {"negative", 12.0, -40.0},
        {"on an A0 sheet", 14000.0, 0.0},     {"at the edge of the key range", 6.0, 1.0e9 - 3.0},
        {"beyond the key range", 6.0, 3.0e9}, {"far below it", 6.0, -2.0e9},
    };
    for (const auto& c : cases) {
        const int count = 800;
        auto place = [&] {
            const auto spot = [&] {
                return c.far + double(random() % unsigned(c.scale)) + offsets[random() % std::size(offsets)];
            };
            const double x = spot();
            return std::pair{x, spot()};
        };
        for (int p = 1; p <= count; ++p)
            std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
        PointGrid grid(count);
        for (int round = 0; round < 300; ++round) {
            if (round % 3 == 0) {
                const int p = 1 + int(random() % count);
                const auto [x, y] = place();
                grid.Move(p, x, y);
            }
            const auto [qx, qy] = place();
            for (double within : {0.0, 0.1, 0.5, 1.0, 1.5, 2.0, 2.5, 4.0})
                ASSERT_EQ(grid.Near(qx, qy, within), Search(count, qx, qy, within))
                    << c.what << " round " << round << " within " << within;
        }
        for (double bad : {std::numeric_limits<double>::quiet_NaN(), -1.0})
            ASSERT_EQ(grid.Near(c.far + 1.0, c.far + 1.0, bad), Search(count, c.far + 1.0, c.far + 1.0, bad))
                << c.what;
    }
}

// Grids one after another over the same table take over the tables of those gone: points moved
// through the grid, written straight into the table behind a grid's back, or left alone; two
// planes alternating, grids over more and fewer points, two grids at once and a grid that grew.
// Each finds what a search of every point finds.
TEST_F(PointGridTest, GridsTakingOverTheTablesOfEarlierOnesFindWhatASearchFinds) {
    std::mt19937 random(29);
    const auto place = [&] {
        const double x = double(random() % 60) * 0.5 - 4.0, y = double(random() % 50) * 0.5 - 3.0;
        return random() % 40 == 0 ? std::pair{-0.0, y} : std::pair{x, y};
    };
    const auto check = [&](const PointGrid& grid, int count, const char* what, int round) {
        for (int q = 0; q < 40; ++q) {
            const auto [qx, qy] = place();
            for (double within : {0.0, 0.1, 0.5, 1.0})
                ASSERT_EQ(grid.Near(qx, qy, within), Search(count, qx, qy, within))
                    << what << " round " << round;
        }
    };
    const int count = 700;
    std::vector<std::pair<double, double>> planes[2];
    for (auto& plane : planes)
        for (int p = 0; p <= count; ++p)
            plane.push_back(place());
    for (int round = 0; round < 24; ++round) {
        std::vector<std::pair<double, double>>& plane = planes[round % 2];
        // A few points of the plane move between grids, as a pass moves them.
        for (int i = 0; i < 20; ++i)
            plane[size_t(1 + random() % count)] = place();
        for (int p = 1; p <= count; ++p)
            std::tie(SegmentTable.x[p], SegmentTable.y[p]) = plane[size_t(p)];
        const int points = round % 5 == 4 ? count - 100 : count;
        PointGrid grid(points);
        check(grid, points, "taken over", round);
        for (int move = 0; move < (round % 3 == 0 ? 4 * points : 30); ++move) {
            const int p = 1 + int(random() % points);
            const auto [x, y] = move % 5 == 0 ? std::pair{double(move) + 0.25, double(round)} : place();
            grid.Move(p, x, y);
            plane[size_t(p)] = {x, y};
        }
        check(grid, points, "after moves", round);
        if (round % 4 == 1) {
            // Behind the grid's back: the next grid must not trust what this one filed.
            for (int i = 0; i < 15; ++i) {
                const int p = 1 + int(random() % points);
                plane[size_t(p)] = place();
                std::tie(SegmentTable.x[p], SegmentTable.y[p]) = plane[size_t(p)];
            }
        }
        if (round % 6 == 2) {
            PointGrid other(points);
            check(other, points, "two at once", round);
        }
    }
}

// Grids taking over tables whose first points have mostly moved (a quarter to a half of them still
// in place, about the bar for taking over), whose first points all moved while the rest stayed,
// or whose every point moved: each grid finds what a search of every point finds, also after moves
// of its own.
TEST_F(PointGridTest, GridsTakingOverTablesWithMostOfTheirFirstPointsMovedFindWhatASearchFinds) {
    const struct {
        int firstMoved; // of the first sixteen points, moved between grids
        int restMoved;  // of the others
    } cases[] = {{0, 10}, {9, 10}, {11, 3}, {12, 200}, {13, 0}, {16, 0}, {16, 640}};
    const int count = 640;
    for (const auto& c : cases) {
        std::mt19937 random(unsigned(c.firstMoved * 1000 + c.restMoved));
        const auto place = [&] {
            return std::pair{double(random() % 50) * 0.5 - 4.0, double(random() % 40) * 0.5 - 3.0};
        };
        for (int p = 1; p <= count; ++p)
            std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
        for (int round = 0; round < 6; ++round) {
            {
                PointGrid grid(count);
                for (int move = 0; move < 25; ++move) {
                    const auto [x, y] = place();
                    grid.Move(1 + int(random() % count), x, y);
                }
                for (int q = 0; q < 30; ++q) {
                    const auto [qx, qy] = place();
                    for (double within : {0.0, 0.1, 1.0})
                        ASSERT_EQ(grid.Near(qx, qy, within), Search(count, qx, qy, within))
                            << c.firstMoved << "/" << c.restMoved << " round " << round;
                }
            }
            // Behind the grids' backs, as a pass moves points between grids.
            std::vector<int> first(16);
            for (int i = 0; i < 16; ++i)
                first[size_t(i)] = i + 1;
            std::shuffle(first.begin(), first.end(), random);
            for (int i = 0; i < c.firstMoved; ++i) {
                const int p = first[size_t(i)];
                SegmentTable.x[p] += 0.5 + double(random() % 3);
            }
            for (int i = 0; i < c.restMoved; ++i) {
                const int p = 17 + int(random() % (count - 16));
                std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
            }
        }
    }
}

// The passes take turns on the two planes, exchanging the axes, and each plane's preparation
// exchanges the ends of segments by its own order: grids taking over tables filed with the axes
// either way, with ends exchanged since (in one cell or in two, first, last or between others of
// their lists), with points moved besides and with moves of their own, find what a search of every
// point finds, through every kind of look-up.
TEST_F(PointGridTest, GridsTakingOverTablesAcrossTheAxesAndWithEndsExchangedFindWhatASearchFinds) {
    const int count = 601; // an odd last point without its other end
    std::mt19937 random(71);
    const auto place = [&] {
        return std::pair{double(random() % 30) * 0.5 - 3.0, double(random() % 26) * 0.5 - 2.0};
    };
    for (int p = 1; p <= count; ++p)
        std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
    const auto check = [&](const PointGrid& grid, const char* what, int round) {
        for (int q = 0; q < 30; ++q) {
            const auto [qx, qy] = place();
            for (double within : {0.0, 0.1, 1.0, 2.5}) {
                const std::vector<int> expected = Search(count, qx, qy, within);
                const std::vector<int> found = grid.Near(qx, qy, within);
                ASSERT_EQ(found, expected) << what << " round " << round;
                const CellVisits cells = InCells(grid, qx, qy, within);
                ASSERT_TRUE(cells.once) << what;
                ASSERT_EQ(cells.near, expected) << what << " cells, round " << round;
            }
        }
    };
    for (int round = 0; round < 16; ++round) {
        if (round % 4 != 3)
            for (int p = 1; p <= count; ++p)
                std::swap(SegmentTable.x[p], SegmentTable.y[p]);
        // Ends exchanged: all of them in some rounds, a few in others.
        const int every = round % 3 == 0 ? 1 : 5;
        for (int p = 1; p < count; p += 2)
            if (random() % unsigned(every) == 0) {
                std::swap(SegmentTable.x[p], SegmentTable.x[p + 1]);
                std::swap(SegmentTable.y[p], SegmentTable.y[p + 1]);
            }
        // One end of a segment moved and the ends then exchanged: neither lies where the other
        // was filed.
        for (int i = 0; i < 10; ++i) {
            const int p = 1 + 2 * int(random() % (count / 2));
            SegmentTable.x[p] += 0.5;
            std::swap(SegmentTable.x[p], SegmentTable.x[p + 1]);
            std::swap(SegmentTable.y[p], SegmentTable.y[p + 1]);
        }
        for (int i = 0; i < 15; ++i) {
            const int p = 1 + int(random() % count);
            std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
        }
        PointGrid grid(count);
        check(grid, "taken over", round);
        for (int move = 0; move < 40; ++move) {
            const auto [x, y] = place();
            grid.Move(1 + int(random() % count), x, y);
        }
        check(grid, "after moves", round);
    }
}

// A point leaving its cell is taken out of the cell's list through the point before it, which
// leaves every list as a plain list per cell leaves it (a point moving to another cell taken out
// and put first there): the same points in the same order, through moves within crowded cells (a
// point first, last or between others of its list), to new cells and back, as many as the grid
// first has room for.
TEST_F(PointGridTest, LeavingCellsFromThePointBeforeKeepsTheListsPlainListsKeep) {
    const int count = 500;
    std::mt19937 random(71);
    // Few spots, a handful of cells, so lists are long and most moves change a point's cell.
    const auto place = [&] {
        const double x = double(random() % 12) * 0.75 - 2.0, y = double(random() % 10) * 0.75 - 1.0;
        return random() % 30 == 0 ? std::pair{x + 400.0, y} : std::pair{x, y};
    };
    for (int p = 1; p <= count; ++p)
        std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
    // The cells two pixels wide with their edges half a pixel off the whole pixels.
    const auto cellOf = [](double v) { return (long long)std::floor((v + 0.5) * 0.5); };
    using Cell = std::pair<long long, long long>;
    const auto cellOfPoint = [&](int p) {
        return Cell{cellOf(SegmentTable.x[p]), cellOf(SegmentTable.y[p])};
    };
    PointGrid grid(count);
    // The lists as the grid starts (it may have taken over tables of another grid), from then on
    // kept by hand.
    std::map<Cell, std::vector<int>> lists;
    for (int p = 1; p <= count; ++p) {
        std::vector<int>& list = lists[cellOfPoint(p)];
        if (!list.empty()) continue;
        grid.ForEachInCells(SegmentTable.x[p], SegmentTable.y[p], 0.0, [&](int w) { list.push_back(w); });
    }
    for (int move = 0; move < 6 * count; ++move) {
        const int p = 1 + int(random() % count);
        const auto [x, y] = move % 4 == 0 ? std::pair{double(move % 97) + 0.25, -1.0} : place();
        const Cell from = cellOfPoint(p);
        grid.Move(p, x, y);
        if (const Cell to = cellOfPoint(p); to != from) {
            std::erase(lists[from], p);
            lists[to].insert(lists[to].begin(), p);
        }
        if (move % 9 != 0) continue;
        const auto [qx, qy] = place();
        for (const double within : {0.1, 1.0, 2.5}) {
            std::vector<int> inCells, near, expectedInCells, expectedNear;
            grid.ForEachInCells(qx, qy, within, [&](int w) { inCells.push_back(w); });
            grid.ForEachNear(qx, qy, within, [&](int w) { near.push_back(w); });
            for (long long gx = cellOf(qx - within); gx <= cellOf(qx + within); ++gx)
                for (long long gy = cellOf(qy - within); gy <= cellOf(qy + within); ++gy)
                    for (const int w : lists[Cell{gx, gy}]) {
                        expectedInCells.push_back(w);
                        if (std::fabs(SegmentTable.x[w] - qx) <= within &&
                            std::fabs(SegmentTable.y[w] - qy) <= within)
                            expectedNear.push_back(w);
                    }
            ASSERT_EQ(inCells, expectedInCells) << "move " << move << " within " << within;
            ASSERT_EQ(near, expectedNear) << "move " << move << " within " << within;
            std::sort(near.begin(), near.end());
            ASSERT_EQ(near, Search(count, qx, qy, within)) << "move " << move;
        }
    }
}

// The points of the cells a look-up reads (taken at once within a cell's width, cell by cell
// beyond it): each once, and with the look-up's own test just the points a search of every point
// finds, on whole and half pixels, a hair off them, far out and after moves.
TEST_F(PointGridTest, CellsPointsHoldWhatASearchFindsEachOnce) {
    std::mt19937 random(43);
    const double offsets[] = {0.0, 0.5, -0.5, 1e-9, -1e-9, 0.25, 1.0 - 1e-9};
    const auto place = [&] {
        const auto spot = [&] {
            return double(random() % 24) - 4.0 + offsets[random() % std::size(offsets)];
        };
        const double x = spot();
        return random() % 60 == 0 ? std::pair{x * 3e8, spot()} : std::pair{x, spot()};
    };
    const int count = 600;
    for (int p = 1; p <= count; ++p)
        std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
    PointGrid grid(count);
    for (int round = 0; round < 400; ++round) {
        const int p = 1 + int(random() % count);
        const auto [x, y] = place();
        grid.Move(p, x, y);
        const auto [qx, qy] = place();
        for (double within : {0.0, 0.1, 0.5, 1.0, 1.5, 2.5}) {
            const CellVisits cells = InCells(grid, qx, qy, within);
            ASSERT_TRUE(cells.once) << "round " << round;
            ASSERT_EQ(cells.near, Search(count, qx, qy, within)) << "round " << round << " within " << within;
        }
    }
    int none = 0;
    grid.ForEachInCells(std::nan(""), 1.0, 1.0, [&](int) { ++none; });
    EXPECT_EQ(none, 0);
}

// The cells laid out four of a block to a cache line: points whose cells all take the same place of
// the lines (so that place's probes must grow the table on their own), points clustered at nodes,
// and all points in one cell, each with moves enough to grow the table, grid after grid over the
// same points. Every grid finds what a search of every point finds.
TEST_F(PointGridTest, CellsLaidOutByBlocksFindWhatASearchFinds) {
    std::mt19937 random(61);
    const struct {
        const char* what;
        double step;    // between the whole spots
        unsigned spots; // a side
    } cases[] = {
        {"every cell at one place of the lines", 4.0, 40},
        {"clustered at nodes", 0.5, 30},
        {"one cell", 0.0, 1},
    };
    for (const auto& c : cases) {
        const auto place = [&] {
            return std::pair{double(random() % c.spots) * c.step, double(random() % c.spots) * c.step};
        };
        const int count = 500;
        for (int p = 1; p <= count; ++p)
            std::tie(SegmentTable.x[p], SegmentTable.y[p]) = place();
        for (int round = 0; round < 4; ++round) {
            PointGrid grid(count);
            for (int move = 0; move < 3 * count; ++move) {
                const int p = 1 + int(random() % count);
                const auto [x, y] = place();
                grid.Move(p, x, y);
                if (move % 9 != 0) continue;
                const auto [qx, qy] = place();
                for (double within : {0.0, 1.0, 2.5}) {
                    ASSERT_EQ(grid.Near(qx, qy, within), Search(count, qx, qy, within))
                        << c.what << " round " << round << " move " << move;
                    ASSERT_EQ(InCells(grid, qx, qy, within).near, Search(count, qx, qy, within))
                        << c.what << " round " << round;
                }
            }
        }
    }
}

} // namespace
