// Adding text strings, the TextStore layout, the full table and measuring with fonts.
#include "core/colour/aci_colour_table.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "recognition/text_strings/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks how a string travels from AddTextString into two places: a table entry in memory that
// holds offset, length, angle, colour and box, and a store file that receives the text followed by
// a 39-byte font record. ReadTextString goes the other way, from an entry back to text and font.
// The state in between is global: the table with its last index (-1 when empty), the current font
// record, and the paper and active colours. Set-up points the store into a temporary directory of
// the fixture, so file lengths and offsets are known.
class TextStringsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    }
    // The reference points into the live table, so a test that compares an entry before and after
    // a call has to copy it first.
    static const TextStringRecord& Entry(int i) {
        return TextStrings.TextStringTable[static_cast<size_t>(i)];
    }
    static bool HaveFonts() { return !platform::text::FindFontFile("Arial", 400, false).empty(); }

    morvanta::test::TempDir dir;
};

TEST_F(TextStringsTest, StringsGoToTheStoreWithTheirFontRecord) {
    // Four bytes already in the file show that the store is appended to, not truncated: the first
    // string starts at offset 4.
    morvanta::test::WriteFileText(ApplicationDefaults.OcrTextFilePath, "old!");
    ASSERT_EQ(AddTextString("AB", 20, 5, 50, 90), 0);
    ASSERT_EQ(AddTextString("", 20, 5, 80, -45), 0);
    EXPECT_EQ(TextStrings.TextStringLast, 1);
    EXPECT_EQ(Entry(0).StoreOffset, 4);
    EXPECT_EQ(Entry(0).Length, 2);
    // Angles are kept in tenths of a degree with the sign reversed: 90 becomes -900 and -45
    // becomes 450.
    EXPECT_EQ(Entry(0).Angle, -900);
    EXPECT_EQ(Entry(1).Angle, 450);
    EXPECT_EQ(Entry(1).Length, 0);
    // The second entry begins after the old content, the two letters and the first font record, at
    // 45. An empty string still gets an entry and a font record of its own.
    EXPECT_EQ(Entry(1).StoreOffset, 4 + 2 + 39);
    EXPECT_EQ(Entry(0).Mark, 1);

    const auto bytes = morvanta::test::ReadFileBytes(ApplicationDefaults.OcrTextFilePath);
    ASSERT_EQ(bytes.size(), 4u + 2 + 39 + 39);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 6), "AB");
    // The face name fills 31 bytes, here 5 letters and 26 blanks. The weight therefore starts at
    // byte 6 + 31 = 37, and 0x90 + 256 * 0x01 gives 400.
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 37), "Arial" + std::string(26, ' '));
    EXPECT_EQ(bytes[37], 0x90); // 400, little-endian
    EXPECT_EQ(bytes[38], 0x01);
    EXPECT_EQ(bytes[44], 1); // character set

    std::string text;
    TextFontRecord font;
    ASSERT_TRUE(ReadTextString(0, &text, &font));
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(font.FaceName, "Arial");
    EXPECT_EQ(font.Weight, 400);
}

TEST_F(TextStringsTest, LongFaceNamesAreCutAndColoursFollowTheActiveColour) {
    TextStrings.RecognisedTextFont.FaceName = std::string(40, 'F');
    PixelAccess.ActiveColorIndex = 7;
    TextStringOptions.AciColourMode = 1;
    ASSERT_EQ(AddTextString("x", 10, 0, 10, 0), 0);
    // The cut is made in the shared font record itself and not just in the file, so later strings
    // see the short name too.
    EXPECT_EQ(TextStrings.RecognisedTextFont.FaceName.size(), 31u);
    EXPECT_EQ(morvanta::test::ReadFileBytes(ApplicationDefaults.OcrTextFilePath).size(), 1u + 39);
    // CAD's colour 7 is the paper's contrast colour and stays 7, so that a drawing written back
    // says 7 again: black on white paper, white on black.
    EXPECT_EQ(PixelAccess.ActiveColorIndex, 7);
    EXPECT_EQ(Entry(0).ColourIndex, 7);
    EXPECT_EQ(Entry(0).Red, 0);
    EXPECT_EQ(Entry(0).Blue, 0);
    PixelAccess.PaperColor = platform::gdi::Rgb(20, 20, 40);
    ASSERT_EQ(AddTextString("y", 10, 0, 10, 0), 0);
    // The paper is white again before the checks, yet entry 1 still reads 255: an entry's colour
    // is settled when the string is added.
    PixelAccess.PaperColor = platform::gdi::Rgb(255, 255, 255);
    EXPECT_EQ(Entry(1).ColourIndex, 7);
    EXPECT_EQ(Entry(1).Red, 255);
    EXPECT_EQ(Entry(1).Green, 255);
}

TEST_F(TextStringsTest, AFullTableTakesNoMoreStrings) {
    // A full table is not reported as an error: the call returns 0 and leaves the last index and
    // the last entry alone. The null text further down also meets a full table, so its result
    // holds for that state only.
    TextStrings.TextStringLast = kTextStringLastMax;
    const TextStringRecord before = Entry(kTextStringLastMax);
    EXPECT_EQ(AddTextString("more", 10, 0, 0, 0), 0);
    EXPECT_EQ(TextStrings.TextStringLast, kTextStringLastMax);
    EXPECT_EQ(Entry(kTextStringLastMax), before);
    EXPECT_EQ(AddTextString(nullptr, 10, 0, 0, 0), 0);
}

TEST_F(TextStringsTest, AStoreThatCannotBeOpenedLeavesTheTable) {
    // The directory is never created, so the store cannot be opened. The last index has to stay at
    // -1, or an entry would point to text that was never written.
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "missing/OCRTEMP.TXT";
    EXPECT_EQ(AddTextString("x", 10, 0, 0, 0), -1);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "OCR Temp File Error");
}

TEST_F(TextStringsTest, ResettingTheWorkFileEmptiesTheTableButKeepsTheStore) {
    ASSERT_EQ(AddTextString("AB", 20, 5, 50, 0), 0);
    VectorStore = {};
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    EXPECT_TRUE(std::filesystem::exists(ApplicationDefaults.OcrTextFilePath));
    CloseVectorWorkFile(true);
}

TEST_F(TextStringsTest, AStoreRemovedWithItsDrawingStartsAfreshForTheNextText) {
    ASSERT_EQ(AddTextString("AB", 20, 5, 50, 0), 0);
    ASSERT_TRUE(TextStrings.TextStoreFile) << "the store stays open between strings";
    RemoveTextStore();
    // Emptied by hand so that the next string lands in entry 0, where its offset can be checked.
    TextStrings.TextStringLast = -1;
    EXPECT_FALSE(std::filesystem::exists(TextStorePath()));
    ASSERT_EQ(AddTextString("C", 20, 5, 50, 0), 0);
    EXPECT_EQ(Entry(0).StoreOffset, 0);
    // One letter and its font record make 40 bytes; appended to the old store they would have made
    // 2 + 39 + 40 = 81.
    EXPECT_EQ(morvanta::test::ReadFileBytes(TextStorePath()).size(), 1u + 39);
    std::string text;
    TextFontRecord font;
    ASSERT_TRUE(ReadTextString(0, &text, &font));
    EXPECT_EQ(text, "C");
}

TEST_F(TextStringsTest, MeasuringWithTheStringsFonts) {
    // Starting from ones proves that the call writes zeros for an empty table. This part needs no
    // font, so it runs before the skip.
    double box[4] = {1, 1, 1, 1};
    MeasureTextStrings(box, {}, 0, 0, 0);
    EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 0.0);
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";

    ASSERT_EQ(AddTextString("Hello", 40, 100, 200, 0), 0);
    const TextStringRecord upright = Entry(0);
    EXPECT_EQ(upright.BoxLeft, 100);
    EXPECT_EQ(upright.BoxBottom, 200);
    EXPECT_LT(upright.BoxTop, 200 - 30);
    EXPECT_GT(upright.BoxRight, 100 + 60);

    TextStrings.RecognisedTextFont.Italic = 1;
    ASSERT_EQ(AddTextString("Hello", 40, 100, 200, 0), 0);
    TextStrings.RecognisedTextFont.Italic = 0;
    EXPECT_GT(Entry(1).BoxRight, upright.BoxRight);

    // A tiny string is measured at 40 pixels and scaled back.
    ASSERT_EQ(AddTextString("Hello", 0.4, 0, 10, 0), 0);
    // Going from 40 down to 0.4 divides by 100, so the limit of 2.0 allows a measured width of 200
    // pixels.
    EXPECT_LE(Entry(2).BoxRight, 2.0);

    // Turned by 90 degrees the covered box is tall and narrow.
    ASSERT_EQ(AddTextString("Hello", 40, 100, 200, -90), 0);
    MeasureTextStrings(box, {}, 3, 3, 1);
    EXPECT_GT(box[3] - box[1], 2 * (box[2] - box[0]));
    // Over a range only the last string's box is given.
    MeasureTextStrings(box, {}, 0, 1, 0);
    EXPECT_EQ(box[2], Entry(1).BoxRight);

    // Wholly at negative coordinates the maxima stay 0.
    ASSERT_EQ(AddTextString("Hello", 40, -500, -300, 0), 0);
    // A right or bottom edge of 0 is therefore not the real edge of such a string.
    EXPECT_EQ(Entry(4).BoxRight, 0);
    EXPECT_EQ(Entry(4).BoxBottom, 0);
}

} // namespace
