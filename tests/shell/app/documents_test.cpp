// Type tags from names, the window title forms, and the open and close flows of both documents with
// scripted answers: a cancelled save question keeps the document and its work files.
#include "tests/shell/commands/document_fixture.h"

#include "resources/command_ids.h"
#include "shell/commands/file_commands.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/driver/state.h"

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

namespace {

// One file name with the tag expected from the raster and from the vector lookup. "XXX" means that
// the lookup doesn't know the extension, and it goes together with a return value of -1.
struct TagCase {
    const char* name;
    const char* rasterTag;
    const char* vectorTag;
};

// Each row runs through both lookups, so page.pdf checks that a name may belong to both families.
// Letter case doesn't matter, and the tag isn't always the extension itself: scan.TIFF gives TIF,
// while plan.JPEG keeps JPEG.
const TagCase TagCases[] = {
    {"plan.JPEG", "JPEG", "XXX"},
    {"plan.jpe", "JPE", "XXX"},
    {"plan.jpg", "JPG", "XXX"},
    {"scan.TIFF", "TIF", "XXX"},
    {"scan.tif", "TIF", "XXX"},
    {"C:\\J2K\\x.bmp", "BMP", "XXX"},
    {"C:\\J2K\\notes.txt", "XXX", "XXX"}, // a folder name says nothing about the file
    {"/data/x.tif/readme", "XXX", "XXX"},
    {"photo.j2k", "J2K", "XXX"},
    {"photo.JP2", "JP2", "XXX"},
    {"fax.jb2", "JB2", "XXX"},
    {"page.pdf", "PDF", "PDF"},
    {"drawing.SVGZ", "XXX", "SVGZ"},
    {"drawing.svg", "XXX", "SVG"},
    {"plot.HPGL", "XXX", "HPGL"},
    {"plot.hpg", "XXX", "HPG"},
    {"plot.plt", "XXX", "PLT"},
    {"art.AI", "XXX", "AI"},
    {"cad.dxf", "XXX", "DXF"},
    {"cad.dwg", "XXX", "DWG"},
    {"a.txt", "XXX", "XXX"},
    {"no_extension", "XXX", "XXX"},
};

class TypeTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(TypeTags, ComeFromTheExtensionInTableOrder) {
    const TagCase& c = GetParam();
    // Both tags start from a value that no row expects, so a lookup that leaves its tag alone is
    // caught, also for unknown names, where "XXX" has to be written.
    RasterDocumentNames.RasterTypeTag = "old";
    VectorFile.VectorTypeTag = "old";
    const int raster = GetRasterTypeFromName(c.name);
    const int vector = GetVectorTypeFromName(c.name);
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, c.rasterTag) << c.name;
    EXPECT_EQ(VectorFile.VectorTypeTag, c.vectorTag) << c.name;
    // The expected return value follows from the tag: plan.jpg gives 0 for raster and -1 for
    // vector, page.pdf gives 0 for both.
    EXPECT_EQ(raster, std::string(c.rasterTag) == "XXX" ? -1 : 0);
    EXPECT_EQ(vector, std::string(c.vectorTag) == "XXX" ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Names, TypeTags, ::testing::ValuesIn(TagCases));

class Documents_ : public DocumentFixture {};

TEST_F(Documents_, TitleShowsColourCountAndDrawing) {
    Shell.WindowTitleStem = "Morvanta";
    RasterDocumentNames.VectorFileTitle = "Untitled.dxf";
    struct Case {
        int bits;
        int table24;
        const char* expected;
    };
    // The number in brackets is the colour count of the bit depth: 4 bits give 16, 8 bits give
    // 256, and 24 bits give 16777216, shown as 16.7M. A 24-bit raster with ColorTable24 set gets a
    // second bracket for its table.
    const Case cases[] = {
        {24, 0, "Morvanta  -  a.bmp (16.7M) >> Untitled.dxf"},
        {24, 1, "Morvanta  -  a.bmp (16.7M)(256) >> Untitled.dxf"},
        {8, 0, "Morvanta  -  a.bmp (256) >> Untitled.dxf"},
        {4, 0, "Morvanta  -  a.bmp (16) >> Untitled.dxf"},
        {1, 0, "Morvanta  -  a.bmp (2) >> Untitled.dxf"},
    };
    for (const Case& c : cases) {
        OpenPatternRaster(8, 4, c.bits, "a.bmp");
        WorkingRaster.ColorTable24 = c.table24;
        // Set again on each pass, so the expected text doesn't depend on what opening a raster
        // does to the drawing's title.
        RasterDocumentNames.VectorFileTitle = "Untitled.dxf";
        UpdateWindowTitle();
        EXPECT_EQ(Shell.MessageBuffer, c.expected);
        ASSERT_FALSE(titles_.empty());
        EXPECT_EQ(titles_.back(), c.expected);
    }
    // Only the flag changes here, so the raster's name and colour count must go from the title
    // because of RasterOpen. The separator and the drawing's part stay.
    Shell.RasterOpen = 0;
    UpdateWindowTitle();
    EXPECT_EQ(Shell.MessageBuffer, "Morvanta  -  >> Untitled.dxf");
}

TEST_F(Documents_, OpensARasterFileAndTitlesIt) {
    const std::string path = WriteRasterFile("scan.bmp", 40, 20, 8);
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = "scan.bmp";
    // Lower case on purpose: the other tests here pass "BMP", and the open has to accept both.
    RasterDocumentNames.RasterTypeTag = "bmp";
    Shell.WindowTitleStem = "Morvanta";
    ASSERT_EQ(OpenRasterDocument(window_, {}), 0);
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(Startup.RasterSaved, 1);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_EQ(ViewModes.ShowRaster, 1);
    // The view rectangle holds the last pixel, not the size: 40 by 20 pixels give right 39 and
    // bottom 19.
    EXPECT_EQ(PixelAccess.ViewRect.right, 39);
    EXPECT_EQ(PixelAccess.ViewRect.bottom, 19);
    EXPECT_EQ(Shell.MessageBuffer, "Morvanta  -  scan.bmp (256) >> ");
}

// After a failed open the header must still describe a valid one-bit image with its 2^1 = 2
// colours, and the file name must be empty, so nothing goes on working with the name of a file
// that was never read.
TEST_F(Documents_, AFileThatFailsLeavesNoRasterAndAMonoHeader) {
    RasterDocumentNames.RasterFileName = work_ / "missing.bmp";
    RasterDocumentNames.RasterFileTitle = "missing.bmp";
    RasterDocumentNames.RasterTypeTag = "BMP";
    EXPECT_EQ(OpenRasterDocument(window_, {}), -1);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 2u);
    EXPECT_TRUE(RasterDocumentNames.RasterFileName.empty());
}

// The same unsaved raster meets three closes: a direct one that is cancelled, one inside the Load
// command that is cancelled, and one answered with No. The first two must leave everything in
// place, and only the last may clear the raster, its undo file and its timer.
TEST_F(Documents_, CancelledCloseKeepsTheRasterAndItsUndoFiles) {
    OpenPatternRaster(16, 8, 8, work_ / "edit.bmp");
    Startup.RasterSaved = 0;
    const std::string undo = UndoFilePath(kUndoRaster, 1);
    // Written by hand, so that its presence after each close shows whether the clean-up has run.
    morvanta::test::WriteFileText(undo, "step");
    ApplicationDefaults.RasterAutoSaveMinutes = 10;
    StartRasterAutoSaveTimer(window_);
    // Without a running timer the later checks on RunningId would prove nothing.
    ASSERT_NE(Timers.RasterAutoSaveTimer.RunningId, 0u);

    // Answers are queued before the call that asks, because the message box takes its answer from
    // the queue while the close is still running.
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_EQ(CloseRasterDocument(window_), DocumentCancelled);
    EXPECT_TRUE(Logged("Raster image changes will be lost.\n\nSave changes to edit.bmp?"));
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_NE(WorkingRaster.RasterBits, nullptr);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "edit.bmp");
    EXPECT_TRUE(std::filesystem::exists(undo));
    EXPECT_NE(Timers.RasterAutoSaveTimer.RunningId, 0u);

    // A Load that meets the cancelled question stops before its file dialog.
    RegisterFileCommands();
    // No dialog is scripted for this user, so the empty problem list below goes with a Load that
    // never got as far as its file dialog.
    ScriptedUser user;
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    int result = 0;
    // DispatchCommand returns true because a handler took the id. That the command itself was
    // stopped shows only in the negative result.
    ASSERT_TRUE(DispatchCommand(window_, LoadRasterCommand, &result));
    EXPECT_LT(result, 0);
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_TRUE(user.Problems().empty());

    ui::QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_EQ(CloseRasterDocument(window_), 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_FALSE(std::filesystem::exists(undo));
    EXPECT_TRUE(RasterDocumentNames.RasterFileName.empty());
    EXPECT_EQ(Timers.RasterAutoSaveTimer.RunningId, 0u);
}

// Yes leads to a close only if the save succeeds. The first raster can be written and is closed,
// while the second names a folder that doesn't exist, so its edits must survive.
TEST_F(Documents_, YesSavesBeforeClosingAndAFailedSaveKeepsTheRaster) {
    RegisterFileCommands();
    const std::string path = work_ / "kept.bmp";
    OpenPatternRaster(16, 8, 8, path);
    Startup.RasterSaved = 0;
    ui::QueueMessageBoxAnswer(ui::IDYES);
    EXPECT_EQ(CloseRasterDocument(window_), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Shell.RasterOpen, 0);

    // A save that cannot write keeps the changes open.
    OpenPatternRaster(16, 8, 8, work_ / "no_such_folder/kept.bmp");
    Startup.RasterSaved = 0;
    ui::QueueMessageBoxAnswer(ui::IDYES);
    // A failed save gives the same value as a Cancel answer: to the caller both mean that the
    // document is still open.
    EXPECT_EQ(CloseRasterDocument(window_), DocumentCancelled);
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(Startup.RasterSaved, 0);
}

// With nothing open, both closes return DocumentFailed and say so in a message box. While a
// command file runs, neither this report nor the save questions may appear, since nobody is there
// to answer them.
TEST_F(Documents_, CommandFilesAreNeverAskedAndClosingNothingIsReported) {
    EXPECT_EQ(CloseRasterDocument(window_), DocumentFailed);
    EXPECT_TRUE(Logged("Raster File not currently opened"));
    EXPECT_EQ(CloseVectorDocument(window_), DocumentFailed);
    EXPECT_TRUE(Logged("Vector File not currently opened"));

    // The two reports above are in the log, which must be empty for the check at the end.
    ui::ClearMessageBoxLog();
    Shell.CommandFileRunning = 1;
    EXPECT_EQ(CloseRasterDocument(window_), DocumentFailed);
    OpenPatternRaster(16, 8, 8, work_ / "batch.bmp");
    // An unsaved raster and a drawing with three entities would each bring up a question for a
    // user. No answer is queued, and both must close with 0.
    Startup.RasterSaved = 0;
    OpenDrawing("batch.dxf", 3);
    EXPECT_EQ(CloseVectorDocument(window_), 0);
    EXPECT_EQ(CloseRasterDocument(window_), 0);
    EXPECT_TRUE(ui::MessageBoxLog().empty());
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
}

// The question depends on the entity count: an empty drawing closes silently, and one with two
// lines asks. Cancel must keep the records and the work file, and No removes the file.
TEST_F(Documents_, DrawingCloseAsksOnlyWhenThereAreEntities) {
    OpenDrawing("empty.dxf", 0);
    EXPECT_EQ(CloseVectorDocument(window_), 0);
    EXPECT_TRUE(ui::MessageBoxLog().empty());

    OpenDrawing("lines.dxf", 2);
    const std::string workFile = VectorWorkFilePath();
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_EQ(CloseVectorDocument(window_), DocumentCancelled);
    EXPECT_TRUE(Logged("Vectors not previously saved will be lost.\n\nSave vectors to lines.dxf?"));
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_TRUE(std::filesystem::exists(workFile));
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);

    ui::QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_EQ(CloseVectorDocument(window_), 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_FALSE(std::filesystem::exists(workFile));
    EXPECT_TRUE(VectorFile.VectorFileName.empty());
}

TEST_F(Documents_, VectorEditingOverARasterStartsUntitledDxf) {
    OpenPatternRaster(16, 8, 1, work_ / "mono.tif");
    // A value other than the expected one, so the 2 checked below must have been set when the new
    // drawing was made.
    VectorFile.VectorSaveType = 9;
    EXPECT_EQ(EnterVectorEditMode(window_), 0);
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorFile.VectorFileName, "Untitled.dxf");
    EXPECT_EQ(VectorFile.VectorFileTitle, "Untitled.dxf");
    EXPECT_EQ(VectorFile.VectorTypeTag, "DXF");
    EXPECT_EQ(VectorFile.VectorSaveType, 2);
    // The two edit modes exclude each other: entering one has to clear the flag of the other.
    EXPECT_EQ(ToolModes.VectorEditMode, 1);
    EXPECT_EQ(ToolModes.RasterEditMode, 0);
    // Back to raster mode before the raster is closed, so that the close has an edit mode to hand
    // over.
    EXPECT_EQ(EnterRasterEditMode(window_), 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_EQ(ToolModes.VectorEditMode, 0);

    // Closing the raster hands the view and the edit mode to the drawing.
    EXPECT_EQ(CloseRasterDocument(window_), 0);
    EXPECT_EQ(ToolModes.VectorEditMode, 1);
    EXPECT_EQ(ViewModes.ShowVectors, 1);
    // The enter calls return 1 when they have nothing to edit. An untitled drawing is started only
    // over an open raster, so once both documents are closed the vector mode is refused as well.
    EXPECT_EQ(EnterRasterEditMode(window_), 1);
    EXPECT_EQ(CloseVectorDocument(window_), 0);
    EXPECT_EQ(EnterVectorEditMode(window_), 1);
}

TEST_F(Documents_, ColourWarningChoiceToCloseLeavesNoRaster) {
    const std::string path = WriteRasterFile("colour.bmp", 20, 10, 8);
    ApplicationDefaults.ColourWarningOff = 0;
    // The order matters: 2343 keeps the raster, so the second pass starts with one open and has to
    // close it first. 2342 closes it, and the open then returns -1, as for a file that can't be
    // read.
    for (const int choice : {2343, 2342}) {
        ScriptedUser user;
        user.OnDialog("WarningColorImage").Click(choice).Press(ui::IDOK);
        if (Shell.RasterOpen == 1) {
            // No answer is queued, because a raster just opened counts as saved and closes without
            // a question.
            ASSERT_EQ(CloseRasterDocument(window_), 0);
        }
        RasterDocumentNames.RasterFileName = path;
        RasterDocumentNames.RasterFileTitle = "colour.bmp";
        RasterDocumentNames.RasterTypeTag = "BMP";
        const int result = OpenRasterDocument(window_, {});
        EXPECT_TRUE(user.Problems().empty());
        if (choice == 2343) {
            EXPECT_EQ(result, 0); // do nothing
            EXPECT_EQ(Shell.RasterOpen, 1);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(Shell.RasterOpen, 0);
        }
    }
    // "Do not show this message again." is kept.
    {
        ScriptedUser user;
        // The extra click on 2001 is what sets ColourWarningOff, and 2343 still lets the open
        // succeed.
        user.OnDialog("WarningColorImage").Click(2001).Click(2343).Press(ui::IDOK);
        RasterDocumentNames.RasterFileName = path;
        RasterDocumentNames.RasterTypeTag = "BMP";
        EXPECT_EQ(OpenRasterDocument(window_, {}), 0);
        EXPECT_EQ(ApplicationDefaults.ColourWarningOff, 1);
        ASSERT_EQ(CloseRasterDocument(window_), 0);
        // The warning is switched on again, otherwise the one-bit case below would pass for the
        // wrong reason.
        ApplicationDefaults.ColourWarningOff = 0;
    }
    // A one-bit raster is never warned about.
    const std::string mono = WriteRasterFile("mono.bmp", 20, 10, 1);
    ScriptedUser user;
    RasterDocumentNames.RasterFileName = mono;
    RasterDocumentNames.RasterTypeTag = "BMP";
    EXPECT_EQ(OpenRasterDocument(window_, {}), 0);
    EXPECT_TRUE(user.OpenedDialogs().empty());
}

// Cancelling the file dialog isn't an error: the open returns 0, so callers must look at
// VectorOpen to learn whether there is a drawing.
TEST_F(Documents_, AVectorOpenCancelledInItsDialogOpensNothing) {
    ScriptedUser user;
    user.CancelNextOpenDialog();
    // With an interval set the timer could start, so the 0 checked below shows that the cancelled
    // open didn't start it.
    ApplicationDefaults.VectorAutoSaveMinutes = 10;
    EXPECT_EQ(OpenVectorDocument(window_), 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_EQ(Timers.VectorAutoSaveTimer.RunningId, 0u);
    EXPECT_TRUE(user.Problems().empty());
}

} // namespace

namespace {

// The caller puts the new file's names in place before the open asks about the old raster. On
// Cancel the open must bring the old title back, or a later Save would write the old pixels over
// next.bmp.
TEST_F(Documents_, AnOpenOverUnsavedEditsAsksFirst) {
    const std::string path = WriteRasterFile("next.bmp", 20, 10, 8);
    OpenPatternRaster(16, 8, 8, work_ / "busy.bmp");
    Startup.RasterSaved = 0;
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = "next.bmp";
    RasterDocumentNames.RasterTypeTag = "BMP";
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_EQ(OpenRasterDocument(window_, {}), DocumentCancelled);
    EXPECT_EQ(Shell.RasterOpen, 1);
    // The width tells the two rasters apart: 16 is the edited pattern and 20 is the file.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 16);
    EXPECT_EQ(Startup.RasterSaved, 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "busy.bmp"); // a later Save writes the right file
    EXPECT_TRUE(Logged("Save changes to busy.bmp?"));

    ui::QueueMessageBoxAnswer(ui::IDNO);
    // The cancelled open restored the names of busy.bmp, so they have to be set again before the
    // second try.
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = "next.bmp";
    RasterDocumentNames.RasterTypeTag = "BMP";
    EXPECT_EQ(OpenRasterDocument(window_, {}), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 20);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "next.bmp");
}

} // namespace

namespace {

TEST_F(Documents_, AVectorFileThatFailsLeavesNoDrawingAndNoWorkFile) {
    // The text breaks off inside a section, with neither its end nor the end-of-file mark, so the
    // reader fails after it has begun.
    morvanta::test::WriteFileText(work_ / "broken.dxf", "0\nSECTION\n2\nENT");
    SetVectorDocumentName(work_ / "broken.dxf");
    VectorFile.VectorTypeTag = "dxf";
    // With this flag the open uses the name set above and shows no file dialog.
    Documents.FileNameGiven = 1;
    EXPECT_LT(OpenVectorDocument(window_), 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_FALSE(std::filesystem::exists(VectorWorkFilePath()));
    // The records read before the failure aren't the user's work, so the failed open must not
    // offer to save them.
    EXPECT_FALSE(Logged("Save vectors to"));
    EXPECT_TRUE(Logged("Vector File Error"));
}

} // namespace

namespace {

TEST_F(Documents_, ClosingTheDrawingRemovesTheCadRunWithItem) {
    ui::MenuHandle menu = ui::LoadMenu("MVTMenu_GDX");
    ASSERT_TRUE(ui::IsMenu(menu));
    ASSERT_TRUE(ui::SetMenu(window_, menu));
    ui::MenuHandle cad = ui::GetSubMenu(ui::GetSubMenu(menu, 0), 17);
    ASSERT_TRUE(ui::IsMenu(cad));
    // Added by its number and looked up below by RunCadWithDrawingCommand, so both must be the
    // same id.
    ASSERT_TRUE(ui::AppendMenu(cad, ui::MF_STRING, 747, "Run with: plan.dxf"));
    ApplicationDefaults.GoToCadProgramPath = "/opt/cad/bin/cad";
    // No entities, so the close asks nothing and no answer has to be queued.
    OpenDrawing("plan.dxf", 0);
    EXPECT_EQ(CloseVectorDocument(window_), 0);
    // MenuStateError is the answer for an id that the menu doesn't hold, so this checks that the
    // item is gone and not merely greyed.
    EXPECT_EQ(ui::GetMenuState(cad, RunCadWithDrawingCommand, ui::MF_BYCOMMAND), ui::MenuStateError);
}

} // namespace

// The drawing counts as changed from a run, an edit or new records until it is opened from a file
// or saved; a drawing without entities has nothing to lose.
TEST_F(Documents_, ADrawingCountsAsChangedUntilItIsOpenedOrSaved) {
    OpenDrawing("empty.dxf", 0);
    EXPECT_FALSE(VectorDocumentHasUnsavedChanges());
    EXPECT_EQ(CloseVectorDocument(window_), 0);

    OpenDrawing("made.dxf", 2); // built here, never read from a file nor saved
    EXPECT_TRUE(VectorDocumentHasUnsavedChanges());
    MarkVectorDocumentSaved();
    EXPECT_FALSE(VectorDocumentHasUnsavedChanges());
    // The new record has to go behind the two existing ones, so the position is moved to the end
    // first.
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(1, 0.0, 0.0, 5.0, 5.0, 1), 0);
    FlushVectorWorkFile();
    // One more record is enough to count as a change, although DrawingModified hasn't been touched
    // here.
    EXPECT_TRUE(VectorDocumentHasUnsavedChanges());
    MarkVectorDocumentSaved();
    // The records were just marked as saved and their number stays the same, so only this flag can
    // report the change.
    RunDriver.DrawingModified = 1; // a run replaced the records
    EXPECT_TRUE(VectorDocumentHasUnsavedChanges());

    // Saved as DXF through the dispatcher: counted as saved.
    SetVectorSavedObserver(MarkVectorDocumentSaved);
    SetVectorDocumentName(work_ / "saved.dxf");
    VectorFile.VectorTypeTag = "DXF";
    VectorFile.VectorSaveType = 2;
    ApplicationDefaults.R14FilePath = (morvanta::test::SourceDir() / "data" / "R14.DAT").string();
    const int saved = SaveVectorFile(window_, platform::gdi::DcHandle{});
    // Taken out right after the save, so that saves in later tests don't call it.
    SetVectorSavedObserver(nullptr);
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(VectorDocumentHasUnsavedChanges());
    // The close goes by the entity count and not by VectorDocumentHasUnsavedChanges, so an answer
    // is needed even right after a save.
    ui::QueueMessageBoxAnswer(ui::IDNO); // a user is asked on close all the same
    EXPECT_EQ(CloseVectorDocument(window_), 0);

    // Opened from a file: what it holds is what the file holds.
    SetVectorDocumentName(work_ / "saved.dxf");
    VectorFile.VectorTypeTag = "DXF";
    Documents.FileNameGiven = 1;
    EXPECT_EQ(OpenVectorDocument(window_), 0);
    Documents.FileNameGiven = 0;
    ASSERT_EQ(Shell.VectorOpen, 1);
    // An empty drawing never counts as changed, so the next check means something only if records
    // were read.
    EXPECT_GT(VectorStore.VectorRecordCount, 0);
    EXPECT_FALSE(VectorDocumentHasUnsavedChanges());
}
