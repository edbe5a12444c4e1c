// The octree quantiser and colour reduction on small rasters of known colours and on a photo-like image.
#include "colour_test_support.h"

#include "raster_edit/colour_reduction.h"
#include "raster_edit/octree_quantiser.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

// Pictures with known colours are reduced, and the palettes, the pixel counts and the recoloured
// pixels are checked. Some tests drive the octree directly: they set PixelAccess.ViewRect, then
// call InitOctree, AddImageToOctree, BuildOctreePalette and DeleteOctree in that order. Others go
// through ReduceColours, which changes WorkingRaster in place. For the error measurements
// PaintPhoto paints the raster and returns the colours it used, and MeanError later compares that
// list with whatever the raster holds by then. The noise comes from a generator with a fixed seed,
// so each run sees the same picture.
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The multiplication wraps modulo 2 to the power of 32. The top byte is taken because the low
    // bits of such a generator repeat after short periods.
    return state >> 24;
}

class QuantiserTest : public ColourTest {
  protected:
    std::vector<RgbQuad> PaintPhoto(int width, int height) {
        Make(width, height, 24);
        std::vector<RgbQuad> original;
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double u = double(x) / width, v = double(y) / height;
                int r = int(128 + 100 * std::sin(6.0 * u + 1.0) * std::cos(3.0 * v));
                int g = int(40 + 180 * v * (1.0 - 0.5 * u));
                int b = int(200 * (1.0 - u) * (0.5 + 0.5 * std::sin(9.0 * v)));
                // The remainder runs from 0 to 8, so the noise is -4 to 4. All three channels get
                // the same value, which changes the lightness and hardly the hue.
                const int noise = int(NextRandom(seed) % 9) - 4;
                r = std::clamp(r + noise, 0, 255), g = std::clamp(g + noise, 0, 255),
                b = std::clamp(b + noise, 0, 255);
                // The ink is a diagonal three pixels wide. It is set after the noise, so it is
                // exactly black and can be checked as such after the reduction.
                if (std::abs(x - y) < 2) r = g = b = 0; // ink
                Put24(x, y, uint8_t(r), uint8_t(g), uint8_t(b));
                // Colours are stored row by row from the top, the order that MeanError relies on
                // when it looks up y * width + x.
                original.push_back(Quad(uint8_t(r), uint8_t(g), uint8_t(b)));
            }
        return original;
    }
    static double MeanError(const std::vector<RgbQuad>& original, int width, int height) {
        double sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Get24 reads the raster as it is now, so this must run after the reduction and
                // before the raster is released. It also needs the pixels still at 24 bits.
                const RgbQuad a = original[size_t(y) * width + x], b = Get24(x, y);
                const double dr = a.rgbRed - b.rgbRed, dg = a.rgbGreen - b.rgbGreen,
                             db = a.rgbBlue - b.rgbBlue;
                sum += std::sqrt(dr * dr + dg * dg + db * db);
            }
        return sum / (double(width) * height);
    }
};

} // namespace

TEST_F(QuantiserTest, FewColoursKeepThemselvesPlusBlackAndWhiteByLightness) {
    Make(40, 10, 24);
    const RgbQuad colours[3] = {Quad(200, 30, 30), Quad(20, 160, 40), Quad(90, 90, 240)};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const RgbQuad& c = colours[(x / 10) % 3];
            // Each colour fills a band of 10 columns by 10 rows, 100 pixels. The last ten columns
            // are not painted and keep the white of the new raster.
            if (x < 30) Put24(x, y, c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
    // The right and bottom edges are inclusive, so 39 and 9 cover the full 40 by 10 pixels.
    PixelAccess.ViewRect = {0, 0, 39, 9};
    InitOctree(48, 8);
    ASSERT_EQ(AddImageToOctree(WorkingRaster.RasterBits), 1);
    RgbQuad palette[256];
    uint32_t counts[256];
    const int n = BuildOctreePalette(palette, counts, 16);
    DeleteOctree();
    ASSERT_EQ(n, 5); // three colours, white paper, appended black
    EXPECT_TRUE(Same(palette[0], Quad(0, 0, 0)));
    EXPECT_TRUE(Same(palette[4], Quad(255, 255, 255)));
    // Black and white carry a fixed count here and not their pixel counts: no pixel is black and
    // only 100 are white.
    EXPECT_EQ(counts[0], 32000u);
    EXPECT_EQ(counts[4], 32000u);
    std::set<uint32_t> seen;
    // The order of the three middle entries is not checked, only that each painted colour comes
    // through unaltered; hence the set of packed values.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(counts[i], 100u);
        seen.insert(palette[i].rgbRed << 16 | palette[i].rgbGreen << 8 | palette[i].rgbBlue);
    }
    for (const RgbQuad& c : colours)
        EXPECT_TRUE(seen.count(c.rgbRed << 16 | c.rgbGreen << 8 | c.rgbBlue));
    for (int i = 16; i < 256; ++i)
        EXPECT_TRUE(Same(palette[i], Quad(255, 255, 255)));
}

TEST_F(QuantiserTest, SmallLeavesAreDroppedAndBlackWhiteSurviveTwoColours) {
    Make(30, 10, 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            Put24(x, y, x < 10 ? 250 : 120, x < 10 ? 10 : 120, x < 10 ? 10 : 125);
    Put24(0, 0, 0, 0, 255); // a lone blue pixel: fewer than 100, dropped first
    ASSERT_EQ(ReduceColours(platform::gdi::DcHandle{}, 2, 1, 0, WorkingRaster.RasterBits), 0);
    EXPECT_TRUE(Same(Colour.QuantisedPalette[0], Quad(0, 0, 0)));
    EXPECT_TRUE(Same(Colour.QuantisedPalette[1], Quad(255, 255, 255)));
    // With two colours, black and white take both places although the picture contains neither, so
    // every pixel has to land on one of them.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            const RgbQuad c = Get24(x, y);
            EXPECT_TRUE(Same(c, Quad(0, 0, 0)) || Same(c, Quad(255, 255, 255)));
        }
}

TEST_F(QuantiserTest, TargetBelowOneStillEnds) {
    Make(8, 8, 24);
    PixelAccess.ViewRect = {0, 0, 7, 7};
    InitOctree(48, 8);
    ASSERT_EQ(AddImageToOctree(WorkingRaster.RasterBits), 1);
    RgbQuad palette[256];
    uint32_t counts[256];
    // A target of 0 cannot be reached, since one entry is left in the end. The merging must stop
    // there and not go on looking for a pair.
    EXPECT_EQ(BuildOctreePalette(palette, counts, 0), 1);
    DeleteOctree();
    // The raster is blank, so its only leaf is white; the other side of the merge is the black
    // that gets appended.
    EXPECT_TRUE(Same(palette[0], Quad(255, 255, 255))); // a merge with white is white
}

TEST_F(QuantiserTest, PhotoReducedTo16And256StaysWithinMeasuredError) {
    // Measured: 24.3 for 16 colours and 9.4 for 256 (mean RGB distance per pixel); leaves under
    // 100 pixels are dropped rather than merged, which costs this small picture some accuracy.
    const struct {
        int colours;
        double bound;
    } cases[] = {{16, 27.0}, {256, 11.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        const int w = 160, h = 120;
        const auto original = PaintPhoto(w, h);
        ASSERT_EQ(ReduceColours(platform::gdi::DcHandle{}, c.colours, 1, 1, WorkingRaster.RasterBits), 0);
        EXPECT_EQ(WorkingRaster.ColorTable24, 1);
        // The table has 256 entries even when 16 colours were asked for, which is also why the
        // title reads \"(256)\" in both cases.
        ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 256u);
        EXPECT_EQ(Colour.TitleColourText, "(256)");
        std::set<uint32_t> table;
        for (int i = 0; i < c.colours; ++i)
            table.insert(Entry(i).rgbRed << 16 | Entry(i).rgbGreen << 8 | Entry(i).rgbBlue);
        // The set drops duplicates, so it may be smaller than the number of colours but never
        // larger.
        EXPECT_LE(table.size(), size_t(c.colours));
        EXPECT_TRUE(Same(Entry(0), Quad(0, 0, 0)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RgbQuad p = Get24(x, y);
                // Each pixel must have exactly a table colour: the reduction recolours the pixels
                // themselves and does not just attach a table.
                ASSERT_TRUE(table.count(p.rgbRed << 16 | p.rgbGreen << 8 | p.rgbBlue)) << x << "," << y;
            }
        // The ink line stays black.
        EXPECT_TRUE(Same(Get24(50, 50), Quad(0, 0, 0)));
        const double error = MeanError(original, w, h);
        RecordProperty("mean_error_" + std::to_string(c.colours), std::to_string(error));
        // The bounds lie a little above the measured values, so small numeric differences pass
        // while a real loss of quality fails.
        EXPECT_LT(error, c.bound);
        // The next round paints a new raster, so this one is released and the shared state reset
        // first.
        ReleaseRasterImageHandle();
        ResetAll();
    }
}

TEST_F(QuantiserTest, IndexedImageMapsThroughItsTableAndTiesGoHigh) {
    Make(4, 1, 8, {Quad(0, 0, 0), Quad(10, 0, 0), Quad(20, 0, 0), Quad(255, 255, 255)});
    PutIndex(0, 0, 0), PutIndex(1, 0, 1), PutIndex(2, 0, 2), PutIndex(3, 0, 3);
    // Palette: black, (20,0,0), white; (10,0,0) ties black and (20,0,0): the higher index wins.
    const RgbQuad palette[3] = {Quad(0, 0, 0), Quad(20, 0, 0), Quad(255, 255, 255)};
    EXPECT_EQ(MapImageToPalette(WorkingRaster.RasterBits, palette, 3), 0);
    EXPECT_EQ(Index(0, 0), 0);
    // The distance is 10 to either neighbour, and the later entry replaces an equally good earlier
    // one. Pixels that used the old entries 2 and 3 become 1 and 2, their places in the new
    // palette.
    EXPECT_EQ(Index(1, 0), 1);
    EXPECT_EQ(Index(2, 0), 1);
    EXPECT_EQ(Index(3, 0), 2);
}

TEST_F(QuantiserTest, EnsureBlackFirstWhiteLastInsertsOrOverwrites) {
    // Room in the table: black inserted before, white appended, pixel indices raised.
    Make(3, 1, 8, {Quad(100, 50, 50), Quad(60, 160, 60), Quad(90, 90, 200)});
    PutIndex(0, 0, 0), PutIndex(1, 0, 1), PutIndex(2, 0, 2);
    RgbQuad palette[256] = {Quad(100, 50, 50), Quad(60, 160, 60), Quad(90, 90, 200)};
    uint32_t counts[256] = {5, 6, 7};
    int count = 3;
    // The return value 1 says that the palette was changed. Three entries become five: the old
    // ones move up by one together with their counts, and the pixels are raised to match, so index
    // 2 becomes 3.
    EXPECT_EQ(EnsureBlackFirstWhiteLast(WorkingRaster.RasterBits, palette, counts, &count), 1);
    ASSERT_EQ(count, 5);
    EXPECT_TRUE(Same(palette[0], Quad(0, 0, 0)));
    EXPECT_TRUE(Same(palette[1], Quad(100, 50, 50)));
    EXPECT_TRUE(Same(palette[4], Quad(255, 255, 255)));
    EXPECT_EQ(counts[1], 5u);
    EXPECT_EQ(Index(0, 0), 1);
    EXPECT_EQ(Index(2, 0), 3);
    // A second call finds black and white in their places and returns 0, so calling it again does
    // not add further entries.
    EXPECT_EQ(EnsureBlackFirstWhiteLast(WorkingRaster.RasterBits, palette, counts, &count), 0);

    // A full table: the ends are overwritten, nothing moves.
    Colour.PaletteCapacity = 2;
    RgbQuad two[256] = {Quad(100, 50, 50), Quad(60, 160, 60)};
    int full = 2;
    EXPECT_EQ(EnsureBlackFirstWhiteLast(WorkingRaster.RasterBits, two, counts, &full), 1);
    EXPECT_EQ(full, 2);
    EXPECT_TRUE(Same(two[0], Quad(0, 0, 0)));
    EXPECT_TRUE(Same(two[1], Quad(255, 255, 255)));
}

TEST_F(QuantiserTest, ReduceToTargetPaletteOnFourBits) {
    Make(4, 2, 4, {Quad(0, 0, 0), Quad(250, 5, 5), Quad(5, 5, 250), Quad(255, 255, 255)});
    PutIndex(0, 0, 1), PutIndex(1, 0, 2), PutIndex(2, 0, 3), PutIndex(3, 1, 0);
    // The rows are in the order red, green, blue, unlike the blue-first layout of RgbQuad.
    const int16_t target[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            Colour.TargetPalette[i][k] = target[i][k];
    // With 0 as the third argument the new table is Colour.TargetPalette and not one built from
    // the picture. Each old colour goes to its nearest target, so 250, 5, 5 becomes 255, 0, 0.
    ASSERT_EQ(ReduceColours(platform::gdi::DcHandle{}, 4, 0, 1, WorkingRaster.RasterBits), 0);
    EXPECT_TRUE(Same(Entry(1), Quad(255, 0, 0)));
    EXPECT_TRUE(Same(Entry(2), Quad(0, 0, 255)));
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 4u);
    EXPECT_EQ(Index(0, 0), 1);
    EXPECT_EQ(Index(1, 0), 2);
    EXPECT_EQ(Index(2, 0), 3);
    EXPECT_EQ(Index(3, 1), 0);
    // The DIB section keeps its own copy of the table, and drawing uses that one, so it has to
    // change along with BitMapInfo.
    const platform::gdi::BitmapInfoBlock* section = platform::gdi::GetDibInfo(WorkingRaster.RasterImageHandle);
    ASSERT_NE(section, nullptr);
    ASSERT_GE(section->bmiColors.size(), 4u);
    EXPECT_TRUE(Same(section->bmiColors[1], Quad(255, 0, 0)));
}

TEST_F(QuantiserTest, LargeLeafSumsDoNotWrap) {
    // 4200 x 4100 white pixels: 255 x 17.2 million exceeds 32 bits. A depth-0 tree keeps one leaf.
    Make(4200, 4100, 1);
    PixelAccess.ViewRect = {0, 0, 4199, 4099};
    InitOctree(48, 0);
    ASSERT_EQ(AddImageToOctree(WorkingRaster.RasterBits), 1);
    ASSERT_NE(ColourOctree.Root, nullptr);
    EXPECT_EQ(ColourOctree.Root->PixelCount, 4200u * 4100u);
    RgbQuad palette[256];
    uint32_t counts[256];
    const int n = BuildOctreePalette(palette, counts, 16);
    DeleteOctree();
    ASSERT_EQ(n, 2); // the white leaf and the appended black
    // A channel sum is 255 * 17220000 = 4391100000. Kept in 32 bits it would wrap to 96132704, and
    // the average would come out as 5 and not 255.
    EXPECT_TRUE(Same(palette[1], Quad(255, 255, 255)));
}

TEST_F(QuantiserTest, FullTreeWithoutBlackOrWhiteMergesDownTo256) {
    // More than 256 well-filled colours and neither black nor white: 256 leaves plus the two
    // appended entries must merge back to 256.
    const int w = 320, h = 100;
    Make(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = x; // 320 colours, 100 pixels each
            // The red step c % 16 and the green step c / 16 together identify c, so all 320
            // colours differ. Red ends at 215, green at 210 and blue at 220, which keeps white
            // out, and no channel falls below 20, which keeps black out. Column 17 gives 33, 30,
            // 160.
            Put24(x, y, uint8_t(20 + (c % 16) * 13), uint8_t(20 + (c / 16) * 10),
                  uint8_t(100 + (c % 7) * 20));
        }
    ASSERT_EQ(ReduceColours(platform::gdi::DcHandle{}, 256, 1, 1, WorkingRaster.RasterBits), 0);
    int live = 0;
    for (int i = 0; i < 256; ++i)
        live += Colour.QuantisedCounts[i] != 0;
    EXPECT_LE(live, 256);
    EXPECT_TRUE(Same(Colour.QuantisedPalette[0], Quad(0, 0, 0)));
    // White is looked for in the whole palette, as the test does not demand a particular place for
    // it.
    bool white = false;
    for (int i = 0; i < 256; ++i)
        white = white || Same(Colour.QuantisedPalette[i], Quad(255, 255, 255));
    EXPECT_TRUE(white);
}

TEST_F(QuantiserTest, ErrorComparableToImageMagick) {
    // The comparison needs an external program, so without it the test is skipped and not failed.
    if (!morvanta::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const int w = 160, h = 120;
    const auto original = PaintPhoto(w, h);
    morvanta::test::TempDir dir;
    std::vector<unsigned char> ppm;
    const std::string head = "P6\n160 120\n255\n";
    ppm.assign(head.begin(), head.end());
    for (const RgbQuad& c : original)
        ppm.insert(ppm.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
    morvanta::test::WriteFileBytes(dir / "photo.ppm", ppm);
    // The option +dither switches dithering off. Dithering would raise the distance per pixel, and
    // this measure would then not compare the choice of colours.
    ASSERT_EQ(
        morvanta::test::RunTool({"convert", dir / "photo.ppm", "+dither", "-colors", "16", dir / "im16.ppm"}),
        0);
    const auto theirs = morvanta::test::ReadFileBytes(dir / "im16.ppm");
    // The same size means that the result has a header of the same length, which the offset
    // head.size() below depends on.
    ASSERT_EQ(theirs.size(), ppm.size());
    double theirError = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        const unsigned char* p = theirs.data() + head.size() + 3 * i;
        const double dr = original[i].rgbRed - p[0], dg = original[i].rgbGreen - p[1],
                     db = original[i].rgbBlue - p[2];
        theirError += std::sqrt(dr * dr + dg * dg + db * db);
    }
    theirError /= double(w) * h;
    // The raster still holds the painted photo, since the external tool worked on a file, so both
    // reductions start from the same pixels.
    ASSERT_EQ(ReduceColours(platform::gdi::DcHandle{}, 16, 1, 1, WorkingRaster.RasterBits), 0);
    const double ourError = MeanError(original, w, h);
    RecordProperty("ours", std::to_string(ourError));
    RecordProperty("imagemagick", std::to_string(theirError));
    std::printf("mean error, 16 colours: ours %.2f, ImageMagick %.2f\n", ourError, theirError);
    // Measured: ours 24.4, ImageMagick without dithering 26.7.
    EXPECT_LT(ourError, 1.5 * theirError);
}
