// Train > View/Edit Training Set... in the window, on a virtual display of the test's own: a new
// set made from the installed shapes, then the viewer with its grid showing the first shape.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <sstream>

namespace fs = std::filesystem;
using morvanta::test::Pause;

namespace {

class TrainingViewerScenario : public morvanta::test::WindowSession {
  protected:
    // The Train menu (right of "&OCR", which has the mnemonic), its item `index` (0 first).
    std::string OpenTrainItem(int index, const std::string& expect) const {
        std::string window;
        for (int attempt = 0; attempt < 4 && window.empty(); ++attempt) {
            Key("alt+o", 400 + attempt * 300);
            Key("Right", 300 + attempt * 200);
            for (int i = 0; i < index; ++i)
                Key("Down", 120 + attempt * 100);
            Key("Return", 300);
            window = WaitWindow(expect, 8);
            if (window.empty()) Key("Escape", 300), Key("Escape", 300);
        }
        return window;
    }
};

TEST_F(TrainingViewerScenario, TheViewerShowsTheFirstShapeOfANewSetOnItsGrid) {
    const std::string runtime = temp_ / "runtime";
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(800);
    Key("Escape", 300); // the About logo, or a start-up question
    const std::string created = OpenTrainItem(0, "^Initialise New Training Set$");
    ASSERT_FALSE(created.empty()) << "Train > Initialize Training Set showed no confirmation";
    Xdo({"windowfocus", "--sync", created});
    Key("Return", 500);
    ASSERT_TRUE(WaitGone("^Initialise New Training Set$"));
    const std::string viewer = OpenTrainItem(5, "^View/Edit Training Set Shapes$");
    ASSERT_FALSE(viewer.empty()) << "Train > View/Edit Training Set... did not open its dialog";
    const std::string shot = SettledShot(viewer, "training_viewer_1_first_shape");
    // The grid (cells from 37, 45, ten pixels apart) holds the first shape: black cells and white
    // ones, neither the flat face of an empty dialog nor one colour.
    std::string out;
    morvanta::test::RunTool({"convert", shot, "-crop", "120x160+37+45", "+repage", "-colorspace", "Gray", "-format",
                             "%[fx:mean] %[fx:standard_deviation]", "info:"},
                            &out);
    double mean = 0, deviation = 0;
    std::istringstream(out) >> mean >> deviation;
    EXPECT_GT(mean, 0.2) << out;
    EXPECT_LT(mean, 0.9) << out;
    EXPECT_GT(deviation, 0.3) << out;
    Key("Escape", 500);
    EXPECT_TRUE(WaitGone("^View/Edit Training Set Shapes$"));
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

} // namespace
