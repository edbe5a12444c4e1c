// The seven pixel accessors at every depth, with the ink rule and the side results they leave.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::gdi::DcHandle;
using platform::gdi::Rgb;
using platform::gdi::RgbQuad;

namespace {

// Reads, writes, tests and clears single pixels at each supported depth and compares the raw row
// bytes, the returned index and the values left in PixelAccess. A test calls Make for a blank
// white raster, then changes pixels through the accessors or directly in the rows that Row
// addresses. What counts as ink follows PixelAccess.ActiveColorIndex, which must be set before
// TestRasterPixel: -1 takes everything but the paper colour, a table index takes that index, and
// 999 on a plain 24-bit raster compares with ActiveColor24.
class PixelAccessTest : public morvanta::test::CleanStateTest {
  protected:
    // CreateBlankRaster takes the palette kind from NewRasterRequest and not as an argument, so
    // the kind has to be stored before the call.
    static void Make(int width, int height, uint16_t bits, uint16_t kind = PaletteKindGreyScale) {
        NewRasterRequest.PaletteKind = kind;
        ASSERT_EQ(CreateBlankRaster(DcHandle{}, width, height, bits, 0), 0);
    }
    static uint8_t* Bits() { return WorkingRaster.RasterBits; }
    static uint8_t* Row(int y) { return Bits() + int64_t(y) * WorkingRaster.RasterStride; }
};

TEST_F(PixelAccessTest, OneBitAddressingAndInk) {
    Make(20, 3, 1);
    // The leftmost pixel is the highest bit of its byte: x = 9 gives byte 9 / 8 = 1 and bit 0x80
    // >> 1. Its neighbour x = 8, read below, must stay set.
    ASSERT_EQ(PutRasterPixel(9, 1, 0, Bits()), 0);
    EXPECT_EQ(Row(1)[1], 0xFF & ~0x40); // x = 9 is bit 0x40 of byte 1
    EXPECT_EQ(Row(1)[0], 0xFF);
    EXPECT_EQ(GetRasterPixel(9, 1, Bits()), 0);
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(0, 0, 0));
    EXPECT_EQ(GetRasterPixel(8, 1, Bits()), 1);
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(255, 255, 255));
    PutRasterPixel(9, 1, 7, Bits()); // any index but 0 sets the bit
    EXPECT_EQ(Row(1)[1], 0xFF);

    // A white 1-bit raster has no ink with index -1, and is all ink of colour 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20; ++x) {
            // Both ink rules are tried on the same white pixel. The answer 0 under -1 still leaves
            // the tested index and colour behind, so callers can read them for paper pixels too.
            PixelAccess.ActiveColorIndex = -1;
            ASSERT_EQ(TestRasterPixel(x, y, Bits()), 0);
            EXPECT_EQ(PixelAccess.LastTestedIndex, 1);
            EXPECT_EQ(PixelAccess.LastTestedColor, PixelAccess.PaperColor);
            PixelAccess.ActiveColorIndex = 1;
            ASSERT_EQ(TestRasterPixel(x, y, Bits()), 1);
        }
    PixelAccess.ActiveColorIndex = -1;
    PutRasterPixel(3, 2, 0, Bits());
    EXPECT_EQ(TestRasterPixel(3, 2, Bits()), 1);
    EXPECT_EQ(PixelAccess.LastTestedIndex, 0);
    EXPECT_EQ(PixelAccess.LastTestedColor, 0u);

    // Clearing writes the paper value, which is a set bit here, so the black pixel goes back to 1
    // and the whole byte reads 0xFF again.
    ClearRasterPixel(3, 2, Bits());
    EXPECT_EQ(Row(2)[0], 0xFF);
}

TEST_F(PixelAccessTest, FourBitNibbles) {
    Make(5, 2, 4);
    // The blank raster is all 0xFF, so zeroing it lets the written nibbles show. An even x uses
    // the high nibble and an odd x the low one: pixels 0 and 1 make 0xA5, and pixel 4 makes 0xC0
    // in byte 2.
    std::memset(Bits(), 0, WorkingRaster.RasterStride * 2);
    PutRasterPixel(0, 1, 0x1A, Bits()); // only the low four bits are taken
    PutRasterPixel(1, 1, 0x05, Bits());
    PutRasterPixel(4, 1, 0x0C, Bits());
    EXPECT_EQ(Row(1)[0], 0xA5);
    EXPECT_EQ(Row(1)[2], 0xC0);
    EXPECT_EQ(GetRasterPixel(0, 1, Bits()), 0xA);
    // The 4-bit grey table holds 17 x index, so index 10 reads as 170 and index 5 as 85.
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(170, 170, 170));
    EXPECT_EQ(GetRasterPixel(1, 1, Bits()), 5);

    PixelAccess.ActiveColorIndex = -1;
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 1); // grey 85 is not the paper
    EXPECT_EQ(PixelAccess.LastTestedIndex, 5);
    EXPECT_EQ(PixelAccess.LastTestedColor, Rgb(85, 85, 85));
    ClearRasterPixel(1, 1, Bits());
    EXPECT_EQ(Row(1)[0], 0xAF);
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 0);
    PixelAccess.ActiveColorIndex = 10;
    EXPECT_EQ(TestRasterPixel(0, 1, Bits()), 1);
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 0);
}

TEST_F(PixelAccessTest, EightBitBytes) {
    Make(3, 2, 8, PaletteKindDefault);
    PutRasterPixel(2, 1, 9, Bits());
    EXPECT_EQ(Row(1)[2], 9);
    EXPECT_EQ(GetRasterPixel(2, 1, Bits()), 9);
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(255, 0, 0));
    PixelAccess.ActiveColorIndex = -1;
    EXPECT_EQ(TestRasterPixel(2, 1, Bits()), 1);
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 0);
    ClearRasterPixel(2, 1, Bits());
    EXPECT_EQ(Row(1)[2], 255);
}

TEST_F(PixelAccessTest, Plain24BitReadsWritesAndThe999Rule) {
    Make(4, 2, 24);
    uint8_t* p = Row(1) + 3;
    p[0] = 10; // blue
    p[1] = 20;
    p[2] = 30;
    // A plain 24-bit raster has no table to index, so the read answers 999 and hands the colour
    // over in LastReadColor.
    EXPECT_EQ(GetRasterPixel(1, 1, Bits()), 999);
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(30, 20, 10));

    // -1: everything not of the paper colour is ink (biClrUsed is beyond 256).
    PixelAccess.ActiveColorIndex = -1;
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 1);
    // Under -1 the index left behind is just a flag at this depth: 0 for an ink pixel and 1 for
    // paper.
    EXPECT_EQ(PixelAccess.LastTestedIndex, 0);
    EXPECT_EQ(PixelAccess.LastTestedColor, Rgb(30, 20, 10));
    EXPECT_EQ(TestRasterPixel(0, 1, Bits()), 0);
    EXPECT_EQ(PixelAccess.LastTestedIndex, 1);

    // 999: only pixels of ActiveColor24 are ink.
    PixelAccess.ActiveColorIndex = 999;
    PixelAccess.ActiveColor24 = Rgb(30, 20, 10);
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 1);
    EXPECT_EQ(PixelAccess.LastTestedIndex, 999);
    EXPECT_EQ(TestRasterPixel(0, 1, Bits()), 0);
    PixelAccess.ActiveColor24 = Rgb(255, 255, 255);
    EXPECT_EQ(TestRasterPixel(0, 1, Bits()), 1);
    EXPECT_EQ(TestRasterPixel(1, 1, Bits()), 0);

    PixelAccess.DrawColor24 = Rgb(1, 2, 3);
    // Index 999 writes DrawColor24, not the ActiveColor24 used for testing, and stores blue first:
    // Rgb(1, 2, 3) becomes 3, 2, 1. Index 0 writes black and the index 5 below writes white.
    PutRasterPixel(2, 0, 999, Bits());
    EXPECT_EQ(Row(0)[6], 3);
    EXPECT_EQ(Row(0)[7], 2);
    EXPECT_EQ(Row(0)[8], 1);
    PutRasterPixel(2, 0, 0, Bits());
    EXPECT_EQ(Row(0)[6] | Row(0)[7] | Row(0)[8], 0);
    PutRasterPixel(2, 0, 5, Bits());
    EXPECT_EQ(Row(0)[6] & Row(0)[7] & Row(0)[8], 255);
    // The pixel is white after the previous write, so it is blackened first; otherwise the clear
    // would have nothing to change.
    PutRasterPixel(2, 0, 0, Bits());
    ClearRasterPixel(2, 0, Bits());
    EXPECT_EQ(Row(0)[6] & Row(0)[7] & Row(0)[8], 255);
}

TEST_F(PixelAccessTest, Tabled24BitMatchesTheHighestEntry) {
    // The flag must be set before Make, because the raster is given its 256-entry table on
    // creation.
    WorkingRaster.ColorTable24 = 1;
    Make(3, 1, 24, 0); // all entries black
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // Entries 2 and 7 hold the same colour, and the search must settle on 7. RgbQuad lists blue
    // first, so its first three values match the pixel bytes as they lie in the row.
    table[2] = RgbQuad{10, 20, 30, 0};
    table[7] = RgbQuad{10, 20, 30, 0};
    table[255] = RgbQuad{255, 255, 255, 0};
    const uint8_t pixels[9] = {10, 20, 30, 255, 255, 255, 1, 1, 1};
    std::memcpy(Row(0), pixels, 9);

    EXPECT_EQ(GetRasterPixel(0, 0, Bits()), 7);
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(30, 20, 10));
    PixelAccess.ActiveColorIndex = 7;
    EXPECT_EQ(TestRasterPixel(0, 0, Bits()), 1);
    EXPECT_EQ(PixelAccess.LastTestedIndex, 7);
    // A colour matching no entry reads as index 0.
    EXPECT_EQ(GetRasterPixel(2, 0, Bits()), 0);
    PixelAccess.ActiveColorIndex = -1;
    EXPECT_EQ(TestRasterPixel(1, 0, Bits()), 0);
    EXPECT_EQ(TestRasterPixel(2, 0, Bits()), 1);

    PutRasterPixel(1, 0, 2, Bits());
    EXPECT_EQ(std::memcmp(Row(0) + 3, pixels, 3), 0);
    PutRasterPixel(1, 0, 300, Bits()); // past the table: nothing is written
    EXPECT_EQ(std::memcmp(Row(0) + 3, pixels, 3), 0);
    ClearRasterPixel(1, 0, Bits());
    EXPECT_EQ(Row(0)[3] & Row(0)[4] & Row(0)[5], 255);

    // An empty table answers 0 for every pixel.
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = 0;
    // The search is bounded by biClrImportant: with 0 there, even this pixel, which matched entry
    // 7 above, answers 0.
    EXPECT_EQ(GetRasterPixel(0, 0, Bits()), 0);
}

TEST_F(PixelAccessTest, OtherDepthsTouchNothing) {
    Make(4, 1, 8);
    // The depth is changed in the header after creation, so the 8-bit buffer stays valid while the
    // accessors meet a depth they do not handle. The 42 and the colour set next show whether the
    // test writes its side results.
    WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 16;
    PixelAccess.LastTestedIndex = 42;
    PixelAccess.LastTestedColor = Rgb(1, 2, 3);
    PixelAccess.ActiveColorIndex = 0;
    EXPECT_EQ(TestRasterPixel(0, 0, Bits()), 1); // d is 0
    EXPECT_EQ(PixelAccess.LastTestedIndex, 42);
    EXPECT_EQ(PixelAccess.LastTestedColor, Rgb(1, 2, 3));
    EXPECT_EQ(GetRasterPixel(0, 0, Bits()), 0);
    EXPECT_EQ(PixelAccess.LastReadColor, Rgb(0, 0, 0)); // grey entry 0
    PutRasterPixel(0, 0, 3, Bits());
    EXPECT_EQ(Row(0)[0], 0xFF);
    WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 8;
}

TEST_F(PixelAccessTest, ViewAndClippedAccess) {
    Make(10, 10, 8);
    PixelAccess.ViewRect = {2, 3, 5, 6};
    Row(4)[4] = 9;

    PixelAccess.ActiveColorIndex = 9;
    PixelAccess.LastTestedIndex = 77;
    // Outside the view the two accessors differ: the test answers 0 and leaves LastTestedIndex at
    // 77, while the read below answers 0 and also resets LastReadColor to 0.
    EXPECT_EQ(TestRasterPixelInView(1, 4, Bits()), 0);
    EXPECT_EQ(PixelAccess.LastTestedIndex, 77);
    EXPECT_EQ(TestRasterPixelInView(4, 4, Bits()), 1);
    EXPECT_EQ(PixelAccess.LastTestedIndex, 9);

    PixelAccess.LastReadColor = Rgb(5, 5, 5);
    EXPECT_EQ(GetRasterPixelInView(4, 7, Bits()), 0);
    EXPECT_EQ(PixelAccess.LastReadColor, 0u);
    EXPECT_EQ(GetRasterPixelInView(5, 6, Bits()), 255); // the corners are inside

    // Mode is ProcessViewOnly: 1 limits writing to the view with its edges included, 0 limits it
    // to the whole raster, and the other values tried, 2 and -1, write nothing.
    const struct {
        int mode, x, y;
        bool written;
    } cases[] = {{1, 2, 3, true},   {1, 5, 6, true},  {1, 6, 4, false},  {1, 4, 2, false},
                 {0, 0, 0, true},   {0, 9, 9, true},  {0, -1, 0, false}, {0, 10, 0, false},
                 {0, 0, 10, false}, {2, 4, 4, false}, {-1, 4, 4, false}};
    for (const auto& c : cases) {
        // The buffer is refilled for each case, and every byte is compared afterwards, so a write
        // that lands in the wrong place is counted as well as a missing one.
        std::memset(Bits(), 255, WorkingRaster.BitMapInfo.bmiHeader.biSizeImage);
        PixelAccess.ProcessViewOnly = c.mode;
        EXPECT_EQ(PutRasterPixelClipped(c.x, c.y, 1, Bits()), 0);
        int changed = 0;
        for (uint32_t i = 0; i < WorkingRaster.BitMapInfo.bmiHeader.biSizeImage; ++i)
            changed += Bits()[i] != 255;
        EXPECT_EQ(changed, c.written ? 1 : 0) << c.mode << " " << c.x << "," << c.y;
        if (c.written) {
            EXPECT_EQ(Row(c.y)[c.x], 1);
        }
    }

    // A view reaching past the image edge still never writes outside it.
    PixelAccess.ProcessViewOnly = 1;
    // The three points lie inside this view but outside the 10 x 10 raster. With a stride of 12,
    // (-1, 2) would hit byte 23 and (12, 2) byte 36, both within the 120 bytes, so a stray write
    // there would show up in the loop.
    PixelAccess.ViewRect = {-5, -5, 20, 20};
    std::memset(Bits(), 255, WorkingRaster.BitMapInfo.bmiHeader.biSizeImage);
    PutRasterPixelClipped(-1, 2, 1, Bits());
    PutRasterPixelClipped(12, 2, 1, Bits());
    PutRasterPixelClipped(3, 15, 1, Bits());
    for (uint32_t i = 0; i < WorkingRaster.BitMapInfo.bmiHeader.biSizeImage; ++i)
        ASSERT_EQ(Bits()[i], 255);
}

} // namespace
