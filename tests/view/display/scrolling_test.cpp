// Line, page and thumb moves of the view, and the scroll bars after a zoom.
#include "tests/view/display/view_fixture.h"

#include "view/display/scrolling.h"

#include <gtest/gtest.h>

namespace morvanta::test {
namespace {

using platform::gdi::Rect;
namespace ui = platform::ui;

class ScrollingTest : public ViewTest {
  protected:
    void Open(int width, int height) {
        MakeWindow(800, 600);
        OpenRaster(width, height);
        SetScrollRangesFromImage();
    }
    int Vertical(int code, int pos = 0) {
        return ScrollViewVertical(window_, Scrolling.VerticalBar, pos, code);
    }
};

TEST_F(ScrollingTest, LineAndPageStepsFollowTheSpan) {
    struct Case {
        Rect view;
        int code;
        int result;
        int top, bottom;
    };
    const Case cases[] = {
        {{0, 100, 50, 163}, 1, 0, 101, 164},  // span 63: a line is 1 row
        {{0, 100, 50, 109}, 1, 0, 104, 113},  // span 9: a line is 4 rows
        {{0, 0, 50, 499}, 3, 0, 499, 998},    // a page is the span, 499
        {{0, 499, 50, 998}, 3, 0, 700, 1199}, // stopped by the image's end
        {{0, 0, 50, 499}, 0, -1, 0, 499},     // nothing above
        {{0, 700, 50, 1199}, 3, -1, 700, 1199},
        {{0, 300, 50, 400}, 9, 0, 300, 400}, // an unknown code changes nothing
    };
    Open(600, 1200);
    for (const Case& c : cases) {
        PixelAccess.ViewRect = c.view;
        EXPECT_EQ(Vertical(c.code), c.result) << c.view.top << " code " << c.code;
        EXPECT_EQ(PixelAccess.ViewRect.top, c.top) << c.view.top << " code " << c.code;
        EXPECT_EQ(PixelAccess.ViewRect.bottom, c.bottom) << c.view.top << " code " << c.code;
        EXPECT_EQ(PixelAccess.ViewRect.right - PixelAccess.ViewRect.left, 50);
    }
}

TEST_F(ScrollingTest, ThumbDragStopsAtTheTopAndSetsTheThumb) {
    Open(600, 1200);
    PixelAccess.ViewRect = {0, 100, 99, 199};
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 100); // the view's first row
    EXPECT_EQ(Vertical(5, 20), 0);
    EXPECT_EQ(PixelAccess.ViewRect.top, 20);
    EXPECT_EQ(PixelAccess.ViewRect.bottom, 119);
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 20);
    EXPECT_EQ(Vertical(5, -30), 0); // 50 rows up asked, 20 possible
    EXPECT_EQ(PixelAccess.ViewRect.top, 0);
    EXPECT_EQ(PixelAccess.ViewRect.bottom, 99);
    EXPECT_EQ(Vertical(5, -10), 0); // further up: only the thumb
    EXPECT_EQ(ui::GetScrollPos(Scrolling.VerticalBar, ui::SB_CTL), 0);
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 0);
    // The release at the last tracked position changes nothing.
    const Rect before = PixelAccess.ViewRect;
    EXPECT_EQ(Vertical(4, Scrolling.LastThumbPosVertical), 0);
    EXPECT_EQ(PixelAccess.ViewRect, before);
}

// The thumb covers what the view shows (a bar draws it from its position over one page), and a
// thumb moved to a position brings the view's first pixel there: the bar and the view agree both
// ways, after zooms, line and page steps and drags alike.
TEST_F(ScrollingTest, TheThumbCoversTheViewAndTheViewFollowsTheThumb) {
    struct Case {
        const char* what;
        Rect view;
        int code;     // a move made before the bars are read, -1 none
        int dragTo;   // a thumb dragged there afterwards (horizontal), then let go
        int dragLeft; // where the view's left edge ends
    };
    const Case cases[] = {
        {"zoomed in the middle", {200, 100, 399, 259}, -1, 350, 350},
        {"at the start", {0, 0, 199, 159}, -1, 1, 1},
        {"at the end", {800, 640, 999, 799}, -1, 0, 0},
        {"after a line down", {200, 100, 399, 259}, 1, 500, 500},
        {"after a page down", {200, 100, 399, 259}, 3, 900, 800}, // stopped by the image's end
        {"after a page up", {200, 300, 399, 459}, 2, 799, 799},
    };
    Open(1000, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelAccess.ViewRect = c.view;
        UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
        if (c.code >= 0) {
            ASSERT_EQ(Vertical(c.code), 0);
        }
        const Rect view = PixelAccess.ViewRect;
        ui::ScrollInfo v, h;
        v.mask = h.mask = ui::SIF_ALL;
        ASSERT_TRUE(ui::GetScrollInfo(Scrolling.VerticalBar, ui::SB_CTL, &v));
        ASSERT_TRUE(ui::GetScrollInfo(Scrolling.HorizontalBar, ui::SB_CTL, &h));
        EXPECT_EQ(h.pos, view.left);
        EXPECT_EQ(v.pos, view.top);
        EXPECT_EQ(h.pos + int(h.page), view.right);
        EXPECT_EQ(v.pos + int(v.page), view.bottom);
        EXPECT_EQ(Scrolling.LastThumbPosHorizontal, view.left);
        EXPECT_EQ(Scrolling.LastThumbPosVertical, view.top);
        // A thumb tracked or let go where the bar shows it leaves the view where it is.
        for (int code : {5, 4}) {
            EXPECT_EQ(Vertical(code, v.pos), 0);
            EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, h.pos, code), 0);
            EXPECT_EQ(PixelAccess.ViewRect, view);
        }
        // Dragged along the bar and let go: the view's left edge is where the thumb went, and the
        // thumb is where the view stopped.
        for (int pos : {(h.pos + c.dragTo) / 2, c.dragTo})
            EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, pos, 5), 0);
        EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, c.dragTo, 4), 0);
        EXPECT_EQ(PixelAccess.ViewRect.left, c.dragLeft);
        EXPECT_EQ(PixelAccess.ViewRect.right - PixelAccess.ViewRect.left, view.right - view.left);
        EXPECT_EQ(PixelAccess.ViewRect.top, view.top);
        EXPECT_EQ(ui::GetScrollPos(Scrolling.HorizontalBar, ui::SB_CTL), c.dragLeft);
    }
}

// A scan wider than a scroll message's 16 bits: the bar's positions and the thumb's moves are whole
// pixel positions beyond 32767 and 65535.
TEST_F(ScrollingTest, AThumbMovesTheViewOverAScanWiderThanSixteenBits) {
    Open(70000, 64);
    PixelAccess.ViewRect = {0, 0, 999, 63};
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    for (int pos : {40000, 66000, 68999, 32767}) {
        EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, pos, 5), 0);
        EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, pos, 4), 0);
        EXPECT_EQ(PixelAccess.ViewRect.left, pos);
        EXPECT_EQ(PixelAccess.ViewRect.right, pos + 999);
        EXPECT_EQ(ui::GetScrollPos(Scrolling.HorizontalBar, ui::SB_CTL), pos);
    }
    EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, 0, 3), 0); // a page right
    EXPECT_EQ(PixelAccess.ViewRect.left, 32767 + 999);
    EXPECT_EQ(ui::GetScrollPos(Scrolling.HorizontalBar, ui::SB_CTL), 32767 + 999);
}

TEST_F(ScrollingTest, WholeImageHasEmptyPagesAndRefusesThumbs) {
    Open(600, 1200);
    ZoomToExtents();
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    ui::ScrollInfo v, h;
    ASSERT_TRUE(ui::GetScrollInfo(Scrolling.VerticalBar, ui::SB_CTL, &v));
    ASSERT_TRUE(ui::GetScrollInfo(Scrolling.HorizontalBar, ui::SB_CTL, &h));
    EXPECT_EQ(v.page, 0u);
    EXPECT_EQ(h.page, 0u);
    EXPECT_EQ(Vertical(4, 30), -1);
    EXPECT_EQ(ScrollViewHorizontal(window_, Scrolling.HorizontalBar, 30, 5), -1);
}

TEST_F(ScrollingTest, BarsDescribeTheViewAfterAZoom) {
    Open(1000, 800);
    PixelAccess.ViewRect = {200, 100, 399, 259};
    UpdateViewRect({});
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    ui::ScrollInfo v, h;
    ASSERT_TRUE(ui::GetScrollInfo(Scrolling.VerticalBar, ui::SB_CTL, &v));
    ASSERT_TRUE(ui::GetScrollInfo(Scrolling.HorizontalBar, ui::SB_CTL, &h));
    EXPECT_EQ(h.min, 0);
    EXPECT_EQ(h.max, 999);
    EXPECT_EQ(h.page, 199u);
    EXPECT_EQ(h.pos, 200); // the view's left edge
    EXPECT_EQ(v.max, 799);
    EXPECT_EQ(v.page, 159u);
    EXPECT_EQ(v.pos, 100);
    EXPECT_EQ(Scrolling.LastThumbPosHorizontal, 200);
    // A view reaching the end puts the thumb on the view's last page.
    PixelAccess.ViewRect = {800, 640, 999, 799};
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    EXPECT_EQ(Scrolling.LastThumbPosHorizontal, 800);
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 640);
    EXPECT_EQ(ui::GetScrollPos(Scrolling.HorizontalBar, ui::SB_CTL), 800);
}

TEST_F(ScrollingTest, AScrollIsNotFiledInTheHistory) {
    Open(600, 1200);
    ClearViewHistory();
    PixelAccess.ViewRect = {0, 0, 99, 99};
    PushViewHistory();
    EXPECT_EQ(Vertical(3), 0);
    EXPECT_EQ(ZoomHistory.Count, 1);
    EXPECT_EQ(ZoomHistory.Entries[0], (Rect{0, 0, 99, 99}));
}

} // namespace
} // namespace morvanta::test
