// The view's scroll bars in the program's window, used as a person uses them: real X clicks and a
// real drag through xdotool on a virtual display of the test's own (Xvfb), the view judged from
// screenshots.
//
// The scan is a dithered ramp that darkens to the right and downwards, so the mean brightness of
// the view says which way it moved: darker after a move right or down, lighter after one back.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

namespace fs = std::filesystem;
using morvanta::test::Child;
using morvanta::test::Pause;
using morvanta::test::RunTool;
using morvanta::test::TempDir;

namespace {

// A 1-bit bitmap file, W x H, black where an ordered dither of (x / W + y / H) / 2 says so.
void WriteRampScan(const fs::path& path, int w, int h) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const uint32_t stride = uint32_t((w + 31) / 32 * 4), offset = 14 + 40 + 8;
    std::vector<unsigned char> b(offset + size_t(stride) * size_t(h));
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
    put32(38, 5906), put32(42, 5906); // 150 dpi
    put32(46, 2);
    // Index 0 black, index 1 white.
    b[58] = b[59] = b[60] = 255;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = b.data() + offset + size_t(h - 1 - y) * stride; // bottom-up rows
        for (int x = 0; x < w; ++x) {
            const double density = (double(x) / w + double(y) / h) / 2.0;
            const bool black = density * 16.0 > bayer[y % 4][x % 4] + 0.5;
            if (!black) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    morvanta::test::WriteFileBytes(path, b);
}

class ScrollBarScenario : public morvanta::test::WindowSession {
  protected:
    std::string Shot(const std::string& name) const { return WindowSession::Shot("root", name); }
    // Moves the pointer off the bars (their hover look would count as a change) and takes a shot
    // once the screen is still (after changing from `from` in at least `minChange` pixels).
    // On a loaded machine the program can stall for longer than two shots take, so a still screen
    // is taken as settled only once a second wait for stillness gives the same picture.
    std::string Settled(const std::string& name, const std::string& from = "", long minChange = 1) const {
        Xdo({"mousemove", "700", "500"});
        return Still(name, from, minChange);
    }
    std::string Still(const std::string& name, const std::string& from = "", long minChange = 1) const {
        std::string shot = SettledShot("root", name, from, minChange, kPatienceMs);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (std::chrono::steady_clock::now() < until) {
            const std::string again = SettledShot("root", name + "_again", "", 1, kPatienceMs);
            if (Differing(shot, again) == 0) break;
            std::filesystem::copy_file(again, shot, std::filesystem::copy_options::overwrite_existing);
        }
        return shot;
    }
    // Settled shots until one is within `within` pixels of `target` (the program may still be
    // working through a drag's moves when the screen first holds still).
    std::string SettledNear(const std::string& name, const std::string& from, long minChange,
                            const std::string& target, long within) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        std::string shot = Settled(name, from, minChange);
        while (Differing(target, shot) >= within && std::chrono::steady_clock::now() < until)
            shot = Settled(name);
        return shot;
    }
    static constexpr int kPatienceMs = 60000;

    std::unique_ptr<Child> Start(const std::vector<std::string>& args, const std::string& log) const {
        return StartProgram(temp_ / "runtime", args, log);
    }
};

// Where things are on the 1400 x 1000 screen: the window takes the whole screen, its surface
// starts below the menu bar (20 pixels); the vertical bar is the rightmost 17 pixels of the view,
// the horizontal bar the 17 pixels above the status bar (26; a 1-bit scan shows no colour bar).
constexpr int kBarScreenWidth = 1400, kBarScreenHeight = 1000;
constexpr int kVerticalBarX = kBarScreenWidth - 9;
constexpr int kHorizontalBarY = kBarScreenHeight - 26 - 9;
// A part of the view that shows the raster in every state below.
constexpr int kBarViewX = 200, kBarViewY = 200, kBarViewW = 900, kBarViewH = 600;

// The thumb's first and last pixel along a bar's middle line in a shot: the longest run of the
// thumb's light face (the groove is darker, the arrow buttons are short).
std::pair<int, int> ThumbSpan(const std::string& shot, bool vertical, const std::string& scratch) {
    const std::string crop =
        vertical ? "1x" + std::to_string(kBarScreenHeight) + "+" + std::to_string(kVerticalBarX) + "+0"
                 : std::to_string(kBarScreenWidth) + "x1+0+" + std::to_string(kHorizontalBarY);
    RunTool(
        {"convert", shot, "-crop", crop, "+repage", "-colorspace", "Gray", "-depth", "8", "gray:" + scratch});
    const std::vector<unsigned char> line = morvanta::test::ReadFileBytes(scratch);
    std::pair<int, int> best{-1, -1};
    int runStart = -1;
    for (int i = 0; i <= int(line.size()); ++i) {
        const bool light = i < int(line.size()) && line[size_t(i)] >= 240 && line[size_t(i)] < 252;
        if (light && runStart < 0) runStart = i;
        if (!light && runStart >= 0) {
            if (i - 1 - runStart > best.second - best.first) best = {runStart, i - 1};
            runStart = -1;
        }
    }
    return best;
}

TEST_F(ScrollBarScenario, APageClickAndAThumbDragMoveTheZoomedViewTheWayTheyPoint) {
    const std::string scan = temp_ / "ramp.bmp";
    WriteRampScan(scan, 1600, 1200);
    const std::string scratch = temp_ / "line.gray";
    auto program = Start({"--work-dir", temp_ / "work"}, temp_ / "program.log");
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    // A second start hands the scan to the window, as a file dropped on it.
    auto hand = Start({"--work-dir", temp_ / "work2", scan}, temp_ / "hand.log");
    ASSERT_TRUE(hand->WaitExit(20000));
    ASSERT_FALSE(WaitWindow("ramp.bmp").empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    const std::string whole = Settled("1_whole_scan");

    // The whole scan shows: the bars have nothing to scroll, so a click on either moves nothing.
    Xdo({"mousemove", std::to_string(kVerticalBarX), "800"});
    Xdo({"click", "1"});
    EXPECT_LT(Differing(whole, Settled("2_click_without_zoom")), 200) << "a bar scrolled the whole scan";

    // A wheel notch with the pointer at the scan's top left corner zooms in there.
    Xdo({"mousemove", "4", "84"});
    Pause(200);
    Xdo({"click", "4"});
    const std::string zoomedAtPointer = Settled("3_zoomed", whole, kBarScreenWidth * kBarScreenHeight / 50);
    ASSERT_GT(Differing(whole, zoomedAtPointer), kBarScreenWidth * kBarScreenHeight / 50)
        << "the wheel did not zoom";
    // The zoom keeps the pixel under the pointer where it was, a row or two below the scan's top:
    // the thumb dragged past the top shows the top rows, the picture the drag back comes to below.
    auto dragThumbToTop = [&](const std::string& from, const std::string& name) {
        const std::pair<int, int> held = ThumbSpan(from, true, scratch);
        const int grip = (held.first + held.second) / 2;
        Xdo({"mousemove", std::to_string(kVerticalBarX), std::to_string(grip)});
        Xdo({"mousedown", "1"});
        Pause(200);
        for (int y = grip - 50; y > 0; y -= 50) {
            Xdo({"mousemove", std::to_string(kVerticalBarX), std::to_string(y)});
            Pause(60);
        }
        Xdo({"mousemove", std::to_string(kVerticalBarX), "0"});
        Pause(200);
        Xdo({"mouseup", "1"});
        return Settled(name, from, 1);
    };
    const std::string zoomed = dragThumbToTop(zoomedAtPointer, "3a_zoomed_top");
    const double start = Brightness(zoomed, kBarViewX, kBarViewY, kBarViewW, kBarViewH);

    // A click in the vertical bar's page area below the thumb: a page down, the view darker.
    std::pair<int, int> thumb = ThumbSpan(zoomed, true, scratch);
    ASSERT_GT(thumb.second - thumb.first, 20) << "no vertical thumb on the screen";
    Xdo({"mousemove", std::to_string(kVerticalBarX), std::to_string(thumb.second + 30)});
    Xdo({"click", "1"});
    const std::string down = Settled("4_page_down", zoomed, kBarScreenWidth * kBarScreenHeight / 50);
    const double lower = Brightness(down, kBarViewX, kBarViewY, kBarViewW, kBarViewH);
    EXPECT_GT(Differing(zoomed, down), kBarScreenWidth * kBarScreenHeight / 50)
        << "page down did not move the view";
    EXPECT_LT(lower, start - 0.02) << "the view did not move down";

    // The thumb dragged back past the top: the view is where it was before the page down.
    thumb = ThumbSpan(down, true, scratch);
    ASSERT_GT(thumb.second - thumb.first, 20);
    const int grip = (thumb.first + thumb.second) / 2;
    Xdo({"mousemove", std::to_string(kVerticalBarX), std::to_string(grip)});
    Xdo({"mousedown", "1"});
    Pause(200);
    for (int y = grip - 50; y > 0; y -= 50) {
        Xdo({"mousemove", std::to_string(kVerticalBarX), std::to_string(y)});
        Pause(60);
    }
    Xdo({"mousemove", std::to_string(kVerticalBarX), "0"});
    Pause(200);
    Xdo({"mouseup", "1"});
    const std::string back = SettledNear("5_thumb_dragged_up", down, kBarScreenWidth * kBarScreenHeight / 50, zoomed,
                                         kBarScreenWidth * kBarScreenHeight / 200);
    EXPECT_LT(Differing(zoomed, back), kBarScreenWidth * kBarScreenHeight / 200)
        << "the drag did not bring the view back";

    // A drag of the horizontal thumb to the right: the view follows it, darker.
    thumb = ThumbSpan(back, false, scratch);
    ASSERT_GT(thumb.second - thumb.first, 20) << "no horizontal thumb on the screen";
    const int hx = (thumb.first + thumb.second) / 2;
    Xdo({"mousemove", std::to_string(hx), std::to_string(kHorizontalBarY)});
    Xdo({"mousedown", "1"});
    Pause(200);
    for (int x = hx + 40; x <= hx + 240; x += 40) {
        Xdo({"mousemove", std::to_string(x), std::to_string(kHorizontalBarY)});
        Pause(60);
    }
    const std::string dragging = Still("6_horizontal_thumb_held", back, kBarScreenWidth * kBarScreenHeight / 50);
    Xdo({"mouseup", "1"});
    const std::string right = Settled("7_horizontal_thumb_let_go");
    const double dragged = Brightness(right, kBarViewX, kBarViewY, kBarViewW, kBarViewH);
    EXPECT_GT(Differing(back, dragging), kBarScreenWidth * kBarScreenHeight / 50)
        << "the view did not follow the thumb";
    EXPECT_LT(dragged, start - 0.02) << "the view did not move right";
    // Let go where it was dragged, the view stays.
    EXPECT_LT(Differing(dragging, right), kBarScreenWidth * kBarScreenHeight / 200);
    const std::pair<int, int> moved = ThumbSpan(right, false, scratch);
    EXPECT_GT(moved.first, thumb.first + 100) << "the thumb did not stay where it was let go";

    Xdo({"key", "--clearmodifiers", "alt+F4"});
    for (int i = 0; i < 5 && !program->WaitExit(2000); ++i)
        Xdo({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(program->WaitExit(10000));
    EXPECT_EQ(program->ExitStatus(), 0) << morvanta::test::ReadFileText(temp_ / "program.log");
}

} // namespace
