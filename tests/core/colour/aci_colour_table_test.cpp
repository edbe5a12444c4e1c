// The ACI palette values, the nearest-colour lookups and the palette sort and grey test.
#include "core/colour/aci_colour_table.h"
#include "core/colour/palette_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using platform::gdi::RgbQuad;

namespace {

// The ACI rule recomputed independently in double precision from the hue wheel.
std::array<int, 3> RuleColour(int i) {
    // Integer division groups the indices in tens, each ten one hue 15 degrees on from the last:
    // 10 to 19 give 0, 130 gives (13 - 1) * 15 = 180, and 240 to 249 give 345. Only indices 10 to
    // 249 suit this formula.
    const double hue = (i / 10 - 1) * 15.0;
    // The last digit picks the shade within a hue. Digits pair up on one brightness factor; the
    // even one of a pair is the pure hue, the odd one is mixed halfway to white.
    const int c = i % 10;
    const double sector = hue / 60.0;
    // The whole part selects which 60 degree ramp applies and the fraction is the position along
    // it. Index 20 has hue 15, so the sector is 0 and f is 0.25: full red with a quarter green.
    const int s = static_cast<int>(sector);
    const double f = sector - s;
    double rgb[3];
    switch (s) {
    case 0:
        rgb[0] = 1, rgb[1] = f, rgb[2] = 0;
        break;
    case 1:
        rgb[0] = 1 - f, rgb[1] = 1, rgb[2] = 0;
        break;
    case 2:
        rgb[0] = 0, rgb[1] = 1, rgb[2] = f;
        break;
    case 3:
        rgb[0] = 0, rgb[1] = 1 - f, rgb[2] = 1;
        break;
    case 4:
        rgb[0] = f, rgb[1] = 0, rgb[2] = 1;
        break;
    // Sector 5, hues 300 to 345, where red stays full and blue falls.
    default:
        rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - f;
        break;
    }
    const double factors[10] = {1.0, 1.0, 0.8, 0.8, 0.6, 0.6, 0.5, 0.5, 0.3, 0.3};
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) {
        // Worked for index 247: hue 345 gives f = 0.75 and rgb = (1, 0, 0.25). Digit 7 is odd with
        // factor 0.5, so the components are 1 * 127.5, 0.5 * 127.5 and 0.625 * 127.5, which floor
        // to 127, 63 and 79.
        const double v = (c % 2 ? (1.0 + rgb[k]) / 2.0 : rgb[k]) * factors[c] * 255.0;
        // The small addend keeps a product that should be whole, such as 0.6 * 255 = 153, from
        // flooring to one less when double rounding leaves it just under.
        out[k] = static_cast<int>(std::floor(v + 1e-9));
    }
    return out;
}

} // namespace

TEST(AciColourTable, FixedEntriesExamplesAndGreys) {
    const int fixed[10][3] = {{0, 0, 0},   {255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},
                              {0, 0, 255}, {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(AciColourTable[i][k], fixed[i][k]) << i;
    // Literal values, so that an error shared by the table and RuleColour would still show. They
    // cover all ten shades of the first hue and a few entries further round the wheel.
    const struct {
        int index, r, g, b;
    } examples[] = {{10, 255, 0, 0},    {11, 255, 127, 127}, {12, 204, 0, 0},  {13, 204, 102, 102},
                    {14, 153, 0, 0},    {15, 153, 76, 76},   {16, 127, 0, 0},  {17, 127, 63, 63},
                    {18, 76, 0, 0},     {19, 76, 38, 38},    {20, 255, 63, 0}, {21, 255, 159, 127},
                    {130, 0, 255, 255}, {247, 127, 63, 79}};
    for (const auto& e : examples) {
        EXPECT_EQ(AciColourTable[e.index][0], e.r) << e.index;
        EXPECT_EQ(AciColourTable[e.index][1], e.g) << e.index;
        EXPECT_EQ(AciColourTable[e.index][2], e.b) << e.index;
    }
    // The last six entries are greys outside the hue rule, so they are listed instead of computed.
    const int greys[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(AciColourTable[250 + i][k], greys[i]);
}

TEST(AciColourTable, HueColumnsFollowTheRule) {
    // Starts at 10 and stops before 250 because the fixed colours and the closing greys do not
    // follow the formula.
    for (int i = 10; i < 250; ++i) {
        const auto expected = RuleColour(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(AciColourTable[i][k], expected[k]) << "entry " << i << " component " << k;
    }
}

TEST(FindNearestAciColour, EveryEntryFindsItselfOrItsFirstDuplicate) {
    for (int i = 0; i < 256; ++i) {
        // Some colours occur twice in the table, for instance 10 repeats 1 and 255 repeats 7. The
        // lookup must then give the lowest index, so the expected answer is the first equal entry
        // and not always i.
        int first = i;
        for (int j = 0; j < i; ++j)
            if (AciColourTable[j][0] == AciColourTable[i][0] &&
                AciColourTable[j][1] == AciColourTable[i][1] &&
                AciColourTable[j][2] == AciColourTable[i][2]) {
                first = j;
                break;
            }
        EXPECT_EQ(FindNearestAciColour(AciColourTable[i][0], AciColourTable[i][1], AciColourTable[i][2]),
                  first)
            << i;
    }
    EXPECT_EQ(FindNearestAciColour(255, 0, 0), 1);     // not 10
    EXPECT_EQ(FindNearestAciColour(255, 255, 255), 7); // not 255
    EXPECT_EQ(FindNearestAciColour(0, 255, 255), 4);   // not 130
}

TEST(FindNearestAciColour, OffColoursTakeTheLeastSquaredDistance) {
    // One colour has components outside 0 to 255; the lookup must measure its distance like any
    // other and not clamp or reject it.
    const int off[][3] = {{1, 1, 1},     {250, 5, 5},   {100, 100, 100}, {130, 130, 130}, {200, 10, 10},
                          {12, 200, 90}, {70, 40, 200}, {254, 254, 253}, {-5, 300, 0},    {33, 66, 99}};
    for (const auto& c : off) {
        int best = 0;
        // A negative distance means no candidate yet, so entry 0 is always taken first.
        long bestD = -1;
        for (int i = 0; i < 256; ++i) {
            const long dr = c[0] - AciColourTable[i][0], dg = c[1] - AciColourTable[i][1],
                       db = c[2] - AciColourTable[i][2];
            const long d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the earlier entry on a tie, the same rule the lookup has
            // to follow.
            if (bestD < 0 || d < bestD) bestD = d, best = i;
        }
        EXPECT_EQ(FindNearestAciColour(c[0], c[1], c[2]), best) << c[0] << "," << c[1] << "," << c[2];
    }
    // Equally near unequal entries: the lower index wins.
    const int16_t table[256][3] = {{10, 0, 0}, {0, 0, 0}, {20, 0, 0}};
    // 15 lies 5 away from both 10 and 20, so entries 0 and 2 tie at 25. The entries not listed are
    // zero-filled and lie at 225.
    EXPECT_EQ(FindNearestTableColour(15, 0, 0, table), 0);
    EXPECT_EQ(FindNearestTableColour(5, 0, 0, table), 0); // entry 1 ties entry 0 at 25: 0 wins
}

TEST(SortPaletteByHsl, LightnessHueAndSaturationKeys) {
    RgbQuad palette[6];
    const uint8_t greys[6] = {200, 0, 255, 50, 128, 90};
    int values[6];
    for (int i = 0; i < 6; ++i) {
        // The reserved byte records the starting slot, which shows later whether the sort moved it
        // along with the colour.
        palette[i] = RgbQuad{greys[i], greys[i], greys[i], static_cast<uint8_t>(i)};
        values[i] = greys[i];
    }
    // Key 0 sorts by lightness. The values array must be permuted together with the colours.
    SortPaletteByHsl(palette, values, 6, 0);
    const uint8_t sorted[6] = {0, 50, 90, 128, 200, 255};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(palette[i].rgbRed, sorted[i]);
        EXPECT_EQ(values[i], sorted[i]);
        EXPECT_EQ(palette[i].rgbReserved, i); // reserved bytes stay in place
    }
    // Hue: blue (240) after green (120) after a grey (0).
    RgbQuad hues[3] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {90, 90, 90, 0}};
    // The values start as positions, so after the sort they read as the permutation that was
    // applied. The quads are written blue first, so {255, 0, 0, 0} is blue.
    int hv[3] = {0, 1, 2};
    SortPaletteByHsl(hues, hv, 3, 1);
    EXPECT_EQ(hv[0], 2);
    EXPECT_EQ(hv[1], 1);
    EXPECT_EQ(hv[2], 0);
    // Saturation: grey first, pure colour last.
    RgbQuad sats[3] = {{0, 0, 255, 0}, {100, 100, 100, 0}, {90, 90, 150, 0}};
    int sv[3] = {0, 1, 2};
    // Key 7 sorts by saturation here. {90, 90, 150, 0} is a dull red and belongs between the grey
    // and the pure red.
    SortPaletteByHsl(sats, sv, 3, 7);
    EXPECT_EQ(sv[0], 1);
    EXPECT_EQ(sv[1], 2);
    EXPECT_EQ(sv[2], 0);
}

TEST(IsGreyPalette, GreyColourAndEmptyTables) {
    // The first entry has a nonzero reserved byte, which must not count against its being grey.
    RgbQuad table[3] = {{0, 0, 0, 9}, {77, 77, 77, 0}, {255, 255, 255, 0}};
    EXPECT_EQ(IsGreyPalette(table, 3), 1);
    EXPECT_EQ(IsGreyPalette(table, 0), 1);
    // A difference of one in a single channel is enough to make the table not grey.
    table[1].rgbGreen = 78;
    EXPECT_EQ(IsGreyPalette(table, 3), 0);
    // Only the first count entries are examined, so the altered entry 1 does not matter here.
    EXPECT_EQ(IsGreyPalette(table, 1), 1);
}

TEST(SortPaletteByHsl, FullRandomTableEndsInLightnessOrderWithItsValues) {
    RgbQuad palette[256];
    int values[256];
    // A fixed seed and wrapping unsigned arithmetic give the same table on every run, so a failure
    // can be repeated.
    uint32_t seed = 99;
    for (int i = 0; i < 256; ++i) {
        seed = seed * 1664525u + 1013904223u;
        palette[i] = RgbQuad{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 0};
        // Each value packs its own colour, so a value separated from its colour by the sort is
        // detected below.
        values[i] = (palette[i].rgbRed << 16) | (palette[i].rgbGreen << 8) | palette[i].rgbBlue;
    }
    SortPaletteByHsl(palette, values, 256, 0);
    // Largest plus smallest component is twice the HSL lightness; leaving out the division keeps
    // the comparison in whole numbers.
    auto lightness = [](const RgbQuad& c) {
        return std::max({c.rgbRed, c.rgbGreen, c.rgbBlue}) + std::min({c.rgbRed, c.rgbGreen, c.rgbBlue});
    };
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(values[i], (palette[i].rgbRed << 16) | (palette[i].rgbGreen << 8) | palette[i].rgbBlue)
            << i;
        if (i > 0) {
            // Different colours can share a lightness, so neighbours may be equal; only a decrease
            // is an error.
            EXPECT_LE(lightness(palette[i - 1]), lightness(palette[i])) << i;
        }
    }
}
