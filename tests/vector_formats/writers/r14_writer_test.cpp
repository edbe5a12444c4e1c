// The R14 DXF writer: the template frame, header lines, tables and the entities of each kind, read
// back by ezdxf.
#include "dxf_test_support.h"

#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_writers.h"

#include <cmath>
#include <iostream>

namespace {

using Fragment = std::vector<std::string>;

// Appends hand-made records, saves them and checks the result twice: as exact lines of text, then
// as the entities ezdxf counts and measures. Records have their y downwards and the file has it
// upwards, so on the fixture's raster of height 800 a record's y comes out as 800 - y. Entities of
// several records depend on the order of appending: the record with part 1 starts one and those
// with part 2 carry it on. The ezdxf step comes last, as the skip ends the test where it is not
// installed.
class R14WriterTest : public DxfWriterFixture {};

TEST_F(R14WriterTest, HeaderCommentsOpenTheFileAndOneLineIsWrittenAsTheFragmentSays) {
    ExportScaleSettings.ScalePixelX = 2.5;
    Append(1, 10, 20, 110, 20);
    ASSERT_EQ(Save("one.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("one.dxf"));
    ASSERT_GT(lines.size(), 44u);
    EXPECT_EQ(lines[0], " 999");
    // The date changes from run to run, so only the start of the line is compared: rfind from
    // position 0 can match nowhere else.
    EXPECT_EQ(lines[1].rfind("MORVANTA Date : ", 0), 0u);
    EXPECT_EQ(lines[3], "MORVANTA ScalePixelX : 2.5");
    EXPECT_EQ(lines[13], "MORVANTA DotsPerInch : 300");
    EXPECT_EQ(lines[43], "MORVANTA ToDrawUType : 0");
    EXPECT_EQ(lines[44], "  0");
    EXPECT_EQ(lines[45], "SECTION");
    const long at = FindFragment(lines, {" 0", "LINE", " 5"});
    ASSERT_GE(at, 0);
    const Fragment line = {"100", "AcDbEntity", " 8",  "Layer0", " 62", "0",   " 420", "0",
                           "100", "AcDbLine",   " 39", "0",      " 10", "10",  " 20",  "780",
                           " 30", "0",          " 11", "110",    " 21", "780", " 31",  "0"};
    // Lines at to at + 2 are the fragment and at + 3 is the handle, which is left unchecked.
    // Searching from at + 4 and expecting at + 4 back proves that the body follows at once, not
    // somewhere later. The y of 20 is written as 800 - 20 = 780.
    EXPECT_EQ(FindFragment(lines, line, static_cast<size_t>(at + 4)), at + 4);
    // The seed placeholder holds the next free handle, right-aligned in eight characters.
    const long seed = FindFragment(lines, {"$HANDSEED", "  5"});
    ASSERT_GE(seed, 0);
    EXPECT_EQ(lines[static_cast<size_t>(seed + 2)].size(), 8u);
    EXPECT_EQ(lines[static_cast<size_t>(seed + 2)].find_first_not_of(' '), 6u); // two hex digits
    EXPECT_EQ(lines.back(), "EOF");
}

TEST_F(R14WriterTest, ArcCircleAndPolylineFragments) {
    // ARC: centre (100, 100), radius 50, from (150, 100) to (100, 50): a quarter.
    AppendRecord(MakeRecord(3, 100, 100, 50, 0, 1));
    AppendRecord(MakeRecord(3, 150, 100, 100, 50, 2));
    AppendRecord(MakeRecord(2, 0, 0, 10, 10));
    AppendRecord(MakeRecord(4, 0, 0, 10, 0, 1));
    AppendRecord(MakeRecord(4, 10, 0, 10, 10, 2));
    AppendRecord(MakeRecord(4, 10, 10, 0, 10, 2));
    ASSERT_EQ(Save("shapes.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("shapes.dxf"));
    // The circle's record is its box: (0, 0) to (10, 10) gives centre (5, 5), written as 5 and
    // 795, and radius 5.
    EXPECT_GE(FindFragment(
                  lines, {"100", "AcDbCircle", " 39", "0", " 10", "5", " 20", "795", " 30", "0", " 40", "5"}),
              0);
    const long arc = FindFragment(lines, {"100", "AcDbArc", " 50"});
    ASSERT_GE(arc, 0);
    // The start angle is at arc + 3 and the end angle at arc + 5, with the code of the latter
    // between them. With y turned upwards the end point (100, 50) lies straight above the centre,
    // hence 0 to 90 degrees.
    EXPECT_NEAR(std::stod(lines[static_cast<size_t>(arc + 3)]), 0.0, 1e-9);
    EXPECT_NEAR(std::stod(lines[static_cast<size_t>(arc + 5)]), 90.0, 1e-9);
    // An ARC keeps its centre and radius under AcDbCircle too; the centre (100, 700) tells it from
    // the circle above. The fragment is eleven lines long, so the radius is at centre + 11.
    const long centre =
        FindFragment(lines, {"100", "AcDbCircle", " 39", "0", " 10", "100", " 20", "700", " 30", "0", " 40"});
    ASSERT_GE(centre, 0);
    EXPECT_NEAR(std::stod(lines[static_cast<size_t>(centre + 11)]), 50.0, 1e-9);
    // Three joined segments have four vertices; the count is padded with blanks on the right,
    // which the comparison includes.
    EXPECT_GE(FindFragment(lines, {"100", "AcDbPolyline", " 39", "0",   " 90", "4              ",
                                   " 70", " 0",           " 43", "0.0", " 10", "0",
                                   " 20", "800",          " 30", "0",   " 10", "10",
                                   " 20", "800"}),
              0);
    if (HasFailure()) std::cout << Text("shapes.dxf");
    const EzdxfReport report = ReadWithEzdxf(dir / "shapes.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_EQ(report.modelCounts.at("ARC"), 1);
    EXPECT_EQ(report.modelCounts.at("CIRCLE"), 1);
    EXPECT_EQ(report.modelCounts.at("LWPOLYLINE"), 1);
}

TEST_F(R14WriterTest, EveryKindOfEntityReadsBackWithoutErrors) {
    for (int i = 0; i < 20; ++i)
        Append(1, i, 2 * i, 100 + i, 50);
    AppendRecord(MakeRecord(1, 5, 5, 5, 5)); // zero length: left out
    VectorRecord arrow = MakeRecord(7, 10, 10, 200, 10);
    arrow.groupId = 1;
    AppendRecord(arrow);
    // The three strokes share group 2 and come out as one INSERT; the arrow gives the other of the
    // two expected below.
    for (int i = 0; i < 3; ++i) {
        VectorRecord hatch = MakeRecord(12, 0, 100 + 10 * i, 50, 150 + 10 * i);
        hatch.groupId = 2;
        AppendRecord(hatch);
    }
    VectorRecord dash = MakeRecord(10, 0, 300, 100, 300);
    dash.dashCount = 2, dash.dashValues[0] = 12, dash.dashValues[1] = 6;
    AppendRecord(dash);
    AppendRecord(MakeRecord(11, 0, 310, 100, 310));
    AppendRecord(MakeRecord(5, 40, 40, 40, 40));
    AppendRecord(MakeRecord(22, 300, 300, 320, 320));
    VectorRecord solid = MakeRecord(26, 400, 400, 500, 400, 1);
    AppendRecord(solid);
    AppendRecord(MakeRecord(26, 500, 400, 500, 500, 2));
    AppendRecord(MakeRecord(26, 500, 500, 400, 500, 2));
    AppendRecord(MakeRecord(26, 400, 500, 400, 400, 2));
    // Two records carry the four control points of one curve: (0, 0), (10, 30), (40, 30) and (50,
    // 0).
    AppendRecord(MakeRecord(6, 0, 0, 10, 30, 1));
    AppendRecord(MakeRecord(6, 40, 30, 50, 0, 2));
    // Two curve pieces of two records each, meeting at (50, 600), must come out as a single
    // SPLINE.
    VectorRecord pb = MakeRecord(27, 0, 600, 10, 630, 1);
    pb.polyPieces = 1;
    AppendRecord(pb);
    AppendRecord(MakeRecord(27, 40, 630, 50, 600, 2));
    AppendRecord(MakeRecord(27, 50, 600, 60, 570, 1));
    AppendRecord(MakeRecord(27, 90, 570, 100, 600, 2));
    // A record of type -1 must leave no entity, or the LINE count below would not stay at 22.
    VectorRecord deleted = MakeRecord(-1, 1, 1, 2, 2);
    AppendRecord(deleted);
    ASSERT_EQ(Save("all.dxf", 2), 0);
    const EzdxfReport report = ReadWithEzdxf(dir / "all.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_EQ(report.modelCounts.at("LINE"), 22); // 20 lines and two dash lines
    EXPECT_EQ(report.modelCounts.at("INSERT"), 2);
    EXPECT_EQ(report.modelCounts.at("HATCH"), 2);
    EXPECT_EQ(report.modelCounts.at("SPLINE"), 2);
    EXPECT_EQ(report.modelCounts.at("POINT"), 1);
    ASSERT_GE(report.lines.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        // Lines are read back in the order appended: for i = 3 the record (3, 6)-(103, 50) gives
        // 3, 794, 103, 750.
        const std::vector<double>& l = report.lines[static_cast<size_t>(i)];
        EXPECT_DOUBLE_EQ(l[0], i);
        EXPECT_DOUBLE_EQ(l[1], 800 - 2 * i);
        EXPECT_DOUBLE_EQ(l[2], 100 + i);
        EXPECT_DOUBLE_EQ(l[3], 750);
    }
}

TEST_F(R14WriterTest, HatchBoundariesAreClosedAndPolylineArcsCarryBulges) {
    const double square[4][2] = {{400, 400}, {500, 400}, {500, 500}, {400, 500}};
    // The modulo closes the square: for i = 3 the edge runs from (400, 500) back to (400, 400).
    for (int i = 0; i < 4; ++i)
        AppendRecord(MakeRecord(26, square[i][0], square[i][1], square[(i + 1) % 4][0],
                                square[(i + 1) % 4][1], i == 0 ? 1 : 2));
    AppendRecord(MakeRecord(22, 0, 0, 20, 20));
    AppendRecord(MakeRecord(4, 0, 0, 10, 0, 1));
    // The 1 in y2 sets this arc apart from the lone one in the test above, which has 0 there. It
    // joins the polyline around it, whose vertices are (0, 0), (10, 0), (30, 0) and (40, 0).
    AppendRecord(MakeRecord(3, 20, 0, 10, 1, 1)); // arc piece: centre (20, 0), radius 10
    AppendRecord(MakeRecord(3, 10, 0, 30, 0, 2));
    AppendRecord(MakeRecord(4, 30, 0, 40, 0, 2));
    ASSERT_EQ(Save("hatch.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("hatch.dxf"));
    // The square: one path of four edges, the last back to the first point.
    const long square4 = FindFragment(lines, {" 91", "1", " 92", " 0", " 93", "4"});
    ASSERT_GE(square4, 0);
    EXPECT_EQ(FindFragment(lines, {" 11", "400", " 21", "400"}, static_cast<size_t>(square4)) >= 0, true);
    // The solid circle: a hundred edges, closed.
    EXPECT_GE(FindFragment(lines, {" 91", " 1", " 92", " 0", " 93", "100"}), 0);
    const long poly = FindFragment(lines, {"100", "AcDbPolyline"});
    ASSERT_GE(poly, 0);
    EXPECT_EQ(lines[static_cast<size_t>(poly + 5)], "4              ");
    const long bulge = FindFragment(lines, {" 10", "10", " 20", "800", " 30", "0", " 42"});
    ASSERT_GE(bulge, 0);
    // A bulge is the tangent of a quarter of the sweep: the half circle from (10, 0) to (30, 0)
    // gives tan 45 = 1. The absolute value leaves the turning direction unchecked.
    EXPECT_NEAR(std::fabs(std::stod(lines[static_cast<size_t>(bulge + 7)])), 1.0, 1e-12);
    const EzdxfReport report = ReadWithEzdxf(dir / "hatch.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_EQ(report.modelCounts.at("HATCH"), 2);
    ASSERT_EQ(report.polylineVertices.size(), 1u);
    EXPECT_EQ(report.polylineVertices[0], 4);
}

} // namespace
