// Train > View/Edit Training Set... in the window, on a virtual display of the test's own: a new
// set made from the installed shapes, then the viewer with its grid showing the first shape.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <cstdlib>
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
    const std::string viewer = OpenTrainItem(6, "^View/Edit Training Set Shapes$");
    ASSERT_FALSE(viewer.empty()) << "Train > View/Edit Training Set... did not open its dialog";
    const std::string shot = SettledShot(viewer, "training_viewer_1_first_shape");
    // The grid (cells from 37, 45, ten pixels apart) holds the first shape: black cells and white
    // ones, neither the flat face of an empty dialog nor one colour.
    const GreyStats grey = GreyOf(shot, 37, 45, 120, 160);
    const double mean = grey.mean, deviation = grey.deviation;
    const std::string out = std::to_string(mean) + " " + std::to_string(deviation);
    EXPECT_GT(mean, 0.2) << out;
    EXPECT_LT(mean, 0.9) << out;
    EXPECT_GT(deviation, 0.3) << out;
    Key("Escape", 500);
    EXPECT_TRUE(WaitGone("^View/Edit Training Set Shapes$"));
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

// Train > Train Neural Net... on a net made by Auto from a new set: while it trains, the status
// strip shows the accuracy graph, magenta columns where the progress bar is; Esc ends the run with
// its figures.
TEST_F(TrainingViewerScenario, TrainingShowsItsAccuracyGraphInTheStatusStripUntilEsc) {
    const std::string runtime = temp_ / "runtime";
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(800);
    Key("Escape", 300);
    const std::string created = OpenTrainItem(0, "^Initialise New Training Set$");
    ASSERT_FALSE(created.empty());
    Xdo({"windowfocus", "--sync", created});
    Key("Return", 500);
    ASSERT_TRUE(WaitGone("^Initialise New Training Set$"));
    const std::string init = OpenTrainItem(10, "^Initialize New Training Net$");
    ASSERT_FALSE(init.empty()) << "Train > Initialize Neural Net... did not open its dialog";
    Xdo({"windowfocus", "--sync", init});
    // Auto (the first button, bottom left; OK holds the focus), then OK.
    Xdo({"mousemove", "--window", init, "53", "157", "click", "1"});
    Pause(800);
    (void)SettledShot(init, "training_graph_1_auto_net");
    Key("Return", 500);
    ASSERT_TRUE(WaitGone("^Initialize New Training Net$"));
    const std::string target = OpenTrainItem(15, "^Train Net Accuracy$");
    ASSERT_FALSE(target.empty()) << "Train > Train Neural Net... did not ask for the target";
    Xdo({"windowfocus", "--sync", target});
    Key("Return", 300);
    // While the run goes on the graph is redrawn all the time. How far it has got after a given time
    // depends on the machine's load, so shots are taken until its columns show, up to a minute.
    // The magenta pixels of the progress bar's place (client x 310 .. 380, 21 .. 5 above the bottom).
    // An Auto net starts near 0 %: its columns are a pixel or two high, one per 100 steps.
    double magenta = 0;
    std::string out;
    for (int attempt = 0; attempt < 30 && magenta < 5.0; ++attempt) {
        Pause(2000);
        const std::string shot = Shot(main, "training_graph_2_running");
        std::string size;
        morvanta::test::RunTool({"identify", "-format", "%w %h", shot}, &size);
        int width = 0, height = 0;
        std::istringstream(size) >> width >> height;
        ASSERT_GT(height, 100) << size;
        out.clear();
        morvanta::test::RunTool({"convert", shot, "-crop", "70x16+310+" + std::to_string(height - 21), "+repage",
                                 "-fill", "black", "+opaque", "#FF00FF", "-fill", "white", "-opaque", "#FF00FF",
                                 "-format", "%[fx:mean*w*h]", "info:"},
                                &out);
        magenta = std::atof(out.c_str());
    }
    EXPECT_GE(magenta, 5.0) << "no graph in the status strip: " << out;
    Key("Escape", 500);
    const std::string report = WaitWindow("^Net Performance Data$", 20);
    ASSERT_FALSE(report.empty()) << "Esc did not end the training with its figures";
    (void)SettledShot("root", "training_graph_3_report");
    Xdo({"windowfocus", "--sync", report});
    Key("Return", 500);
    EXPECT_TRUE(WaitGone("^Net Performance Data$"));
    Key("alt+F4", 300);
    Key("n", 300); // no save of the trained net, when asked
    program->WaitExit(10000);
}

} // namespace
