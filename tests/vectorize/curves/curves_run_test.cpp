// Drawn sheets through whole vectorization runs: solid blocks, rings, discs, arcs and an S-curve
// must come out as the one entity each that they are, and as lines when their passes are off.
#include "tests/vectorize/curves/curves_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/undo/state.h"
#include "vectorize/optimiser/circle_gaps.h"
#include "vectorize/optimiser/snap_curves.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace curves_test;

namespace {

using CurvesRun = CurvesRunTest;

struct Circle {
    double cx, cy, r;
};

// The circle of a CIRCLE or CIRCLE-SOLID record (its box) in pixel coordinates.
Circle CircleOf(const VectorRecord& r) {
    return {(r.x1 + r.x2) / 2.0 - 0.5, (r.y1 + r.y2) / 2.0 - 0.5, (r.x2 - r.x1) / 2.0};
}

std::string Counts() {
    std::string s;
    for (const auto& [type, count] : CurvesRunTest::EntityCounts())
        s += std::to_string(type) + ":" + std::to_string(count) + " ";
    return s;
}

TEST_F(CurvesRun, FilledRectangleGivesOneSolidPolygonAtTheInksEdges) {
    Open(240, 200);
    vectorize_test::FillInk(100, 100, 130, 120);
    ASSERT_EQ(Run(), RunCompleted);
    EXPECT_EQ(EntityCounts(), (std::map<int, int>{{kVectorPolygonSolid, 1}})) << Describe();
    const std::vector<VectorRecord> records = Records();
    ASSERT_EQ(records.size(), 4u);
    const double corners[4][2] = {{100, 100}, {130, 100}, {130, 120}, {100, 120}};
    for (const auto& c : corners) {
        bool found = false;
        for (const VectorRecord& r : records)
            found = found || (std::hypot(r.x1 - 0.5 - c[0], r.y1 - 0.5 - c[1]) <= 1.0);
        EXPECT_TRUE(found) << "corner " << c[0] << "," << c[1] << "\n" << Describe();
    }
    EXPECT_EQ(records[0].part, 1);
    EXPECT_EQ(records[3].part, 2);
}

TEST_F(CurvesRun, OutlinedRectangleStaysLines) {
    Open(240, 200);
    for (int w = 0; w < 3; ++w) {
        vectorize_test::FillInk(60 + w, 60, 60 + w, 140);
        vectorize_test::FillInk(178 + w, 60, 178 + w, 140);
        vectorize_test::FillInk(60, 60 + w, 180, 60 + w);
        vectorize_test::FillInk(60, 138 + w, 180, 138 + w);
    }
    ASSERT_EQ(Run(), RunCompleted);
    const auto counts = EntityCounts();
    EXPECT_EQ(counts.count(kVectorPolygonSolid), 0u) << Describe();
    EXPECT_GE(counts.count(kVectorLine), 1u) << Describe();
}

TEST_F(CurvesRun, RingsOfEveryRadiusGiveOneCircleEach) {
    const double radii[] = {6, 8, 12, 25, 50, 100, 200, 500};
    for (const double r : radii) {
        SCOPED_TRACE("radius " + std::to_string(r));
        vectorize_test::ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        const int size = int(2 * r) + 80;
        Open(size, size);
        const double c = size / 2.0;
        Ring(c, c, r, 3);
        ASSERT_EQ(Run(), RunCompleted);
        ASSERT_EQ(EntityCounts(), (std::map<int, int>{{kVectorCircle, 1}})) << Describe();
        const Circle got = CircleOf(Records()[0]);
        EXPECT_NEAR(got.cx, c, 1.0);
        EXPECT_NEAR(got.cy, c, 1.0);
        EXPECT_NEAR(got.r, r, 1.0);
    }
}

TEST_F(CurvesRun, RingsBelowTheCircleMinimumAreNoCircles) {
    const struct {
        double r;
        int minimum;
    } cases[] = {{5, 6}, {25, 30}};
    for (const auto& t : cases) {
        SCOPED_TRACE("radius " + std::to_string(t.r));
        vectorize_test::ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorizationSettings.CircleMinRadius = t.minimum;
        Open(160, 160);
        Ring(80, 80, t.r, 3);
        ASSERT_EQ(Run(), RunCompleted);
        EXPECT_EQ(EntityCounts().count(kVectorCircle), 0u) << Describe();
        EXPECT_GE(VectorStore.VectorRecordCount, 1) << Describe();
    }
}

TEST_F(CurvesRun, FilledDiscsGiveOneSolidCircleAtTheInksEdge) {
    for (const double r : {20.0, 30.0, 45.0}) {
        SCOPED_TRACE("radius " + std::to_string(r));
        vectorize_test::ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Open(200, 200);
        Disc(100, 100, r);
        ASSERT_EQ(Run(), RunCompleted);
        ASSERT_EQ(EntityCounts(), (std::map<int, int>{{kVectorCircleSolid, 1}})) << Describe();
        const Circle got = CircleOf(Records()[0]);
        EXPECT_NEAR(got.cx, 100, 1.0);
        EXPECT_NEAR(got.cy, 100, 1.0);
        EXPECT_NEAR(got.r, r, 1.0);
    }
}

// The arc as the DXF writers read it: from the start counter-clockwise as seen to the end.
struct ArcSeen {
    double cx, cy, r, startDegrees, sweepDegrees;
};
ArcSeen ArcOf(const VectorRecord& first, const VectorRecord& second) {
    ArcSeen a{first.x1 - 0.5, first.y1 - 0.5, first.x2, 0, 0};
    const auto seen = [&](double x, double y) {
        double d = std::atan2(-(y - first.y1), x - first.x1) * 180.0 / kPi;
        return d < 0 ? d + 360.0 : d;
    };
    a.startDegrees = seen(second.x1, second.y1);
    double sweep = seen(second.x2, second.y2) - a.startDegrees;
    if (sweep < 0) sweep += 360.0;
    a.sweepDegrees = sweep;
    return a;
}

TEST_F(CurvesRun, ArcsOfThirtyToThreeHundredDegreesGiveOneArcEach) {
    const double r = 300;
    for (const double sweep : {30.0, 60.0, 90.0, 135.0, 180.0, 240.0, 300.0}) {
        SCOPED_TRACE("sweep " + std::to_string(sweep));
        vectorize_test::ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Open(700, 700);
        const double from = 20.0;
        Ring(350, 350, r, 3, from, from + sweep);
        ASSERT_EQ(Run(), RunCompleted);
        ASSERT_EQ(EntityCounts(), (std::map<int, int>{{kVectorArc, 1}})) << Describe();
        const std::vector<VectorRecord> records = Records();
        ASSERT_EQ(records.size(), 2u);
        const ArcSeen a = ArcOf(records[0], records[1]);
        // Along its whole length the written arc keeps within a pixel of the drawn one.
        for (int k = 0; k <= 50; ++k) {
            const double t = (a.startDegrees + a.sweepDegrees * k / 50.0) * kPi / 180.0;
            const double x = a.cx + a.r * std::cos(t), y = a.cy - a.r * std::sin(t);
            EXPECT_LE(std::fabs(std::hypot(x - 350, y - 350) - r), 1.0) << "at " << x << "," << y << "\n"
                                                                        << Describe();
        }
        // A short arc fixes its centre only loosely; from a quarter circle on it is within a pixel.
        if (sweep >= 90.0) {
            EXPECT_NEAR(a.cx, 350, 1.0);
            EXPECT_NEAR(a.cy, 350, 1.0);
            EXPECT_NEAR(a.r, r, 1.0);
        }
        // The ends of a thinned stroke draw back by about half its width: a degree at this radius.
        EXPECT_NEAR(a.startDegrees, from, 1.5) << Describe();
        EXPECT_NEAR(a.sweepDegrees, sweep, 3.0) << Describe();
    }
}

// Two half circles of radius 60 turning opposite ways.
void DrawS(double x, double y) {
    CurvesRunTest::Ring(x, y, 60, 3, 0, 180);
    CurvesRunTest::Ring(x, y + 120, 60, 3, 180, 360);
}
double DistanceToS(double px, double py, double x, double y) {
    const double top = std::fabs(std::hypot(px - x, py - y) - 60.0);
    const double bottom = std::fabs(std::hypot(px - x, py - y - 120.0) - 60.0);
    return std::min(py <= y ? top : 1e9, py >= y + 120.0 ? bottom : 1e9) < 1e9
               ? std::min(py <= y ? top : 1e9, py >= y + 120.0 ? bottom : 1e9)
               : std::min(top, bottom);
}

TEST_F(CurvesRun, BezierModeFitsAnSCurveWithBezierRecords) {
    VectorizationSettings.IdentifyArc = 0;
    VectorizationSettings.IdentifyBezier = 1;
    Open(300, 360);
    DrawS(150, 110);
    ASSERT_EQ(Run(), RunCompleted);
    const auto counts = EntityCounts();
    ASSERT_GE(counts.count(kVectorBezier), 1u) << Describe();
    EXPECT_EQ(counts.count(kVectorArc), 0u);
    const std::vector<VectorRecord> records = Records();
    int lines = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const VectorRecord& r = records[i];
        if (r.type == kVectorLine) ++lines;
        if (r.type != kVectorBezier || r.part != 1) continue;
        ASSERT_LT(i + 1, records.size());
        const VectorRecord& s = records[i + 1];
        const PointD p[4] = {{r.x1, r.y1}, {r.x2, r.y2}, {s.x1, s.y1}, {s.x2, s.y2}};
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0, u = 1 - t;
            const double x =
                u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
            const double y =
                u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
            EXPECT_LE(DistanceToS(x - 0.5, y - 0.5, 150, 110), 2.0) << "at " << x << "," << y << "\n"
                                                                    << Describe();
        }
    }
    // The S has no straight stretch to speak of: the fit gives curves, at most a stray short line.
    EXPECT_LE(lines, 2) << Describe();
}

TEST_F(CurvesRun, WithTheirPassesOffRingsAndArcsStayLines) {
    VectorizationSettings.IdentifyCircle = 0;
    VectorizationSettings.IdentifyArc = 0;
    VectorizationSettings.IdentifyBezier = 0;
    Open(400, 260);
    Ring(100, 130, 60, 3);
    Ring(280, 130, 80, 3, 30, 200);
    ASSERT_EQ(Run(), RunCompleted);
    const auto counts = EntityCounts();
    EXPECT_EQ(counts.size(), 1u) << Counts();
    EXPECT_GE(counts.count(kVectorLine) ? counts.at(kVectorLine) : 0, 8) << Counts();
}

TEST_F(CurvesRun, CurvesOfARunAreUndoneWithTheRunNotOneByOne) {
    Open(400, 400);
    Ring(200, 200, 150, 3, 10, 130);
    VectorizationSettings.IdentifyArc = 0;
    VectorizationSettings.IdentifyBezier = 1;
    ASSERT_EQ(Run(), RunCompleted);
    ASSERT_GE(EntityCounts().count(kVectorBezier), 1u) << Describe();
    // No checkpoint of a hand-drawn append was taken: the run's own undo covers its records.
    EXPECT_EQ(UndoFiles.PendingAppendPositionValid, 0);
    EXPECT_EQ(UndoFiles.PendingAppendPosition, -1);
    EXPECT_EQ(RunDriver.RunStartVectorCount, 0);
    EXPECT_EQ(RunDriver.RunEndVectorCount, VectorStore.VectorRecordCount);
}

} // namespace

namespace {

// The rectangle, circle and arc runs of a batch take up the spots the run before found over the
// same places; the records and the last tested pixel must be those of runs that find every spot
// afresh, over sheets of rings, squares, filled blocks and crossing lines.
TEST_F(CurvesRun, SpotsTakenUpFromTheRunBeforeGiveTheRecordsOfFreshOnes) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto random = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return double(seed >> 11) / double(1ull << 53);
    };
    int shapes = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const uint64_t sheet = seed;
        std::vector<std::vector<uint8_t>> records[2];
        int lastIndex[2] = {};
        platform::gdi::ColorRef lastColour[2] = {};
        for (int afresh = 0; afresh < 2; ++afresh) {
            seed = sheet;
            CloseVectorWorkFile(true);
            ResetAllRecords();
            VectorizationSettings = BuiltInSettings(Preset::Mechanical);
            VectorizationType = {};
            VectorizationType.Mechanical = 1;
            Shell.WorkDirectory = dir.Path().string() + "/";
            Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            VectorizationSettings.LineWidth = 1 + int(random() * 5);
            Open(420, 420);
            for (int i = 0; i < 4; ++i) {
                const double from = random() * 360.0;
                Ring(60 + random() * 300, 60 + random() * 300, 8 + random() * 120, 1.5 + random() * 3, from,
                     from + (i % 2 == 0 ? 360.0 : 40 + random() * 300));
            }
            for (int i = 0; i < 3; ++i) {
                const int x = 20 + int(random() * 340), y = 20 + int(random() * 340),
                          side = 10 + int(random() * 50);
                if (i == 2) {
                    vectorize_test::FillInk(x, y, x + side / 3, y + side / 3);
                    continue;
                }
                vectorize_test::DrawLine(x, y, x + side, y, 2);
                vectorize_test::DrawLine(x + side, y, x + side, y + side, 2);
                vectorize_test::DrawLine(x + side, y + side, x, y + side, 2);
                vectorize_test::DrawLine(x, y + side, x, y, 2);
            }
            for (int i = 0; i < 3; ++i)
                vectorize_test::DrawLine(int(random() * 420), int(random() * 420), int(random() * 420),
                                         int(random() * 420), 1 + int(random() * 4));
            CurveRunsFindSpotsAfresh = afresh == 1;
            const int result = Run();
            CurveRunsFindSpotsAfresh = false;
            ASSERT_EQ(result, RunCompleted);
            for (const VectorRecord& r : Records()) {
                const VectorRecordBytes bytes = EncodeVectorRecord(r);
                records[afresh].emplace_back(bytes.begin(), bytes.end());
                shapes += afresh == 0 && (r.type == kVectorArc || r.type == kVectorCircle) ? 1 : 0;
            }
            lastIndex[afresh] = PixelAccess.LastTestedIndex;
            lastColour[afresh] = PixelAccess.LastTestedColor;
        }
        EXPECT_TRUE(records[0] == records[1]);
        EXPECT_EQ(lastIndex[0], lastIndex[1]);
        EXPECT_EQ(lastColour[0], lastColour[1]);
    }
    EXPECT_GT(shapes, 4); // the sheets did give circles and arcs
}

// The probe across an arc's stroke stops once no nearer run of ink can follow and follows the
// pixels from step to step instead of rounding each, or looks from the circle outwards; the records
// and the last tested pixel of both must be those of the probe that tests every step, over arcs of any
// radius, stroke and sweep, crossed by lines and lying near other ink, and over arcs round the sheet's
// corners and edges, whose probes leave the view and cross the first pixels. So must those of the circle fits
// that sum each distinct product of their steps once and take up the circles already fitted to the same
// points, of the probe from the circle that reads the steps about it four at a time and widens them while a
// nearer run could lie beyond (against its walk step by step), of the gaps decided from the roots of
// summed squares (against hypot's), and of the arc probes that take their radii's directions ahead and ask
// for the rows they read (against those that do not).
TEST_F(CurvesRun, ShortStrokeProbesGiveTheRecordsOfFullOnes) {
    uint64_t seed = 0xD1B54A32D192ED03ull;
    auto random = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return double(seed >> 11) / double(1ull << 53);
    };
    // A centre along one axis: anywhere on the sheet, or within 12 px of one of its sides.
    const auto place = [&random](bool nearSide) {
        if (!nearSide) return 60 + random() * 300;
        const double off = random() * 24.0 - 12.0;
        return random() < 0.5 ? off : 420.0 + off;
    };
    int arcs = 0, edgeArcs = 0;
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool nearSides = round >= 6 && round < 10;
        // The last rounds draw each arc with a concentric one a few pixels in or out, and strokes
        // up to ten pixels wide, so that the probes meet runs on either side near and beyond the
        // steps about the circle.
        const bool companions = round >= 10;
        const uint64_t sheet = seed;
        // 0 the probe from the circle outwards, 1 every step, 2 the probe from the inner end, 3 the
        // probe from the circle with every fit made and summed in full, 4 the probe from the circle
        // walking step by step, 5 every gap taken by hypot, 6 the probe from the circle one call
        // per radius, 7 the fits' distances taken by the library one by one, 8 the fits' offsets
        // divided by their distances one by one, 9 the probes of an arc's radii without asking
        // ahead for the rows.
        constexpr int kWays = 10;
        std::vector<std::vector<uint8_t>> records[kWays];
        int lastIndex[kWays] = {};
        platform::gdi::ColorRef lastColour[kWays] = {};
        for (int full = 0; full < kWays; ++full) {
            seed = sheet;
            // Both runs start from the same records: a run leaves caches and counters behind.
            CloseVectorWorkFile(true);
            ResetAllRecords();
            VectorizationSettings = BuiltInSettings(Preset::Mechanical);
            VectorizationType = {};
            VectorizationType.Mechanical = 1;
            Shell.WorkDirectory = dir.Path().string() + "/";
            Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            VectorizationSettings.LineWidth = 1 + int(random() * 6);
            Open(420, 420);
            for (int i = 0; i < 5; ++i) {
                const double from = random() * 360.0;
                const double cx = place(nearSides && i % 2 == 0), cy = place(nearSides && i < 3);
                if (!companions) {
                    Ring(cx, cy, 15 + random() * 140, 1.5 + random() * 4, from, from + 40 + random() * 300);
                    continue;
                }
                const double r = 15 + random() * 140, stroke = 1.5 + random() * 9,
                             sweep = 40 + random() * 300;
                Ring(cx, cy, r, stroke, from, from + sweep);
                const double side = random() < 0.5 ? -1.0 : 1.0, apart = stroke / 2 + 2 + random() * 5;
                Ring(cx, cy, r + side * apart, 1 + random() * 3, from - 10, from + sweep + 10);
            }
            for (int i = 0; i < 3; ++i)
                vectorize_test::DrawLine(int(random() * 420), int(random() * 420), int(random() * 420),
                                         int(random() * 420), 1 + int(random() * 4));
            CurveProbesEveryStep = full == 1;
            CurveProbesForward = full == 2;
            CurveFitsEveryTime = full == 3;
            CurveProbesWalkStepByStep = full == 4;
            CurveGapsTakenInFull = full == 5;
            CurveProbesOneCallPerRadius = full == 6;
            CircleDistancesOneByOne = full == 7;
            CurveFitSlopesOneByOne = full == 8;
            CurveProbesWithoutPrefetch = full == 9;
            const int result = Run();
            CurveProbesEveryStep = CurveProbesForward = CurveFitsEveryTime = false;
            CurveProbesWalkStepByStep = CurveGapsTakenInFull = CurveProbesOneCallPerRadius = false;
            CircleDistancesOneByOne = CurveFitSlopesOneByOne = CurveProbesWithoutPrefetch = false;
            ASSERT_EQ(result, RunCompleted);
            for (const VectorRecord& r : Records()) {
                const VectorRecordBytes bytes = EncodeVectorRecord(r);
                records[full].emplace_back(bytes.begin(), bytes.end());
                arcs += full == 0 && r.type == kVectorArc ? 1 : 0;
                edgeArcs += full == 0 && nearSides && r.type == kVectorArc ? 1 : 0;
            }
            lastIndex[full] = PixelAccess.LastTestedIndex;
            lastColour[full] = PixelAccess.LastTestedColor;
        }
        for (int way : {0, 2, 4, 6}) {
            SCOPED_TRACE(way == 0   ? "from the circle"
                         : way == 2 ? "from the inner end"
                         : way == 4 ? "walking from the circle"
                                    : "one call per radius");
            EXPECT_TRUE(records[way] == records[1]);
            EXPECT_EQ(lastIndex[way], lastIndex[1]);
            EXPECT_EQ(lastColour[way], lastColour[1]);
        }
        for (int way : {3, 5, 7, 8, 9}) {
            SCOPED_TRACE(way == 3   ? "every fit in full"
                         : way == 5 ? "every gap by hypot"
                         : way == 7 ? "distances one by one"
                         : way == 8 ? "slopes one by one"
                                    : "without asking ahead");
            EXPECT_TRUE(records[0] == records[way]);
            EXPECT_EQ(lastIndex[0], lastIndex[way]);
            EXPECT_EQ(lastColour[0], lastColour[way]);
        }
    }
    EXPECT_GT(arcs, 4);     // the sheets did give arcs
    EXPECT_GT(edgeArcs, 1); // so did those round the sheet's sides
}

} // namespace
