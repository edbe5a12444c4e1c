// Drawn sheets through whole vectorization runs: solid blocks, rings, discs, arcs and an S-curve
// must come out as the one entity each that they are, and as lines when their passes are off.
#include "tests/vectorize/curves/curves_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/undo/state.h"
#include "vectorize/optimiser/curve_circle_fit.h"
#include "vectorize/optimiser/curve_ink_probe.h"
#include "vectorize/optimiser/snap_curves.h"
#include "vectorize/tracking/state.h"

#include "tests/vectorize/curves/reference/curves_reference.h"

#include <algorithm>
#include <bit>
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
    // A later pass may write the solid again at the ink's size: what counts is the live polygon.
    std::vector<VectorRecord> records = Records();
    std::erase_if(records, [](const VectorRecord& r) { return r.type <= 0; });
    ASSERT_EQ(records.size(), 4u) << Describe();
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

// The curve runs keep what they found (spots, turns, chains) for the next run over the same places;
// a whole run over a sheet must give the records and the last tested pixel of the same run made
// right after it, which starts where the first left that memory, over sheets of rings, squares,
// filled blocks and crossing lines.
TEST_F(CurvesRun, ARunAfterAnotherOverTheSameSheetGivesItsRecords) {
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
        for (int again = 0; again < 2; ++again) {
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
            ASSERT_EQ(Run(), RunCompleted);
            for (const VectorRecord& r : Records()) {
                const VectorRecordBytes bytes = EncodeVectorRecord(r);
                records[again].emplace_back(bytes.begin(), bytes.end());
                shapes += again == 0 && (r.type == kVectorArc || r.type == kVectorCircle) ? 1 : 0;
            }
            lastIndex[again] = PixelAccess.LastTestedIndex;
            lastColour[again] = PixelAccess.LastTestedColor;
        }
        EXPECT_TRUE(records[0] == records[1]);
        EXPECT_EQ(lastIndex[0], lastIndex[1]);
        EXPECT_EQ(lastColour[0], lastColour[1]);
    }
    EXPECT_GT(shapes, 4); // the sheets did give circles and arcs
}

// A sheet of arcs of any radius, stroke and sweep, crossed by lines.
struct ArcSheet {
    struct Arc {
        double cx, cy, r, stroke, from, to;
    };
    struct Line {
        int x1, y1, x2, y2, width;
    };
    int lineWidth = 1;
    std::vector<Arc> arcs;
    std::vector<Line> lines;
    void Draw() const {
        for (const Arc& a : arcs)
            CurvesRunTest::Ring(a.cx, a.cy, a.r, a.stroke, a.from, a.to);
        for (const Line& l : lines)
            vectorize_test::DrawLine(l.x1, l.y1, l.x2, l.y2, l.width);
    }
};

// The sheets of round `round`: arcs anywhere, then arcs whose centres lie within 12 px of the
// sheet's sides (their probes leave the view and cross its first pixels), then arcs each drawn
// with a concentric one a few pixels in or out and strokes up to ten pixels wide (the probes meet
// runs on either side, near and beyond the steps about the circle).
ArcSheet MakeArcSheet(int round, uint64_t* seed) {
    auto random = [seed] {
        *seed ^= *seed << 13, *seed ^= *seed >> 7, *seed ^= *seed << 17;
        return double(*seed >> 11) / double(1ull << 53);
    };
    const bool nearSides = round >= 6 && round < 10;
    const bool companions = round >= 10;
    const auto place = [&random](bool nearSide) {
        if (!nearSide) return 60 + random() * 300;
        const double off = random() * 24.0 - 12.0;
        return random() < 0.5 ? off : 420.0 + off;
    };
    ArcSheet sheet;
    sheet.lineWidth = 1 + int(random() * 6);
    for (int i = 0; i < 5; ++i) {
        const double from = random() * 360.0;
        const double cx = place(nearSides && i % 2 == 0), cy = place(nearSides && i < 3);
        if (!companions) {
            const double r = 15 + random() * 140, stroke = 1.5 + random() * 4;
            sheet.arcs.push_back({cx, cy, r, stroke, from, from + 40 + random() * 300});
            continue;
        }
        const double r = 15 + random() * 140, stroke = 1.5 + random() * 9, sweep = 40 + random() * 300;
        sheet.arcs.push_back({cx, cy, r, stroke, from, from + sweep});
        const double side = random() < 0.5 ? -1.0 : 1.0, apart = stroke / 2 + 2 + random() * 5;
        sheet.arcs.push_back({cx, cy, r + side * apart, 1 + random() * 3, from - 10, from + sweep + 10});
    }
    for (int i = 0; i < 3; ++i)
        sheet.lines.push_back({int(random() * 420), int(random() * 420), int(random() * 420),
                               int(random() * 420), 1 + int(random() * 4)});
    return sheet;
}

// What a probe found: its stroke points to the bit and the pixel it left tested.
struct ProbeFound {
    std::vector<PointD> centres;
    int lastIndex = 0;
    platform::gdi::ColorRef lastColour = 0;
    bool operator==(const ProbeFound& o) const {
        return lastIndex == o.lastIndex && lastColour == o.lastColour && centres.size() == o.centres.size() &&
               std::equal(centres.begin(), centres.end(), o.centres.begin(), [](PointD a, PointD b) {
                   return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
                          std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y);
               });
    }
};
using StrokeProbe = void (*)(double, double, double, double, double, int, double, double,
                             std::vector<PointD>*);
ProbeFound ProbeWith(StrokeProbe probe, double cx, double cy, double r, double a0, double sweep, int samples,
                     double reach, double widest) {
    PixelAccess.LastTestedIndex = -7;
    PixelAccess.LastTestedColor = 0x123456;
    ProbeFound found;
    probe(cx, cy, r, a0, sweep, samples, reach, widest, &found.centres);
    found.lastIndex = PixelAccess.LastTestedIndex;
    found.lastColour = PixelAccess.LastTestedColor;
    return found;
}

// The probes across an arc's stroke, reading four steps at a time and step by step (as where the
// processor has no four-lane reads), must find the stroke points a test of every step finds and
// leave the pixel it leaves tested, and the circle fit through them must be the plain fit's to the
// bit: on the circles drawn and on circles a little off them, either way round, at the reach of the
// sheet's line width, at one whose steps the four-lane reads cannot hold and at one beyond the
// steps the probes keep a table of; in one-bit rasters and eight-bit ones. The whole run over each
// one-bit sheet gives arcs, also round the sheet's sides.
TEST_F(CurvesRun, StrokeProbesAndFitsAreThoseOfThePlainForms) {
    uint64_t seed = 0xD1B54A32D192ED03ull;
    int arcs = 0, edgeArcs = 0, probes = 0, fits = 0;
    int found[2] = {}; // probes that found stroke points, in eight-bit rasters and in one-bit ones
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ArcSheet sheet = MakeArcSheet(round, &seed);
        for (const int bits : {8, 1}) {
            SCOPED_TRACE(bits);
            CloseVectorWorkFile(true);
            ResetAllRecords();
            VectorizationSettings = BuiltInSettings(Preset::Mechanical);
            VectorizationType = {};
            VectorizationType.Mechanical = 1;
            Shell.WorkDirectory = dir.Path().string() + "/";
            Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            VectorizationSettings.LineWidth = sheet.lineWidth;
            vectorize_test::MakeRaster(420, 420, bits);
            Shell.RasterOpen = 1;
            sheet.Draw();
            VectorizeBuffers.lpEditDib = WorkingRaster.RasterBits;
            const double lineReach = std::max(sheet.lineWidth, 2) / 2.0 + 3.0;
            const double widest = std::max(sheet.lineWidth, 2) + 2.0;
            for (size_t k = 0; k < sheet.arcs.size(); ++k) {
                const ArcSheet::Arc& a = sheet.arcs[k];
                const struct { double dx, dy, dr; } offs[] = {{0, 0, 0}, {0.7, -0.4, 1.3}, {-1.1, 0.6, -0.8}};
                for (const auto& off : offs) {
                    for (const double reach : {lineReach, 20.0, 130.0}) {
                        // The widest reach reads hundreds of steps a radius: on the circle drawn only.
                        if (reach > 100.0 && off.dr != 0.0) continue;
                        const double cx = a.cx + off.dx, cy = a.cy + off.dy, r = a.r + off.dr;
                        const double turn = k % 2 == 0 ? 1.0 : -1.0;
                        const double a0 = turn * a.from * kPi / 180.0,
                                     sweep = turn * (a.to - a.from) * kPi / 180.0;
                        const int samples = std::clamp(int(std::fabs(sweep) * r / 3.0), 3, 1000);
                        const ProbeFound plain = ProbeWith(curves_reference::ProbeStroke, cx, cy, r, a0,
                                                           sweep, samples, reach, widest);
                        EXPECT_TRUE(ProbeWith(curves::ProbeStroke, cx, cy, r, a0, sweep, samples, reach,
                                              widest) == plain)
                            << "arc " << k << " reach " << reach;
                        EXPECT_TRUE(ProbeWith(curves::ProbeStrokeByWalk, cx, cy, r, a0, sweep, samples, reach,
                                              widest) == plain)
                            << "arc " << k << " reach " << reach;
                        ++probes;
                        found[bits == 1] += plain.centres.empty() ? 0 : 1;
                        double fx = 0, fy = 0, fr = 0, px = 0, py = 0, pr = 0;
                        const bool fitted = curves::FitCircle(plain.centres, &fx, &fy, &fr);
                        ASSERT_EQ(fitted, curves_reference::FitCircle(plain.centres, &px, &py, &pr));
                        if (!fitted) continue;
                        ++fits;
                        EXPECT_EQ(std::bit_cast<uint64_t>(fx), std::bit_cast<uint64_t>(px));
                        EXPECT_EQ(std::bit_cast<uint64_t>(fy), std::bit_cast<uint64_t>(py));
                        EXPECT_EQ(std::bit_cast<uint64_t>(fr), std::bit_cast<uint64_t>(pr));
                    }
                }
            }
            VectorizeBuffers.lpEditDib = nullptr;
            if (bits != 1) {
                vectorize_test::ResetRasterState();
                continue;
            }
            ASSERT_EQ(Run(), RunCompleted);
            for (const VectorRecord& r : Records()) {
                arcs += r.type == kVectorArc ? 1 : 0;
                edgeArcs += round >= 6 && round < 10 && r.type == kVectorArc ? 1 : 0;
            }
        }
    }
    EXPECT_GT(arcs, 4);     // the sheets did give arcs
    EXPECT_GT(edgeArcs, 1); // so did those round the sheet's sides
    EXPECT_GT(fits, probes / 2);
    EXPECT_GT(found[0], probes / 4);
    EXPECT_GT(found[1], probes / 4);
}

} // namespace
