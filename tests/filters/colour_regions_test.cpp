// Small colour region merging and contour cleaning: four noisy regions merged back to four, the
// vote rules (no target, the black border, ties, the marker colour), the size rule for thin regions
// and the contour passes.
#include "filter_fixture.h"

#include "filters/colour_regions.h"
#include "filters/state.h"

#include <map>
#include <random>
#include <tuple>

namespace {

using morvanta::test::FilterRasterTest;
using platform::gdi::RgbQuad;

struct Rgb {
    uint8_t r, g, b;
    uint32_t Key() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
};

class ColourRegions : public FilterRasterTest {
  protected:
    void SetPalette(const std::vector<Rgb>& colours) {
        for (auto& q : palette_)
            q = RgbQuad{255, 255, 255, 0};
        counts_.fill(0);
        for (size_t i = 0; i < colours.size(); ++i)
            palette_[i] = RgbQuad{colours[i].b, colours[i].g, colours[i].r, 0};
        RecountPalette(int(colours.size()));
    }
    // The pixel counts of the first n entries, from the raster.
    void RecountPalette(int n) {
        counts_.fill(0);
        for (int y = 0; y < ImageHeight(); ++y)
            for (int x = 0; x < ImageWidth(); ++x)
                for (int e = 0; e < n; ++e)
                    if (Key(x, y) == QuadKey(palette_[size_t(e)])) {
                        ++counts_[size_t(e)];
                        break;
                    }
        // An entry nobody uses still takes part while the test says so.
        for (int e = 0; e < n; ++e)
            if (counts_[size_t(e)] == 0) counts_[size_t(e)] = 1;
    }
    static uint32_t QuadKey(const RgbQuad& q) {
        return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
    }
    static int ImageWidth() { return WorkingRaster.BitMapInfo.bmiHeader.biWidth; }
    static int ImageHeight() { return int(RasterHeight()); }
    static uint32_t Key(int x, int y) {
        const uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    static void Put(int x, int y, Rgb c) { Fill24(x, y, x, y, c.r, c.g, c.b); }
    static void Box(int l, int t, int r, int b, Rgb c) { Fill24(l, t, r, b, c.r, c.g, c.b); }
    int Merge(int size, double largest = 0.0) {
        return RemoveSmallColourRegions({}, palette_.data(), counts_.data(), size, largest);
    }
    // The 8-connected regions of the image less its outermost pixels: colour and area of each.
    static std::vector<std::pair<uint32_t, int>> Regions() {
        const int w = ImageWidth(), h = ImageHeight();
        std::vector<int> seen(size_t(w) * h, 0);
        std::vector<std::pair<uint32_t, int>> out;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                if (seen[size_t(y) * w + x]) continue;
                const uint32_t k = Key(x, y);
                int area = 0;
                std::vector<std::pair<int, int>> stack{{x, y}};
                seen[size_t(y) * w + x] = 1;
                while (!stack.empty()) {
                    const auto [px, py] = stack.back();
                    stack.pop_back();
                    ++area;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = px + dx, ny = py + dy;
                            if (nx < 1 || ny < 1 || nx > w - 2 || ny > h - 2) continue;
                            if (seen[size_t(ny) * w + nx] || Key(nx, ny) != k) continue;
                            seen[size_t(ny) * w + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                }
                out.push_back({k, area});
            }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::array<RgbQuad, 256> palette_{};
    std::array<uint32_t, 256> counts_{};
};

constexpr Rgb Red{200, 30, 30}, Green{30, 180, 40}, Blue{30, 40, 200}, Yellow{230, 220, 40};
constexpr Rgb Black{0, 0, 0}, White{255, 255, 255};

TEST_F(ColourRegions, FourNoisyRegionsAreMergedBackToFourWithTheirAreas) {
    Make(62, 52, 24);
    Box(0, 0, 30, 25, Red);
    Box(31, 0, 61, 25, Green);
    Box(0, 26, 30, 51, Blue);
    Box(31, 26, 61, 51, Yellow);
    SetPalette({Black, Red, Green, Blue, Yellow, White});
    // Specks of the other colours: single pixels, pairs and 3 x 3 blots, none on the outer pixels
    // or touching a quadrant border.
    std::mt19937 random(26);
    const Rgb colours[4] = {Red, Green, Blue, Yellow};
    int specks = 0;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx)
            for (int n = 0; n < 6; ++n) {
                const int x = 3 + qx * 31 + int(random() % 22), y = 3 + qy * 26 + int(random() % 17);
                const Rgb c = colours[(qy * 2 + qx + 1 + n % 3) % 4];
                const int side = n % 3 == 2 ? 3 : 1;
                Box(x, y, x + side - 1, y + (n % 3 == 1 ? 1 : side - 1), c);
                ++specks;
            }
    RecountPalette(6);
    ASSERT_GT(Regions().size(), 4u);
    for (const int size : {1, 3})
        EXPECT_GT(Merge(size), 0);
    const std::vector<std::pair<uint32_t, int>> expected{
        {Blue.Key(), 30 * 25}, {Green.Key(), 30 * 25}, {Red.Key(), 30 * 25}, {Yellow.Key(), 30 * 25}};
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Regions(), sorted);
    // The counts follow the pixels: every quadrant's colour holds its quadrant again.
    for (int e = 1; e <= 4; ++e)
        EXPECT_EQ(counts_[size_t(e)], uint32_t(31 * 26)) << e;
}

TEST_F(ColourRegions, VotesDecideTheTargetOrLeaveTheRegion) {
    // A grey pixel at the centre of eight rays of six pixels (too large to merge themselves); each
    // ray's colour is one of its neighbours, in the order up-left, up, up-right, right, down-right,
    // down, down-left, left.
    struct Case {
        const char* what;
        std::vector<Rgb> rays;
        Rgb expected;
    };
    const Rgb Grey{128, 128, 128}, Dark{60, 60, 60}, Light{196, 196, 196};
    const std::vector<Case> cases{
        {"eight different colours: no entry has two votes",
         {Red, Green, Blue, Yellow, Black, White, Dark, Light},
         Grey},
        {"equal distances: the lower entry wins", {Light, Light, Dark, Dark, Light, Light, Dark, Dark}, Dark},
        {"the nearer colour wins over the one with more votes",
         {Light, Light, Black, Black, Black, Black, Black, Black},
         Light},
    };
    const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(15, 15, 24);
        Box(0, 0, 14, 14, Rgb{250, 250, 250});
        Put(7, 7, Grey);
        for (int n = 0; n < 8; ++n)
            for (int k = 1; k <= 6; ++k)
                Put(7 + k * dx[n], 7 + k * dy[n], c.rays[size_t(n)]);
        SetPalette({Black, Dark, Light, Red, Green, Blue, Yellow, Grey, White, Rgb{250, 250, 250}});
        Merge(1);
        EXPECT_EQ(Key(7, 7), c.expected.Key());
        EXPECT_EQ(Key(7, 1), c.rays[1].Key()); // the rays stay
    }
}

TEST_F(ColourRegions, TheOneImageBorderCountsAsBlackAndTheMarkerColourNeverMoves) {
    Make(8, 8, 24);
    Box(0, 0, 7, 7, White);
    Put(1, 1, Red); // five of its neighbours are on the outermost pixels: black
    const Rgb Marker{254, 254, 254};
    Put(5, 5, Marker);
    SetPalette({Black, Red, Marker, White});
    Merge(1);
    EXPECT_EQ(Key(1, 1), Black.Key());
    EXPECT_EQ(Key(5, 5), Marker.Key());
    EXPECT_EQ(counts_[2], 0u); // the marker entry takes no part
    // A lone region beside the marker colour is never given it.
    Make(8, 8, 24);
    Box(0, 0, 7, 7, Marker);
    Put(4, 4, Red);
    SetPalette({Black, Red, Marker, White});
    Merge(1);
    EXPECT_EQ(Key(4, 4), Red.Key());
}

TEST_F(ColourRegions, AThinRegionIsKeptOnlyWhenLongerThanFourTimesTheSize) {
    for (const auto& [length, merged] : {std::pair{12, true}, std::pair{13, false}}) {
        SCOPED_TRACE(length);
        Make(20, 6, 24);
        Box(0, 0, 19, 5, White);
        Box(3, 2, 3 + length - 1, 2, Red);
        SetPalette({Black, Red, White});
        Merge(3);
        EXPECT_EQ(Key(5, 2), merged ? White.Key() : Red.Key());
    }
}

TEST_F(ColourRegions, ARegionThatGrewPastTheSizeIsLeftAlone) {
    // A 2 x 2 red speck in a 3 x 3 green block on white: the speck (size 2) merges into green first,
    // then the green block, grown to 3 x 3 and 9 pixels, no longer fits size 2.
    Make(12, 12, 24);
    Box(0, 0, 11, 11, White);
    Box(4, 4, 6, 5, Green);
    Box(4, 6, 4, 6, Green);
    Box(5, 6, 6, 6, Red);
    SetPalette({Black, Red, Green, White});
    EXPECT_EQ(Merge(2), 2);
    EXPECT_EQ(Key(5, 6), Green.Key());
    EXPECT_EQ(Key(4, 4), Green.Key());
}

TEST_F(ColourRegions, AnIndexedRasterMergesByIndex) {
    Make(10, 10, 8); // grey table: index i is (i, i, i)
    Fill(0, 0, 9, 9, 200);
    Fill(4, 4, 4, 4, 20);
    Fill(6, 6, 7, 6, 90);
    std::array<RgbQuad, 256> table{};
    std::array<uint32_t, 256> counts{};
    for (const int i : {20, 90, 200}) {
        table[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        counts[size_t(i)] = 1;
    }
    EXPECT_EQ(RemoveSmallColourRegions({}, table.data(), counts.data(), 2, 0.0), 2);
    EXPECT_EQ(Index(4, 4), 200);
    EXPECT_EQ(Index(7, 6), 200);
    EXPECT_EQ(counts[200], 1u + 3u);
}

TEST_F(ColourRegions, ContourCleaningRemovesOnePixelLinesAndKeepsTwoPixelLines) {
    // Without contour pixels nothing changes.
    Make(20, 20, 24);
    Box(0, 0, 19, 19, White);
    Box(0, 0, 9, 19, Blue);
    auto before = Pixels();
    EXPECT_EQ(CleanContours({}), 0);
    EXPECT_EQ(Pixels(), before);
    // A line one pixel wide goes in the first pass; one two pixels wide stays.
    Box(0, 0, 19, 19, White);
    Box(2, 6, 17, 6, Red);
    Box(2, 12, 17, 13, Green);
    EXPECT_EQ(CleanContours({}), 0);
    for (int x = 2; x <= 17; ++x) {
        EXPECT_EQ(Key(x, 6), White.Key()) << x;
        if (x >= 4 && x <= 15) {
            EXPECT_EQ(Key(x, 12), Green.Key()) << x;
            EXPECT_EQ(Key(x, 13), Green.Key()) << x;
        }
    }
    EXPECT_EQ(ColourDistanceRgb(255, 0, 10, 0, 0, 0), 255 * 255 + 100);
}

} // namespace
