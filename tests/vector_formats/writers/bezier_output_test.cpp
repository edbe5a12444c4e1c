// Bezier records in DXF output: as polylines, as one spline, and as arcs that follow the curve.
#include "dxf_test_support.h"

#include <cmath>

namespace {

// Supplies curves as pairs of type 6 records. Part 1 holds the start and its control point, part 2
// the second control point and the end, so the two have to be appended together and in this order.
class BezierOutputTest : public DxfWriterFixture {
  protected:
    // A quarter circle of radius 100 about (200, 200) from (300, 200) to (200, 300).
    void AppendQuarter(double cx = 200, double cy = 200, double r = 100, int quarter = 0) {
        // The usual handle length for a quarter circle, 4/3 x (sqrt(2) - 1) of the radius. The
        // curve then leaves the true circle by less than 0.03 percent of the radius.
        const double k = 0.5522847498 * r;
        const double a = quarter * (M_PI / 2), b = (quarter + 1) * (M_PI / 2);
        const double p0x = cx + r * std::cos(a), p0y = cy + r * std::sin(a);
        const double p3x = cx + r * std::cos(b), p3y = cy + r * std::sin(b);
        // Each control point lies on the tangent at its end. With the defaults they are about
        // (300, 255.23) and (255.23, 300).
        const double p1x = p0x - k * std::sin(a), p1y = p0y + k * std::cos(a);
        const double p2x = p3x + k * std::sin(b), p2y = p3y - k * std::cos(b);
        AppendRecord(MakeRecord(6, p0x, p0y, p1x, p1y, 1));
        AppendRecord(MakeRecord(6, p2x, p2y, p3x, p3y, 2));
    }
    // Sets all three options, so no default stays on beside the one under test.
    void Mode(int splines, int arcs, int polylines) {
        DxfExportSettings.BezierToSplines = splines;
        DxfExportSettings.BezierToArcs = arcs;
        DxfExportSettings.BezierToPolylines = polylines;
    }
};

TEST_F(BezierOutputTest, ArcsFollowTheCurveAndMergeAcrossCurvesOfOneCircle) {
    Mode(0, 1, 0);
    // A small circle: the curves stay within the merge tolerance of one circle.
    AppendQuarter(200, 200, 20, 0);
    AppendQuarter(200, 200, 20, 1);                  // continues the same circle
    AppendRecord(MakeRecord(6, 0, 700, 50, 700, 1)); // a straight curve: one LINE
    AppendRecord(MakeRecord(6, 100, 700, 150, 700, 2));
    for (int saveType : {1, 2}) {
        const std::string name = "arcs" + std::to_string(saveType) + ".dxf";
        ASSERT_EQ(Save(name, saveType), 0);
        const EzdxfReport report = ReadWithEzdxf(dir / name, dir.Path().string());
        if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
        EXPECT_EQ(report.errors, 0) << report.raw;
        ASSERT_EQ(report.arcs.size(), 1u) << report.raw;
        const std::vector<double>& arc = report.arcs[0];
        EXPECT_NEAR(arc[0], 200, 0.1);
        EXPECT_NEAR(arc[1], 600, 0.1);
        EXPECT_NEAR(arc[2], 20, 0.1);
        // The half circle below the centre in the drawing is above it in the file: 180 to 360.
        double start = std::fmod(arc[3] + 360, 360), end = std::fmod(arc[4] + 360, 360);
        // An end at 360 folds to 0 above. Raised again it is 360, and the sweep from 180 comes out
        // as 180, not -180.
        if (end <= start) end += 360;
        EXPECT_NEAR(end - start, 180, 0.5);
        const double mid = (start + end) / 2 * M_PI / 180;
        // Centre, radius and sweep would also fit the other half of the circle, whose middle is at
        // 620.
        EXPECT_NEAR(arc[1] + arc[2] * std::sin(mid), 580, 0.2) << "middle of the arc at the curve's middle";
        ASSERT_EQ(report.lines.size(), 1u);
        // All four points lie at y 700, which the 800-pixel height turns into 100.
        EXPECT_EQ(report.lines[0], (std::vector<double>{0, 100, 150, 100}));
    }
}

TEST_F(BezierOutputTest, PolylinesAndSplines) {
    Mode(0, 0, 1);
    AppendQuarter();
    ASSERT_EQ(Save("poly.dxf", 2), 0);
    const EzdxfReport report = ReadWithEzdxf(dir / "poly.dxf", dir.Path().string());
    Mode(1, 0, 0);
    ASSERT_EQ(Save("spline.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("spline.dxf"));
    // Degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots.
    EXPECT_GE(
        FindFragment(lines, {" 230", "0.1", " 70", "8", " 71", "3", " 72", "8", " 73", "4", " 74", "0"}), 0);
    // Four equal knots at each end make the spline start and finish on its outer control points.
    // The first, (300, 200), is written as (300, 600).
    EXPECT_GE(FindFragment(lines, {" 40", "0", " 40", "0", " 40", "0", " 40", "0",   " 40", "1",
                                   " 40", "1", " 40", "1", " 40", "1", " 10", "300", " 20", "600"}),
              0);
    // The skip waits until here so that the text checks above also run without ezdxf.
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    ASSERT_EQ(report.polylineVertices.size(), 1u);
    // 16 segments have 17 vertices.
    EXPECT_EQ(report.polylineVertices[0], 17);
    const EzdxfReport spline = ReadWithEzdxf(dir / "spline.dxf", dir.Path().string());
    EXPECT_EQ(spline.errors, 0) << spline.raw;
    EXPECT_EQ(spline.modelCounts.at("SPLINE"), 1);
}

} // namespace
