// The large-format scanners' dialogs in the window, on a virtual display of the test's own: Load from
// Colortrac SmartLF (Shift+Q) with its custom paper size, and Load from HP Designjet from the File >
// Acquire menu. No scanner answers: each dialog is looked at and cancelled.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <cstdlib>

using morvanta::test::Pause;

namespace {

class ScannerDialogsScenario : public morvanta::test::WindowSession {
  protected:
    // The dialog's face holds its labels and controls: dark text on the light face.
    static double InkShare(const std::string& shot) {
        std::string out;
        morvanta::test::RunTool(
            {"convert", shot, "-colorspace", "Gray", "-threshold", "50%", "-format", "%[fx:1-mean]", "info:"},
            &out);
        return std::atof(out.c_str());
    }
    // Width and height of a window in pixels.
    std::pair<int, int> Size(const std::string& window) const {
        std::string out;
        Xdo({"getwindowgeometry", "--shell", window}, &out);
        int w = 0, h = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
        }
        return {w, h};
    }
};

TEST_F(ScannerDialogsScenario, SmartLfWithItsCustomSizeAndHpDesignjetOpenAndCancel) {
    const std::string runtime = temp_ / "runtime";
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(500);

    std::string smartLf;
    for (int attempt = 0; attempt < 4 && smartLf.empty(); ++attempt) {
        Key("shift+q", 400 + attempt * 300);
        smartLf = WaitWindow("^Scan using Colortrac SmartLF", 8);
    }
    ASSERT_FALSE(smartLf.empty()) << "Shift+Q did not open the SmartLF dialog";
    const std::string smartLfShot = SettledShot(smartLf, "scanner_1_smartlf");
    EXPECT_GT(InkShare(smartLfShot), 0.01);
    const auto [w, h] = Size(smartLf);
    ASSERT_GT(w, 0);
    // The paper list (its middle lies at 317, 28 of the template's 376 x 262 units): away from
    // "Custom Size" and back to it opens the custom size.
    Xdo({"mousemove", "--window", smartLf, std::to_string(w * 317 / 376), std::to_string(h * 28 / 262),
         "click", "1"});
    Pause(1200);
    Key("Escape", 500); // the list closes, the field keeps the focus
    Key("Down", 800);
    Key("Up", 800);
    const std::string custom = WaitWindow("^SmartLF - Custom Size$", 10);
    ASSERT_FALSE(custom.empty()) << "choosing Custom Size did not open its dialog";
    const std::string customShot = SettledShot(custom, "scanner_2_custom_size");
    EXPECT_GT(InkShare(customShot), 0.01);
    Key("Escape", 600);
    ASSERT_TRUE(WaitGone("^SmartLF - Custom Size$"));
    Xdo({"windowfocus", "--sync", smartLf});
    Key("Escape", 600);
    ASSERT_TRUE(WaitGone("^Scan using Colortrac SmartLF"));

    std::string hp;
    for (int attempt = 0; attempt < 4 && hp.empty(); ++attempt) {
        Xdo({"windowfocus", "--sync", main});
        Key("alt+f", 400 + attempt * 300);
        Key("a", 300 + attempt * 300);
        for (int i = 0; i < 3; ++i)
            Key("Down", 150);
        Key("Return", 300);
        hp = WaitWindow("^Scan using HP Designjet T2300 eMFP$", 8);
        if (hp.empty()) Key("Escape", 300), Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(hp.empty()) << "File > Acquire > Load from HP Designjet did not open its dialog";
    const std::string hpShot = SettledShot(hp, "scanner_3_hp_designjet");
    EXPECT_GT(InkShare(hpShot), 0.01);
    Key("Escape", 600);
    EXPECT_TRUE(WaitGone("^Scan using HP Designjet"));
    Xdo({"windowfocus", "--sync", main});
    Key("alt+F4", 300);
    if (!program->WaitExit(5000)) Key("n", 500);
    EXPECT_TRUE(program->WaitExit(15000));
}

} // namespace
