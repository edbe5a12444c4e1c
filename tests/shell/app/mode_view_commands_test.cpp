// The commands the program sends itself: on the roads a user takes (open a scan, Run > All, template
// drawing, close) every one reaches a handler; the edit-mode switches, the view switches and
// Close All do what their senders rely on.
#include "shell_fixture.h"

#include "core/settings/settings_file.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_formats/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/timers.h"
#include "tests/shell/shell_test_window.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vector_formats/state.h"

#include <filesystem>

using namespace platform::ui;
namespace fs = std::filesystem;

namespace {

constexpr int ViewVectorFile = 418;
constexpr int TemplateDraw = 624;

class ModeAndViewCommands : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        ClearMessageBoxLog();
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }

    // From here on an id without a handler is noted when it is sent, as the default procedure
    // would swallow it.
    void NoteLostCommands() {
        for (int id = FirstCommandId; id <= LastCommandId; ++id)
            if (!HasCommandHandler(id))
                RegisterCommandHandler(id, [this, id](WindowHandle) {
                    lost_.push_back(id);
                    return 0;
                });
    }

    // A one-bit scan with a frame and a cross, written as a BMP file.
    std::string WriteScan(const std::string& name) {
        vectorize_test::MakeRaster(240, 160);
        vectorize_test::DrawLine(10, 10, 230, 10, 3);
        vectorize_test::DrawLine(230, 10, 230, 150, 3);
        vectorize_test::DrawLine(20, 140, 200, 30, 3);
        const std::string path = work / name;
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, name), 0);
        return path;
    }

    int Send(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    static bool Checked(int id) { return GetMenuState(MainMenu(), unsigned(id), MF_BYCOMMAND) & MF_CHECKED; }
    static bool BarGrey(unsigned position) {
        return GetMenuState(MainMenu(), position, MF_BYPOSITION) & MF_GRAYED;
    }
    static bool ButtonChecked_(int button) {
        return Toolbar.ToolbarButtonState[size_t(button)] & ButtonChecked;
    }

    // A raster and a drawing open, as after a load and a run.
    void OpenBoth() {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(64, 32, 1, work / "a.bmp"), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(1, 1, 1, 20, 20, 1), 0);
        Shell.VectorOpen = 1;
    }

    WindowHandle window_;
    std::vector<int> lost_;
};

} // namespace

TEST_F(ModeAndViewCommands, EveryCommandTheProgramSendsItselfOnAUsersRoadReachesAHandler) {
    for (int id :
         {int(ViewRasterFileCommand), int(RasterEditModeCommand), int(VectorEditModeCommand), ViewVectorFile,
          int(ViewBothFilesCommand), int(ClearBuffersCommand), int(RefreshViewCommand), int(CloseAllCommand)})
        EXPECT_TRUE(HasCommandHandler(id)) << id;

    const std::string scan = WriteScan("plan.bmp");
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    VectorizationType.Architectural = 1;
    ApplicationDefaults.VectResultsOff = 1;
    ApplicationDefaults.VectorAutoSaveMinutes = 5;
    NoteLostCommands();

    ASSERT_EQ(Interfaces().OpenRasterDocument(window_, scan), 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    ASSERT_EQ(Send(RunAllCommand), 0);
    // The new drawing is set up whole: named, backed up, and edited as vectors.
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorFile.VectorFileTitle, "Untitled.dxf");
    EXPECT_GT(VectorStore.VectorRecordCount, 0);
    EXPECT_NE(Timers.VectorAutoSaveTimer.RunningId, 0u);
    EXPECT_EQ(ToolModes.VectorEditMode, 1);
    EXPECT_EQ(ToolModes.RasterEditMode, 0);
    EXPECT_TRUE(ButtonChecked_(30));
    EXPECT_FALSE(BarGrey(VectorEditMenuPosition));

    ASSERT_EQ(Send(TemplateDraw), 0); // sends 172 and 419
    EXPECT_EQ(ViewModes.ShowBoth, 1);
    EXPECT_TRUE(Checked(ViewBothFilesCommand));
    ASSERT_EQ(Send(TemplateDraw), 0);

    QueueMessageBoxAnswer(IDNO);            // "Vectors not previously saved will be lost": not saved
    ASSERT_EQ(Send(CloseVectorCommand), 0); // sends 171
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_EQ(ViewModes.ShowRaster, 1);
    ASSERT_EQ(Send(CloseAllCommand), 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(lost_, std::vector<int>{}) << "these ids were sent and reached no handler";
}

TEST_F(ModeAndViewCommands, EnteringAnEditModeDropsTheToolAndThePenAndKeepsTheView) {
    OpenBoth();
    ViewModes = {};
    ViewModes.ShowBoth = 1;
    ToolModes.LineTool = 1;
    ToolModes.DrawModeOn = 1;
    ToolModes.PointerMode = 0;
    ASSERT_EQ(Send(VectorEditModeCommand), 0);
    EXPECT_EQ(ToolModes.VectorEditMode, 1);
    EXPECT_EQ(ToolModes.LineTool, 0);
    EXPECT_EQ(ToolModes.DrawModeOn, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_TRUE(ButtonChecked_(30));
    EXPECT_FALSE(ButtonChecked_(29));
    EXPECT_FALSE(BarGrey(VectorEditMenuPosition));
    EXPECT_EQ(ViewModes.ShowBoth, 1);

    ToolModes.RectangleTool = 1;
    ASSERT_EQ(Send(RasterEditModeCommand), 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_EQ(ToolModes.VectorEditMode, 0);
    EXPECT_EQ(ToolModes.RectangleTool, 0);
    EXPECT_TRUE(ButtonChecked_(29));
    EXPECT_FALSE(ButtonChecked_(30));
    EXPECT_FALSE(BarGrey(RasterEffectsMenuPosition));
    EXPECT_EQ(ViewModes.ShowBoth, 1);
    EXPECT_TRUE(Checked(ViewBothFilesCommand));
}

// A scan alone is enough to choose a preset and run: loading one opens the Type, Train and Run
// menus that the start left grey, and the raster edit mode the load enters keeps them open.
TEST_F(ModeAndViewCommands, LoadingAScanOpensTheTypeTrainAndRunMenus) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(64, 32, 1, work / "a.bmp"), 0);
    ASSERT_EQ(morvanta::test::SaveAndCloseRaster(work / "a.bmp", "a.bmp"), 0);
    for (unsigned position : {TypeMenuPosition, TrainMenuPosition, RunMenuPosition})
        (void)EnableMenuItem(MainMenu(), position, MF_BYPOSITION | MF_GRAYED);
    RasterDocumentNames.RasterFileName = work / "a.bmp";
    RasterDocumentNames.RasterFileTitle = "a.bmp";
    RasterDocumentNames.RasterTypeTag = "bmp";
    ASSERT_EQ(OpenRasterDocument(window_, {}), 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    for (unsigned position : {TypeMenuPosition, TrainMenuPosition, RunMenuPosition})
        EXPECT_FALSE(BarGrey(position)) << position;
}

TEST_F(ModeAndViewCommands, AnEditModeWithNothingToEditOnlyReleasesItsButton) {
    ToolModes.LineTool = 1;
    Toolbar.ToolbarButtonState[29] |= ButtonChecked;
    Toolbar.ToolbarButtonState[30] |= ButtonChecked;
    ASSERT_EQ(Send(RasterEditModeCommand), 0);
    ASSERT_EQ(Send(VectorEditModeCommand), 0);
    EXPECT_FALSE(ButtonChecked_(29));
    EXPECT_FALSE(ButtonChecked_(30));
    EXPECT_EQ(ToolModes.RasterEditMode, 0);
    EXPECT_EQ(ToolModes.VectorEditMode, 0);
    EXPECT_EQ(ToolModes.LineTool, 1);
    EXPECT_EQ(Shell.VectorOpen, 0) << "no drawing is started without a raster";
}

TEST_F(ModeAndViewCommands, ViewSwitchesShowWhatIsOpenAndRefuseWhatIsNot) {
    OpenBoth();
    int refreshes = 0;
    Interfaces().RefreshView = [&](WindowHandle) { ++refreshes; };
    ASSERT_EQ(Send(ViewBothFilesCommand), 0);
    EXPECT_EQ(ViewModes.ShowRaster + ViewModes.ShowVectors + ViewModes.ShowBoth, 3);
    EXPECT_TRUE(Checked(ViewBothFilesCommand));
    EXPECT_TRUE(ButtonChecked_(11));
    ASSERT_EQ(Send(ViewVectorFile), 0);
    EXPECT_EQ(ViewModes.ShowVectors, 1);
    EXPECT_EQ(ViewModes.ShowRaster + ViewModes.ShowBoth, 0);
    EXPECT_TRUE(Checked(ViewVectorFile));
    EXPECT_FALSE(Checked(ViewBothFilesCommand));
    EXPECT_FALSE(ButtonChecked_(11));
    ASSERT_EQ(Send(RefreshViewCommand), 0);
    EXPECT_EQ(refreshes, 3);

    // With the raster gone the raster views are refused and the vector view stays as it was.
    ASSERT_EQ(morvanta::test::SaveAndCloseRaster(work / "a.bmp", "a.bmp"), 0);
    ClearMessageBoxLog();
    for (int id : {int(ViewRasterFileCommand), int(ViewBothFilesCommand)}) {
        EXPECT_LT(Send(id), 0) << id;
        EXPECT_EQ(ViewModes.ShowVectors, 1) << id;
        EXPECT_EQ(ViewModes.ShowRaster, 0) << id;
        EXPECT_TRUE(Checked(ViewVectorFile)) << id;
        EXPECT_FALSE(Checked(id)) << id;
        EXPECT_TRUE(ButtonChecked_(10)) << id;
    }
    EXPECT_EQ(MessageBoxLog().size(), 2u);
    EXPECT_TRUE(morvanta::test::MessageBoxLogged("Raster File has not been opened"));
    EXPECT_EQ(refreshes, 3);

    // A command file's own switch (ONEXITSAVEASVECTOR sends 105) fails no run with a box.
    ClearMessageBoxLog();
    (void)TakeWarningMessageCount();
    Shell.CommandFileRunning = 1;
    EXPECT_LT(Send(ViewRasterFileCommand), 0);
    EXPECT_EQ(ViewModes.ShowVectors, 1);
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_EQ(TakeWarningMessageCount(), 0);
}

TEST_F(ModeAndViewCommands, CloseAllClosesTheDrawingThenTheRasterAndClearBuffersDropsRasterUndo) {
    OpenBoth();
    morvanta::test::WriteFileText(UndoFilePath(1, 1), "step");
    UndoFiles.RasterUndoRing.Numbers[1] = 1;
    UndoFiles.RasterUndoRing.Slot = 1;
    ASSERT_EQ(Send(ClearBuffersCommand), 0);
    EXPECT_FALSE(fs::exists(UndoFilePath(1, 1)));
    Shell.CommandFileRunning = 1; // no questions
    ASSERT_EQ(Send(CloseAllCommand), 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_FALSE(fs::exists(VectorWorkFilePath()));
    // Nothing open: nothing to do, and no failure.
    EXPECT_EQ(Send(CloseAllCommand), 0);
}
