// Character data files beside the raster.
#include "core/raster/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/ui/message_box.h"
#include "recognition/ocr/state.h"
#include "recognition/training/character_data.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using morvanta::test::ReadFileBytes;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using ::testing::HasSubstr;

// Checks that the table of recognised objects survives a trip through its data file, whose name is
// derived from the raster's. SaveCharacterData writes the global seeds, character records and
// boxes up to RasterObjectLast and keeps the previous file under the .old name; LoadCharacterData
// reads them back or refuses the file and leaves the table alone. Both depend on the open flags
// and the raster file name, so the tests set these before calling them.
class CharacterDataTest : public morvanta::test::CleanStateTest {
  protected:
    // Each value depends on the index, so an entry read from the wrong place shows up. For i = 1
    // the seed is (11, 21), the character 'B' and the box {1, 2, 8, 13}. Entries above last keep
    // what they held; only RasterObjectLast says how many count.
    void FillObjects(int last) {
        for (int i = 0; i <= last; ++i) {
            Ocr.ObjectSeed[i] = {10 + i, 20 + i, static_cast<int16_t>(-3 + i), 0x00a0b0c0u + i};
            CharacterRecord& c = Ocr.Characters[i];
            c.Char = static_cast<uint8_t>('A' + i);
            c.Confidence = 90;
            c.Class = 1;
            c.WordState = 2;
            c.OrderKey = 1000 * i;
            c.Angle = 900;
            c.Height = 31.5 + i;
            c.SpaceWidth = 7;
            c.BaseLine = 300 + i;
            c.TextArea = 4;
            Ocr.ObjectBox[i] = {i, 2 * i, 3 * i + 5, 4 * i + 9};
        }
        TextStrings.RasterObjectLast = last;
    }
};

TEST_F(CharacterDataTest, NamesDropTheExtensionOfTheFileNameOnly) {
    // Only the last dot after the last separator starts an extension: plan.rev.tif loses just
    // .tif, and the dot in the directory sc.ans is left alone. Both kinds of slash count as
    // separators.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\scans\\plan.rev.tif", "C:\\scans\\plan.rev_OCRCharData.dat"},
        {"/scans/plan", "/scans/plan_OCRCharData.dat"},
        {"/sc.ans/plan", "/sc.ans/plan_OCRCharData.dat"},
    };
    for (const auto& [raster, dat] : cases) EXPECT_EQ(CharacterDataPath(raster), dat);
    EXPECT_EQ(CharacterDataOldPath("/a/b.tif"), "/a/b_OCRCharData.old");
}

TEST_F(CharacterDataTest, SavedTableLoadsBackAndTheEarlierFileBecomesOld) {
    TempDir dir;
    Shell.RasterOpen = 1;
    Shell.VectorOpen = 1;
    RasterDocumentNames.RasterFileName = dir / "plan.rev.tif";
    FillObjects(2);
    ASSERT_EQ(SaveCharacterData(), 0);
    const auto first = ReadFileBytes(dir / "plan.rev_OCRCharData.dat");
    // A 4-byte last index comes first, then 72 bytes per object: 16 for the seed, 40 for the
    // character record and 16 for the box. Three objects give 220 bytes.
    ASSERT_EQ(first.size(), 4u + 3 * 72);
    EXPECT_FALSE(std::filesystem::exists(dir / "plan.rev_OCRCharData.old"));
    // Entry 1 starts at 4 + 72: seed x, then the character record at +16, the box at +56.
    int32_t x = 0, left = 0;
    std::memcpy(&x, &first[4 + 72], 4);
    std::memcpy(&left, &first[4 + 72 + 56], 4);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(first[4 + 72 + 16], 'B');

    FillObjects(4);
    ASSERT_EQ(SaveCharacterData(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "plan.rev_OCRCharData.old"), first);

    // Clearing the records makes sure that the values checked below come from the file. It also
    // clears the flags and the raster name, which is why they are set again.
    ResetAllRecords();
    Shell.RasterOpen = 1;
    Shell.VectorOpen = 1;
    RasterDocumentNames.RasterFileName = dir / "plan.rev.tif";
    ASSERT_EQ(LoadCharacterData(0), 0);
    EXPECT_EQ(TextStrings.RasterObjectLast, 4);
    EXPECT_EQ(Ocr.Characters[3].Char, 'D');
    EXPECT_EQ(Ocr.Characters[3].Height, 34.5);
    // The seed's colour index runs from -3 upwards, so entry 3 holds -3 + 3 = 0 and the entries
    // before it are negative.
    EXPECT_EQ(Ocr.ObjectSeed[3].ColourIndex, 0);
    EXPECT_EQ(Ocr.ObjectSeed[4].Colour, 0x00a0b0c4u);
    EXPECT_EQ(Ocr.ObjectBox[4].bottom, 25);
    // Encoding the loaded table again compares the complete contents with the file, including
    // fields not checked one by one.
    EXPECT_EQ(EncodeCharacterData(4), ReadFileBytes(dir / "plan.rev_OCRCharData.dat"));
}

TEST_F(CharacterDataTest, NothingIsSavedWithoutARasterOrWithOneObject) {
    TempDir dir;
    RasterDocumentNames.RasterFileName = dir / "p.tif";
    FillObjects(3);
    EXPECT_EQ(SaveCharacterData(), -1); // no raster open
    Shell.RasterOpen = 1;
    // A last index of 0 means one object, which is too few to save. Entries 1 to 3 are still
    // filled from before, so it is the index that decides.
    FillObjects(0);
    EXPECT_EQ(SaveCharacterData(), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "p_OCRCharData.dat"));
}

TEST_F(CharacterDataTest, DamagedFilesAreRefusedAndTheTableStays) {
    TempDir dir;
    Shell.RasterOpen = 1;
    Shell.VectorOpen = 1;
    RasterDocumentNames.RasterFileName = dir / "p.tif";
    FillObjects(1);
    const auto good = EncodeCharacterData(1);
    // Changes only the last index and leaves the length at 4 + 2 * 72 = 148 bytes. A last index of
    // 2 would need 220 bytes, so header and length disagree.
    auto withLast = [&](int32_t last) {
        auto b = good;
        std::memcpy(b.data(), &last, 4);
        return b;
    };
    auto nan = good;
    const double n = std::numeric_limits<double>::quiet_NaN();
    // Puts a NaN 8 bytes into the first character record. Length and index stay right, so the file
    // can only be refused by looking at the values.
    std::memcpy(&nan[4 + 16 + 8], &n, 8);
    const std::vector<uint8_t> cases[] = {withLast(31999), withLast(-1), withLast(2), withLast(0),
                                          std::vector<uint8_t>(good.begin(), good.end() - 1), nan, {1, 0}};
    for (const auto& bytes : cases) {
        // Four live objects, against two in the file, make it visible if a refused load had
        // already changed the table.
        FillObjects(3);
        WriteFileBytes(dir / "p_OCRCharData.dat", bytes);
        // Without this the messages of earlier cases would add up and the count of one below would
        // fail.
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(LoadCharacterData(0), -1);
        EXPECT_EQ(TextStrings.RasterObjectLast, 3);
        EXPECT_EQ(Ocr.Characters[2].Char, 'C');
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Training Set File Error");
        EXPECT_THAT(platform::ui::MessageBoxLog()[0].text, HasSubstr("damaged"));
    }
}

} // namespace
