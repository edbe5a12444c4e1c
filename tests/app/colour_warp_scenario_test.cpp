// The Reduce Colors dialog and the warp's add tool in the window, on a virtual display of the
// test's own: the dialog's swatches, its scale's level bar and the pick, zoom and pan buttons'
// pictures show; the add tool's marker and line follow the drag, and the point is drawn where it
// was released.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;
using morvanta::test::Pause;

namespace {

class ColourWarpScenario : public morvanta::test::WindowSession {
  protected:
    // A 16-colour picture: red and blue shapes and a black bar on white.
    std::string MakeColours() const {
        const std::string path = temp_ / "colours.bmp";
        morvanta::test::RunTool({"convert", "-size", "400x300", "xc:white", "-fill", "rgb(200,30,30)", "-draw",
                                 "rectangle 40,40 160,120", "-fill", "rgb(30,60,200)", "-draw",
                                 "circle 260,150 260,220", "-fill", "black", "-draw", "rectangle 20,250 380,262",
                                 "+dither", "-colors", "16", "-type", "Palette", "BMP3:" + path});
        return path;
    }
    std::unique_ptr<morvanta::test::Child> StartWithColours(std::string* mainWindow) {
        const std::string colours = MakeColours();
        auto program = StartProgram(temp_ / "runtime", {"--work-dir", temp_ / "work"}, temp_ / "program.log");
        if (!program->Started()) return program;
        *mainWindow = WaitWindow("^Morvantav9");
        if (mainWindow->empty()) return program;
        Xdo({"windowfocus", "--sync", *mainWindow});
        Pause(500);
        if (!LoadScanByMenu(colours, "colours.bmp")) mainWindow->clear();
        Pause(500);
        return program;
    }
    // The mean grey of a rectangle given in the dialog's model pixels, scaled to the shot.
    static double ModelBrightness(const std::string& shot, double fx, double fy, int x, int y, int w, int h) {
        return Brightness(shot, int(x * fx), int(y * fy), std::max(1, int(w * fx)), std::max(1, int(h * fy)));
    }
    // The pixels of a rectangle of a shot darker than a third of white.
    static long DarkPixels(const std::string& shot, int x, int y, int w, int h) {
        std::string out;
        morvanta::test::RunTool({"convert", shot, "-crop",
                                 std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                     std::to_string(y),
                                 "+repage", "-colorspace", "Gray", "-threshold", "33%", "-negate", "-format",
                                 "%[fx:round(mean*w*h)]", "info:"},
                                &out);
        return std::atol(out.c_str());
    }
    static std::pair<int, int> ShotSize(const std::string& shot) {
        std::string out;
        morvanta::test::RunTool({"identify", "-format", "%w %h", shot}, &out);
        int w = 0, h = 0;
        std::istringstream(out) >> w >> h;
        return {w, h};
    }
};

TEST_F(ColourWarpScenario, TheReduceColorsDialogShowsItsSwatchesScaleBarAndPickPicture) {
    std::string main;
    auto program = StartWithColours(&main);
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    std::string dialog;
    for (int attempt = 0; attempt < 4 && dialog.empty(); ++attempt) {
        Key("alt+p", 400 + attempt * 300);
        Key("Return", 300);
        dialog = WaitWindow("^Reduce Colors$", 8);
        if (dialog.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(dialog.empty()) << "Palette > View/Edit Palette... did not open its dialog";
    const std::string opened = SettledShot(dialog, "reduce_colours_1_opened");
    const auto [w, h] = ShotSize(opened);
    ASSERT_GT(w, 0);
    // The model lays the dialog out at 700 x 448 pixels; the window scales it by its font.
    const double fx = w / 700.0, fy = h / 448.0;
    // The swatches beside White, Black and Pick (model pixels 593..603 across).
    EXPECT_GT(ModelBrightness(opened, fx, fy, 595, 148, 7, 6), 0.9) << "the white swatch";
    EXPECT_LT(ModelBrightness(opened, fx, fy, 595, 166, 7, 6), 0.1) << "the black swatch";
    // The pick button carries the eyedropper: dark strokes on its face.
    const double pickButton = ModelBrightness(opened, fx, fy, 664, 238, 14, 13);
    const double rangeButton = ModelBrightness(opened, fx, fy, 664, 290, 14, 13);
    EXPECT_LT(pickButton, rangeButton - 0.08) << "the pick picture against the blank range button";
    // The preview's zoom and pan buttons (model pixels 24, 42, .. 96 across, 257 down) carry their
    // pictures, each some 40 black pixels of strokes, where their letters would have a dozen.
    for (int i = 0; i < 5; ++i) {
        const long dark = DarkPixels(opened, int((24 + 18 * i) * fx), int(257 * fy), int(16 * fx), int(19 * fy));
        EXPECT_GE(dark, 30) << "zoom button " << i << " shows " << dark << " dark pixels";
    }
    const double levelBefore = ModelBrightness(opened, fx, fy, 312, 312, 2, 13);
    // The scale's top arrow, twenty times: the level bar rises from 100 to 500.
    for (int i = 0; i < 20; ++i) {
        Xdo({"mousemove", "--window", dialog, std::to_string(int(340 * fx)), std::to_string(int(314 * fy))});
        Xdo({"click", "1"});
        Pause(120);
    }
    const std::string scaled = SettledShot(dialog, "reduce_colours_2_scale_up", opened, 4);
    const double levelAfter = ModelBrightness(scaled, fx, fy, 312, 312, 2, 13);
    EXPECT_LT(levelAfter, levelBefore - 0.1) << "the level bar rose: " << levelBefore << " -> " << levelAfter;
    Key("Escape", 500);
    EXPECT_TRUE(WaitGone("^Reduce Colors$"));
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

TEST_F(ColourWarpScenario, TheAddToolsMarkerAndLineFollowTheDragAndThePointIsDrawn) {
    std::string main;
    auto program = StartWithColours(&main);
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    const int x0 = 420, y0 = 380, x1 = 520, y1 = 440;
    auto differs = [&](const std::string& a, const std::string& b, int x, int y, int size) {
        const std::string crop = std::to_string(size) + "x" + std::to_string(size) + "+" + std::to_string(x - size / 2) +
                                 "+" + std::to_string(y - size / 2);
        const std::string ca = temp_ / "a.png", cb = temp_ / "b.png";
        morvanta::test::RunTool({"convert", a, "-crop", crop, "+repage", ca});
        morvanta::test::RunTool({"convert", b, "-crop", crop, "+repage", cb});
        return Differing(ca, cb);
    };
    // A loaded machine can drop the key: the drag is tried again until the tool answers it.
    std::string before, dragging;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) Key("Escape", 500), Key("Escape", 500);
        Xdo({"windowfocus", "--sync", main});
        Pause(600 + attempt * 400);
        before = SettledShot(main, "warp_1_loaded");
        Key("shift+a", 600 + attempt * 400); // Add (Mouse) Control Point
        Xdo({"mousemove", "--window", main, std::to_string(x0), std::to_string(y0)});
        Pause(200);
        Xdo({"mousedown", "1"});
        Pause(200);
        Xdo({"mousemove", "--window", main, std::to_string((x0 + x1) / 2), std::to_string((y0 + y1) / 2)});
        Pause(150);
        Xdo({"mousemove", "--window", main, std::to_string(x1), std::to_string(y1)});
        dragging = SettledShot(main, "warp_2_dragging", before, 20, 8000);
        // The tool's picture at the pointer changes the screen at once; on a loaded machine the
        // line of the held drag can come a moment after the screen first stands still.
        for (int wait = 0; wait < 20 && differs(before, dragging, (x0 + x1) / 2, (y0 + y1) / 2, 8) <= 2;
             ++wait) {
            Pause(250);
            dragging = SettledShot(main, "warp_2_dragging");
        }
        // A dropped pointer move leaves the ring without its line: the drag is tried again.
        if (differs(before, dragging, x0, y0, 22) > 20 && differs(before, dragging, (x0 + x1) / 2, (y0 + y1) / 2, 8) > 2)
            break;
        Xdo({"mouseup", "1"});
        Pause(300);
    }
    Xdo({"mouseup", "1"});
    const std::string added = SettledShot(main, "warp_3_added", dragging, 5);
    // While dragging: the ring round the press and the line differ from the loaded view there.
    EXPECT_GT(differs(before, dragging, x0, y0, 22), 20) << "the marker ring at the press";
    EXPECT_GT(differs(before, dragging, (x0 + x1) / 2, (y0 + y1) / 2, 8), 2) << "the line to the pointer";
    // After the release: a green ring at the source.
    std::string out;
    morvanta::test::RunTool({"convert", added, "-crop", "24x24+" + std::to_string(x0 - 12) + "+" + std::to_string(y0 - 12),
                             "+repage", "-fx", "g>0.7 && r<0.3 && b<0.3 ? 1 : 0", "-format", "%[fx:mean*w*h]",
                             "info:"},
                            &out);
    EXPECT_GT(std::atof(out.c_str()), 10) << "green pixels of the source ring: " << out;
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

} // namespace
