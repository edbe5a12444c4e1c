// The main window's strips, the paint message and the back buffer's part in dialogs.
#include "tests/view/display/view_fixture.h"

#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"

#include <gtest/gtest.h>

namespace morvanta::test {
namespace {

using platform::gdi::Rect;
namespace ui = platform::ui;

// The tests drive the layout and paint code through shared state: each sets the mode fields it
// needs, calls the layout or paint entry point, then reads back rectangles, surface pixels, the
// render counter or the message box log. Layout arithmetic is tested without a window; the scroll
// bar and painting tests make one first, because they need real child windows or a device context.
class MainLayoutTest : public ViewTest {};

TEST_F(MainLayoutTest, StripsFollowRulersAndColourBar) {
    struct Case {
        int rulers, colourBar;
        int x, y, cx, cy;
    };
    const int vw = 17, hh = 17;
    // Expected sizes are what remains of 1024 x 768 after the strips. With rulers on, the width is
    // 1024 - 20 - 17 - 1 = 986 and the height 768 - 26 - 20 - 61 - 17 - 1 = 643; a colour bar of
    // 40 costs height only, 663 down to 623.
    const Case cases[] = {
        {0, 0, 0, 0, 1024 - vw - 1, 768 - 26 - hh - 61 - 1},
        {1, 0, 20, 20, 1024 - 20 - vw - 1, 768 - 26 - 20 - 61 - hh - 1},
        {0, 40, 0, 0, 1024 - vw - 1, 768 - 40 - 26 - hh - 61 - 1},
    };
    for (const Case& c : cases) {
        ViewModes.RulerOn = c.rulers;
        MainLayout.ColourBarHeight = c.colourBar;
        ComputeMainLayout(1024, 768);
        const ViewAreaRecord& a = ViewMappingState.ViewArea;
        EXPECT_EQ(a.x, c.x);
        // Only the sum is pinned: 61 without rulers, 81 with them.
        EXPECT_EQ(a.y + ViewMappingState.ToolbarHeight, 61 + c.y);
        EXPECT_EQ(a.cx, c.cx);
        EXPECT_EQ(a.cy, c.cy);
    }
    ViewModes.RulerOn = 1;
    MainLayout.ColourBarHeight = 0;
    ComputeMainLayout(1024, 768);
    // The ruler's 20 rows, 61 to 81, are widened by one at each end.
    EXPECT_EQ(MainLayout.HorizontalRulerRect.top, 60);
    EXPECT_EQ(MainLayout.HorizontalRulerRect.bottom, 82);
}

TEST_F(MainLayoutTest, ColourBarMovesTheHorizontalScrollBarUp) {
    MakeWindow(1024, 768);
    Rect before, after;
    LayoutMainWindow(window_);
    ui::GetWindowRect(Scrolling.HorizontalBar, &before);
    MainLayout.ColourBarHeight = 40;
    LayoutMainWindow(window_);
    ui::GetWindowRect(Scrolling.HorizontalBar, &after);
    // Screen coordinates suffice, since the window stays put between the two layouts and only the
    // difference counts.
    EXPECT_EQ(before.top - after.top, 40);
}

TEST_F(MainLayoutTest, PaintUnderADialogComesFromTheBufferWithoutRendering) {
    MakeWindow(800, 600);
    OpenRaster(300, 200);
    ui::UpdateWindow(window_);
    ui::InvalidateRect(window_, nullptr, false);
    ui::UpdateWindow(window_); // the whole protocol: the view painted
    int w = 0, h = 0;
    const auto shown = SurfaceRgb(&w, &h);
    // The capture must precede the fill below, or the buffer would hold the green block too.
    CaptureViewToBuffer(window_);
    MainLayout.DialogOverView = 1;
    {
        // The dialog covers part of the view.
        ui::WindowDc dc(window_);
        auto brush = platform::gdi::CreateSolidBrush(platform::gdi::Rgb(10, 200, 10));
        platform::gdi::FillRect(dc.get(), Rect{100, 150, 400, 350}, brush);
        platform::gdi::DeleteObject(brush);
    }
    // Read after the capture, so that only the repaint under the dialog is measured.
    const uint64_t renders = ViewRepaint.RasterRenderCount;
    const Rect covered{100, 150, 400, 350};
    ui::InvalidateRect(window_, &covered, false);
    ui::UpdateWindow(window_);
    MainLayout.DialogOverView = 0;
    EXPECT_EQ(ViewRepaint.RasterRenderCount, renders);
    // With no clip from the platform's paint context the whole client area is the damage, so the
    // whole buffer comes back; the covered part is what matters.
    EXPECT_EQ(SurfaceRgb(&w, &h), shown);
}

TEST_F(MainLayoutTest, AShownLayerWithoutItsDocumentIsRefused) {
    MakeWindow(800, 600);
    OpenRaster(300, 200);
    ViewModes.ShowVectors = 1;
    ui::WindowDc dc(window_);
    UpdateViewRect(dc.get());
    EXPECT_EQ(RepaintView(dc.get()), -1);
    // Fatal on an empty log, because back() below needs an entry.
    ASSERT_FALSE(ui::MessageBoxLog().empty());
    EXPECT_NE(ui::MessageBoxLog().back().text.find("Vector File has not been opened"), std::string::npos);
    EXPECT_EQ(ui::MessageBoxLog().back().caption, "Vector File Error");
}

TEST_F(MainLayoutTest, NoRasterIsPaintedWhileAHiddenCommandFileRuns) {
    MakeWindow(800, 600);
    OpenRaster(300, 200);
    Shell.CommandFileRunning = 1;
    ui::WindowDc dc(window_);
    UpdateViewRect(dc.get());
    // Taken just before the blit, so UpdateViewRect cannot affect the comparison.
    const uint64_t renders = ViewRepaint.RasterRenderCount;
    BlitRasterView(dc.get(), 0, 0, 299, 199);
    EXPECT_EQ(ViewRepaint.RasterRenderCount, renders);
}

} // namespace
} // namespace morvanta::test
