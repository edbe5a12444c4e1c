// OCR > Dictionary... in the window, on a virtual display of the test's own: a scan of one line of
// text recognised with F6, then the dictionary showing the piece of the scan round the first string
// in its image panel, the string's ink marked in red.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <cstdlib>
#include <sstream>

using morvanta::test::Pause;

namespace {

class OcrDictionaryScenario : public morvanta::test::WindowSession {};

TEST_F(OcrDictionaryScenario, TheImagePanelShowsTheScanRoundTheStringWithItsInkMarked) {
    const std::string scan = temp_ / "scan.tif";
    ASSERT_EQ(morvanta::test::RunTool({"convert", "-size", "1400x400", "xc:white", "-font", "DejaVu-Sans",
                                       "-pointsize", "40", "-fill", "black", "-annotate", "+120+200",
                                       "HOUSE DOOR", "-type", "bilevel", "-density", "300", scan}),
              0);
    const std::string runtime = temp_ / "runtime";
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(800);
    Key("Escape", 300); // the About logo, or a start-up question
    ASSERT_TRUE(LoadScanByMenu(scan));
    Xdo({"windowfocus", "--sync", main});
    const std::string loaded = SettledShot(main, "ocr_dictionary_1_loaded");
    Key("F6", 300);
    (void)SettledShot(main, "ocr_dictionary_2_recognised", loaded, 50, 40000);
    std::string dictionary;
    for (int attempt = 0; attempt < 4 && dictionary.empty(); ++attempt) {
        Key("alt+o", 400 + attempt * 300);
        Key("d", 400 + attempt * 300);
        dictionary = WaitWindow("^OCR Dictionary$", 8);
        if (dictionary.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(dictionary.empty()) << "OCR > Dictionary... did not open its dialog";
    const std::string shot = SettledShot(dictionary, "ocr_dictionary_3_dialog");
    // The panel (client 15, 16, 100 pixels high): the black letters on white, not the flat face of
    // the dialog, and the red marker round them.
    const GreyStats grey = GreyOf(shot, 60, 18, 300, 96);
    const double mean = grey.mean, deviation = grey.deviation;
    std::string out = std::to_string(mean) + " " + std::to_string(deviation);
    EXPECT_GT(mean, 0.6) << out;
    EXPECT_GT(deviation, 0.2) << out;
    out.clear();
    morvanta::test::RunTool({"convert", shot, "-crop", "420x100+15+16", "+repage", "-fill", "black", "+opaque",
                             "#FF0000", "-fill", "white", "-opaque", "#FF0000", "-format", "%[fx:mean*w*h]", "info:"},
                            &out);
    EXPECT_GE(std::atof(out.c_str()), 100.0) << "no red marker in the panel: " << out;
    // Rotation Angle "90": the string now reads downwards, so the panel shows the scan turned and
    // the line of text stands across it.
    Xdo({"mousemove", "--window", dictionary, "169", "273", "click", "1"});
    const std::string turned = SettledShot(dictionary, "ocr_dictionary_4_turned", shot, 200);
    EXPECT_GT(Differing(shot, turned), 200);
    Key("Escape", 500);
    EXPECT_TRUE(WaitGone("^OCR Dictionary$"));
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

} // namespace
