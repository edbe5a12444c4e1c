// Hatch lines: a drawn hatch through a whole run, families found on segments put straight into the
// table, and families looked up batch by batch.
#include "tests/vectorize/optimiser/arrow_hatch_support.h"
#include "tests/vectorize/optimiser/reference/hatch_lines_reference.h"

#include "core/geometry/state.h"
#include "core/vector_store/vector_record.h"
#include "vectorize/optimiser/hatch_lines.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/optimiser/sorted_positions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace arrow_hatch_test;

using HatchRunTest = RunFixture;

// A frame 340 x 100 with 20 parallel 45-degree lines from its top edge to its bottom edge.
void DrawHatchedFrame() {
    constexpr int left = 20, top = 20, right = 360, bottom = 120;
    vectorize_test::DrawLine(left, top, right, top, 1);
    vectorize_test::DrawLine(right, top, right, bottom, 1);
    vectorize_test::DrawLine(right, bottom, left, bottom, 1);
    vectorize_test::DrawLine(left, bottom, left, top, 1);
    for (int i = 0; i < 20; ++i) {
        const int xt = 140 + 10 * i;
        vectorize_test::DrawLine(xt, top, xt - (bottom - top), bottom, 1);
    }
}

bool OnHatchLine(const VectorRecord& r) {
    // Hatch line i runs from (140 + 10 i, 20) to (40 + 10 i, 120): x + y = 160 + 10 i.
    const double s1 = r.x1 + r.y1 - 1.0, s2 = r.x2 + r.y2 - 1.0;
    const double i = (s1 - 160.0) / 10.0;
    return std::fabs(s1 - s2) <= 2.0 && std::fabs(i - std::round(i)) * 10.0 <= 1.5 && std::round(i) >= 0 &&
           std::round(i) < 20 && std::fabs(std::min(r.y1, r.y2) - 20.5) <= 1.5 &&
           std::fabs(std::max(r.y1, r.y2) - 120.5) <= 1.5;
}

bool OnFrame(const VectorRecord& r) {
    auto at = [](double v, double want) { return std::fabs(v - 0.5 - want) <= 1.0; };
    return (at(r.y1, 20) && at(r.y2, 20)) || (at(r.y1, 120) && at(r.y2, 120)) ||
           (at(r.x1, 20) && at(r.x2, 20)) || (at(r.x1, 360) && at(r.x2, 360));
}

TEST_F(HatchRunTest, TwentyParallelLinesInAFrameAreOneHatchFamily) {
    Open(400, 160);
    DrawHatchedFrame();
    VectorStore.VectorGroupCounter = 41;
    ASSERT_EQ(Run(), RunCompleted);
    const auto hatch = OfType(kVectorHatchLine);
    ASSERT_EQ(hatch.size(), 20u) << Describe();
    std::set<int> lines;
    for (const VectorRecord& r : hatch) {
        EXPECT_EQ(r.groupId, 42);
        EXPECT_TRUE(OnHatchLine(r)) << Describe();
        lines.insert(int(std::lround((r.x1 + r.y1 - 1.0 - 160.0) / 10.0)));
    }
    EXPECT_EQ(lines.size(), 20u);
    const auto frame = OfType(kVectorLine);
    EXPECT_EQ(frame.size() + hatch.size(), Records().size()) << Describe();
    ASSERT_FALSE(frame.empty());
    for (const VectorRecord& r : frame) {
        EXPECT_TRUE(OnFrame(r)) << Describe();
        EXPECT_EQ(r.groupId, 0);
    }
    EXPECT_EQ(VectorStore.VectorGroupId, 0);
}

TEST_F(HatchRunTest, HatchOffGivesPlainLines) {
    Open(400, 160);
    DrawHatchedFrame();
    VectorizationSettings.Hatch45 = 0;
    ASSERT_EQ(Run(), RunCompleted);
    EXPECT_TRUE(OfType(kVectorHatchLine).empty()) << Describe();
    int hatchLines = 0;
    for (const VectorRecord& r : Records()) {
        EXPECT_EQ(r.type, kVectorLine);
        hatchLines += OnHatchLine(r) ? 1 : 0;
    }
    EXPECT_EQ(hatchLines, 20) << Describe();
}

// Parallel horizontal lines between two vertical boundaries, each boundary split where a line
// touches it; returns the first point of each line.
std::vector<int> PutHatch(double x0, double y0, int count, double spacing = 20, double length = 100,
                          bool boundaryAboveFirst = true) {
    std::vector<int> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(PutSegment(x0, y0 + spacing * i, x0 + length, y0 + spacing * i));
    for (double x : {x0, x0 + length}) {
        if (boundaryAboveFirst || x != x0) PutSegment(x, y0 - spacing, x, y0);
        for (int i = 0; i + 1 < count; ++i)
            PutSegment(x, y0 + spacing * i, x, y0 + spacing * (i + 1));
        PutSegment(x, y0 + spacing * (count - 1), x, y0 + spacing * count);
    }
    return lines;
}

class HatchTableTest : public RunFixture {
  protected:
    // The table's segments lie inside a view as large as a sheet, as the optimiser's region asks.
    void SetUp() override {
        RunFixture::SetUp();
        PixelAccess.ViewRect = {0, 0, 4000, 4000};
    }
    static std::vector<VectorRecord> Hatch() { return OfType(kVectorHatchLine); }
    static int16_t Kind(int p) { return SegmentTable.kind[p]; }
};

TEST_F(HatchTableTest, ParallelLinesTouchingTheBoundaryBecomeOneFamily) {
    VectorStore.VectorGroupCounter = 7;
    const auto lines = PutHatch(50, 50, 3);
    const int boundaries = SegmentTable.SegmentPointCount;
    SortTable();
    EXPECT_EQ(IdentifyHatchLines(0, 8.0), 0);
    const auto hatch = Hatch();
    ASSERT_EQ(hatch.size(), 3u);
    for (size_t i = 0; i < hatch.size(); ++i) {
        EXPECT_EQ(hatch[i].groupId, 8);
        EXPECT_EQ(hatch[i].part, 1);
        EXPECT_EQ(hatch[i].y1, 50.5 + 20.0 * double(i)); // at pixel centres
        EXPECT_EQ(hatch[i].x2, 150.5);
    }
    for (int p : lines)
        EXPECT_EQ(Kind(p), SegmentKindDropped);
    for (int p = lines.back() + 2; p < boundaries; p += 2)
        EXPECT_EQ(Kind(p), 1) << "boundary piece " << p;
    EXPECT_EQ(VectorStore.VectorGroupCounter, 8.0);
    EXPECT_EQ(VectorStore.VectorGroupId, 0);
    EXPECT_EQ(OfType(kVectorLine).size(), 0u);
}

TEST_F(HatchTableTest, WhatIsNoFamily) {
    struct Case {
        const char* name;
        int lines;
        bool boundaryAboveFirst;
        int16_t kind;     // of the lines
        double tilt;      // degrees the lines are turned by, right end up
        double tolerance; // of the band
        size_t written;
    };
    const Case cases[] = {
        {"a single line with T-junctions at both ends", 1, true, 1, 0, 8, 0},
        {"an L corner at the first line: two lines show no spacing", 3, false, 1, 0, 8, 0},
        {"dash or arrow segments", 3, true, 0, 0, 8, 0},
        {"falling outside the band", 3, true, 1, -10, 8, 0},
        {"falling inside a wider band", 3, true, 1, -10, 12, 3},
        {"rising outside the band", 3, true, 1, 10, 8, 0},
        {"rising inside a wider band", 3, true, 1, 10, 12, 3},
        {"rising a little", 3, true, 1, 3, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SegmentTable.SegmentPointCount = 0;
        const auto lines = PutHatch(50, 50, c.lines, 20, 100, c.boundaryAboveFirst);
        for (int p : lines) {
            // Turned about the first end (a positive tilt raises the right end); the boundary
            // piece that met the second end follows it.
            const double a = c.tilt * 3.14159265358979 / 180.0;
            const double x2 = SegmentTable.x[p] + 100 * std::cos(a),
                         y2 = SegmentTable.y[p] - 100 * std::sin(a);
            for (int q = 1; q <= SegmentTable.SegmentPointCount; ++q)
                if (q != p + 1 && SegmentTable.x[q] == SegmentTable.x[p + 1] &&
                    SegmentTable.y[q] == SegmentTable.y[p + 1])
                    SegmentTable.x[q] = x2, SegmentTable.y[q] = y2;
            SegmentTable.x[p + 1] = x2, SegmentTable.y[p + 1] = y2;
            if (y2 < SegmentTable.y[p]) { // Ordered: the upper end first
                std::swap(SegmentTable.x[p], SegmentTable.x[p + 1]);
                std::swap(SegmentTable.y[p], SegmentTable.y[p + 1]);
            }
            SegmentTable.angle[p] = SegmentTable.angle[p + 1] =
                std::atan2(SegmentTable.y[p] - SegmentTable.y[p + 1],
                           SegmentTable.x[p] - SegmentTable.x[p + 1]) *
                57.29577951;
            SegmentTable.kind[p] = SegmentTable.kind[p + 1] = c.kind;
        }
        SortTable();
        EXPECT_EQ(IdentifyHatchLines(0, c.tolerance), 0);
        EXPECT_EQ(Hatch().size(), c.written);
        if (c.written == 0) {
            for (int p : lines)
                EXPECT_EQ(Kind(p), c.kind);
        }
    }
}

// Horizontal lines 100 long at these offsets below y0, between two vertical boundaries split
// where each line meets them, as PutHatch lays them.
std::vector<int> PutLinesAt(double x0, double y0, const std::vector<double>& offsets) {
    std::vector<int> lines;
    for (double o : offsets)
        lines.push_back(PutSegment(x0, y0 + o, x0 + 100, y0 + o));
    for (double x : {x0, x0 + 100}) {
        PutSegment(x, y0 - 20, x, y0 + offsets.front());
        for (size_t i = 0; i + 1 < offsets.size(); ++i)
            PutSegment(x, y0 + offsets[i], x, y0 + offsets[i + 1]);
        PutSegment(x, y0 + offsets.back(), x, y0 + offsets.back() + 20);
    }
    return lines;
}

// Parallel lines that end on the same boundaries are a hatch only where they are spaced as one:
// regularly and a few millimetres apart. The rest are the drawing's own lines.
TEST_F(HatchTableTest, OnlyRegularlySpacedLinesMakeAHatch) {
    struct Case {
        const char* name;
        std::vector<double> offsets;
        std::vector<double> hatched; // the offsets written as hatch lines
    };
    const Case cases[] = {
        {"regular", {0, 20, 40, 60, 80}, {0, 20, 40, 60, 80}},
        {"an outline beyond the last line", {0, 20, 40, 60, 97}, {0, 20, 40, 60}},
        {"an outline before the first line", {0, 31, 51, 71, 91}, {31, 51, 71, 91}},
        {"spaced at random", {0, 13, 41, 50, 77}, {}},
        {"rows of a table", {0, 120, 240, 360}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SegmentTable.SegmentPointCount = 0;
        PutLinesAt(50, 50, c.offsets);
        SortTable();
        EXPECT_EQ(IdentifyHatchLines(0, 8.0), 0);
        std::vector<double> hatched;
        for (const VectorRecord& r : Hatch())
            hatched.push_back(r.y1 - 50.5);
        std::sort(hatched.begin(), hatched.end());
        EXPECT_EQ(hatched, c.hatched);
    }
}

TEST_F(HatchTableTest, FamiliesInDifferentAreasHaveTheirOwnGroups) {
    VectorStore.VectorGroupCounter = 100;
    PutHatch(50, 50, 3);
    PutHatch(300, 60, 4);
    SortTable();
    EXPECT_EQ(IdentifyHatchLines(0, 8.0), 0);
    std::map<int, int> groups;
    for (const VectorRecord& r : Hatch())
        ++groups[r.groupId];
    ASSERT_EQ(groups.size(), 2u);
    for (const auto& [id, lines] : groups) {
        EXPECT_GT(id, 100);
        EXPECT_TRUE(lines == 3 || lines == 4);
    }
}

// The direction pair of one setting: what the first call wrote is gone for the second, so the
// boundary pieces do not become a family of their own.
TEST_F(HatchTableTest, LinesWrittenInTheFirstDirectionAreGoneForTheSecond) {
    PutHatch(50, 50, 3);
    SortTable();
    EXPECT_EQ(IdentifyHatchLines(0, 8.0), 0);
    EXPECT_EQ(Hatch().size(), 3u);
    EXPECT_EQ(IdentifyHatchLines(1, 8.0), 0);
    EXPECT_EQ(Hatch().size(), 3u);

    // Alone, the vertical call finds the boundary pieces joined as a family, but two columns of
    // pieces have no hatch's spacing: they stay the outline they are.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    SegmentTable.SegmentPointCount = 0;
    PutHatch(50, 50, 3);
    SortTable();
    EXPECT_EQ(IdentifyHatchLines(1, 8.0), 0);
    EXPECT_EQ(Hatch().size(), 0u);
}

// A broken sorted order gives one warning naming the hatch pass for both calls of a pair, and the
// pass goes on.
TEST_F(HatchTableTest, ABrokenSortedOrderIsReportedOnceNamingTheHatchPass) {
    auto lines = PutHatch(50, 50, 3);
    const auto more = PutHatch(300, 60, 4);
    lines.insert(lines.end(), more.begin(), more.end());
    SortTable();
    // The second points of the lines drop out of the order.
    for (int k = 1; k <= SegmentTable.SegmentPointCount; ++k)
        for (int p : lines)
            if (PointSort.SortIndexArray[k] == p + 1) PointSort.SortIndexArray[k] = 0;
    PassWarning warning("IdentifyHatchLines");
    EXPECT_EQ(IdentifyHatchLines(0, 8.0, &warning), 0);
    EXPECT_EQ(IdentifyHatchLines(1, 8.0, &warning), 0);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, "IdentifyHatchLines");
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "MotherEnd Not Found ?");
    // The lines whose ends could not be found are left as they were.
    for (int p : lines) {
        EXPECT_EQ(Kind(p), 1);
        EXPECT_EQ(Kind(p + 1), 1);
    }
}

// Whether the sorted order holds every point, told from the count of points the positions took,
// is what asking each point's position tells: orders in turn, with a point twice (another then
// missing), a point missing, numbers outside the table, and counts beyond those sorted or none.
TEST(SortedPositionsTest, HoldingEveryPointIsWhatAskingEachPointTells) {
    struct Case {
        const char* what;
        std::vector<int> order; // SortIndexArray[1..]
        int count, asked;       // the positions taken of `count` points, then asked of `asked`
    };
    const Case cases[] = {
        {"in turn", {1, 2, 3, 4, 5, 6}, 6, 6},
        {"shuffled", {4, 6, 1, 3, 5, 2}, 6, 6},
        {"a point twice", {1, 2, 2, 4, 5, 6}, 6, 6},
        {"the last point twice", {1, 2, 3, 4, 5, 5}, 6, 6},
        {"a point missing, a zero", {1, 2, 0, 4, 5, 6}, 6, 6},
        {"numbers outside the table", {1, 7, 3, 4, -2, 6}, 6, 6},
        {"asked of fewer", {1, 2, 3, 4, 5, 6}, 6, 4},
        {"asked of more", {1, 2, 3, 4, 5, 6}, 6, 8},
        {"none asked", {3, 3, 3}, 3, 0},
        {"an empty table", {}, 0, 0},
        {"an empty table asked of one", {}, 0, 1},
    };
    for (const Case& c : cases) {
        for (size_t k = 0; k < c.order.size(); ++k)
            PointSort.SortIndexArray[k + 1] = c.order[k];
        const SortedPositions positions(c.count);
        bool every = true;
        for (int p = 1; p <= c.asked && every; ++p)
            every = positions.Of(p) != 0;
        EXPECT_EQ(positions.HoldsEvery(c.asked), every) << c.what;
    }
}

// When a hatch record cannot be written the lines stay in the table, so the write-out can still
// give them, and the failure is reported to the caller.
TEST_F(HatchTableTest, AFailedWriteLeavesTheLinesInTheTable) {
    const auto lines = PutHatch(50, 50, 3);
    SortTable();
    CloseVectorWorkFile(true);
    EXPECT_EQ(IdentifyHatchLines(0, 8.0), -1);
    for (int p : lines) {
        EXPECT_EQ(Kind(p), 1);
        EXPECT_EQ(Kind(p + 1), 1);
    }
    EXPECT_EQ(VectorStore.VectorGroupId, 0);
}

// Batch after batch, each batch's families are looked up among its own segments: every batch
// writes exactly its own hatch lines under one new id, following on from ids far beyond what any
// one batch holds.
TEST_F(HatchTableTest, EachBatchLooksUpOnlyItsOwnFamilies) {
    Open(700, 500);
    VectorizationSettings.Hatch45 = 0;
    VectorizationSettings.Hatch90 = 1;
    VectorizationSettings.IdentifyArrowLine = 0;
    const double start = 1.0e9;
    VectorStore.VectorGroupCounter = start;
    auto family = [](int x0, int y0) {
        for (int i = 0; i < 3; ++i)
            OptimizeVectors(x0, y0 + 20 * i, x0 + 100, y0 + 20 * i);
        for (int x : {x0, x0 + 100})
            for (int i = -1; i < 3; ++i)
                OptimizeVectors(x, y0 + 20 * i, x, y0 + 20 * (i + 1));
    };
    std::vector<int64_t> batchEnds;
    // The first batch fills the table; the others end with a flush.
    family(50, 50);
    for (int i = 0; SegmentTable.OptimizerBatchCount == 0; ++i)
        OptimizeVectors(10 + 5 * (i % 120), 200 + 3 * (i / 120), 12 + 5 * (i % 120), 200 + 3 * (i / 120));
    batchEnds.push_back(VectorStore.VectorRecordCount);
    for (int batch = 1; batch < 4; ++batch) {
        family(50 + 150 * batch, 50);
        SegmentTable.SegmentFlushRequested = 1;
        OptimizeVectors(0, 0, 0, 0);
        batchEnds.push_back(VectorStore.VectorRecordCount);
    }
    ASSERT_EQ(SegmentTable.OptimizerBatchCount, 4);
    const auto records = Records();
    int64_t from = 0;
    for (size_t batch = 0; batch < batchEnds.size(); ++batch) {
        std::set<int> ids;
        int hatch = 0;
        for (int64_t i = from; i < batchEnds[batch]; ++i) {
            const VectorRecord& r = records[size_t(i)];
            if (r.type != kVectorHatchLine) continue;
            ++hatch;
            ids.insert(r.groupId);
            EXPECT_NEAR(std::min(r.x1, r.x2), 50.5 + 150.0 * double(batch), 1.0);
        }
        EXPECT_EQ(hatch, 3) << "batch " << batch;
        ASSERT_EQ(ids.size(), 1u) << "batch " << batch;
        EXPECT_EQ(*ids.begin(), int(start) + int(batch) + 1) << "batch " << batch;
        from = batchEnds[batch];
    }
    EXPECT_EQ(VectorStore.VectorGroupCounter, start + 4);
}

TEST(HatchBandTest, TheEightDirections) {
    struct Case {
        int direction;
        double angle;
        bool accepted;
    };
    const Case cases[] = {
        {0, 180.0, true},  {0, -179.0, true},  {0, 171.0, false}, {0, -171.0, false}, {0, -0.0, true},
        {0, -7.9, true},   {0, -8.1, false},   {1, -90.0, true},  {1, -97.9, true},   {1, -98.0, false},
        {2, -60.0, true},  {3, -45.0, true},   {4, -30.0, true},  {5, -120.0, true},  {6, -135.0, true},
        {7, -150.0, true}, {3, -135.0, false}, {6, -45.0, false}, {8, -10.0, true},   {-1, -90.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InHatchBand(c.direction, c.angle, 8.0), c.accepted) << c.direction << " " << c.angle;
}

// The pass against the plain one that walks the sorted order (tests/.../reference): random families
// of hatch lines in every band, boundaries shared by families, stray segments ending on hatch and
// boundary ends, stars of more rays from one end than the window holds, and an end lying on a
// hatch end but sorted far from it; the same records, group ids and table after, four directions
// in turn over one order, the first after a pass over another order of as many points (so that
// positions kept from it would be wrong).
TEST_F(HatchTableTest, ThePassDoesWhatThePlainWalkOfTheOrderDoes) {
    std::mt19937 random(71);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    int written = 0;
    for (int table = 0; table < 5; ++table) {
        SegmentTable.SegmentPointCount = 0;
        if (table == 4) {
            // An end lying on a hatch end but sorted into the next row, with a fence of 150 ends
            // between them in the order: outside the window, so no neighbour of it.
            const std::vector<int> lines = PutHatch(500, 300.45, 3);
            for (int p = lines.back() + 2; p < SegmentTable.SegmentPointCount; p += 2)
                if (SegmentTable.x[p] == 500 && SegmentTable.y[p] == 300.45)
                    SegmentTable.x[p] = 500.05, SegmentTable.y[p] = 300.52;
            for (int i = 1; i <= 150; ++i)
                PutSegment(500 + i, 290, 500 + i, 300);
        }
        while (SegmentTable.SegmentPointCount < 2400 && table < 4) {
            const double x = 20 + any(1500), y = 20 + any(1500);
            if (any(3) == 0) {
                const std::vector<int> lines =
                    PutHatch(x, y, 2 + any(6), 8 + any(20), 30 + any(120), any(2) == 0);
                if (any(8) == 0) {
                    // A star of 150 rays from one hatch end: more ends on it than the window holds.
                    const double sx = SegmentTable.x[lines[0]], sy = SegmentTable.y[lines[0]];
                    for (int ray = 0; ray < 150; ++ray) {
                        const double a = any(360) * 0.0174533, length = 20 + any(40);
                        PutSegment(sx, sy, std::round(sx + length * std::cos(a)),
                                   std::round(sy + length * std::sin(a)));
                    }
                }
            } else {
                // A stray segment from a whole-pixel end nearby, as often onto a hatch end as not.
                const double a = any(360) * 0.0174533, length = 5 + any(60);
                PutSegment(x, y, std::round(x + length * std::cos(a)), std::round(y + length * std::sin(a)),
                           int16_t(any(4) == 0 ? 0 : 1));
            }
        }
        SortTable();
        const auto start = std::make_unique<SegmentTableState>(SegmentTable);
        // 0 the pass, 1 the plain walk.
        std::vector<std::vector<uint8_t>> records[2];
        std::vector<double> after[2];
        for (int way : {1, 0}) {
            // A pass over the same points in another order (the table upside down) goes first.
            SegmentTable = *start;
            for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                SegmentTable.y[p] = 4000 - SegmentTable.y[p];
            SortTable();
            ASSERT_EQ(IdentifyHatchLines(0, 8.0), 0);
            SegmentTable = *start;
            SortTable();
            VectorStore.VectorGroupCounter = 100;
            const int64_t before = VectorStore.VectorRecordCount;
            for (int direction : {0, 1, 3, 6})
                ASSERT_EQ(way == 0 ? IdentifyHatchLines(direction, 8.0)
                                   : hatch_reference::IdentifyHatchLines(direction, 8.0),
                          0);
            for (int64_t i = before; i < VectorStore.VectorRecordCount; ++i) {
                ASSERT_EQ(ReadVectorRecord(i), 0);
                const VectorRecordBytes bytes = EncodeVectorRecord(VectorStore.VectorRecordBuffer);
                records[way].emplace_back(bytes.begin(), bytes.end());
            }
            for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                after[way].insert(after[way].end(),
                                     {double(SegmentTable.kind[p]), SegmentTable.length[p]});
        }
        ASSERT_EQ(records[0], records[1]) << "table " << table;
        ASSERT_EQ(after[0], after[1]) << "table " << table;
        written += int(records[0].size());
    }
    EXPECT_GT(written, 0); // the tables did hold families
}

} // namespace
