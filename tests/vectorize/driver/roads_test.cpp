// The Outline and ScanLine roads of a run: closed outlines of the ink, and records row by row.
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/scanline/state.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <functional>
#include <vector>

using namespace vectorize_test;

namespace {

struct Point {
    double x, y;
};

// One drawn entity as a polyline of samples, whatever its type.
struct Piece {
    int type = 0;
    std::vector<Point> points;
};

class RunRoadsTest : public morvanta::test::CleanStateTest {
  protected:
    // The base SetUp comes first, so the paths set here are laid over its fresh state, and both
    // are in place before the work file is reset. A fatal failure in SetUp makes GoogleTest skip
    // the test body but still run TearDown.
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        // The work file is closed before the base class cleans up. The directory it belongs to is
        // a member, so it outlives TearDown and goes only with the fixture object.
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    void Open(int width, int height) {
        MakeRaster(width, height, 1);
        Shell.RasterOpen = 1;
    }
    // Assigning {} gives every flag its default, and Architectural is then cleared by name so that
    // the road chosen does not depend on what that default is.
    static void SelectOutline() {
        VectorizationSettings = BuiltInSettings(Preset::Outline);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.Outline = 1;
    }
    static void SelectScanLine() {
        VectorizationSettings = ScanLineSettings();
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.ScanLine = 1;
    }
    // Pixels whose centres lie inside the shape become ink.
    static void Fill(const std::function<bool(double, double)>& inside) {
        // Pixel x covers x to x + 1, so column 10 is tested at 10.5. This keeps the shape's
        // formula and the traced coordinates in one continuous system. Pixels outside the shape
        // are left as they are, never cleared.
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (inside(x + 0.5, y + 0.5)) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    }
    // Every live entity of the work file, Béziers and arcs sampled along their curves.
    static std::vector<Piece> Pieces() {
        // Reading stops at the first record that fails to read, so the caller then gets a shorter
        // list and no error.
        std::vector<Piece> pieces;
        for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
            if (ReadVectorRecord(i) != 0) break;
            // Taken by value, because ReadVectorRecord refills the one shared buffer. A reference
            // would show the second half of a Bézier as soon as record i + 1 is read.
            const VectorRecord r = VectorStore.VectorRecordBuffer;
            // A Bézier takes two records: part 1 holds the start and the first control point, the
            // next record the second control point and the end. A first half with nothing after
            // it, or a second half met alone, matches no branch below and is dropped.
            if ((r.type == kVectorBezier || r.type == kVectorPolyBezier) && r.part == 1 &&
                i + 1 < VectorStore.VectorRecordCount) {
                if (ReadVectorRecord(i + 1) != 0) break;
                const VectorRecord s = VectorStore.VectorRecordBuffer;
                Piece p{r.type, {}};
                // Seventeen samples, with t running from 0 to 1 in steps of 1/16. At both ends the
                // other terms vanish, so the first and last samples are the curve's own end points
                // and ClosedLoops can chain them.
                for (int k = 0; k <= 16; ++k) {
                    const double t = k / 16.0, u = 1 - t;
                    p.points.push_back({u * u * u * r.x1 + 3 * u * u * t * r.x2 + 3 * u * t * t * s.x1 + t * t * t * s.x2,
                                        u * u * u * r.y1 + 3 * u * u * t * r.y2 + 3 * u * t * t * s.y1 + t * t * t * s.y2});
                }
                pieces.push_back(p);
                // Steps over the second half, which has been used up here.
                ++i;
            } else if (r.type == kVectorLine || r.type == kVectorPolyline || r.type == kVectorPolygonSolid) {
                pieces.push_back({r.type, {{r.x1, r.y1}, {r.x2, r.y2}}});
            } else if (r.type == kVectorCircle) {
                // A closed loop through the box's inscribed circle.
                const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2, rad = std::fabs(r.x2 - r.x1) / 2;
                Piece p{kVectorCircle, {}};
                // Sixty-five samples in steps of pi/32: the last one, at 2 pi, comes back to the
                // first but for rounding, so ClosedLoops counts a circle as a loop of its own. The
                // radius is taken from the width of the box alone.
                for (int k = 0; k <= 64; ++k)
                    p.points.push_back({cx + rad * std::cos(k * M_PI / 32), cy + rad * std::sin(k * M_PI / 32)});
                pieces.push_back(p);
            } else if (r.type > 0 && r.type != kVectorBezier && r.type != kVectorPolyBezier) {
                pieces.push_back({r.type, {{r.x1, r.y1}, {r.x2, r.y2}}});
            }
        }
        return pieces;
    }
    morvanta::test::TempDir dir;
};

// The largest distance of any sample of the pieces (sampled every half pixel) from the boundary.
double WorstDistance(const std::vector<Piece>& pieces, const std::function<double(double, double)>& boundary) {
    double worst = 0;
    for (const Piece& p : pieces)
        for (size_t k = 1; k < p.points.size(); ++k) {
            const Point a = p.points[k - 1], b = p.points[k];
            // A stretch 3.2 pixels long gets int(6.4) = 6 steps. The minimum of 1 keeps two equal
            // points from causing a division by zero below.
            const int n = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) * 2));
            for (int j = 0; j <= n; ++j) {
                const double t = double(j) / n;
                worst = std::max(worst, boundary(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
            }
        }
    return worst;
}

// The pieces chained end to end: the number of closed loops, or -1 when an end is left open.
int ClosedLoops(const std::vector<Piece>& pieces, double tolerance) {
    // Piece i has its ends at 2i and 2i + 1. Each piece must hold at least one point, which Pieces
    // guarantees by giving two or more.
    std::vector<Point> ends;
    for (const Piece& p : pieces) {
        ends.push_back(p.points.front());
        ends.push_back(p.points.back());
    }
    std::vector<bool> used(pieces.size(), false);
    int loops = 0;
    for (size_t start = 0; start < pieces.size(); ++start) {
        if (used[start]) continue;
        used[start] = true;
        const Point first = ends[2 * start];
        Point at = ends[2 * start + 1];
        bool closed = false;
        // Each turn closes the loop, uses up one more piece or gives up, so one turn more than
        // there are pieces is enough.
        for (size_t guard = 0; guard <= pieces.size(); ++guard) {
            if (std::hypot(at.x - first.x, at.y - first.y) <= tolerance) {
                closed = true;
                break;
            }
            bool moved = false;
            for (size_t j = 0; j < pieces.size() && !moved; ++j) {
                if (used[j]) continue;
                for (int e = 0; e < 2 && !moved; ++e) {
                    const Point q = ends[2 * j + size_t(e)];
                    if (std::hypot(q.x - at.x, q.y - at.y) > tolerance) continue;
                    used[j] = true;
                    // The walk enters at end e and leaves by the other one, so the direction in
                    // which a piece was stored does not matter.
                    at = ends[2 * j + size_t(1 - e)];
                    moved = true;
                }
            }
            if (!moved) break;
        }
        if (!closed) return -1;
        ++loops;
    }
    return loops;
}

} // namespace

TEST_F(RunRoadsTest, OutlineOfAFilledDiscIsOneClosedCurveOnItsEdge) {
    Open(160, 140);
    const double cx = 80, cy = 70, r = 45;
    Fill([&](double x, double y) { return std::hypot(x - cx, y - cy) <= r; });
    // Compared after the run, which may work on the raster but has to leave its pixels as they
    // were.
    const auto before = CopyPixels();
    SelectOutline();
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    EXPECT_EQ(CopyPixels(), before);
    const auto pieces = Pieces();
    ASSERT_FALSE(pieces.empty());
    const double worst = WorstDistance(pieces, [&](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r); });
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(ClosedLoops(pieces, 0.5), 1);
    for (const Piece& p : pieces) EXPECT_NE(p.type, kVectorLine) << "the Outline type keeps its curves";
}

TEST_F(RunRoadsTest, OutlineOfALetterWithAHoleKeepsTheHoleAsItsOwnOutline) {
    Open(160, 160);
    // An "O"-like ring with a straight bar beside it: outer boundary, hole, bar.
    const double cx = 70, cy = 80;
    // The ring spans x from 20 to 120 and the bar starts at 130, so ten columns of paper keep the
    // two shapes apart.
    auto ring = [&](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        return d <= 50 && d >= 25;
    };
    auto bar = [&](double x, double y) { return x >= 130 && x <= 145 && y >= 30 && y <= 130; };
    Fill([&](double x, double y) { return ring(x, y) || bar(x, y); });
    SelectOutline();
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    const auto pieces = Pieces();
    auto boundary = [&](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        const double toRing = std::min(std::fabs(d - 50), std::fabs(d - 25));
        // How far the point lies outside the bar in each direction, 0 when within its span. At
        // (128, 80) dx is 2 and dy is 0, so the distance is 2. At (132, 80) both are 0 and the
        // nearest side, 2 pixels away, is taken instead.
        const double dx = std::max({130 - x, 0.0, x - 145}), dy = std::max({30 - y, 0.0, y - 130});
        double toBar;
        if (dx > 0 || dy > 0)
            toBar = std::hypot(dx, dy);
        else
            toBar = std::min({x - 130, 145 - x, y - 30, 130 - y});
        return std::min(toRing, toBar);
    };
    EXPECT_LE(WorstDistance(pieces, boundary), 1.0);
    EXPECT_EQ(ClosedLoops(pieces, 0.5), 3) << "outer edge, hole and bar, each closed on its own";
}

TEST_F(RunRoadsTest, ScanLineOfARectangleGivesOneSolidPerRow) {
    Open(80, 60);
    // The corners are inclusive: columns 10 to 49 and rows 20 to 29, which makes ten rows of four
    // edges each.
    FillInk(10, 20, 49, 29);
    SelectScanLine();
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    ASSERT_EQ(VectorStore.VectorRecordCount, 4 * 10);
    for (int row = 0; row < 10; ++row) {
        const double y = 20 + row;
        // The box of one row, edge by edge. Row 0 runs (10,20), (50,20), (50,21), (10,21) and
        // back; the right side is 50 because pixel 49 ends there.
        const double expected[4][4] = {{10, y, 50, y}, {50, y, 50, y + 1}, {50, y + 1, 10, y + 1}, {10, y + 1, 10, y}};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(ReadVectorRecord(4 * row + k), 0);
            // A reference into the shared buffer, good only until the next ReadVectorRecord.
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            EXPECT_EQ(r.type, kVectorPolygonSolid);
            EXPECT_EQ(r.part, k == 0 ? 1 : 2);
            EXPECT_EQ(r.width, 0.0);
            EXPECT_DOUBLE_EQ(r.x1, expected[k][0]);
            EXPECT_DOUBLE_EQ(r.y1, expected[k][1]);
            EXPECT_DOUBLE_EQ(r.x2, expected[k][2]);
            EXPECT_DOUBLE_EQ(r.y2, expected[k][3]);
        }
    }
    EXPECT_EQ(RunDriver.RunStartVectorCount, 0);
    EXPECT_EQ(VectorDrawingState.VectorPenWidth, 1.0) << "the pen is put back after the pass";
}

TEST_F(RunRoadsTest, ScanLineLinesPerRowFollowTheSpacing) {
    Open(40, 20);
    FillInk(5, 8, 14, 8);
    SelectScanLine();
    ScanLineOptions.ScanLinesAsSolids = 0;
    ScanLineOptions.ScanLineSpacing = 1.0f / 4.0f;
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    std::vector<double> ys;
    for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        EXPECT_EQ(r.type, kVectorLine);
        EXPECT_DOUBLE_EQ(r.x1, 5);
        EXPECT_DOUBLE_EQ(r.x2, 15);
        EXPECT_DOUBLE_EQ(r.y1, r.y2);
        ys.push_back(r.y1);
    }
    // The order counts too: the middle of row 8 comes first, then the quarter steps from the top,
    // without a second line at 8.5. A quarter is exact in binary, so the values can be compared
    // for equality.
    EXPECT_EQ(ys, (std::vector<double>{8.5, 8.25, 8.75, 9.0}));
}

TEST_F(RunRoadsTest, ScanLineRunAtTheRegionEdgeIsOneRecord) {
    Open(30, 10);
    // The ink reaches column 29, the last of the raster, so no paper pixel follows to end the run.
    // It must still be closed, at x = 30.
    FillInk(20, 4, 29, 4);
    SelectScanLine();
    ScanLineOptions.ScanLinesAsSolids = 0;
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    ASSERT_EQ(VectorStore.VectorRecordCount, 1);
    ASSERT_EQ(ReadVectorRecord(0), 0);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.x1, 20);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.x2, 30);
}

TEST_F(RunRoadsTest, TheOutlinesAreADrawingADxfReaderTakes) {
    const std::string python = "/usr/bin/python3";
    if (morvanta::test::RunTool({python, "-c", "import ezdxf"}) != 0) GTEST_SKIP() << "ezdxf is not installed";
    Open(160, 160);
    const double cx = 70, cy = 80;
    Fill([&](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        return (d <= 50 && d >= 25) || (x >= 130 && x <= 145 && y >= 30 && y <= 130);
    });
    SelectOutline();
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    Shell.CommandFileRunning = 1;
    Shell.VectorOpen = 1;
    VectorFile.VectorFileName = (dir.Path() / "outline.dxf").string();
    VectorFile.VectorFileTitle = "outline.dxf";
    VectorFile.VectorTypeTag = "dxf";
    VectorFile.VectorSaveType = 2;
    ASSERT_EQ(SaveVectorFile({}, {}), 0);
    const std::string script = (dir.Path() / "read.py").string();
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(script) << "import sys, ezdxf\n"
                             "doc = ezdxf.readfile(sys.argv[1])\n"
                             "print('ERRORS', len(doc.audit().errors))\n"
                             "for e in doc.modelspace():\n"
                             "    if e.dxftype() == 'CIRCLE':\n"
                             "        print('CIRCLE %.3f' % e.dxf.radius)\n"
                             "    else:\n"
                             "        print('ENTITY', e.dxftype())\n";
    std::string output;
    ASSERT_EQ(morvanta::test::RunTool({python, script, VectorFile.VectorFileName}, &output), 0) << output;
    std::istringstream in(output);
    std::string word;
    // Starting at -1 makes the check below fail if the script never printed its ERRORS line.
    int errors = -1, others = 0;
    std::vector<double> radii;
    std::map<std::string, int> types;
    while (in >> word) {
        if (word == "ERRORS") in >> errors;
        if (word == "CIRCLE") {
            double r = 0;
            in >> r;
            radii.push_back(r);
        }
        if (word == "ENTITY") {
            in >> word;
            ++types[word];
            ++others;
        }
    }
    EXPECT_EQ(errors, 0) << output;
    ASSERT_EQ(radii.size(), 2u) << "the ring's two edges" << output;
    // Sorted because the order of the entities in the file is not part of what is tested.
    std::sort(radii.begin(), radii.end());
    EXPECT_NEAR(radii[0], 25, 1.0) << output;
    EXPECT_NEAR(radii[1], 50, 1.0) << output;
    EXPECT_EQ(types["SPLINE"], 1) << "the bar, one closed spline" << output;
    EXPECT_EQ(others, 1) << output;
    // Uses count because indexing the map would insert the missing key, as it does for SPLINE
    // above.
    EXPECT_EQ(types.count("LINE"), 0u) << output;
}
