// The window while long work runs: it keeps showing what the program has drawn (also after it was
// hidden and shown again), and Esc stops the work and says so. Real X input through xdotool on a
// virtual display of the test's own (Xvfb), judged from screenshots.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

namespace fs = std::filesystem;
using morvanta::test::Child;
using morvanta::test::Pause;
using morvanta::test::RunTool;

namespace {

// A 1-bit bitmap file, W x H, of thick black lines in a grid: every pass of the thinning has much
// ink to take away, so Run > All spends many seconds in it.
void WriteThickGridScan(const fs::path& path, int w, int h, int pitch, int thickness) {
    const uint32_t stride = uint32_t((w + 31) / 32 * 4), offset = 14 + 40 + 8;
    std::vector<unsigned char> b(offset + size_t(stride) * size_t(h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1, b[28] = 1;
    put32(34, stride * uint32_t(h));
    put32(38, 11811), put32(42, 11811); // 300 dpi
    put32(46, 2);
    b[58] = b[59] = b[60] = 255; // index 0 black, index 1 white
    for (int y = 0; y < h; ++y) {
        unsigned char* row = b.data() + offset + size_t(h - 1 - y) * stride;
        const bool lineRow = y % pitch < thickness;
        for (int x = 0; x < w; ++x)
            if (!lineRow && x % pitch >= thickness) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    morvanta::test::WriteFileBytes(path, b);
}

class BusyWindowScenario : public morvanta::test::WindowSession {
  protected:
    std::string Shot(const std::string& name) const { return WindowSession::Shot("root", name); }
    // Pixels that differ between two shots inside a screen rectangle.
    long DifferingIn(const std::string& a, const std::string& b, int x, int y, int w, int h,
                     const std::string& name) const {
        const std::string crop =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        const std::string ca = temp_ / (name + "_a.png"), cb = temp_ / (name + "_b.png");
        RunTool({"convert", a, "-crop", crop, "+repage", ca});
        RunTool({"convert", b, "-crop", crop, "+repage", cb});
        return Differing(ca, cb);
    }
};

// The 1400 x 1000 screen: the window takes it all, its surface starts below the menu bar; the
// status bar is the bottom 26 pixels. A square scan shows in the view's left part: the rectangle
// below lies inside it.
constexpr int kScreenWidth = 1400, kScreenHeight = 1000;
constexpr int kViewX = 20, kViewY = 100, kViewW = 840, kViewH = 800;
constexpr int kStatusY = kScreenHeight - 26;

TEST_F(BusyWindowScenario, TheWindowShowsItsPictureWhileARunWorksAndEscStopsTheRun) {
    const std::string scan = temp_ / "grid.bmp";
    WriteThickGridScan(scan, 8000, 8000, 30, 11);
    auto program = StartProgram(temp_ / "runtime", {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    auto hand = StartProgram(temp_ / "runtime", {"--work-dir", temp_ / "work2", scan}, temp_ / "hand.log");
    ASSERT_TRUE(hand->WaitExit(20000));
    ASSERT_FALSE(WaitWindow("grid.bmp", 60).empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Xdo({"mousemove", "1200", "500"});
    const std::string loaded = SettledShot("root", "1_loaded");
    const double scanBrightness = Brightness(loaded, kViewX, kViewY, kViewW, kViewH);
    ASSERT_LT(scanBrightness, 0.9) << "the scan does not show";

    // Run > All by its F-key. The status bar tells of the work while it runs: what the program
    // writes there reaches the screen before the run ends.
    Xdo({"key", "--clearmodifiers", "F8"});
    std::string running;
    for (int i = 0; i < 40; ++i) {
        Pause(500);
        running = Shot("2_running");
        if (DifferingIn(loaded, running, 0, kStatusY, kScreenWidth, 26, "status") > 20) break;
        running.clear();
    }
    ASSERT_FALSE(running.empty()) << "the status bar did not change on the screen while the run worked";
    ASSERT_FALSE(WindowShown("^Vectorization Results$")) << "the run ended before it could be watched";

    // Hidden and shown again while the work goes on: the window paints its picture again at once.
    Xdo({"windowunmap", "--sync", main});
    Pause(300);
    const std::string hidden = Shot("3_hidden");
    Xdo({"windowmap", "--sync", main});
    Pause(1000);
    const std::string shown = Shot("4_shown_again_while_running");
    ASSERT_FALSE(WindowShown("^Vectorization Results$")) << "the run ended before it could be watched";
    EXPECT_GT(DifferingIn(hidden, shown, kViewX, kViewY, kViewW, kViewH, "hidden"), kViewW * kViewH / 10)
        << "the window did not come back";
    EXPECT_NEAR(Brightness(shown, kViewX, kViewY, kViewW, kViewH), scanBrightness, 0.1)
        << "the view did not repaint while the run worked";

    // Esc stops the run before it has traced the whole grid, and the window says it was stopped
    // (not that vectorization is complete).
    Xdo({"key", "--clearmodifiers", "Escape"});
    const std::string stopped = WaitWindow("^Vectorization Stopped$", 180);
    Shot("5_stopped");
    ASSERT_FALSE(stopped.empty()) << "the run did not end after Esc, or ended saying nothing of it";
    EXPECT_FALSE(WindowShown("^Vectorization Results$")) << "a stopped run was called complete";
    Pause(300);
    Xdo({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(WaitGone("^Vectorization Stopped$"));
    // The vectors alone (V): a whole run would have lines in every part of the view; this one left
    // parts of it white.
    Xdo({"windowfocus", "--sync", main});
    Xdo({"key", "--clearmodifiers", "v"});
    Pause(1500);
    const std::string vectors = Shot("6_vectors_after_esc");
    int emptyTiles = 0;
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            const int x = kViewX + tx * kViewW / 4, y = kViewY + ty * kViewH / 4;
            ASSERT_LT(Brightness(loaded, x, y, kViewW / 4, kViewH / 4), 0.9) << "the scan has ink everywhere";
            emptyTiles += Brightness(vectors, x, y, kViewW / 4, kViewH / 4) > 0.99;
        }
    EXPECT_GT(emptyTiles, 0) << "the run traced the whole grid";

    // Closed without keeping the stopped run's drawing: a question on the way out is answered No
    // where it has a No, else with its default button (the drawing is dropped, nothing written).
    Xdo({"key", "--clearmodifiers", "alt+F4"});
    for (int i = 0; i < 6 && !program->WaitExit(2000); ++i)
        Xdo({"key", "--clearmodifiers", i % 2 == 0 ? "n" : "Return"});
    ASSERT_TRUE(program->WaitExit(10000));
    EXPECT_EQ(program->ExitStatus(), 0) << morvanta::test::ReadFileText(temp_ / "program.log");
}

} // namespace
