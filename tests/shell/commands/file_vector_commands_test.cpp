// The File > Vector commands through their ids: save and save as with their questions, the new
// drawing over a raster, refusals without a drawing, and the HPGL resolution and option items.
#include "document_fixture.h"

#include "resources/command_ids.h"
#include "shell/app/state.h"
#include "shell/commands/file_commands.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_save_types.h"
#include "vectorize/driver/state.h"
#include "view/painter/state.h"

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

namespace {

// Runs vector file commands by id on a drawing opened by the base fixture and checks the saved
// files, the document's name and type, and the settings passed to the writers. Interactive saves
// take their name from a scripted dialog and their scaling answer from a queued message box. With
// the command-file flag set, the same commands use the name, type tag and save type already stored
// in the document and ask nothing. Commands return 0 when done and a negative value when refused
// or cancelled.
class FileVectorCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFileCommands();
    }
    // Starts from 1 so that a result the handler never delivered passes neither as success nor as
    // refusal.
    int Run(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
};

TEST_F(FileVectorCommands, WithoutADrawingEveryCommandRefuses) {
    for (const int id : {453, 154, 155, 451}) {
        // Clearing the log for each id keeps one command's refusal from covering for another that
        // stayed silent.
        ui::ClearMessageBoxLog();
        EXPECT_LT(Run(id), 0) << id;
        EXPECT_TRUE(Logged("Vector File not currently opened")) << id;
    }
}

// Save As, Save and a cancelled Save As run in turn on one document, each relying on the name the
// step before it left.
TEST_F(FileVectorCommands, SaveAsAsksAboutScalingForDxfAndSavesUnderTheChosenName) {
    OpenDrawing("Untitled.dxf", 3);
    Shell.WindowTitleStem = "Morvanta";
    ScriptedUser user;
    const std::string path = work_ / "out.dxf";
    // The chosen type 1 decides the dialect for this one save; the version tag AC1006 in the file
    // shows that it was used.
    user.ChooseFileInNextSaveDialog(path, 1);
    // No skips the scale dialog. None is scripted, so opening it would show up among the user's
    // problems.
    ui::QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_EQ(Run(SaveVectorAsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_TRUE(Logged("Do you wish to Set Scaling Options"));
    // The chosen dialect was written, and after every DXF save the save type is the default version again.
    EXPECT_EQ(VectorFile.VectorSaveType, DxfExportSettings.DefaultDxfDwgVersion);
    EXPECT_NE(morvanta::test::ReadFileText(path).find("AC1006"), std::string::npos);
    // This test opens a drawing but no raster, and the PDF content flags come out to match.
    EXPECT_EQ(FileCommands.PdfIncludeVectors, 1);
    EXPECT_EQ(FileCommands.PdfIncludeRaster, 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(VectorFile.VectorFileTitle, "out.dxf");
    // The drawing's name follows the arrows in the window title; the raster's place before them is
    // empty.
    EXPECT_EQ(Shell.MessageBuffer, "Morvanta  -  >> out.dxf");
    EXPECT_EQ(Status.MessageText, "Vector file saved");
    const std::string text = morvanta::test::ReadFileText(path);
    EXPECT_NE(text.find("ENTITIES"), std::string::npos);
    EXPECT_NE(text.find("LINE"), std::string::npos);

    // Save writes the current name again; a cancelled Save As leaves it.
    std::filesystem::remove(path);
    // The file was removed first, so its return proves a new write. Save takes the name that Save
    // As stored and needs no dialog.
    EXPECT_EQ(Run(SaveVectorCommand), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    user.CancelNextSaveDialog();
    EXPECT_LT(Run(SaveVectorAsCommand), 0);
    EXPECT_EQ(VectorFile.VectorFileName, path);
}

TEST_F(FileVectorCommands, NewDrawingOverARasterMakesNoBlankRaster) {
    OpenPatternRaster(40, 20, 8, work_ / "under.bmp");
    // The buffer's address is kept to show that the very same raster stays in memory, not an equal
    // copy or a blank page.
    const uint8_t* bits = WorkingRaster.RasterBits;
    EXPECT_EQ(Run(NewVectorCommand), 0);
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorFile.VectorFileName, "Untitled.dxf");
    EXPECT_EQ(WorkingRaster.RasterBits, bits);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "under.bmp");
    EXPECT_EQ(ToolModes.VectorEditMode, 1);

    // A drawing with entities closes through its question first; Cancel keeps it.
    SeekVectorWorkFileEnd();
    // The new drawing was empty; this one record gives it content, so that starting another has to
    // ask first.
    ASSERT_EQ(AppendVectorRecord(1, 1, 1, 5, 5, 1), 0);
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_LT(Run(NewVectorCommand), 0);
    // The record is still there, so Cancel stopped the command before the drawing was emptied.
    EXPECT_EQ(VectorStore.VectorRecordCount, 1);
}

// With no raster to take a size from, the command asks for a page in a dialog. Afterwards no
// raster counts as open, but the page's size stays in the raster header.
TEST_F(FileVectorCommands, NewDrawingWithoutARasterTakesThePageAndDropsIt) {
    ScriptedUser user;
    user.OnDialog("NEWVECTOR").Press(ui::IDOK);
    EXPECT_EQ(Run(NewVectorCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_GT(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 0);
}

TEST_F(FileVectorCommands, HpglResolutionKeepsOneScaleAndTogglesFlip) {
    // Runs five neighbouring resolution items in a row. They share one scale value, so only the
    // last one's setting remains.
    for (int id = 528; id <= 532; ++id)
        EXPECT_EQ(Run(id), 0);
    // The scale is the resolution divided by 1016: 100 gives about 0.098, and 1016 itself gives
    // exactly 1.
    EXPECT_DOUBLE_EQ(MenuValues.HpglImportScale, 100.0 / 1016.0);
    EXPECT_EQ(Run(HpglResolution1016Command), 0);
    EXPECT_DOUBLE_EQ(MenuValues.HpglImportScale, 1.0);
    EXPECT_EQ(Run(HpglMirrorVerticallyCommand), 0);
    // The vertical flip ends at 0 and the horizontal one at 1 after one toggle each, so the two
    // start from opposite settings.
    EXPECT_EQ(FileCommands.HpglMirrorVertical, 0);
    EXPECT_EQ(Run(HpglMirrorHorizontallyCommand), 0);
    EXPECT_EQ(FileCommands.HpglMirrorHorizontal, 1);
    EXPECT_EQ(Run(SvgAttachRasterCommand), 0);
    EXPECT_EQ(FileCommands.SvgAttachRaster, 1);
    EXPECT_EQ(Run(SvgIncludeLineWidthsCommand), 0);
    EXPECT_EQ(FileCommands.SvgIncludeLineWidths, 1);
}

// An SVG or a metafile is a picture of the drawing as the view shows it: a save takes the view's
// highlighted (outline) mode and the run's Kestrel mode at the time of the save.
TEST_F(FileVectorCommands, PictureSavesDrawTheDrawingAsTheViewShowsIt) {
    OpenDrawing("Untitled.dxf", 2);
    // A running command file lets Save As work without a dialog, so the name, tag and type are set
    // by hand on each pass.
    Shell.CommandFileRunning = 1;
    // The two modes always hold opposite values and swap on the second pass. A save that mixed
    // them up, or kept the settings of the first pass, would fail.
    for (const int highlighted : {1, 0}) {
        SCOPED_TRACE(highlighted);
        VectorPaint.VectorsHighlightedOn = highlighted;
        KestrelSettings.Enabled = 1 - highlighted;
        const std::string name = work_ / ("view" + std::to_string(highlighted) + ".svg");
        SetVectorDocumentName(name);
        VectorFile.VectorTypeTag = "svg";
        VectorFile.VectorSaveType = kVectorSaveSvg;
        EXPECT_EQ(Run(SaveVectorAsCommand), 0);
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_EQ(SvgExportSettings.ViewPolygonOutlines, highlighted);
        EXPECT_EQ(SvgExportSettings.KestrelMode, 1 - highlighted);
    }
}

// The same DXF type raises the scaling question in an interactive save; here the message log has
// to stay empty.
TEST_F(FileVectorCommands, CommandFileSaveAsAsksNothing) {
    OpenDrawing("Untitled.dxf", 2);
    Shell.CommandFileRunning = 1;
    SetVectorDocumentName(work_ / "batch.dxf");
    VectorFile.VectorTypeTag = "dxf";
    VectorFile.VectorSaveType = 1;
    EXPECT_EQ(Run(SaveVectorAsCommand), 0);
    EXPECT_TRUE(ui::MessageBoxLog().empty());
    EXPECT_TRUE(std::filesystem::exists(work_ / "batch.dxf"));
}

} // namespace

namespace {

// Yes to the scaling question opens one more dialog in the middle of the save. The pending flag
// must be down again once the file is written.
TEST_F(FileVectorCommands, ScalingYesOpensTheScaleDialogBeforeSaving) {
    OpenDrawing("Untitled.dxf", 1);
    ScriptedUser user;
    const std::string path = work_ / "scaled.dxf";
    user.ChooseFileInNextSaveDialog(path, 1);
    user.OnDialog("EXPORT_SCALEVECTOR").Press(ui::IDOK);
    ui::QueueMessageBoxAnswer(ui::IDYES);
    EXPECT_EQ(Run(SaveVectorAsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(FileCommands.VectorSaveAsPending, 0);

    // The option dialogs report their outcome like the file commands do: Cancel is negative and OK
    // is 0.
    user.OnDialog("EXPORT_DXF_DWG").Press(ui::IDCANCEL);
    EXPECT_LT(Run(DxfDwgExportOptionsCommand), 0);
    user.OnDialog("EXPORT_CNC").Press(ui::IDOK);
    EXPECT_EQ(Run(CncExportOptionsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
}

} // namespace

namespace {

// A merge reads through the open dialog but must not take over the identity of the file it reads:
// name, title and save type stay those of the open drawing.
TEST_F(FileVectorCommands, AMergeKeepsTheDrawingsOwnName) {
    OpenDrawing(work_ / "mine.dxf", 2);
    VectorFile.VectorSaveType = 1;
    // This is the smallest input, an end-of-file marker without entities, so the drawing's own two
    // records are what must survive.
    morvanta::test::WriteFileText(work_ / "other.dxf", "0\nEOF\n");
    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(work_ / "other.dxf");
    (void)Run(MergeVectorCommand);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(FileDialogs.VectorFileDialogTitle, "Merge Vector File");
    EXPECT_EQ(VectorFile.VectorFileName, work_ / "mine.dxf");
    EXPECT_EQ(VectorFile.VectorFileTitle, "mine.dxf");
    EXPECT_EQ(VectorFile.VectorSaveType, 1);
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_GE(VectorStore.VectorRecordCount, 2);
}

} // namespace
