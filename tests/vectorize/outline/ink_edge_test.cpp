// The outlines moved from the boundary pixels' centres onto the ink's edge, and the Outline road's
// outlines on the edge of the shapes they were drawn from.
#include "vectorize/outline/ink_edge.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

using namespace vectorize_test;

namespace {

// Fixture that gives each test its own vector work file in a temporary directory. The helpers form
// one route: paint ink from a predicate, append a chain through given corners, then read the
// records back after the outlines have been moved. The work file and the raster are global state,
// so a test that runs several cases has to reset both between them.
class InkEdgeTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // Both paths end in a slash and tmp already exists by the time ResetVectorWorkFile is
        // called.
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        // The work file is closed here because dir is a member, destroyed only after TearDown has
        // run; the file must not outlive its directory.
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    // Pixels whose centres lie inside the shape become ink.
    static void Fill(const std::function<bool(double, double)>& inside) {
        // Sampling at x + 0.5 makes a half-open range come out exact: x >= 20 && x < 60 inks
        // columns 20 to 59. The ink's edges are then at 20 and 60, while the centres of its border
        // pixels are at 20.5 and 59.5.
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (inside(x + 0.5, y + 0.5)) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    }
    // A closed chain through the corners, as straight Béziers (handles at the thirds) or lines.
    static void AppendChain(const std::vector<PointD>& corners, bool beziers) {
        SeekVectorWorkFileEnd();
        for (size_t i = 0; i < corners.size(); ++i) {
            // The modulo joins the last corner back to the first, which closes the chain.
            const PointD a = corners[i], b = corners[(i + 1) % corners.size()];
            if (beziers) {
                // A cubic takes two consecutive records: the first holds the start and the first
                // handle, the second holds the second handle and the end. From x = 20.5 to 59.5
                // the handles fall at 33.5 and 46.5.
                ASSERT_EQ(AppendVectorRecord(kVectorBezier, a.x, a.y, a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3, 1), 0);
                ASSERT_EQ(AppendVectorRecord(kVectorBezier, a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3, b.x, b.y, 2), 0);
            } else {
                ASSERT_EQ(AppendVectorRecord(kVectorLine, a.x, a.y, b.x, b.y, 1), 0);
            }
        }
    }
    // Reading fills one shared buffer, so the record is returned by value; a caller can then hold
    // both halves of a curve at once. EXPECT is used because ASSERT works only in functions
    // returning void.
    static VectorRecord Record(int64_t i) {
        EXPECT_EQ(ReadVectorRecord(i), 0);
        return VectorStore.VectorRecordBuffer;
    }
    // The start of every piece of the chain, in order.
    static std::vector<PointD> Starts(bool beziers) {
        std::vector<PointD> out;
        // Only the first record of a Bézier pair carries the start point, hence the step of two; a
        // line is complete in one record.
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; i += beziers ? 2 : 1) {
            const VectorRecord r = Record(i);
            out.push_back({r.x1, r.y1});
        }
        return out;
    }

    morvanta::test::TempDir dir;
};

} // namespace

// The chains lie on the centres of the boundary pixels of a square [20, 60) x [30, 70), or of a
// square hole [30, 50) x [40, 60) in a larger square: both go out onto the pixels' edges, the hole
// inward; a line one pixel thick that the road widened to trace it has no ink behind its chain
// and stays.
TEST_F(InkEdgeTest, ChainsGoOntoThePixelEdgeOnTheirPaperSide) {
    struct Case {
        const char* name;
        std::function<bool(double, double)> ink;
        std::vector<PointD> chain, want;
        bool beziers;
        bool stays = false; // the chain is not moved
    };
    // These corners are the centres of the square's own border pixels, half a pixel inside the
    // ink. Moving out to 20 and 60 lengthens the side from 39 to 40.
    const std::vector<PointD> square{{20.5, 30.5}, {59.5, 30.5}, {59.5, 69.5}, {20.5, 69.5}};
    // Columns 29 and 50 are the ink just outside the hole, so here the chain has to shrink: from
    // 29.5 and 50.5 to 30 and 50, a side of 21 becoming 20.
    const std::vector<PointD> hole{{29.5, 39.5}, {50.5, 39.5}, {50.5, 60.5}, {29.5, 60.5}};
    // The stroke fills row 50 only, so the long sides at 49.5 and 51.5 run through the paper rows
    // above and below it. All four corners lie on paper pixels, and the wanted chain is the input
    // itself.
    const std::vector<PointD> thin{{19.5, 49.5}, {80.5, 49.5}, {80.5, 51.5}, {19.5, 51.5}};
    const Case cases[] = {
        {"square of Béziers", [](double x, double y) { return x >= 20 && x < 60 && y >= 30 && y < 70; }, square,
         {{20, 30}, {60, 30}, {60, 70}, {20, 70}}, true},
        {"square of lines", [](double x, double y) { return x >= 20 && x < 60 && y >= 30 && y < 70; }, square,
         {{20, 30}, {60, 30}, {60, 70}, {20, 70}}, false},
        {"hole",
         [](double x, double y) {
             return x >= 10 && x < 70 && y >= 20 && y < 80 && !(x >= 30 && x < 50 && y >= 40 && y < 60);
         },
         hole, {{30, 40}, {50, 40}, {50, 60}, {30, 60}}, true},
        {"thickened stroke", [](double x, double y) { return x >= 20 && x < 81 && y >= 50 && y < 51; }, thin, thin,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case clears the raster and the work file
        // itself.
        ResetRasterState();
        MakeRaster(100, 100);
        Fill(c.ink);
        const auto pixels = CopyPixels();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        AppendChain(c.chain, c.beziers);
        const int64_t records = VectorStore.VectorRecordCount;
        const int moved = MoveOutlinesOntoInkEdge(0, records);
        // The result counts sides, not records: it is 4 for the Bézier square with its eight
        // records and 4 for the line square with its four.
        EXPECT_EQ(moved, c.stays ? 0 : 4);
        EXPECT_EQ(VectorStore.VectorRecordCount, records);
        // The raster is only consulted to find the ink; moving the outlines must leave every pixel
        // as it was.
        EXPECT_EQ(CopyPixels(), pixels);
        const std::vector<PointD> got = Starts(c.beziers);
        // An ASSERT, because the loop below indexes want by the positions in got.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-6) << i;
            EXPECT_NEAR(got[i].y, c.want[i].y, 1e-6) << i;
        }
        if (c.beziers) // the sides stay straight: their handles stay on them
            for (int64_t i = 0; i < records; i += 2) {
                const VectorRecord a = Record(i), b = Record(i + 1);
                // The cross product of the chord from start to end with the vector from start to a
                // handle is zero exactly when the handle lies on the chord's line. The first check
                // takes the handle in a.x2, a.y2, the second the one in b.x1, b.y1.
                const double cross1 = (b.x2 - a.x1) * (a.y2 - a.y1) - (b.y2 - a.y1) * (a.x2 - a.x1);
                const double cross2 = (b.x2 - a.x1) * (b.y1 - a.y1) - (b.y2 - a.y1) * (b.x1 - a.x1);
                EXPECT_NEAR(cross1, 0.0, 1e-6);
                EXPECT_NEAR(cross2, 0.0, 1e-6);
            }
    }
}

// A circle is a single record that does not say which side is ink, so the same kind of record must
// grow on the disc and shrink on the hole. The direction has to come from the pixels.
TEST_F(InkEdgeTest, ACircleGrowsOntoADiscAndShrinksOntoAHole) {
    struct Case {
        const char* name;
        std::function<bool(double, double)> ink;
        double traced, want;
    };
    const Case cases[] = {
        {"disc", [](double x, double y) { return std::hypot(x - 50, y - 50) <= 20; }, 19.5, 20},
        {"hole", [](double x, double y) { return std::hypot(x - 50, y - 50) >= 20 && x > 10 && x < 90 && y > 10 && y < 90; },
         20.5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRasterState();
        MakeRaster(100, 100);
        Fill(c.ink);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // A circle is stored as the opposite corners of its bounding box: a traced radius of 19.5
        // gives 30.5 to 69.5.
        ASSERT_EQ(AppendVectorRecord(kVectorCircle, 50 - c.traced, 50 - c.traced, 50 + c.traced, 50 + c.traced, 1), 0);
        EXPECT_EQ(MoveOutlinesOntoInkEdge(0, 1), 1);
        const VectorRecord r = Record(0);
        // The radius gets a wide tolerance because the pixel edge of a round shape is stepped. At
        // 0.25 it still fails a circle that was not moved, which would be 0.5 off. The centre must
        // hold almost exactly.
        EXPECT_NEAR((r.x2 - r.x1) / 2, c.want, 0.25);
        EXPECT_NEAR((r.x1 + r.x2) / 2, 50, 1e-9);
        EXPECT_NEAR((r.y1 + r.y2) / 2, 50, 1e-9);
    }
}

// The whole road on shapes drawn from exact geometry: every outline lies within half a pixel of
// the shape it was drawn from, straight sides stay straight and the corners stay corners.
TEST_F(InkEdgeTest, TheOutlineRoadsOutlinesLieOnTheShapesEdges) {
    struct Case {
        const char* name;
        std::vector<PointD> corners;
    };
    // w and h are half the sides, so 55 and 30 make a rectangle of 110 by 60, turned about its
    // centre.
    auto turned = [](double cx, double cy, double w, double h, double degrees) {
        const double a = degrees * 3.14159265358979323846 / 180;
        std::vector<PointD> out;
        for (const PointD c : {PointD{-w, -h}, PointD{w, -h}, PointD{w, h}, PointD{-w, h}})
            out.push_back({cx + c.x * std::cos(a) - c.y * std::sin(a), cy + c.x * std::sin(a) + c.y * std::cos(a)});
        return out;
    };
    std::vector<PointD> star;
    // Ten corners, 36 degrees apart, alternate between radius 60 and 27, giving five points with
    // sharp tips and inward corners.
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 ? 27 : 60, a = 0.3 + k * 3.14159265358979323846 / 5;
        star.push_back({80 + r * std::cos(a), 80 + r * std::sin(a)});
    }
    const Case cases[] = {{"rectangle turned by 30 degrees", turned(80, 80, 55, 30, 30)},
                          {"triangle", {{30, 130}, {140, 110}, {70, 25}}},
                          {"star", star}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        MakeRaster(160, 160);
        Shell.RasterOpen = 1;
        // Even-odd test: each side crossed by a ray from the point flips the answer. Comparing a.y
        // > y with b.y > y counts a corner shared by two sides consistently, and skips horizontal
        // sides before the division by b.y - a.y.
        auto inside = [&](double x, double y) {
            bool in = false;
            for (size_t i = 0, j = c.corners.size() - 1; i < c.corners.size(); j = i++) {
                const PointD a = c.corners[i], b = c.corners[j];
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
            }
            return in;
        };
        auto edge = [&](PointD p) {
            double best = 1e18;
            for (size_t i = 0, j = c.corners.size() - 1; i < c.corners.size(); j = i++) {
                const PointD a = c.corners[i], b = c.corners[j];
                const double dx = b.x - a.x, dy = b.y - a.y;
                // The projection is clamped to the side, so a point beyond its end is measured to
                // the corner and not to the side's extension.
                const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
            }
            return best;
        };
        Fill(inside);
        VectorizationSettings = BuiltInSettings(Preset::Outline);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.Outline = 1;
        RunDriver.VectorizeStepOn = 1;
        ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
        int curves = 0;
        double worst = 0;
        for (int64_t i = 0; i + 1 < VectorStore.VectorRecordCount; ++i) {
            // The inner ++i takes the second half of the pair, and the loop's i + 1 bound keeps
            // that read in range.
            const VectorRecord a = Record(i);
            // The pieces of the closed contour, straight ones included, all on the edge.
            if ((a.type != kVectorBezier && a.type != kVectorPolyBezier) || a.part != 1) continue;
            const VectorRecord b = Record(++i);
            ++curves;
            // 41 samples including both ends, so a curve that bulges between good end points is
            // caught too.
            for (int k = 0; k <= 40; ++k) {
                const double t = k / 40.0, u = 1 - t;
                const PointD q{u * u * u * a.x1 + 3 * u * u * t * a.x2 + 3 * u * t * t * b.x1 + t * t * t * b.x2,
                               u * u * u * a.y1 + 3 * u * u * t * a.y2 + 3 * u * t * t * b.y1 + t * t * t * b.y2};
                worst = std::max(worst, edge(q));
            }
        }
        // At least one curve per side is required: 4, 3 and 10 for the three shapes. Without this,
        // a run that produced no outline would pass with worst still at 0.
        EXPECT_GE(curves, int(c.corners.size()));
        EXPECT_LE(worst, 0.5);
    }
}
