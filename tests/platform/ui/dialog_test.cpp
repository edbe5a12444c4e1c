// Dialogs from templates through the scripted user: control calls, the notifications they raise,
// modal results, modeless routing, and the problems a script reports.
#include "platform/headless/scripted_user.h"
#include "platform/gdi/dib.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/dialog_template.h"
#include "tests/support/clean_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

using namespace platform::ui;
using platform::headless::ScriptedUser;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Drives one test template through modal and modeless dialogs and checks the control calls, the
// notifications and the results. A test queues steps on a ScriptedUser and then opens the dialog;
// the steps run while it is open, and the Recorder's procedure writes down each command, scroll
// and notify message it gets. Inspect steps look at the controls while they still exist; return
// value, event log and Problems() are checked afterwards. Modeless dialogs run no script here and
// are destroyed by the test that created them.
enum : int {
    IdName = 100,
    IdCount = 101,
    IdLabel = 102,
    IdRadioA = 110,
    IdRadioB = 111,
    IdRadioC = 112,
    IdRadioX = 113, // another group
    IdRadioY = 114,
    IdCheck = 120,
    IdCombo = 130,
    IdList = 131,
    IdTrack = 140,
    IdSpinBuddy = 150,
    IdSpin = 151,
    IdTabs = 160,
    IdHidden = 170,
    IdDisabled = 171,
};

// The order of the controls matters. WS_GROUP starts a group, so A, B and C belong together and X
// and Y form the next one; the group box between A and B carries no WS_GROUP and must not split
// them. The up-down control follows its edit directly because an automatic buddy is the control
// just before it.
const DialogTemplate TestDialog{
    "TestDlg",
    "Test Dialog",
    DialogUnits(0, 0, 200, 150),
    {
        {IdName, ControlKind::Edit, "", DialogUnits(5, 5, 60, 12), WS_GROUP | WS_TABSTOP},
        {IdCount, ControlKind::Edit, "", DialogUnits(5, 20, 60, 12), WS_GROUP | WS_TABSTOP | ES_NUMBER_STYLE},
        {IdLabel, ControlKind::Static, "Label", DialogUnits(70, 5, 60, 8)},
        {IdRadioA, ControlKind::RadioButton, "A", DialogUnits(5, 35, 30, 10), WS_GROUP},
        {-1, ControlKind::GroupBox, "frame inside the group", DialogUnits(0, 30, 100, 40)},
        {IdRadioB, ControlKind::RadioButton, "B", DialogUnits(5, 45, 30, 10)},
        {IdRadioC, ControlKind::RadioButton, "C", DialogUnits(5, 55, 30, 10)},
        {IdRadioX, ControlKind::RadioButton, "X", DialogUnits(50, 35, 30, 10), WS_GROUP},
        {IdRadioY, ControlKind::RadioButton, "Y", DialogUnits(50, 45, 30, 10)},
        {IdCheck, ControlKind::CheckBox, "Check", DialogUnits(5, 70, 50, 10), WS_GROUP},
        {IdCombo, ControlKind::ComboBox, "", DialogUnits(5, 85, 60, 60), WS_GROUP},
        {IdList, ControlKind::ListBox, "", DialogUnits(70, 85, 60, 40), WS_GROUP},
        {IdTrack, ControlKind::Trackbar, "", DialogUnits(5, 100, 80, 12), WS_GROUP},
        {IdSpinBuddy, ControlKind::Edit, "", DialogUnits(5, 115, 30, 12), WS_GROUP},
        {IdSpin, ControlKind::UpDown, "", DialogUnits(35, 115, 10, 12),
         UDS_AUTOBUDDY_STYLE | UDS_SETBUDDYINT_STYLE},
        {IdTabs, ControlKind::TabControl, "", DialogUnits(100, 5, 90, 20), WS_GROUP},
        {IdHidden, ControlKind::PushButton, "Hidden", DialogUnits(100, 30, 40, 14), ControlHidden},
        {IdDisabled, ControlKind::PushButton, "Disabled", DialogUnits(100, 50, 40, 14), WS_DISABLED},
        {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(100, 130, 40, 14), WS_GROUP},
        {IDCANCEL, ControlKind::PushButton, "Cancel", DialogUnits(150, 130, 40, 14)},
    }};
// Makes the template known by name, which is how the tests open it.
const resources::DialogRegistration registerTestDialog{TestDialog};

// A procedure that records what it is told and ends on OK/Cancel (unless told to stay open).
struct Recorder {
    // Messages in order of arrival, as text: "command 130/1" is control 130 with notification code
    // 1.
    std::vector<std::string> events;
    // When false, OK is logged but leaves the dialog open, which lets a test provoke the script's
    // complaint about it. Cancel ends the dialog either way.
    bool endOnOk = true;
    LPARAM initParam = 0;
    int changesOfName = 0;

    // The returned procedure holds a pointer to this Recorder, so the Recorder must outlive the
    // dialog.
    DialogProc Proc() {
        return [this](WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM lParam) -> intptr_t {
            switch (message) {
            case WM_INITDIALOG:
                // Carries the last argument of DialogBoxParam.
                initParam = lParam;
                AddItemString(dialog, IdCombo, "Alpha");
                AddItemString(dialog, IdCombo, "Beta");
                AddItemString(dialog, IdList, "one");
                SetControlRange(dialog, IdTrack, 0, 10);
                // The range is set before the position, since positions are kept within it.
                // Starting at 4 of 1 to 5 leaves room for one step up only.
                SetControlRange(dialog, IdSpin, 1, 5);
                SetControlPos(dialog, IdSpin, 4);
                InsertTab(dialog, IdTabs, 0, "First");
                InsertTab(dialog, IdTabs, 1, "Second");
                SetDlgItemText(dialog, IdLabel, "no notification for a label");
                SetDlgItemText(dialog, IdName, "start"); // raises EN_CHANGE even from code
                // A nonzero answer lets the dialog set the initial focus itself.
                return 1;
            case WM_COMMAND: {
                // The low word names the control, the high word the notification code.
                int id = int(LoWord(wParam));
                unsigned code = HiWord(wParam);
                events.push_back("command " + std::to_string(id) + "/" + std::to_string(code));
                if (id == IdName && code == EN_CHANGE) ++changesOfName;
                // OK ends with 42 rather than its own id, so a test can tell that the result comes
                // from EndDialog and not from the button.
                if ((id == IDOK && endOnOk) || id == IDCANCEL) EndDialog(dialog, id == IDOK ? 42 : IDCANCEL);
                return 1;
            }
            case WM_HSCROLL:
                // The low word is the kind of scroll, the high word the position, giving texts
                // such as "hscroll 4/10".
                events.push_back("hscroll " + std::to_string(LoWord(wParam)) + "/" +
                                 std::to_string(HiWord(wParam)));
                return 1;
            case WM_VSCROLL:
                events.push_back("vscroll " + std::to_string(HiWord(wParam)));
                return 1;
            case WM_NOTIFY: {
                auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
                events.push_back("notify " + std::to_string(header->code));
                // By Windows convention a nonzero answer to UDN_DELTAPOS refuses the step, so 0
                // lets the up-down control move.
                return 0;
            }
            default:
                return 0;
            }
        };
    }
};

// Turns the message-box echo off for the length of a test and on again afterwards; the setting is
// global and would otherwise stay off for tests outside this fixture.
class DialogTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        SetMessageBoxEcho(false);
    }
    void TearDown() override {
        CleanStateTest::TearDown();
        SetMessageBoxEcho(true);
    }
};

TEST_F(DialogTest, AScriptDrivesTheControlsAndOkReturnsTheEndDialogValue) {
    ScriptedUser user;
    Recorder rec;
    // Only queues the steps; they run in this order once the dialog opens further down. The names
    // differ in case here, in the template and in the opening call, and must still match.
    user.OnDialog("TESTDLG")
        .Click(IdRadioB)
        .Click(IdCheck)
        .Type(IdName, "hello")
        .Type(IdCount, "12x3") // a number edit takes digits only
        .Select(IdCombo, 1)
        .MoveTrackbar(IdTrack, 25) // kept within its range
        .StepUpDown(IdSpin, 3)
        .SelectTab(IdTabs, 1)
        .Inspect([&](WindowHandle dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioB), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioA), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdCheck), BST_CHECKED);
            EXPECT_EQ(GetDlgItemText(dialog, IdName), "hello");
            // Starts as false, so that true can only come from the call.
            bool ok = false;
            // The x typed into the number edit was dropped, leaving 123.
            EXPECT_EQ(GetDlgItemInt(dialog, IdCount, &ok, false), 123u);
            EXPECT_TRUE(ok);
            EXPECT_EQ(GetCurSel(dialog, IdCombo), 1);
            EXPECT_EQ(GetDlgItemText(dialog, IdCombo), "Beta");
            // 25 was asked for, but the range ends at 10.
            EXPECT_EQ(GetControlPos(dialog, IdTrack), 10);
            // Three steps from 4 would reach 7; the range stops them at 5.
            EXPECT_EQ(GetControlPos(dialog, IdSpin), 5);
            EXPECT_EQ(GetDlgItemText(dialog, IdSpinBuddy), "5"); // the buddy shows the position
            EXPECT_EQ(GetCurTab(dialog, IdTabs), 1);
            SetWindowText(GetDlgItem(dialog, IdName), "again"); // the window call notifies as well
        })
        .Press(IDOK);
    EXPECT_EQ(DialogBoxParam("testdlg", {}, rec.Proc(), 77), 42);
    EXPECT_EQ(rec.initParam, 77);
    EXPECT_THAT(user.Problems(), IsEmpty());
    // The log has the template's own spelling, although the dialog was opened as "testdlg".
    EXPECT_THAT(user.OpenedDialogs(), ElementsAre("TestDlg"));
    // Typing "hello" counts as one change, not as one for each letter.
    EXPECT_EQ(rec.changesOfName, 3); // SetDlgItemText, typing, SetWindowText
    auto has = [&](const std::string& e) {
        return std::find(rec.events.begin(), rec.events.end(), e) != rec.events.end();
    };
    // Code 0 is BN_CLICKED, sent by radio button B.
    EXPECT_TRUE(has("command 111/0"));
    EXPECT_TRUE(has("command 130/1")); // CBN_SELCHANGE
    EXPECT_TRUE(has("hscroll 4/10"));  // TB_THUMBPOSITION at the clamped position
    EXPECT_TRUE(has("hscroll 8/0"));   // TB_ENDTRACK
    EXPECT_TRUE(has("notify " + std::to_string(UDN_DELTAPOS)));
    EXPECT_TRUE(has("notify " + std::to_string(TCN_SELCHANGE)));
    // 768 is EN_CHANGE; the label's text was set while the dialog was being initialised.
    EXPECT_FALSE(has("command 102/768")); // a label's text change is silent
    EXPECT_TRUE(OpenDialogs().empty());
}

TEST_F(DialogTest, RadioGroupsRunFromOneGroupStartToTheNext) {
    ScriptedUser user;
    Recorder rec;
    // X is clicked first, so the two clicks in the other group afterwards would show if they
    // cleared it. Clicking C must clear A even though the group box stands between them.
    user.OnDialog("TestDlg")
        .Click(IdRadioX)
        .Click(IdRadioA)
        .Click(IdRadioC)
        .Inspect([](WindowHandle dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioA), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioC), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioX), BST_CHECKED); // the other group is untouched
            // Takes the first and last id of the group and the one to check; the others in that
            // range are cleared.
            CheckRadioButton(dialog, IdRadioA, IdRadioC, IdRadioB);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioC), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioB), BST_CHECKED);
        })
        .Press(IDCANCEL);
    EXPECT_EQ(DialogBox("TestDlg", {}, rec.Proc()), IDCANCEL);
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(DialogTest, DlgItemIntParsesAsWindowsDoes) {
    // The expected value is kept as unsigned bits, so signed results such as -7 are converted to
    // compare with what the call returns.
    struct Case {
        const char* text;
        bool isSigned;
        unsigned value;
        bool translated;
    };
    // Spaces around the number are accepted, letters after it are not. The limits are tried on
    // both sides: 4294967295 fits unsigned and one more fails; signed, 2147483648 is one too many
    // while -2147483648 still fits. A failure gives 0, so only the flag tells it from a real zero.
    const Case cases[] = {
        {"  42", false, 42, true},
        {"42  ", false, 42, true},
        {"-7", true, unsigned(-7), true},
        {"-7", false, 0, false},
        {"", false, 0, false},
        {"12ab", false, 0, false},
        {"4294967295", false, UINT_MAX, true},
        {"4294967296", false, 0, false},
        {"2147483648", true, 0, false},
        {"-2147483648", true, unsigned(INT_MIN), true},
        {"abc", true, 0, false},
    };
    ScriptedUser user;
    Recorder rec;
    user.OnDialog("TestDlg")
        .Inspect([&](WindowHandle dialog) {
            for (const Case& c : cases) {
                SetDlgItemText(dialog, IdName, c.text);
                // Starts as the opposite of what is expected, so a call that leaves the flag alone
                // fails the check.
                bool translated = !c.translated;
                EXPECT_EQ(GetDlgItemInt(dialog, IdName, &translated, c.isSigned), c.value) << c.text;
                EXPECT_EQ(translated, c.translated) << c.text;
            }
            // The bits of -15 read as 4294967281 when unsigned; the last argument makes the text
            // "-15".
            SetDlgItemInt(dialog, IdName, unsigned(-15), true);
            EXPECT_EQ(GetDlgItemText(dialog, IdName), "-15");
        })
        .Press(IDOK);
    DialogBox("TestDlg", {}, rec.Proc());
    // A script whose dialog never opened would be reported here, so the checks inside Inspect
    // cannot be skipped unnoticed.
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(DialogTest, ListCallsAndControlMessagesAgree) {
    ScriptedUser user;
    Recorder rec;
    user.OnDialog("TestDlg")
        .Inspect([](WindowHandle dialog) {
            // The procedure has already added Alpha and Beta, so the new entry gets index 2.
            EXPECT_EQ(SendDlgItemMessage(dialog, IdCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Gamma")),
                      2);
            EXPECT_EQ(SendDlgItemMessage(dialog, IdCombo, CB_GETCOUNT), 3);
            // A start of -1 searches from the first entry. The whole text must match, but case
            // does not count.
            EXPECT_EQ(SendDlgItemMessage(dialog, IdCombo, CB_FINDSTRINGEXACT, WPARAM(-1),
                                         reinterpret_cast<LPARAM>("beta")),
                      1);
            // Unlike the exact search above, this one accepts the beginning of an entry.
            EXPECT_EQ(FindItemString(dialog, IdCombo, "gam"), 2);
            EXPECT_EQ(SendDlgItemMessage(dialog, IdCombo, CB_SETCURSEL, 7), CB_ERR); // out of range clears
            EXPECT_EQ(GetCurSel(dialog, IdCombo), CB_ERR);
            // Moves the other entries down by one, so index 1 below is now Alpha.
            InsertItemString(dialog, IdCombo, 0, "Zero");
            EXPECT_EQ(GetItemString(dialog, IdCombo, 0), "Zero");
            SetItemData(dialog, IdCombo, 1, 1234);
            EXPECT_EQ(SendDlgItemMessage(dialog, IdCombo, CB_GETITEMDATA, 1), 1234);
            // The low word of the packed value is the minimum, the high word the maximum. Position
            // 70 is then cut to 50.
            SendDlgItemMessage(dialog, IdTrack, TBM_SETRANGE, 1, MakeLParam(5, 50));
            SendDlgItemMessage(dialog, IdTrack, TBM_SETPOS, 1, 70);
            EXPECT_EQ(SendDlgItemMessage(dialog, IdTrack, TBM_GETPOS), 50);
            // The 32-bit form passes minimum and maximum as two separate parameters instead of
            // packing them into one.
            SendDlgItemMessage(dialog, IdSpin, UDM_SETRANGE32, 0, 300);
            SendDlgItemMessage(dialog, IdSpin, UDM_SETPOS32, 0, 250);
            EXPECT_EQ(SendDlgItemMessage(dialog, IdSpin, UDM_GETPOS32), 250);
            EXPECT_EQ(SendDlgItemMessage(dialog, IdTabs, TCM_GETITEMCOUNT), 2);
            EXPECT_EQ(GetTabText(dialog, IdTabs, 1), "Second");
            // The limit of 3 takes effect in the later typing step, where "abcdef" ends up as
            // "abc". A combo box is refused because the call is for edits.
            EXPECT_TRUE(LimitDlgItemText(dialog, IdName, 3));
            EXPECT_FALSE(LimitDlgItemText(dialog, IdCombo, 3));
            EnableDlgItem(dialog, IdCheck, false);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IdCheck)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IdHidden)));
            EXPECT_EQ(GetWindowText(dialog), "Test Dialog");
        })
        .Type(IdName, "abcdef")
        .Inspect([](WindowHandle dialog) { EXPECT_EQ(GetDlgItemText(dialog, IdName), "abc"); })
        .Press(IDOK);
    DialogBox("TestDlg", {}, rec.Proc());
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(DialogTest, TheScriptReportsMissingControlsUnreachableOnesAndDialogsThatNeverOpened) {
    ScriptedUser user;
    Recorder rec;
    // Makes pressing OK fail to end the dialog, which yields two of the expected problems.
    rec.endOnOk = false;
    user.OnDialog("TestDlg").Click(9999).Click(IdHidden).Click(IdDisabled).Type(IdCheck, "x").Press(IDOK);
    user.OnDialog("NEVERSHOWN").Press(IDOK);
    // A dialog still open when its script has run out is cancelled, so the call returns instead of
    // waiting for ever.
    EXPECT_EQ(DialogBox("TestDlg", {}, rec.Proc()), IDCANCEL);
    auto problems = user.Problems();
    // Five failed steps, one dialog left open and one that never opened make seven. The assertion
    // stops the test before a shorter list is indexed.
    ASSERT_EQ(problems.size(), 7u);
    EXPECT_THAT(problems[0], HasSubstr("click 9999): no such control"));
    // Disabled and hidden controls share one wording, so this and the next problem match the same
    // text.
    EXPECT_THAT(problems[1], HasSubstr("disabled, hidden"));
    EXPECT_THAT(problems[2], HasSubstr("disabled, hidden"));
    EXPECT_THAT(problems[3], HasSubstr("type into 120"));
    EXPECT_THAT(problems[4], HasSubstr("press 1): the dialog did not end"));
    EXPECT_THAT(problems[5], HasSubstr("still open after its script"));
    EXPECT_EQ(problems[6], "NEVERSHOWN: never opened");
}

TEST_F(DialogTest, WithoutAScriptADialogIsCancelledAndAMissingTemplateFails) {
    {
        // The block ends this user's life, so the missing-template checks after it run without
        // one.
        ScriptedUser user; // no dialog scripted
        Recorder rec;
        EXPECT_EQ(DialogBox("TestDlg", {}, rec.Proc()), IDCANCEL);
        // The cancel reaches the procedure as an ordinary command from control 2, IDCANCEL, and it
        // is the procedure that ends the dialog.
        EXPECT_TRUE(std::find(rec.events.begin(), rec.events.end(), "command 2/0") != rec.events.end());
        EXPECT_THAT(user.OpenedDialogs(), ElementsAre("TestDlg"));
    }
    Recorder rec;
    // A modal call reports a missing template as -1, which differs from the button ids; the
    // modeless call gives an empty handle.
    EXPECT_EQ(DialogBox("NoSuchTemplate", {}, rec.Proc()), -1);
    EXPECT_FALSE(CreateDialog("NoSuchTemplate", {}, rec.Proc()));
}

TEST_F(DialogTest, AModalDialogDisablesItsOwnerWhileItRuns) {
    // The owner needs a class of its own; its procedure does nothing, as only the enabled state
    // matters here.
    RegisterClass(
        WindowClass{"Owner", [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; }, {}});
    CreateWindowParams params;
    params.className = "Owner";
    WindowHandle owner = CreateWindow(params);
    ScriptedUser user;
    Recorder rec;
    // The owner is disabled only while the dialog runs, so this has to be checked from inside the
    // script.
    user.OnDialog("TestDlg").Inspect([&](WindowHandle) { EXPECT_FALSE(IsWindowEnabled(owner)); }).Press(IDOK);
    DialogBox("TestDlg", owner, rec.Proc());
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, AModelessDialogTakesItsKeysFromTheLoop) {
    Recorder rec;
    rec.endOnOk = true;
    // Returns at once without a message loop, so the test has to fetch and route the key itself.
    WindowHandle dialog = CreateDialog("TESTDLG", {}, rec.Proc());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(OpenDialogs().size(), 1u);
    // The key goes to the edit control, not to OK; the dialog must turn Return into a click on its
    // default button.
    PostMessage(GetDlgItem(dialog, IdName), WM_KEYDOWN, VK_RETURN);
    Msg msg;
    ASSERT_TRUE(PeekMessage(&msg, {}, PM_REMOVE));
    ProcessMessage(msg);
    // Ending a modeless dialog only marks it; the window remains until DestroyWindow.
    EXPECT_TRUE(IsDialogEnded(dialog));
    EXPECT_TRUE(std::find(rec.events.begin(), rec.events.end(), "command 1/0") != rec.events.end());
    DestroyWindow(dialog);
    EXPECT_TRUE(OpenDialogs().empty());
}

// A button picture from the resources belongs to the button: replacing it or destroying the
// dialog deletes it; a picture set with BM_SETIMAGE stays the caller's.
TEST_F(DialogTest, AButtonKeepsItsPictureAndDeletesTheOneItMade) {
    Recorder rec;
    WindowHandle dialog = CreateDialog("TESTDLG", {}, rec.Proc());
    ASSERT_TRUE(dialog);
    // Counted after the dialog exists, so the differences below come from pictures alone.
    const size_t before = platform::gdi::LiveObjectCount();
    const uint32_t options = LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT;
    EXPECT_TRUE(SetButtonPicture(dialog, IDCANCEL, "DIALOG_PICK_COLOR", options));
    EXPECT_NE(SendDlgItemMessage(dialog, IDCANCEL, BM_GETIMAGE, IMAGE_BITMAP), 0);
    // Setting the picture a second time must delete the first, or the count would be two higher
    // instead of one.
    EXPECT_TRUE(SetButtonPicture(dialog, IDCANCEL, "DIALOG_PICK_COLOR", options));
    EXPECT_EQ(platform::gdi::LiveObjectCount(), before + 1) << "the replaced picture is gone";
    EXPECT_FALSE(SetButtonPicture(dialog, IDCANCEL, "NoSuchPicture", options));
    EXPECT_FALSE(SetButtonPicture(dialog, 4711, "DIALOG_PICK_COLOR", options));
    platform::gdi::BitmapHandle own = LoadBitmap("DIALOG_PICK_COLOR");
    // BM_SETIMAGE returns the picture that was there before, and OK had none.
    EXPECT_EQ(SendDlgItemMessage(dialog, IDOK, BM_SETIMAGE, IMAGE_BITMAP, LPARAM(own.value)), 0);
    // One picture made for Cancel plus the caller's own; the two refused calls left nothing
    // behind.
    EXPECT_EQ(platform::gdi::LiveObjectCount(), before + 2);
    DestroyWindow(dialog);
    EXPECT_EQ(platform::gdi::LiveObjectCount(), before + 1) << "the made one went with its button";
    // Destroying the dialog left the caller's picture alive, so the test deletes it to get back to
    // the first count.
    platform::gdi::DeleteObject(own);
    EXPECT_EQ(platform::gdi::LiveObjectCount(), before);
}

// Check boxes and radio buttons take pictures as push buttons do (the line type dialog's
// push-like radio buttons show theirs); a control that is no button takes none.
TEST_F(DialogTest, EveryKindOfButtonTakesAPictureAndOtherControlsNone) {
    Recorder rec;
    WindowHandle dialog = CreateDialog("TESTDLG", {}, rec.Proc());
    ASSERT_TRUE(dialog);
    const size_t before = platform::gdi::LiveObjectCount();
    // The casts give the list one element type, since the enumerators and IDOK differ in type.
    for (int id : {int(IdRadioA), int(IdCheck), int(IDOK)}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(SetButtonPicture(dialog, id, "DIALOG_PICK_COLOR", 0));
        EXPECT_NE(SendDlgItemMessage(dialog, id, BM_GETIMAGE, IMAGE_BITMAP), 0);
    }
    for (int id : {int(IdName), int(IdLabel), int(IdCombo), int(IdTrack)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(SetButtonPicture(dialog, id, "DIALOG_PICK_COLOR", 0));
    }
    // Three buttons took a picture each, and the four refused controls left no object behind.
    EXPECT_EQ(platform::gdi::LiveObjectCount(), before + 3);
    // The picture changes nothing of how the radio button checks.
    UserClick(dialog, IdRadioA);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IdRadioA), BST_CHECKED);
    DestroyWindow(dialog);
    EXPECT_EQ(platform::gdi::LiveObjectCount(), before) << "each went with its button";
}

TEST_F(DialogTest, MessageBoxesAreRecordedAndAnsweredByScriptOrDefault) {
    ScriptedUser user;
    // Queues a single answer, used up by the first question. The same question asked again gets
    // its default button, Yes.
    user.AnswerNextQuestion(IDNO);
    EXPECT_EQ(MessageBox({}, "Save changes?", "Morvanta", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox({}, "Save changes?", "Morvanta", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    // MB_DEFBUTTON2 makes the second button, No, the default answer.
    EXPECT_EQ(MessageBox({}, "Really?", "Morvanta", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox({}, "Retry?", "Morvanta", MB_RETRYCANCEL), IDRETRY);
    // Scripted and default answers are both logged; the size is asserted before the first entry is
    // read.
    ASSERT_EQ(MessageBoxLog().size(), 4u);
    EXPECT_EQ(MessageBoxLog()[0].answer, IDNO);
    // The line break in the message becomes " / ", which keeps the record on one line.
    EXPECT_EQ(FormatMessageBoxLine("File Error", "a.tif\nUnable to open"),
              "File Error: a.tif / Unable to open");
    // No question follows, so this answer stays in the queue and is reported as unused.
    user.AnswerNextQuestion(IDYES);
    EXPECT_THAT(user.Problems(), ElementsAre("1 message-box answer(s) not used"));
}

} // namespace
