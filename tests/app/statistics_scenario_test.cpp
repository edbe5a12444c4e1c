// Raster and Vector Statistics in the window, on a virtual display of the test's own: the sample
// scan loaded and vectorized (F8), then both dialogs opened from the File menu by keyboard.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

namespace fs = std::filesystem;
using morvanta::test::Pause;
using morvanta::test::SourceDir;

namespace {

class StatisticsScenario : public morvanta::test::WindowSession {
  protected:
    // Opens the last item of File > (letter)'s sub-menu and waits for the window titled title.
    std::string OpenLastItem(const char* letter, const std::string& title) {
        std::string dialog;
        for (int attempt = 0; attempt < 4 && dialog.empty(); ++attempt) {
            Key("alt+f", 400 + attempt * 300);
            Key(letter, 300 + attempt * 300);
            Key("Up", 200 + attempt * 100);
            Key("Return", 300);
            dialog = WaitWindow(title, 8);
            if (dialog.empty()) Key("Escape", 300), Key("Escape", 300), Key("Escape", 300);
        }
        return dialog;
    }
    // The dialog's face holds its labels and figures: dark text on the light face.
    static double InkShare(const std::string& shot) {
        std::string out;
        morvanta::test::RunTool({"convert", shot, "-colorspace", "Gray", "-threshold", "50%", "-format",
                                 "%[fx:1-mean]", "info:"},
                                &out);
        return std::atof(out.c_str());
    }
};

TEST_F(StatisticsScenario, BothDialogsShowTheSheetAndTheDrawingOfItsRun) {
    const std::string runtime = temp_ / "runtime";
    const std::string scan = temp_ / "scan.tif";
    fs::copy_file(SourceDir() / "samples" / "drawing.tif", scan);
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(500);
    ASSERT_TRUE(LoadScanByMenu(scan)) << "the raster did not load";
    Pause(500);

    const std::string raster = OpenLastItem("r", "^Raster Statistics$");
    ASSERT_FALSE(raster.empty()) << "File > Raster > Statistics did not open its dialog";
    Pause(800);
    const std::string rasterShot = Shot(raster, "statistics_1_raster");
    EXPECT_GT(InkShare(rasterShot), 0.01);
    Key("Escape", 500);
    ASSERT_TRUE(WaitGone("^Raster Statistics$"));

    // Run > All, and the results notice if it comes.
    Xdo({"windowfocus", "--sync", main});
    Key("F8", 500);
    for (int i = 0; i < 60 && !WindowShown("^Vectorization Results$"); ++i)
        Pause(500);
    if (WindowShown("^Vectorization Results$")) Key("Return", 500);
    Pause(500);
    const std::string vector = OpenLastItem("v", "^Vector Statistics$");
    ASSERT_FALSE(vector.empty()) << "File > Vector > Statistics did not open its dialog";
    Pause(800);
    const std::string vectorShot = Shot(vector, "statistics_2_vector");
    EXPECT_GT(InkShare(vectorShot), 0.01);
    Key("Escape", 500);
    EXPECT_TRUE(WaitGone("^Vector Statistics$"));
    Key("alt+F4", 300);
    // The drawing's save question, if asked, is answered No.
    Pause(800);
    if (!program->WaitExit(3000)) Key("n", 500);
    program->WaitExit(10000);
}

} // namespace
