// The raster, colour, vector and export-scale keywords of a command file reach the real commands:
// one command file per family, its output read back by tools that are not ours (tiffinfo,
// ImageMagick, ezdxf).
#include "automation_fixture.h"

#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_record.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/dialog.h"
#include "shell/app/command_families.h"
#include "shell/app/command_ids.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class OperationKeywords : public AutomationTest {
  protected:
    void SetUp() override {
        AutomationTest::SetUp();
        RegisterAllCommandFamilies();
        Shell.CommandFileRunning = 0;
    }

    // A 1-bit sheet of white paper with a 10 x 5 black block at its top left and one black speck.
    void WriteSheet(const std::string& path) {
        OpenPatternRaster(40, 20, 1, path);
        for (int y = 0; y < 20; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int i = 0; i < WorkingRaster.RasterStride; ++i)
                row[i] = 0xFF;
            if (y < 5) {
                row[0] = 0x00;                      // x 0..7
                row[1] = 0x3F;                      // x 8, 9
            }
        }
        WorkingRaster.RasterBits[15 * WorkingRaster.RasterStride + 3] &= uint8_t(~0x02); // (30, 15)
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 300;
        ASSERT_EQ(morvanta::test::SaveAndCloseRaster(path, platform::system::FileNamePart(path)), 0);
    }

    static std::string Magick(const std::string& file, const std::string& format) {
        std::string out;
        if (morvanta::test::RunTool({"/usr/bin/convert", file, "-format", format, "info:"}, &out) != 0) return "?";
        return out;
    }
    static bool HaveTool(const char* path) { return fs::exists(path); }
    static bool HaveEzdxf() { return morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0; }
};

TEST_F(OperationKeywords, RasterEffectsCleanTurnScaleAndNegateTheSheet) {
    if (!HaveTool("/usr/bin/tiffinfo") || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "no tiffinfo or ImageMagick";
    const std::string sheet = work_ / "sheet.bmp";
    WriteSheet(sheet);
    ASSERT_EQ(Magick(sheet, "%[fx:mean*800]"), "749"); // 50 + 1 black pixels of 800
    const std::string text = "LOADRASTER\n" + sheet +
                             "\nREMOVESPECKLES\n4\nNEGATE\nMIRRORVERT\nROTATE\n90\nSCALENEAREST\n2 2\n"
                             "ROTATE\n0\nAUTODESKEW\nTHICKENPIXELS\n9\nSAVERASTERTIF\n";
    EXPECT_EQ(Run(text), CommandFileCompleted);
    const std::string tif = work_ / "sheet.tif";
    std::string info;
    ASSERT_EQ(morvanta::test::RunTool({"/usr/bin/tiffinfo", tif}, &info), 0) << info;
    EXPECT_NE(info.find("Image Width: 40 Image Length: 80"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    // The speck went before the negation: the block alone is paper now, 10 x 20 after the turn
    // and the doubling, at the top left after the vertical mirror and the clockwise turn.
    EXPECT_EQ(Magick(tif, "%[fx:mean*3200]"), "200");
    EXPECT_EQ(Magick(tif, "%[fx:p{2,2}]"), "1");
    EXPECT_EQ(Magick(tif, "%[fx:p{9,19}]"), "1");
    EXPECT_EQ(Magick(tif, "%[fx:p{10,19}]"), "0");
    EXPECT_EQ(Magick(tif, "%[fx:p{30,60}]"), "0");
}

TEST_F(OperationKeywords, ColourKeywordsMarkLayersWhitenAndReduceTheDepth) {
    if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "no ImageMagick";
    // An 8-bit sheet: paper (255), a near-white stain (entry 7, 235 grey) and dark ink (entry 3).
    const std::string path = work_ / "colours.bmp";
    OpenPatternRaster(24, 10, 8, path);
    auto& colours = WorkingRaster.BitMapInfo.bmiColors;
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    colours[7] = {235, 235, 235, 0};
    colours[3] = {20, 20, 20, 0};
    for (int y = 0; y < 10; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int x = 0; x < 24; ++x)
            row[x] = x < 6 ? 3 : (x < 12 ? 7 : 255);
    }
    ASSERT_EQ(morvanta::test::SaveAndCloseRaster(path, "colours.bmp"), 0);

    EXPECT_EQ(Run("LOADRASTER\n" + path + "\nCOLORLAYERSON\n"), CommandFileCompleted);
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 1);
    // The reader may renumber the table: the layers are the entries the ink and the stain use.
    const int ink = WorkingRaster.RasterBits[0];
    const int stain = WorkingRaster.RasterBits[8];
    ASSERT_EQ(WorkingRaster.RasterBits[20], 255);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(RunDriver.ColourLayerTable[size_t(v)], v == ink || v == stain ? -1 : 0) << v; // 255 never
    EXPECT_EQ(Run("COLORSEPARATIONOFF\n"), CommandFileCompleted);
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 0);
    EXPECT_EQ(RunDriver.ColourLayerTable[size_t(ink)], -1); // the layers stay chosen

    // 10 %: every colour at 230 and above joins the paper; the table keeps its colours.
    EXPECT_EQ(Run("FORCETOWHITE\n10\nSAVEASRASTER\n" + work_ / "white.bmp" + "\n"), CommandFileCompleted);
    // The stain is paper now; the ink (60 pixels of grey 20) is left: 180 + 60 x 20 / 255.
    EXPECT_EQ(Magick(work_ / "white.bmp", "%[fx:mean*240]"), "184.706");
    EXPECT_EQ(Run("REDUCECOLORDEPTH1BIT\nSAVEASRASTER\n" + work_ / "mono.bmp" + "\n"), CommandFileCompleted);
    EXPECT_EQ(Magick(work_ / "mono.bmp", "%z"), "1");
    EXPECT_EQ(Magick(work_ / "mono.bmp", "%[fx:mean*240]"), "180");
}

TEST_F(OperationKeywords, ColourLayersCountTheRowPaddingAndAOneBitSheetHasItsInk) {
    // 6 pixels a row are stored in 8 bytes: a value found only in the padding is marked as well.
    OpenPatternRaster(6, 3, 8, work_ / "padded.bmp");
    for (int y = 0; y < 3; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int i = 0; i < WorkingRaster.RasterStride; ++i)
            row[i] = i < 6 ? 255 : 9;
    }
    ASSERT_EQ(WorkingRaster.RasterStride, 8);
    EXPECT_EQ(Run("COLORLAYERSON\n"), CommandFileCompleted);
    EXPECT_EQ(RunDriver.ColourLayerTable[9], -1);
    EXPECT_EQ(RunDriver.ColourLayerTable[255], 0);
    OpenPatternRaster(16, 4, 1, work_ / "mono.bmp");
    EXPECT_EQ(Run("COLORLAYERSON\n"), CommandFileCompleted);
    EXPECT_EQ(RunDriver.ColourLayerTable[0], -1);
    EXPECT_EQ(RunDriver.ColourLayerTable[1], 0);
}

TEST_F(OperationKeywords, VectorKeywordsTurnAndScaleTheDrawingAndTheExportScaleReachesTheDxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no ezdxf";
    OpenPatternRaster(400, 400, 1, work_ / "plan.tif");
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 300;
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(AppendVectorRecord(1, 50, 200, 200, 200, 1), 0); // 150 pixels across
    Shell.VectorOpen = 1;
    // Inches at 300 dpi: a pixel is 1/300 inch, the line 0.5 inch, 1 inch once doubled, upright.
    const std::string text = "ROTATEVECTOR\n90\nSCALEVECTOR\n2 2\nMAKEPOLYLINES\nUNMAKEPOLYLINES\n"
                             "SCALESETTINGS\n1 1 300 2\nDXFVERSION\n2\nSAVEASVECTOR\n" +
                             work_ / "plan.dxf" + "\n";
    EXPECT_EQ(Run(text), CommandFileCompleted);
    EXPECT_DOUBLE_EQ(ExportScaleSettings.ScalAdjustX, 1.0 / 300);
    std::string out;
    ASSERT_EQ(morvanta::test::RunTool({"/usr/bin/python3", "-c",
                                       "import ezdxf,sys\n"
                                       "d=ezdxf.readfile(sys.argv[1])\n"
                                       "for e in d.modelspace().query('LINE'):\n"
                                       "  s,t=e.dxf.start,e.dxf.end\n"
                                       "  print('%.4f %.4f' % (abs(t.x-s.x), abs(t.y-s.y)))\n",
                                       work_ / "plan.dxf"},
                                      &out),
              0)
        << out;
    EXPECT_EQ(out, "0.0000 1.0000\n");

    // Millimetres at 300 dpi divide the pixel size by 300 / 25.4; the GeoTIFF type keeps the scale.
    EXPECT_EQ(Run("SCALESETTINGS\n0.5 0.5 300 6\n"), CommandFileCompleted);
    EXPECT_NEAR(ExportScaleSettings.ScalAdjustX, 0.5 / (300 / 25.4), 1e-12);
    EXPECT_EQ(ExportScaleSettings.MeasureType, 6);
    EXPECT_EQ(Run("SCALESETTINGS\n3 3 -1 10\n"), CommandFileCompleted);
    EXPECT_NEAR(ExportScaleSettings.ScalAdjustY, 0.5 / (300 / 25.4), 1e-12);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300); // a negative dpi leaves it
}

TEST_F(OperationKeywords, RasterizeDrawsTheDrawingIntoARasterNamedAfterIt) {
    if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "no ImageMagick";
    OpenPatternRaster(60, 40, 1, work_ / "plan.tif");
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(AppendVectorRecord(1, 5, 20, 55, 20, 1), 0);
    Shell.VectorOpen = 1;
    ASSERT_EQ(Run("DXFVERSION\n2\nSAVEASVECTOR\n" + work_ / "plan.dxf" + "\nCLOSERASTER\n"), CommandFileCompleted);
    EXPECT_EQ(Run("LOADVECTOR\n" + work_ / "plan.dxf" + "\nRASTERIZE8BIT\n"), CommandFileCompleted);
    // LOADVECTOR names the drawing by its whole path, so the raster goes beside it.
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "plan.bmp");
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    EXPECT_EQ(Run("SAVERASTER\n"), CommandFileCompleted);
    EXPECT_EQ(Magick(work_ / "plan.bmp", "%z"), "8");
    EXPECT_NE(Magick(work_ / "plan.bmp", "%[fx:minima]"), "1"); // the line is drawn
}

TEST_F(OperationKeywords, BatchByDirectoryFromTheMenuTakesWholePdfsAndPutsTheChoicesBack) {
    const std::string source = work_ / "in";
    const std::string target = work_ / "out";
    fs::create_directories(source);
    fs::create_directories(target);
    WriteSheet(source + "/sheet.bmp");
    DxfExportSettings.AttachRasterImage = 0;
    {
        // Cancelled: nothing runs and the PDF choices are back at 0.
        platform::headless::ScriptedUser user;
        user.OnDialog("BATCHDIRECTORIES")
            .Inspect([](platform::ui::WindowHandle d) {
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2793), platform::ui::BST_CHECKED);
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2795), platform::ui::BST_CHECKED);
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2794), platform::ui::BST_UNCHECKED);
            })
            .Type(1002, source)
            .Type(1003, target)
            .Press(2);
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, BatchByDirectoryCommand, &result));
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    }
    EXPECT_FALSE(fs::exists(target + "/sheet.dxf"));
    EXPECT_EQ(BatchOptions.PdfConvertAllPages + BatchOptions.PdfLoadRaster + BatchOptions.PdfLoadVectors +
                  BatchOptions.PdfVectorizeRaster,
              0);
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("BATCHDIRECTORIES").Type(1002, source).Type(1003, target).Press(1);
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, BatchByDirectoryCommand, &result));
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    }
    EXPECT_TRUE(fs::exists(target + "/sheet.dxf"));
    EXPECT_EQ(BatchOptions.PdfLoadRaster, 0);
    EXPECT_EQ(DxfExportSettings.AttachRasterImage, 0); // the user's export option is kept
}

} // namespace
