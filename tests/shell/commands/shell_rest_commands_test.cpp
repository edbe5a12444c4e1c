// Raster and Vector Statistics, Go to CAD, the user defaults files, the Help pages and the keys
// that switch an option.
#include "document_fixture.h"

#include "core/settings/dealer_file.h"
#include "core/vector_store/vector_record.h"
#include "platform/system/process.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "raster_edit/image_buffers.h"
#include "recognition/ocr/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/main_window.h"
#include "shell/app/pen_tools.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/keyboard_commands.h"
#include "shell/commands/other_file_commands.h"
#include "shell/dialogs/statistics_dialogs.h"
#include "vectorize/driver/state.h"
#include "vectorize/optimiser/state.h"

#include <chrono>
#include <thread>

namespace {

namespace ui = platform::ui;

class ShellRestCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterOtherFileCommands();
        RegisterKeyboardCommands();
        // The tests look up menu items, their text and their check marks, so the window needs the
        // real menu.
        ui::SetMenu(window_, ui::LoadMenu("MVTMenu_GDX"));
        // Stands in for the system's opener: it records the target and reports success, so no
        // browser is started by a test.
        platform::system::SetDocumentOpener([this](const std::string& target) {
            opened_.push_back(target);
            return true;
        });
    }
    void TearDown() override {
        // The opener holds a pointer to this fixture, so it has to be cleared before the fixture
        // is destroyed.
        platform::system::SetDocumentOpener({});
        DocumentFixture::TearDown();
    }
    int Command(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // A raster of that size and resolution, open.
    void OpenSheet(int width, int height, int dpi, const std::string& name = "sheet.bmp") {
        OpenPatternRaster(width, height, 1, work_ / name);
        // Taken by reference, so every resolution entry of the raster itself is set, not a copy. A
        // dpi of 0 makes a raster without a known size.
        for (int& d : WorkingRaster.RasterDpi)
            d = dpi;
    }
    static std::string Text(ui::WindowHandle dialog, int id) { return ui::GetDlgItemText(dialog, id); }

    // Targets in the order they were opened. Each test has its own fixture, so the list starts
    // empty.
    std::vector<std::string> opened_;
};

TEST(StatisticsFigures, PaperSizesTimesAndCompressionNames) {
    struct Case {
        // Always in inches, even for the ISO rows; the inches flag only chooses which family of
        // paper sizes is searched.
        double width, height;
        int inches;
        const char* paper;
    };
    // A sheet may exceed a paper by 0.2 inches before the next larger one is taken. 2480 / 300.0 =
    // 8.267 fits A4, while 8.5 is past 8.47 and moves on to A3. A side of zero gives the unknown
    // text without an orientation.
    const Case cases[] = {
        {2480 / 300.0, 3508 / 300.0, 0, "ISO A4 210 x 297 mm [Port]"},
        {3508 / 300.0, 2480 / 300.0, 0, "ISO A4 210 x 297 mm [Land]"},
        {8.5, 11, 1, "ANSI A 8.5 x 11 [Port]"},
        {8.5, 11, 0, "ISO A3 297 x 420 mm [Port]"}, // 8.5 is more than 8.27 + 0.2
        {10, 10, 1, "ANSI B 11 x 17 [Port]"},      // a square stands upright
        {40, 60, 0, "Un-Known Size [Port]"},       // beyond A0
        {60, 40, 1, "Un-Known Size [Land]"},
        {0, 11, 1, "Un-Known Size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPaperSize(c.width, c.height, c.inches), c.paper) << c.width << " x " << c.height;
    // 3725 seconds are 3600 + 2 * 60 + 5, each part padded to two digits.
    EXPECT_EQ(ElapsedTimeText(3725), "01:02:05");
    EXPECT_EQ(ElapsedTimeText(0), "00:00:00");
    EXPECT_EQ(TiffCompressionName(4), "CCITTFAX4");
    EXPECT_EQ(TiffCompressionName(32773), "PACKBITS");
    EXPECT_EQ(TiffCompressionName(6), "UNKNOWN");
}

TEST_F(ShellRestCommands, RasterStatisticsShowTheSheetAndItsPaperInEitherUnit) {
    // Sent before any raster is opened, to see the refusal; the same command succeeds further
    // down.
    EXPECT_EQ(Command(RasterStatisticsCommand), -1);
    EXPECT_TRUE(Logged("No Raster File Loaded"));
    OpenSheet(2480, 3508, 300, "sheet.tif");
    // Set by hand to a code that TiffCompressionName does not know, so the dialog has to show
    // UNKNOWN.
    WorkingRaster.RasterCompression = 6;
    // Both options are set explicitly, because the dialog starts from them and the expected texts
    // depend on the unit and on the resample box.
    ApplicationDefaults.RasterStatsInches = 0;
    ApplicationDefaults.RasterStatsResample = 0;
    platform::headless::ScriptedUser user;
    user.OnDialog("RASTERSTATS")
        .Inspect([](ui::WindowHandle d) {
            EXPECT_EQ(Text(d, 2383), "2480");
            EXPECT_EQ(Text(d, 2384), "3508");
            EXPECT_EQ(Text(d, 2386), "1");
            EXPECT_EQ(Text(d, 2390), "300");
            // 2480 / 300 * 25.4 = 209.97 mm, and 3508 / 300 * 25.4 = 297.01 mm for the height.
            EXPECT_EQ(Text(d, 2391), "209.97");
            EXPECT_EQ(Text(d, 2392), "297.01");
            EXPECT_EQ(Text(d, 2745), "[mm]");
            EXPECT_EQ(Text(d, 2393), "ISO A4 210 x 297 mm [Port]");
            EXPECT_EQ(Text(d, 2353), "209.97");
            EXPECT_EQ(Text(d, 2740), "Tiff Compression:\nUNKNOWN");
        })
        .Click(1041)
        .Inspect([](ui::WindowHandle d) {
            // The same sheet in inches is matched against the other family of papers, so its name
            // changes along with its figures.
            EXPECT_EQ(Text(d, 2391), "8.27");
            EXPECT_EQ(Text(d, 2746), "[Inches]");
            EXPECT_EQ(Text(d, 2393), "ANSI B 11 x 17 [Port]"); // 11.69 is beyond 11 + 0.2
        })
        .Type(2741, "5000") // held at 2400: 2480 pixels are 1.03 inches there
        .Inspect([](ui::WindowHandle d) {
            // 2480 / 2400 = 1.03: the limit applies to the calculation only, and the typed 5000
            // stays in the field.
            EXPECT_EQ(Text(d, 2353), "1.03");
            EXPECT_EQ(Text(d, 2741), "5000");
        })
        .Click(2744)
        .Inspect([](ui::WindowHandle d) { EXPECT_EQ(Text(d, 2353), "8.27"); }) // resampling keeps the size
        .Type(2741, "0")
        .Inspect([](ui::WindowHandle d) {
            // A resolution of 0 gives no size to work towards, so resampling is unticked and
            // disabled and the new size is left blank.
            EXPECT_EQ(ui::IsDlgButtonChecked(d, 2744), ui::BST_UNCHECKED);
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(d, 2744)));
            EXPECT_EQ(Text(d, 2353), "");
        })
        .Press(2);
    EXPECT_EQ(Command(RasterStatisticsCommand), 0);
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300); // Cancel changes nothing
    // The chosen unit is kept even though the dialog was cancelled; the raster's resolution and
    // width are not touched.
    EXPECT_EQ(ApplicationDefaults.RasterStatsInches, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 2480);

    // A BMP has no compression line; a raster without DPI has no size and cannot be resampled.
    OpenSheet(100, 50, 0);
    platform::headless::ScriptedUser second;
    second.OnDialog("RASTERSTATS")
        .Inspect([](ui::WindowHandle d) {
            EXPECT_EQ(Text(d, 2740), "");
            // Without a resolution the size in millimetres is shown as zero, not left blank, and
            // no paper matches it.
            EXPECT_EQ(Text(d, 2391), "0.00");
            EXPECT_EQ(Text(d, 2393), "Un-Known Size");
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(d, 2744)));
        })
        .Press(2);
    EXPECT_EQ(Command(RasterStatisticsCommand), 0);
    EXPECT_TRUE(second.Problems().empty()) << second.Problems().front();
}

TEST_F(ShellRestCommands, RasterStatisticsSetTheDpiAndResampleOnlyWhenTheSizeChanges) {
    ApplicationDefaults.RasterStatsResample = 1;
    // 300 to 301 DPI: 1003 x 1003 pixels is within 4 of the present size, so only the DPI changes.
    OpenSheet(1000, 1000, 300);
    {
        // The braces end each scripted user before the next one is made, so that no step or answer
        // carries over.
        platform::headless::ScriptedUser user;
        user.OnDialog("RASTERSTATS").Type(2741, "301").Press(1);
        user.AnswerNextQuestion(ui::IDYES);
        EXPECT_EQ(Command(RasterStatisticsCommand), 0);
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    }
    EXPECT_TRUE(Logged("Resampling to a higher value DPI will increase file size"));
    // The flag reads 1 although OK was pressed: it is also set when the dialog ends with nothing
    // to resample.
    EXPECT_EQ(RasterStatistics.DialogCancelled, 1);
    // The resolution is checked at more than one entry, because the whole set has to be changed
    // together.
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 301);
    EXPECT_EQ(WorkingRaster.RasterDpi[2], 301);
    // 301 pixels per inch / 0.0254 = 11850 pixels per metre, with the fraction dropped.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter, 11850);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1000);

    // 200 to 400 DPI, No: the dialog stays open with the old DPI; then Yes doubles the pixels.
    OpenSheet(120, 60, 200);
    {
        platform::headless::ScriptedUser user;
        // The first OK is answered with No and leaves the dialog open, so it is scripted as a
        // Click; the second one closes it and is a Press. The answers below are used in the order
        // they are given.
        user.OnDialog("RASTERSTATS").Type(2741, "400").Click(1).Press(1);
        user.AnswerNextQuestion(ui::IDNO);
        user.AnswerNextQuestion(ui::IDYES);
        EXPECT_EQ(Command(RasterStatisticsCommand), 0);
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    }
    EXPECT_EQ(RasterStatistics.DialogCancelled, 0);
    // 120 * 400 / 200 = 240: the paper size stays the same and the pixels double.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 240);
    // A bitmap header may hold a negative height for rows stored from the top down, so only its
    // size is compared.
    EXPECT_EQ(std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight), 120);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 400);

    // Without Resample a new DPI is only a new resolution: 300 DPI gives 11810 pixels per metre.
    ApplicationDefaults.RasterStatsResample = 0;
    OpenSheet(120, 60, 200);
    platform::headless::ScriptedUser user;
    user.OnDialog("RASTERSTATS").Type(2741, "300").Press(1);
    EXPECT_EQ(Command(RasterStatisticsCommand), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 120);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter, 11810);
}

TEST_F(ShellRestCommands, VectorStatisticsCountTheDrawingAndTimeTheLastRun) {
    OpenDrawing("plan.dxf", 3);
    // Adds one object of another kind to the three already in the drawing, so the separate counts
    // and the total can be told apart.
    ASSERT_EQ(AppendVectorRecord(2, 50, 50, 60, 50, 1), 0); // a circle
    // Writes the appended record out before the dialog counts the drawing.
    FlushVectorWorkFile();
    RunDriver.RunElapsedSeconds = 3725;
    SegmentTable.OptimizerBatchCount = 4;
    platform::headless::ScriptedUser user;
    user.OnDialog("VECTORSTATS")
        .Inspect([](ui::WindowHandle d) {
            EXPECT_EQ(Text(d, 114), "01:02:05");
            EXPECT_EQ(Text(d, 116), "4");
            // Counts are padded to six characters, so the leading spaces are part of the expected
            // text.
            EXPECT_EQ(Text(d, 117), "     3");
            EXPECT_EQ(Text(d, 115), "     1");
            EXPECT_EQ(Text(d, 418), "     0");
            // The total of the drawing, 3 + 1.
            EXPECT_EQ(Text(d, 421), "     4");
        })
        .Press(2895);
    EXPECT_EQ(Command(VectorStatisticsCommand), 0);
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    // A drawing read from its file has no run behind it.
    Interfaces().VectorDocumentOpened();
    // Both figures were set above, to 3725 and 4, so the zeros can only come from the notice that
    // a drawing was opened.
    EXPECT_EQ(RunDriver.RunElapsedSeconds, 0);
    EXPECT_EQ(SegmentTable.OptimizerBatchCount, 0);
}

TEST_F(ShellRestCommands, GoToCadRunsTheChosenProgramWithTheDrawingAsOneArgument) {
    // The space in the name is deliberate: both the program's path and the drawing's must survive
    // being passed on.
    const std::string program = work_ / "cad tool.sh";
    const std::string said = work_ / "args.txt";
    // The script writes each argument followed by a bar. One argument therefore gives one bar at
    // the very end, while a path split at its space would show another bar in the middle.
    morvanta::test::WriteFileText(program, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + said + "'\n");
    // A file that has just been written is not executable, so the owner's permissions are set
    // before it is chosen.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The CAD submenu is found by position, the 18th item of the first menu, so an item added
    // above it in the menu moves it and the check below fails.
    ui::MenuHandle cad = ui::GetSubMenu(ui::GetSubMenu(ui::GetMenu(window_), 0), 17);
    ASSERT_TRUE(ui::IsMenu(cad));
    const int items = ui::GetMenuItemCount(cad);
    for (int i = 0; i < 2; ++i) { // a second choice replaces the item
        platform::headless::ScriptedUser user;
        user.ChooseFileInNextOpenDialog(program);
        EXPECT_EQ(Command(BrowseCadCommand), 0);
    }
    // Two choices were made but only two items were added, so the second choice did not add its
    // own pair.
    EXPECT_EQ(ui::GetMenuItemCount(cad), items + 2); // "Run:" and its separator
    EXPECT_EQ(ui::GetMenuString(cad, 0, ui::MF_BYPOSITION), "Run: cad tool.sh");
    EXPECT_EQ(ui::GetMenuItemID(cad, 0), unsigned(RunCadProgramCommand));

    OpenDrawing(work_ / "my plan.dxf", 1);
    EXPECT_EQ(Command(RunCadWithDrawingCommand), 0);
    // The program runs on its own after the command returns, so its output is waited for, at most
    // 100 * 50 ms = 5 seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(said); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell creates the output file before printf writes to it, so the file may exist while
    // still empty; the short pause lets the text arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(morvanta::test::ReadFileText(said), work_ / "my plan.dxf" + "|");

    // A program that is gone is named, and nothing runs.
    std::filesystem::remove(program);
    EXPECT_EQ(Command(RunCadProgramCommand), -1);
    EXPECT_TRUE(Logged("The specified file was not found."));
}

TEST_F(ShellRestCommands, SaveNeverWritesOverTheProgramsOwnDefaults) {
    const std::string standard = work_ / "Defaults.ini";
    morvanta::test::WriteFileText(standard, "kept\n");
    // With both paths equal, the program's own defaults are the file in use, and Save then has to
    // ask for another name instead of writing there.
    ApplicationDefaults.DefaultsFilePath = ApplicationDefaults.StandardDefaultsPath = standard;
    const std::string mine = work_ / "customer.ini";
    {
        platform::headless::ScriptedUser user;
        user.ChooseFileInNextSaveDialog(mine);
        EXPECT_EQ(Command(SaveDefaultsCommand), 0);
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    }
    EXPECT_EQ(morvanta::test::ReadFileText(standard), "kept\n");
    // An ASSERT, because the rest of the test saves to this file and loads it again.
    ASSERT_TRUE(std::filesystem::exists(mine));
    EXPECT_EQ(Status.MessageText, "User Defaults file saved");
    // Now the customer's file is in use: Save writes it without asking.
    ApplicationDefaults.JpegQuality = 42;
    // No file name is scripted for this save; the path chosen above is now the one in use.
    EXPECT_EQ(Command(SaveDefaultsCommand), 0);
    // Changed after saving, so that the 42 found after loading must have come from the file.
    ApplicationDefaults.JpegQuality = 7;
    {
        platform::headless::ScriptedUser user;
        user.ChooseFileInNextOpenDialog(mine);
        EXPECT_EQ(Command(LoadUserDefaultsCommand), 0);
    }
    EXPECT_EQ(ApplicationDefaults.JpegQuality, 42);
    EXPECT_EQ(Status.MessageText, "User Defaults file opened");
}

TEST_F(ShellRestCommands, HelpPagesAreTheMakersUnlessAValidDealerFileNamesItsOwn) {
    EXPECT_EQ(Command(LearningResourcesCommand), 0);
    EXPECT_EQ(Command(ContactSupportCommand), 0);
    // An ASSERT, because the list is indexed below and a missing entry would be read out of
    // bounds.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], "https://www.morvanta.com/learn/?utm_source=software&utm_medium=helpmenu&utm_campaign=software");
    EXPECT_EQ(opened_[1],
              "https://www.morvanta.com/contact-us/?utm_source=software&utm_medium=helpmenu&utm_campaign=software");
    // The dealer's text replaces only the support page; the learning page stays the maker's, as
    // the fourth target shows.
    DealerInfo.DealerInfoPresent = 1;
    DealerInfo.DealerTexts[5] = "https://reseller.example/support";
    EXPECT_EQ(Command(ContactSupportCommand), 0);
    EXPECT_EQ(Command(LearningResourcesCommand), 0);
    EXPECT_EQ(opened_[2], "https://reseller.example/support");
    // rfind with position 0 can match only at the start, so a result of 0 means that the target
    // begins with this text.
    EXPECT_EQ(opened_[3].rfind("https://www.morvanta.com/learn/", 0), 0u);
    // A dealer text that is no web or mail address is never handed to the opener.
    DealerInfo.DealerTexts[5] = "file:///etc/passwd";
    EXPECT_EQ(Command(ContactSupportCommand), 0);
    EXPECT_EQ(opened_[4].rfind("https://www.morvanta.com/contact-us/", 0), 0u);
}

TEST_F(ShellRestCommands, KeysSwitchTheirOptions) {
    // The grab snap factor (twice the chosen distance) on the menu's steps, held at both ends.
    ApplicationDefaults.ChosenSnapDistance = 8; // x 16
    EXPECT_EQ(Command(GrabSnapDoubleCommand), 0);
    EXPECT_EQ(ApplicationDefaults.ChosenSnapDistance, 16);
    EXPECT_EQ(Command(GrabSnapDoubleCommand), 0);
    EXPECT_EQ(ApplicationDefaults.ChosenSnapDistance, 16);
    // The check mark follows the factor and not the stored distance: 2 * 16 = 32.
    EXPECT_TRUE(ui::GetMenuState(ui::GetMenu(window_), GrabSnap32Command, ui::MF_BYCOMMAND) & ui::MF_CHECKED);
    // Halving goes to 0.015625, a factor of 0.03125 and the lowest step. These are powers of two,
    // held exactly in a double, so comparing for equality is sound.
    ApplicationDefaults.ChosenSnapDistance = 0.03125; // x 0.0625
    EXPECT_EQ(Command(GrabSnapHalveCommand), 0);
    EXPECT_EQ(ApplicationDefaults.ChosenSnapDistance, 0.015625);
    EXPECT_EQ(Command(GrabSnapHalveCommand), 0);
    EXPECT_EQ(ApplicationDefaults.ChosenSnapDistance, 0.015625);

    // The DXF reader's switches only go on.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Command(DxfUseExportScaleCommand), 0);
        EXPECT_EQ(Command(DxfIgnoreOwnHeaderCommand), 0);
        EXPECT_EQ(Command(DxfShiftToPositiveCommand), 0);
    }
    EXPECT_EQ(VectorFile.UseUnitScaleOnRead, 1);
    EXPECT_EQ(VectorFile.IgnoreDxfScaleHeader, 1);
    EXPECT_EQ(VectorFile.DxfShiftToPositive, 1);

    // Toggles.
    struct Toggle {
        int id;
        // Points at the live option, so the loop reads the new value after each command without
        // knowing where it is kept.
        int* flag;
    };
    const Toggle toggles[] = {
        {MarkLabelledObjectsCommand, &Ocr.MarkLabelledObjects},
        {PlainPolygonsCommand, &ToolModes.PlainPolygons},
        {PlainRectanglesCommand, &ToolModes.PlainRectangles},
        {ToggleVectorColourSelectModeCommand, &ToolModes.VectorColourSelectMode},
        {ToggleTrackingTipsCommand, &Toolbars.TrackingTipsOn},
    };
    for (const Toggle& t : toggles) {
        const int before = *t.flag;
        EXPECT_EQ(Command(t.id), 0);
        // Any value other than 1 counts as off and becomes 1. The return to the first value
        // checked below therefore needs the option to start as 0 or 1.
        EXPECT_EQ(*t.flag, before == 1 ? 0 : 1) << t.id;
        EXPECT_EQ(Command(t.id), 0);
        EXPECT_EQ(*t.flag, before) << t.id;
    }
    const int grid = VectorDrawingState.GridSnapOn;
    EXPECT_EQ(Command(ToggleGridSnapCommand), 0);
    EXPECT_EQ(VectorDrawingState.GridSnapOn, grid == 1 ? 0 : 1);

    // Shift+X: Merge With and Copy Over in turn; the menu checks stay as the menu left them.
    const unsigned mergeCheck = ui::GetMenuState(ui::GetMenu(window_), PasteMergeWithCommand, ui::MF_BYCOMMAND);
    EXPECT_EQ(Command(TogglePasteOptionCommand), 0);
    EXPECT_EQ(RasterPaste.PasteCopyOver, 1);
    // SRCCOPY replaces what lies under the paste, while SRCAND, expected after the second press,
    // combines the two bit by bit. The flag and the raster operation have to change together.
    EXPECT_EQ(RasterPaste.PasteOption, platform::gdi::SRCCOPY);
    EXPECT_EQ(Command(TogglePasteOptionCommand), 0);
    EXPECT_EQ(RasterPaste.PasteMergeWith, 1);
    EXPECT_EQ(RasterPaste.PasteOption, platform::gdi::SRCAND);
    EXPECT_EQ(ui::GetMenuState(ui::GetMenu(window_), PasteMergeWithCommand, ui::MF_BYCOMMAND), mergeCheck);

    // Alt+M with no paste buffer, or outside raster edit mode, does nothing.
    messages_.clear();
    EXPECT_EQ(Command(FloatPasteAgainCommand), 0);
    // The first command ran before this mode was set; the second runs inside it but with nothing
    // to paste, so both conditions are tried.
    ToolModes.RasterEditMode = 1;
    EXPECT_EQ(Command(FloatPasteAgainRotateCommand), 0);
    EXPECT_TRUE(messages_.empty());
}

} // namespace
