// The settings dialog driven by a scripted user: edits, the rules between controls, the buttons.
#include "core/settings/settings_dialog.h"
#include "core/settings/settings_file.h"
#include "resources/dialog_template.h"
#include "settings_test_support.h"

#include <filesystem>
#include <functional>

using namespace platform::ui;

namespace {

// Plays a scripted user against the modal settings dialog and checks what reaches the global
// VectorizationSettings record, the controls and the file on disk. Each test starts from the
// Architectural values, with CurrentSettingsPath naming an arch.set in a fresh temporary folder
// where no such file exists yet. The script runs while the dialog is open, so checks inside it see
// live edits, and checks after Run see what the closing button left behind.
class SettingsDialogTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SetArchPresetDefaults();
        SettingsFiles.CurrentSettingsPath = dir / "arch.set";
    }
    void TearDown() override {
        // The runner set by Run holds `script` by reference, and that parameter is gone once Run
        // returns, so the runner must not stay installed.
        SetModalDialogRunner({});
        SettingsTest::TearDown();
    }

    // Opens the dialog and lets `script` play the user; the frame is passed in.
    intptr_t Run(std::function<void(WindowHandle)> script) {
        // The runner takes the place of the modal loop and calls the script directly, so the
        // references it captures stay valid for as long as the dialog is open.
        SetModalDialogRunner([&](WindowHandle frame, const std::string& name) {
            EXPECT_EQ(name, "TAB_SETTINGS");
            script(frame);
        });
        return OpenVectorizationSettingsDialog({});
    }
    // Asked for again at each use, because selecting a tab changes which page is current.
    static WindowHandle Page() { return CurrentSettingsPage(); }
    // A failed ASSERT returns from Press alone; the script that called it carries on.
    static void Press(WindowHandle frame, int id) { ASSERT_TRUE(UserClick(frame, id)); }
};

TEST_F(SettingsDialogTest, ThreeEditsAndOkWriteTheFile) {
    intptr_t result = Run([&](WindowHandle frame) {
        EXPECT_EQ(GetWindowText(frame), "Vectorization Settings  [ arch.set ]");
        ASSERT_EQ(GetTabCount(frame, SettingsTabControl), 4);
        EXPECT_EQ(GetTabText(frame, SettingsTabControl, 2), "Object Identification");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(frame, SettingsLoadButton)));
        EXPECT_EQ(GetDlgItemText(Page(), LineWidthEdit), "14");
        EXPECT_EQ(GetDlgItemText(Page(), DeviationFactorEdit), "2.20");
        ASSERT_TRUE(UserType(Page(), LineWidthEdit, "20"));
        // The extra digits are dropped, not rounded: the record holds 2.3456 afterwards, where
        // rounding would give 2.3457.
        ASSERT_TRUE(UserType(Page(), DeviationFactorEdit, "2.3456789"));
        ASSERT_TRUE(UserSelectTab(frame, SettingsTabControl, 2));
        EXPECT_EQ(IsDlgButtonChecked(Page(), ArcCheck), BST_CHECKED);
        // Arc and Bezier exclude each other: checking one clears the other, both on the page and
        // in the record.
        ASSERT_TRUE(UserClick(Page(), BezierCheck));
        EXPECT_EQ(IsDlgButtonChecked(Page(), ArcCheck), BST_UNCHECKED);
        ASSERT_TRUE(UserSelectTab(frame, SettingsTabControl, 3));
        // The page handle decides which control is meant. Had the Default button reacted, the
        // LineWidth of 20 checked after the close would be lost.
        ASSERT_TRUE(UserType(Page(), MaxArrowheadLengthEdit, "80")); // shares its id with "Default"
        Press(frame, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(CurrentSettingsPage());
    EXPECT_EQ(VectorizationSettings.LineWidth, 20);
    EXPECT_EQ(VectorizationSettings.DeviationFactor, 2.3456);
    EXPECT_EQ(VectorizationSettings.IdentifyArc, 0);
    EXPECT_EQ(VectorizationSettings.IdentifyBezier, 1);
    EXPECT_EQ(VectorizationSettings.MaxArrowheadLength, 80);

    // The edited record is kept aside and the preset put back, so equality after the read can come
    // only from the file. 2.3456 has five significant digits and so survives being written as
    // text.
    VectorizationSettingsRecord edited = VectorizationSettings;
    SetArchPresetDefaults();
    SettingsFiles.CurrentSettingsPath = dir / "arch.set";
    ASSERT_EQ(ReadSettingsFile(), 0);
    EXPECT_EQ(VectorizationSettings, edited);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsDialogTest, EditsAreTakenAsThePagesReadThem) {
    Run([&](WindowHandle frame) {
        ASSERT_TRUE(UserType(Page(), LineWidthEdit, "-5"));
        // Edits reach the record at once, without OK. A negative width becomes 0, and text that is
        // no number is read as 0 too.
        EXPECT_EQ(VectorizationSettings.LineWidth, 0);
        ASSERT_TRUE(UserType(Page(), CornerSnapEdit, "abc"));
        EXPECT_EQ(VectorizationSettings.CornerSnap, 0);
        ASSERT_TRUE(UserType(Page(), DeviationFactorEdit, "2.3456789"));
        ASSERT_TRUE(UserClick(Page(), OcrOnCheck));
        EXPECT_EQ(VectorizationSettings.OcrOn, 1);
        // Shown again, the page rounds for display only.
        ASSERT_TRUE(UserSelectTab(frame, SettingsTabControl, 1));
        ASSERT_TRUE(UserSelectTab(frame, SettingsTabControl, 0));
        EXPECT_EQ(GetDlgItemText(Page(), DeviationFactorEdit), "2.35");
        // Filling the edit with "2.35" must not count as typing, or a mere change of tabs would
        // alter the stored value.
        EXPECT_EQ(VectorizationSettings.DeviationFactor, 2.3456);
        EXPECT_EQ(IsDlgButtonChecked(Page(), OcrOnCheck), BST_CHECKED);
        // Closing by the title bar keeps the edits and writes nothing.
        SendMessage(frame, WM_CLOSE);
    });
    EXPECT_EQ(VectorizationSettings.LineWidth, 0);
    EXPECT_EQ(VectorizationSettings.OcrOn, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "arch.set"));
}

TEST_F(SettingsDialogTest, CancelGivesBackTheValuesHeldAtOpening) {
    // Set to 1 beforehand so that the 0 found at the end shows that the dialog cleared it.
    Shell.DialogCancelled = 1;
    intptr_t result = Run([&](WindowHandle frame) {
        ASSERT_TRUE(UserType(Page(), LineWidthEdit, "20"));
        EXPECT_EQ(VectorizationSettings.LineWidth, 20);
        Press(frame, IDCANCEL);
    });
    // Cancel also returns IDOK, so a caller cannot tell from the result that the edits were
    // dropped.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(VectorizationSettings.LineWidth, 14);
    EXPECT_EQ(Shell.DialogCancelled, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "arch.set"));
}

TEST_F(SettingsDialogTest, AnglesNeedTheOrthogonalSnapping) {
    VectorizationSettings.Orthogonal = 0;
    VectorizationSettings.Angle60 = 1; // not shown while orthogonal snapping is off
    Run([&](WindowHandle frame) {
        ASSERT_TRUE(UserSelectTab(frame, SettingsTabControl, 1));
        EXPECT_EQ(IsDlgButtonChecked(Page(), Angle60Check), BST_UNCHECKED);
        // With Orthogonal at 0 the click is refused: the box goes back to unchecked and the record
        // stays at 0.
        ASSERT_TRUE(UserClick(Page(), Angle45Check));
        EXPECT_EQ(IsDlgButtonChecked(Page(), Angle45Check), BST_UNCHECKED);
        EXPECT_EQ(VectorizationSettings.Angle45, 0);
        ASSERT_TRUE(UserClick(Page(), OrthogonalCheck));
        ASSERT_TRUE(UserClick(Page(), Angle45Check));
        EXPECT_EQ(VectorizationSettings.Orthogonal, 1);
        EXPECT_EQ(VectorizationSettings.Angle45, 1);
        EXPECT_EQ(IsDlgButtonChecked(Page(), Angle45Check), BST_CHECKED);
        ASSERT_TRUE(UserType(Page(), AngleToleranceEdit, "5.5"));
        EXPECT_EQ(VectorizationSettings.AngleTolerance, 5.5);
        // Switching orthogonal snapping off clears the angles with it, including the Angle60 that
        // the record held behind an unchecked box.
        ASSERT_TRUE(UserClick(Page(), OrthogonalCheck));
        EXPECT_EQ(VectorizationSettings.Orthogonal, 0);
        EXPECT_EQ(VectorizationSettings.Angle45, 0);
        EXPECT_EQ(VectorizationSettings.Angle60, 0);
        EXPECT_EQ(IsDlgButtonChecked(Page(), Angle45Check), BST_UNCHECKED);
        Press(frame, IDOK);
    });
}

TEST_F(SettingsDialogTest, DefaultAppliesTheSelectedPresetAndShowsIt) {
    SetPresetDefaults(Preset::Sketch);
    // Moves the record away from the Sketch value of 1.2, so that Default has something to put
    // back.
    VectorizationSettings.DeviationFactor = 3.0;
    std::string title = SettingsFiles.SettingsDialogTitle;
    Run([&](WindowHandle frame) {
        EXPECT_EQ(GetDlgItemText(Page(), DeviationFactorEdit), "3.00");
        Press(frame, SettingsDefaultButton);
        EXPECT_EQ(VectorizationSettings.DeviationFactor, 1.2);
        EXPECT_EQ(GetDlgItemText(Page(), DeviationFactorEdit), "1.20");
        EXPECT_EQ(GetWindowText(frame), title);
        SendMessage(frame, WM_CLOSE);
    });
    EXPECT_EQ(VectorizationSettings, BuiltInSettings(Preset::Sketch));
}

TEST_F(SettingsDialogTest, OkStillClosesWhenTheFileCannotBeWritten) {
    // The folders in this path do not exist, so the file cannot be created.
    SettingsFiles.CurrentSettingsPath = dir / "missing/folder/arch.set";
    int helpContext = 0;
    SettingsHooks().ShowHelp = [&](WindowHandle, int context) { helpContext = context; };
    intptr_t result = Run([&](WindowHandle frame) {
        Press(frame, SettingsHelpButton);
        ASSERT_TRUE(UserType(Page(), LineWidthEdit, "9"));
        Press(frame, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(helpContext, SettingsHelpContext);
    EXPECT_EQ(VectorizationSettings.LineWidth, 9);
    // The failed write is told by this one box only; the result is still IDOK and the edit to 9
    // stays in force.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Settings File has not been opened"), std::string::npos);
    EXPECT_FALSE(CurrentSettingsPage());
}

} // namespace
