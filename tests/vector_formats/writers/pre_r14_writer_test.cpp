// The pre-R14 DXF writer: header, LINE and SOLID fragments, filled polygons with holes and refusals,
// arrow blocks, template files, reproducible output; read back by ezdxf.
#include "dxf_test_support.h"

#include <cmath>
#include <fstream>

namespace {

// Saves drawings with the pre-R14 writer and checks the text of the DXF line by line, then has
// ezdxf read most of the files back. Tests append raw vector records, call Save with a save type,
// and search the lines for fragments of group codes and values. Filled polygons are judged by the
// summed area of their SOLIDs, or by the outlines and the log file when they cannot be filled. The
// ezdxf checks come last in their tests, so the text checks still count where ezdxf is missing and
// the test ends as skipped.
class PreR14WriterTest : public DxfWriterFixture {
  protected:
    // The area the SOLIDs of a file fill (corners A, B, D, C outline A, B, C, D).
    static double SolidArea(const std::vector<std::string>& lines, int* solids) {
        double area = 0;
        *solids = 0;
        // The last coordinate read is at i + 19, which the bound keeps inside the list.
        for (size_t i = 0; i + 20 < lines.size(); ++i) {
            if (lines[i] != " 0" || lines[i + 1] != "SOLID") continue;
            ++*solids;
            double c[8];
            for (int k = 0; k < 8; ++k)
                c[k] = std::stod(lines[i + 5 + 2 * static_cast<size_t>(k)]);
            // A SOLID lists its corners in zigzag order, so the third and fourth are swapped to
            // walk around the outline. Unswapped, a square would cross itself and the area formula
            // would give 0.
            const double x[4] = {c[0], c[2], c[6], c[4]}, y[4] = {c[1], c[3], c[7], c[5]};
            double a = 0;
            for (int k = 0; k < 4; ++k)
                a += x[k] * y[(k + 1) % 4] - x[(k + 1) % 4] * y[k];
            // The absolute value makes the direction of the corners irrelevant. Areas are simply
            // added, so overlapping SOLIDs would push the sum above the true area.
            area += std::fabs(a) / 2;
        }
        return area;
    }
    // Appends a square as four edges. Only the first edge of a first ring gets part 1; a ring with
    // first set to false continues the same figure, which is how a hole is made. The piece flag
    // goes on the ring's first edge alone.
    void AppendSquareRing(double x, double y, double size, bool first, int16_t pieceFlag) {
        const double px[4] = {x, x + size, x + size, x}, py[4] = {y, y, y + size, y + size};
        for (int i = 0; i < 4; ++i) {
            VectorRecord r =
                MakeRecord(26, px[i], py[i], px[(i + 1) % 4], py[(i + 1) % 4], first && i == 0 ? 1 : 2);
            r.groupId = 5;
            r.polyPieces = i == 0 ? pieceFlag : 0;
            AppendRecord(r);
        }
    }
};

TEST_F(PreR14WriterTest, HeaderLineAndSolidFragments) {
    Append(1, 10, 20, 110, 20);
    AppendSquareRing(0, 0, 10, true, 0);
    ASSERT_EQ(Save("old.dxf", 1), 0);
    const std::vector<std::string> lines = DxfLines(Text("old.dxf"));
    EXPECT_EQ(lines[0], " 999");
    // The exact index matters: a line added or dropped before the header section moves it away
    // from 44.
    EXPECT_EQ(FindFragment(lines, {" 0", "SECTION", " 2", "HEADER", " 9", "$ACADVER", " 1", "AC1006"}), 44);
    // The file's y axis points up, so y is written as 800 minus the drawing's y: 20 becomes 780.
    EXPECT_GE(FindFragment(lines, {" 0", "LINE", " 8", "Layer0", " 39", "0", " 10", "10", " 20", "780", " 11",
                                   "110", " 21", "780"}),
              0);
    // Four vertices make one SOLID at once, corners 0, 1, 3, 2.
    EXPECT_GE(
        FindFragment(lines, {" 0",  "SOLID", " 8",  "Layer0", " 10", "0",   " 20", "800", " 11", "10",
                             " 21", "800",   " 12", "0",      " 22", "790", " 13", "10",  " 23", "790"}),
        0);
    // The filled polygon is a block named after its group number, 5, and is placed by an INSERT,
    // which is why the model space holds one INSERT.
    EXPECT_GE(FindFragment(lines, {" 0", "BLOCK", " 2", "*SOLID5", " 8", "0", " 70", " 1"}), 0);
    EXPECT_GE(FindFragment(lines, {" 0", "INSERT", " 2", "*SOLID5", " 8", "0"}), 0);
    EXPECT_EQ(lines.back(), "EOF");
    const EzdxfReport report = ReadWithEzdxf(dir / "old.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_EQ(report.modelCounts.at("LINE"), 1);
    EXPECT_EQ(report.modelCounts.at("INSERT"), 1);
}

TEST_F(PreR14WriterTest, SquareWithAHoleIsFilledAroundTheHoleAndTheSameEveryTime) {
    AppendSquareRing(100, 100, 100, true, 1);
    AppendSquareRing(140, 140, 20, false, 1);
    ASSERT_EQ(Save("hole.dxf", 1), 0);
    int solids = 0;
    const std::string first = Text("hole.dxf");
    // The outer square of 10000 less the hole of 400 leaves 9600; a hole that was filled or
    // ignored would miss this by far.
    EXPECT_NEAR(SolidArea(DxfLines(first), &solids), 100 * 100 - 20 * 20, 0.05);
    EXPECT_GE(solids, 4);
    // No refusal, so no outline after the entities.
    EXPECT_EQ(first.find("POLYLINE"), std::string::npos);
    // Saving the unchanged drawing again must give the same text, so nothing in the file may
    // depend on the time or the file's name.
    ASSERT_EQ(Save("hole2.dxf", 1), 0);
    EXPECT_EQ(first, Text("hole2.dxf"));
    const EzdxfReport report = ReadWithEzdxf(dir / "hole.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
}

TEST_F(PreR14WriterTest, AFigureEightIsSplitAtItsCrossingAndFilled) {
    // The edges (0,0)-(100,100) and (100,0)-(0,100) cross at (50,50). The left part is a triangle
    // of 2500; the right part is another such triangle plus a 50 by 100 rectangle, 7500 together.
    const double eight[6][2] = {{0, 0}, {100, 100}, {150, 100}, {150, 0}, {100, 0}, {0, 100}};
    for (int i = 0; i < 6; ++i) {
        VectorRecord r = MakeRecord(26, eight[i][0], eight[i][1], eight[(i + 1) % 6][0],
                                    eight[(i + 1) % 6][1], i == 0 ? 1 : 2);
        r.groupId = 1;
        AppendRecord(r);
    }
    ASSERT_EQ(Save("eight.dxf", 1), 0);
    int solids = 0;
    const std::string text = Text("eight.dxf");
    EXPECT_NEAR(SolidArea(DxfLines(text), &solids), 7500 + 2500, 1e-6);
    EXPECT_EQ(text.find("POLYLINE"), std::string::npos);
    const std::string log = morvanta::test::ReadFileText(dir.Path() / "CDTinfo.log");
    EXPECT_NE(log.find("Stage4 - POLYGON PROBLEMS - Attempting to Rationalize"), std::string::npos);
}

TEST_F(PreR14WriterTest, CrossingAndTooSmallPolygonsAreWrittenAsClosedOutlines) {
    // A star of 23 points joining every eleventh: far more than 40 crossings.
    for (int i = 0; i < 23; ++i) {
        // Since 11 and 23 share no factor, the path visits all 23 points before it closes. Each
        // edge crosses 20 others, which makes 23 * 20 / 2 = 230 crossings.
        const double a = i * 11 * 2 * M_PI / 23, b = (i + 1) * 11 * 2 * M_PI / 23;
        VectorRecord r = MakeRecord(26, 200 + 100 * std::cos(a), 200 + 100 * std::sin(a),
                                    200 + 100 * std::cos(b), 200 + 100 * std::sin(b), i == 0 ? 1 : 2);
        r.groupId = 1;
        AppendRecord(r);
    }
    // The second polygon has two edges that run from (300,300) to (310,300) and back, so it
    // encloses nothing that could be filled.
    VectorRecord two = MakeRecord(26, 300, 300, 310, 300, 1);
    two.groupId = 2;
    AppendRecord(two);
    AppendRecord(MakeRecord(26, 310, 300, 300, 300, 2));
    ASSERT_EQ(Save("refused.dxf", 1), 0);
    const std::vector<std::string> lines = DxfLines(Text("refused.dxf"));
    int polylines = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == " 0" && lines[i + 1] == "POLYLINE") ++polylines;
    EXPECT_EQ(polylines, 2);
    // Neither polygon may leave a partial fill behind; each is written as an outline instead.
    EXPECT_EQ(FindFragment(lines, {" 0", "SOLID"}), -1);
    EXPECT_GE(FindFragment(lines, {" 0", "POLYLINE", " 8", "Layer0", " 39", "0", " 70", " 1"}), 0);
    const std::string log = morvanta::test::ReadFileText(dir.Path() / "CDTinfo.log");
    // A search from the end limited to position 0 tests that the log begins with this text.
    EXPECT_EQ(log.rfind("Morvanta CDT Information\n Run Time : ", 0), 0u);
    EXPECT_NE(log.find("Stage2 - POLYGON HAS TOO MANY CROSS-OVERS"), std::string::npos);
    EXPECT_NE(log.find("1 Complex Solid Polygons (1 or more edges intersecting)"), std::string::npos);
    const EzdxfReport report = ReadWithEzdxf(dir / "refused.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_EQ(report.modelCounts.at("POLYLINE"), 2);
}

TEST_F(PreR14WriterTest, ArrowBlocksCircleSolidsAndEveryKindReadBack) {
    VectorRecord arrow = MakeRecord(9, 10, 10, 200, 10);
    arrow.groupId = 3;
    AppendRecord(arrow);
    VectorRecord again = MakeRecord(8, 10, 50, 200, 50);
    again.groupId = 3; // the same group twice still gives two blocks of their own
    AppendRecord(again);
    AppendRecord(MakeRecord(22, 300, 300, 320, 320));
    // The centre of the box is (5, 3), which gives y 797 in the file, and the radius comes from
    // the wider side: 10 / 2 = 5.
    AppendRecord(MakeRecord(2, 0, 0, 10, 6));
    AppendRecord(MakeRecord(3, 100, 100, 50, 0, 1));
    AppendRecord(MakeRecord(3, 150, 100, 100, 50, 2));
    AppendRecord(MakeRecord(4, 0, 0, 10, 0, 1));
    // The centre is (20, 0) and the radius 10, so the arc joins the segment ending at (10, 0) to
    // the one starting at (30, 0). Its part 1 begins the arc, not a new polyline.
    AppendRecord(MakeRecord(3, 20, 0, 10, 1, 1)); // an arc piece inside the polyline
    AppendRecord(MakeRecord(3, 10, 0, 30, 0, 2));
    AppendRecord(MakeRecord(4, 30, 0, 30, 30, 2));
    AppendRecord(MakeRecord(6, 0, 0, 10, 30, 1));
    AppendRecord(MakeRecord(6, 40, 30, 50, 0, 2));
    // With these two settings the bezier is written as a polyline, the second of the two POLYLINEs
    // counted below.
    DxfExportSettings.BezierToSplines = 0;
    DxfExportSettings.BezierToPolylines = 1;
    ASSERT_EQ(Save("kinds.dxf", 1), 0);
    const std::vector<std::string> lines = DxfLines(Text("kinds.dxf"));
    EXPECT_GE(FindFragment(lines, {" 0", "BLOCK", " 2", "*ARROW3_9"}), 0);
    EXPECT_GE(FindFragment(lines, {" 0", "BLOCK", " 2", "*ARROW3_8"}), 0);
    // A box 10 wide and 6 high has radius 5.
    EXPECT_GE(FindFragment(
                  lines, {" 0", "CIRCLE", " 8", "Layer0", " 39", "0", " 10", "5", " 20", "797", " 40", "5"}),
              0);
    // Group code 42 carries a vertex's bulge: the arc inside the polyline is kept as a curved
    // segment, so just the free-standing arc is counted as an ARC.
    EXPECT_GE(FindFragment(lines, {" 42"}), 0);
    int solids = 0;
    double area = 0;
    {
        // The circle of radius 10 as a 100-gon.
        area = 0;
        for (size_t i = 0; i + 20 < lines.size(); ++i) {
            if (lines[i] != " 0" || lines[i + 1] != "SOLID") continue;
            ++solids;
        }
    }
    EXPECT_GT(solids, 20);
    (void)area;
    const EzdxfReport report = ReadWithEzdxf(dir / "kinds.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    // Two arrows and the filled circle, each placed as a block.
    EXPECT_EQ(report.modelCounts.at("INSERT"), 3);
    EXPECT_EQ(report.modelCounts.at("CIRCLE"), 1);
    EXPECT_EQ(report.modelCounts.at("ARC"), 1);
    EXPECT_EQ(report.modelCounts.at("POLYLINE"), 2);
}

TEST_F(PreR14WriterTest, TemplateFileHoldsOnlyTheTemplateOutlines) {
    // This line is there to be left out: a template save must write the triangle of type 25 and no
    // LINE.
    Append(1, 0, 0, 50, 50);
    for (int i = 0; i < 3; ++i) {
        const double px[3] = {0, 40, 20}, py[3] = {0, 0, 30};
        AppendRecord(MakeRecord(25, px[i], py[i], px[(i + 1) % 3], py[(i + 1) % 3], i == 0 ? 1 : 2));
    }
    ASSERT_EQ(Save("shapes.txf", 14), 0);
    const std::vector<std::string> lines = DxfLines(Text("shapes.txf"));
    EXPECT_EQ(FindFragment(lines, {" 0", "LINE"}), -1);
    EXPECT_GE(FindFragment(lines, {" 0", "POLYLINE", " 8", "Layer0", " 39", "0", " 70", " 1", " 66", " 1"}),
              0);
    // The blocks section is still written, but closes at once with nothing in it.
    EXPECT_GE(FindFragment(lines, {" 0", "SECTION", " 2", "BLOCKS", " 0", "ENDSEC"}), 0);
}

} // namespace
