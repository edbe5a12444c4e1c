// Tests of the shared key sort and the raster-order sort of points.
#include "geometry_test_support.h"

#include "core/geometry/packed_sort.h"
#include "reference/point_sorts.h"

#include <algorithm>
#include <cmath>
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

TEST_F(PointSortTest, EqualKeysEndInThePlacesOfTheExchangePasses) {
    std::mt19937 random(11);
    struct Case {
        int first, last, distinct; // keys drawn from `distinct` values (0: a NaN among them)
    };
    const Case cases[] = {{1, 1, 2},    {0, 1, 2},    {1, 2, 2},     {1, 3, 1},   {3, 8, 3},
                          {1, 17, 4},   {1, 257, 5},  {1, 1000, 30}, {5, 999, 7}, {1, 8000, 400},
                          {1, 8000, 3}, {1, 4001, 2}, {1, 300, 0}};
    for (const Case& c : cases) {
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<double> key(size_t(c.last) + 1, -1.0);
            std::vector<int> order(size_t(c.last) + 1, -1);
            for (int i = c.first; i <= c.last; ++i) {
                key[size_t(i)] =
                    c.distinct > 0 ? double(random() % unsigned(c.distinct)) : double(random() % 9);
                order[size_t(i)] = i;
            }
            if (trial == 1) { // nearly sorted: the optimiser's re-sorts after a few moves
                std::sort(key.begin() + c.first, key.end());
                key[size_t(c.first)] = key[size_t(c.last)] + 1;
            }
            if (c.distinct == 0) key[size_t(c.last / 2)] = std::nan("");
            std::vector<double> expectedKey = key;
            std::vector<int> expectedOrder = order;
            ReferenceExchangeSort(expectedKey, expectedOrder, c.first, c.last);
            for (int i = 0; i <= c.last; ++i)
                PointSort.SortKeyArray[i] = key[size_t(i)];
            ShellSortKeys(c.first, c.last, order.data());
            for (int i = 0; i <= c.last; ++i) {
                ASSERT_EQ(order[size_t(i)], expectedOrder[size_t(i)])
                    << "first " << c.first << " last " << c.last << " trial " << trial << " at " << i;
                if (!std::isnan(expectedKey[size_t(i)])) {
                    ASSERT_EQ(PointSort.SortKeyArray[i], expectedKey[size_t(i)]);
                }
            }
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

TEST_F(PointSortTest, KindSortOfPackedWordsGivesTheKeySortsKeysAndOrder) {
    // Ends of segments meeting on the same pixels (many equal keys), halves that round away from
    // zero, coordinates that wrap or no integer holds; kinds within 0 to 9 take the packed words,
    // others the key array either way.
    struct Case {
        int count, spread, kinds; // coordinates within +- spread, kinds 0 .. kinds - 1
        int lowestKind;           // added to every kind
        bool odd;                 // huge, infinite and no-number coordinates among them
    };
    const Case cases[] = {{1, 3, 1, 0, false},       {2, 0, 1, 0, false},       {7, 2, 3, 0, false},
                          {257, 9, 6, 0, false},     {2000, 40, 6, 0, true},    {8000, 60, 5, 0, false},
                          {8000, 3000, 10, 0, true}, {3001, 70000, 2, 0, true}, {500, 30, 11, 0, false},
                          {500, 30, 4, -1, false}};
    const double fractions[] = {0.0, 0.5, -0.5, 0.49999999999999994, 0.3, -0.7};
    const double odd[] = {1e19, -1e19, 4.5e15, HUGE_VAL, -HUGE_VAL, std::nan("")};
    std::mt19937 random(23);
    for (const Case& c : cases) {
        std::vector<double> x(size_t(c.count) + 1), y(size_t(c.count) + 1);
        std::vector<short> kind(size_t(c.count) + 1);
        for (int i = 1; i <= c.count; ++i) {
            const auto coordinate = [&] {
                if (c.odd && random() % 50 == 0) return odd[random() % 6];
                return double(int(random() % unsigned(2 * c.spread + 1)) - c.spread) +
                       fractions[random() % 6];
            };
            // Every other end repeats an earlier point, as segments meeting at a node do.
            if (i > 2 && random() % 2 == 0) {
                const size_t from = 1 + random() % unsigned(i - 1);
                x[size_t(i)] = x[from], y[size_t(i)] = y[from];
            } else {
                x[size_t(i)] = coordinate(), y[size_t(i)] = coordinate();
            }
            kind[size_t(i)] = short(c.lowestKind + int(random() % unsigned(c.kinds)));
        }
        std::vector<double> expectedKey;
        std::vector<int> expectedOrder;
        ReferenceKindSort(c.count, y.data(), kind.data(), x.data(), expectedKey, expectedOrder);
        // Twice, over what the first call left: nothing of it may be read again.
        for (int round = 0; round < 2; ++round) {
            if (round == 0) {
                std::fill(PointSort.SortKeyArray, PointSort.SortKeyArray + c.count + 1, -1.0);
                std::fill(PointSort.SortIndexArray, PointSort.SortIndexArray + c.count + 3, -1);
            }
            ASSERT_EQ(SortPointsByKindAndRasterOrder(c.count, y.data(), kind.data(), x.data()), 0);
            for (int i = 1; i <= c.count; ++i) {
                ASSERT_EQ(PointSort.SortKeyArray[i], expectedKey[size_t(i)]) << c.count << " at " << i;
                ASSERT_EQ(PointSort.SortIndexArray[i], expectedOrder[size_t(i)]) << c.count << " at " << i;
            }
            EXPECT_EQ(PointSort.SortIndexArray[c.count + 1], c.count + 1);
            EXPECT_EQ(PointSort.SortIndexArray[c.count + 2], c.count + 2);
        }
    }
}

TEST_F(PointSortTest, PackedSortGivesTheKeySortsOrderEachWayItWalks) {
    // Equal keys must end where the key sort puts them, whichever way the packed sort walks its
    // chains (each the processor has): through windows of sorted elements in registers, of eight
    // lanes or of four (gaps below 4 cut into eighths or quarters, elements that go below a window,
    // deep or shallow windows by chain length, short chains held whole in a window or walked four
    // at a time), or one element at a time. Every count up to 70 and the larger ones give
    // each small gap after a gap of twice it and twice it plus one (the large ones' gaps end
    // 7, 3, 1 / 8, 4, 2, 1 / 5, 2, 1 / 6, 3, 1 / 9, 4, 2, 1).
    enum Shape { Random, FourValues, AllEqual, Rising, Falling, NearTheTop, Pixels };
    const Shape shapes[] = {Random, FourValues, AllEqual, Rising, Falling, NearTheTop, Pixels};
    std::vector<int> counts;
    for (int count = 0; count <= 70; ++count)
        counts.push_back(count);
    for (const int count : {257, 1000, 4470, 5000, 6000, 7000, 8000, SortKeyCapacity})
        counts.push_back(count);
    std::vector<PackedSortKernel> kernels = {PackedSortKernel::OneChainAtATime};
    if (PackedSortHasAvx2()) kernels.push_back(PackedSortKernel::Avx2);
    if (PackedSortHasAvx512()) kernels.push_back(PackedSortKernel::Avx512);
    std::mt19937_64 random(31);
    for (const int shift : {32, 16}) {
        const uint64_t top = ~uint64_t(0) >> shift; // the largest key
        for (const int count : counts) {
            if (shift == 16 && count > 8000) continue;
            for (const Shape shape : shapes) {
                std::vector<uint64_t> key(size_t(count) + 1);
                for (int i = 1; i <= count; ++i) {
                    const uint64_t r = random();
                    switch (shape) {
                    case Random:
                        key[size_t(i)] = r & top;
                        break;
                    case FourValues:
                        key[size_t(i)] = r % 4;
                        break;
                    case AllEqual:
                        key[size_t(i)] = 5;
                        break;
                    case Rising:
                        key[size_t(i)] = uint64_t(i / 3);
                        break;
                    case Falling:
                        key[size_t(i)] = uint64_t(count - i);
                        break;
                    case NearTheTop:
                        key[size_t(i)] = top - r % 8;
                        break;
                    case Pixels: // rows that mostly rise, a few columns each: the segment table's ends
                        key[size_t(i)] = (uint64_t(i / 7) + r % 5) * 65536 + (r >> 8) % 3;
                        break;
                    }
                }
                std::vector<int> order(size_t(count) + 1);
                for (int i = 1; i <= count; ++i) {
                    PointSort.SortKeyArray[i] = double(key[size_t(i)]);
                    order[size_t(i)] = i;
                }
                ShellSortKeys(1, count, order.data());
                const size_t zeros = PackedSortZerosBelow(count);
                for (const PackedSortKernel kernel : kernels) {
                    const int way = int(kernel);
                    std::vector<uint64_t> words(zeros + size_t(count) + 1, 0);
                    uint64_t* const word = words.data() + zeros;
                    for (int i = 1; i <= count; ++i)
                        word[i] = key[size_t(i)] << shift | uint64_t(i);
                    ShellSortPackedWith(kernel, word, count, shift);
                    for (int i = 1; i <= count; ++i) {
                        const uint64_t expected =
                            key[size_t(order[size_t(i)])] << shift | uint64_t(order[size_t(i)]);
                        ASSERT_EQ(word[i], expected) << "shift " << shift << " count " << count << " shape "
                                                     << shape << " way " << way << " at " << i;
                    }
                    for (size_t i = 0; i <= zeros; ++i)
                        ASSERT_EQ(words[i], 0u) << "count " << count << " way " << way << " below at " << i;
                }
            }
        }
    }
}
