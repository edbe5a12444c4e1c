/*
 * Draws small indexed images, traces the boundary of one region in each and checks the crack
 * count, the area, the fixed points and the shape of the chain. A trace gets the raster and a
 * second pixel view whose row0 points at a copy of the bytes, and it fills a crack list, tables
 * and counts. Preprocess mode leaves section nodes in the tables, which a later Main trace turns
 * into fixed points, so both need the same tables, in that order. The last test runs the region
 * preprocessing and looks at the raster afterwards.
 */
#include "tests/vectorize/picture/picture_image.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace picture;
using namespace picture_test;

namespace {

struct Traced {
    int count = 0;
    TraceCounts counts;
    std::vector<BoundaryCrack> cracks;
};

// Traces the region holding pixel (x, y) by that pixel's own colour. The work view takes its
// geometry from bits and differs in row0 alone, so writes through it land in the copy. A count of
// zero or below, such as the -1 at the ceiling, leaves cracks empty.
Traced Trace(IndexImage& image, int x, int y, TraceMode mode = TraceMode::Main, int ceiling = 1 << 26) {
    RegionPixels bits = image.Pixels();
    std::vector<uint8_t> copy = image.bytes;
    RegionPixels work = bits;
    work.row0 = copy.data();
    BoundaryCrackList list;
    list.ceiling = ceiling;
    TraceTables tables;
    Traced t;
    t.count = TraceRegionBoundary(bits, work, image.Get(x, y), x, y, mode, list, tables, t.counts);
    if (t.count > 0) t.cracks.assign(list.records.begin(), list.records.begin() + t.count);
    return t;
}

// Every crack is a unit step starting where the one before ended, and the last ends at the first's
// start: a closed boundary.
void ExpectClosedUnitChain(const std::vector<BoundaryCrack>& c) {
    ASSERT_FALSE(c.empty());
    for (size_t k = 0; k < c.size(); ++k) {
        // EndX and EndY are used rather than x1 and y1, because a fixed end is stored
        // complemented: 4 is held as -5.
        EXPECT_EQ(std::abs(c[k].EndX() - c[k].x0) + std::abs(c[k].EndY() - c[k].y0), 1) << k;
        const BoundaryCrack& next = c[(k + 1) % c.size()];
        EXPECT_EQ(c[k].EndX(), next.x0) << k;
        EXPECT_EQ(c[k].EndY(), next.y0) << k;
    }
}

} // namespace

TEST(RegionTrace, SinglePixelGivesItsFourEdgesClockwise) {
    IndexImage image(6, 6);
    image.Set(2, 3, 1);
    const Traced t = Trace(image, 2, 3);
    ASSERT_EQ(t.count, 4);
    // y grows downwards, so pixel (2, 3) spans the corners (2, 3) to (3, 4). The raw x1 and y1 are
    // compared below, which also shows that no end was marked as fixed.
    const int expected[4][4] = {{2, 3, 3, 3}, {3, 3, 3, 4}, {3, 4, 2, 4}, {2, 4, 2, 3}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(t.cracks[size_t(k)].x0, expected[k][0]);
        EXPECT_EQ(t.cracks[size_t(k)].y0, expected[k][1]);
        EXPECT_EQ(t.cracks[size_t(k)].x1, expected[k][2]);
        EXPECT_EQ(t.cracks[size_t(k)].y1, expected[k][3]);
    }
    EXPECT_EQ(t.counts.area, 1);
    EXPECT_EQ(t.counts.fixed, 0);
}

TEST(RegionTrace, AreaCountsEveryPixelInsideTheOuterBoundary) {
    struct Case {
        const char* name;
        std::function<void(IndexImage&)> draw;
        int area;
        int cracks;
    };
    // The area takes in holes, while the cracks are those of the outer boundary. The ring has 8 x
    // 8 = 64 pixels with its 3 x 3 middle included, and 4 * 8 = 32 cracks. The L has 16 + 16 - 4 =
    // 28. The comb has a spine of 9 and five teeth of 4, so 29 pixels, and 20 cracks for the spine
    // plus 8 for each tooth make 60.
    const Case cases[] = {
        {"bar", [](IndexImage& im) { im.Fill(2, 2, 11, 4, 1); }, 30, 26},
        {"ring with a hole of paper", [](IndexImage& im) { im.Fill(2, 2, 9, 9, 1); im.Fill(4, 4, 6, 6, kPaper); }, 64, 32},
        {"ring around another colour", [](IndexImage& im) { im.Fill(2, 2, 9, 9, 1); im.Fill(4, 4, 6, 6, 2); }, 64, 32},
        {"L shape", [](IndexImage& im) { im.Fill(2, 2, 3, 9, 1); im.Fill(2, 8, 9, 9, 1); }, 28, 32},
        {"comb", [](IndexImage& im) { im.Fill(2, 2, 10, 2, 1); for (int x = 2; x <= 10; x += 2) im.Fill(x, 3, x, 6, 1); }, 29, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexImage image(14, 14);
        c.draw(image);
        const Traced t = Trace(image, 2, 2);
        EXPECT_EQ(t.count, c.cracks);
        EXPECT_EQ(t.counts.area, c.area);
        ExpectClosedUnitChain(t.cracks);
    }
}

TEST(RegionTrace, DiagonalContactIsFollowedAroundBothPixels) {
    IndexImage image(8, 8);
    image.Set(2, 2, 1);
    image.Set(3, 3, 1);
    const Traced t = Trace(image, 2, 2);
    // Each pixel gives its four edges, and the chain passes the shared corner (3, 3) twice.
    EXPECT_EQ(t.count, 8);
    EXPECT_EQ(t.counts.area, 2);
    ExpectClosedUnitChain(t.cracks);
}

TEST(RegionTrace, JunctionsAndTheWorkAreaEdgeAreFixedPoints) {
    // Three colours meet at corner (4, 4); the bar of colour 1 touches the left edge of the work
    // area, whose outside counts as a colour of its own.
    IndexImage image(10, 10);
    image.Fill(1, 2, 3, 3, 1);
    image.Fill(4, 2, 6, 3, 2);
    image.Fill(1, 4, 6, 5, 3);
    const Traced t = Trace(image, 1, 2);
    ASSERT_GT(t.count, 0);
    std::set<std::pair<int, int>> fixed;
    for (const BoundaryCrack& c : t.cracks)
        if (c.Fixed()) fixed.insert({c.EndX(), c.EndY()});
    // (4, 2): paper, 1, 2 meet; (4, 4): 1, 2, 3 meet; (1, 2) and (1, 4): the edge meets two colours.
    const std::set<std::pair<int, int>> expected = {{4, 2}, {4, 4}, {1, 2}, {1, 4}};
    EXPECT_EQ(fixed, expected);
    EXPECT_EQ(t.counts.fixed, 4);
}

TEST(RegionTrace, ChosenDrawingColourFindsNoJunctions) {
    IndexImage image(10, 10);
    image.Fill(2, 2, 3, 3, 1);
    image.Fill(4, 2, 6, 3, 2);
    image.Fill(2, 4, 6, 5, 3);
    RegionPixels bits = image.Pixels();
    std::vector<uint8_t> copy = image.bytes;
    RegionPixels work = bits;
    work.row0 = copy.data();
    work.drawColourChosen = true;
    BoundaryCrackList list;
    TraceTables tables;
    TraceCounts counts;
    ASSERT_EQ(TraceRegionBoundary(bits, work, 1, 2, 2, TraceMode::Main, list, tables, counts), 8);
    EXPECT_EQ(counts.fixed, 0);
    // Three colours do meet at this corner, so the 0 comes from the flag on the work view.
    EXPECT_EQ(CountCornerColours(work, 4, 4), 0);
}

TEST(RegionTrace, CrackListGrowsAndStopsCleanlyAtItsCeiling) {
    IndexImage image(8010, 5);
    image.Fill(2, 1, 8001, 2, 1); // 8000 x 2: 16004 cracks, past the first 16000 records
    const Traced grown = Trace(image, 2, 1);
    EXPECT_EQ(grown.count, 16004);
    EXPECT_EQ(grown.counts.area, 16000);
    ExpectClosedUnitChain(grown.cracks);

    const Traced stopped = Trace(image, 2, 1, TraceMode::Main, BoundaryCrackList::kInitialCapacity);
    // The ceiling equals the first capacity, so the list cannot grow for the last 4 cracks and the
    // trace gives up.
    EXPECT_EQ(stopped.count, -1);
}

TEST(RegionTrace, LongBoundariesWithoutJunctionsGetSectionNodes) {
    struct Case {
        int length; // a bar length x 1: 2 * length + 2 cracks
        std::vector<int> nodeRecords;
    };
    // Nodes fall on each 2000th record, and one more lies halfway from the last of these round to
    // the first. With 2002 cracks that way is 2002 long, half is 1001, and 2000 + 1001 - 2002 =
    // 999. With 4202 it is 2202 long, half is 1101, and 4000 + 1101 - 4202 = 899. A boundary of
    // exactly 2000 gets none.
    const Case cases[] = {{999, {}}, {1000, {2000, 999}}, {2100, {2000, 4000, 899}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        IndexImage image(c.length + 6, 6);
        image.Fill(2, 2, c.length + 1, 2, 1);
        RegionPixels bits = image.Pixels();
        std::vector<uint8_t> copy = image.bytes;
        RegionPixels work = bits;
        work.row0 = copy.data();
        BoundaryCrackList list;
        TraceTables tables;
        TraceCounts counts;
        const int n = TraceRegionBoundary(bits, work, 1, 2, 2, TraceMode::Preprocess, list, tables, counts);
        ASSERT_EQ(n, 2 * c.length + 2);
        // The points are read before the Main trace below, which reuses this list and complements
        // these ends.
        std::vector<CornerPoint> expected;
        for (const int k : c.nodeRecords) expected.push_back({list.records[size_t(k)].x1, list.records[size_t(k)].y1});
        EXPECT_EQ(tables.nodes, expected);
        // The main mode marks the nodes as fixed points (both coordinates complemented).
        TraceCounts main;
        ASSERT_EQ(TraceRegionBoundary(bits, work, 1, 2, 2, TraceMode::Main, list, tables, main), n);
        EXPECT_EQ(main.fixed, int(expected.size()));
        for (const int k : c.nodeRecords) {
            EXPECT_LT(list.records[size_t(k)].x1, 0);
            EXPECT_LT(list.records[size_t(k)].y1, 0);
        }
    }
}

TEST(RegionTrace, PreprocessingJoinsASaddleSoItIsNoLongerOne) {
    // Colour 1 on one diagonal, colour 2 on the other, meeting at corner (3, 3).
    IndexImage image(8, 8);
    image.Set(2, 2, 1);
    image.Set(3, 3, 1);
    image.Set(3, 2, 2);
    image.Set(2, 3, 2);
    RegionPixels raster = image.Pixels();
    ASSERT_EQ(CountCornerColours(raster, 3, 3), -2);
    std::vector<uint8_t> copy = image.bytes;
    RegionPixels work = raster;
    work.row0 = copy.data();
    PictureRunOptions options;
    options.palette = Palette();
    BoundaryCrackList list;
    TraceTables tables;
    ASSERT_EQ(PreprocessRegions(raster, work, options, list, tables), 0);
    EXPECT_EQ(image.bytes, copy); // the raster gets the joined pixels of the work copy
    int changed = 0;
    const uint8_t before[4] = {1, 2, 2, 1};
    const int at[4][2] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}};
    // Which of the four pixels is recoloured is left open; the test asks only that it is a single
    // one.
    for (int i = 0; i < 4; ++i) changed += image.Get(at[i][0], at[i][1]) != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(CountCornerColours(raster, 3, 3), 0);
    EXPECT_EQ(tables.saddleCorners, (std::vector<CornerPoint>{{3, 3}}));
}
