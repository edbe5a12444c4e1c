// What a run without a window writes on standard error: problem lines, their repeats, the
// transient line of long work, message boxes and the dialogs nobody answers.
#include "platform/headless/scripted_user.h"
#include "platform/system/standard_error.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "resources/dialog_template.h"
#include "tests/support/clean_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using namespace platform::ui;
using platform::headless::ScriptedUser;
using platform::system::StandardErrorCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks the exact text that problem lines, message boxes and dialogs leave on standard error when
// no window is there to show them. The fixture turns the message box echo on and installs the
// headless backend before each of its tests, then reads what was written through its capture
// object. Message boxes and dialogs are also looked up in their logs, which tells something
// recorded but kept quiet from something lost. The question dialog is registered during static
// initialization, so the tests can open it by name.
const DialogTemplate QuestionDialog{
    "HEADLESSQUESTION",
    "Question",
    DialogUnits(0, 0, 100, 50),
    {
        {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(5, 30, 40, 14)},
        {IDCANCEL, ControlKind::PushButton, "Cancel", DialogUnits(50, 30, 40, 14)},
    }};
// Has to stay below QuestionDialog: objects at namespace scope in one source file are initialized
// in order of definition, so the template is built before it is registered.
const resources::DialogRegistration registerQuestionDialog{QuestionDialog};

// Returns the id of the command that ended the dialog, taken from the low word of wParam, so a
// press of OK gives IDOK and an unanswered run gives IDCANCEL.
intptr_t RunQuestionDialog() {
    return DialogBoxParam(
        "HEADLESSQUESTION", {},
        [](WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) -> intptr_t {
            if (message == WM_INITDIALOG) return 1;
            if (message == WM_COMMAND) {
                EndDialog(dialog, intptr_t(LoWord(wParam)));
                return 1;
            }
            return 0;
        },
        0);
}

class StandardErrorTest : public morvanta::test::CleanStateTest {
  protected:
    // The base set-up runs first, so the echo and the backend chosen here are laid over the state
    // it leaves.
    void SetUp() override {
        CleanStateTest::SetUp();
        SetMessageBoxEcho(true);
        platform::headless::InstallHeadlessBackend();
    }
    // As a member it exists before SetUp runs, so anything written during set-up is captured too.
    StandardErrorCapture err;
};

} // namespace

// A carriage return followed by a line feed counts as one break, while two line feeds give two
// separators, hence the double space in "a /  / b". A break at the end is kept as a separator, not
// trimmed.
TEST(SingleLine, LineBreaksOfEveryKindBecomeSlashes) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"", ""},          {"plain", "plain"},     {"a\nb", "a / b"},   {"a\r\nb", "a / b"},
        {"a\rb", "a / b"}, {"a\n\nb", "a /  / b"}, {"end\n", "end / "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::system::SingleLine(c.text), c.line) << c.text;
}

TEST_F(StandardErrorTest, AProblemLineIsPrefixedAndOnOneLine) {
    platform::system::WriteProblemLine("plan.tif\nhas not been opened");
    EXPECT_EQ(err.Text(), "morvanta: plan.tif / has not been opened\n");
}

TEST_F(StandardErrorTest, AnEventSaysEachThingOnceEvenWhenABlockRepeats) {
    // Two layers (or two attempts) reporting the same pair of texts for one file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The loop writes A, B, A, B, so comparing a line only with the one just before it would
        // let all four through. The memory of what was said has to span the whole event.
        platform::system::WriteProblemLine("TIFFFetchDirectory Error: Can not read TIFF directory count");
        platform::system::WriteProblemLine("TIFFReadDirectory Error: Failed to read directory at offset 8");
    }
    EXPECT_EQ(err.Text(), "morvanta: TIFFFetchDirectory Error: Can not read TIFF directory count\n"
                          "morvanta: TIFFReadDirectory Error: Failed to read directory at offset 8\n");
    // The next piece of work may say the same again: it is news there.
    err.Clear();
    // Emptying the capture is not enough: without a new event the line would still count as a
    // repeat.
    platform::system::BeginProblemEvent();
    platform::system::WriteProblemLine("TIFFFetchDirectory Error: Can not read TIFF directory count");
    EXPECT_EQ(err.Text(), "morvanta: TIFFFetchDirectory Error: Can not read TIFF directory count\n");
}

TEST_F(StandardErrorTest, TheTransientLineIsRewrittenInPlaceAndEndedBeforeAProblem) {
    // The texts are 45 and 27 characters long, so the shorter one must be followed by 18 spaces. A
    // carriage return moves to the start of the line without erasing anything.
    const std::string longer = "morvanta: Reading Raster File .. [##--------]";
    const std::string shorter = "morvanta: Done [###-------]";
    platform::system::ShowTransientLine(longer);
    platform::system::ShowTransientLine(shorter);
    EXPECT_TRUE(platform::system::TransientLineOpen());
    platform::system::WriteProblemLine("Tiff file Problem: damaged");
    EXPECT_FALSE(platform::system::TransientLineOpen());
    platform::system::EndTransientLine(); // nothing open: nothing written
    // The shorter text blanks what the longer one left behind.
    EXPECT_EQ(err.Text(), "\r" + longer + "\r" + shorter + std::string(longer.size() - shorter.size(), ' ') +
                              "\nmorvanta: Tiff file Problem: damaged\n");
}

TEST_F(StandardErrorTest, HeldLinesAreTakenOrWrittenWhenTheHoldEnds) {
    {
        // The braces matter: a hold releases its lines when it is destroyed, so the scopes decide
        // when each check sees them.
        platform::system::HeldProblemLines outer;
        platform::system::WriteProblemLine("Vector File Error: plan.dxf\nVector File has not been opened");
        {
            platform::system::HeldProblemLines inner;
            platform::system::WriteProblemLine("DXF Warning: layer 7 is empty");
            platform::system::WriteProblemLine("DXF Warning: layer 7 is empty");
        } // the inner hold hands its line to the outer one
        EXPECT_EQ(err.Text(), "");
        // Take empties the hold and gives its lines in the order written, with the repeated
        // warning once. The line written afterwards is therefore the only one left for the end of
        // the scope.
        EXPECT_EQ(outer.Take(), (std::vector<std::string>{"Vector File Error: plan.dxf / Vector File has not been opened",
                                                          "DXF Warning: layer 7 is empty"}));
        platform::system::WriteProblemLine("Tiff file Problem: damaged");
    }
    // Only what was not taken is written, once, when the hold ends.
    EXPECT_EQ(err.Text(), "morvanta: Tiff file Problem: damaged\n");
}

TEST_F(StandardErrorTest, AMessageBoxIsOneLineBehindThePrefixAndARepeatIsPrintedOnce) {
    EXPECT_EQ(
        MessageBox({}, "plan.tif\nhas not been opened", "Raster File Error", MB_OK | MB_ICONEXCLAMATION),
        IDOK);
    EXPECT_EQ(
        MessageBox({}, "plan.tif\nhas not been opened", "Raster File Error", MB_OK | MB_ICONEXCLAMATION),
        IDOK);
    // The caption comes first, then a colon and the text with its line break replaced.
    EXPECT_EQ(err.Text(), "morvanta: Raster File Error: plan.tif / has not been opened\n");
    // The records keep both: only the words on standard error are spared.
    ASSERT_EQ(MessageBoxLog().size(), 2u);
    EXPECT_EQ(TakeWarningMessageCount(), 2);
}

TEST_F(StandardErrorTest, AnsweredOrSilencedBoxesWriteNothing) {
    // The queued answer serves the next box, which stays unwritten although the echo is still on.
    QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBox({}, "Save changes?", "Question", MB_YESNO), IDNO);
    SetMessageBoxEcho(false);
    EXPECT_EQ(MessageBox({}, "quiet", "Note", MB_OK), IDOK);
    SetMessageBoxEcho(true);
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(MessageBoxLog().size(), 2u);
}

TEST_F(StandardErrorTest, DialogsNobodyAnswersAreRecordedNotWritten) {
    EXPECT_EQ(RunQuestionDialog(), IDCANCEL);
    FileDialogRequest open;
    EXPECT_FALSE(GetOpenFileName(open));
    FileDialogRequest save;
    EXPECT_FALSE(GetSaveFileName(save));
    PrintRequest print;
    EXPECT_FALSE(PrintDlg(print));
    FontRequest font;
    EXPECT_FALSE(ChooseFont(font));
    ColorRequest colour;
    EXPECT_FALSE(ChooseColor(colour));
    FolderRequest folder;
    EXPECT_FALSE(BrowseForFolder(folder));
    EXPECT_EQ(err.Text(), "");
    // The order is that of the calls. The program's own dialog is listed by its template name, the
    // common ones by their titles.
    EXPECT_THAT(
        platform::headless::UnansweredDialogs(),
        ElementsAre("HEADLESSQUESTION", "Open", "Save As", "Print", "Font", "Color", "Browse For Folder"));
}

TEST_F(StandardErrorTest, AScriptedUserKeepsTheUnansweredDialogsOfItsOwnTime) {
    EXPECT_EQ(RunQuestionDialog(), IDCANCEL); // before the user: only the backend's record
    {
        ScriptedUser user;
        // One scripted press answers one run, so the second run below falls back to Cancel.
        // Running out of script is recorded as an unanswered dialog, not as a problem.
        user.OnDialog("HEADLESSQUESTION").Press(IDOK);
        EXPECT_EQ(RunQuestionDialog(), IDOK);     // scripted: answered
        EXPECT_EQ(RunQuestionDialog(), IDCANCEL); // the script is used up
        FileDialogRequest open;
        EXPECT_FALSE(GetOpenFileName(open));
        EXPECT_THAT(user.UnansweredDialogs(), ElementsAre("HEADLESSQUESTION", "Open"));
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    // The backend's record spans the user's lifetime: the run before it, the run after the script
    // was used up, and the file dialog. The run answered with OK is absent.
    EXPECT_THAT(platform::headless::UnansweredDialogs(),
                ElementsAre("HEADLESSQUESTION", "HEADLESSQUESTION", "Open"));
    EXPECT_EQ(err.Text(), "");
}
