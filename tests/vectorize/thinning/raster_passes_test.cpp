// Orthogonal thinning, thickening of thin lines and line smoothing on drawn fixtures.
#include "vectorize/thinning/ortho_thinning.h"
#include "vectorize/thinning/smoothing.h"
#include "vectorize/thinning/thicken_lines.h"

#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <utility>
#include <vector>

using namespace vectorize_test;

namespace {

// These tests draw small shapes into the shared global raster, run one of the orthogonal thinning,
// thickening or smoothing passes over it, and judge the result by ink counts, run lengths,
// connected pieces or a whole copy of the pixels. Each test makes its raster first, then draws,
// then sets any view limit, active colour or Esc poller, and only then runs the pass. Tests that
// go through several cases reset the raster state before each one, because the passes change the
// pixels in place. The last test runs no pass and compares the row search with a pixel-by-pixel
// scan.
class RasterPassesTest : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        // An empty poller replaces the one the Esc case installs, which would otherwise still
        // report Esc in the tests that follow.
        SetEscapeKeyPoller({});
        CleanStateTest::TearDown();
    }
};

// Ink pixels in 8-connected pieces.
int Components() {
    std::vector<std::vector<bool>> seen(size_t(Height()), std::vector<bool>(size_t(Width()), false));
    int pieces = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) {
            if (!Ink(x, y) || seen[size_t(y)][size_t(x)]) continue;
            ++pieces;
            std::queue<std::pair<int, int>> q;
            q.push({x, y});
            // Pixels are marked when queued, not when taken out, so none enters the queue twice.
            seen[size_t(y)][size_t(x)] = true;
            while (!q.empty()) {
                auto [cx, cy] = q.front();
                q.pop();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= Width() || ny >= Height()) continue;
                        if (!Ink(nx, ny) || seen[size_t(ny)][size_t(nx)]) continue;
                        seen[size_t(ny)][size_t(nx)] = true;
                        q.push({nx, ny});
                    }
            }
        }
    return pieces;
}

// The longest run of ink along a row or a column anywhere in the rectangle, across the stroke.
int ThickestRow(int left, int top, int right, int bottom) {
    int best = 0;
    for (int y = top; y <= bottom; ++y) {
        int run = 0;
        for (int x = left; x <= right; ++x) {
            // Paper sets the run back to 0 and each row starts afresh, so ink split by a gap or
            // continued on the next row is not added up.
            run = Ink(x, y) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}
int ThickestColumn(int left, int top, int right, int bottom) {
    int best = 0;
    for (int x = left; x <= right; ++x) {
        int run = 0;
        for (int y = top; y <= bottom; ++y) {
            run = Ink(x, y) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

} // namespace

TEST_F(RasterPassesTest, OrthoThinningNarrowsAnLAndKeepsItWhole) {
    MakeRaster(80, 80);
    FillInk(10, 10, 17, 69); // upright, 8 wide
    FillInk(10, 62, 69, 69); // foot, 8 high
    // The two arms hold 480 pixels each and share an 8 x 8 corner, so this is 896 and the pass
    // must leave fewer than 672.
    const int before = CountInk();
    ThinRasterOrtho({}, {}, 4, 2);
    EXPECT_LT(CountInk(), before * 3 / 4) << Picture(0, 0, 79, 79);
    EXPECT_EQ(Components(), 1) << Picture(0, 0, 79, 79);
    // The arms get thinner across the stroke but keep their length.
    EXPECT_LT(ThickestRow(0, 15, 40, 55), 8) << Picture(0, 0, 79, 79);
    // Columns 25 to 60 lie right of the upright, so only the foot's height is measured, without
    // the corner where both arms meet.
    EXPECT_LT(ThickestColumn(25, 50, 60, 79), 8) << Picture(0, 0, 79, 79);
    // Rows 10 to 60 of the upright fall in this window, 51 pixels, so an end may wear back a
    // little but not by more than 11.
    EXPECT_GE(ThickestColumn(0, 0, 30, 60), 40) << Picture(0, 0, 79, 79);
    EXPECT_GE(ThickestRow(20, 60, 79, 79), 40) << Picture(0, 0, 79, 79);
    EXPECT_EQ(Status.ProgressSteps, 0);
}

TEST_F(RasterPassesTest, OrthoThinningLeavesWhatItMayNotTrim) {
    struct Case {
        const char* name;
        int passes;
        bool escape;
    };
    for (const Case c : {Case{"one-pixel line", 3, false}, Case{"no passes", 0, false}, Case{"Esc first", 3, true}}) {
        ResetRasterState();
        MakeRaster(60, 40);
        if (std::string(c.name) == "one-pixel line")
            DrawLine(5, 20, 50, 20);
        else
            FillInk(10, 10, 30, 25);
        // The poller reports Esc from its first call, so even with three passes allowed no pixel
        // may change.
        if (c.escape) SetEscapeKeyPoller([] { return true; });
        const auto before = CopyPixels();
        ThinRasterOrtho({}, {}, c.passes, 2);
        EXPECT_EQ(CopyPixels(), before) << c.name;
    }
}

TEST_F(RasterPassesTest, OrthoThinningNeverShortensARunBelowTheDistance) {
    MakeRaster(40, 40);
    FillInk(10, 10, 12, 12); // 3 x 3: every run is d + 1 long
    ThinRasterOrtho({}, {}, 5, 2);
    for (int y = 10; y <= 12; ++y)
        EXPECT_TRUE(Ink(11, y) || Ink(10, y) || Ink(12, y)) << Picture(8, 8, 14, 14);
    // One pixel in each of the three rows would satisfy the loop above; the total asks for at
    // least one more.
    EXPECT_GE(CountInk(), 4) << Picture(8, 8, 14, 14);
}

TEST_F(RasterPassesTest, ThickeningTurnsAPixelIntoASquareAndWidensThinLines) {
    MakeRaster(40, 30);
    PutRasterPixel(10, 10, 0, WorkingRaster.RasterBits);
    ThickenThinLines({});
    EXPECT_EQ(CountInk(), 9) << Picture(6, 6, 14, 14);
    // The total of 9 and the 9 inside this 3 x 3 square together show that nothing was added
    // outside it.
    EXPECT_EQ(CountInk(9, 9, 11, 11), 9) << Picture(6, 6, 14, 14);

    ResetRasterState();
    MakeRaster(60, 30);
    FillInk(10, 10, 40, 11); // two pixels high, paper above its corners
    ThickenThinLines({});
    // The stroke spans 31 columns and gains a full row below it, while the row above must stay
    // paper.
    EXPECT_EQ(CountInk(10, 12, 40, 12), 31) << Picture(8, 8, 42, 14);
    EXPECT_EQ(CountInk(0, 9, 59, 9), 0) << Picture(8, 8, 42, 14);

    ResetRasterState();
    MakeRaster(60, 30);
    FillInk(10, 10, 40, 14); // already thick: nothing to do
    const auto before = CopyPixels();
    ThickenThinLines({});
    EXPECT_EQ(CopyPixels(), before);
}

TEST_F(RasterPassesTest, ThickeningStaysInsideTheViewWhenTheViewIsTheLimit) {
    MakeRaster(60, 40);
    DrawLine(5, 20, 55, 20);
    PixelAccess.ProcessViewOnly = 1;
    PixelAccess.ViewRect = {10, 10, 30, 30};
    ThickenThinLines({});
    // The subtracted rectangle lies within the first one, so the difference is the ink above the
    // line in columns outside 10 to 30.
    EXPECT_EQ(CountInk(0, 0, 59, 19) - CountInk(10, 0, 30, 19), 0) << Picture(0, 15, 59, 25);
    EXPECT_EQ(CountInk(0, 21, 59, 39) - CountInk(10, 21, 30, 39), 0) << Picture(0, 15, 59, 25);
    // The line itself gives 21 pixels in these columns, so more than 21 proves that it was widened
    // inside the view.
    EXPECT_GT(CountInk(10, 19, 30, 21), 21) << Picture(0, 15, 59, 25);
}

TEST_F(RasterPassesTest, SmoothingRemovesBumpsSpursAndFillsShortGaps) {
    struct Case {
        const char* name;
        void (*draw)();
        int x, y;       // the pixel the rules decide
        bool inkAfter;
    };
    // A last argument of 1 to FillInk draws paper. In the spur case it clears the pixel under the
    // spur, which then touches the block only at its corners. The gap of two pixels must close,
    // while the one four wide and two deep must stay open.
    const Case cases[] = {
        {"bump on a horizontal edge", [] { FillInk(10, 20, 40, 25); FillInk(20, 19, 21, 19); }, 20, 19, false},
        {"bump on a vertical edge", [] { FillInk(20, 10, 25, 40); FillInk(26, 20, 26, 21); }, 26, 20, false},
        {"diagonal spur", [] { FillInk(10, 20, 40, 25); FillInk(30, 20, 30, 20, 1); FillInk(30, 19, 30, 19); }, 30, 19, false},
        {"gap in a row over ink", [] { FillInk(10, 20, 40, 25); FillInk(20, 20, 21, 20, 1); }, 20, 20, true},
        {"gap too wide", [] { FillInk(10, 20, 40, 25); FillInk(20, 20, 23, 20, 1); FillInk(20, 21, 23, 21, 1); }, 21, 20, false},
    };
    for (const Case& c : cases) {
        ResetRasterState();
        MakeRaster(60, 60);
        c.draw();
        SmoothColourLines();
        EXPECT_EQ(Ink(c.x, c.y), c.inkAfter) << c.name << "\n" << Picture(5, 5, 50, 45);
        EXPECT_EQ(PixelAccess.ViewRect.right, 59) << c.name;
    }
}

TEST_F(RasterPassesTest, SmoothingStraightensAJaggedDiagonal) {
    MakeRaster(90, 90);
    // A band four pixels wide along the diagonal, with one-pixel teeth on both of its edges.
    for (int y = 5; y < 85; ++y)
        for (int x = 0; x < 90; ++x)
            if (x - y >= 0 && x - y <= 3) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    // For y = 10 the band covers x 10 to 13 and the tooth sits at 15, touching only the band's
    // pixel at 14 in row 11.
    for (int y = 10; y < 80; y += 7)
        PutRasterPixel(y + 5, y, 0, WorkingRaster.RasterBits); // a tooth touching the band at a corner
    SmoothColourLines();
    int left = 0;
    for (int y = 10; y < 80; y += 7)
        left += Ink(y + 5, y) ? 1 : 0;
    EXPECT_EQ(left, 0) << Picture(0, 0, 89, 89);
    // Removing the teeth must not cut the band, and a tooth left loose would count as a second
    // piece.
    EXPECT_EQ(Components(), 1) << Picture(0, 0, 89, 89);
}

// The search for the next ink pixel of a row, which the thickening, the edge separation and the
// scan lines share, against a pixel-by-pixel search with the pixel test, for each way a 1-bit
// raster's bits can mean ink and for an 8-bit raster.
TEST_F(RasterPassesTest, TheNextInkPixelOfARowIsTheFirstThePixelTestCallsInk) {
    struct Case {
        int bits, activeColour;
    };
    const Case cases[] = {{1, -1}, {1, 0}, {1, 1}, {8, -1}, {8, 0}};
    for (const Case& c : cases) {
        // The trace number differs for each case: 9, 10, 11, 79 and 80.
        SCOPED_TRACE(c.bits * 10 + c.activeColour);
        ResetRasterState();
        MakeRaster(301, 12, c.bits);
        // The fixed seed is set again for each case, so a failure can be repeated.
        std::mt19937 random(11);
        auto below = [&](int n) { return int(random() % unsigned(n)); };
        for (int y = 0; y < 12; ++y) {
            // Rows from empty to dense, with long runs of paper and of ink.
            for (int i = 0; i < y * 3; ++i) {
                const int x = below(301);
                // Rows below 6 get runs of 1 to 3 pixels and later rows up to 90, cut off at the
                // last column, 300.
                FillInk(x, y, std::min(300, x + below(y < 6 ? 3 : 90)), y);
            }
        }
        PixelAccess.ActiveColorIndex = c.activeColour;
        for (int i = 0; i < 3000; ++i) {
            // Both ends may fall off either side of the raster, and the end may come before the
            // start; such an empty range must give -1.
            const int y = below(12), x = below(320) - 10, xEnd = below(330) - 10;
            int expected = -1;
            for (int p = std::max(x, 0); p <= std::min(xEnd, 300); ++p)
                if (TestRasterPixel(p, y, WorkingRaster.RasterBits) == 1) {
                    expected = p;
                    break;
                }
            ASSERT_EQ(FindNextForegroundPixel(x, y, xEnd, WorkingRaster.RasterBits), expected)
                << "row " << y << " from " << x << " to " << xEnd;
        }
    }
}
