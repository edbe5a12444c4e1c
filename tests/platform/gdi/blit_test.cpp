// Block transfers: raster operations, stretching in each mode, mirroring and DIB sources.
#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace gdi_test;

namespace {

const ColorRef White = Rgb(255, 255, 255);
const ColorRef Black = Rgb(0, 0, 0);

TEST(BitBlt, RasterOperationsCombineSourcePatternAndTarget) {
    struct Case {
        uint32_t rop;
        uint8_t expect; // for source 0xF0, target 0xCC, pattern (brush) 0xAA as 8-bit indices
    } cases[] = {{SRCCOPY, 0xF0},    {SRCAND, 0xC0},    {SRCPAINT, 0xFC},  {SRCINVERT, 0x3C},
                 {NOTSRCCOPY, 0x0F}, {PATCOPY, 0xAA},   {BLACKNESS, 0x00}, {WHITENESS, 0xFF},
                 {DSTINVERT, 0x33},  {PATINVERT, 0x66}, {MERGECOPY, 0xA0}};
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    for (const Case& c : cases) {
        Canvas src(2, 2, 8, table), dst(2, 2, 8, table);
        std::fill(src.bits, src.bits + src.stride * 2, 0xF0);
        std::fill(dst.bits, dst.bits + dst.stride * 2, 0xCC);
        Selected brush(dst.dc, CreateSolidBrush(PaletteIndex(0xAA)));
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.bits[0], c.expect) << std::hex << c.rop;
        EXPECT_EQ(dst.bits[dst.stride + 1], c.expect) << std::hex << c.rop;
    }
    Canvas dst(2, 2, 8, table);
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, {}, 0, 0, SRCCOPY)); // needs a source
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, WHITENESS));
    EXPECT_EQ(dst.bits[0], 0xFF);
}

TEST(StretchBlt, HalvingAndDoublingInEachMode) {
    // Columns of a 4 x 2 source: black, white, white, black (one pixel pairs per target pixel).
    for (int mode : {BLACKONWHITE, COLORONCOLOR, HALFTONE, WHITEONBLACK}) {
        Canvas src(4, 2, 24), half(2, 1, 24), twice(8, 4, 24);
        src.Fill(White);
        for (int y = 0; y < 2; ++y) {
            SetPixel(src.dc, 0, y, Black);
            SetPixel(src.dc, 3, y, Black);
        }
        SetStretchBltMode(half.dc, mode);
        ASSERT_TRUE(StretchBlt(half.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
        ColorRef left = GetPixel(half.dc, 0, 0), right = GetPixel(half.dc, 1, 0);
        switch (mode) {
        case BLACKONWHITE: // black survives
            EXPECT_EQ(left, Black);
            EXPECT_EQ(right, Black);
            break;
        case WHITEONBLACK:
            EXPECT_EQ(left, White);
            EXPECT_EQ(right, White);
            break;
        case COLORONCOLOR: // one of each pair is kept
            EXPECT_EQ(left, Black);
            EXPECT_EQ(right, White);
            break;
        case HALFTONE:
            EXPECT_EQ(left, Rgb(128, 128, 128));
            EXPECT_EQ(right, Rgb(128, 128, 128));
            break;
        }
        SetStretchBltMode(twice.dc, mode);
        ASSERT_TRUE(StretchBlt(twice.dc, 0, 0, 8, 4, src.dc, 0, 0, 4, 2, SRCCOPY));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(GetPixel(twice.dc, x, y), (x < 2 || x >= 6) ? Black : White)
                    << "mode " << mode << " at " << x << "," << y;
    }
}

TEST(StretchBlt, HalftoneAppliesTheColourAdjustment) {
    Canvas src(2, 1, 24), dst(1, 1, 24);
    SetPixel(src.dc, 0, 0, Rgb(60, 60, 60));
    SetPixel(src.dc, 1, 0, Rgb(60, 60, 60));
    SetStretchBltMode(dst.dc, HALFTONE);
    ColorAdjustment ca;
    ca.caReferenceBlack = 4000; // 40 % grey and darker become black
    ASSERT_TRUE(SetColorAdjustment(dst.dc, ca));
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), Black);
    SetStretchBltMode(dst.dc, COLORONCOLOR); // other modes leave colours alone
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), Rgb(60, 60, 60));
    ca.caReferenceBlack = 5000;
    EXPECT_FALSE(SetColorAdjustment(dst.dc, ca));
}

TEST(StretchBlt, NegativeExtentsMirrorAndOverlapIsSafe) {
    Canvas canvas(4, 1, 24);
    for (int x = 0; x < 4; ++x)
        SetPixel(canvas.dc, x, 0, Rgb(uint8_t(x * 10), 0, 0));
    Canvas out(4, 1, 24);
    StretchBlt(out.dc, 3, 0, -4, 1, canvas.dc, 0, 0, 4, 1, SRCCOPY);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(out.dc, x, 0), Rgb(uint8_t((3 - x) * 10), 0, 0));
    // Shifting within one bitmap reads the source before writing.
    BitBlt(canvas.dc, 1, 0, 3, 1, canvas.dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 4; ++x)
        EXPECT_EQ(GetPixel(canvas.dc, x, 0), Rgb(uint8_t((x - 1) * 10), 0, 0));
}

TEST(StretchBlt, ColourToIndexedTakesTheNearestEntry) {
    Canvas src(2, 1, 24), mono(2, 1, 1);
    SetPixel(src.dc, 0, 0, Rgb(200, 200, 200));
    SetPixel(src.dc, 1, 0, Rgb(40, 40, 40));
    BitBlt(mono.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(mono.bits[0] & 0xC0, 0x80);
}

TEST(StretchDIBits, BottomUpSourcesCountRowsFromTheBottom) {
    BitmapInfoBlock info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 4; // bottom-up: ySrc counts from the last row
    info.bmiHeader.biBitCount = 8;
    ASSERT_TRUE(info.ResizeColors(256));
    for (int i = 0; i < 256; ++i)
        info.bmiColors[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    std::vector<uint8_t> bits(4 * 4);
    for (int row = 0; row < 4; ++row)
        bits[size_t(row) * 4] = bits[size_t(row) * 4 + 1] = uint8_t(row * 50); // row 0 is the top row
    Canvas dst(2, 1, 24);
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), Rgb(150, 150, 150)); // the bottom row
    info.bmiHeader.biHeight = -4;
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), Rgb(0, 0, 0));
    info.bmiHeader.biWidth = 70000;
    info.bmiHeader.biHeight = 70000;
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), 0);
}

} // namespace


namespace {

TEST(StretchBlt, FarAndDegenerateRectanglesDoNothingHarmful) {
    Canvas src(4, 4, 24), dst(4, 4, 24);
    dst.Fill(White);
    EXPECT_TRUE(StretchBlt(dst.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, src.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 0, 4, src.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 100, 100, 4, 4, SRCCOPY)); // source outside
    EXPECT_EQ(dst.Count(White), 16); // the first rectangle ends left of and above the bitmap
}

TEST(StretchBlt, ShrinkingOneBitIntoTwentyFourBitsMatchesTheGeneralTransfer) {
    // A 24-bit target takes the row-at-a-time copy, a 32-bit one the general transfer: the same
    // source shrunk into both must give the same colours, for cells narrower and wider than a
    // word of source bits and for cells at the end of a row.
    const int32_t w = 1000, h = 40;
    Canvas src(w, h, 1);
    std::mt19937 random(11);
    for (int32_t y = 0; y < h; ++y) {
        const unsigned density = y % 4 == 0 ? 2 : y % 4 == 1 ? 50 : 98; // percent of white
        for (int32_t x = 0; x < w; ++x)
            if (random() % 100 < density) src.bits[size_t(y) * src.stride + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
    struct Case {
        int32_t width, height;
    } cases[] = {{997, 40}, {500, 20}, {77, 7}, {13, 3}, {3, 40}, {1, 1}};
    for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
        int black = 0, all = 0;
        for (const Case& c : cases) {
            Canvas fast(c.width, c.height, 24), general(c.width, c.height, 32);
            SetStretchBltMode(fast.dc, mode);
            SetStretchBltMode(general.dc, mode);
            ASSERT_TRUE(StretchBlt(fast.dc, 0, 0, c.width, c.height, src.dc, 0, 0, w, h, SRCCOPY));
            ASSERT_TRUE(StretchBlt(general.dc, 0, 0, c.width, c.height, src.dc, 0, 0, w, h, SRCCOPY));
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    const ColorRef got = GetPixel(fast.dc, x, y);
                    ASSERT_EQ(got, GetPixel(general.dc, x, y))
                        << "mode " << mode << " into " << c.width << " x " << c.height << " at " << x << "," << y;
                    black += got == Black;
                    ++all;
                }
        }
        EXPECT_GT(black, 0) << mode; // both colours come out, so the merges were put to work
        EXPECT_LT(black, all) << mode;
    }
}

TEST(StretchBlt, OneToOneCopyIntoTwentyFourBitsMatchesTheGeneralTransfer) {
    // Pixel for pixel from a 24-bit source: the 24-bit target takes the row copy, the 32-bit one
    // the general transfer. Rectangles reaching past the source and the target, and an L-shaped
    // clip, leave the same pixels painted and the same ones as they were.
    const int32_t w = 50, h = 30;
    Canvas src(w, h, 24);
    std::mt19937 random(5);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * 3; ++x)
            src.bits[size_t(y) * src.stride + size_t(x)] = uint8_t(random());
    struct Case {
        const char* what;
        int32_t x, y, width, height, xSrc, ySrc;
        bool clip;
    } cases[] = {
        {"inside", 3, 2, 20, 10, 5, 7, false},
        {"past the source's right and bottom", 0, 0, 40, 30, 30, 20, false},
        {"from left of and above the source", 10, 5, 30, 20, -7, -4, false},
        {"past the target's edges", -5, -3, 60, 40, 0, 0, false},
        {"an L-shaped clip", 0, 0, 40, 30, 2, 1, true},
        {"a clip and a source far off", 0, 0, 40, 30, 100, 0, true},
    };
    for (const Case& c : cases) {
        Canvas fast(40, 30, 24), general(40, 30, 32);
        for (Canvas* t : {&fast, &general}) {
            t->Fill(Rgb(10, 200, 30));
            if (c.clip) {
                RegionHandle region = CreateRectRgn(4, 3, 36, 12);
                RegionHandle lower = CreateRectRgn(4, 12, 15, 27);
                CombineRgn(region, region, lower, RGN_OR);
                SelectClipRgn(t->dc, region);
                DeleteObject(lower);
                DeleteObject(region);
            }
        }
        ASSERT_TRUE(BitBlt(fast.dc, c.x, c.y, c.width, c.height, src.dc, c.xSrc, c.ySrc, SRCCOPY)) << c.what;
        ASSERT_TRUE(BitBlt(general.dc, c.x, c.y, c.width, c.height, src.dc, c.xSrc, c.ySrc, SRCCOPY))
            << c.what;
        // Read from the bits: outside a clip the pixel query answers nothing.
        auto rgb = [](const Canvas& t, int bytes, int32_t x, int32_t y) {
            const uint8_t* p = t.bits + size_t(y) * t.stride + size_t(x) * size_t(bytes);
            return Rgb(p[2], p[1], p[0]);
        };
        int copied = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const ColorRef got = rgb(fast, 3, x, y);
                ASSERT_EQ(got, rgb(general, 4, x, y)) << c.what << " at " << x << "," << y;
                copied += got != Rgb(10, 200, 30);
            }
        EXPECT_EQ(copied > 0, c.xSrc < w) << c.what; // a source wholly off copies nothing
    }
}

} // namespace
