// The colour-table edits of the Reduce Colors dialog on every depth: a hue sort keeps each
// pixel's colour (the last pixel of an odd 4-bit row too), black and white keep their places, a
// 1-bit raster is left alone, and the replacement honours the selection on a 24-bit table.
#include "raster_edit/palette_edit.h"
#include "tests/raster_edit/colour_test_support.h"

#include <array>
#include <vector>

namespace {

class PaletteEditTest : public ColourTest {
  protected:
    static std::array<int, 3> ColourAt(int x, int y) {
        const RgbQuad q = Entry(Index(x, y));
        return {q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
};

TEST_F(PaletteEditTest, AHueSortKeepsEveryPixelsColourAtFourAndEightBits) {
    for (const int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        ResetAll();
        const int n = bits == 4 ? 16 : 256;
        std::vector<RgbQuad> table(size_t(n), Quad(255, 255, 255));
        table[0] = Quad(0, 0, 0);
        table[1] = Quad(0, 0, 200);   // blue, hue 240
        table[2] = Quad(0, 200, 0);   // green, hue 120
        table[3] = Quad(200, 0, 0);   // red, hue 0
        table[4] = Quad(200, 200, 0); // yellow, hue 60
        Make(7, 3, bits, table);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                PutIndex(x, y, (x + y) % 5);
        std::vector<std::array<int, 3>> before;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                before.push_back(ColourAt(x, y));
        (void)SortRasterColourTable({}, PaletteSortKey::Hue, n);
        size_t i = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(ColourAt(x, y), before[i++]) << x << "," << y;
        EXPECT_TRUE(Same(Entry(0), Quad(0, 0, 0)));
        EXPECT_TRUE(Same(Entry(n - 1), Quad(255, 255, 255)));
        // The colours by hue: red, yellow, green, blue (the whites, of hue 0, may stand among them).
        const auto place = [&](const RgbQuad& c) {
            for (int e = 1; e < n - 1; ++e)
                if (Same(Entry(e), c)) return e;
            return -1;
        };
        const int red = place(Quad(200, 0, 0)), yellow = place(Quad(200, 200, 0)), green = place(Quad(0, 200, 0)),
                  blue = place(Quad(0, 0, 200));
        EXPECT_GT(red, 0);
        EXPECT_LT(red, yellow);
        EXPECT_LT(yellow, green);
        EXPECT_LT(green, blue);
    }
}

TEST_F(PaletteEditTest, AOneBitRasterIsNeitherSortedNorChanged) {
    Make(9, 2, 1, {Quad(0, 0, 0), Quad(255, 255, 255)});
    PutIndex(3, 1, 0);
    const std::vector<uint8_t> before(WorkingRaster.RasterBits, WorkingRaster.RasterBits + 2 * WorkingRaster.RasterStride);
    (void)SortRasterColourTable({}, PaletteSortKey::Luminance, 2);
    PaletteUsageCounts usage{};
    usage[0] = -1; // black selected
    usage[1] = 17;
    EXPECT_EQ(ReplaceSelectedColours(usage, 2, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(WorkingRaster.RasterBits, WorkingRaster.RasterBits + 2 * WorkingRaster.RasterStride),
              before);
}

TEST_F(PaletteEditTest, ATrueColourTableReplacesTheSelectedColoursOnly) {
    Make(4, 1, 24);
    WorkingRaster.ColorTable24 = 1;
    std::vector<RgbQuad> table(256, Quad(255, 255, 255));
    table[0] = Quad(0, 0, 0);
    table[1] = Quad(10, 20, 30);
    table[2] = Quad(40, 50, 60);
    WorkingRaster.BitMapInfo.bmiColors = table;
    Put24(0, 0, 10, 20, 30);
    Put24(1, 0, 40, 50, 60);
    Put24(2, 0, 0, 0, 0);
    Put24(3, 0, 255, 255, 255);
    PaletteUsageCounts usage{};
    usage[0] = 1, usage[1] = -1, usage[2] = 1, usage[255] = 1;
    EXPECT_EQ(ReplaceSelectedColours(usage, 256, 255), 1);
    EXPECT_TRUE(Same(Get24(0, 0), Quad(255, 255, 255)));
    EXPECT_TRUE(Same(Get24(1, 0), Quad(40, 50, 60)));
    EXPECT_TRUE(Same(Get24(2, 0), Quad(0, 0, 0)));
    // A range of 50 percent around entry 2 (40, 50, 60): entry 1's red lies 30 away, beyond 20.
    usage[1] = 1;
    EXPECT_EQ(SelectColourRange(usage, 256, 2, 50), 1);
    EXPECT_LT(usage[2], 0);
    EXPECT_GT(usage[1], 0);
    EXPECT_EQ(usage[0], 1) << "black lies outside";
    EXPECT_EQ(RecountPaletteUsage(usage), 3);
}

} // namespace
