// OCR > Settings...: each edit's limits, the net list and its immediate load, Cancel giving every
// field back (the chosen net stays), and the values reaching Defaults.ini. OCR > Unify String
// Heights...: the height entered, at least 6, given to the strings in the view. OCR > Dictionary...:
// spell check, change, add, direct edits, reading direction, delete and undo delete.
#include "document_fixture.h"

#include "core/raster/state.h"
#include "core/settings/defaults_file.h"
#include "platform/gdi/gdi.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/state.h"
#include "recognition/text_strings/text_strings.h"
#include "shell/commands/ocr_commands.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// Fixture for the settings dialog. The program folder is a temporary one, so the net list holds
// just what a test puts there.
class OcrCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterOcrCommands();
        // The slash belongs to the directory: paths are formed by plain concatenation, as in
        // ProgramDirectory + "Beta.net".
        Shell.ProgramDirectory = program_.Path().string() + "/";
    }
    // Returns what the handler returned. An id that no handler takes fails the expectation here,
    // with the id in the message, and the test runs on with 0.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // A copy of the shipped net under another name in the program folder.
    void AddNet(const std::string& name) {
        // copy_file throws when the target exists, so a name can be added once per test.
        std::filesystem::copy_file(morvanta::test::SourceDir() / "data" / "Standard.net", program_.Path() / name);
    }
    morvanta::test::TempDir program_;
};

TEST_F(OcrCommands, EachEditKeepsItsValueWithinItsLimits) {
    // The pointer to member lets one table drive checks on four different fields.
    struct Case {
        int edit;
        std::string typed;
        int ApplicationDefaultsRecord::*field;
        int expected;
    };
    // A value out of range does not always go to the nearest limit: 0 typed as the maximum size
    // becomes 80, while 0 typed as the minimum size becomes 6. Each edit also has a row that shows
    // an upper limit or a value kept as typed.
    const Case cases[] = {
        {2213, "0", &ApplicationDefaultsRecord::OcrMaxCharSize, 80},
        {2213, "30", &ApplicationDefaultsRecord::OcrMaxCharSize, 30},
        {2214, "0", &ApplicationDefaultsRecord::OcrMinCharSize, 6},
        {2214, "90", &ApplicationDefaultsRecord::OcrMinCharSize, 80},
        {1064, "250", &ApplicationDefaultsRecord::OcrRecognitionLimit, 100},
        {1064, "35", &ApplicationDefaultsRecord::OcrRecognitionLimit, 35},
        {1065, "0", &ApplicationDefaultsRecord::OcrSpaceLimit, 1},
        {1065, "7", &ApplicationDefaultsRecord::OcrSpaceLimit, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " " + c.typed);
        // Each row starts from fresh defaults. Without this, the 30 from the second row would
        // still be the maximum size when 90 is typed as the minimum.
        ApplicationDefaults = ApplicationDefaultsRecord{};
        ScriptedUser user;
        // The answers are queued before the command is sent, because the dialog opens and closes
        // inside Send.
        user.OnDialog("OCRSETTINGS_GDX").Type(c.edit, c.typed).Press(ui::IDOK);
        EXPECT_EQ(Send(OcrSettingsCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(ApplicationDefaults.*c.field, c.expected);
    }
    // The maximum sets both working copies.
    ScriptedUser user;
    user.OnDialog("OCRSETTINGS_GDX").Type(2213, "24").Press(ui::IDOK);
    EXPECT_EQ(Send(OcrSettingsCommand), 0);
    EXPECT_EQ(ApplicationDefaults.OcrWorkingMaxCharSize1, 24);
    EXPECT_EQ(ApplicationDefaults.OcrWorkingMaxCharSize2, 24);
}

TEST_F(OcrCommands, TheAspectRatioIsHeldBetweenAQuarterAndFourAndShownWithTwoDecimals) {
    // "abc" holds no number and ends at 0.25, just like a value that is too small. The row with
    // 1.5 must stay last, since the check after the loop relies on the ratio it leaves behind.
    const std::pair<std::string, double> cases[] = {{"0.1", 0.25}, {"9", 4.0}, {"abc", 0.25}, {"1.5", 1.5}};
    for (const auto& [typed, ratio] : cases) {
        SCOPED_TRACE(typed);
        ScriptedUser user;
        user.OnDialog("OCRSETTINGS_GDX").Type(1066, typed).Press(ui::IDOK);
        EXPECT_EQ(Send(OcrSettingsCommand), 0);
        EXPECT_DOUBLE_EQ(ApplicationDefaults.OcrSplitRatio, ratio);
    }
    std::string shown;
    ScriptedUser user;
    // The ratio is still 1.5 from the last row, so a newly opened dialog shows "1.50". The text is
    // read by Inspect while the dialog is open and compared after it has closed.
    user.OnDialog("OCRSETTINGS_GDX")
        .Inspect([&](ui::WindowHandle dialog) { shown = ui::GetDlgItemText(dialog, 1066); })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(OcrSettingsCommand), 0);
    EXPECT_EQ(shown, "1.50");
}

TEST_F(OcrCommands, TheButtonsSetRotationDisplaySplitAndCharacterSet) {
    ScriptedUser user;
    bool standardEmptiedTheList = false;
    user.OnDialog("OCRSETTINGS_GDX")
        .Click(1076)
        .Click(1087)
        .Click(1088)
        .Click(1062)
        .Click(1059)
        .Inspect([&](ui::WindowHandle dialog) { standardEmptiedTheList = ui::GetItemCount(dialog, 2209) == 0; })
        .Press(ui::IDOK);
    // Without a net in the folder the list would be empty in any case, and finding it empty after
    // the clicks would prove nothing. The file only has to be there before Send opens the dialog.
    AddNet("Mine.net");
    EXPECT_EQ(Send(OcrSettingsCommand), 0);
    // -1 is what button 1076 stores in place of an angle. The four buttons tried below store
    // degrees.
    EXPECT_EQ(ApplicationDefaults.OcrRotation, -1);
    EXPECT_EQ(ApplicationDefaults.OcrDisplayMode, 0);
    EXPECT_EQ(ApplicationDefaults.OcrSplitTouching, 0);
    EXPECT_EQ(ApplicationDefaults.OcrStandardSetOn, 1);
    EXPECT_EQ(ApplicationDefaults.OcrUserSetOn, 0);
    EXPECT_TRUE(standardEmptiedTheList);
    // The ids do not follow the angles: 1074 stands for 270 and 1075 for 90. Each round opens the
    // dialog anew over the value the last one stored, so a button that did nothing would leave the
    // earlier angle and fail.
    const std::pair<int, int> rotations[] = {{1073, 0}, {1075, 90}, {1077, 180}, {1074, 270}};
    for (const auto& [button, degrees] : rotations) {
        ScriptedUser again;
        again.OnDialog("OCRSETTINGS_GDX").Click(button).Press(ui::IDOK);
        EXPECT_EQ(Send(OcrSettingsCommand), 0);
        EXPECT_EQ(ApplicationDefaults.OcrRotation, degrees);
    }
}

TEST_F(OcrCommands, ChoosingANetLoadsItAtOnceAndCancelKeepsOnlyThatNet) {
    AddNet("Alpha.net");
    AddNet("Beta.net");
    // A subfolder is listed beside the nets, which is why the count expected below is three and
    // not two.
    std::filesystem::create_directory(program_.Path() / "nets");
    // The user set is switched on beforehand so that the list is filled when the dialog opens.
    // Cancel must later leave this switch at 1.
    ApplicationDefaults.OcrUserSetOn = 1;
    ApplicationDefaults.OcrStandardSetOn = 0;
    ApplicationDefaults.UserNetFile = "Alpha.net"; // no folder: the name is taken whole
    std::string selectedOnOpening;
    int entries = 0;
    ScriptedUser user;
    user.OnDialog("OCRSETTINGS_GDX")
        .Inspect([&](ui::WindowHandle dialog) {
            selectedOnOpening = ui::GetItemString(dialog, 2209, ui::GetCurSel(dialog, 2209));
            entries = ui::GetItemCount(dialog, 2209);
        })
        .Type(2213, "20")
        .Click(1075)
        .SelectText(2209, "Beta.net")
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(OcrSettingsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(selectedOnOpening, "Alpha.net");
    EXPECT_EQ(entries, 3); // two nets and the folder
    // The starting value was a bare name, but a choice from the list stores the folder and the
    // name together. This field is the one that Cancel does not put back.
    EXPECT_EQ(ApplicationDefaults.UserNetFile, Shell.ProgramDirectory + "Beta.net");
    EXPECT_EQ(Nets.UserNetLoaded, 1);
    // A positive output count shows that the net itself has been read in, not just its name
    // stored.
    EXPECT_GT(UserNet().NumOutput, 0);
    // Everything else is as it was.
    EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, 80);
    // Typing 20 may reach the working copy as well as the setting, so Cancel has to cover both.
    EXPECT_EQ(ApplicationDefaults.OcrWorkingMaxCharSize1, 80);
    EXPECT_EQ(ApplicationDefaults.OcrRotation, 0);
    EXPECT_EQ(ApplicationDefaults.OcrUserSetOn, 1);
}

TEST_F(OcrCommands, CancelGivesEveryFieldBack) {
    // A full copy taken before the dialog opens. The script below touches the five edits and four
    // buttons, so a field missed by Cancel shows up as a difference from this copy.
    const ApplicationDefaultsRecord before = ApplicationDefaults;
    ScriptedUser user;
    user.OnDialog("OCRSETTINGS_GDX")
        .Type(2213, "20")
        .Type(2214, "9")
        .Type(1064, "50")
        .Type(1065, "8")
        .Type(1066, "2")
        .Click(1088)
        .Click(1062)
        .Click(1077)
        .Click(1087)
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(OcrSettingsCommand), 0);
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    EXPECT_EQ(d.OcrMaxCharSize, before.OcrMaxCharSize);
    // The working copies are compared with the old maximum size, not with their own old values:
    // after Cancel they must agree with the setting.
    EXPECT_EQ(d.OcrWorkingMaxCharSize1, before.OcrMaxCharSize);
    EXPECT_EQ(d.OcrWorkingMaxCharSize2, before.OcrMaxCharSize);
    EXPECT_EQ(d.OcrMinCharSize, before.OcrMinCharSize);
    EXPECT_EQ(d.OcrRecognitionLimit, before.OcrRecognitionLimit);
    EXPECT_EQ(d.OcrSpaceLimit, before.OcrSpaceLimit);
    // Exact comparison is right here, because the old ratio has to be put back as it was, not
    // worked out again from the edit's two decimals.
    EXPECT_EQ(d.OcrSplitRatio, before.OcrSplitRatio);
    EXPECT_EQ(d.OcrSplitTouching, before.OcrSplitTouching);
    EXPECT_EQ(d.OcrStandardSetOn, before.OcrStandardSetOn);
    EXPECT_EQ(d.OcrUserSetOn, before.OcrUserSetOn);
    EXPECT_EQ(d.OcrRotation, before.OcrRotation);
    EXPECT_EQ(d.OcrDisplayMode, before.OcrDisplayMode);
}

TEST_F(OcrCommands, TheDialogsValuesReachDefaultsIni) {
    ScriptedUser user;
    user.OnDialog("OCRSETTINGS_GDX")
        .Type(2213, "36")
        .Type(2214, "5")
        .Type(1064, "40")
        .Type(1065, "6")
        .Type(1066, "1.25")
        .Click(1074)
        .Press(ui::IDOK);
    EXPECT_EQ(Send(OcrSettingsCommand), 0);
    const std::string ini = program_ / "Defaults.ini";
    ApplicationDefaults.DefaultsFilePath = ini;
    // The steps up to the read depend on each other, so they use ASSERT: with no file written, the
    // field checks further down would mean nothing.
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    // Wiping the record makes sure that the values checked below come from the file. It also
    // clears DefaultsFilePath, so the path is passed again when the file is opened for reading.
    ApplicationDefaults = ApplicationDefaultsRecord{};
    ASSERT_EQ(OpenDefaultsForRead({}, ini), 0);
    (void)ReadDefaultsFile({});
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    EXPECT_EQ(d.OcrMaxCharSize, 36);
    // 5 is accepted as typed, so the 6 that replaces a typed 0 is not the smallest size allowed.
    EXPECT_EQ(d.OcrMinCharSize, 5);
    EXPECT_EQ(d.OcrRecognitionLimit, 40);
    EXPECT_EQ(d.OcrSpaceLimit, 6);
    // 1.25 has an exact binary form and fits in two decimals, so neither the edit nor the text
    // file can round it.
    EXPECT_DOUBLE_EQ(d.OcrSplitRatio, 1.25);
    EXPECT_EQ(d.OcrRotation, 270);
}

} // namespace

namespace {

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// Sets up two strings that differ only in where they lie. String 0 at x 100 is inside the view of
// 0 to 999; string 1 at x 5000 is the control that has to keep its height of 30.
class OcrUnifyHeights : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterOcrCommands();
        PixelAccess.ViewRect = {0, 0, 999, 999};
        // -1 means an empty table: the first ++ in the loop then gives index 0.
        TextStrings.TextStringLast = -1;
        for (const double x : {100.0, 5000.0}) { // one string in the view, one beyond it
            const int i = ++TextStrings.TextStringLast;
            // The table is global, so the record is cleared before the few fields that matter here
            // are filled in.
            TextStrings.TextStringTable[size_t(i)] = {};
            TextStrings.TextStringTable[size_t(i)].Length = 4;
            TextStrings.TextStringTable[size_t(i)].BoxLeft = x;
            TextStrings.TextStringTable[size_t(i)].OriginY = 100;
            TextStrings.TextStringTable[size_t(i)].Height = 30;
            // The ink matches the record: it ends at the origin's y of 100 and starts at 100 - 30
            // = 70.
            TextStrings.TextInkBoxTable[size_t(i)] = {int(x), 70, int(x) + 80, 100};
        }
    }
    void Send() {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, UnifyStringHeightsCommand, &result));
    }
    static double Height(int i) { return TextStrings.TextStringTable[size_t(i)].Height; }
};

TEST_F(OcrUnifyHeights, TheEnteredHeightAtLeastSixReachesTheStringsInTheView) {
    // The rows work on the same strings one after another, so string 0 goes from 30 to 18, then to
    // 6, and stays at 6. A row's starting height is the result of the row before.
    const std::pair<std::string, int> cases[] = {{"18", 18}, {"3", 6}, {"0", 6}};
    for (const auto& [typed, height] : cases) {
        SCOPED_TRACE(typed);
        std::string shown;
        ScriptedUser user;
        user.OnDialog("OCRSTRINGUNIFIEDHEIGHT")
            .Inspect([&](ui::WindowHandle dialog) { shown = ui::GetDlgItemText(dialog, 1000); })
            .Type(1000, typed)
            .Press(ui::IDOK);
        // Read before Send, since the command overwrites it. In the second round this is 18, and
        // the edit must open with "18".
        const int before = Ocr.UnifiedTextHeight;
        Send();
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(shown, std::to_string(before)); // the edit opens on the last height
        EXPECT_EQ(Ocr.UnifiedTextHeight, height);
        EXPECT_EQ(Height(0), height);
        EXPECT_EQ(Height(1), 30);
    }
}

TEST_F(OcrUnifyHeights, CancelChangesNothing) {
    ScriptedUser user;
    user.OnDialog("OCRSTRINGUNIFIEDHEIGHT").Type(1000, "12").Press(ui::IDCANCEL);
    Send();
    // Cancelling leaves a mark in Shell besides changing nothing, so code that runs after the
    // dialog can tell the two endings apart.
    EXPECT_EQ(Shell.DialogCancelled, 1);
    // 24 is the height in force before the dialog. The 12 typed into the edit must not get as far
    // as this field or string 0.
    EXPECT_EQ(Ocr.UnifiedTextHeight, 24);
    EXPECT_EQ(Height(0), 30);
}

} // namespace

namespace {

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// OCR > Dictionary...: proof-reading the strings of the view against the word list.
class OcrDictionary : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterOcrCommands();
        Shell.ProgramDirectory = program_.Path().string() + "/";
        // The text file of the OCR commands is placed in the test's work folder.
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        PixelAccess.ViewRect = {0, 0, 999, 999};
        TextStrings.TextStringLast = -1;
        WriteList("door\nhorse\nwall\n");
    }
    // Replaces the whole list. Binary mode keeps the line ends as given, and the temporary stream
    // closes at the end of the statement, so the file is complete before a command reads it.
    void WriteList(const std::string& words) {
        std::ofstream(program_.Path() / "MVTDict.smh", std::ios::binary) << words;
    }
    // Gives the raw bytes, so a test can compare order, case and line ends exactly. A file that
    // cannot be opened gives an empty string.
    std::string List() const {
        std::ifstream in(program_.Path() / "MVTDict.smh", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Adds a string 30 high whose origin lies on the lower edge of its ink, and returns its index,
    // which is the last one in the table. The ink box is set by hand so that it does not depend on
    // font measurements: top 100 gives 100 to 300 across and 100 to 130 down.
    static int Add(const std::string& text, int top) {
        EXPECT_EQ(AddTextString(text.c_str(), 30, 100, top + 30, 0), 0);
        const int i = TextStrings.TextStringLast;
        TextStrings.TextInkBoxTable[size_t(i)] = {100, top, 300, top + 30};
        return i;
    }
    static std::string Text(int i) {
        std::string text;
        TextFontRecord font;
        EXPECT_TRUE(ReadTextString(i, &text, &font));
        // Reading goes through the shared text store. It is reset here so that a check leaves no
        // open store for whatever runs next.
        TextStrings.TextStoreFile.reset();
        return text;
    }
    void Send() {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, DictionaryCommand, &result));
    }
    // Compares the whole text, including a closing newline, with every box logged since the log
    // was last cleared. A test that waits for the same message twice has to clear the log in
    // between.
    static bool Shown(const std::string& text) {
        for (const auto& m : ui::MessageBoxLog())
            if (m.text == text) return true;
        return false;
    }
    morvanta::test::TempDir program_;
};

TEST_F(OcrDictionary, SpellCheckStopsOnUnknownWordsAndChangeToKeepsTheWordsCase) {
    const int first = Add("WALL DOR", 100), second = Add("House", 200);
    struct Seen {
        std::string string, word, text, best;
        int suggestions = 0;
    };
    std::vector<Seen> seen;
    // Records the dialog as it stands at one moment. With nothing selected in the list, sel is
    // negative and must not be used as an index, so best stays empty.
    const auto look = [&](ui::WindowHandle d) {
        const int sel = ui::GetCurSel(d, 2613);
        seen.push_back({ui::GetDlgItemText(d, 2610), ui::GetDlgItemText(d, 2611), ui::GetDlgItemText(d, 2601),
                        sel < 0 ? "" : ui::GetItemString(d, 2613, sel), ui::GetItemCount(d, 2613)});
    };
    ScriptedUser user;
    // The script makes two stops. The check passes WALL and stops at DOR, and a second check stays
    // there, because the word is still unknown. Change then writes the suggestion and continues
    // the check by itself, which brings up the second string without another click on 2614.
    user.OnDialog("OCRDICTIONARY")
        .Inspect(look)
        .Click(2614) // WALL is listed; DOR is not
        .Inspect(look)
        .Click(2614) // the same word again
        .Inspect(look)
        .Click(2617) // DOOR, then on to "House", not listed either
        .Inspect(look)
        .Click(2617)
        .Press(ui::IDOK);
    Send();
    EXPECT_TRUE(user.Problems().empty());
    // The lines below index up to seen[3], so a wrong number of looks has to end the test here.
    ASSERT_EQ(seen.size(), 4u);
    // Opening looks nothing up.
    EXPECT_EQ(seen[0].string, "String 1 of 2\n");
    EXPECT_EQ(seen[0].word, "Word 1 of 2\n");
    EXPECT_EQ(seen[0].suggestions, 0);
    // Looks 1 and 2 must be identical: repeating the check neither skips the unknown word nor adds
    // its suggestion a second time.
    for (int k : {1, 2}) {
        EXPECT_EQ(seen[size_t(k)].word, "Word 2 of 2\n");
        EXPECT_EQ(seen[size_t(k)].best, "door");
        EXPECT_EQ(seen[size_t(k)].suggestions, 1);
    }
    EXPECT_EQ(seen[3].string, "String 2 of 2\n");
    EXPECT_EQ(seen[3].text, "House");
    EXPECT_EQ(seen[3].best, "horse");
    // The list holds lower-case words, and the replaced word decides the case: DOR turns "door"
    // into DOOR, and House turns "horse" into Horse.
    EXPECT_EQ(Text(first), "WALL DOOR");
    EXPECT_EQ(Text(second), "Horse");
    EXPECT_GT(ui::TakeBeepCount(), 0);
}

TEST_F(OcrDictionary, AddWordDropsTheStopAndTheLastWordIsAnnounced) {
    WriteList("door\nwall\n");
    (void)Add("Plan, WALL", 100);
    ScriptedUser user;
    // The check stops at Plan, leaving out the comma. Adding the word resumes the check, which
    // passes WALL and reaches the end, so two clicks are enough to bring up the last-word message.
    user.OnDialog("OCRDICTIONARY").Click(2614).Click(2619).Press(ui::IDOK);
    Send();
    EXPECT_TRUE(user.Problems().empty());
    // The new word goes to the end of the file with its capital kept. The list is not sorted
    // again.
    EXPECT_EQ(List(), "door\nwall\nPlan\n");
    EXPECT_TRUE(Shown("Last Word Encountered!\n"));
}

TEST_F(OcrDictionary, ADirectEditTakenWithReturnAndAReadingDirection) {
    const int i = Add("D00R", 100);
    TextStrings.TextStringTable[size_t(i)].OriginY = 134; // 4 below the ink
    ScriptedUser user;
    user.OnDialog("OCRDICTIONARY")
        .Inspect([](ui::WindowHandle) { ui::SetKeyState(ui::VK_RETURN, true); })
        .Type(2601, "DOOR")
        .Inspect([](ui::WindowHandle) { ui::SetKeyState(ui::VK_RETURN, false); })
        .Click(2622)
        .Press(ui::IDOK);
    Send();
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(Text(i), "DOOR");
    const TextStringRecord& s = TextStrings.TextStringTable[size_t(i)];
    // Angles are in tenths of a degree, so 2700 is 270 degrees and the text reads downwards. The
    // origin moves to suit: the 4 pixels that lay below the ink at 134 - 130 now lie to its left,
    // giving 100 - 4 = 96, and y becomes the ink's top, 100.
    EXPECT_EQ(s.Angle, 2700);
    EXPECT_EQ(s.BoxLeft, 96);
    EXPECT_EQ(s.OriginY, 100);
}

TEST_F(OcrDictionary, DeletingTheOnlyStringClosesWithNoStringsAndNoStringsOpensNothing) {
    {
        // This user has no answers prepared, so a dialog that did open would be listed as
        // unanswered.
        ScriptedUser nobody;
        Send();
        EXPECT_TRUE(nobody.UnansweredDialogs().empty()); // no dialog opens
    }
    EXPECT_TRUE(Shown("No strings exist"));
    // The same message is expected again below, so the first one has to go from the log.
    ui::ClearMessageBoxLog();
    const int i = Add("DOOR", 100);
    ScriptedUser user;
    // The undo comes first, with nothing deleted yet, and must do no harm. Deleting the only
    // string then closes the dialog by itself, so the script presses no button at the end.
    user.OnDialog("OCRDICTIONARY").Click(2620).Click(2615);
    Send();
    EXPECT_TRUE(user.Problems().empty());
    // Deleting negates the length instead of removing the record: 4 becomes -4. The size is kept,
    // so an undo can restore it.
    EXPECT_EQ(TextStrings.TextStringTable[size_t(i)].Length, -4);
    EXPECT_TRUE(Shown("No strings exist"));
}

TEST_F(OcrDictionary, UndoDeleteBringsTheStringBack) {
    const int a = Add("DOOR", 100), b = Add("WALL", 200);
    std::string shown;
    ScriptedUser user;
    user.OnDialog("OCRDICTIONARY")
        .Click(2615) // DOOR goes; WALL shows
        .Click(2620)
        .Inspect([&](ui::WindowHandle d) { shown = ui::GetDlgItemText(d, 2601); })
        .Press(ui::IDOK);
    Send();
    EXPECT_TRUE(user.Problems().empty());
    // Undo also returns to the restored string. Without that step the edit would still show WALL.
    EXPECT_EQ(shown, "DOOR");
    EXPECT_EQ(TextStrings.TextStringTable[size_t(a)].Length, 4);
    EXPECT_EQ(TextStrings.TextStringTable[size_t(b)].Length, 4);
}

TEST_F(OcrDictionary, TheImagePanelShowsTheRasterRoundTheStringTurnedToReadAndMarked) {
    namespace gdi = platform::gdi;
    // A white page with one black block for each string's ink: "WALL" read at 0 degrees, and
    // "DOOR" standing upright, read from the bottom up.
    OpenPatternRaster(1000, 600, 24, "page.tif");
    // FillRect leaves out the right and bottom edges, so the blocks below end at 301 and 131 to
    // cover ink boxes whose last pixels are 300 and 130.
    const gdi::BrushHandle white = gdi::CreateSolidBrush(gdi::Rgb(255, 255, 255));
    const gdi::BrushHandle black = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 0));
    (void)gdi::FillRect(WorkingRaster.RasterDC, {0, 0, 1000, 600}, white);
    (void)gdi::FillRect(WorkingRaster.RasterDC, {100, 100, 301, 131}, black);
    (void)gdi::FillRect(WorkingRaster.RasterDC, {500, 100, 531, 301}, black);
    (void)gdi::DeleteObject(white);
    (void)gdi::DeleteObject(black);
    (void)Add("WALL", 100);
    // Add gives every string a level ink box, so both the angle and the box are replaced here: 30
    // wide and 200 high, with 900 meaning 90 degrees.
    const int upright = Add("DOOR", 300);
    TextStrings.TextStringTable[size_t(upright)].Angle = 900;
    TextStrings.TextInkBoxTable[size_t(upright)] = {500, 100, 530, 300};
    struct Seen {
        gdi::Rect panel;
        gdi::ColorRef middle, alongTheText, beforeTheText, frame;
        int redAbove = -1; // the first red row of the centre column, from the panel's top
        int red = 0;
    };
    std::vector<Seen> seen;
    const auto look = [&](ui::WindowHandle d) {
        gdi::Rect client{};
        // Inside the lambda a failed ASSERT only leaves the lambda. No entry is stored then, and
        // the size check after Send catches it.
        ASSERT_TRUE(ui::GetClientRect(d, &client));
        Seen v;
        // The panel is worked out from the client area: 15 in from the left, 19 from the right,
        // and 100 high starting at 16. These numbers must follow the dialog's layout, or the
        // probes below hit the wrong pixels.
        v.panel = {client.left + 15, client.top + 16, client.right - 19, client.top + 116};
        const gdi::DcHandle dc = ui::GetDC(d);
        const int w = v.panel.right - v.panel.left, mid = v.panel.top + 50, centre = v.panel.left + w / 2;
        v.middle = gdi::GetPixel(dc, centre, mid);
        // A quarter of the ink's length left of the centre: ink only when the text lies along x.
        v.alongTheText = gdi::GetPixel(dc, v.panel.left + w * 35 / 100, mid);
        // With the ink filling about 60 percent of the width, it runs from about 20 to 80 percent,
        // so 10 percent is still white page.
        v.beforeTheText = gdi::GetPixel(dc, v.panel.left + w * 10 / 100, mid);
        v.frame = gdi::GetPixel(dc, v.panel.left, mid);
        // The outermost pixels belong to the panel's frame and are left out. Rows are scanned from
        // the top, and redAbove keeps its first hit, which is the upper side of the marker.
        for (int y = v.panel.top + 1; y < v.panel.bottom - 1; ++y) {
            for (int x = v.panel.left + 1; x < v.panel.right - 1; ++x)
                if (gdi::GetPixel(dc, x, y) == gdi::Rgb(255, 0, 0)) ++v.red;
            if (v.redAbove < 0 && gdi::GetPixel(dc, centre, y) == gdi::Rgb(255, 0, 0)) v.redAbove = y - v.panel.top;
        }
        (void)ui::ReleaseDC(d, dc);
        seen.push_back(v);
    };
    ScriptedUser user;
    // 2618 moves on to DOOR. Both looks then go through the same checks, because the upright
    // string has to appear turned to lie along x, just as WALL does.
    user.OnDialog("OCRDICTIONARY").Inspect(look).Click(2618).Inspect(look).Press(ui::IDOK);
    Send();
    EXPECT_TRUE(user.Problems().empty());
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& v : seen) {
        SCOPED_TRACE(seen.size());
        EXPECT_GT(v.panel.right - v.panel.left, 300);
        EXPECT_EQ(v.middle, gdi::Rgb(0, 0, 0));
        EXPECT_EQ(v.alongTheText, gdi::Rgb(0, 0, 0));
        EXPECT_EQ(v.beforeTheText, gdi::Rgb(255, 255, 255));
        EXPECT_EQ(v.frame, gdi::Rgb(0, 0, 0));
        // The marker runs round the ink, 5 pixels out: above the black band in the centre column.
        EXPECT_GT(v.red, 100);
        // At the ink's own size the marker would lie at 50 - 15 - 5 = 30: half the panel, less
        // half the ink's height, less the gap. The range leaves room for scaling.
        EXPECT_GE(v.redAbove, 20);
        EXPECT_LE(v.redAbove, 40);
    }
}

} // namespace
