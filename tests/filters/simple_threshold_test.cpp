// The simple threshold on its grey copy (levels, the last row and column, the drawing colour, a
// rectangle past the image) and the near-white merge of a colour table.
#include "filter_fixture.h"

#include "core/settings/state.h"
#include "filters/simple_threshold.h"
#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "raster_edit/state.h"

namespace {

using morvanta::test::FilterRasterTest;
using platform::gdi::RgbQuad;

class SimpleThreshold : public FilterRasterTest {
  protected:
    // An 8-bit grey raster whose pixel (x, y) has grey (x * 16 + y) & 255.
    static void MakeRamp() {
        Make(16, 6, 8);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 16; ++x)
                PutRasterPixel(x, y, (x * 16 + y) & 255, WorkingRaster.RasterBits);
    }
};

TEST_F(SimpleThreshold, PixelsBelowTheLevelAreDrawnUpToTheLastRowAndColumn) {
    // The grey weights add up to 0.9999, so a grey entry v > 0 reads as level v - 1.
    struct Case {
        int level;
        int drawn; // pixels drawn of the ramp
    };
    for (const Case& c : {Case{1, 2}, Case{128, 8 * 6 + 1}, Case{255, 16 * 6}, Case{0, 0}}) {
        SCOPED_TRACE(c.level);
        MakeRamp();
        ApplicationDefaults.SimpleThresholdLevel = c.level;
        ASSERT_EQ(BuildGreyBuffer({}), 0);
        EXPECT_EQ(ThresholdGreyBuffer({}, 0, 0, 15, 5), 5);
        int drawn = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 16; ++x) {
                const int index = Index(x, y);
                EXPECT_TRUE(index == 0 || index == 255) << x << "," << y;
                drawn += index == 0 ? 1 : 0;
            }
        EXPECT_EQ(drawn, c.drawn);
    }
    // The last column and row are drawn too.
    MakeRamp();
    Fill(15, 5, 15, 5, 3);
    ApplicationDefaults.SimpleThresholdLevel = 10;
    ASSERT_EQ(BuildGreyBuffer({}), 0);
    (void)ThresholdGreyBuffer({}, 0, 0, 15, 5);
    EXPECT_EQ(Index(15, 5), 0);
}

TEST_F(SimpleThreshold, DrawsInTheDrawingColourAndOnlyInsideTheImage) {
    // A plain 24-bit raster with the custom colour: ink in the current colour.
    Make(10, 8, 24);
    Fill24(2, 2, 4, 4, 20, 20, 20);
    ApplicationDefaults.SimpleThresholdLevel = 100;
    ASSERT_EQ(BuildGreyBuffer({}), 0);
    Colour.DrawColorIndex = TrueColorIndex;
    Colour.CurrentColour = platform::gdi::Rgb(10, 200, 30);
    EXPECT_EQ(ThresholdGreyBuffer({}, -5, -5, 40, 40), 40);
    EXPECT_EQ(ColourAt(3, 3), platform::gdi::Rgb(10, 200, 30));
    EXPECT_EQ(ColourAt(7, 7), platform::gdi::Rgb(255, 255, 255));
    // An 8-bit raster with a drawing index writes that index.
    Make(10, 8, 8);
    Fill(1, 1, 2, 2, 0);
    ASSERT_EQ(BuildGreyBuffer({}), 0);
    Colour.DrawColorIndex = 5;
    (void)ThresholdGreyBuffer({}, 0, 0, 9, 7);
    EXPECT_EQ(Index(1, 1), 5);
    EXPECT_EQ(Index(5, 5), 255);
    // An empty rectangle, or a grey copy of another raster, changes nothing.
    Fill(1, 1, 2, 2, 0);
    const auto before = Pixels();
    EXPECT_EQ(ThresholdGreyBuffer({}, 0, 5, 9, 4), -1);
    Make(12, 8, 8);
    const auto other = Pixels();
    EXPECT_EQ(ThresholdGreyBuffer({}, 0, 0, 11, 7), -1);
    EXPECT_EQ(Pixels(), other);
    (void)before;
}

// An 8-bit raster whose table has only 16 entries (a 4-bit scan widened): the paper the threshold
// lays down is the table's white entry, never index 255 past the table's end.
TEST_F(SimpleThreshold, ThePaperIsAnEntryOfAShortTable) {
    Make(16, 4, 8);
    auto& info = WorkingRaster.BitMapInfo;
    info.bmiColors.assign(16, RgbQuad{});
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = uint8_t(i == 9 ? 255 : i * 12); // white at 9, not at the end
        info.bmiColors[size_t(i)] = RgbQuad{v, v, v, 0};
    }
    info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 16;
    for (int x = 0; x < 16; ++x) Fill(x, 0, x, 3, x);
    ApplicationDefaults.SimpleThresholdLevel = 100;
    ASSERT_EQ(BuildGreyBuffer({}), 0);
    (void)ThresholdGreyBuffer({}, 0, 0, 15, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const int index = Index(x, y);
            ASSERT_LT(index, 16) << x << "," << y;
            EXPECT_EQ(index, x * 12 < 100 && x != 9 ? 0 : 9) << x << "," << y;
        }
}

TEST_F(SimpleThreshold, NearWhiteColoursMoveToTheLastEntryAndTheTableKeepsItsColours) {
    Make(8, 4, 8);
    auto& info = WorkingRaster.BitMapInfo;
    std::vector<RgbQuad> table(256, RgbQuad{0, 0, 0, 0});
    table[1] = RgbQuad{240, 240, 240, 0}; // every channel at least 230: goes
    table[2] = RgbQuad{250, 229, 250, 0}; // green below 230: stays
    table[3] = RgbQuad{230, 230, 230, 0}; // exactly 230: goes
    table[4] = RgbQuad{255, 255, 255, 0};
    info.bmiColors = table;
    info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 5;
    for (int x = 0; x < 8; ++x)
        Fill(x, 0, x, 3, x % 5);
    EXPECT_EQ(ForceNearWhiteToPaper(10), 1);
    EXPECT_EQ(Index(1, 0), 4);
    EXPECT_EQ(Index(2, 0), 2);
    EXPECT_EQ(Index(3, 0), 4);
    EXPECT_EQ(Index(0, 0), 0);
    EXPECT_EQ(info.bmiColors[1].rgbRed, 240);
    EXPECT_EQ(info.bmiColors[3].rgbGreen, 230);
    EXPECT_EQ(ColourTableSnapshot.Entries[2][1], 229);
    // Nothing near white: nothing moves.
    const auto settled = Pixels();
    EXPECT_EQ(ForceNearWhiteToPaper(0), 0);
    EXPECT_EQ(Pixels(), settled);
    // A plain 24-bit raster has no table to change.
    Make(4, 4, 24);
    const auto plain = Pixels();
    EXPECT_EQ(ForceNearWhiteToPaper(10), -1);
    EXPECT_EQ(Pixels(), plain);
}

} // namespace
