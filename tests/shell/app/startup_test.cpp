// Start-up and shut-down of the main window: the order of the steps and the answers that stop it.
#include "shell_fixture.h"

#include "platform/system/standard_error.h"
#include "shell/app/command_ids.h"
#include "shell/app/defaults_menus.h"
#include "shell/app/hook_wiring.h"

#include <algorithm>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace platform::ui;
using morvanta::test::WriteFileText;

// Takes the main window from creation to shut-down on the headless window system. Some tests
// create it with StartMainWindow and end it with CloseMainWindow; others let RunApplication do
// both and check its exit status. Nearly everything goes through global records such as Shell,
// Startup and ApplicationDefaults, so tests that loop destroy the window or reset state between
// turns. Answers to message boxes are queued before the call that asks, and the log of boxes is
// read after it. The work files and defaults.ini on disk show how far a shut-down got.
TEST_F(ShellTest, StartUpCreatesTheWindowWithItsMenuTitleAndStandardDefaults) {
    WindowHandle window = StartMainWindow();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(GetClassName(window), "Morvantav9");
    EXPECT_EQ(GetWindowText(window), "Morvantav9");
    EXPECT_EQ(GetShowState(window), SW_SHOWMAXIMIZED);
    MenuHandle menu = GetMenu(window);
    ASSERT_TRUE(menu);
    const char* popups[] = {"&File", "&View", "Raster &Effects", "Raster Edit", "Vector Edit", "&Palette",
                            "&Type", "&OCR",  "Train",           "&Run",        "&Batch",      "&Help"};
    ASSERT_EQ(GetMenuItemCount(menu), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(GetMenuString(menu, unsigned(i), MF_BYPOSITION), popups[i]);
    // No defaults file: the standard ones with their message, and the preset checked.
    ASSERT_FALSE(MessageBoxLog().empty());
    // Looks at the newest box only; earlier ones do not matter here.
    EXPECT_EQ(MessageBoxLog().back().text, "Default Architectural settings used.");
    EXPECT_EQ(VectorizationType.Architectural, 1);
    // Two scroll bars and the work files derived from the work folder.
    EXPECT_EQ(GetChildren(window).size(), 2u);
    // Joined without a separator because the fixture ends the work folder with a slash.
    EXPECT_EQ(ApplicationDefaults.VectorWorkFilePath, Shell.WorkDirectory + "VECTFILE.DAT");
    EXPECT_TRUE(fs::is_directory(Shell.WorkDirectory + "tmp"));
}

TEST_F(ShellTest, CommandLineStartIsMinimisedAndAsksNothing) {
    ApplicationDefaults.StandardDefaultsLoaded = 1;
    WindowHandle window = StartMainWindow("drawing.cmd");
    EXPECT_EQ(GetShowState(window), SW_SHOWMINIMIZED);
    // Other boxes may be logged; only the question about user defaults is ruled out.
    for (const auto& box : MessageBoxLog())
        EXPECT_NE(box.caption, "User Defaults");
}

TEST_F(ShellTest, ADocumentNamedOnTheCommandLineOpensTheWindowInSight) {
    // A person who starts the program on a scan or a drawing wants to see it; only a command
    // file works out of sight.
    const struct {
        // None of these files is created, so the window state follows from the name alone. The
        // quoted entry also covers a space in the name and an extension in capitals.
        const char* line;
        int shown;
    } cases[] = {{"scan.tif", SW_SHOWMAXIMIZED},   {"\"plan sheet.TIF\"", SW_SHOWMAXIMIZED},
                 {"drawing.dxf", SW_SHOWMAXIMIZED}, {"drawing.cmd", SW_SHOWMINIMIZED},
                 {"notes.txt", SW_SHOWMINIMIZED}};
    for (const auto& c : cases) {
        WindowHandle window = StartMainWindow(c.line);
        EXPECT_EQ(GetShowState(window), c.shown) << c.line;
        DestroyWindow(window);
    }
}

TEST_F(ShellTest, MenuStatesAfterStartUp) {
    WindowHandle window = StartMainWindow();
    MenuHandle menu = GetMenu(window);
    // With no document every document menu is grey; File, Train, Batch and Help are not.
    for (unsigned p : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        EXPECT_TRUE(GetMenuState(menu, p, MF_BYPOSITION) & MF_GRAYED) << p;
    // Position 1, View, stays enabled as well; its entries are greyed one by one, which the next
    // loop checks.
    for (unsigned p : {0u, 1u, 8u, 10u, 11u})
        EXPECT_FALSE(GetMenuState(menu, p, MF_BYPOSITION) & MF_GRAYED) << p;
    MenuHandle view = GetSubMenu(menu, 1);
    for (unsigned p : {2u, 3u, 4u, 6u, 7u, 20u, 21u, 24u})
        EXPECT_TRUE(GetMenuState(view, p, MF_BYPOSITION) & MF_GRAYED) << p;
    // The positions the menu code addresses hold what it expects.
    EXPECT_EQ(GetMenuItemID(view, 2), 105);
    EXPECT_EQ(GetMenuItemID(view, 3), 418);
    EXPECT_EQ(GetMenuItemID(view, 4), 419);
    EXPECT_EQ(GetMenuItemID(view, 7), 605);
    EXPECT_EQ(GetMenuItemID(view, 20), 490);
    EXPECT_EQ(GetMenuItemID(view, 21), 763);
    EXPECT_EQ(GetMenuItemID(view, 24), 841);
    EXPECT_EQ(GetMenuString(view, 6, MF_BYPOSITION), "&Zoom");
    MenuHandle file = GetSubMenu(menu, 0);
    EXPECT_EQ(GetMenuItemCount(file), 19);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(file, 3), 0), 466);
    EXPECT_EQ(GetMenuString(file, 17, MF_BYPOSITION), "Go to CAD");
    // Position 18 is the last of the 19 entries. The test of the customer directory finds the same
    // command at 20, after two entries have been put in front of it.
    EXPECT_EQ(GetMenuItemID(file, 18), 10);
    MenuHandle vectorEdit = GetSubMenu(menu, 4);
    EXPECT_EQ(GetMenuString(vectorEdit, 17, MF_BYPOSITION), "Grab Snap Distance");
    // Check marks the defaults give.
    struct Mark {
        unsigned id;
        bool checked;
    } marks[] = {{125, true}, {134, false}, {246, true}, {242, true}, {489, true}, {249, false},
                 {148, true}, {764, false}, {199, true}, {674, true}, {676, true}, {767, true},
                 {578, true}, {583, true},  {294, true}, {290, true}, {646, true}, {105, false}};
    // Looking up by command also searches the popups below the menu bar, so these ids need no path
    // to their popup. The masked state is compared with 0 to get a plain yes or no.
    for (const Mark& m : marks)
        EXPECT_EQ((GetMenuState(menu, m.id, MF_BYCOMMAND) & MF_CHECKED) != 0, m.checked) << m.id;
    MenuHandle help = GetSubMenu(menu, 11);
    EXPECT_EQ(GetMenuItemID(help, 0), 893);
    EXPECT_EQ(GetMenuItemID(help, 1), 895);
    EXPECT_EQ(GetMenuItemID(help, 2), 123);
    EXPECT_EQ(GetMenuItemID(help, 4), 40);
}

TEST_F(ShellTest, CustomerMenuHoldsTheDefaultsPopup) {
    MenuHandle customer = LoadMenu("MVTMENU_DELLMOR");
    ASSERT_TRUE(customer);
    // The customer menu is nested: its first entry is a popup whose own first entry is the
    // defaults popup, hence two steps down to the commands.
    MenuHandle dellmor = GetSubMenu(customer, 0);
    EXPECT_EQ(GetMenuString(customer, 0, MF_BYPOSITION), "Dellmor");
    MenuHandle defaults = GetSubMenu(dellmor, 0);
    EXPECT_EQ(GetMenuString(dellmor, 0, MF_BYPOSITION), "&Defaults");
    EXPECT_EQ(GetMenuItemID(defaults, 0), 559);
    EXPECT_EQ(GetMenuItemID(defaults, 1), 560);
    EXPECT_EQ(GetMenuItemID(defaults, 2), 561);
}

TEST_F(ShellTest, CustomerDirectoryPutsTheDefaultsItemsBeforeExitOnce) {
    WindowHandle window = StartMainWindow();
    ApplicationDefaults.CustomerWorkDirectory = work.Path().string();
    ApplyDefaultsToMenus(window);
    // The second call must add nothing: 19 entries and the 2 new ones make 21, where adding twice
    // would make 23.
    ApplyDefaultsToMenus(window);
    MenuHandle file = GetSubMenu(GetMenu(window), 0);
    EXPECT_EQ(GetMenuItemCount(file), 21);
    EXPECT_EQ(GetMenuString(file, 18, MF_BYPOSITION), "&Defaults");
    EXPECT_EQ(GetMenuItemID(file, 20), 10);
    EXPECT_EQ(ApplicationDefaults.StandardDefaultsLoaded, 1);
}

namespace {
// The work files a shut-down deletes.
void MakeWorkFiles() {
    // Call this after StartMainWindow, since start-up derives the path of the vector work file
    // from the work folder.
    WriteFileText(ApplicationDefaults.VectorWorkFilePath, "v");
    WriteFileText(ApplicationDefaults.OcrTextFilePath, "t");
}
// True only while both files exist, so a shut-down that deleted just one of them is noticed too.
bool WorkFilesKept() {
    return fs::exists(ApplicationDefaults.VectorWorkFilePath) &&
           fs::exists(ApplicationDefaults.OcrTextFilePath);
}
} // namespace

TEST_F(ShellTest, FileExitClosesTheWindowThroughItsQuestions) {
    WindowHandle window = StartMainWindow();
    MakeWorkFiles();
    // A refused close keeps the window, as the close box does.
    Startup.TrainingActive = 1;
    // SendMessage returns after the command has been handled, so the window can be checked at once
    // without running a loop.
    SendMessage(window, WM_COMMAND, MakeWParam(ExitCommand, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    Startup.TrainingActive = 0;
    SendMessage(window, WM_COMMAND, MakeWParam(ExitCommand, 0), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ShellTest, TrainingRefusesTheClose) {
    WindowHandle window = StartMainWindow();
    MakeWorkFiles();
    // Start-up logs a box of its own about the standard defaults; without clearing it, the count
    // and index 0 below would not be about the close.
    ClearMessageBoxLog();
    Startup.TrainingActive = 1;
    EXPECT_FALSE(CloseMainWindow(window));
    EXPECT_TRUE(IsWindow(window));
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].caption, "Neural Network Warning");
    EXPECT_EQ(MessageBoxLog()[0].text, "Neural Network Training is still active.\nPress the ESC key to quit "
                                       "training\nbefore Exiting Morvanta.");
    // The refusal comes before any shut-down work: no work file is deleted and no defaults are
    // written.
    EXPECT_TRUE(WorkFilesKept());
    EXPECT_FALSE(fs::exists(program / "defaults.ini"));
}

TEST_F(ShellTest, CancelInEitherSaveQuestionKeepsTheWorkFiles) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        WindowHandle window = StartMainWindow();
        MakeWorkFiles();
        ClearMessageBoxLog();
        RasterDocumentNames.RasterFileTitle = "plan.tif";
        // Each turn leaves exactly one question due. Turn 0 has an unsaved raster and no vectors;
        // turn 1 has a saved raster and open vectors. One queued Cancel is therefore enough, and
        // one box is expected.
        Startup.RasterSaved = which == 0 ? 0 : 1;
        Shell.VectorOpen = which == 1 ? 1 : 0;
        QueueMessageBoxAnswer(IDCANCEL);
        EXPECT_FALSE(CloseMainWindow(window));
        EXPECT_TRUE(IsWindow(window));
        EXPECT_TRUE(WorkFilesKept());
        ASSERT_EQ(MessageBoxLog().size(), 1u);
        EXPECT_EQ(MessageBoxLog()[0].caption, which == 0 ? "Raster File Warning" : "Vector File Warning");
        if (which == 0) {
            EXPECT_EQ(MessageBoxLog()[0].text,
                      "Raster image changes will be lost.\n\nSave changes to plan.tif?");
        }
        // The refused close left the window standing. Destroying it directly asks no questions,
        // and the next turn creates its own.
        DestroyWindow(window);
        Shell.VectorOpen = 0;
    }
}

TEST_F(ShellTest, AFailedOrMissingSaveKeepsTheWindow) {
    struct Case {
        const char* name;
        int result;     // the save handler's result; 1: no handler at all
        int marksSaved; // the handler sets RasterSaved
    } cases[] = {
        {"save reports failure", -1, 0}, {"save leaves the raster unsaved", 0, 0}, {"no save handler", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHandle window = StartMainWindow();
        MakeWorkFiles();
        Startup.RasterSaved = 0;
        // The value 1 stands for registering no handler; 0 and below are what the handler returns.
        if (c.result <= 0)
            RegisterCommandHandler(SaveRasterCommand, [c](WindowHandle) {
                // The second case returns 0 but leaves RasterSaved at 0, and the close is still
                // refused: a good result alone does not count as saved.
                if (c.marksSaved) Startup.RasterSaved = 1;
                return c.result;
            });
        QueueMessageBoxAnswer(IDYES);
        EXPECT_FALSE(CloseMainWindow(window));
        EXPECT_TRUE(IsWindow(window));
        EXPECT_TRUE(WorkFilesKept());
        DestroyWindow(window);
        // Removes this turn's handler, so that the case without one is not served by the handler
        // of the turn before.
        ClearCommandHandlers();
    }
}

TEST_F(ShellTest, ClosingInOrderSavesThenWritesDefaultsAndDeletesTheWorkFiles) {
    WindowHandle window = StartMainWindow();
    MakeWorkFiles();
    ClearMessageBoxLog();
    // Both handlers append to one list, which proves the order, raster before vectors, and not
    // just that each was called.
    std::vector<int> sent;
    RegisterCommandHandler(SaveRasterCommand, [&](WindowHandle) {
        sent.push_back(SaveRasterCommand);
        Startup.RasterSaved = 1;
        return 0;
    });
    RegisterCommandHandler(SaveVectorCommand, [&](WindowHandle) {
        sent.push_back(SaveVectorCommand);
        return 0;
    });
    Startup.RasterSaved = 0;
    Shell.VectorOpen = 1;
    // One Yes for each question, used up in the order asked: first the raster, then the vectors.
    QueueMessageBoxAnswer(IDYES);
    QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(CloseMainWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(sent, (std::vector<int>{SaveRasterCommand, SaveVectorCommand}));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Raster File Warning", "Vector File Warning"}));
    EXPECT_FALSE(fs::exists(ApplicationDefaults.VectorWorkFilePath));
    EXPECT_FALSE(fs::exists(ApplicationDefaults.OcrTextFilePath));
    EXPECT_TRUE(fs::exists(program / "defaults.ini"));
    // WM_DESTROY ended the loop with exit code 0.
    EXPECT_EQ(RunMessageLoop(), 0);
}

TEST_F(ShellTest, StandardDefaultsAskInsteadOfWritingAndACommandLineRunDoesNeither) {
    for (int commandLineRun = 0; commandLineRun < 2; ++commandLineRun) {
        SCOPED_TRACE(commandLineRun);
        WindowHandle window = StartMainWindow("x");
        ClearMessageBoxLog();
        ApplicationDefaults.StandardDefaultsLoaded = 1;
        ScriptFlags.CommandLineFileRun = commandLineRun;
        int saveUserDefaults = 0;
        // The comma expression counts the call and then returns 0, the handler's result, whatever
        // the count is.
        RegisterCommandHandler(SaveUserDefaultsCommand, [&](WindowHandle) { return ++saveUserDefaults, 0; });
        QueueMessageBoxAnswer(IDYES);
        EXPECT_TRUE(CloseMainWindow(window));
        EXPECT_FALSE(fs::exists(program / "defaults.ini"));
        // In turn 0 the queued Yes sends the save command instead of writing defaults.ini
        // directly. In turn 1 nothing is asked, so neither the command nor a box appears.
        EXPECT_EQ(saveUserDefaults, commandLineRun ? 0 : 1);
        EXPECT_EQ(Captions().size(), commandLineRun ? 0u : 1u);
        // The command-line turn asks nothing and leaves its Yes in the queue, where a later box
        // would take it.
        ClearMessageBoxAnswers();
        ClearCommandHandlers();
        ScriptFlags = {};
    }
}

TEST_F(ShellTest, OverlongCommandLineIsRefusedWithAMessage) {
    StartupOptions options;
    // One character over the limit. 288 characters are refused with status 2 before there is a
    // window; 287 are accepted and end with status 1, because no such file can be opened.
    options.commandLine = std::string(288, 'a');
    EXPECT_EQ(RunApplication(options), 2);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].caption, "Morvanta Command Line Error");
    EXPECT_FALSE(IsWindow(Shell.MainWindowHandle));
    // 287 characters still fit.
    options.commandLine = std::string(287, 'a');
    EXPECT_EQ(RunApplication(options), 1); // no such file: the command line fails, but it is taken
}

TEST_F(ShellTest, CommandLineFileThatCannotBeOpenedFailsTheRun) {
    StartupOptions options;
    options.commandLine = work / "none.cmd";
    EXPECT_EQ(RunApplication(options), 1);
    bool shown = false;
    // Searches by caption, since other boxes may be logged in the same run. The text must name the
    // full path that was given.
    for (const auto& box : MessageBoxLog())
        if (box.caption == "Morvanta Command File Error")
            shown = box.text == options.commandLine + "\nCommand Line file has not been opened";
    EXPECT_TRUE(shown);
}

TEST_F(ShellTest, CommandFileRunsThroughTheInterpreterAndItsWarningsFailTheRun) {
    const std::string file = work / "job.cmd";
    WriteFileText(file, "EXIT\n");
    for (int warn = 0; warn < 2; ++warn) {
        SCOPED_TRACE(warn);
        WindowHandle window = StartMainWindow("\"" + file + "\"");
        std::string ran;
        // Set after StartMainWindow, because creating the window installs the program's own calls
        // and would replace this one.
        Interfaces().RunCommandFile = [&](WindowHandle, const std::string& path) {
            ran = path;
            // The callback returns 0 in both turns. It is the message shown during the run that
            // turns RunFailed to 1.
            if (warn) ShowMessage("Raster File not currently opened", "Raster File Error");
            return 0;
        };
        PostMessage(window, WM_COMMAND, MakeWParam(CommandLineCommand, 0), 0);
        // The loop ends with 0 even in the turn that warns; that failure is carried by RunFailed,
        // not by this result.
        EXPECT_EQ(RunMessageLoop(), 0);
        EXPECT_EQ(ran, file); // the quotes are gone
        EXPECT_EQ(ScriptFlags.CommandLineFileRun, 1);
        EXPECT_EQ(Startup.RunFailed, warn);
        // A .cmd command line starts the window minimised; once the command file has run it is
        // maximised.
        EXPECT_EQ(GetShowState(window), SW_SHOWMAXIMIZED);
        EXPECT_TRUE(CloseMainWindow(window));
        EXPECT_FALSE(fs::exists(program / "defaults.ini")); // a command-line run writes no defaults
        ResetShellAppState();
        ClearCommandHandlers();
    }
}

TEST_F(ShellTest, AnUnattendedRunClosesInOrderAndARefusedCloseEndsItAsAFailure) {
    StartupOptions options;
    EXPECT_EQ(RunApplication(options), 0);
    EXPECT_FALSE(IsWindow(Shell.MainWindowHandle));
    EXPECT_TRUE(fs::exists(program / "defaults.ini"));
    // The first run wrote this file. With it gone, the last check shows that the refused close
    // wrote none.
    fs::remove(program / "defaults.ini");
    // Nobody can answer a refused close: the process still ends, with the failure status.
    ResetShellAppState();
    // Set after the reset, so that the reset cannot clear it before the run.
    Startup.TrainingActive = 1;
    EXPECT_EQ(RunApplication(options), 1);
    EXPECT_FALSE(IsWindow(Shell.MainWindowHandle));
    EXPECT_FALSE(fs::exists(program / "defaults.ini"));
}

// With nobody to answer (an unattended run, or a command file that ends with EXIT) the save
// questions answer No: nothing is saved over the inputs, and the log names what was dropped.
TEST_F(ShellTest, WithNobodyToAskTheShutDownSavesNothingAndSaysWhatWasDropped) {
    // Either flag alone means that nobody can answer. The third case has vectors open but
    // unchanged, so nothing is lost and the log must not mention them.
    struct Case {
        const char* name;
        int unattended;
        int commandFileRunning;
        bool vectorsChanged;
    } cases[] = {
        {"unattended run", 1, 0, true},
        {"command file ending with EXIT", 0, 1, true},
        {"a drawing as it was opened", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHandle window = StartMainWindow();
        ClearMessageBoxLog();
        int saves = 0;
        // All three save commands share one counter; a single save of any kind makes the check for
        // 0 fail.
        for (int id : {SaveRasterCommand, SaveVectorCommand, SaveUserDefaultsCommand})
            RegisterCommandHandler(id, [&](WindowHandle) { return ++saves, 0; });
        Interfaces().VectorDocumentHasUnsavedChanges = [&] { return c.vectorsChanged; };
        Startup.Unattended = c.unattended;
        Shell.CommandFileRunning = c.commandFileRunning;
        ApplicationDefaults.StandardDefaultsLoaded = 1; // the defaults question would be asked too
        RasterDocumentNames.RasterFileTitle = "plan.tif";
        RasterDocumentNames.VectorFileTitle = "Untitled.dxf";
        Startup.RasterSaved = 0;
        Shell.VectorOpen = 1;
        std::string log;
        {
            // The capture lasts only for this block, so its text is copied out before the block
            // ends.
            platform::system::StandardErrorCapture capture;
            EXPECT_TRUE(CloseMainWindow(window));
            log = capture.Text();
        }
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(MessageBoxLog().empty());
        EXPECT_NE(log.find("morvanta: raster changes to plan.tif were not saved"), std::string::npos) << log;
        // Compares two truths, so it checks both ways: the line is there when the vectors changed
        // and missing when they did not.
        EXPECT_EQ(log.find("morvanta: vectors of Untitled.dxf were not saved") != std::string::npos,
                  c.vectorsChanged)
            << log;
        Shell.VectorOpen = 0;
        Shell.CommandFileRunning = 0;
        ResetShellAppState();
        ClearCommandHandlers();
    }
}

TEST_F(ShellTest, AnExceptionTheWindowSystemCaughtFailsTheRun) {
    // A command handler that throws while the loop delivers its command to the main window.
    const int filter = AddMessageFilter([](Msg& msg) {
        if (msg.message != WM_USER + 17) return false;
        constexpr int NoMenuCommand = 1087; // an id no menu or keyword uses
        RegisterCommandHandler(NoMenuCommand,
                               [](WindowHandle) -> int { throw std::runtime_error("out of order"); });
        SendMessage(Shell.MainWindowHandle, WM_COMMAND, MakeWParam(NoMenuCommand, 0), 0);
        return true;
    });
    // Posted before the run and to no window, as none exists yet; it waits in the queue until the
    // loop takes it.
    PostMessage({}, WM_USER + 17, 0, 0);
    StartupOptions options;
    EXPECT_EQ(RunApplication(options), 1);
    RemoveMessageFilter(filter);
    EXPECT_EQ(TakeCaughtExceptionCount(), 0); // the run took the count
    // The same run without the exception succeeds.
    ResetShellAppState();
    EXPECT_EQ(RunApplication(options), 0);
}

// The check at the end of start-up over a program that left a required call empty: one line of
// standard error names every empty call; a Release build goes on from there, a Debug build stops.
TEST_F(ShellTest, TheWiringCheckNamesEmptyCallsOnOneLineAndStopsOnlyWhenFatal) {
    ASSERT_TRUE(IsWindow(StartMainWindow()));
    Interfaces().ZoomPrevious = nullptr;
    const std::vector<std::string> empty = UnwiredProgramHooks();
    ASSERT_NE(std::find(empty.begin(), empty.end(), "Interfaces.ZoomPrevious"), empty.end());
    testing::internal::CaptureStderr();
    CheckProgramWiring(false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Searching backwards from position 0 can match only at the start, so 0 means the line begins
    // with this text. The number comes from the list, as other calls may be empty too.
    EXPECT_EQ(said.rfind("morvanta: start-up left " + std::to_string(empty.size()) + " required hooks empty: ", 0),
              0u)
        << said;
    for (const std::string& name : empty)
        EXPECT_NE(said.find(name), std::string::npos) << name;
    // In this style the child process runs the test again from its start instead of carrying on
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stop happens in the child process, so this process and its window are still there for
    // the last check.
    EXPECT_DEATH(CheckProgramWiring(true), "required hooks empty: .*Interfaces.ZoomPrevious");
    EXPECT_TRUE(IsWindow(Shell.MainWindowHandle)); // the run goes on where nothing is fatal
}
