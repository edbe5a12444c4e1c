// The R14 writer's tables for an empty drawing, colour layers, text styles and the attached raster.
#include "dxf_test_support.h"

#include "recognition/text_strings/text_strings.h"

namespace {

// Checks what a save with kind 2 puts in its tables, once with no records and once with a red
// record, a string and an open raster. Each test sets the global export state, saves, searches the
// file's lines for runs of group codes and values, and then has ezdxf read the file. GTEST_SKIP
// leaves the test, so the text checks placed before it count even where ezdxf is not installed.
class R14TablesTest : public DxfWriterFixture {};

TEST_F(R14TablesTest, AnEmptyDrawingHasTheFixedTablesOnly) {
    DxfExportSettings.CadColor0ToColor7 = 1;
    ASSERT_EQ(Save("empty.dxf", 2), 0);
    const std::vector<std::string> lines = DxfLines(Text("empty.dxf"));
    // Layer "0" and the layer of index 0 in colour 7.
    EXPECT_GE(FindFragment(lines, {" 70", "2              ", "  0", "LAYER"}), 0);
    EXPECT_GE(FindFragment(lines, {" 2", "Layer0", " 70", " 64", " 62", " 7"}), 0);
    EXPECT_GE(FindFragment(lines, {" 2", "STANDARD"}), 0);
    EXPECT_EQ(FindFragment(lines, {" 0", "BLOCK_RECORD"}), -1);
    EXPECT_GE(FindFragment(lines, {" 2", "ENTITIES", "  0", "ENDSEC"}), 0);
    // Limits of the 1000 x 800 raster stand for the extents of an empty drawing.
    EXPECT_GE(FindFragment(lines, {" 9", "$LIMMAX", " 10", "1000", " 20", "800"}), 0);
    EXPECT_GE(FindFragment(lines, {" 9", "$EXTMAX", " 10", "1000", " 20", "800"}), 0);
    const EzdxfReport report = ReadWithEzdxf(dir / "empty.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_GE(FindFragment(lines, {"  9", "$ACADVER", "  1", "AC1014"}), 0);
}

TEST_F(R14TablesTest, ColourLayersUserFontsAndAnAttachedRaster) {
    VectorRecord red = MakeRecord(1, 0, 0, 10, 10);
    red.red = 255;
    AppendRecord(red);
    AppendRecord(MakeRecord(1, 0, 10, 10, 20));
    ApplicationDefaults.OcrTextFilePath = dir / "OCRTEMP.TXT";
    ASSERT_EQ(AddTextString("Plan", 12, 5, 50, 0), 0);
    DxfExportSettings.DefaultFont = 0;
    DxfExportSettings.AttachRasterImage = 1;
    // Shell is global: the raster counts as open for this save alone, and the flag goes back to 0
    // right after it.
    Shell.RasterOpen = 1;
    RasterDocumentNames.RasterFileName = dir / "scan.tif";
    RasterDocumentNames.RasterFileTitle = "scan.tif";
    ASSERT_EQ(Save("styled.dxf", 2), 0);
    Shell.RasterOpen = 0;
    const std::vector<std::string> lines = DxfLines(Text("styled.dxf"));
    // Red 255 must give a layer of its own in colour number 1, and the entity must then name that
    // layer under group 8.
    EXPECT_GE(FindFragment(lines, {" 2", "Layer1", " 70", " 64", " 62", " 1"}), 0);
    EXPECT_GE(FindFragment(lines, {" 2", "Raster", " 70", " 64", " 62", " 0"}), 0);
    EXPECT_GE(FindFragment(lines, {" 8", "Layer1"}), 0);
    EXPECT_GE(FindFragment(lines, {" 0", "IMAGE"}), 0);
    EXPECT_GE(FindFragment(lines, {" 3", "ACAD_IMAGE_DICT"}), 0);
    // The dictionary entry is the raster's name in capitals without its extension: scan.tif gives
    // SCAN.
    EXPECT_GE(FindFragment(lines, {" 3", "SCAN"}), 0);
    // The fragment covers lines style to style + 2, so style + 3 is the value of group 7, the
    // text's style name. The same name must also stand in the style table, or the text would refer
    // to nothing.
    const long style = FindFragment(lines, {"  1", "Plan", "  7"});
    ASSERT_GE(style, 0);
    EXPECT_EQ(lines[static_cast<size_t>(style + 3)], "ARIAL_Regular");
    EXPECT_GE(FindFragment(lines, {" 2", "ARIAL_Regular", " 70", " 0"}), 0);
    const EzdxfReport report = ReadWithEzdxf(dir / "styled.dxf", dir.Path().string());
    if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(report.errors, 0) << report.raw;
    EXPECT_EQ(report.modelCounts.at("IMAGE"), 1);
    EXPECT_EQ(report.modelCounts.at("TEXT"), 1);
}

} // namespace
