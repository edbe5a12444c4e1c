// The G-code writer: header and trailer, the depth passes line by line, circles, arcs, polylines
// that join, the three Bezier forms, and the types that are never cut.
#include "picture_test_support.h"

#include <algorithm>

namespace {

class GcodeWriterTest : public PictureWriterFixture {
  protected:
    // The block lines between the header (N10, N20) and the trailer.
    std::vector<std::string> Body(const std::string& name = "part.nc") {
        EXPECT_EQ(Save(name), 0);
        std::vector<std::string> lines = SplitLines(Text(name));
        EXPECT_GE(lines.size(), 7u);
        if (lines.size() < 7) return {};
        return {lines.begin() + 5, lines.end() - 2};
    }
};

TEST_F(GcodeWriterTest, EmptyDrawingGivesHeaderAndTrailerWithCrLf) {
    ASSERT_EQ(Save("empty.nc"), 0);
    const std::string text = Text("empty.nc");
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "%");
    EXPECT_EQ(lines[1], "(--- G-CODE file produced from Morvanta ---)");
    EXPECT_EQ(lines[2].rfind("(--- Date: ", 0), 0u);
    EXPECT_EQ(lines[2].size(), std::string("(--- Date: 12/16/26 ---)").size());
    EXPECT_EQ(lines[3], "N10 G92 X 0 Y 0 Z 1.58");
    EXPECT_EQ(lines[4], "N20 G90");
    EXPECT_EQ(lines[5], "N30 G00 Z 1.59");
    EXPECT_EQ(lines[6], "%");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
}

TEST_F(GcodeWriterTest, LineInTwoPassesLineByLine) {
    Add(kVectorLine, 10, 100, 110, 100);
    const std::vector<std::string> expected = {
        "(--- Line Object ---)",     "N30 G00 Z 1.59",
        "N40 G00 X 10 Y 700",        "N50 G01 Z -0.25",
        "N60 G01 X 110 Y 700 Z -0.25", "N70 G00 Z 1.59",
        "N80 G00 X 10 Y 700",        "N90 G01 Z -0.5",
        "N100 G01 X 10 Y 700 Z -0.5", "N110 G01 X 110 Y 700 Z -0.5",
    };
    EXPECT_EQ(Body(), expected);
    EXPECT_EQ(SplitLines(Text("part.nc")).end()[-2], "N120 G00 Z 1.59");
}

TEST_F(GcodeWriterTest, PassDepthsFollowTheSettings) {
    struct Case {
        double zMax, zLimit, entityZ;
        std::vector<std::string> plunges;
    };
    const Case cases[] = {
        {0.5, 0.25, 0.0, {"Z -0.25", "Z -0.5"}},
        {0.6, 0.25, 0.0, {"Z -0.25", "Z -0.5", "Z -0.6"}},
        {0.25, 0.25, 0.0, {"Z -0.25"}},
        {0.0, 0.25, 0.3, {"Z -0.25", "Z -0.3"}}, // the entity's own depth
        {0.0, 0.25, 0.0, {}},                    // no depth: only the comment
        {0.4, 0.0, 0.0, {"Z -0.4"}},             // no step: the whole depth at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zMax << " " << c.zLimit << " " << c.entityZ);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        CncExportSettings.ZMaxForPasses = c.zMax;
        CncExportSettings.ZLimitPerPass = c.zLimit;
        VectorRecord r = MakeRecord(kVectorLine, 0, 0, 50, 0);
        r.z1 = c.entityZ;
        AppendRecord(r);
        std::vector<std::string> plunges;
        for (const std::string& line : Body())
            if (line.find(" G01 Z ") != std::string::npos) plunges.push_back(line.substr(line.find("Z ")));
        EXPECT_EQ(plunges, c.plunges);
    }
}

TEST_F(GcodeWriterTest, CircleIsCutFromItsTopClockwiseUnlessAntiClockwise) {
    Add(kVectorCircle, 100, 100, 140, 140);
    const std::vector<std::string> expected = {
        "(--- Circle Object ---)",     "N30 G00 Z 1.59",           "N40 G00 X 120 Y 700",
        "N50 G01 Z -0.25",             "N60 G01 X 120 Y 700 Z -0.25", "N70 G02 X 120 Y 700 I 0 J -20",
        "N80 G01 X 120 Y 700 Z -0.5", "N90 G02 X 120 Y 700 I 0 J -20",
    };
    EXPECT_EQ(Body(), expected);
    CncExportSettings.CncArcRotation = -1;
    const std::vector<std::string> body = Body();
    ASSERT_EQ(body.size(), expected.size());
    EXPECT_EQ(body[5], "N70 G03 X 120 Y 700 I 0 J -20");
}

TEST_F(GcodeWriterTest, ArcRunsTheWayItTurnsWithItsCentreOffsets) {
    CncExportSettings.ZMaxForPasses = 0.25;
    // Centre (100, 100), radius 10, a quarter from (110, 100) up to (100, 90) on screen: with y
    // upwards that is counter-clockwise, G03.
    Add(kVectorArc, 100, 100, 10, 0, 1);
    Add(kVectorArc, 110, 100, 100, 90, 2);
    std::vector<std::string> expected = {
        "(--- Arc Object ---)",         "N30 G00 Z 1.59", "N40 G00 X 110 Y 700", "N50 G01 Z -0.25",
        "N60 G01 X 110 Y 700Z -0.25", "N70 G03 X 100 Y 710 I -10 J 0",
    };
    EXPECT_EQ(Body(), expected);
    // Clockwise asked for: the same arc cut from its end to its start.
    CncExportSettings.CncArcRotation = 1;
    expected[2] = "N40 G00 X 100 Y 710";
    expected[4] = "N60 G01 X 100 Y 710Z -0.25";
    expected[5] = "N70 G02 X 110 Y 700 I 0 J -10";
    EXPECT_EQ(Body(), expected);
}

TEST_F(GcodeWriterTest, PolylineMembersThatMeetAreCutWithoutRetract) {
    CncExportSettings.ZMaxForPasses = 0.25;
    Add(kVectorPolyline, 0, 0, 10, 0, 1);
    Add(kVectorPolyline, 10, 0, 10, 10, 2);
    Add(kVectorPolyline, 10, 10, 10, 10, 2); // zero length: skipped
    Add(kVectorPolyline, 10, 10, 20, 10, 1); // starts where the last one ended
    const std::vector<std::string> expected = {
        "(--- Polyline Object ---)",  "N30 G00 Z 1.59",
        "N40 G00 X 0 Y 800",          "N50 G01 Z -0.25",
        "N60 G01 X 10 Y 800 Z -0.25", "N70 G01 X 10 Y 790 Z -0.25",
        "(--- Polyline Object ---)",  "N80 G01 X 20 Y 790 Z -0.25",
    };
    EXPECT_EQ(Body(), expected);
}

// The tool left the end of the first polyline for a line elsewhere: the next polyline that starts
// at that end must not be joined to it, or the cutter would drag through the work to get there.
TEST_F(GcodeWriterTest, PolylineAfterACutElsewhereStartsWithARetract) {
    CncExportSettings.ZMaxForPasses = 0.25;
    Add(kVectorPolyline, 0, 0, 10, 0, 1);
    Add(kVectorLine, 300, 300, 400, 300);
    Add(kVectorPolyline, 10, 0, 20, 0, 1);
    const std::vector<std::string> body = Body();
    ASSERT_GE(body.size(), 4u);
    const std::vector<std::string> last(body.end() - 4, body.end());
    const std::vector<std::string> expected = {"N110 G00 Z 1.59", "N120 G00 X 10 Y 800", "N130 G01 Z -0.25",
                                               "N140 G01 X 20 Y 800 Z -0.25"};
    EXPECT_EQ(last, expected);
}

TEST_F(GcodeWriterTest, TypesWithoutACutAreLeftOut) {
    for (int16_t type : {kVectorDashLine, kVectorDotLine, kVectorDashDotLine, kVectorHatchLine, kVectorArrowLine1,
                         kVectorArrowLine3, kVectorPolygonTemplate, kVectorFrameLine})
        Add(type, 10, 10, 200, 200);
    Add(-kVectorLine, 10, 10, 200, 200); // deleted
    Add(kVectorLine, 30, 30, 30, 30);    // no length
    EXPECT_TRUE(Body().empty());
}

TEST_F(GcodeWriterTest, BezierAsSplineWritesG05WithTheEndOffsets) {
    CncExportSettings.ZMaxForPasses = 0.25;
    CncExportSettings.CncBezierToPolylines = 0;
    Add(kVectorBezier, 0, 0, 10, 0, 1);
    Add(kVectorBezier, 20, 10, 30, 10, 2);
    const std::vector<std::string> expected = {
        "(--- Bezier as Cubic Spline Object ---)", "N30 G00 Z 1.59", "N40 G00 X 0 Y 800",
        "N50 G05 I -10 J 0 P 10 Q 0 X 30 Y 790 Z -0.25"};
    EXPECT_EQ(Body(), expected);
}

TEST_F(GcodeWriterTest, BezierAsPolylineCutsEveryChord) {
    CncExportSettings.ZMaxForPasses = 0.25;
    CncExportSettings.CncBezierSegments = 8;
    Add(kVectorBezier, 0, 0, 10, 40, 1);
    Add(kVectorBezier, 50, 40, 60, 0, 2);
    const std::vector<std::string> body = Body();
    ASSERT_EQ(body.size(), 1u + 8 * 4);
    EXPECT_EQ(body[0], "(--- Bezier as Polyline Object ---)");
    EXPECT_EQ(body[2], "N40 G00 X 0 Y 800");
    EXPECT_EQ(body.back().substr(body.back().find(" G01")), " G01 X 60 Y 800 Z -0.25");
}

TEST_F(GcodeWriterTest, CircularBezierBecomesOneMergedArc) {
    CncExportSettings.ZMaxForPasses = 0.25;
    CncExportSettings.CncBezierToPolylines = 0;
    CncExportSettings.CncBezierToArcs = 1;
    // A quarter circle about (100, 100) of radius 50 (the usual four-point approximation).
    const double k = 50 * 0.5522847498;
    Add(kVectorBezier, 150, 100, 150, 100 - k, 1);
    Add(kVectorBezier, 100 + k, 50, 100, 50, 2);
    const std::vector<std::string> body = Body();
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(body[0], "(--- Beziers as Arcs Object ---)");
    EXPECT_EQ(body[2], "N40 G00 X 150 Y 700");
    // Counter-clockwise with y upwards, ending at the curve's end, about the circle's centre.
    EXPECT_EQ(body[4].substr(0, 22), "N60 G03 X 100 Y 750 I ");
    double i = 0, j = 0;
    ASSERT_EQ(std::sscanf(body[4].c_str(), "N60 G03 X 100 Y 750 I %lf J %lf", &i, &j), 2);
    EXPECT_NEAR(i, -50, 0.1);
    EXPECT_NEAR(j, 0, 0.1);
}

TEST_F(GcodeWriterTest, EveryCncExtensionWritesTheProgramAtomically) {
    Add(kVectorLine, 10, 100, 110, 100);
    for (const char* name : {"a.nc", "b.cnc", "c.tap"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Save(name), 0);
        EXPECT_EQ(SplitLines(Text(name))[1], "(--- G-CODE file produced from Morvanta ---)");
    }
    // A folder that does not exist: nothing is written and the failure is told.
    EXPECT_EQ(Save("missing/d.nc"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    EXPECT_FALSE(platform::ui::MessageBoxLog().empty());
}

} // namespace
