// The drawing colour's swatch: the colour in its framed box with the "RGB" label, the colour bar's
// boxes while the bar shows, and cleared boxes when there is no drawing colour.
#include "painter_fixture.h"

#include "raster_edit/state.h"
#include "view/painter/colour_swatch.h"

#include <gtest/gtest.h>

namespace {

using namespace painter_test;
using platform::gdi::Rgb;

class ColourSwatchTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        SwatchLayout.StatusSwatch = {10, 10, 30, 20};
        SwatchLayout.StatusLabel = {40, 5, 160, 25};
        SwatchLayout.BarSwatch = {10, 50, 30, 60};
        SwatchLayout.BarLabel = {40, 45, 160, 65};
    }
    static int Count(const Surface& s, const platform::gdi::Rect& r, platform::gdi::ColorRef c) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += s.At(x, y) == c;
        return n;
    }
};

TEST_F(ColourSwatchTest, CustomColourFillsTheFramedBoxAndWritesItsLabel) {
    Colour.DrawColorIndex = 999;
    Colour.CurrentColour = Rgb(10, 20, 30);
    Surface s(200, 80);
    PaintColourSwatch(s.dc());
    EXPECT_EQ(Colour.Swatch.Label, "RGB (10, 20, 30)");
    EXPECT_EQ(Count(s, SwatchLayout.StatusSwatch, Rgb(10, 20, 30)), 20 * 10);
    EXPECT_EQ(s.At(9, 15), Rgb(128, 128, 128));                      // inner frame
    EXPECT_EQ(s.At(8, 15), Rgb(255, 255, 255));                      // outer frame
    EXPECT_GT(Count(s, SwatchLayout.StatusLabel, Rgb(0, 0, 0)), 20); // the label's glyphs
    EXPECT_GT(Count(s, SwatchLayout.StatusLabel, Rgb(192, 192, 192)), 100);
    // The colour bar is not shown: its boxes stay as they were.
    EXPECT_EQ(Count(s, SwatchLayout.BarSwatch, Rgb(255, 255, 255)), 20 * 10);
    Colour.Swatch.ColourBarShown = 1;
    PaintColourSwatch(s.dc());
    EXPECT_EQ(Count(s, SwatchLayout.BarSwatch, Rgb(10, 20, 30)), 20 * 10);
}

TEST_F(ColourSwatchTest, NoDrawingColourClearsBothBoxes) {
    Colour.DrawColorIndex = 999;
    Colour.CurrentColour = Rgb(10, 20, 30);
    Surface s(200, 80);
    PaintColourSwatch(s.dc());
    Colour.DrawColorIndex = -1;
    PaintColourSwatch(s.dc());
    EXPECT_EQ(Count(s, {8, 8, 32, 22}, Rgb(192, 192, 192)), 24 * 14);
    EXPECT_EQ(Count(s, SwatchLayout.StatusLabel, Rgb(192, 192, 192)), 120 * 20);
}

} // namespace
