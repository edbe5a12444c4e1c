// The program as a finished desktop program, under a window manager (openbox) on a virtual display
// of the test's own, driven with real X input as a person drives it: started on a scan it shows
// that scan in a normal window and then sleeps, the wheel zooms about the point under the pointer,
// Run > All draws the vectors over the scan, the save dialogs' type lists save the type picked
// (read back with ezdxf and tiffinfo), and a second scan of the same size loaded through the file
// dialog shows its own pixels; a line drawn with the toolbar's line tool shows, is erased and comes
// back with Undo.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using morvanta::test::Child;
using morvanta::test::HaveTool;
using morvanta::test::Pause;
using morvanta::test::RunTool;
using morvanta::test::SourceDir;

namespace {

class DesktopSession : public morvanta::test::WindowSession {
  protected:
    void SetUp() override {
        WindowSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!HaveTool("openbox") || !HaveTool("xprop") || !HaveTool("tiffinfo"))
            GTEST_SKIP() << "openbox, xprop or tiffinfo is missing (tools/setup.sh installs them)";
        manager_ = std::make_unique<Child>(OnDisplay({"openbox"}), temp_ / "openbox.log");
        Pause(800);
    }
    void TearDown() override {
        manager_.reset();
        WindowSession::TearDown();
    }
    // The window manager's idea of a window's state ("Normal", "Iconic"), from WM_STATE.
    std::string WindowState(const std::string& window) const {
        std::string out;
        RunTool(OnDisplay({"xprop", "-id", window, "WM_STATE"}), &out);
        const size_t at = out.find("window state: ");
        if (at == std::string::npos) return "";
        return out.substr(at + 14, out.find('\n', at) - at - 14);
    }
    // CPU time (user + system, in clock ticks of 1/100 s) a process has used so far; -1 unknown.
    static long CpuTicks(const std::string& pid) {
        std::ifstream in("/proc/" + pid + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long utime = -1, stime = -1;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return utime < 0 || stime < 0 ? -1 : utime + stime;
    }
    // The grey levels (0 dark .. 1 light) of a column of a shot from y0 for `length` pixels.
    std::vector<double> Column(const std::string& shot, int x, int y0, int length) const {
        std::string out;
        RunTool({"convert", shot, "-crop", "1x" + std::to_string(length) + "+" + std::to_string(x) + "+" +
                                               std::to_string(y0),
                 "+repage", "-colorspace", "Gray", "-depth", "8", "gray:-"},
                &out);
        std::vector<double> levels;
        for (unsigned char c : out)
            levels.push_back(c / 255.0);
        return levels;
    }
    // Answers the questions a step may ask ("close the vectors?", "save the raster?") with the key
    // given, each once it shows; returns when `done` holds or the time is up.
    void AnswerQuestionsUntil(const std::function<bool()>& done, const std::string& key, int ms = 20000) const {
        for (int waited = 0; waited < ms && !done(); waited += 300) {
            if (WindowShown("^(Vector File Warning|Raster File Warning|Save Vectors - Scale Prompt)$"))
                Key(key, 500);
            else
                Pause(300);
        }
    }
    // A save dialog's name typed, its type picked by its place in the list (from the top) with the
    // keys a person uses, and the dialog accepted.
    void SaveThroughTypeList(const std::string& dialog, const std::string& name, int typeIndex) const {
        Xdo({"windowfocus", "--sync", dialog});
        Pause(500);
        Xdo({"type", "--delay", "5", name});
        Pause(300);
        Key("Tab", 300); // from the name field to the list of types
        Key("Home", 200);
        for (int i = 0; i < typeIndex; ++i)
            Key("Down", 150);
        Pause(300);
        Key("shift+Tab", 300); // back to the name, where Return saves
        Key("End", 100);
    }
    // The first row of a window shot below its menu bar: where the program's own surface (the
    // toolbar first) begins.
    static int SurfaceTop(const std::string& shot) {
        std::string out;
        RunTool({"convert", shot, "-crop", "1x120+1+0", "+repage", "-depth", "8", "rgb:-"}, &out);
        for (size_t row = 1; row * 3 + 2 < out.size(); ++row)
            if (out.compare(row * 3, 3, out, 0, 3) != 0) return int(row);
        return -1;
    }
    // Pixels that differ between two shots within a rectangle.
    long DifferingIn(const std::string& a, const std::string& b, int x, int y, int w, int h) const {
        const std::string crop =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        const std::string ca = temp_ / "crop_a.png", cb = temp_ / "crop_b.png";
        RunTool({"convert", a, "-crop", crop, "+repage", ca});
        RunTool({"convert", b, "-crop", crop, "+repage", cb});
        return Differing(ca, cb);
    }
    static std::pair<int, int> ShotSize(const std::string& shot) {
        std::string out;
        RunTool({"identify", "-format", "%w %h", shot}, &out);
        int w = 0, h = 0;
        std::istringstream(out) >> w >> h;
        return {w, h};
    }
    // A toolbar button clicked where the program draws it (its place in the surface's pixels).
    void ClickToolbarButton(const std::string& window, int surfaceTop, int x, int y) const {
        Xdo({"mousemove", "--window", window, std::to_string(x + 11), std::to_string(surfaceTop + y + 10)});
        Pause(200);
        Xdo({"click", "1"});
        Pause(400);
    }
    std::unique_ptr<Child> manager_;
};

TEST_F(DesktopSession, AScanOpenedByAPersonShowsZoomsVectorizesSavesAndIsReplaced) {
    const std::string runtime = temp_ / "runtime";
    const std::string scan = temp_ / "scan.tif";
    const std::string other = temp_ / "other.tif";
    fs::copy_file(SourceDir() / "samples" / "drawing.tif", scan);
    // The second scan has the first's size and other pixels: the first mirrored.
    ASSERT_EQ(RunTool({"convert", scan, "-flop", "-compress", "Group4", other}), 0);
    const std::string dxf = temp_ / "result.dxf";
    const std::string g4 = temp_ / "result_g4.tif";

    // Started by a person on a scan: the window shows that scan, in a normal (not iconic) state.
    auto program = StartProgram(runtime, {"--work-dir", temp_ / "work", scan}, temp_ / "program.log");
    const std::string main = WaitWindow("scan.tif", 30);
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Pause(1500);
    EXPECT_EQ(WindowState(main), "Normal") << "the window started minimised";
    const std::string opened = SettledShot("root", "d1_started_on_scan");

    // Left alone, the window sleeps: a few hundredths of a second of CPU over three seconds.
    std::string pid;
    Xdo({"getwindowpid", main}, &pid);
    pid = pid.substr(0, pid.find('\n'));
    ASSERT_FALSE(pid.empty());
    const long before = CpuTicks(pid);
    Pause(3000);
    const long idle = CpuTicks(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(idle, 45) << "an idle window used " << idle << " ticks of 1/100 s in 3 s";

    // The wheel over the drawing's long horizontal edge: three notches, and the edge is still
    // under the pointer, drawn thicker each time.
    const int x = 420;
    const std::vector<double> column = Column(opened, x, 150, 500);
    int edge = -1;
    for (int i = 0; i < int(column.size()) && edge < 0; ++i)
        if (column[size_t(i)] < 0.3 && i + 2 < int(column.size()) && column[size_t(i + 2)] < 0.3) edge = 150 + i + 1;
    ASSERT_GE(edge, 0) << "no dark edge found in the shot to aim at";
    Xdo({"mousemove", std::to_string(x), std::to_string(edge)});
    Pause(300);
    std::string shot = opened;
    for (int notch = 1; notch <= 3; ++notch) {
        Xdo({"click", "4"});
        shot = SettledShot("root", "d2_wheel_notch_" + std::to_string(notch), shot, 1400L * 1000L / 100);
        EXPECT_LT(Brightness(shot, x - 2, edge - 2, 5, 5), 0.35)
            << "after notch " << notch << " the edge left the pointer";
    }
    // Three notches are three steps: the edge, 2-3 pixels thick at first, is now 8 times that at most.
    const std::vector<double> zoomed = Column(shot, x, edge - 80, 160);
    int thick = 0;
    for (double level : zoomed)
        thick += level < 0.3 ? 1 : 0;
    EXPECT_GT(thick, 8) << "the view did not zoom";
    EXPECT_LT(thick, 60) << "more than one step per notch";
    Key("Home", 300);

    // Run > All: the vectors show over the scan in colour.
    Xdo({"mousemove", "700", "500"});
    const std::string whole = SettledShot("root", "d3_extents", shot, 1400L * 1000L / 50);
    Key("F8", 100);
    const std::string results = WaitWindow("^Vectorization Results$", 90);
    ASSERT_FALSE(results.empty()) << "Run > All did not finish with its notice";
    Key("Return");
    ASSERT_TRUE(WaitGone("^Vectorization Results$"));
    const std::string traced = SettledShot("root", "d4_vectors_over_scan", whole);
    EXPECT_GT(Differing(whole, traced), 2000) << "the vectors do not show over the scan";
    // The type colours (key C) tell the vectors from the scan's black.
    Key("c", 300);
    const std::string vectors = SettledShot("root", "d4a_vector_type_colours", traced);
    std::string saturation;
    RunTool({"convert", vectors, "-crop", "1200x800+0+100", "+repage", "-colorspace", "HSL", "-channel", "G",
             "-separate", "-format", "%[fx:mean]", "info:"},
            &saturation);
    EXPECT_GT(std::stod(saturation.empty() ? "0" : saturation), 0.005) << "no coloured vectors over the scan";

    // File > Vector > Save As with "DXF (R14 and later)" (the second type) picked in the list.
    std::string save;
    for (int attempt = 0; attempt < 3 && save.empty(); ++attempt) {
        for (const char* key : {"alt+f", "v", "a"})
            Key(key, 300 + attempt * 300);
        save = WaitWindow("^Save As Vector File$", 8);
        if (save.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(save.empty()) << "File > Vector > Save As did not open its dialog";
    SaveThroughTypeList(save, dxf, 1);
    Shot(save, "d5_vector_type_list");
    Key("Return", 500);
    AnswerQuestionsUntil([&] { return fs::exists(dxf) && !WindowShown("^Save As Vector File$"); }, "n");
    ASSERT_TRUE(fs::exists(dxf)) << morvanta::test::ReadFileText(temp_ / "program.log");
    Pause(500);
    std::string version;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "import sys, ezdxf\nprint(ezdxf.readfile(sys.argv[1]).dxfversion)\n", dxf},
                      &version),
              0)
        << version;
    version = version.substr(0, version.find('\n'));
    EXPECT_NE(version, "AC1006") << "the R14 entry saved a pre-R14 drawing";
    EXPECT_GE(version, "AC1014");

    // File > Raster > Save As with "*.tif (Gp4fax)" (the sixth type) picked in the list.
    save.clear();
    for (int attempt = 0; attempt < 3 && save.empty(); ++attempt) {
        for (const char* key : {"alt+f", "r", "a"})
            Key(key, 300 + attempt * 300);
        save = WaitWindow("^Save As Raster File$", 8);
        if (save.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(save.empty()) << "File > Raster > Save As did not open its dialog";
    SaveThroughTypeList(save, g4, 5);
    Shot(save, "d6_raster_type_list");
    Key("Return", 500);
    AnswerQuestionsUntil([&] { return fs::exists(g4) && !WindowShown("^Save As Raster File$"); }, "Return");
    ASSERT_TRUE(fs::exists(g4)) << morvanta::test::ReadFileText(temp_ / "program.log");
    Pause(500);
    std::string info;
    RunTool({"tiffinfo", g4}, &info);
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;

    // The second scan through File > Raster > Load: the drawing is kept (No to closing it), the
    // file is asked for once, and the view shows the new pixels at the same zoom.
    const std::string beforeLoad = SettledShot("root", "d7_before_second_scan");
    std::string load;
    for (int attempt = 0; attempt < 3 && load.empty(); ++attempt) {
        for (const char* key : {"alt+f", "r", "l"})
            Key(key, 300 + attempt * 300);
        for (int waited = 0; waited < 8000 && load.empty(); waited += 300) {
            if (WindowShown("^(Vector File Warning|Raster File Warning)$")) Key("n", 500);
            load = WaitWindow("^Open Raster File$", 1);
        }
        if (load.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(load.empty()) << "File > Raster > Load did not open its dialog";
    Xdo({"windowfocus", "--sync", load});
    Pause(500);
    Xdo({"type", "--delay", "5", other});
    Pause(300);
    for (int i = 0; i < 3 && WindowShown("^Open Raster File$"); ++i)
        Key("Return", 700);
    ASSERT_FALSE(WaitWindow("other.tif", 30).empty()) << "the second scan did not load";
    Pause(1500);
    EXPECT_FALSE(WindowShown("^Open Raster File$")) << "the file was asked for a second time";
    const std::string replaced = SettledShot("root", "d8_second_scan", beforeLoad);
    EXPECT_GT(Differing(beforeLoad, replaced), 1400L * 1000L / 100) << "the view still shows the first scan";

    // Vector Edit Mode, Draw Mode and the line tool from the toolbar, and a line dragged across an
    // empty part of the sheet: the line shows; the erase pen's pick takes it away (its ghost stays
    // dotted); Ctrl+Z brings it back as it was drawn.
    Xdo({"mousemove", "--window", main, "700", "5"});
    const std::string plain = SettledShot(main, "d9_before_line");
    const int top = SurfaceTop(plain);
    ASSERT_GT(top, 0) << "no menu bar found above the toolbar";
    const int lx0 = 430, ly0 = top + 640, lx1 = 690, ly1 = top + 700;
    const int bx = lx0 - 4, by = ly0 - 4, bw = lx1 - lx0 + 9, bh = ly1 - ly0 + 9;
    const long length = lx1 - lx0; // pixels along the line's longer extent
    const auto awayFromTheView = [&] {
        const std::pair<int, int> size = ShotSize(plain);
        Xdo({"mousemove", "--window", main, std::to_string(size.first / 2), std::to_string(size.second - 8)});
    };
    ClickToolbarButton(main, top, 26, 34);  // Vector Edit Mode
    ClickToolbarButton(main, top, 59, 34);  // Draw Mode
    ClickToolbarButton(main, top, 128, 34); // Draw or Erase Line
    Xdo({"mousemove", "--window", main, std::to_string(lx0), std::to_string(ly0)});
    Pause(200);
    Xdo({"mousedown", "1"});
    Pause(200);
    Xdo({"mousemove", "--window", main, std::to_string((lx0 + lx1) / 2), std::to_string((ly0 + ly1) / 2)});
    Pause(150);
    Xdo({"mousemove", "--window", main, std::to_string(lx1), std::to_string(ly1)});
    Pause(200);
    Xdo({"mouseup", "1"});
    Pause(200);
    awayFromTheView();
    const std::string drawn = SettledShot(main, "d9_line_drawn", plain, length / 2);
    const long drawnInk = DifferingIn(plain, drawn, bx, by, bw, bh);
    EXPECT_GT(drawnInk, length * 8 / 10) << "the drawn line does not show";

    ClickToolbarButton(main, top, 82, 34); // Erase Mode: a click picks what it erases
    Xdo({"mousemove", "--window", main, std::to_string((lx0 + lx1) / 2), std::to_string((ly0 + ly1) / 2)});
    Pause(200);
    Xdo({"click", "1"});
    Pause(200);
    awayFromTheView();
    const std::string erased = SettledShot(main, "d10_line_erased", drawn, length / 5);
    EXPECT_LT(DifferingIn(plain, erased, bx, by, bw, bh), drawnInk * 7 / 10) << "the line was not erased";

    Key("ctrl+z", 300);
    const std::string undone = SettledShot(main, "d11_line_undone", erased, length / 5);
    EXPECT_GT(DifferingIn(plain, undone, bx, by, bw, bh), length * 8 / 10) << "Undo did not bring the line back";
    EXPECT_LT(DifferingIn(drawn, undone, bx, by, bw, bh), length / 5) << "the line came back otherwise than drawn";

    Key("alt+F4");
    for (int waited = 0; waited < 30000 && !program->WaitExit(500); waited += 500)
        if (WindowShown("^(Vector File Warning|Raster File Warning|Save Vectors - Scale Prompt|User Defaults)$"))
            Key("n", 500);
    EXPECT_TRUE(program->WaitExit(10000)) << "the program did not end";
}

} // namespace
