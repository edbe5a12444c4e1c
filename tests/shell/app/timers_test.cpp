// The auto-save timers: backups at ticks 10, 20 and 30 alternating "Autobak1" and "Autobak2"
// without touching the user's document, and the prompt-keyboard click.
#include "tests/shell/commands/document_fixture.h"

#include "resources/command_ids.h"
#include "shell/commands/file_commands.h"

namespace ui = platform::ui;

namespace {

// Plays the shell's timers by hand, so no test waits for real time. A test sets an interval,
// starts the timer, reads the id it runs under from the shared Timers state and passes that id to
// HandleTimerTick, where one tick stands for one minute of the interval. Results are then read
// from the work folder, the document's names, the status text and the recorded window messages.
class Timers_ : public DocumentFixture {
  protected:
    // Joins by plain concatenation, so Shell.WorkDirectory has to end in a separator. Without one
    // the checks that a backup is absent would pass for the wrong reason.
    std::string Work(const std::string& name) const { return Shell.WorkDirectory + name; }
    static void Tick(ui::WindowHandle window, uintptr_t id, int count) {
        for (int i = 0; i < count; ++i)
            HandleTimerTick(window, id);
    }
};

TEST_F(Timers_, VectorBackupsAlternateEveryInterval) {
    ApplicationDefaults.VectorAutoSaveMinutes = 10;
    OpenDrawing(work_ / "mine.dxf", 3);
    VectorFile.VectorSaveType = 1;
    StartVectorAutoSaveTimer(window_);
    const uintptr_t id = Timers.VectorAutoSaveTimer.RunningId;
    ASSERT_EQ(id, VectorAutoSaveTimerId);

    // Nine ticks stop one short of the interval of 10, which pins the first backup to the tenth
    // tick and not earlier.
    Tick(window_, id, 9);
    EXPECT_FALSE(std::filesystem::exists(Work("Autobak1.dxf")));
    Tick(window_, id, 1);
    ASSERT_TRUE(std::filesystem::exists(Work("Autobak1.dxf")));
    EXPECT_EQ(Status.MessageText, "Vectors Auto Saved");
    EXPECT_FALSE(std::filesystem::exists(Work("Autobak2.dxf")));
    Tick(window_, id, 10);
    ASSERT_TRUE(std::filesystem::exists(Work("Autobak2.dxf")));

    // The file from tick 10 would still be there at tick 30, so it is removed first; only a third
    // backup that returns to the first name can bring it back.
    std::filesystem::remove(Work("Autobak1.dxf"));
    Tick(window_, id, 10);
    EXPECT_TRUE(std::filesystem::exists(Work("Autobak1.dxf")));
    // The drawing keeps its own name and tag, and nothing asked.
    EXPECT_EQ(VectorFile.VectorFileName, work_ / "mine.dxf");
    EXPECT_EQ(VectorFile.VectorFileTitle, "mine.dxf");
    EXPECT_EQ(VectorFile.VectorTypeTag, "dxf");
    EXPECT_EQ(VectorFile.BatchRunActive, 0);
    // A backup that went through the document's own path would have left a file here.
    EXPECT_FALSE(std::filesystem::exists(work_ / "mine.dxf"));
}

TEST_F(Timers_, RasterBackupLeavesTheDocumentAsItWas) {
    ApplicationDefaults.RasterAutoSaveMinutes = 10;
    OpenPatternRaster(24, 12, 1, work_ / "scan.TIF");
    Startup.RasterSaved = 0;
    Shell.WindowTitleStem = "Morvanta";
    UpdateWindowTitle();
    // UpdateWindowTitle leaves its text in Shell.MessageBuffer. The copy is taken before the ticks
    // because the buffer is rewritten by the later call it is compared with.
    const std::string title = Shell.MessageBuffer;
    StartRasterAutoSaveTimer(window_);
    const uintptr_t id = Timers.RasterAutoSaveTimer.RunningId;
    ASSERT_EQ(id, RasterAutoSaveTimerId);

    Tick(window_, id, 10);
    // The backup's extension is lower case although the document's type tag is "TIF"; on a
    // case-sensitive file system the two are different names.
    ASSERT_TRUE(std::filesystem::exists(Work("Autobak1.tif")));
    Tick(window_, id, 10);
    ASSERT_TRUE(std::filesystem::exists(Work("Autobak2.tif")));
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "scan.TIF");
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "scan.TIF");
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "TIF");
    EXPECT_EQ(Startup.RasterSaved, 0); // the user's file was not written
    EXPECT_FALSE(std::filesystem::exists(work_ / "scan.TIF"));
    UpdateWindowTitle();
    EXPECT_EQ(Shell.MessageBuffer, title);
    EXPECT_TRUE(ui::MessageBoxLog().empty());

    // Runs only where the tool is installed. It reads the backup independently of the shell's own
    // code and looks for the width of the 24 by 12 pattern.
    if (morvanta::test::HaveTool("tiffinfo")) {
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool({"tiffinfo", Work("Autobak1.tif")}, &out), 0);
        EXPECT_NE(out.find("Image Width: 24"), std::string::npos) << out;
    }
}

TEST_F(Timers_, ATypeWithoutAWriterIsSkippedWithAStatusMessageOnly) {
    ApplicationDefaults.RasterAutoSaveMinutes = 10;
    OpenPatternRaster(24, 12, 8, work_ / "photo.jp2");
    StartRasterAutoSaveTimer(window_);
    // Twenty ticks make two backups fall due, and neither may open a message box or change the
    // document's name.
    Tick(window_, Timers.RasterAutoSaveTimer.RunningId, 20);
    EXPECT_TRUE(ui::MessageBoxLog().empty());
    EXPECT_NE(Status.MessageText.find("skipped"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Work("Autobak1.jp2")));
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "photo.jp2");
}

TEST_F(Timers_, TicksWithoutADocumentOnlyCountAndZeroStops) {
    ApplicationDefaults.RasterAutoSaveMinutes = 10;
    StartRasterAutoSaveTimer(window_);
    Tick(window_, Timers.RasterAutoSaveTimer.RunningId, 10);
    // The tenth tick wraps the count to 0 even with nothing to save, while RasterBackupNext stays
    // at 1, so the first real backup still gets the first name.
    EXPECT_EQ(Timers.RasterAutoSaveTimer.TickCount, 0);
    EXPECT_FALSE(std::filesystem::exists(Work("Autobak1.bmp")));
    EXPECT_EQ(Timers.RasterBackupNext, 1);
    // The count was 0 before these ticks, so a handler that ignored the id would leave 3 here.
    Tick(window_, 99, 3); // no such timer
    EXPECT_EQ(Timers.RasterAutoSaveTimer.TickCount, 0);

    // The menu items: "20" restarts with the new interval, "0" stops the timer.
    RegisterFileCommands();
    ASSERT_TRUE(DispatchCommand(window_, RasterAutoSave20Command));
    EXPECT_EQ(ApplicationDefaults.RasterAutoSaveMinutes, 20);
    EXPECT_EQ(Timers.RasterAutoSaveTimer.RunningId, RasterAutoSaveTimerId);
    // Taken while the raster timer runs, so switching it off must lower the count by exactly one.
    const size_t running = ui::ActiveTimerCount();
    ASSERT_TRUE(DispatchCommand(window_, RasterAutoSaveOffCommand));
    EXPECT_EQ(ApplicationDefaults.RasterAutoSaveMinutes, 0);
    EXPECT_EQ(Timers.RasterAutoSaveTimer.RunningId, 0u);
    EXPECT_EQ(ui::ActiveTimerCount(), running - 1);
    ASSERT_TRUE(DispatchCommand(window_, VectorAutoSave20Command));
    EXPECT_EQ(ApplicationDefaults.VectorAutoSaveMinutes, 20);
    EXPECT_EQ(Timers.VectorAutoSaveTimer.RunningId, VectorAutoSaveTimerId);
    ASSERT_TRUE(DispatchCommand(window_, VectorAutoSaveOffCommand));
    EXPECT_EQ(Timers.VectorAutoSaveTimer.RunningId, 0u);
}

TEST_F(Timers_, PromptKeyboardBeepsAndClicksTheClientOrigin) {
    Timers.PromptKeyboardMinutes = 2;
    StartPromptKeyboardTimer(window_);
    const uintptr_t id = Timers.PromptKeyboardTimer.RunningId;
    ASSERT_EQ(id, PromptKeyboardTimerId);
    // Drops the messages recorded during start-up, so the sizes checked below count only what the
    // ticks send.
    messages_.clear();
    HandleTimerTick(window_, id);
    EXPECT_TRUE(messages_.empty());
    HandleTimerTick(window_, id);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].message, unsigned(ui::WM_LBUTTONDOWN));
    EXPECT_EQ(messages_[0].wParam, ui::WPARAM(ui::MK_LBUTTON));
    EXPECT_EQ(messages_[0].lParam, ui::MakeLParam(0, 0));
    EXPECT_EQ(messages_[1].message, unsigned(ui::WM_LBUTTONUP));
    EXPECT_EQ(messages_[1].wParam, ui::WPARAM(0));
    EXPECT_EQ(ui::TakeBeepCount(), 1);
    // The recorded messages are not cleared, so 4 means a second press and release after two more
    // ticks: the count starts over after each click.
    Tick(window_, id, 2);
    EXPECT_EQ(messages_.size(), 4u);
    StopPromptKeyboardTimer(window_);
    EXPECT_EQ(Timers.PromptKeyboardTimer.RunningId, 0u);
}

} // namespace
