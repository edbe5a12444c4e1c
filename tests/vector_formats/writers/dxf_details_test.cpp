// Details shared by both dialects: lineweights, arrowheads, arc bulges, dash patterns, layers,
// block names and text entities.
#include "dxf_test_support.h"

#include "recognition/text_strings/text_strings.h"
#include "vector_formats/dxf_arrowheads.h"
#include "vector_formats/dxf_common.h"

#include <cmath>
#include <iostream>

namespace {

class DxfDetailsTest : public DxfWriterFixture {};

TEST(DxfLineweight, LargestBecomes106AndHalvesRoundAsTheTableSays) {
    // The first argument is the largest width in the drawing, the second the width to convert.
    // Only their ratio counts: half of the largest gives 53, half of 106.
    EXPECT_EQ(GetDxfLineweight(2.0, 2.0), 106);
    EXPECT_EQ(GetDxfLineweight(2.0, 1.0), 53);
    EXPECT_EQ(GetDxfLineweight(10.0, 0.1), 0);
    // Results snap to the steps of a table. 14.0 of 105.5 comes out about halfway between 13 and
    // 15 and goes up; 13.9 falls just short and goes down.
    EXPECT_EQ(GetDxfLineweight(105.5, 14.0), 15);
    EXPECT_EQ(GetDxfLineweight(105.5, 13.9), 13);
    // A largest width of 0 must give 0 and not a division by zero.
    EXPECT_EQ(GetDxfLineweight(0.0, 1.0), 0);
}

TEST(DxfArcBulge, QuarterHalfAndThreeQuarterCircles) {
    // The arc runs from the second point, with growing angle, to the first.
    EXPECT_NEAR(ComputeArcBulge(0, 0, 1, 1, -1, 0, 1, 0), 1.0, 1e-12);
    // A bulge is the tangent of a quarter of the sweep: 90 degrees give tan(22.5), 270 give
    // tan(67.5). The sign follows the fourth argument.
    EXPECT_NEAR(ComputeArcBulge(0, 0, 1, -1, 0, 1, 1, 0), -std::tan(M_PI / 8), 1e-12);
    EXPECT_NEAR(ComputeArcBulge(0, 0, 1, 1, 1, 0, 0, 1), std::tan(3 * M_PI / 8), 1e-12);
    // Equal end points leave the sweep undefined, so a fixed 2.0 is expected.
    EXPECT_EQ(ComputeArcBulge(5, 5, 1, -1, 0, 0, 0, 0), 2.0);
    EXPECT_NEAR(ComputeArcBulge(0, 0, 1, -1, -1, 0, 1, 0), -1.0, 1e-12); // end points summing to 0
}

TEST_F(DxfDetailsTest, ArrowheadsAreScaledLikeTheDrawing) {
    ExportScaleSettings.ScalAdjustX = 0.5;
    ExportScaleSettings.ScalAdjustY = 2.0;
    double strokes[6][4];
    // A head is three strokes, each stored as x1, y1, x2, y2. Type 7 has one head and type 9 has
    // two, which is why the array needs six rows.
    EXPECT_EQ(ComputeArrowheadStrokes(0, 0, 100, 0, 7, 20, strokes), 3);
    EXPECT_NEAR(std::hypot(strokes[0][2] - strokes[0][0], strokes[0][3] - strokes[0][1]), 20, 1e-9);
    // The barbs stand 15 degrees off the shaft.
    EXPECT_NEAR(strokes[0][2], 20 * std::cos(M_PI / 12), 1e-9);
    EXPECT_EQ(ComputeArrowheadStrokes(0, 0, 100, 0, 9, 20, strokes), 6);
    EXPECT_EQ(strokes[3][0], 100.0);
    // No strokes for a type that is not an arrow, and none for an arrow without length, which has
    // no direction.
    EXPECT_EQ(ComputeArrowheadStrokes(0, 0, 100, 0, 12, 20, strokes), 0);
    EXPECT_EQ(ComputeArrowheadStrokes(5, 5, 5, 5, 9, 20, strokes), 0);
    // A black arrow in true colour: the first head's barbs are grey, everything else black.
    VectorRecord arrow = MakeRecord(7, 0, 100, 100, 100);
    arrow.groupId = 4;
    arrow.arrowSize = 10;
    AppendRecord(arrow);
    ASSERT_EQ(Save("arrow.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("arrow.dxf"));
    std::vector<std::string> colours;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == " 420") colours.push_back(lines[i + 1]);
    // INSERT, shaft, three strokes.
    ASSERT_EQ(colours.size(), 5u);
    // Code 420 holds the colour as one RGB number: 8421504 is 0x808080, a mid grey, and 0 is
    // black.
    EXPECT_EQ(colours[0], "8421504"); // the shaft inside its block
    EXPECT_EQ(colours[1], "8421504");
    EXPECT_EQ(colours[2], "8421504");
    EXPECT_EQ(colours[3], "0");
    EXPECT_EQ(colours[4], "0"); // the INSERT
    // Heads are 10 raster pixels, scaled by the larger factor: 20 units from the tip.
    bool found = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == " 11" && std::fabs(std::stod(lines[i + 1]) - 20 * std::cos(M_PI / 12)) < 1e-9)
            found = true;
    EXPECT_TRUE(found);
    if (HasFailure()) std::cout << Text("arrow.dxf");
}

TEST_F(DxfDetailsTest, DashPatternsBecomeUserLineTypes) {
    // The first two patterns are equal and must share one line type; the third differs only in its
    // last two values.
    const int patterns[3][4] = {{12, 6, 0, 0}, {12, 6, 0, 0}, {12, 6, 2, 6}};
    for (int i = 0; i < 3; ++i) {
        VectorRecord r = MakeRecord(10, 0, 10.0 * i, 100, 10.0 * i);
        r.dashCount = i < 2 ? 2 : 4;
        for (int k = 0; k < 4; ++k)
            r.dashValues[static_cast<size_t>(k)] = patterns[i][k];
        AppendRecord(r);
    }
    ASSERT_EQ(Save("dash.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("dash.dxf"));
    const long count = FindFragment(lines, {"AcDbSymbolTable", " 70"});
    EXPECT_GE(FindFragment(lines, {"AcDbSymbolTable", " 70", "6"}), 0) << count;
    // Code 40 is the length of the whole pattern, 12 + 6 + 2 + 6 = 26, and 73 its number of
    // elements. Gaps are written as negative lengths.
    EXPECT_GE(FindFragment(lines, {"  2",    "USERDEF1", " 70",    "     0", "  3", "UserDef1", " 72",
                                   "    65", " 73",      "4",      " 40",    "26",  " 49",      "12",
                                   " 74",    "     0",   " 49",    "-6",     " 74", "     0",   " 49",
                                   "2",      " 74",      "     0", " 49",    "-6",  " 74",      "     0"}),
              0);
    EXPECT_GE(FindFragment(lines, {" 8", "UserDef0", " 62", "0", " 420", "0", "  6", "USERDEF0"}), 0);
    EXPECT_GE(FindFragment(lines, {" 8", "UserDef1"}), 0);
    VectorRecord stored;
    ASSERT_EQ(ReadVectorRecord(2), 0);
    // Record numbers start at 0, so this is the third line, which carries the second pattern,
    // index 1.
    EXPECT_EQ(VectorStore.VectorRecordBuffer.lineTypeIndex, 1);
    const EzdxfReport report = ReadWithEzdxf(dir / "dash.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
}

TEST_F(DxfDetailsTest, TypeLayersAndReappearingHatchGroupsWithDistinctBlockNames) {
    DxfExportSettings.VectorTypeLayers = DxfExportSettings.TextTypeLayers = 1;
    // Group 7 comes back after group 8. Each run becomes a block of its own, so the second one
    // needs another name, *HATCH7_2; two blocks called *HATCH7 would clash.
    for (int group : {7, 8, 7}) {
        for (int i = 0; i < 2; ++i) {
            VectorRecord h = MakeRecord(12, 0, 10.0 * i + group, 50, 10.0 * i + group + 40);
            h.groupId = group;
            AppendRecord(h);
        }
    }
    ASSERT_EQ(Save("hatch.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("hatch.dxf"));
    EXPECT_GE(FindFragment(lines, {" 2", "*HATCH7", " 70", " 1"}), 0);
    EXPECT_GE(FindFragment(lines, {" 2", "*HATCH7_2", " 70", " 1"}), 0);
    EXPECT_GE(FindFragment(lines, {" 8", "Hatch", " 62"}), 0);
    for (const char* layer : {"Line", "Circle", "Arc", "Poly", "Text", "Bezier", "Arrow", "Hatch"})
        EXPECT_GE(FindFragment(lines, {" 0", "LAYER", "  5"}), 0) << layer;
    ASSERT_EQ(Save("hatch_old.dxf", 1), 0);
    const std::vector<std::string> old = DxfLines(Text("hatch_old.dxf"));
    EXPECT_GE(FindFragment(old, {" 0", "BLOCK", " 2", "*HATCH7_2"}), 0);
    for (const char* name : {"hatch.dxf", "hatch_old.dxf"}) {
        const EzdxfReport report = ReadWithEzdxf(dir / name, dir.Path().string());
        if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
        EXPECT_EQ(report.errors, 0) << report.raw;
        // Three runs of hatch lines make three blocks and three INSERTs, although there are only
        // two group numbers.
        EXPECT_EQ(report.modelCounts.at("INSERT"), 3) << name;
    }
}

TEST_F(DxfDetailsTest, TextsKeepTheirCharactersSafe) {
    ApplicationDefaults.OcrTextFilePath = dir / "OCRTEMP.TXT";
    // In DXF text a caret starts a control character code, so a literal one is written with a
    // space after it.
    ASSERT_EQ(AddTextString("A^", 10, 5, 50, 0), 0);
    // The tab is a control character and is replaced by a question mark.
    ASSERT_EQ(AddTextString("x\ty", 10, 5, 80, 0), 0);
    ASSERT_EQ(TextStrings.TextStringLast, 1);
    for (int saveType : {1, 2}) {
        const std::string name = "text" + std::to_string(saveType) + ".dxf";
        ASSERT_EQ(Save(name, saveType), 0);
        const std::vector<std::string> lines = DxfLines(Text(name));
        EXPECT_GE(FindFragment(lines, {"  1", "A^ "}), 0) << name;
        EXPECT_GE(FindFragment(lines, {"  1", "x?y"}), 0) << name;
        const EzdxfReport report = ReadWithEzdxf(dir / name, dir.Path().string());
        if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
        EXPECT_EQ(report.errors, 0) << report.raw;
        EXPECT_EQ(report.modelCounts.at("TEXT"), 2) << name;
    }
    // A text store that cannot be read fails the save and leaves no file.
    TextStrings.TextStoreFile.reset();
    ApplicationDefaults.OcrTextFilePath = dir / "gone/OCRTEMP.TXT";
    EXPECT_EQ(Save("notext.dxf", 2), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "notext.dxf"));
}

} // namespace
