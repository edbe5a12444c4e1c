// The About screen in the window, on a virtual display of the test's own: the logo over the view
// at start-up and again from Help > About by keyboard, gone at the next click. A filter dialog's
// preview pane shows the scan the dialog draws there.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

namespace fs = std::filesystem;
using morvanta::test::Child;
using morvanta::test::Pause;
using morvanta::test::SourceDir;

namespace {

class AboutScenario : public morvanta::test::WindowSession {
  protected:
    // Where the logo lies on the screen: the window fills the display without a window manager,
    // its client area starting under the menu bar; the logo is centred 25 pixels left of the
    // middle. A patch of its dark card left of the version line.
    double LogoCardBrightness(const std::string& shot) const { return Brightness(shot, 1400 / 2 - 60, 1000 / 2 + 20, 60, 20); }
};

TEST_F(AboutScenario, TheLogoCoversTheViewAtStartAndFromTheHelpMenuUntilAClick) {
    const std::string runtime = temp_ / "runtime";
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    // The first paint can come late on a loaded machine: the logo is waited for, not timed.
    std::string start;
    for (int attempt = 0; attempt < 20; ++attempt) {
        Pause(500);
        start = Shot("root", "about_1_start");
        if (LogoCardBrightness(start) < 0.3) break;
    }
    // The card is dark blue; the empty view around it the middle grey.
    EXPECT_LT(LogoCardBrightness(start), 0.3);
    EXPECT_NEAR(Brightness(start, 100, 300, 40, 40), 0.5, 0.05);

    // A click in the view takes it away.
    Xdo({"mousemove", "--sync", "200", "300"});
    Xdo({"click", "1"});
    const std::string cleared = SettledShot("root", "about_2_cleared", start, 1000);
    EXPECT_NEAR(LogoCardBrightness(cleared), 0.5, 0.05);

    // Help > About by keyboard brings it back.
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        Key("alt+h", 400 + attempt * 300);
        Key("a", 800 + attempt * 300);
        shown = LogoCardBrightness(Shot("root", "about_3_help_menu")) < 0.3;
        if (!shown) Key("Escape", 300);
    }
    EXPECT_TRUE(shown);
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

} // namespace

namespace {

class PreviewPaneScenario : public morvanta::test::WindowSession {};

// The speckle dialog over a loaded scan: its preview pane shows the scan (ink on paper), not an
// empty face.
TEST_F(PreviewPaneScenario, AFilterDialogsPreviewPaneShowsTheScan) {
    const std::string runtime = temp_ / "runtime";
    const std::string scan = temp_ / "scan.tif";
    fs::copy_file(SourceDir() / "samples" / "drawing.tif", scan);
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(500);
    const bool loaded = LoadScanByMenu(scan);
    if (!loaded) Shot("root", "preview_0_not_loaded");
    ASSERT_TRUE(loaded) << "the raster did not load";
    Pause(500);
    // Raster Effects > Remove Speckles..., the eighth item, by keyboard.
    std::string dialog;
    for (int attempt = 0; attempt < 4 && dialog.empty(); ++attempt) {
        Key("alt+e", 400 + attempt * 300);
        for (int i = 0; i < 7; ++i)
            Key("Down", 120 + attempt * 100);
        Key("Return", 300);
        dialog = WaitWindow("^Raster Speckle Setting$", 8);
        if (dialog.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(dialog.empty()) << "Raster Effects > Remove Speckles did not open its dialog";
    Pause(800);
    const std::string shot = Shot(dialog, "preview_1_speckle_dialog");
    // The pane lies at the dialog's top left inside its frame: the scan there is mostly paper with
    // some ink, neither the grey face of an empty control nor one flat colour.
    const GreyStats grey = GreyOf(shot, 30, 40, 200, 180);
    const double mean = grey.mean, deviation = grey.deviation;
    const std::string out = std::to_string(mean) + " " + std::to_string(deviation);
    EXPECT_GT(mean, 0.8) << out;
    EXPECT_GT(deviation, 0.05) << out;
    Key("Escape", 500);
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

} // namespace
