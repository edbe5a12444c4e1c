// The spot index against the walk of the sorted window it stands for: tables of clustered spots
// in row order, in broken row order (after node moves), with empty positions, ties on the
// window's and the rows' edges, and coordinates the cells cannot hold.
#include "vectorize/optimiser/spot_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Table {
    std::vector<int> point;
    std::vector<double> x, y;
    int count = 0;
};

// A sorted order of `count` positions: points on a few spots per row, rows rising by position
// (`shuffled` of them moved away afterwards, as node moves leave them), a share of positions empty.
Table MakeTable(std::mt19937& random, int count, int shuffled, int emptyEvery, unsigned columns = 12) {
    Table t;
    t.count = count;
    t.point.assign(size_t(count) + 2, 0);
    t.x.assign(size_t(count) + 2, 0.0);
    t.y.assign(size_t(count) + 2, 0.0);
    double row = 3.0;
    for (int i = 1; i <= count; ++i) {
        if (random() % 6 == 0) row += double(random() % 3);
        t.point[size_t(i)] = emptyEvery > 0 && i % emptyEvery == 0 ? 0 : i;
        // Spots on whole and half pixels with the odd end a little off, as passes leave them; the
        // rows round to rising whole rows.
        const double jitter[] = {0.0, 0.0, 0.05, -0.0999, 0.1, 0.5};
        const bool off = columns >= 12 || random() % 4 == 0; // few spots: most points exactly on
        t.x[size_t(i)] = double(random() % columns) + (off ? jitter[random() % 6] : 0.0);
        t.y[size_t(i)] = row + (off ? jitter[random() % 5] : 0.0);
    }
    for (int m = 0; m < shuffled; ++m) {
        const int i = 1 + int(random() % unsigned(count));
        t.y[size_t(i)] += double(int(random() % 9) - 4) + 0.25;
        t.x[size_t(i)] += double(int(random() % 5) - 2);
    }
    return t;
}

void ExpectFindIsTheWalk(const Table& t, int window, double rowReach, double within, const char* what,
                         bool rowsRise) {
    const SpotIndex index(t.point, t.x, t.y, t.count, window, rowReach, within);
    EXPECT_EQ(index.RowsRise(), rowsRise) << what;
    std::vector<int> found, walked;
    for (int k = 1; k <= t.count; ++k) {
        // Each position's own spot, and spots beside it on the edges of `within`.
        const double qx[] = {t.x[size_t(k)], t.x[size_t(k)] + within, t.x[size_t(k)] - 0.05};
        const double qy[] = {t.y[size_t(k)], t.y[size_t(k)] - within, t.y[size_t(k)] + 0.07};
        for (int q = 0; q < 3; ++q) {
            index.Find(k, qx[q], qy[q], &found);
            index.Walk(k, qx[q], qy[q], &walked);
            ASSERT_EQ(found, walked) << what << " at position " << k << " query " << q;
        }
    }
}

TEST(SpotIndexTest, FindsWhatTheWalkOfTheWindowFinds) {
    std::mt19937 random(17);
    const struct {
        const char* what;
        int count, shuffled, emptyEvery, window;
        double rowReach;
        bool rowsRise;
    } cases[] = {
        {"rows in order", 3000, 0, 0, 200, 2.0, true},
        {"rows in order, empty positions", 2000, 0, 5, 200, 2.0, true},
        {"rows broken by moves", 3000, 300, 0, 200, 2.0, false},
        {"empty positions", 2000, 100, 7, 200, 2.0, false},
        {"a narrow window", 1500, 50, 0, 5, 2.0, false},
        {"a window wider than the table", 300, 20, 0, 1000, 2.0, false},
        {"rows in order, reaching less than a row", 1000, 0, 0, 200, 0.6, false},
        {"rows reach nothing", 1000, 50, 0, 200, 0.0, false},
        {"one position", 1, 0, 0, 200, 2.0, true},
    };
    for (const auto& c : cases) {
        const Table t = MakeTable(random, c.count, c.shuffled, c.emptyEvery);
        ExpectFindIsTheWalk(t, c.window, c.rowReach, 0.1, c.what, c.rowsRise);
    }
}

// A spot said to be shared is what the walk from each of its positions finds for that position's own
// point: over rows in order and broken, empty positions, windows narrower than a spot's spread, and
// rows reaching less than a row, where points at one place are cut off from some of the others.
TEST(SpotIndexTest, ASharedSpotIsTheWalkFromEachOfItsPositions) {
    std::mt19937 random(29);
    const struct {
        const char* what;
        int count, shuffled, emptyEvery, window;
        double rowReach;
        unsigned columns; // the spots of a row
    } cases[] = {
        {"rows in order", 3000, 0, 0, 200, 2.0, 12},
        {"rows broken by moves", 3000, 300, 0, 200, 2.0, 12},
        {"empty positions", 2000, 100, 7, 200, 2.0, 12},
        {"a narrow window", 1500, 50, 0, 5, 2.0, 12},
        // Many points at each place, spread over more positions than a window.
        {"a narrow window over few spots", 1500, 0, 0, 4, 2.0, 2},
        {"a narrow window over few spots, rows broken", 1500, 100, 0, 4, 2.0, 2},
        {"rows reach less than a row", 1000, 0, 0, 200, 0.6, 12},
        {"rows reach nothing", 1000, 50, 0, 200, 0.0, 12},
    };
    int sharedSpots = 0, keptApart = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table t = MakeTable(random, c.count, c.shuffled, c.emptyEvery, c.columns);
        const SpotIndex index(t.point, t.x, t.y, t.count, c.window, c.rowReach, 0.1);
        std::vector<int> found, walked;
        for (int k = 1; k <= t.count; ++k) {
            bool shared = true;
            index.Find(k, t.x[size_t(k)], t.y[size_t(k)], &found, &shared);
            index.Walk(k, t.x[size_t(k)], t.y[size_t(k)], &walked);
            ASSERT_EQ(found, walked) << "at position " << k;
            if (!shared) {
                // Points exactly at k's place that its walk does not meet, or meets but not all.
                for (int j = std::max(1, k - 300); j <= std::min(t.count, k + 300); ++j)
                    if (j != k && t.point[size_t(j)] != 0 && t.x[size_t(j)] == t.x[size_t(k)] &&
                        t.y[size_t(j)] == t.y[size_t(k)]) {
                        ++keptApart;
                        break;
                    }
                continue;
            }
            ++sharedSpots;
            for (const int j : found) {
                index.Walk(j, t.x[size_t(j)], t.y[size_t(j)], &walked);
                ASSERT_EQ(walked, found) << "from position " << j << " of the spot found from " << k;
            }
        }
    }
    EXPECT_GT(sharedSpots, 1000);
    EXPECT_GT(keptApart, 100);
}

TEST(SpotIndexTest, CoordinatesTheCellsCannotHoldAreWalked) {
    std::mt19937 random(3);
    const double inf = std::numeric_limits<double>::infinity();
    for (const double odd : {std::nan(""), inf, -inf, 3.0e9}) {
        Table t = MakeTable(random, 400, 10, 0);
        t.y[200] = odd;
        t.x[201] = odd;
        ExpectFindIsTheWalk(t, 200, 2.0, 0.1, "an odd coordinate", false);
    }
    // A query outside the table's positions or at an odd spot.
    const Table t = MakeTable(random, 50, 0, 0);
    const SpotIndex index(t.point, t.x, t.y, t.count, 200, 2.0, 0.1);
    std::vector<int> found, walked;
    for (const int k : {0, 51, 1000})
        for (const double q : {std::nan(""), inf, 5.0}) {
            index.Find(k, q, t.y[1], &found);
            index.Walk(k, q, t.y[1], &walked);
            EXPECT_EQ(found, walked);
        }
}

// An index that takes the new places of a few positions finds, and says shared, what one built
// over the new places does, for every position's own place and places beside it: moves within a
// row's pixel (the rows still rise), moves by rows that break or restore the rising order, moves
// onto other points' places and into cells no point held, and a move of an empty position. A move
// to a place the cells cannot hold is refused and leaves the index as it was.
TEST(SpotIndexTest, AnIndexTakingMovesFindsWhatOneBuiltOverTheNewPlacesFinds) {
    std::mt19937 random(41);
    const struct {
        const char* what;
        int shuffledBefore; // positions whose rows were broken before the moves
        int moves;
        double dy;       // the rows a move goes by, at most
        bool ontoOthers; // moves go onto other points' places
    } cases[] = {
        {"within a row", 0, 40, 0.0, false},
        {"onto other points", 0, 40, 0.0, true},
        {"by rows", 0, 40, 4.0, false},
        {"by rows, rows broken before", 100, 40, 4.0, false},
        {"onto other points, rows broken before", 100, 40, 0.0, true},
    };
    int rising = 0, broken = 0; // the cases whose rows rise after the moves, and the others
    const auto same = [](const SpotIndex& a, const SpotIndex& b, const Table& t, const char* what) {
        EXPECT_EQ(a.RowsRise(), b.RowsRise()) << what;
        std::vector<int> fa, fb;
        for (int k = 1; k <= t.count; ++k) {
            const double qx[] = {t.x[size_t(k)], t.x[size_t(k)] + 0.1, t.x[size_t(k)] - 0.05};
            const double qy[] = {t.y[size_t(k)], t.y[size_t(k)] - 0.1, t.y[size_t(k)] + 0.07};
            for (int q = 0; q < 3; ++q) {
                bool sa = false, sb = false;
                a.Find(k, qx[q], qy[q], &fa, &sa);
                b.Find(k, qx[q], qy[q], &fb, &sb);
                ASSERT_EQ(fa, fb) << what << " at position " << k << " query " << q;
                ASSERT_EQ(sa, sb) << what << " at position " << k << " query " << q;
            }
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table before = MakeTable(random, 2000, c.shuffledBefore, 9, 6);
        SpotIndex index(before.point, before.x, before.y, before.count, 200, 2.0, 0.1);
        Table after = before;
        std::vector<int> moved;
        for (int m = 0; m < c.moves; ++m) {
            const int i = 1 + int(random() % unsigned(after.count));
            if (std::find(moved.begin(), moved.end(), i) != moved.end()) continue;
            moved.push_back(i);
            if (c.ontoOthers) {
                // Onto the place of a point a few positions on, or half a pixel beside it.
                const int j = std::min(after.count, i + 1 + int(random() % 5));
                after.x[size_t(i)] = after.x[size_t(j)] + (random() % 3 == 0 ? 0.5 : 0.0);
                after.y[size_t(i)] = after.y[size_t(j)];
            } else {
                after.x[size_t(i)] += double(int(random() % 7) - 3) + 0.03;
                after.y[size_t(i)] += c.dy * (double(random() % 1000) / 1000.0 - 0.5) + 0.02;
            }
        }
        std::sort(moved.begin(), moved.end());
        std::vector<double> x = after.x, y = after.y;
        ASSERT_TRUE(index.Move(moved, &x, &y));
        EXPECT_EQ(index.Xs(), after.x);
        EXPECT_EQ(index.Ys(), after.y);
        const SpotIndex fresh(after.point, after.x, after.y, after.count, 200, 2.0, 0.1);
        ++(fresh.RowsRise() ? rising : broken);
        same(index, fresh, after, c.what);
        // Moved back, it is the index it was.
        x = before.x;
        y = before.y;
        ASSERT_TRUE(index.Move(moved, &x, &y));
        const SpotIndex first(before.point, before.x, before.y, before.count, 200, 2.0, 0.1);
        same(index, first, before, c.what);
    }
    EXPECT_GE(rising, 1);
    EXPECT_GE(broken, 3);
    // A place the cells cannot hold.
    const Table t = MakeTable(random, 500, 0, 0);
    SpotIndex index(t.point, t.x, t.y, t.count, 200, 2.0, 0.1);
    std::vector<double> x = t.x, y = t.y;
    x[100] = std::numeric_limits<double>::infinity();
    y[101] += 0.5;
    EXPECT_FALSE(index.Move({100, 101}, &x, &y));
    EXPECT_EQ(index.Xs(), t.x);
    EXPECT_EQ(index.Ys(), t.y);
    const SpotIndex fresh(t.point, t.x, t.y, t.count, 200, 2.0, 0.1);
    same(index, fresh, t, "refused");
}

} // namespace
