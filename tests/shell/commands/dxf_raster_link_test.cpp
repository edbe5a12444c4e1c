// A DXF's raster image link through the shell: loading the drawing opens its raster as well, and a
// later save of the drawing leaves the linked raster's file as it was.
#include "document_fixture.h"

#include "resources/command_ids.h"
#include "shell/app/state.h"
#include "tests/support/drawing_fixture.h"
#include "shell/commands/file_commands.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_save_types.h"

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

namespace {

class DxfRasterLink : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        // A main window that carries out the commands sent to it, as the program's does.
        morvanta::test::CloseShellTestWindow(window_, "DocumentTestMain");
        window_ = morvanta::test::CreateShellTestWindow(
            "DxfRasterLinkMain",
            [this](ui::WindowHandle w, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
                messages_.push_back({message, wParam, lParam});
                if (message == ui::WM_COMMAND) (void)DispatchCommand(w, int(wParam & 0xFFFF));
                return 0;
            });
        RegisterFileCommands();
    }
    void TearDown() override {
        morvanta::test::CloseShellTestWindow(window_, "DxfRasterLinkMain");
        window_ = {};
        SetDxfRasterLinkLoader(nullptr);
        DocumentFixture::TearDown();
    }

    int Run(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    int CommandsSent(int id) const {
        int n = 0;
        for (const Received& m : messages_)
            n += m.message == ui::WM_COMMAND && int(m.wParam & 0xFFFF) == id ? 1 : 0;
        return n;
    }

    // An R14 drawing of one line over a raster of width x height pixels of one drawing unit,
    // its image definition naming path.
    static std::string LinkedDxf(const std::string& path, int width, int height) {
        const std::string w = std::to_string(width), h = std::to_string(height);
        return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
               "  0\nSECTION\n  2\nENTITIES\n"
               "  0\nIMAGE\n  5\n2A\n100\nAcDbEntity\n  8\nRaster\n100\nAcDbRasterImage\n 90\n0\n"
               " 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n0.0\n 12\n0.0\n 22\n1.0\n 13\n" +
               w + "\n 23\n" + h +
               "\n340\n2B\n"
               "  0\nLINE\n  8\n0\n 10\n4\n 20\n4\n 11\n40\n 21\n4\n  0\nENDSEC\n"
               "  0\nSECTION\n  2\nOBJECTS\n  0\nIMAGEDEF\n  5\n2B\n100\nAcDbRasterImageDef\n 90\n0\n  1\n" +
               path + "\n 10\n" + w + "\n 20\n" + h + "\n  0\nENDSEC\n  0\nEOF\n";
    }
};

TEST_F(DxfRasterLink, LoadingTheDrawingOpensItsRasterAndItsSaveLeavesTheRasterFileAlone) {
    const std::string tiff = WriteRasterFile("plan.tif", 64, 48, 1);
    ASSERT_EQ(Shell.RasterOpen, 0);
    const std::string tiffBytes = morvanta::test::ReadFileText(tiff);
    ASSERT_FALSE(tiffBytes.empty());
    const std::string drawing = work_ / "plan.dxf";
    morvanta::test::WriteFileText(drawing, LinkedDxf(tiff, 64, 48));

    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(drawing);
    ASSERT_EQ(Run(LoadVectorCommand), 0) << morvanta::test::MessageBoxText();
    EXPECT_TRUE(user.Problems().empty());
    // Both documents are open: the raster under its own name, the drawing over it.
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, tiff);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "plan.tif");
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 64);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 48);
    EXPECT_EQ(VectorFile.DxfLinkedRaster, tiff);
    EXPECT_EQ(VectorStore.VectorRecordCount, 1);
    EXPECT_EQ(VectorFile.VectorFileName, drawing);

    // The raster is edited but not saved; the drawing is saved with the raster attached, once in
    // place and once under a new name beside it.
    WorkingRaster.RasterBits[0] = uint8_t(~WorkingRaster.RasterBits[0]);
    Startup.RasterSaved = 0;
    DxfExportSettings.AttachRasterImage = 1;
    VectorFile.VectorSaveType = kVectorSaveDxfR14;
    messages_.clear();
    ASSERT_EQ(Run(SaveVectorCommand), 0) << morvanta::test::MessageBoxText();
    const std::string copy = work_ / "copy.dxf";
    user.ChooseFileInNextSaveDialog(copy, kVectorSaveDxfR14);
    ui::QueueMessageBoxAnswer(ui::IDNO); // no scaling options
    ASSERT_EQ(Run(SaveVectorAsCommand), 0) << morvanta::test::MessageBoxText();
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(CommandsSent(SaveRasterCommand), 0);
    EXPECT_EQ(morvanta::test::ReadFileText(tiff), tiffBytes);
    EXPECT_EQ(Startup.RasterSaved, 0); // the edit is still the user's to save or drop
    EXPECT_EQ(RasterDocumentNames.RasterFileName, tiff);

    // Both drawings link the raster where it is; a reader of its own agrees.
    for (const std::string& saved : {drawing, copy}) {
        SCOPED_TRACE(saved);
        const std::string text = morvanta::test::ReadFileText(saved);
        EXPECT_NE(text.find("AcDbRasterImageDef"), std::string::npos);
        EXPECT_NE(text.find(tiff), std::string::npos);
        if (morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) != 0) continue;
        std::string out;
        const int ran = morvanta::test::RunTool(
            {"/usr/bin/python3", "-c",
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "images = doc.modelspace().query('IMAGE')\n"
             "print(len(images), images[0].image_def.dxf.filename if len(images) else '')\n",
             saved},
            &out);
        EXPECT_EQ(ran, 0) << out;
        EXPECT_EQ(out, "1 " + tiff + "\n");
    }

    // The raster's own save is the user's choice, and it does write the file.
    ASSERT_EQ(Run(SaveRasterCommand), 0) << morvanta::test::MessageBoxText();
    EXPECT_NE(morvanta::test::ReadFileText(tiff), tiffBytes);
    EXPECT_EQ(Startup.RasterSaved, 1);
}

TEST_F(DxfRasterLink, ARasterTheUserOpenedIsStillSavedBesideTheDrawing) {
    // A raster without a file of its own (a blank page) is named beside the drawing and saved
    // with it, as before.
    OpenPatternRaster(32, 16, 1, "scan.tif");
    RasterDocumentNames.RasterFileName = work_ / "nowhere/scan.tif";
    OpenDrawing(work_ / "sheet.dxf", 2);
    DxfExportSettings.AttachRasterImage = 1;
    VectorFile.VectorSaveType = kVectorSaveDxfR14;
    messages_.clear();
    ASSERT_EQ(Run(SaveVectorCommand), 0) << morvanta::test::MessageBoxText();
    EXPECT_EQ(CommandsSent(SaveRasterCommand), 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "scan.tif");
    EXPECT_TRUE(std::filesystem::exists(work_ / "scan.tif"));
}

} // namespace
