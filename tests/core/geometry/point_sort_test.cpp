// Tests of the shared key sort and the raster-order sort of points.
#include "geometry_test_support.h"

#include <algorithm>
#include <random>
#include <vector>

using PointSortTest = GeometryTest;

TEST_F(PointSortTest, SortsKeysWithDuplicatesAndPermutesTheOrder) {
    std::mt19937 random(7);
    for (const int count : {0, 1, 2, 3, 10, 257, 5000}) {
        std::vector<double> original(count + 1);
        std::vector<int> order(count + 1);
        for (int i = 1; i <= count; ++i) {
            original[i] = static_cast<double>(random() % 17) - 8; // many duplicates
            PointSort.SortKeyArray[i] = original[i];
            order[i] = i;
        }
        ShellSortKeys(1, count, order.data());
        std::vector<double> expected(original.begin() + 1, original.end());
        std::sort(expected.begin(), expected.end());
        std::vector<bool> seen(count + 1);
        for (int i = 1; i <= count; ++i) {
            EXPECT_EQ(PointSort.SortKeyArray[i], expected[i - 1]);
            EXPECT_EQ(original[order[i]], PointSort.SortKeyArray[i]);
            EXPECT_FALSE(seen[order[i]]);
            seen[order[i]] = true;
        }
    }
}

TEST_F(PointSortTest, SortsASubRangeOnly) {
    int order[12];
    for (int i = 0; i < 12; ++i) {
        PointSort.SortKeyArray[i] = 100 - i;
        order[i] = i;
    }
    ShellSortKeys(3, 8, order);
    EXPECT_EQ(PointSort.SortKeyArray[2], 98.0);
    EXPECT_EQ(PointSort.SortKeyArray[9], 91.0);
    for (int i = 3; i < 8; ++i)
        EXPECT_LT(PointSort.SortKeyArray[i], PointSort.SortKeyArray[i + 1]);
    EXPECT_EQ(order[3], 8);
}

TEST_F(PointSortTest, RasterOrderRowsThenKindThenColumns) {
    // Points numbered from 1: (x, y, kind).
    const double x[] = {0, 3, 10, 50, 2, 1, -1};
    const double y[] = {0, 7, 5, 5, 5, 4, 4};
    const short kind[] = {0, 0, 0, 0, 1, 10, 0};
    ASSERT_EQ(SortPointsByKindAndRasterOrder(6, y, kind, x), 0);
    // Row 4: (-1 counts as 65535); kind 10 weighs a whole row, so (1, 4) sorts as row 5 column 1;
    // row 5: (10), (50), then kind 1 (2) after every kind 0; row 7: (3).
    const int expected[] = {6, 5, 2, 3, 4, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PointSort.SortIndexArray[i + 1], expected[i]) << i;
    EXPECT_EQ(PointSort.SortIndexArray[7], 7);
    EXPECT_EQ(PointSort.SortIndexArray[8], 8);
    EXPECT_EQ(PointSort.SortKeyArray[1], 4e10 + 65535);

    const double two[] = {0, 10, 3}, twoY[] = {0, 5, 7};
    const short zero[] = {0, 0, 0};
    ASSERT_EQ(SortPointsByKindAndRasterOrder(2, twoY, zero, two), 0);
    EXPECT_EQ(PointSort.SortIndexArray[1], 1);

    ASSERT_EQ(SortPointsByKindAndRasterOrder(0, twoY, zero, two), 0);
    EXPECT_EQ(PointSort.SortIndexArray[1], 1);
    EXPECT_EQ(PointSort.SortIndexArray[2], 2);

    EXPECT_EQ(SortPointsByKindAndRasterOrder(SortKeyCapacity + 1, twoY, zero, two), -1);
}
