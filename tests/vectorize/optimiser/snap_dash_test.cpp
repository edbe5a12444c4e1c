// Pass-through and corner snapping, and dash and dash-dot rows: drawn fixtures through a whole
// run, and segments put straight into the table for the cases a drawing cannot pin down.
#include "core/geometry/state.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/optimiser/reference/dash_reference.h"
#include "tests/vectorize/optimiser/reference/snap_reference.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/optimiser/dash_measures.h"
#include "vectorize/optimiser/dash_segments.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/optimiser/snap_pass_thros.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/move_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Seg {
    double x1, y1, x2, y2;
};

// How far apart two points are in the farther axis: "within a pixel" is 1 or less.
double Apart(double ax, double ay, double bx, double by) {
    return std::max(std::fabs(ax - bx), std::fabs(ay - by));
}

// The larger of the two end distances, the ends paired the nearer way round.
double EndError(const Seg& got, const Seg& want) {
    const double same =
        std::max(Apart(got.x1, got.y1, want.x1, want.y1), Apart(got.x2, got.y2, want.x2, want.y2));
    const double crossed =
        std::max(Apart(got.x1, got.y1, want.x2, want.y2), Apart(got.x2, got.y2, want.x1, want.y1));
    return std::min(same, crossed);
}

// ---- Whole runs over drawn rasters ----

class DrawnRun : public morvanta::test::CleanStateTest {
  public:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        CleanStateTest::TearDown();
    }

    // A fresh white raster and work file for one case of a table.
    void Open(int width, int height) {
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorStore.VectorRecordCount = 0;
        vectorize_test::MakeRaster(width, height, 1);
        Shell.RasterOpen = 1;
        PixelAccess.ActiveColorIndex = -1;
    }
    static void Run() { ASSERT_EQ(RunRecognition({}, {}), RunCompleted); }

    struct Entity {
        int type;
        Seg at; // raster pixels (the records lie at pixel centres)
    };
    static std::vector<Entity> Entities() {
        std::vector<Entity> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            if (ReadVectorRecord(i) != 0) break;
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            out.push_back({r.type, {r.x1 - 0.5, r.y1 - 0.5, r.x2 - 0.5, r.y2 - 0.5}});
        }
        return out;
    }
    static std::string Describe() {
        std::ostringstream s;
        for (const Entity& e : Entities())
            s << "type " << e.type << " (" << e.at.x1 << "," << e.at.y1 << ")-(" << e.at.x2 << "," << e.at.y2
              << ")\n";
        return s.str();
    }

    morvanta::test::TempDir dir;
};

void Draw(const Seg& s, int width) {
    vectorize_test::DrawLine(int(s.x1), int(s.y1), int(s.x2), int(s.y2), width);
}

// n dashes of `dash` pixels with `gap` pixels between them, from (x, y) along (ux, uy).
Seg DrawDashes(double x, double y, double ux, double uy, int n, double dash, double gap, int width) {
    const double u = std::hypot(ux, uy);
    ux /= u, uy /= u;
    double along = 0.0;
    for (int i = 0; i < n; ++i) {
        Draw({std::round(x + ux * along), std::round(y + uy * along), std::round(x + ux * (along + dash)),
              std::round(y + uy * (along + dash))},
             width);
        along += dash + gap;
    }
    along -= gap;
    return {x, y, std::round(x + ux * along), std::round(y + uy * along)};
}

// Dashes of 30 pixels and dots of `dot` pixels, each followed by a 6-pixel gap.
Seg DrawDashDots(double x, double y, int dashes, double dot, int width) {
    double at = x;
    for (int i = 0; i < dashes; ++i) {
        Draw({at, y, at + 30, y}, width);
        at += 36;
        if (i + 1 == dashes) break;
        Draw({at, y, at + dot, y}, width);
        at += dot + 6;
    }
    return {x, y, at - 6, y};
}

TEST_F(DrawnRun, DashedAndDashDotLinesGiveOneEntityEach) {
    struct Case {
        const char* name;
        int width;
        bool dashDot;
        double x, y, ux, uy;
    };
    const Case cases[] = {
        {"horizontal dashes", 1, false, 40, 60, 1, 0},  {"horizontal dashes", 3, false, 40, 60, 1, 0},
        {"vertical dashes", 1, false, 60, 40, 0, 1},    {"vertical dashes", 3, false, 60, 40, 0, 1},
        {"diagonal dashes", 2, false, 40, 40, 1, 1},    {"shallow dashes", 2, false, 40, 60, 3, 1},
        {"steep dashes", 3, false, 60, 40, 1, 3},       {"horizontal dash-dot", 1, true, 40, 60, 1, 0},
        {"horizontal dash-dot", 2, true, 40, 60, 1, 0}, {"vertical dash-dot", 2, true, 60, 40, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(c.width));
        Open(320, 320);
        Seg line{};
        if (!c.dashDot) {
            line = DrawDashes(c.x, c.y, c.ux, c.uy, 6, 20, 12, c.width);
        } else if (c.ux != 0) {
            line = DrawDashDots(c.x, c.y, 5, 2, c.width);
        } else {
            // The same line turned upright.
            double at = c.y;
            for (int i = 0; i < 5; ++i) {
                Draw({c.x, at, c.x, at + 30}, c.width);
                at += 36;
                if (i == 4) break;
                Draw({c.x, at, c.x, at + 2}, c.width);
                at += 8;
            }
            line = {c.x, c.y, c.x, at - 6};
        }
        Run();
        const std::vector<Entity> got = Entities();
        ASSERT_EQ(got.size(), 1u) << Describe();
        EXPECT_EQ(got[0].type, c.dashDot ? kVectorDashDotLine : kVectorDashLine) << Describe();
        EXPECT_LE(EndError(got[0].at, line), 1.0) << Describe();
    }
}

TEST_F(DrawnRun, DashLinesOffOrTooLongGivePlainLines) {
    struct Case {
        int dashOn, maxDash, maxGap;
    };
    // Off; dashes longer than the longest dash; gaps wider than the widest gap.
    const Case cases[] = {{0, 45, 45}, {1, 15, 45}, {1, 45, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dashOn << " " << c.maxDash << " " << c.maxGap);
        Open(320, 200);
        const Seg line = DrawDashes(40, 60, 1, 0, 6, 20, 12, 2);
        VectorizationSettings.IdentifyDashLine = c.dashOn;
        VectorizationSettings.MaxDashLength = c.maxDash;
        VectorizationSettings.MaxGapLength = c.maxGap;
        Run();
        const std::vector<Entity> got = Entities();
        ASSERT_EQ(got.size(), 6u) << Describe();
        for (const Entity& e : got) {
            EXPECT_EQ(e.type, kVectorLine);
            EXPECT_NEAR(e.at.y1, line.y1, 1.0);
        }
    }
}

// Whether every record lies along one of the drawn lines and each drawn line is one record.
::testing::AssertionResult OneRecordPerLine(const std::vector<Seg>& drawn, double tolerance) {
    std::vector<Seg> got;
    std::ostringstream all;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
        if (ReadVectorRecord(i) != 0) break;
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        got.push_back({r.x1 - 0.5, r.y1 - 0.5, r.x2 - 0.5, r.y2 - 0.5});
        all << "(" << got.back().x1 << "," << got.back().y1 << ")-(" << got.back().x2 << "," << got.back().y2
            << ") ";
    }
    if (got.size() != drawn.size())
        return ::testing::AssertionFailure()
               << got.size() << " records for " << drawn.size() << " lines: " << all.str();
    for (const Seg& d : drawn) {
        bool found = false;
        for (const Seg& g : got)
            found = found || EndError(g, d) <= tolerance;
        if (!found)
            return ::testing::AssertionFailure() << "no record for (" << d.x1 << "," << d.y1 << ")-(" << d.x2
                                                 << "," << d.y2 << "): " << all.str();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DrawnRun, LinesPassingThroughANodeStayOneLine) {
    struct Case {
        const char* name;
        int width;
        std::vector<Seg> lines;
    };
    const std::vector<Seg> plus{{50, 200, 350, 200}, {200, 50, 200, 350}};
    const std::vector<Seg> tee{{50, 200, 350, 200}, {200, 200, 200, 350}};
    const std::vector<Seg> x{{50, 50, 350, 350}, {50, 350, 350, 50}};
    const std::vector<Seg> three{{50, 200, 350, 200}, {200, 50, 200, 350}, {50, 300, 350, 100}};
    const Case cases[] = {
        {"plus", 1, plus}, {"plus", 4, plus}, {"tee", 2, tee},
        {"tee", 5, tee},   {"x", 3, x},       {"three lines", 3, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(c.width));
        Open(400, 400);
        for (const Seg& s : c.lines)
            Draw(s, c.width);
        Run();
        // Thinning takes back up to half the pen width at a free end.
        EXPECT_TRUE(OneRecordPerLine(c.lines, 2.5));
    }
}

// The corners of every written rectangle: each end meets exactly one end of another record.
::testing::AssertionResult CornersMeet(const std::vector<DrawnRun::Entity>& got) {
    for (size_t i = 0; i < got.size(); ++i)
        for (int end = 0; end < 2; ++end) {
            const double x = end == 0 ? got[i].at.x1 : got[i].at.x2,
                         y = end == 0 ? got[i].at.y1 : got[i].at.y2;
            int meeting = 0;
            for (size_t j = 0; j < got.size(); ++j) {
                if (j == i) continue;
                meeting += (got[j].at.x1 == x && got[j].at.y1 == y) ? 1 : 0;
                meeting += (got[j].at.x2 == x && got[j].at.y2 == y) ? 1 : 0;
            }
            if (meeting != 1)
                return ::testing::AssertionFailure() << "end " << x << "," << y << " meets " << meeting;
        }
    return ::testing::AssertionSuccess();
}

TEST_F(DrawnRun, RectangleCornersMeetExactly) {
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(width);
        Open(400, 400);
        const std::vector<Seg> sides{
            {100, 100, 300, 100}, {300, 100, 300, 250}, {300, 250, 100, 250}, {100, 250, 100, 100}};
        for (const Seg& s : sides)
            Draw(s, width);
        Run();
        const std::vector<Entity> got = Entities();
        ASSERT_EQ(got.size(), 4u) << Describe();
        EXPECT_TRUE(CornersMeet(got)) << Describe();
        EXPECT_TRUE(OneRecordPerLine(sides, 1.0));
    }
}

// Small enough that squaring moves no end by more than the deviation (a longer side keeps its
// skew, and the whole rectangle with it).
TEST_F(DrawnRun, RectangleTwoDegreesOffOrthogonalComesOutSquare) {
    const double a = 2.0 / 57.29577951, cx = 200, cy = 180;
    const double px[4] = {-60, 60, 60, -60}, py[4] = {-45, -45, 45, 45};
    std::vector<Seg> sides;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        sides.push_back({std::round(cx + px[i] * std::cos(a) - py[i] * std::sin(a)),
                         std::round(cy + px[i] * std::sin(a) + py[i] * std::cos(a)),
                         std::round(cx + px[j] * std::cos(a) - py[j] * std::sin(a)),
                         std::round(cy + px[j] * std::sin(a) + py[j] * std::cos(a))});
    }
    for (int width : {1, 2, 3, 5}) {
        SCOPED_TRACE(width);
        Open(400, 400);
        for (const Seg& s : sides)
            Draw(s, width);
        Run();
        const std::vector<Entity> got = Entities();
        ASSERT_EQ(got.size(), 4u) << Describe();
        int horizontal = 0, vertical = 0;
        for (const Entity& e : got) {
            horizontal += std::fabs(e.at.y1 - e.at.y2) < 1e-9 ? 1 : 0;
            vertical += std::fabs(e.at.x1 - e.at.x2) < 1e-9 ? 1 : 0;
        }
        EXPECT_EQ(horizontal, 2) << Describe();
        EXPECT_EQ(vertical, 2) << Describe();
        EXPECT_TRUE(CornersMeet(got)) << Describe();
        // Square, and where the drawn rectangle is: each side within half the drawn tilt.
        EXPECT_TRUE(OneRecordPerLine(sides, 4.0));
    }
}

// ---- Segments put straight into the table ----

class TablePass : public morvanta::test::CleanStateTest {
  public:
    void SetUp() override {
        CleanStateTest::SetUp();
        platform::ui::ClearMessageBoxLog();
        platform::ui::SetMessageBoxEcho(false);
    }
    void TearDown() override {
        platform::ui::SetMessageBoxEcho(true);
        CleanStateTest::TearDown();
    }

    // Ordered (upper end first, the left one on a tie), measured, of one kind; its first point.
    static int Put(double x1, double y1, double x2, double y2, int16_t kind = 0) {
        SegmentTableState& t = SegmentTable;
        if (y1 > y2 || (y1 == y2 && x1 > x2)) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int p = t.SegmentPointCount + 1;
        t.x[p] = x1, t.y[p] = y1, t.x[p + 1] = x2, t.y[p + 1] = y2;
        const double angle = std::atan2(y1 - y2, x1 - x2) * 57.29577951,
                     length = std::hypot(x1 - x2, y1 - y2);
        for (int q : {p, p + 1}) {
            t.pointNumber[q] = int16_t(q);
            t.kind[q] = kind;
            t.angle[q] = angle;
            t.length[q] = length;
        }
        t.SegmentPointCount += 2;
        return p;
    }
    static void Sort() {
        ASSERT_EQ(SortPointsByRasterOrder(SegmentTable.SegmentPointCount, SegmentTable.y, SegmentTable.x), 0);
    }
    static bool Dropped(int p) { return SegmentTable.kind[p] == SegmentKindDropped; }
    static bool At(int p, double x, double y) {
        return std::fabs(SegmentTable.x[p] - x) < 1e-9 && std::fabs(SegmentTable.y[p] - y) < 1e-9;
    }
    static std::vector<double> Snapshot() {
        std::vector<double> v;
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
            v.insert(v.end(),
                     {SegmentTable.x[p], SegmentTable.y[p], double(SegmentTable.kind[p]),
                      SegmentTable.length[p], SegmentTable.angle[p], double(SegmentTable.dashType[p])});
        return v;
    }
};

using SnapTest = TablePass;

// Two junctions joined by a short link, two lines leaving each junction.
struct Crossing {
    int link, up1, up2, down1, down2;
};
Crossing PutCrossing(double linkLength) {
    Crossing c{};
    c.up1 = TablePass::Put(100, 50, 100, 100);
    c.up2 = TablePass::Put(50, 60, 100, 100);
    c.link = TablePass::Put(100, 100, 100, 100 + linkLength);
    c.down1 = TablePass::Put(100, 100 + linkLength, 100, 160);
    c.down2 = TablePass::Put(100, 100 + linkLength, 150, 150);
    return c;
}

// A dense drawn mesh for holding the pass against the plain one: nodes on a lattice four pixels apart (some
// a pixel off, and with `offPixel` some half a pixel off too), joined to neighbours a pixel to six
// away, short links and chamfers at nodes, twins of some segments and nodes crowded with ends.
void PutSnapMesh(unsigned seed, bool offPixel) {
    SegmentTable.SegmentPointCount = 0;
    std::mt19937 random(seed);
    const int side = 24;
    auto node = [&](int i, int j, double* x, double* y) {
        *x = 20.0 + 4.0 * i + ((i * 7 + j * 3) % 5 == 0 ? 1.0 : 0.0);
        *y = 20.0 + 4.0 * j + ((i * 5 + j) % 7 == 0 ? 1.0 : 0.0);
        if (offPixel && (i + 2 * j) % 3 == 0) *x += 0.5;
        if (offPixel && (3 * i + j) % 4 == 0) *y -= 0.5;
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side && SegmentTable.SegmentPointCount < 7900; ++j) {
            double x, y, x2, y2;
            node(i, j, &x, &y);
            if (i + 1 < side && random() % 3 != 0) {
                node(i + 1, j, &x2, &y2);
                TablePass::Put(x, y, x2, y2);
            }
            if (j + 1 < side && random() % 3 != 0) {
                node(i, j + 1, &x2, &y2);
                const int p = TablePass::Put(x, y, x2, y2);
                if (random() % 9 == 0)
                    TablePass::Put(SegmentTable.x[p], SegmentTable.y[p], SegmentTable.x[p + 1],
                                   SegmentTable.y[p + 1]); // a twin
            }
            const double dx = double(random() % 3) - 1.0, dy = double(1 + random() % 3);
            if (random() % 3 == 0) TablePass::Put(x, y, x + dx, y + dy);   // a short link or spur
            if (random() % 5 == 0) TablePass::Put(x, y, x + 1.0, y + 1.0); // a chamfer's step
            if (random() % 13 == 0)
                for (int k = 0; k < 5; ++k) // a crowded node
                    TablePass::Put(x, y, x + double(k) - 2.0, y - 3.0);
        }
    TablePass::Sort();
}

// One snapping call by the pass or, `plain`, by the plain one.
void Snap(bool plain, int passThroLength, int cornerLength, int relaxed) {
    if (plain)
        snap_reference::SnapPassThrosOrCorners(passThroLength, cornerLength, relaxed);
    else
        SnapPassThrosOrCorners(passThroLength, cornerLength, relaxed);
}

// The batch's snapping calls in a row, and one more corner step.
void SnapAsABatchDoes(bool plain = false) {
    Snap(plain, 3, 0, 0);
    Snap(plain, 3, 0, 0);
    Snap(plain, 12, 0, 1);
    Snap(plain, 0, 3, 0);
    Snap(plain, 0, 8, 0);
}

// Enough of the mesh's links are snapped for a comparison to mean something.
void ExpectManySnapped(const std::vector<double>& after, unsigned seed) {
    int dropped = 0, moved = 0;
    for (size_t i = 0; i + 6 <= after.size(); i += 6) {
        dropped += after[i + 2] == double(SegmentKindDropped);
        moved += after[i] != std::floor(after[i]) || after[i + 1] != std::floor(after[i + 1]);
    }
    EXPECT_GT(dropped, 100) << seed;
    EXPECT_GT(moved, 100) << seed;
}

// The batch's five snapping calls in a row leave the table as the plain pass leaves it (every
// position visited, every end of the window tested, both ends of every short segment looked up, the
// turns measured by their directions): on meshes on whole pixels and with nodes half a pixel off,
// where a look-up's cells hold ends it must not take, with the collapses and corners that make
// segments short on the way.
TEST_F(SnapTest, TheBatchsCallsLeaveTheTableThePlainPassLeaves) {
    for (const bool offPixel : {false, true})
        for (const unsigned seed : {5u, 23u, 61u}) {
            std::vector<double> got[2];
            for (const bool plain : {true, false}) {
                PutSnapMesh(seed, offPixel);
                SnapAsABatchDoes(plain);
                got[plain ? 1 : 0] = Snapshot();
            }
            ExpectManySnapped(got[1], seed);
            ASSERT_EQ(got[0].size(), got[1].size());
            for (size_t i = 0; i < got[0].size(); ++i)
                ASSERT_EQ(got[0][i], got[1][i]) << (offPixel ? "off pixel" : "on pixel") << ", seed " << seed
                                                << " point " << i / 6 + 1 << " field " << i % 6;
        }
}

// Every segment the batch's calls moved and kept (by collapses and corners, on whole pixels and
// half a pixel off) hands its measure to the preparations' kept measures: kept for the differences
// of its ends as they now are, angle and length to the bit of atan2 and hypot taken afresh, so
// that the next preparation gives them as a measure would.
TEST_F(SnapTest, MeasuresOfTheSegmentsMovedAreKeptAsTakenAfresh) {
    for (const bool offPixel : {false, true})
        for (const unsigned seed : {5u, 23u}) {
            SCOPED_TRACE(::testing::Message() << (offPixel ? "off pixel" : "on pixel") << ", seed " << seed);
            PutSnapMesh(seed, offPixel);
            const auto before = std::make_unique<SegmentTableState>(SegmentTable);
            SnapAsABatchDoes();
            const SegmentTableState& t = SegmentTable;
            int moved = 0;
            for (int p = 1; p < t.SegmentPointCount; p += 2) {
                if (Dropped(p) || (t.x[p] == before->x[p] && t.y[p] == before->y[p] &&
                                   t.x[p + 1] == before->x[p + 1] && t.y[p + 1] == before->y[p + 1]))
                    continue;
                ++moved;
                const double dx = t.x[p] - t.x[p + 1], dy = t.y[p] - t.y[p + 1];
                const KeptSegmentMeasure k = KeptSegmentMeasuresOf(p);
                ASSERT_TRUE(k.angleKept) << "segment " << p;
                ASSERT_TRUE(k.lengthKept) << "segment " << p;
                ASSERT_EQ(std::bit_cast<uint64_t>(k.angle),
                          std::bit_cast<uint64_t>(std::atan2(dy, dx) * 57.29577951))
                    << "segment " << p;
                ASSERT_EQ(std::bit_cast<uint64_t>(k.length), std::bit_cast<uint64_t>(std::hypot(dx, dy)))
                    << "segment " << p;
            }
            EXPECT_GT(moved, 50);
        }
}

// The calls after one sort take the sorted positions the call before found; after the table is
// sorted again (the snapped points in new places, so in another order of as many points), and
// after a sort of another table of as many points, they find them anew as the plain pass does.
TEST_F(SnapTest, CallsAfterAnotherSortOfAsManyPointsFindThePositionsAnew) {
    for (const unsigned seed : {5u, 23u}) {
        std::vector<double> got[2];
        for (const bool plain : {true, false}) {
            PutSnapMesh(seed, true);
            SnapAsABatchDoes(plain);
            Sort();
            SnapAsABatchDoes(plain);
            // The same points in another table order: numbers swapped between two segments.
            const int count = SegmentTable.SegmentPointCount;
            for (int p = 1; p < count - p; p += 2)
                for (const int q : {p, p + 1}) {
                    const int r = count - p + (q - p); // the segment as far from the end
                    std::swap(SegmentTable.x[q], SegmentTable.x[r]);
                    std::swap(SegmentTable.y[q], SegmentTable.y[r]);
                    std::swap(SegmentTable.kind[q], SegmentTable.kind[r]);
                    std::swap(SegmentTable.length[q], SegmentTable.length[r]);
                    std::swap(SegmentTable.angle[q], SegmentTable.angle[r]);
                }
            Sort();
            SnapAsABatchDoes(plain);
            got[plain ? 1 : 0] = Snapshot();
        }
        ExpectManySnapped(got[1], seed);
        ASSERT_EQ(got[0].size(), got[1].size());
        for (size_t i = 0; i < got[0].size(); ++i)
            ASSERT_EQ(got[0][i], got[1][i])
                << "seed " << seed << " point " << i / 6 + 1 << " field " << i % 6;
    }
}

// A segment first too long to snap, made short by a collapse at its end before the walk comes to
// it, is snapped in turn: the walk over short segments' positions visits it as the plain walk over
// every position does.
TEST_F(SnapTest, SegmentMadeShortOnTheWayIsSnappedInTurn) {
    std::vector<double> got[2];
    int link = 0, made = 0;
    for (const bool plain : {true, false}) {
        ResetOptimiserState();
        link = Put(100, 100, 100, 101); // a pixel long: collapsed in every mode
        Put(100, 100, 90, 100);
        Put(100, 101, 110, 110);
        made = Put(100, 100, 100, 104); // 4 long, 3.5 once its first end is at the link's middle
        Put(100, 104, 120, 104);
        Put(100, 104, 90, 114);
        Sort();
        int linkAt = 0, madeAt = 0;
        for (int s = 1; s <= SegmentTable.SegmentPointCount; ++s) {
            if (PointSort.SortIndexArray[s] == link) linkAt = s;
            if (PointSort.SortIndexArray[s] == made) madeAt = s;
        }
        ASSERT_LT(linkAt, madeAt);
        Snap(plain, 3, 0, 0);
        got[plain ? 1 : 0] = Snapshot();
    }
    EXPECT_EQ(got[0], got[1]);
    EXPECT_TRUE(Dropped(link));
    EXPECT_TRUE(Dropped(made));
    EXPECT_TRUE(At(made + 2, 100, 102.25)); // the lines at its far end moved to its middle
}

// A short segment whose first end meets no other end needs no look-up at its second end in a
// strict step, but for the duplicates it would drop there: a twin whose far end lies on the first
// end where that look-up passed it over unseen (dropped, or outside the window since it moved
// there after the sort). Each case leaves the table as the plain pass's look-up at every second end
// leaves it, and the twin, not the segment, is dropped.
TEST_F(SnapTest, SecondEndsNotLookedAtStillDropTheirDuplicates) {
    enum class Twin { FarEndDropped, FarEndMovedAfterTheSort, Alone };
    const struct {
        const char* what;
        Twin twin;
        int passThro, corner;
    } cases[] = {
        {"far end dropped, pass-through", Twin::FarEndDropped, 3, 0},
        {"far end dropped, corners", Twin::FarEndDropped, 0, 3},
        {"far end moved after the sort, pass-through", Twin::FarEndMovedAfterTheSort, 3, 0},
        {"far end moved after the sort, corners", Twin::FarEndMovedAfterTheSort, 0, 8},
        {"no twin", Twin::Alone, 3, 0},
    };
    for (const auto& c : cases) {
        std::vector<double> got[2];
        int segment = 0, twin = 0;
        for (const bool plain : {true, false}) {
            SegmentTable.SegmentPointCount = 0;
            segment = Put(10, 10, 12, 10);
            Put(12, 10, 12, 40); // the second end meets a line
            twin = c.twin == Twin::FarEndMovedAfterTheSort ? Put(12, 10, 10, 300)
                   : c.twin == Twin::Alone                 ? Put(200, 10, 202, 10) // a lone segment
                                                           : Put(10, 10, 12, 10);
            for (int i = 0; i < 150; ++i) // rows between the twin's two places in the order
                Put(400, 20 + i, 420, 20 + i);
            Sort();
            if (c.twin == Twin::FarEndDropped) {
                SegmentTable.kind[twin] = SegmentKindDropped; // its far end, on the first end
            } else if (c.twin == Twin::FarEndMovedAfterTheSort) {
                const int far = SegmentTable.y[twin] == 300 ? twin : twin + 1;
                SegmentTable.x[far] = 10, SegmentTable.y[far] = 10;
                SegmentTable.length[twin] = SegmentTable.length[twin + 1] = SegmentTable.length[segment];
            }
            Snap(plain, c.passThro, c.corner, 0);
            got[plain ? 1 : 0] = Snapshot();
        }
        EXPECT_EQ(got[0], got[1]) << c.what;
        EXPECT_FALSE(Dropped(segment)) << c.what;
        if (c.twin == Twin::Alone) {
            EXPECT_FALSE(Dropped(twin)) << c.what;
        } else {
            const int near = SegmentTable.x[twin] == 12 && SegmentTable.y[twin] == 10 ? twin : twin + 1;
            EXPECT_TRUE(Dropped(near)) << c.what;
        }
    }
}

// A strict step over a link longer than a pixel that cannot move it, whose first end meets one end
// in pass-through mode or an end going straight on in corner mode, needs no look-up at its second
// end, but for the duplicates it would drop there: a segment as long as the link, whose near end
// lies on the link's first end and whose far end lies within a pixel of the second end. Each case
// leaves the table as the plain pass's look-up at every second end leaves it.
TEST_F(SnapTest, LinksThatStayStillDropTheirDuplicatesAtTheSecondEnd) {
    enum class Met { DuplicateWithinAPixel, AsLongElsewhere, OtherLength, TwoEnds };
    const struct {
        const char* what;
        Met met;
        int passThro, corner;
        bool dropsOne;
    } cases[] = {
        {"as long, far end within a pixel of the second end", Met::DuplicateWithinAPixel, 3, 0, true},
        {"as long, near end half a pixel off the first end", Met::AsLongElsewhere, 3, 0, false},
        {"far end within a pixel, another length", Met::OtherLength, 3, 0, false},
        {"two ends met at the first end", Met::TwoEnds, 3, 0, true},
        {"corners, as long, far end within a pixel", Met::DuplicateWithinAPixel, 0, 3, true},
        {"corners, another length", Met::OtherLength, 0, 8, false},
    };
    for (const auto& c : cases) {
        std::vector<double> got[2];
        int link = 0, other = 0;
        for (const bool plain : {true, false}) {
            SegmentTable.SegmentPointCount = 0;
            // Two segments of one length whose far ends are a tenth of a pixel apart each way.
            link = Put(10, 10, 12.1, 12.0);
            other = c.met == Met::AsLongElsewhere ? Put(9.5, 10, 11.5, 12.1)
                    : c.met == Met::OtherLength   ? Put(10, 10, 12.0, 12.2)
                                                  : Put(10, 10, 12.0, 12.1);
            if (c.met == Met::TwoEnds) Put(10, 10, 0, 10);
            if (c.corner != 0) Put(5.8, 6.0, 10, 10); // goes straight on from the link: no corner
            ASSERT_EQ(c.met == Met::OtherLength, SegmentTable.length[link] != SegmentTable.length[other]);
            Sort();
            Snap(plain, c.passThro, c.corner, 0);
            got[plain ? 1 : 0] = Snapshot();
        }
        EXPECT_EQ(got[0], got[1]) << c.what;
        EXPECT_EQ(Dropped(link) + Dropped(other), c.dropsOne ? 1 : 0) << c.what;
    }
}

// A link a pixel long or shorter collapses with one end met at each of its ends, so its second end
// is looked at however few ends its first end met, as the plain pass looks at every second end.
TEST_F(SnapTest, PixelLinkBetweenTwoLinesCollapsesAsInThePlainPass) {
    for (const double length : {1.0, 0.5}) {
        std::vector<double> got[2];
        int link = 0;
        for (const bool plain : {true, false}) {
            SegmentTable.SegmentPointCount = 0;
            Put(100, 60, 100, 100);
            link = Put(100, 100, 100, 100 + length);
            Put(100, 100 + length, 100, 140);
            Sort();
            Snap(plain, 3, 0, 0);
            got[plain ? 1 : 0] = Snapshot();
        }
        EXPECT_EQ(got[0], got[1]) << length;
        EXPECT_TRUE(Dropped(link)) << length;
    }
}

TEST_F(SnapTest, ModeArgumentsThatSelectNothingChangeNothing) {
    PutCrossing(3);
    Sort();
    const auto before = Snapshot();
    SnapPassThrosOrCorners(0, 0, 0);
    SnapPassThrosOrCorners(3, 8, 0);
    SnapPassThrosOrCorners(0, 0, 1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SnapTest, DuplicatesAreDroppedOnlyWithEqualLengthAndEnds) {
    const int a = Put(10, 10, 12, 10);
    const int twin = Put(10, 10, 12, 10);
    const int other = Put(10, 20, 12, 20);
    const int lookalike = Put(10, 20, 12, 20);
    SegmentTable.length[lookalike] = SegmentTable.length[lookalike + 1] = 2.5;
    Sort();
    SnapPassThrosOrCorners(3, 0, 0);
    EXPECT_NE(Dropped(a), Dropped(twin)); // the later-found one goes
    EXPECT_FALSE(Dropped(other));
    EXPECT_FALSE(Dropped(lookalike));
}

TEST_F(SnapTest, LinkBetweenTwoJunctionsCollapsesToItsMidpoint) {
    const Crossing c = PutCrossing(3);
    Sort();
    SnapPassThrosOrCorners(3, 0, 0);
    EXPECT_TRUE(Dropped(c.link));
    EXPECT_TRUE(At(c.up1 + 1, 100, 101.5));
    EXPECT_TRUE(At(c.up2 + 1, 100, 101.5));
    EXPECT_TRUE(At(c.down1, 100, 101.5));
    EXPECT_TRUE(At(c.down2, 100, 101.5));
    EXPECT_DOUBLE_EQ(SegmentTable.length[c.down1], 58.5);
    EXPECT_NEAR(SegmentTable.angle[c.down1], -90.0, 1e-6);
}

TEST_F(SnapTest, LinkCasesThatStayAsTheyAre) {
    struct Case {
        const char* name;
        int passThro, corner, relaxed;
        double linkLength;
        bool parallel; // a line at the lower junction runs alongside one at the upper
    };
    const Case cases[] = {
        {"longer than the snap length + 0.65", 3, 0, 0, 3.7, false},
        {"lines alongside each other", 3, 0, 0, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOptimiserState();
        const int up1 = Put(100, 50, 100, 100);
        Put(50, 60, 100, 100);
        const int link = Put(100, 100, 100, 100 + c.linkLength);
        Put(100, 100 + c.linkLength, c.parallel ? 100.5 : 150, c.parallel ? 50 : 150);
        Put(100, 100 + c.linkLength, 100, 160);
        (void)up1;
        Sort();
        const auto before = Snapshot();
        SnapPassThrosOrCorners(c.passThro, c.corner, c.relaxed);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(Dropped(link));
    }
}

TEST_F(SnapTest, OnePixelSegmentCollapsesInEveryMode) {
    const int modes[][3] = {{3, 0, 0}, {12, 0, 1}, {0, 3, 0}, {0, 8, 0}};
    for (const auto& m : modes) {
        SCOPED_TRACE(::testing::Message() << m[0] << " " << m[1] << " " << m[2]);
        ResetOptimiserState();
        // Shorter than a pixel in both axes, so each end also finds the other.
        const int left = Put(50, 100, 100, 100);
        const int link = Put(100, 100, 100.6, 100.6);
        const int right = Put(100.6, 100.6, 150, 120);
        Sort();
        SnapPassThrosOrCorners(m[0], m[1], m[2]);
        EXPECT_TRUE(Dropped(link));
        EXPECT_TRUE(At(left + 1, 100.3, 100.3));
        EXPECT_TRUE(At(right, 100.3, 100.3));
    }
}

TEST_F(SnapTest, ChamferedCornerBecomesSharp) {
    // A horizontal line going right and a vertical one going down, cut by a 3-pixel diagonal.
    const int top = Put(103, 100, 200, 100);
    const int diagonal = Put(103, 100, 100, 103);
    const int left = Put(100, 103, 100, 200);
    Sort();
    SnapPassThrosOrCorners(0, 8, 0);
    EXPECT_TRUE(Dropped(diagonal));
    EXPECT_NEAR(SegmentTable.x[top], 100, 1e-5);
    EXPECT_NEAR(SegmentTable.y[top], 100, 1e-5);
    EXPECT_NEAR(SegmentTable.x[left], 100, 1e-5);
    EXPECT_NEAR(SegmentTable.y[left], 100, 1e-5);
    EXPECT_NEAR(SegmentTable.length[left], 100, 1e-5);
}

// Where two lines at one end of a chamfer would each make the corner, the one met first in the
// sorted order makes it: the vertical one at (102, 100), the steep one at about (101.67, 100).
TEST_F(SnapTest, ChamferWithTwoCornersAtOneEndTakesTheNeighbourMetFirst) {
    const int level = Put(50, 100, 100, 100);
    Put(100, 100, 102, 102);
    const int vertical = Put(102, 102, 102, 150);
    const int steep = Put(102, 102, 110, 150);
    Sort();
    int firstMet = 0;
    for (int s = 1; s <= SegmentTable.SegmentPointCount && firstMet == 0; ++s)
        if (PointSort.SortIndexArray[s] == vertical || PointSort.SortIndexArray[s] == steep)
            firstMet = PointSort.SortIndexArray[s];
    ASSERT_NE(firstMet, 0);
    SnapPassThrosOrCorners(0, 3, 0);
    const double cornerX = firstMet == vertical ? 102.0 : 102.0 - 2.0 * 8.0 / 48.0;
    EXPECT_NEAR(SegmentTable.x[level + 1], cornerX, 1e-5) << (firstMet == vertical ? "vertical" : "steep");
    EXPECT_NEAR(SegmentTable.y[level + 1], 100.0, 1e-5);
}

TEST_F(SnapTest, CornersThatStayChamfered) {
    struct Case {
        const char* name;
        double farX, farY; // the far end of the line leaving the diagonal's upper end
    };
    const Case cases[] = {
        // 80 degrees to the vertical line, meeting it far from the diagonal.
        {"lines at 80 degrees", 103 + 100 * std::cos(10 / 57.29577951),
         100 - 100 * std::sin(10 / 57.29577951)},
        // Continuing the diagonal straight on.
        {"collinear neighbour", 163, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOptimiserState();
        const int upper = Put(103, 100, c.farX, c.farY);
        const int diagonal = Put(103, 100, 100, 103);
        Put(100, 103, 100, 200);
        (void)upper;
        Sort();
        const auto before = Snapshot();
        SnapPassThrosOrCorners(0, 8, 0);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(Dropped(diagonal));
    }
}

// A node met by more ends than a neighbour list holds: moving some of them to the link's middle
// and leaving the rest would cut the node apart, so the link stays.
TEST_F(SnapTest, BusyNodeIsLeftWhole) {
    const Crossing c = PutCrossing(3);
    for (int i = 0; i < 4; ++i)
        Put(100, 100, 40 + 20 * i, 20);
    (void)c;
    Sort();
    const auto before = Snapshot();
    SnapPassThrosOrCorners(3, 0, 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// An order that holds a point again further on (here in place of a long line's end, far past
// the window a look-up walks) still finds the point's neighbours where it first stands.
TEST_F(SnapTest, PointHeldTwiceInTheOrderIsLookedUpAtItsFirstPlace) {
    const Crossing c = PutCrossing(3);
    std::vector<int> longLines;
    for (int i = 0; i < 150; ++i)
        longLines.push_back(Put(400, 300 + 4 * i, 420, 300 + 4 * i));
    Sort();
    int first = 0;
    for (int s = 1; s <= SegmentTable.SegmentPointCount; ++s)
        if (PointSort.SortIndexArray[s] == c.link + 1) first = s;
    ASSERT_GT(first, 0);
    int again = 0;
    for (int s = first + 200; s <= SegmentTable.SegmentPointCount && again == 0; ++s)
        if (PointSort.SortIndexArray[s] == longLines[140] + 1) again = s;
    ASSERT_GT(again, 0);
    PointSort.SortIndexArray[again] = c.link + 1;
    SnapPassThrosOrCorners(3, 0, 0);
    EXPECT_TRUE(Dropped(c.link));
    EXPECT_TRUE(At(c.down1, 100, 101.5));
    EXPECT_TRUE(At(c.up1 + 1, 100, 101.5));
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// The turn tests' dot products decide as the two atan2 directions do: on pixel and half-pixel
// directions, at the limits themselves and a hair either side of them (20 and 340 degrees apart,
// a quarter turn either way within the tolerance, three quarters), at lengths from a thousandth of
// a pixel to far off the sheet, and for zero, signed-zero, huge and not finite directions, under
// tolerances inside and outside the range the dot product is asked in.
TEST_F(SnapTest, TurnTestsByDotProductsDecideAsTheDirectionsDo) {
    struct Direction {
        double x, y;
    };
    std::vector<Direction> near;
    std::vector<std::pair<Direction, Direction>> pairs;
    constexpr double kRadiansPerDegree = 1.0 / 57.29577951;
    auto along = [](double degrees, double length) {
        return Direction{length * std::cos(degrees * kRadiansPerDegree),
                         length * std::sin(degrees * kRadiansPerDegree)};
    };
    const double tolerances[] = {6.0, 0.0, 45.0, 88.5, 89.0, 90.0, 135.0, -1.0, std::nan("")};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0.0, 360.0);
    for (int k = 0; k < 120; ++k) {
        const double from = k < 8 ? 45.0 * k : anywhere(random);
        for (const double length : {1e-3, 1.0, 37.5, 1e5})
            for (const double apart : {20.0, -20.0, 340.0, -340.0, 90.0, -90.0, 270.0, -270.0, 96.0, 84.0,
                                       -84.0, -96.0, 264.0, 276.0, -264.0, -276.0, 135.0, 178.5, 0.0})
                for (const double hair : {0.0, 1e-12, -1e-12, 1e-8, -1e-8, 1e-5, -1e-5, 1e-2})
                    pairs.push_back({along(from, length), along(from + apart + hair, length * 1.75)});
    }
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -12; dy <= 12; ++dy)
            near.push_back({dx * 0.5, dy * 0.5});
    std::uniform_int_distribution<size_t> pick(0, near.size() - 1);
    for (int k = 0; k < 60000; ++k)
        pairs.push_back({near[pick(random)], near[pick(random)]});
    const double inf = std::numeric_limits<double>::infinity();
    const Direction odd[] = {{0.0, 0.0},   {-0.0, 0.0},         {0.0, -0.0},       {-0.0, -0.0},
                             {1e160, 3.0}, {2.0, 1e-160},       {1e-160, -1e-160}, {inf, 1.0},
                             {-inf, inf},  {std::nan(""), 1.0}, {1.0, 0.0},        {0.0, -1.0}};
    for (const Direction& a : odd)
        for (const Direction& b : odd)
            pairs.push_back({a, b});
    int alongside = 0, square = 0;
    for (const auto& [a, b] : pairs) {
        const bool wantAlongside = snap_reference::RunAlongside(a.x, a.y, b.x, b.y);
        ASSERT_EQ(RunAlongside(a.x, a.y, b.x, b.y), wantAlongside)
            << "(" << a.x << ", " << a.y << ") and (" << b.x << ", " << b.y << ")";
        alongside += wantAlongside;
        for (const double tolerance : tolerances) {
            const bool wantSquare = snap_reference::TurnsSquare(a.x, a.y, b.x, b.y, tolerance);
            ASSERT_EQ(TurnsSquare(a.x, a.y, b.x, b.y, tolerance), wantSquare)
                << "(" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ") within " << tolerance;
            square += wantSquare;
        }
    }
    // Both answers come often enough for the comparison to mean something.
    EXPECT_GT(alongside, 10000);
    EXPECT_LT(alongside, int(pairs.size()) - 10000);
    EXPECT_GT(square, 10000);
}

// A broken sort order is said once for the call, not once per segment.
TEST_F(SnapTest, MissingPartnerIsReportedOnce) {
    for (int i = 0; i < 20; ++i)
        Put(10 + 10 * i, 10, 12 + 10 * i, 10);
    Sort();
    // Drop every second point from the order.
    for (int s = 1; s <= SegmentTable.SegmentPointCount; ++s)
        if ((PointSort.SortIndexArray[s] & 1) == 0) PointSort.SortIndexArray[s] = 0;
    SnapPassThrosOrCorners(3, 0, 0);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, "SnapPassThrosOrCorners");
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "MotherEnd Not Found ?");
}

// A full table of short links between busy lines ends normally and within the table.
TEST_F(SnapTest, FullTableOfLinks) {
    int links = 0;
    while (SegmentTable.SegmentPointCount + 10 <= SegmentTableCapacity) {
        const int row = links / 40, col = links % 40;
        const double x = 20 + col * 25, y = 20 + row * 25;
        TablePass::Put(x, y - 10, x, y);
        TablePass::Put(x - 8, y - 6, x, y);
        TablePass::Put(x, y, x, y + 2);
        TablePass::Put(x, y + 2, x, y + 12);
        TablePass::Put(x, y + 2, x + 8, y + 8);
        ++links;
    }
    Sort();
    SnapPassThrosOrCorners(3, 0, 0);
    for (int i = 0; i < links; ++i)
        EXPECT_TRUE(Dropped(1 + i * 10 + 4)) << i;
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// ---- Dash rows ----

using DashTest = TablePass;

// What the dash step leaves of the table `before` holds, sorted afresh, and its step count after:
// by the finder, or by the plain walk over every later point (`plain`). With `farDash`, one more
// dash lies far off the sheet, which leaves the finder's rows to its walk through the band of the
// sorted order instead of its look-ups.
struct DashRun {
    std::vector<double> after;
    int steps = 0;
};
DashRun RunDashes(const SegmentTableState& before, bool plain, bool farDash = false) {
    SegmentTable = before;
    if (farDash) TablePass::Put(3.0e9, 100, 3.0e9 + 5, 100);
    TablePass::Sort();
    if (plain)
        dash_reference::IdentifyDashSegments(0);
    else
        IdentifyDashSegments(0);
    return {TablePass::Snapshot(), PathTracking.PathStepCount};
}

// The finder leaves the table as the plain walk does, by its look-ups and (with a dash far off)
// through the band; the table is left as the finder leaves it without the far dash.
void ExpectFinderAsPlainWalk(const SegmentTableState& before) {
    for (const bool far : {true, false}) {
        SCOPED_TRACE(far ? "through the band" : "by the look-ups");
        const DashRun plain = RunDashes(before, true, far), finder = RunDashes(before, false, far);
        EXPECT_EQ(finder.after, plain.after);
        EXPECT_EQ(finder.steps, plain.steps);
    }
}

// Dashes along a vertical line, each `dash` long with `gap` between them; their first points.
std::vector<int> PutDashes(double x, double y, int n, double dash, double gap) {
    std::vector<int> firsts;
    for (int i = 0; i < n; ++i) {
        firsts.push_back(TablePass::Put(x, y, x, y + dash));
        y += dash + gap;
    }
    return firsts;
}

// The finder against the plain walk: random tables of dash rows in every direction, dots, crossing
// lines, dashes of the other kind and lone specks, under several dash and gap limits; the same
// table after.
TEST_F(DashTest, FinderGivesWhatThePlainWalkGivesOnRandomRows) {
    std::mt19937 random(53);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const auto real = [&](double lo, double hi) {
        return lo + (hi - lo) * double(random() % 10000) / 9999.0;
    };
    const struct { int maxDash, maxGap; } limits[] = {{25, 12}, {40, 20}, {12, 6}, {60, 45}};
    int rows = 0;
    for (const auto& limit : limits) {
        ResetOptimiserState();
        VectorizationSettings.MaxDashLength = limit.maxDash;
        VectorizationSettings.MaxGapLength = limit.maxGap;
        while (SegmentTable.SegmentPointCount < 3000) {
            const int what = any(10);
            const double x = real(0, 600), y = real(0, 600);
            if (what < 5) { // a row of dashes, some with dots between
                const double a = real(0, 6.2832), dash = real(3, limit.maxDash),
                             gap = real(1, limit.maxGap + 3);
                const double ux = std::cos(a), uy = std::sin(a);
                double along = 0;
                for (int i = 0, n = 3 + any(8); i < n && SegmentTable.SegmentPointCount < 3990; ++i) {
                    const double d = any(4) == 0 ? real(0.5, 3) : dash;
                    Put(x + ux * along, y + uy * along, x + ux * (along + d), y + uy * (along + d),
                        int16_t(any(5) == 0 ? 1 : 0));
                    along += d + gap + real(-0.5, 0.5);
                }
                ++rows;
            } else if (what < 7) { // a long line
                Put(x, y, x + real(-300, 300), y + real(-300, 300), int16_t(any(2)));
            } else { // a speck or short stroke anywhere
                Put(x, y, x + real(-4, 4), y + real(-4, 4), int16_t(any(3) == 0 ? 1 : 0));
            }
        }
        Sort();
        const int count = SegmentTable.SegmentPointCount;
        const auto before = std::make_unique<SegmentTableState>(SegmentTable);
        SCOPED_TRACE(::testing::Message()
                     << "MaxDashLength " << limit.maxDash << " MaxGapLength " << limit.maxGap);
        ExpectFinderAsPlainWalk(*before);
        ASSERT_EQ(SegmentTable.SegmentPointCount, count);
        int dashed = 0;
        for (int p = 1; p <= count; ++p)
            dashed += SegmentTable.dashType[p] != 0 ? 1 : 0;
        EXPECT_GT(dashed, 0) << "the table has rows to find";
    }
    EXPECT_GT(rows, 0);
}

// The walk through the band passing whole blocks of the sorted order, against the plain walk: a
// wide, shallow table, so that a row's band runs across many blocks far from the row's end, with
// dots everywhere (they take the row's angle as it passes), rows of dashes that join (their
// members stay in the band the walk passes) and a few dashes and row ends far off (which leave
// the rows to the walk through the band).
TEST_F(DashTest, PassingWholeBlocksGivesWhatThePlainWalkGives) {
    std::mt19937 random(71);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const auto real = [&](double lo, double hi) {
        return lo + (hi - lo) * double(random() % 10000) / 9999.0;
    };
    const struct { int maxDash, maxGap; } limits[] = {{25, 12}, {12, 6}, {60, 45}};
    for (const auto& limit : limits) {
        ResetOptimiserState();
        VectorizationSettings.MaxDashLength = limit.maxDash;
        VectorizationSettings.MaxGapLength = limit.maxGap;
        int far = 0;
        while (SegmentTable.SegmentPointCount < 3900) {
            const int what = any(10);
            const double x = real(0, 8000), y = real(0, 240);
            if (what < 3) { // a row of horizontal-ish dashes
                const double dash = real(3, limit.maxDash), gap = real(1, limit.maxGap);
                double along = 0;
                for (int i = 0, n = 3 + any(6); i < n && SegmentTable.SegmentPointCount < 3990; ++i) {
                    Put(x + along, y, x + along + dash, y + real(-1, 1), int16_t(any(4) == 0 ? 1 : 0));
                    along += dash + gap;
                }
            } else if (what < 6) { // a dot
                Put(x, y, x + real(-2, 2), y + real(-2, 2), int16_t(any(3) == 0 ? 1 : 0));
            } else if (what < 9) { // a dash alone
                Put(x, y, x + real(-limit.maxDash, limit.maxDash), y + real(-3, 3), int16_t(any(2)));
            } else if (far < 6) { // a dash or a row end far off
                ++far;
                const double off = far % 2 == 0 ? 3.0e9 : -2.0e9;
                Put(off + x, y, off + x + 5, y, 0);
            }
        }
        Sort();
        const auto before = std::make_unique<SegmentTableState>(SegmentTable);
        SCOPED_TRACE(::testing::Message()
                     << "MaxDashLength " << limit.maxDash << " MaxGapLength " << limit.maxGap);
        const DashRun plain = RunDashes(*before, true), finder = RunDashes(*before, false);
        EXPECT_EQ(finder.after, plain.after);
        EXPECT_EQ(finder.steps, plain.steps);
        int dashed = 0, turned = 0;
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p) {
            dashed += SegmentTable.dashType[p] != 0 ? 1 : 0;
            turned += SegmentTable.angle[p] != before->angle[p] ? 1 : 0;
        }
        EXPECT_GT(dashed, 0) << "the table has rows to find";
        EXPECT_GT(turned, 0) << "dots took a row's angle";
    }
}

// Random tables of dash rows for the look-ups' tests: rows (whose reduction moves their points,
// makes dots long pieces and dashes dots), rows starting at dot-long dashes, dots that take many
// rows' angles in turn, dashes meeting other lines at shared ends, a few dashes upside down (their
// first point comes after the row's end in the order), under gaps down to touching only and
// spreads so wide the cells have to grow.
struct DashTable {
    const char* name;
    int maxDash, maxGap;
    double longest;    // of the dashes drawn in rows
    double wide, high; // the spread of the table
    int seed;
    bool rows;       // rows are found (dashes that only touch are never free enough)
    int dropped = 0; // one segment in this many is dropped, whole or at its second end (0: none)
};
const DashTable kDashTables[] = {
    {"dense, the usual limits", 45, 45, 45, 900, 500, 3, true},
    {"sparse, short gaps", 25, 12, 25, 3000, 2000, 5, true},
    {"touching only", 12, 0, 5, 400, 400, 7, false},
    {"a wide spread", 40, 20, 40, 5.0e7, 3000, 11, true},
    {"shallow and wide", 30, 15, 30, 8000, 120, 13, true},
    // Rows short enough to be reduced to dash-long pieces that later rows may take.
    {"short rows in a shallow band", 45, 20, 10, 400, 60, 202, true},
    {"rows of dot-long dashes", 60, 10, 4, 200, 200, 206, true},
    {"rows of dot-long dashes, another table", 60, 10, 4, 200, 200, 307, true},
    {"rows of dots packed close", 60, 6, 3, 100, 100, 304, true},
    // Dropped dots among the rows, as the passes before leave them, and dots whose second end
    // alone is dropped, which take a kind again when a row that took them is refused.
    {"dropped dots among rows of dot-long dashes", 60, 10, 4, 200, 200, 401, true, 3},
    {"dropped dots among short rows", 45, 20, 10, 400, 60, 402, true, 2},
};
// The table's limits set and its segments put, unsorted.
void PutDashTable(const DashTable& c) {
    VectorizationSettings.MaxDashLength = c.maxDash;
    VectorizationSettings.MaxGapLength = c.maxGap;
    std::mt19937 random(unsigned(c.seed));
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const auto real = [&](double lo, double hi) {
        return lo + (hi - lo) * double(random() % 100000) / 99999.0;
    };
    // Whole pixels half the time, as traced ends lie.
    const auto at = [&](double v) { return any(2) == 0 ? std::round(v) : v; };
    while (SegmentTable.SegmentPointCount < 3600) {
        const int what = any(12);
        const double x = at(real(0, c.wide)), y = at(real(0, c.high));
        if (what < 4) { // a row of dashes with dots between, straight or bending
            const double a = real(0, 6.2832), bend = any(3) == 0 ? real(-0.2, 0.2) : 0.0;
            const double dash = real(1, c.longest), gap = any(3) == 0 ? 0.0 : real(0, c.maxGap + 2);
            double px = x, py = y, angle = a;
            for (int i = 0, n = 2 + any(9); i < n && SegmentTable.SegmentPointCount < 3990; ++i) {
                const double d = any(3) == 0 ? real(0.3, 3) : dash;
                const double qx = at(px + std::cos(angle) * d), qy = at(py + std::sin(angle) * d);
                TablePass::Put(px, py, qx, qy, int16_t(any(6) == 0 ? 1 : 0));
                px = at(qx + std::cos(angle) * gap);
                py = at(qy + std::sin(angle) * gap);
                angle += bend;
            }
        } else if (what < 6) { // a dot or dot-long dash
            TablePass::Put(x, y, at(x + real(-2.5, 2.5)), at(y + real(-2.5, 2.5)),
                           int16_t(any(4) == 0 ? 1 : 0));
        } else if (what < 8) { // lines meeting at a shared end, some short enough to be dashes
            const double ex = at(x + real(-30, 30)), ey = at(y + real(-30, 30));
            TablePass::Put(x, y, ex, ey, int16_t(any(2)));
            TablePass::Put(ex, ey, at(ex + real(-60, 60)), at(ey + real(-60, 60)), int16_t(any(2)));
        } else if (what < 10) { // a dash alone
            TablePass::Put(x, y, at(x + real(-c.maxDash, c.maxDash)), at(y + real(-c.maxDash, c.maxDash)),
                           int16_t(any(3) == 0));
        } else if (what < 11) { // a steep dash with its lower end first, as no pass leaves one
            const int p =
                TablePass::Put(x, y, at(x + real(-2, 2)), at(y + real(c.maxGap + 1, c.maxDash + 1)));
            SegmentTableState& t = SegmentTable;
            std::swap(t.x[p], t.x[p + 1]);
            std::swap(t.y[p], t.y[p + 1]);
        } else { // a long line
            TablePass::Put(x, y, at(x + real(-300, 300)), at(y + real(-300, 300)), int16_t(any(2)));
        }
    }
    if (c.dropped > 0)
        for (int p = 1; p < SegmentTable.SegmentPointCount; p += 2) {
            if (any(c.dropped) != 0) continue;
            if (any(2) == 0) SegmentTable.kind[p] = SegmentKindDropped;
            SegmentTable.kind[p + 1] = SegmentKindDropped;
        }
}

// Whether the dash step over the sorted table typed some rows and turned some dots, against the
// table as it was before.
void ExpectRowsAndTurnedDots(const DashTable& c, const SegmentTableState& before) {
    int dashed = 0, turned = 0;
    for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p) {
        dashed += SegmentTable.dashType[p] != 0 ? 1 : 0;
        turned += SegmentTable.angle[p] != before.angle[p] ? 1 : 0;
    }
    if (c.rows) {
        EXPECT_GT(dashed, 0) << "the table has rows to find";
    }
    EXPECT_GT(turned, 0) << "dots took a row's angle";
}

// The walk looking up the points near a row's end, the first points that end it and the dots it
// paints, and the walk through the band, against the plain walk, on the random tables.
TEST_F(DashTest, LookingUpARowsPointsGivesWhatThePlainWalkGives) {
    for (const DashTable& c : kDashTables) {
        SCOPED_TRACE(c.name);
        ResetOptimiserState();
        PutDashTable(c);
        Sort();
        const auto before = std::make_unique<SegmentTableState>(SegmentTable);
        ExpectFinderAsPlainWalk(*before);
        ExpectRowsAndTurnedDots(c, *before);
    }
}

// Dash rows whose ends lie a hair either side of the pixels' edges (half-way between whole
// pixels), many with another line's end a little within or beyond a tenth of them across the edge,
// on either axis or both, so that an end's freedom turns on points of the next row or column of
// keys; rows along both axes and the diagonal, some of dots.
void PutEdgeTable(unsigned seed) {
    VectorizationSettings.MaxDashLength = 25;
    VectorizationSettings.MaxGapLength = 12;
    std::mt19937 random(seed);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const auto real = [&](double lo, double hi) {
        return lo + (hi - lo) * double(random() % 100000) / 99999.0;
    };
    const auto hair = [&] { return real(-0.06, 0.06); };
    const auto off = [&] {
        return (any(2) == 0 ? -1.0 : 1.0) * (any(2) == 0 ? real(0.02, 0.09) : real(0.11, 0.2));
    };
    while (SegmentTable.SegmentPointCount < 3000) {
        const double x = 20 + any(300) + 0.5 + hair(), y = 20 + any(300) + 0.5 + hair();
        const int direction = any(3);
        const double ux = direction == 1 ? 0.0 : 1.0, uy = direction == 0 ? 0.0 : 1.0;
        const double dash = any(4) == 0 ? 2.0 : 8.0;
        for (int i = 0, n = 3 + any(4); i < n; ++i) {
            const double along = i * (dash + 6.0);
            const double x1 = x + ux * along, y1 = y + uy * along;
            const double x2 = x1 + ux * dash, y2 = y1 + uy * dash;
            TablePass::Put(x1, y1, x2, y2, int16_t(any(5) == 0 ? 1 : 0));
            // Another line's end near one of the dash's ends, across the edge.
            if (any(3) == 0) {
                const bool first = any(2) == 0;
                const double ex = (first ? x1 : x2) + (any(3) == 1 ? 0.0 : off()),
                             ey = (first ? y1 : y2) + (any(3) == 2 ? 0.0 : off());
                TablePass::Put(ex, ey, ex + real(-20, 20), ey + real(-20, 20), int16_t(any(2)));
            }
        }
    }
}

// The finder's readings of the sorted order's raster keys, against the plain walk: an end's
// freedom from the runs of equal keys and the points moved since, or from a live end beside it in
// the order; cells of whole columns ended at the first dash below a look-up's reach; only the
// dashes that can ever fit listed, the dropped dots left out; a row's end searched from the first
// block of its row of keys or the first point moved before it; the dashes gathered from the cells
// by the walk's tests of distance and of direction off the row's line; the lists and rows' starts
// made in the set-up's one walk of the order. On the random tables (some with dropped dots, whose
// ends meet others at shared ends, a hair apart or dropped), whose rows move points (more than the
// few asked one by one in the denser ones), and on ends at the pixels' edges; the same table
// after, and the same steps.
TEST_F(DashTest, ReadingTheRasterKeysGivesWhatThePlainWalkGives) {
    const auto compare = [&](const char* table) {
        SCOPED_TRACE(table);
        Sort();
        auto before = std::make_unique<SegmentTableState>(SegmentTable);
        const DashRun plain = RunDashes(*before, true), finder = RunDashes(*before, false);
        EXPECT_EQ(finder.after, plain.after);
        EXPECT_EQ(finder.steps, plain.steps);
        return before;
    };
    for (const DashTable& c : kDashTables) {
        ResetOptimiserState();
        PutDashTable(c);
        const auto before = compare(c.name);
        ExpectRowsAndTurnedDots(c, *before);
    }
    // Two rows whose pieces' far ends move onto both ends of a later dash: only those moved
    // points keep it from starting a row of the dashes after it.
    ResetOptimiserState();
    VectorizationSettings.MaxDashLength = 25;
    VectorizationSettings.MaxGapLength = 12;
    PutDashes(50, 20, 6, 20, 10);
    PutDashes(70, 20, 6, 20, 10);
    for (double x = 50; x < 150; x += 26)
        Put(x, 190, x + 20, 190);
    {
        const auto before = compare("rows moved onto a later dash's ends");
        EXPECT_EQ(SegmentTable.dashType[1], kVectorDashLine);
        EXPECT_EQ(SegmentTable.dashType[13], kVectorDashLine);
    }
    // A dot-long dash whose second end alone is dropped, taken into a row that is refused (its
    // middle dash's far end meets a line), and so given a kind again; a later row across takes
    // that end as a loose dot.
    ResetOptimiserState();
    VectorizationSettings.MaxDashLength = 25;
    VectorizationSettings.MaxGapLength = 12;
    Put(50, 0, 50, 10);
    const int dot = Put(50, 15, 50, 17);
    SegmentTable.kind[dot + 1] = SegmentKindDropped;
    Put(50, 22, 50, 32);
    Put(50, 17, 90, 60, 1);
    const int across = Put(14, 17, 24, 17);
    Put(28, 17, 38, 17);
    {
        const auto before = compare("a dropped end given a kind again");
        EXPECT_EQ(SegmentTable.dashType[1], 0);
        EXPECT_NE(SegmentTable.dashType[across], 0) << "the row across takes the dot";
    }
    // A row whose end the first point of the class lying below its gap stops in the group of
    // rows of keys holding the gap's end, beyond the dashes' reach: the dots after it keep their
    // angles. Dropped lines above and below fill the blocks of the order.
    ResetOptimiserState();
    VectorizationSettings.MaxDashLength = 25;
    VectorizationSettings.MaxGapLength = 12;
    for (int i = 0; i < 40; ++i)
        Put(1000, 20 + i * 0.5, 1100, 20 + i * 0.5, SegmentKindDropped);
    Put(50, 18, 50, 30.1);
    Put(200, 43.6, 300, 43.6);
    std::vector<int> dots;
    for (int i = 0; i < 10; ++i)
        dots.push_back(Put(320 + i * 10, 43.7, 321 + i * 10, 43.7, 1));
    for (int i = 0; i < 10; ++i)
        Put(1000, 46 + i, 1100, 46 + i, SegmentKindDropped);
    {
        const auto before = compare("a row's end in the group of rows of its gap");
        for (const int dot : dots)
            EXPECT_EQ(SegmentTable.angle[dot], before->angle[dot]) << "the dot past the row's end";
    }
    // A row bent once, whose second dash's first point moves to the bend far below; a row started
    // beside the first row's top stops at that moved point, blocks of positions before the row of
    // keys its gap's end lies in, whose search starts there. Dropped lines fill the rows, a row
    // of keys a group.
    ResetOptimiserState();
    VectorizationSettings.MaxDashLength = 25;
    VectorizationSettings.MaxGapLength = 12;
    std::vector<int> bent;
    {
        double x = 50, y = 20, a = 90.0;
        for (int i = 0; i < 12; ++i) {
            if (i == 6) a = 98.0;
            const double ux = std::cos(a * M_PI / 180.0), uy = std::sin(a * M_PI / 180.0);
            bent.push_back(Put(x, y, x + ux * 10, y + uy * 10));
            x += ux * 15;
            y += uy * 15;
        }
    }
    Put(150, 25, 154, 31);
    std::vector<int> passed;
    for (int i = 0; i < 6; ++i)
        passed.push_back(Put(300, 36.2 + i, 301, 36.2 + i, 1));
    for (int i = 0; i < 720; ++i)
        Put(1000, 20 + i * 0.25, 1100, 20 + i * 0.25, SegmentKindDropped);
    {
        const auto before = compare("a row's end at a point moved before its gap's rows");
        EXPECT_NE(SegmentTable.dashType[bent[0]], 0);
        EXPECT_GT(SegmentTable.y[bent[1]], 60.0) << "the second dash's first point moved to the bend";
    }
    // An order holding a point twice and a position holding none, which the set-up's walk lays
    // down for the walk through the band.
    ResetOptimiserState();
    PutDashTable(kDashTables[0]);
    Sort();
    {
        const auto before = std::make_unique<SegmentTableState>(SegmentTable);
        // The point held twice is the first point of a dash that a row takes, held again near
        // the order's end, where a walk passes it after the row changed it.
        IdentifyDashSegments(0);
        int taken = 1;
        while (SegmentTable.dashType[taken] == 0 || SegmentTable.dashType[taken + 1] == 0)
            taken += 2;
        SegmentTable = *before;
        PointSort.SortIndexArray[SegmentTable.SegmentPointCount - 5] = taken;
        PointSort.SortIndexArray[11] = 0;
        const std::vector<double> untouched = Snapshot();
        const std::vector<int> order(PointSort.SortIndexArray,
                                     PointSort.SortIndexArray + SortIndexCapacity + 1);
        std::vector<double> after[2];
        for (const bool plain : {true, false}) {
            SegmentTable = *before;
            std::copy(order.begin(), order.end(), PointSort.SortIndexArray);
            if (plain)
                dash_reference::IdentifyDashSegments(0);
            else
                IdentifyDashSegments(0);
            after[plain ? 1 : 0] = Snapshot();
        }
        EXPECT_EQ(after[0], after[1]) << "an order holding a point twice and a position none";
        EXPECT_NE(after[0], untouched) << "the dash step changed the table";
    }
    for (const unsigned seed : {3u, 8u}) {
        ResetOptimiserState();
        PutEdgeTable(seed);
        const auto before = compare("ends at the pixels' edges");
        int dashed = 0;
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
            dashed += SegmentTable.dashType[p] != 0 ? 1 : 0;
        EXPECT_GT(dashed, 0) << "the table has rows to find";
    }
}

// A row's start whose first end meets a line, its far end held twice in the order at positions
// side by side: the end beside that far end is itself, which takes nothing from its freedom, and
// the row is found as the plain walk finds it.
TEST_F(DashTest, AnEndHeldBesideItselfInTheOrderStaysFree) {
    VectorizationSettings.MaxDashLength = 25;
    VectorizationSettings.MaxGapLength = 12;
    const std::vector<int> firsts = PutDashes(50, 20, 6, 20, 10);
    Put(50, 20, 90, 0, 1);
    // A point lying just right of the start's far end, whose position that end takes over.
    Put(50.3, 40, 90, 40, 1);
    Sort();
    const int far = firsts[0] + 1;
    int at = 0;
    for (int s = 1; s <= SegmentTable.SegmentPointCount; ++s)
        if (PointSort.SortIndexArray[s] == far) at = s;
    ASSERT_EQ(PointSort.SortIndexArray[at + 1], SegmentTable.SegmentPointCount - 1);
    PointSort.SortIndexArray[at + 1] = far;
    const auto before = std::make_unique<SegmentTableState>(SegmentTable);
    std::vector<double> after[2];
    for (const bool plain : {true, false}) {
        SegmentTable = *before;
        if (plain)
            dash_reference::IdentifyDashSegments(0);
        else
            IdentifyDashSegments(0);
        after[plain ? 1 : 0] = Snapshot();
        EXPECT_EQ(SegmentTable.dashType[firsts[0]], kVectorDashLine) << "the plain walk " << plain;
    }
    EXPECT_EQ(after[0], after[1]);
}

// The rows' distance and direction decided from bounds first, against hypot and atan2 (and a
// direction off the row's line never in line): cases on and a hair either side of the gap and of
// the direction bounds (10 and 170 degrees off either angle, where the bounds cannot decide), the
// axes and the far side of the circle, whole pixels and random directions and angles.
TEST_F(DashTest, DistanceAndDirectionDecidedFromBoundsGiveWhatMeasuringGives) {
    const auto up = [](double v) { return std::nextafter(v, 1e300); };
    const auto down = [](double v) { return std::nextafter(v, -1e300); };
    struct Gap {
        double x, y, maxGap;
    };
    std::vector<Gap> gaps = {{3, 4, 5},    {0, 10, 10}, {10, 0, 10}, {0, 0, 0},     {0.05, 0, 0},
                             {7, 7, 9},    {6, 8, 10},  {5, 12, 13}, {0, 0, 45},    {45, 0, 45},
                             {27, 36, 45}, {1, 1, -1},  {1, 1, 1},   {1e-200, 0, 0}};
    for (const Gap g : std::vector<Gap>(gaps)) {
        gaps.push_back({up(g.x), g.y, g.maxGap});
        gaps.push_back({down(g.x), g.y, g.maxGap});
        gaps.push_back({g.x, up(g.y), g.maxGap});
    }
    gaps.push_back({std::nan(""), 3, 5});
    gaps.push_back({std::nan(""), INFINITY, 5});
    std::mt19937 random(29);
    const auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    for (int i = 0; i < 20000; ++i) {
        const double maxGap = double(random() % 46);
        if (i % 2 == 0)
            gaps.push_back({double(random() % 46), double(random() % 46), maxGap});
        else
            gaps.push_back({real(0, maxGap + 1), real(0, maxGap + 1), maxGap});
    }
    for (const Gap& g : gaps) {
        const bool fast = DashBeyondGap(g.x, g.y, g.maxGap),
                   measured = dash_reference::DashBeyondGap(g.x, g.y, g.maxGap);
        ASSERT_EQ(fast, measured) << g.x << ", " << g.y << " gap " << g.maxGap;
    }

    struct Direction {
        double dx, dy, angleLast, angleE;
    };
    std::vector<Direction> directions;
    const double kRadians = 1.0 / 57.29577951;
    // Directions whose size in degrees lies on a bound off one angle, give or take a hair.
    for (const double angle : {180.0, -180.0, -90.0, -45.0, -10.0, -170.0, 0.0, -3.5}) {
        for (const double off : {10.0, -10.0, 170.0, -170.0, 0.0, 9.9995, 10.0005, 169.9995, 170.0005}) {
            const double size = std::fabs(angle) + off;
            if (size < 0.0 || size > 180.0) continue;
            for (const double hair : {0.0, 1e-12, -1e-12, 5e-4, -5e-4, 2e-3, -2e-3}) {
                const double a = (size + hair) * kRadians;
                for (const double sign : {1.0, -1.0}) {
                    directions.push_back({std::cos(a) * 20, sign * std::sin(a) * 20, angle, angle});
                    directions.push_back({std::cos(a) * 7, sign * std::sin(a) * 7, angle, -90.0});
                    directions.push_back({std::cos(a) * 3, sign * std::sin(a) * 3, -120.0, angle});
                }
            }
        }
    }
    for (const double a : {0.0, 1.0, -1.0, 5.0})
        for (const double b : {0.0, 1.0, -1.0, 5.0, -0.0})
            directions.push_back({a, b, 180.0, -175.0});
    directions.push_back({std::nan(""), 1, -90, -90});
    directions.push_back({INFINITY, 1, -179, 180});
    directions.push_back({3, 1, std::nan(""), -5});
    for (int i = 0; i < 40000; ++i) {
        const double last = i % 3 == 0 ? 180.0 : real(-180, 0), e = i % 5 == 0 ? last : real(-180, 0);
        if (i % 2 == 0)
            directions.push_back(
                {double(int(random() % 121) - 60), double(int(random() % 121) - 60), last, e});
        else
            directions.push_back({real(-60, 60), real(-60, 60), last, e});
    }
    int inLine = 0, off = 0;
    for (const Direction& d : directions) {
        const bool fast = DashInLine(d.dx, d.dy, d.angleLast, d.angleE),
                   measured = dash_reference::DashInLine(d.dx, d.dy, d.angleLast, d.angleE);
        ASSERT_EQ(fast, measured) << d.dx << ", " << d.dy << " angles " << d.angleLast << ", " << d.angleE;
        // A direction off the last angle's line is never in line.
        double sine = 0.0, cosine = 0.0;
        DashLineOf(d.angleLast, &sine, &cosine);
        if (DashOffTheLine(d.dx, d.dy, sine, cosine)) {
            ASSERT_FALSE(measured) << d.dx << ", " << d.dy << " angles " << d.angleLast << ", " << d.angleE;
            ++off;
        }
        inLine += measured ? 1 : 0;
    }
    EXPECT_GT(inLine, 1000);
    EXPECT_LT(inLine, int(directions.size()) - 1000);
    EXPECT_GT(off, (int(directions.size()) - inLine) / 2) << "most directions not in line lie off it";
    // The line's sine and cosine, against the library's, and none for a size past half a turn.
    for (double a = -180.0; a <= 180.0; a += 0.37) {
        for (const double angle : {a, a < 0.0 ? -180.0 : 180.0, 0.0, -0.0}) {
            double sine = 0.0, cosine = 0.0;
            DashLineOf(angle, &sine, &cosine);
            ASSERT_NEAR(sine, std::sin(std::fabs(angle) * kRadians), 1e-9) << angle;
            ASSERT_NEAR(cosine, std::cos(std::fabs(angle) * kRadians), 1e-9) << angle;
        }
    }
    for (const double angle : {200.0, -400.0, std::nan(""), double(INFINITY)}) {
        double sine = 1.0, cosine = 1.0;
        DashLineOf(angle, &sine, &cosine);
        EXPECT_EQ(sine, 0.0) << angle;
        EXPECT_EQ(cosine, 0.0) << angle;
    }
}

TEST_F(DashTest, SixFreeDashesBecomeOneDashLine) {
    const std::vector<int> dashes = PutDashes(50, 20, 6, 20, 10);
    Sort();
    IdentifyDashSegments(0);
    EXPECT_EQ(SegmentTable.dashType[dashes[0]], kVectorDashLine);
    EXPECT_EQ(SegmentTable.kind[dashes[0]], 0);
    EXPECT_TRUE(At(dashes[0], 50, 20));
    EXPECT_TRUE(At(dashes[0] + 1, 50, 190));
    EXPECT_DOUBLE_EQ(SegmentTable.length[dashes[0]], 170);
    for (size_t i = 1; i < dashes.size(); ++i)
        EXPECT_TRUE(Dropped(dashes[i])) << i;
    EXPECT_EQ(PathTracking.PathStepCount, 0);
}

TEST_F(DashTest, GapsJustAboveTheLongestGapAreNotJoined) {
    struct Case {
        int maxGap;
        double gap;
        bool joined;
    };
    const Case cases[] = {{10, 10, true}, {10, 11, false}, {8, 10, false}, {45, 45, true}, {45, 46, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "MaxGapLength " << c.maxGap << " gap " << c.gap);
        ResetOptimiserState();
        VectorizationSettings.MaxGapLength = c.maxGap;
        const std::vector<int> dashes = PutDashes(50, 20, 6, 20, c.gap);
        Sort();
        const auto before = Snapshot();
        IdentifyDashSegments(0);
        if (c.joined) {
            EXPECT_EQ(SegmentTable.dashType[dashes[0]], kVectorDashLine);
        } else {
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

TEST_F(DashTest, DashesAndDotsBecomeDashDot) {
    std::vector<int> firsts;
    double y = 20;
    for (int i = 0; i < 5; ++i) {
        firsts.push_back(Put(50, y, 50, y + 24));
        y += 30;
        if (i == 4) break;
        firsts.push_back(Put(50, y, 50, y + 2));
        y += 8;
    }
    Sort();
    IdentifyDashSegments(0);
    EXPECT_EQ(SegmentTable.dashType[firsts[0]], kVectorDashDotLine);
    EXPECT_TRUE(At(firsts[0] + 1, 50, y + 24 - 30));
    for (size_t i = 1; i < firsts.size(); ++i)
        EXPECT_TRUE(Dropped(firsts[i])) << i;
}

TEST_F(DashTest, RowsThatAreRefusedLeaveTheSegmentsAsTheyWere) {
    struct Case {
        const char* name;
        int build;
    };
    const Case cases[] = {{"two dashes", 0},
                          {"three with the middle one touching a line", 1},
                          {"zig-zag", 2},
                          {"off", 3},
                          {"no longest dash", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOptimiserState();
        VectorizationSettings = {};
        switch (c.build) {
        case 0:
            PutDashes(50, 20, 2, 20, 10);
            break;
        case 1:
            PutDashes(50, 20, 3, 20, 10);
            Put(50, 50, 120, 40, 1); // meets the middle dash's upper end
            break;
        case 2:
            // Upright dashes stepping sideways in turn: their far ends zig-zag by more than the
            // deviation, so the reduction keeps almost every step.
            for (int i = 0; i < 6; ++i)
                Put(50 + (i % 2) * 4, 20 + i * 30, 50 + (i % 2) * 4, 40 + i * 30);
            break;
        case 3:
            VectorizationSettings.IdentifyDashLine = 0;
            PutDashes(50, 20, 6, 20, 10);
            break;
        case 4:
            VectorizationSettings.MaxDashLength = 0;
            PutDashes(50, 20, 6, 20, 10);
            break;
        }
        Sort();
        const auto before = Snapshot();
        IdentifyDashSegments(0);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(DashTest, RowStopsBeforeADashJoinedAtBothEnds) {
    const std::vector<int> dashes = PutDashes(50, 20, 6, 20, 10);
    // The fifth dash is part of a drawing: lines meet both its ends.
    const int d = dashes[4];
    Put(SegmentTable.x[d], SegmentTable.y[d], 150, SegmentTable.y[d] - 10, 1);
    Put(SegmentTable.x[d + 1], SegmentTable.y[d + 1], 150, SegmentTable.y[d + 1] + 10, 1);
    Sort();
    IdentifyDashSegments(0);
    EXPECT_EQ(SegmentTable.dashType[dashes[0]], kVectorDashLine);
    EXPECT_TRUE(At(dashes[0] + 1, 50, 130)); // the end of the fourth dash
    EXPECT_EQ(SegmentTable.kind[d], 0);
    EXPECT_EQ(SegmentTable.dashType[d], 0);
}

// A full table of short dashes in one line: the rows stay within the step table and cover it.
TEST_F(DashTest, FullTableOfDashes) {
    VectorizationSettings.MaxGapLength = 2;
    std::vector<int> dashes;
    double y = 5;
    while (SegmentTable.SegmentPointCount < SegmentTableCapacity) {
        dashes.push_back(Put(50, y, 50, y + 4));
        y += 6;
    }
    Sort();
    IdentifyDashSegments(0);
    double covered = 0;
    int pieces = 0;
    for (int p = 1; p < SegmentTable.SegmentPointCount; p += 2) {
        if (Dropped(p)) continue;
        EXPECT_EQ(SegmentTable.dashType[p], kVectorDashLine) << p;
        covered += SegmentTable.length[p];
        ++pieces;
    }
    EXPECT_LE(pieces, 3);
    EXPECT_GE(covered, (y - 2 - 5) - 2 * pieces);
    EXPECT_EQ(PathTracking.PathStepCount, 0);
}

} // namespace
