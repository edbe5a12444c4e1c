// The tracker's quick look-ups: the node index on sheets that fill and compact the node table and
// against a look at every node added, and the word-wise ink count against a test of every pixel.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "core/vector_store/vector_record.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/node_index.h"
#include "vectorize/tracking/tracking_pixels.h"

#include <functional>
#include <string>

namespace {

class TrackingLookups : public VectorizeFixture {
  public:
    using VectorizeFixture::Line;
    using VectorizeFixture::Pixel;
};

struct Sheet {
    const char* name;
    int width, height, gap;
    bool compacts; // the sheet makes more nodes than the table holds
    std::function<void(TrackingLookups&, const std::function<double()>&)> draw;
};

void PrintTo(const Sheet& sheet, std::ostream* os) {
    *os << sheet.name;
}

// Everything a run leaves: the records, the node table and the node moves.
struct RunResult {
    std::vector<std::vector<uint8_t>> records;
    std::vector<PathNode> nodes;
    std::vector<PathEndMove> moves;
};

void ExpectSame(const RunResult& a, const RunResult& b) {
    EXPECT_TRUE(a.records == b.records) << a.records.size() << " and " << b.records.size() << " records";
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t k = 0; k < a.nodes.size(); ++k) {
        EXPECT_EQ(a.nodes[k].x, b.nodes[k].x) << k;
        EXPECT_EQ(a.nodes[k].y, b.nodes[k].y) << k;
        EXPECT_EQ(a.nodes[k].state, b.nodes[k].state) << k;
        EXPECT_EQ(a.nodes[k].blockedDirection, b.nodes[k].blockedDirection) << k;
    }
    ASSERT_EQ(a.moves.size(), b.moves.size());
    for (size_t i = 0; i < a.moves.size(); ++i) {
        EXPECT_EQ(a.moves[i].fromX, b.moves[i].fromX) << i;
        EXPECT_EQ(a.moves[i].fromY, b.moves[i].fromY) << i;
        EXPECT_EQ(a.moves[i].toX, b.moves[i].toX) << i;
        EXPECT_EQ(a.moves[i].toY, b.moves[i].toY) << i;
    }
}

// Crossing lines close together make nodes next to nodes, at cell corners and edges alike; dense
// noise fills the node table, so that it is compacted and the index rebuilt on the way.
const Sheet kSheets[] = {
    {"grid of crossings", 160, 120, 0, false,
     [](TrackingLookups& t, const std::function<double()>&) {
         for (int i = 0; i < 14; ++i) {
             t.Line(4, 4 + 8 * i + i % 3, 155, 6 + 8 * i);
             t.Line(4 + 11 * i + i % 2, 3, 7 + 11 * i, 116);
         }
     }},
    {"random lines with gaps", 200, 150, 4, false,
     [](TrackingLookups& t, const std::function<double()>& random) {
         for (int i = 0; i < 60; ++i)
             t.Line(3 + int(random() * 194), 3 + int(random() * 144), 3 + int(random() * 194),
                    3 + int(random() * 144));
         for (int i = 0; i < 300; ++i)
             t.Pixel(3 + int(random() * 194), 3 + int(random() * 144));
     }},
    {"dense noise", 420, 300, 0, true,
     [](TrackingLookups& t, const std::function<double()>& random) {
         for (int y = 0; y < 300; ++y)
             for (int x = 0; x < 420; ++x)
                 if (random() < 0.3) t.Pixel(x, y);
     }},
    {"dense noise with gaps", 300, 200, 3, false,
     [](TrackingLookups& t, const std::function<double()>& random) {
         for (int y = 0; y < 200; ++y)
             for (int x = 0; x < 300; ++x)
                 if (random() < 0.2) t.Pixel(x, y);
     }},
};

class NodeLookups : public TrackingLookups, public ::testing::WithParamInterface<Sheet> {};

// Tracking the sheets through the node index, which is rebuilt whenever the table is compacted and
// must hold nothing of an earlier run: a second run after the first gives the same records, nodes
// and moves.
TEST_P(NodeLookups, IndexedTrackingOfASheetGivesTheSameRunTwice) {
    const Sheet& sheet = GetParam();
    RunResult results[2];
    int firstNodeX = 0, firstNodeY = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "second run" : "first run");
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        ResetAll();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Make(sheet.width, sheet.height);
        VectorizationSettings.GapJumpDistance = sheet.gap;
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        const std::function<double()> random = [&seed] {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            return double(seed >> 11) / double(1ull << 53);
        };
        sheet.draw(*this, random);
        // The first pixel the raster scan meets starts the first node.
        for (int y = 2, found = 0; y <= sheet.height - 3 && !found; ++y)
            for (int x = 2; x <= sheet.width - 3 && !found; ++x)
                if (TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1) {
                    firstNodeX = x;
                    firstNodeY = y;
                    found = 1;
                }
        Track();
        RunResult& r = results[run];
        for (const VectorRecord& v : Records()) {
            const VectorRecordBytes bytes = EncodeVectorRecord(v);
            r.records.emplace_back(bytes.begin(), bytes.end());
        }
        for (int k = 1; k <= PathTracking.PathNodeCount; ++k)
            r.nodes.push_back(PathTracking.PathNodeTable[k]);
        for (int i = 1; i <= MoveTables.PathEndMoveCount; ++i)
            r.moves.push_back(MoveTables.PathEndMoveTable[i]);
        EXPECT_FALSE(r.records.empty());
        EXPECT_FALSE(r.moves.empty());
    }
    ExpectSame(results[0], results[1]);
    if (sheet.compacts) {
        // The table was compacted: the first node of the run is no longer its first entry.
        ASSERT_FALSE(results[0].nodes.empty());
        EXPECT_FALSE(results[0].nodes[0].x == firstNodeX && results[0].nodes[0].y == firstNodeY);
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, NodeLookups, ::testing::ValuesIn(kSheets),
                         [](const ::testing::TestParamInfo<Sheet>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// The index against a look at every node added: clustered nodes, several at one pixel, indices
// added twice, cells on both sides of zero, a table that grows from empty and is emptied and
// filled again, and look-ups bounded below and above.
TEST(PathNodeIndexTest, FindsWhatALookAtEveryNodeFinds) {
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed](int n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return int((seed >> 16) % uint64_t(n));
    };
    struct Added {
        int x, y, k;
    };
    PathNodeIndex index;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        index.Clear();
        std::vector<Added> added;
        const int n = round == 1 ? 300 : 6000;
        for (int i = 0; i < n; ++i) {
            Added a{next(300) - 20, next(200) - 20, i + 1};
            if (!added.empty() && next(3) == 0) {
                const Added& near = added[size_t(next(int(added.size())))];
                a.x = near.x + next(5) - 2;
                a.y = near.y + next(5) - 2;
            }
            if (!added.empty() && next(20) == 0) a.k = added[size_t(next(int(added.size())))].k;
            added.push_back(a);
            index.Add(a.x, a.y, a.k);
        }
        std::vector<int> got, want;
        int found = 0;
        for (int q = 0; q < 5000; ++q) {
            const Added& at = added[size_t(next(n))];
            const int x = q % 2 ? at.x + next(5) - 2 : next(300) - 22;
            const int y = q % 2 ? at.y + next(5) - 2 : next(200) - 22;
            const int after = next(3) == 0 ? 0 : next(n);
            const int count = next(3) == 0 ? n : after + next(n);
            want.clear();
            for (const Added& a : added)
                if (a.k > after && a.k <= count && std::abs(a.x - x) <= 1 && std::abs(a.y - y) <= 1)
                    want.push_back(a.k);
            std::sort(want.begin(), want.end());
            index.Near(x, y, after, count, &got);
            ASSERT_EQ(got, want) << x << "," << y << " after " << after << " up to " << count;
            found += got.empty() ? 0 : 1;
        }
        EXPECT_GT(found, 500); // the look-ups near a node found some
    }
}

// Compacting a full node table keeps, in the order of the kept nodes, every move whose from point
// is a kept node's pixel, as a walk over every move for every kept node finds them: with several
// nodes at one pixel, several moves from one pixel interleaved with others, from points off the
// pixel grid, at -0 and far outside int, and a move table that the kept moves would overfill.
TEST_F(TrackingLookups, CompactionKeepsTheMovesAWalkOverEveryMoveKeeps) {
    uint64_t seed = 0xA0761D6478BD642Full;
    auto next = [&seed](int n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return int((seed >> 16) % uint64_t(n));
    };
    PathTrackingState& t = PathTracking;
    MoveTablesState& m = MoveTables;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool overfill = round == 3;
        for (int k = 1; k <= PathNodeCapacity; ++k)
            t.PathNodeTable[k] = {next(40), next(30), next(3) - 1, -1};
        t.PathNodeTable[17] = t.PathNodeTable[16]; // two nodes at one pixel
        t.PathNodeCount = PathNodeCapacity;
        t.CurrentPathNode = 1 + next(200);
        m.PathEndMoveCount = 0;
        for (int i = 1; i <= MoveTableCapacity; ++i) {
            PathEndMove e{double(next(40)), double(next(30)), double(next(50)), double(next(50))};
            if (overfill) e.fromX = t.PathNodeTable[16].x, e.fromY = t.PathNodeTable[16].y;
            if (!overfill && i % 97 == 0) e.fromX += 0.5;
            if (!overfill && i % 101 == 0) e.fromY = 4294967296.0 + e.fromY;
            if (!overfill && i % 103 == 0 && e.fromX == 0) e.fromX = -0.0;
            m.PathEndMoveTable[++m.PathEndMoveCount] = e;
        }
        if (overfill) t.PathNodeTable[16].state = t.PathNodeTable[17].state = 1, t.CurrentPathNode = 2;
        // What the walk keeps.
        std::vector<PathNode> kept;
        kept.push_back(t.PathNodeTable[t.CurrentPathNode]);
        for (int k = t.CurrentPathNode + 1; k <= t.PathNodeCount; ++k)
            if (t.PathNodeTable[k].state != 0) kept.push_back(t.PathNodeTable[k]);
        std::vector<PathEndMove> want;
        for (const PathNode& n : kept)
            for (int i = 1; i <= m.PathEndMoveCount; ++i)
                if (m.PathEndMoveTable[i].fromX == n.x && m.PathEndMoveTable[i].fromY == n.y &&
                    want.size() < size_t(MoveTableCapacity))
                    want.push_back(m.PathEndMoveTable[i]);
        ASSERT_GT(want.size(), overfill ? size_t(MoveTableCapacity) - 1 : size_t(100));

        const int k = AddPathNode(5000, 5000);
        ASSERT_EQ(k, int(kept.size()) + 1);
        ASSERT_EQ(m.PathEndMoveCount, int(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            const PathEndMove& got = m.PathEndMoveTable[i + 1];
            ASSERT_TRUE(got.fromX == want[i].fromX && got.fromY == want[i].fromY && got.toX == want[i].toX &&
                        got.toY == want[i].toY)
                << i;
        }
    }
}

// The count of the progress bar, word by word where whole words lie in the region, is that of a
// test of every pixel: over regions whose sides fall inside and on the edges of words and bytes,
// and rows of every density.
TEST_F(TrackingLookups, WordWiseInkCountIsThatOfEveryPixel) {
    uint64_t seed = 0xD1B54A32D192ED03ull;
    auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    for (int width : {61, 64, 200, 333}) {
        ReleaseRasterImageHandle();
        Make(width, 40);
        for (int y = 0; y < 40; ++y) {
            const uint64_t density = uint64_t(y) * 100 / 39; // from none to all
            for (int x = 0; x < width; ++x)
                if (next() % 100 < density) Pixel(x, y);
        }
        const PixelTestTable test;
        for (const tracking_detail::Region region :
             {tracking_detail::Region{0, 0, width - 1, 39}, tracking_detail::Region{3, 1, width - 2, 37},
              tracking_detail::Region{8, 0, width - 9, 39}, tracking_detail::Region{7, 5, 7 + 64, 6},
              tracking_detail::Region{1, 2, width / 2, 30}}) {
            const int right = std::min(region.right, width - 1);
            const tracking_detail::Region r{region.left, region.top, right, region.bottom};
            unsigned want = 0;
            for (int y = r.top; y <= r.bottom; ++y)
                for (int x = r.left; x <= r.right; ++x)
                    want += unsigned(TestRasterPixel(x, y, WorkingRaster.RasterBits));
            EXPECT_EQ(tracking_detail::CountInkPixels(r, WorkingRaster.RasterBits, test, true), want)
                << width << ": " << r.left << "-" << r.right;
            EXPECT_EQ(tracking_detail::CountInkPixels(r, WorkingRaster.RasterBits, test, false), want)
                << width << ": " << r.left << "-" << r.right;
        }
    }
}

// The eight neighbours read as three pairs of bytes give the flags, the count and the index and
// colour left behind of eight tests in direction order: at every pixel of rasters whose widths end
// inside and at the end of a byte, in regions whose sides cut through bytes, under both ink rules.
TEST_F(TrackingLookups, NeighboursOfThreeRowsAreThoseOfEightTests) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    for (int width : {17, 24, 45}) {
        for (int active : {-1, 1}) {
            ReleaseRasterImageHandle();
            Make(width, 12);
            PixelAccess.ActiveColorIndex = active;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < width; ++x)
                    if (next() % 100 < 40) Pixel(x, y);
            const PixelTestTable test;
            const uint8_t* bits = WorkingRaster.RasterBits;
            for (const tracking_detail::Region region :
                 {tracking_detail::Region{0, 0, width - 1, 11}, tracking_detail::Region{2, 2, width - 3, 9},
                  tracking_detail::Region{7, 1, 9, 10}, tracking_detail::Region{5, 3, width - 1, 4}}) {
                for (int y = region.top - 1; y <= region.bottom + 1; ++y)
                    for (int x = region.left - 1; x <= region.right + 1; ++x) {
                        if (x < 0 || y < 0 || x >= width || y >= 12) continue;
                        int want[kDirectionCount], wantCount = 0;
                        PixelAccess.LastTestedIndex = -7;
                        PixelAccess.LastTestedColor = 7;
                        for (int d = 0; d < kDirectionCount; ++d) {
                            want[d] = tracking_detail::InkIn(region, x + NeighbourOffsets[d][0],
                                                             y + NeighbourOffsets[d][1], bits);
                            wantCount += want[d];
                        }
                        const int wantIndex = PixelAccess.LastTestedIndex;
                        const platform::gdi::ColorRef wantColour = PixelAccess.LastTestedColor;
                        PixelAccess.LastTestedIndex = -7;
                        PixelAccess.LastTestedColor = 7;
                        int got[kDirectionCount];
                        const int count = tracking_detail::NeighbourInk(region, x, y, bits, test, got);
                        SCOPED_TRACE(std::to_string(width) + " wide, at " + std::to_string(x) + "," +
                                     std::to_string(y) + ", region from " + std::to_string(region.left));
                        ASSERT_EQ(count, wantCount);
                        for (int d = 0; d < kDirectionCount; ++d)
                            ASSERT_EQ(got[d], want[d]) << d;
                        ASSERT_EQ(PixelAccess.LastTestedIndex, wantIndex);
                        ASSERT_EQ(PixelAccess.LastTestedColor, wantColour);
                    }
            }
        }
    }
}

} // namespace
