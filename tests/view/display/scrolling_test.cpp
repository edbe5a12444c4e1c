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
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 149); // top + (bottom - top) / 2
    EXPECT_EQ(Vertical(5, 20), 0);                  // 129 rows up asked, 100 possible
    EXPECT_EQ(PixelAccess.ViewRect.top, 0);
    EXPECT_EQ(PixelAccess.ViewRect.bottom, 99);
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 20);
    EXPECT_EQ(Vertical(5, 10), 0); // further up: only the thumb
    EXPECT_EQ(ui::GetScrollPos(Scrolling.VerticalBar, ui::SB_CTL), 0);
    // The release at the last tracked position changes nothing.
    const Rect before = PixelAccess.ViewRect;
    EXPECT_EQ(Vertical(4, Scrolling.LastThumbPosVertical), 0);
    EXPECT_EQ(PixelAccess.ViewRect, before);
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
    EXPECT_EQ(h.pos, 299); // left + (right - left) / 2
    EXPECT_EQ(v.max, 799);
    EXPECT_EQ(v.page, 159u);
    EXPECT_EQ(v.pos, 179);
    EXPECT_EQ(Scrolling.LastThumbPosHorizontal, 299);
    // A view reaching the end puts the thumb at the end (the bar itself keeps its thumb a page
    // from its end).
    PixelAccess.ViewRect = {800, 640, 999, 799};
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    EXPECT_EQ(Scrolling.LastThumbPosHorizontal, 999);
    EXPECT_EQ(Scrolling.LastThumbPosVertical, 799);
    EXPECT_EQ(ui::GetScrollPos(Scrolling.HorizontalBar, ui::SB_CTL), 999 - 199 + 1);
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
