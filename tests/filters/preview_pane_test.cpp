// The preview pane's arithmetic: the first rectangle, zoom limits, panning at the edges, the
// client-to-image mapping and the colour pick; the untouched image it restores; and the drawing
// painted over it.
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "resources/preview_pane_controls.h"
#include "tests/filters/filter_fixture.h"
#include "tests/view/painter/painter_fixture.h"

#include <gtest/gtest.h>

namespace {

using platform::gdi::Point;
using platform::gdi::Rect;

class PreviewPaneTest : public morvanta::test::FilterRasterTest {};

TEST_F(PreviewPaneTest, AWholeImageViewStartsFromTheMiddleWindow) {
    EXPECT_EQ(InitialPreviewRect(Rect{0, 0, 1999, 1499}, 2000, 1500), (Rect{743, 493, 1255, 1005}));
    // A small image: the window shrinks at the edges rather than shifting.
    EXPECT_EQ(InitialPreviewRect(Rect{0, 0, 299, 99}, 300, 100), (Rect{0, 0, 299, 99}));
    // A view of part of the image is previewed as it is, limited to the image.
    EXPECT_EQ(InitialPreviewRect(Rect{100, 50, 400, 300}, 2000, 1500), (Rect{100, 50, 400, 300}));
    EXPECT_EQ(InitialPreviewRect(Rect{1900, 1400, 2600, 1800}, 2000, 1500), (Rect{1900, 1400, 1999, 1499}));
}

TEST_F(PreviewPaneTest, ZoomStepsKeepTheirLimits) {
    Make(2000, 1500, 1);
    struct Case {
        Rect start;
        void (*zoom)();
        Rect expected;
    };
    for (const Case& c : {
             Case{{100, 100, 109, 300}, PreviewZoomIn, {100, 100, 109, 300}},   // narrower than 11: nothing
             Case{{100, 100, 300, 300}, PreviewZoomIn, {150, 150, 250, 250}},   // half size 100 -> 50
             Case{{100, 100, 110, 110}, PreviewZoomIn, {101, 101, 109, 109}},   // at least 4
             Case{{0, 0, 1999, 1499}, PreviewZoomOut, {0, 0, 1999, 1499}},      // whole image: nothing
             Case{{500, 500, 502, 502}, PreviewZoomOut, {493, 493, 509, 509}},  // at least 8
             Case{{500, 500, 700, 700}, PreviewZoomOut, {400, 400, 800, 800}},
             Case{{10, 10, 210, 210}, PreviewZoomOut, {0, 0, 310, 310}},        // shrinks at the edge
             Case{{10, 10, 210, 210}, PreviewZoomExtents, {0, 0, 1999, 1499}},
         }) {
        PreviewPane.PreviewRect = c.start;
        c.zoom();
        EXPECT_EQ(PreviewPane.PreviewRect, c.expected);
    }
}

TEST_F(PreviewPaneTest, PanningAgainstAnEdgeKeepsTheSizeAndStops) {
    Make(500, 400, 8);
    PreviewPane.PreviewRect = Rect{100, 100, 199, 149};
    PreviewPanBy(-300, -300);
    EXPECT_EQ(PreviewPane.PreviewRect, (Rect{0, 0, 99, 49}));
    PreviewPanBy(1000, 1000);
    EXPECT_EQ(PreviewPane.PreviewRect, (Rect{400, 350, 499, 399}));
}

TEST_F(PreviewPaneTest, PaneClientPointsMapToImagePointsFromEitherEdge) {
    Make(1000, 800, 8);
    PreviewPane.PaneRect = Rect{10, 20, 109, 119}; // 100 x 100 pixels
    PreviewPane.PreviewRect = Rect{200, 300, 399, 499};
    EXPECT_EQ(PaneToImage(Point{10, 20}, false), (Point{200, 300}));
    EXPECT_EQ(PaneToImage(Point{109, 119}, true), (Point{399, 499}));
    EXPECT_EQ(PaneToImage(Point{60, 70}, false), (Point{300, 400}));
    // The whole image: one factor from the larger side.
    PreviewPane.PreviewRect = Rect{0, 0, 999, 799};
    EXPECT_EQ(PaneToImage(Point{10, 20}, false), (Point{0, 0}));
    EXPECT_EQ(PaneToImage(Point{60, 20}, false), (Point{500, 0}));
}

TEST_F(PreviewPaneTest, APickOutsideTheMainViewIsBlackIndexZero) {
    struct Case {
        int bits;
        Point at;
        int index;
        uint32_t colour;
    };
    for (const Case& c : {Case{8, {5, 5}, 77, platform::gdi::Rgb(77, 77, 77)}, Case{8, {50, 5}, 0, 0},
                          Case{1, {5, 5}, 0, 0}, Case{24, {5, 5}, 999, platform::gdi::Rgb(10, 20, 30)},
                          Case{4, {3, 5}, 0, 0}}) {
        SCOPED_TRACE(c.bits);
        Make(64, 32, c.bits);
        if (c.bits == 8) Fill(5, 5, 5, 5, 77);
        if (c.bits == 1) Fill(5, 5, 5, 5, 0);
        if (c.bits == 4) Fill(3, 5, 3, 5, 0);
        if (c.bits == 24) Fill24(5, 5, 5, 5, 10, 20, 30);
        PixelAccess.ViewRect = Rect{0, 0, 20, 20};
        PickPreviewColour(c.at);
        EXPECT_EQ(PreviewPane.PickedColourIndex, c.index);
        EXPECT_EQ(PreviewPane.PickedColour24, c.colour);
    }
}

TEST_F(PreviewPaneTest, TheUntouchedImageComesBackByteForByte) {
    for (const int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        Make(37, 21, bits);
        Fill(3, 3, 30, 10, 0);
        const auto before = Pixels();
        ASSERT_EQ(TakeUntouchedImage(), 0);
        Fill(0, 0, 36, 20, bits == 24 ? 0 : 1);
        RestoreUntouchedRect(Rect{5, 5, 9, 9});
        EXPECT_EQ(Index(5, 5), GetRasterPixel(5, 5, PreviewPane.UntouchedPixels.data()));
        EXPECT_NE(Pixels(), before);
        RestoreUntouchedRect(Rect{-40, -40, 400, 400}); // a rectangle past the image is limited to it
        EXPECT_EQ(Pixels(), before);
        Fill(0, 0, 36, 20, bits == 24 ? 0 : 1);
        RestoreUntouchedImage();
        EXPECT_EQ(Pixels(), before);
        ReleaseUntouchedImage();
    }
}

// The drawing over the pane goes through the raster's mapping (here one pane pixel per image
// pixel, the image rectangle from 50, 50 at the pane's corner 10, 10), stays inside the pane, and
// lies on paper when the raster is not painted.
TEST_F(PreviewPaneTest, ThePaneBeyondTheWholeImageShowsNoPixelsOfTheZoomedView) {
    // A wide black sheet: zoomed in, its black fills the pane; at the whole image it takes the
    // pane's width and a quarter of its height, and the rest must not keep the zoomed view.
    Make(400, 100, 8);
    Fill(0, 0, 399, 99, 0);
    static const platform::ui::DialogTemplate pane{"PREVIEW_PANE_TEST", "Pane",
                                                    platform::ui::DialogUnits(0, 0, 200, 180),
                                                    resources::WithPreviewPane({})};
    platform::ui::RegisterDialogTemplate(&pane);
    PreviewPane.SavedViewRect = PixelAccess.ViewRect;
    const platform::ui::WindowHandle dialog = platform::ui::CreateDialogParam(
        "PREVIEW_PANE_TEST", {},
        [](platform::ui::WindowHandle w, unsigned m, platform::ui::WPARAM wp, platform::ui::LPARAM lp) -> intptr_t {
            (void)HandlePreviewMessage(w, m, wp, lp, 0, 0, 1, 0);
            return m == platform::ui::WM_INITDIALOG ? 1 : 0;
        },
        0);
    ASSERT_TRUE(dialog);
    const auto pixel = [&](int x, int y) {
        const auto surface = platform::ui::GetWindowSurface(dialog);
        const uint8_t* p = platform::gdi::GetDibBits(surface) + size_t(y) * platform::gdi::GetDibStride(surface) +
                           size_t(x) * 3;
        return platform::gdi::Rgb(p[2], p[1], p[0]);
    };
    const Rect& r = PreviewPane.PaneRect;
    ASSERT_GT(r.bottom - r.top, 40);
    PreviewPane.PreviewRect = Rect{150, 25, 199, 74}; // a square of the sheet's middle
    platform::ui::ShowWindow(dialog, platform::ui::SW_SHOW);
    (void)platform::ui::InvalidateRect(dialog, nullptr, true);
    platform::ui::UpdateWindow(dialog);
    const Point low{r.left + (r.right - r.left) / 2, r.bottom - 5};
    ASSERT_EQ(pixel(low.x, low.y), platform::gdi::Rgb(0, 0, 0)) << "the zoomed view does not fill the pane";

    (void)platform::ui::SendMessage(dialog, platform::ui::WM_COMMAND, PreviewExtentsId, 0);
    platform::ui::UpdateWindow(dialog);
    ASSERT_TRUE(IsWholeImage(PreviewPane.PreviewRect, 400, 100));
    EXPECT_EQ(pixel(low.x, r.top + 5), platform::gdi::Rgb(0, 0, 0)) << "the image is not at the pane's top";
    EXPECT_NE(pixel(low.x, low.y), platform::gdi::Rgb(0, 0, 0)) << "the zoomed view is left below the image";
    EXPECT_EQ(pixel(low.x, low.y), pixel(r.right - 2, r.bottom - 2)) << "the pane beyond the image is not one colour";
    platform::ui::DestroyWindow(dialog);
}

class PreviewVectorsTest : public painter_test::PainterTest {};

TEST_F(PreviewVectorsTest, TheDrawingIsPaintedThroughThePaneMappingAndClippedToThePane) {
    namespace gdi = platform::gdi;
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    ASSERT_EQ(CreateBlankRaster(gdi::DcHandle{}, 200, 200, 8, 0), 0);
    PixelAccess.ViewRect = Rect{0, 0, 199, 199};
    Shell.VectorOpen = 1;
    constexpr gdi::ColorRef Red = gdi::Rgb(255, 0, 0), Black = gdi::Rgb(0, 0, 0);
    Append(kVectorLine, 60, 80, 140, 80, 1, Red);  // inside: pane row 40
    Append(kVectorLine, 60, 20, 140, 20, 1, Red);  // above the previewed part
    Append(kVectorLine, 70, 60, 199, 60, 1, Red);  // runs past the pane's right edge
    PreviewPane.PaneRect = Rect{10, 10, 110, 110};
    PreviewPane.PreviewRect = Rect{50, 50, 149, 149};
    painter_test::Surface s(130, 130);
    s.Clear(0);
    PaintPreviewVectors(s.dc(), 0);
    EXPECT_EQ(s.At(10 + 10, 10 + 30), Red);
    EXPECT_EQ(s.At(10 + 60, 10 + 30), Red);
    EXPECT_EQ(s.At(10 + 5, 10 + 30), PixelAccess.PaperColor) << "paper where no line is";
    EXPECT_EQ(s.At(10 + 60, 10 + 10), Red);
    EXPECT_EQ(s.At(120, 10 + 10), Black) << "nothing past the pane";
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 130; ++x) {
            const bool inPane = x >= 10 && x <= 110 && y >= 10 && y <= 110;
            if (!inPane) {
                ASSERT_EQ(s.At(x, y), Black) << x << "," << y;
            }
        }
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 199, 199})) << "the main view is left as it was";

    // Without a drawing open only the paper is laid.
    Shell.VectorOpen = 0;
    s.Clear(0);
    PaintPreviewVectors(s.dc(), 0);
    EXPECT_EQ(s.At(10 + 10, 10 + 30), PixelAccess.PaperColor);
}

} // namespace
