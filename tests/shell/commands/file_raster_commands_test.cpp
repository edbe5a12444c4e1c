// The File > Raster commands through their ids: new and load with their questions, save, save as,
// save part as (only the view rectangle is written; the header comes back byte for byte), close,
// the option toggles and the recent-file items.
#include "document_fixture.h"

#include "resources/command_ids.h"
#include "shell/commands/file_commands.h"

#include <cstring>

using morvanta::test::ReadFileBytes;
using platform::headless::ScriptedUser;
namespace ui = platform::ui;

namespace {

// Drives raster file commands by id through the dispatcher and checks the global state, message
// log and files they leave behind. A test opens or writes a raster, scripts the answers to coming
// dialogs and message boxes, then runs the command and reads the result: 0 for done, negative for
// refused or cancelled. Answers are queued beforehand, so they must stand in the order the command
// asks. Header snapshots taken before and after a part save show that the open raster came back
// unchanged. The byte reader used on saved files does no bounds check, so callers assert the file
// length first.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Flattens the bitmap header, with the row byte count and stride, into a byte vector, so that one
// comparison covers the fields a part save may change for a while. The palette is not included; a
// test that cares about it compares its size separately.
std::vector<uint8_t> HeaderBytes() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    std::vector<uint8_t> out;
    // Appends the low n bytes of v, lowest first: 300 in 2 bytes gives 44, 1. The value is shifted
    // as unsigned, so a negative field such as -1 comes out as plain 255 bytes.
    auto put = [&](int64_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    };
    put(h.biSize, 4), put(h.biWidth, 4), put(h.biHeight, 4), put(h.biPlanes, 2), put(h.biBitCount, 2);
    put(h.biCompression, 4), put(h.biSizeImage, 4), put(h.biXPelsPerMeter, 4), put(h.biYPelsPerMeter, 4);
    put(h.biClrUsed, 4), put(h.biClrImportant, 4);
    put(WorkingRaster.RasterRowBytes, 4), put(WorkingRaster.RasterStride, 4);
    return out;
}

// Adds the file commands to the document fixture, which supplies the window, the work directory
// and the helpers that open rasters and drawings.
class FileRasterCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFileCommands();
    }
    // The result starts at 1, which is neither success (0) nor refusal (negative), so a handler
    // whose result never arrives fails both kinds of check. An id without a handler fails here,
    // with the id in the message.
    int Run(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
};

TEST_F(FileRasterCommands, SavePartAsWritesOnlyTheViewRectangle) {
    OpenPatternRaster(200, 10, 24, work_ / "photo.bmp");
    // Both edges are inclusive: columns 50 to 149 are 149 - 50 + 1 = 100 pixels and rows 2 to 7
    // are 6. At 24 bits a pixel takes 3 bytes, so the span starts at byte 50 * 3 = 150.
    PixelAccess.ViewRect = {50, 2, 149, 7}; // 100 pixels, 300 bytes
    EXPECT_EQ(ViewRectByteSpan().First, 150);
    EXPECT_EQ(ViewRectByteSpan().Count, 300);
    const auto before = HeaderBytes();
    const auto colours = WorkingRaster.BitMapInfo.bmiColors.size();

    ScriptedUser user;
    const std::string part = work_ / "part.bmp";
    // The second argument is the file type picked in the dialog; here type 1 goes with a .bmp
    // name.
    user.ChooseFileInNextSaveDialog(part, 1);
    EXPECT_EQ(Run(SaveRasterPartAsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(Status.MessageText, "Raster file saved");
    EXPECT_EQ(HeaderBytes(), before);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), colours);
    // A part save is an export: the open document keeps its own name, unlike after Save As.
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "photo.bmp");
    // The part's row and byte origin must be back at zero once the command ends, so that they do
    // not carry over into a save of the whole raster.
    EXPECT_EQ(RasterFormats.SavePartTop, 0);
    EXPECT_EQ(RasterFormats.SavePartLeftByte, 0);

    const auto bytes = ReadFileBytes(part);
    // A BMP without a palette has 14 bytes of file header and 40 of info header, so pixels start
    // at 54. The width is at offset 18 and the height at 22, and the reads below rely on this
    // length check.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(Le32(bytes, 18), 100u);
    EXPECT_EQ(Le32(bytes, 22), 6u);
    // Bottom-up rows: the first file row is view row 7, starting at byte 150 of the image row.
    const uint8_t* source = WorkingRaster.RasterBits + 7 * WorkingRaster.RasterStride + 150;
    // The 300 bytes of a row are already a multiple of 4, so the file row has no padding.
    // Comparing the bottom row proves both the vertical and the horizontal offset.
    EXPECT_EQ(std::memcmp(bytes.data() + 54, source, 300), 0);
    // An outside reader confirms the size where the tool is installed; elsewhere this check is
    // skipped.
    if (morvanta::test::HaveTool("identify")) {
        std::string size;
        EXPECT_EQ(morvanta::test::RunTool({"identify", "-format", "%w %h", part}, &size), 0);
        EXPECT_EQ(size, "100 6");
    }

    // Cancelled: nothing written, nothing claimed, the header as it was.
    Status.MessageText.clear();
    user.CancelNextSaveDialog();
    EXPECT_LT(Run(SaveRasterPartAsCommand), 0);
    // The text was cleared just before, so the message of the first, successful save cannot be
    // mistaken for one from the cancelled run.
    EXPECT_TRUE(Status.MessageText.empty());
    EXPECT_EQ(HeaderBytes(), before);
}

// Columns 9 to 30 begin and end inside a byte at 1 bit (8 pixels a byte) and at 4 bits (2 pixels a
// byte). At 8 bits each pixel is its own byte, so that pass needs no rounding.
TEST_F(FileRasterCommands, SavePartAsOfMonoAndFourBitRoundsToByteColumns) {
    for (const int bits : {1, 4, 8}) {
        OpenPatternRaster(64, 9, bits, work_ / "mono.bmp");
        PixelAccess.ViewRect = {9, 0, 30, 8};
        const auto before = HeaderBytes();
        const ViewByteSpan span = ViewRectByteSpan();
        ScriptedUser user;
        const std::string part = work_ / ("part" + std::to_string(bits) + ".bmp");
        user.ChooseFileInNextSaveDialog(part, 1);
        EXPECT_EQ(Run(SaveRasterPartAsCommand), 0);
        const auto bytes = ReadFileBytes(part);
        ASSERT_GE(bytes.size(), 54u);
        // The file's width must match the whole bytes of the span, not the pixel edges asked for.
        // For instance, 3 bytes at 1 bit and 12 bytes at 4 bits both make 24 pixels.
        EXPECT_EQ(Le32(bytes, 18), uint32_t(span.Count * 8 / bits)) << bits;
        EXPECT_EQ(HeaderBytes(), before);
        // The next pass opens a raster of another depth, so this one's image is released first.
        ReleaseRasterImageHandle();
    }
}

TEST_F(FileRasterCommands, NoRasterIsReportedByEverySaveCommand) {
    for (const int id : {136, 137, 149}) {
        // The log is emptied for each id, so every command has to raise the message itself.
        ui::ClearMessageBoxLog();
        EXPECT_LT(Run(id), 0);
        EXPECT_TRUE(Logged("Raster File not currently opened")) << id;
    }
}

TEST_F(FileRasterCommands, SaveAndSaveAsMakeTheSavedFileCurrent) {
    OpenPatternRaster(32, 8, 8, work_ / "first.bmp");
    // Zero marks the raster as having unsaved edits; a successful save has to set it back to 1.
    Startup.RasterSaved = 0;
    EXPECT_EQ(Run(SaveRasterCommand), 0);
    EXPECT_TRUE(std::filesystem::exists(work_ / "first.bmp"));
    EXPECT_EQ(Startup.RasterSaved, 1);
    EXPECT_EQ(Status.MessageText, "Raster file saved");

    ScriptedUser user;
    // Type 3 gives the tag TIF. Save As has to carry the chosen name, title, tag and type into the
    // document together, since a later plain save works from them.
    user.ChooseFileInNextSaveDialog(work_ / "second.tif", 3);
    Startup.RasterSaved = 0;
    Shell.WindowTitleStem = "Morvanta";
    EXPECT_EQ(Run(SaveRasterAsCommand), 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "second.tif");
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "second.tif");
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "TIF");
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 3);
    EXPECT_EQ(Startup.RasterSaved, 1);
    // The raster's part of the window title stands before the arrows. No drawing is open here, so
    // nothing follows them.
    EXPECT_EQ(Shell.MessageBuffer, "Morvanta  -  second.tif (256) >> ");

    // A cancelled Save As changes nothing.
    user.CancelNextSaveDialog();
    EXPECT_LT(Run(SaveRasterAsCommand), 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "second.tif");
}

TEST_F(FileRasterCommands, SaveAsOfAMonoRasterOffersGroup4InsteadOfJpeg) {
    OpenPatternRaster(32, 8, 1, work_ / "mono.tif");
    RasterDocumentNames.RasterSaveType = 12;
    int offered = 0;
    ui::CommonDialogBackend backend;
    // This backend replaces the save dialog to record which file type the command preselects.
    // Returning false counts as a cancel, hence the negative result.
    backend.save = [&](ui::FileDialogRequest& request) {
        offered = request.filterIndex;
        return false;
    };
    ui::SetCommonDialogBackend(backend);
    EXPECT_LT(Run(SaveRasterAsCommand), 0);
    // The backend refers to locals of this test, so it must be removed before they go out of
    // scope.
    ui::SetCommonDialogBackend({});
    // The raster's save type was 12, yet the dialog is offered 6, because the choice depends on
    // the raster being 1-bit.
    EXPECT_EQ(offered, 6);
}

// Two rounds with the same setup. Cancel at the second question has to leave both documents open;
// answering No to both keeps the drawing, drops the raster's unsaved edit and lets the new raster
// replace it.
TEST_F(FileRasterCommands, NewRasterAsksAboutTheDrawingAndReplacesTheRasterOnlyAfterItsQuestion) {
    OpenDrawing("draw.dxf", 0);
    OpenPatternRaster(32, 8, 8, work_ / "old.bmp");
    Startup.RasterSaved = 0;
    ScriptedUser user;
    user.OnDialog("NEWRASTER").Press(ui::IDOK);
    // Answers are used in the order queued: the question about the drawing comes first, then the
    // one about the old raster.
    ui::QueueMessageBoxAnswer(ui::IDNO);     // keep the drawing
    ui::QueueMessageBoxAnswer(ui::IDCANCEL); // the old raster's save question
    EXPECT_LT(Run(NewRasterCommand), 0);
    EXPECT_TRUE(Logged("Do you wish to close the current Vector file\nbefore creating a new Raster file"));
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "old.bmp");
    EXPECT_EQ(Shell.VectorOpen, 1);

    user.OnDialog("NEWRASTER").Press(ui::IDOK);
    ui::QueueMessageBoxAnswer(ui::IDNO);
    ui::QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_EQ(Run(NewRasterCommand), 0);
    EXPECT_EQ(Shell.RasterOpen, 1);
    // Only the 8 letters of the stem are compared, so whatever follows them in the name does not
    // matter.
    EXPECT_EQ(RasterDocumentNames.RasterFileName.substr(0, 8), "Untitled");
    EXPECT_TRUE(user.Problems().empty());
}

// In a running command file the size and depth come from the request fields. The scripted user has
// no answers, and the empty dialog and message logs prove that nothing was asked.
TEST_F(FileRasterCommands, NewRasterInACommandFileTakesTheRequestWithoutADialog) {
    Shell.CommandFileRunning = 1;
    NewRasterRequest.Width = 64;
    NewRasterRequest.Height = 32;
    NewRasterRequest.BitsPerPixel = 1;
    ScriptedUser user;
    EXPECT_EQ(Run(NewRasterCommand), 0);
    EXPECT_TRUE(user.OpenedDialogs().empty());
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 64);
    EXPECT_TRUE(ui::MessageBoxLog().empty());
}

TEST_F(FileRasterCommands, LoadOpensTheChosenFileAndACancelledDialogChangesNothing) {
    const std::string path = WriteRasterFile("load.bmp", 30, 12, 8);
    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(path);
    // The button starts checked with other state bits set. The command must clear just the checked
    // bit, leaving 3.
    Toolbar.ToolbarButtonState[1] = ButtonChecked | 3;
    EXPECT_EQ(Run(LoadRasterCommand), 0);
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "load.bmp");
    EXPECT_EQ(Toolbar.ToolbarButtonState[1], 3);
    EXPECT_EQ(FileCommands.UseDefaultRasterDirectory, 0);

    // The raster is closed first, so that a cancelled load can be seen to leave none open.
    ASSERT_EQ(CloseRasterDocument(window_), 0);
    user.CancelNextOpenDialog();
    EXPECT_LT(Run(LoadRasterCommand), 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_TRUE(user.Problems().empty());
}

TEST_F(FileRasterCommands, OptionTogglesAndTheColourWarningItem) {
    EXPECT_EQ(Run(TiffDisplayWarningsCommand), 0);
    EXPECT_EQ(ApplicationDefaults.TiffWarningsOn, 0);
    EXPECT_EQ(Run(GifUseInterlaceCommand), 0);
    EXPECT_EQ(ApplicationDefaults.GifInterlace, 1);
    EXPECT_EQ(Run(PngUseInterlaceCommand), 0);
    EXPECT_EQ(ApplicationDefaults.PngInterlace, 1);
    // This flag is inverted: 1 means the warning is off, so running the item once turns the
    // warning on.
    EXPECT_EQ(ApplicationDefaults.ColourWarningOff, 1);
    EXPECT_EQ(Run(ColourDisplayWarningCommand), 0);
    EXPECT_EQ(ApplicationDefaults.ColourWarningOff, 0);
}

TEST_F(FileRasterCommands, RecentFilesOpenByTypeThroughTheQuestions) {
    const std::string path = WriteRasterFile("recent.bmp", 30, 12, 8);
    // The list counts from 0 and the commands from 1: entry 1 belongs to the second recent-file
    // item, and entry 2 to the third.
    ApplicationDefaults.RecentFileList[1].FullPath = path;
    ApplicationDefaults.RecentFileList[1].DisplayName = "recent.bmp";
    ApplicationDefaults.RecentFileList[2].FullPath = work_ / "notes.txt";
    // A .txt name is neither a raster nor a drawing, and the file was never written; the item
    // returns a failure.
    EXPECT_LT(Run(RecentFile3Command), 0);
    EXPECT_LT(Run(RecentFile4Command), 0); // empty entry

    // An unsaved raster is asked about; Cancel keeps it.
    OpenPatternRaster(16, 8, 8, work_ / "busy.bmp");
    Startup.RasterSaved = 0;
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_LT(Run(RecentFile2Command), 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "busy.bmp");
    // No gives up the unsaved edit, so the same item that Cancel stopped now replaces the raster.
    ui::QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_EQ(Run(RecentFile2Command), 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "recent.bmp");
    EXPECT_EQ(Shell.RasterOpen, 1);
}

} // namespace

namespace {

TEST_F(FileRasterCommands, WriterOptionDialogsKeepTheirValues) {
    ScriptedUser user;
    user.OnDialog("JPEGQUALITY").Type(1000, "90").Press(ui::IDOK);
    EXPECT_EQ(Run(JpegPhotoQualityCommand), 0);
    EXPECT_EQ(ApplicationDefaults.JpegQuality, 90);
    // The level starts at 3, different from the default of 6, so that the effect of Cancel shows.
    ApplicationDefaults.PngCompressionLevel = 3;
    user.OnDialog("PNGCOMPRESSION").Press(ui::IDCANCEL);
    EXPECT_LT(Run(PngCompressionCommand), 0);
    EXPECT_EQ(ApplicationDefaults.PngCompressionLevel, 6); // Cancel stores the default
    user.OnDialog("PNGCOMPRESSION").Type(1000, "9").Press(ui::IDOK);
    EXPECT_EQ(Run(PngCompressionCommand), 0);
    EXPECT_EQ(ApplicationDefaults.PngCompressionLevel, 9);
    user.OnDialog("PNGFILTERS").Press(ui::IDCANCEL);
    EXPECT_LT(Run(PngFiltersCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
}

} // namespace

namespace {

// Header changes for a part save must be undone on the failure path as well, so the snapshot is
// compared after a refusal too. No file may be left under the chosen name.
TEST_F(FileRasterCommands, APartTheWriterRefusesIsNotReportedSaved) {
    OpenPatternRaster(40, 10, 8, work_ / "photo.bmp");
    PixelAccess.ViewRect = {5, 1, 24, 8};
    const auto before = HeaderBytes();
    ScriptedUser user;
    const std::string part = work_ / "part.png";
    user.ChooseFileInNextSaveDialog(part, 16);
    Status.MessageText.clear();
    EXPECT_LT(Run(SaveRasterPartAsCommand), 0);
    EXPECT_TRUE(Logged("Save Part As is not supported for PNG"));
    EXPECT_FALSE(std::filesystem::exists(part));
    // Other status text is acceptable after the refusal; just the claim of a save is not.
    EXPECT_NE(Status.MessageText, "Raster file saved");
    EXPECT_EQ(HeaderBytes(), before);
}

} // namespace
