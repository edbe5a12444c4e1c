// The view mapping, the normalisation of ViewRect, zoom window and the zoom history.
#include "tests/view/display/view_fixture.h"

#include "platform/gdi/dib.h"

#include <gtest/gtest.h>

namespace morvanta::test {
namespace {

using platform::gdi::Rect;

// Checks how a requested view becomes a valid rectangle of image pixels, how that rectangle maps
// to window coordinates and back, and how views are filed and recalled. Most tests write
// PixelAccess.ViewRect and call UpdateViewRect, which corrects the rectangle and refreshes the
// mapping that ImageToClient and ClientToImage use. A zoom window takes the same path, with a
// device rectangle and a pending flag set beforehand. The history tests push views and walk back
// through them with ZoomPrevious.
class ViewMappingTest : public ViewTest {};

TEST_F(ViewMappingTest, UpdateViewRectNormalisesIntoTheImage) {
    struct Case {
        int width, height;
        Rect given, expected;
    };
    // Edges are inclusive and a side has at least nine pixels where the image allows it, so 7
    // becomes 7 to 15. For 995 to 996 the right edge would be 995 + 8 = 1003, past 999, so the
    // left edge moves back to 991.
    const Case cases[] = {
        {1000, 1000, {995, 0, 996, 999}, {991, 0, 999, 999}},    // widened at the right edge
        {1000, 1000, {100, 0, 101, 999}, {100, 0, 108, 999}},    // widened to the right
        {5, 5, {0, 0, 4, 4}, {0, 0, 4, 4}},                      // too narrow to widen
        {1000, 800, {500, 300, 400, 200}, {400, 200, 500, 300}}, // corners in either order
        {1000, 800, {-20, -5, 2000, 900}, {0, 0, 999, 799}},     // clamped
        {1000, 800, {7, 7, 7, 7}, {7, 7, 15, 15}},               // one pixel grows to nine
    };
    for (const Case& c : cases) {
        ReleaseRasterImageHandle();
        OpenRaster(c.width, c.height);
        PixelAccess.ViewRect = c.given;
        UpdateViewRect({});
        EXPECT_EQ(PixelAccess.ViewRect, c.expected) << c.given.left << "," << c.given.top;
        // Both end pixels count: 991 to 999 is a size of 9.
        EXPECT_EQ(ViewMappingState.ViewRectSize.cx, c.expected.right - c.expected.left + 1);
        EXPECT_EQ(ViewMappingState.ViewRectSize.cy, c.expected.bottom - c.expected.top + 1);
    }
}

TEST_F(ViewMappingTest, ByteColumnsFollowTheDepth) {
    // For pixels 10 to 19 the first byte is 10 * bits / 8 rounded down and the last is 19 * bits /
    // 8 rounded up. At 1 bit that is 1.25 to 1 and 2.375 to 3; at 4 bits it is 5 and 9.5 to 10. At
    // 24 bits the last value, 57, is where pixel 19 begins.
    for (auto [bits, first, last] : {std::tuple{24, 30, 57}, {1, 1, 3}, {8, 10, 19}, {4, 5, 10}}) {
        ReleaseRasterImageHandle();
        OpenRaster(100, 100, bits);
        PixelAccess.ViewRect = {10, 0, 19, 50};
        UpdateViewRect({});
        EXPECT_EQ(ViewMappingState.ViewByteColumns.first, first) << bits;
        EXPECT_EQ(ViewMappingState.ViewByteColumns.last, last) << bits;
    }
}

TEST_F(ViewMappingTest, ViewTopLeftMapsToTheViewAreaBelowToolbarAndRulers) {
    MakeWindow(1024, 768);
    OpenRaster(2000, 1500);
    ViewModes.RulerOn = 1;
    ComputeMainLayout(1024, 768);
    PixelAccess.ViewRect = {300, 200, 799, 599};
    UpdateViewRect({});
    const ViewPoint p = ImageToClient(300, 200);
    // The result is in client coordinates of the window, so y holds the toolbar height as well as
    // the view area's own offset.
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 81);
}

TEST_F(ViewMappingTest, ConversionsGoBackWithinOneDevicePixel) {
    MakeWindow(1024, 768);
    OpenRaster(2480, 3519);
    for (Rect view : {Rect{0, 0, 2479, 3518}, Rect{100, 50, 180, 90}, Rect{1000, 3000, 1008, 3008}}) {
        PixelAccess.ViewRect = view;
        UpdateViewRect({});
        // Image rows per device row. With 3519 rows on view, one device pixel spans more than four
        // image rows, so the tolerance has to grow with it. In the close-ups the value falls below
        // 1 and the floor of one pixel applies.
        const double unit = double(ViewMappingState.ViewRectSize.cy) / ViewMappingState.ViewArea.cy;
        for (ViewPoint image :
             {ViewPoint{double(view.left), double(view.top)}, ViewPoint{view.left + 3.25, view.top + 7.5},
              ViewPoint{double(view.right), double(view.bottom)}}) {
            const ViewPoint c = ImageToClient(image.x, image.y);
            // ImageToClient answers in whole device pixels. The fraction lost here is what the
            // tolerance below allows for.
            EXPECT_EQ(c.x, std::round(c.x));
            const ViewPoint back = ClientToImage(c.x, c.y);
            EXPECT_NEAR(back.x, image.x, std::max(1.0, unit) + 1e-9);
            EXPECT_NEAR(back.y, image.y, std::max(1.0, unit) + 1e-9);
        }
    }
}

TEST_F(ViewMappingTest, TheImageIsAnchoredTopLeftWithoutDistortion) {
    MakeWindow(1024, 768);
    OpenRaster(2000, 1000);
    const ViewAreaRecord& a = ViewMappingState.ViewArea;
    // The whole width fills the view area; the height keeps the scale, leaving grey below.
    const ViewPoint bottomRight = ImageToClient(2000, 1000);
    // The point 2000, 1000 is one past the last pixel, so it maps to the outer edge of the image
    // and can be compared with the edge of the view area.
    EXPECT_EQ(bottomRight.x, a.x + a.cx);
    EXPECT_LT(bottomRight.y, ViewMappingState.ToolbarHeight + a.y + a.cy);
    const double sx = (bottomRight.x - a.x) / 2000.0;
    const double sy = (bottomRight.y - ViewMappingState.ToolbarHeight - a.y) / 1000.0;
    // Rounding to a device pixel can shift the height by up to one pixel over 1000 rows, which is
    // a scale error of 0.001.
    EXPECT_NEAR(sx, sy, 1.0 / 1000);
}

TEST_F(ViewMappingTest, ZoomWindowDraggedEitherWayGivesTheSameView) {
    MakeWindow(1024, 768);
    OpenRaster(3000, 2000);
    Rect results[2];
    const Rect drags[2] = {{200, 150, 600, 400}, {600, 400, 200, 150}};
    for (int i = 0; i < 2; ++i) {
        // The drag is given in device pixels and is read through the current mapping, so both
        // passes must start from the whole image.
        ZoomToExtents();
        UpdateViewRect({});
        ViewMappingState.ZoomWindowRect = drags[i];
        // With the flag set, UpdateViewRect takes the new view from ZoomWindowRect, files it as
        // the newest history entry and clears the flag.
        ViewMappingState.PendingZoomWindow = 1;
        platform::ui::WindowDc dc(window_);
        UpdateViewRect(dc.get());
        results[i] = PixelAccess.ViewRect;
        EXPECT_EQ(ViewMappingState.PendingZoomWindow, 0);
        EXPECT_EQ(ZoomHistory.Entries[0], PixelAccess.ViewRect);
    }
    EXPECT_EQ(results[0], results[1]);
    // The drag covers 400 columns of a window 1024 wide, so less than half of the image's width
    // must remain. This shows that a zoom took place at all, which equal results alone would not.
    EXPECT_LT(results[0].right - results[0].left, 3000 / 2);
}

TEST_F(ViewMappingTest, ZoomWindowInsideOnePixelGivesNinePixels) {
    MakeWindow(1024, 768);
    OpenRaster(50, 50);
    // 50 pixels over a view area of about 700: one image pixel is many device pixels.
    const ViewPoint c = ImageToClient(20.2, 30.2);
    // The rectangle is two device pixels across and lies inside image pixel 20, 30. The minimum of
    // nine pixels then grows it to 20 to 28 and 30 to 38.
    ViewMappingState.ZoomWindowRect = {int32_t(c.x), int32_t(c.y), int32_t(c.x) + 2, int32_t(c.y) + 2};
    ViewMappingState.PendingZoomWindow = 1;
    platform::ui::WindowDc dc(window_);
    UpdateViewRect(dc.get());
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{20, 30, 28, 38}));
}

TEST_F(ViewMappingTest, ZoomToExtentsFilesTheWholeImageAsNewest) {
    OpenRaster(2480, 3519);
    // OpenRaster has already filed a view of its own. It is cleared so that the count of 1 belongs
    // to the call below.
    ClearViewHistory();
    ZoomToExtents();
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 2479, 3518}));
    EXPECT_EQ(ZoomHistory.Count, 1);
    // Entry 0 is the view on show, so the read index stands at the next older place, from which
    // ZoomPrevious goes on.
    EXPECT_EQ(ZoomHistory.ReadIndex, 1);
    EXPECT_EQ(ZoomHistory.Entries[0], PixelAccess.ViewRect);
}

TEST_F(ViewMappingTest, HistoryPushedPastItsDepthKeepsTheLatestTen) {
    OpenRaster(100, 100);
    ClearViewHistory();
    // The left edge equals the push number, so it tells which view an entry holds. Views 0 and 1
    // are the ones that drop out.
    for (int i = 0; i < 12; ++i) {
        PixelAccess.ViewRect = {i, i, i + 20, i + 20};
        PushViewHistory();
    }
    // ASSERT stops the test here on a wrong count, before the loop reads entries that were not
    // filed.
    ASSERT_EQ(ZoomHistory.Count, ZoomHistoryCapacity);
    for (int k = 0; k < ZoomHistoryCapacity; ++k)
        EXPECT_EQ(ZoomHistory.Entries[size_t(k)].left, 11 - k) << k; // newest first: 11 .. 2
}

TEST_F(ViewMappingTest, ZoomPreviousWalksOlderAndWrapsWithoutPushing) {
    MakeWindow(800, 600);
    OpenRaster(500, 500);
    ClearViewHistory();
    const Rect a{0, 0, 99, 99}, b{100, 100, 199, 199}, c{200, 200, 299, 299};
    for (const Rect& r : {a, b, c}) {
        PixelAccess.ViewRect = r;
        PushViewHistory();
    }
    std::vector<Rect> shown;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ZoomPrevious(window_), 0);
        shown.push_back(PixelAccess.ViewRect);
    }
    // The entries stand as c, b, a, and c is already on show. The walk therefore gives b, then a,
    // wraps to c and reaches b again.
    EXPECT_EQ(shown, (std::vector<Rect>{b, a, c, b}));
    // Had ZoomPrevious filed the views it shows, the count would have grown and the order of the
    // walk would have shifted.
    EXPECT_EQ(ZoomHistory.Count, 3);
}

TEST_F(ViewMappingTest, ZoomPreviousOnTheOnlyViewChangesNothing) {
    MakeWindow(800, 600);
    OpenRaster(500, 500);
    ClearViewHistory();
    ZoomToExtents();
    const uint64_t renders = ViewRepaint.RasterRenderCount;
    EXPECT_EQ(ZoomPrevious(window_), 0);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 499, 499}));
    // The only entry leads back to itself, and an unchanged render count shows that the raster was
    // not drawn again for it.
    EXPECT_EQ(ViewRepaint.RasterRenderCount, renders);
}

} // namespace
} // namespace morvanta::test
