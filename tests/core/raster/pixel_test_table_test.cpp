// The table form of the pixel test against TestRasterPixel itself: the answer and the index and
// colour left behind, for every pixel value of every layout under each ink rule.
#include "core/raster/pixel_test_table.h"

#include "core/raster/working_raster.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

using platform::gdi::DcHandle;
using platform::gdi::Rgb;

namespace {

// Holds PixelTestTable to the results of TestRasterPixel, one ink rule at a time. Each rule shapes
// a raster, its colour count and table, the paper colour and the active index; the rows are filled
// with byte patterns and each pixel is then tested both ways. The answer must agree, and so must
// the index and colour left in PixelAccess. The table is built last, once everything it depends on
// is in place.
struct InkRule {
    const char* name;
    uint16_t bits;
    uint16_t palette;
    int active;       // ActiveColorIndex
    int64_t clrUsed;  // biClrUsed, -1 as the raster has it
    int tableEntries; // the colour table cut to this many entries, -1 as it is
    bool blackPaper;
};

// The count of 300 claims more colours than the 256 entries present, and the table cut to 16
// leaves pixel values from 16 up without an entry.
const InkRule kRules[] = {
    {"1-bit, every colour but paper", 1, PaletteKindAutoCad, -1, -1, -1, false},
    {"1-bit, index 0", 1, PaletteKindAutoCad, 0, -1, -1, false},
    {"1-bit, index 1", 1, PaletteKindAutoCad, 1, -1, -1, false},
    {"1-bit, black paper", 1, PaletteKindGreyScale, -1, -1, -1, true},
    {"1-bit, no colour count", 1, PaletteKindGreyScale, -1, 0, -1, false},
    {"8-bit grey, every colour but paper", 8, PaletteKindGreyScale, -1, -1, -1, false},
    {"8-bit grey, index 77", 8, PaletteKindGreyScale, 77, -1, -1, false},
    {"8-bit grey, black paper", 8, PaletteKindGreyScale, -1, -1, -1, true},
    {"8-bit, no colour count", 8, PaletteKindAutoCad, -1, 0, -1, false},
    {"8-bit, count past the table", 8, PaletteKindAutoCad, -1, 300, -1, false},
    {"8-bit, short table", 8, PaletteKindAutoCad, -1, 16, 16, false},
    {"8-bit, true colour index", 8, PaletteKindAutoCad, 999, -1, -1, false},
    {"4-bit", 4, PaletteKindGreyScale, -1, -1, -1, false},
    {"24-bit", 24, PaletteKindGreyScale, -1, -1, -1, false},
};

// GoogleTest finds this overload through the namespace of InkRule and prints the rule's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const InkRule& rule, std::ostream* os) {
    *os << rule.name;
}

class PixelTestTableTest : public morvanta::test::CleanStateTest,
                           public ::testing::WithParamInterface<InkRule> {};

TEST_P(PixelTestTableTest, AnswersAndLeavesWhatTestRasterPixelDoes) {
    const InkRule& rule = GetParam();
    NewRasterRequest.PaletteKind = rule.palette;
    // Wide enough for every byte value along a row, and a second row with its values reversed.
    ASSERT_EQ(CreateBlankRaster(DcHandle{}, 2048, 2, rule.bits, 0), 0);
    auto& info = WorkingRaster.BitMapInfo;
    // These overrides come after CreateBlankRaster, which fills in its own count and table. Zero
    // is a real setting, so only a negative value means unchanged.
    if (rule.clrUsed >= 0) info.bmiHeader.biClrUsed = uint32_t(rule.clrUsed);
    if (rule.tableEntries >= 0) info.bmiColors.resize(size_t(rule.tableEntries));
    PixelAccess.ActiveColorIndex = rule.active;
    if (rule.blackPaper) PixelAccess.PaperColor = Rgb(0, 0, 0);
    uint8_t* bits = WorkingRaster.RasterBits;
    const int64_t stride = WorkingRaster.RasterStride;
    // At 1 bit a row of 2048 pixels is 256 bytes, just enough for each byte value to occur once;
    // deeper rows repeat the pattern.
    for (int64_t i = 0; i < stride; ++i) {
        bits[i] = uint8_t(i);
        bits[stride + i] = uint8_t(255 - i);
    }

    PixelAccess.LastTestedIndex = -7;
    PixelAccess.LastTestedColor = 7;
    const PixelTestTable table;
    EXPECT_EQ(PixelAccess.LastTestedIndex, -7);
    EXPECT_EQ(PixelAccess.LastTestedColor, 7u);
    EXPECT_EQ(table.OneBit(), rule.bits == 1);

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2048; ++x) {
            const int want = TestRasterPixel(x, y, bits);
            const int wantIndex = PixelAccess.LastTestedIndex;
            const platform::gdi::ColorRef wantColour = PixelAccess.LastTestedColor;
            // Both values are reset between the two calls, so what TestRasterPixel left cannot
            // pass for something the table wrote.
            PixelAccess.LastTestedIndex = -7;
            PixelAccess.LastTestedColor = 7;
            ASSERT_EQ(table.Test(x, y, bits), want) << x << "," << y;
            ASSERT_EQ(PixelAccess.LastTestedIndex, wantIndex) << x << "," << y;
            ASSERT_EQ(PixelAccess.LastTestedColor, wantColour) << x << "," << y;
        }
}

// GoogleTest allows letters, digits and underscores in these names, and they must be unique:
// "1-bit, index 0" becomes 1_bit__index_0.
INSTANTIATE_TEST_SUITE_P(Rules, PixelTestTableTest, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<InkRule>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

} // namespace
