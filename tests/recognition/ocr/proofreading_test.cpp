// Proof-reading's changes to the text table: the strings visited, the words of a string, the case
// of a suggestion, a string turned about its ink box, a changed text in the store with its undo
// step, and a deletion that takes the characters in the string's box with it.
#include "recognition/ocr/proofreading.h"

#include "core/vector_store/pending_undo_store.h"
#include "recognition/text_strings/text_strings.h"
#include "tests/recognition/ocr/ocr_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

class ProofreadingTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ApplicationDefaults.OcrTextFilePath = (dir.Path() / "OCRTEMP.TXT").string();
        TextStrings.TextStringLast = -1;
    }
    // A string added through the store, with its ink box.
    static int Add(const std::string& text, double x, double y, TextInkBox ink) {
        EXPECT_EQ(AddTextString(text.c_str(), 30, x, y, 0), 0);
        const int i = TextStrings.TextStringLast;
        TextStrings.TextInkBoxTable[size_t(i)] = ink;
        return i;
    }
    morvanta::test::TempDir dir;
};

TEST_F(ProofreadingTest, OnlyStringsWithTextWhoseInkMeetsTheViewAreVisited) {
    const int inside = Add("DOOR", 100, 130, {100, 100, 180, 130});
    const int overEdge = Add("WALL", 950, 130, {950, 100, 1100, 130}); // meets the view at its edge
    (void)Add("STAIR", 2000, 130, {2000, 100, 2100, 130});             // beyond it
    (void)Add("NOBOX", 100, 300, {0, 0, 0, 0});                         // never had an ink box
    const int deleted = Add("PLAN", 100, 400, {100, 370, 180, 400});
    TextStrings.TextStringTable[size_t(deleted)].Length *= -1;
    EXPECT_EQ(ProofreadStrings({0, 0, 999, 999}), (std::vector<int>{inside, overEdge}));
}

TEST_F(ProofreadingTest, WordsAreRunsWithoutSpacesAndSuggestionsTakeTheWordsCase) {
    const std::vector<WordSpan> words = SplitWords("  DOOR  12.5 x");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].first, 2);
    EXPECT_EQ(words[0].last, 5);
    EXPECT_EQ(words[1].first, 8);
    EXPECT_EQ(words[1].last, 11);
    EXPECT_EQ(words[2].first, 13);
    EXPECT_EQ(words[2].last, 13);
    EXPECT_EQ(SplitWords(std::string(300, 'a') + " b").size(), 2u);
    std::string many;
    for (int i = 0; i < 200; ++i) many += "w ";
    EXPECT_EQ(SplitWords(many).size(), kProofreadWordLimit);

    const std::pair<std::string, std::string> cases[] = {
        {"HOUSE", "HORSE"}, {"House", "Horse"}, {"house", "horse"}, {"HOuse", "Horse"}, {"HOUse", "HORSE"}};
    for (const auto& [word, expected] : cases) EXPECT_EQ(MatchWordCase(word, "horse"), expected) << word;
}

TEST_F(ProofreadingTest, TurningAStringMovesItsOriginRoundTheInkBox) {
    struct Case {
        double angle;
        int direction;
        double x, y;
    };
    // Ink box 100..180 x 100..130; the origin starts 4 below the ink bottom at angle 0.
    const Case cases[] = {{2700, 90, 96, 100}, {1800, 180, 180, 96}, {900, 270, 184, 130}, {0, 0, 100, 134}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TextStrings.TextStringLast = -1;
        const int i = Add("DOOR", 100, 134, {100, 100, 180, 130});
        TurnTextString(i, c.angle);
        const TextStringRecord& s = TextStrings.TextStringTable[size_t(i)];
        EXPECT_EQ(s.Angle, c.angle);
        EXPECT_EQ(ReadingDirectionOf(s.Angle), c.direction);
        EXPECT_EQ(s.BoxLeft, c.x);
        EXPECT_EQ(s.OriginY, c.y);
    }
}

// Strings read from drawings keep the file's angle, which may lie far outside one turn.
TEST_F(ProofreadingTest, AnyAngleReadsInOneOfTheFourDirections) {
    const std::pair<double, int> cases[] = {{0, 0},      {900, 270},  {-900, 90},  {4500, 270},
                                            {-7200, 0},  {2700.4, 90}, {1e301, -1}, {-1e301, -1},
                                            {std::numeric_limits<double>::infinity(), 0},
                                            {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& [angle, direction] : cases) {
        SCOPED_TRACE(angle);
        const int r = ReadingDirectionOf(angle);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 360);
        if (direction >= 0) EXPECT_EQ(r, direction);
    }
}

TEST_F(ProofreadingTest, AChangedTextGoesToTheStoreWithItsUndoStep) {
    (void)Add("ROOM", 10, 40, {10, 10, 80, 40});
    const int i = Add("D0OR", 100, 130, {100, 100, 180, 130});
    const TextStringRecord before = TextStrings.TextStringTable[size_t(i)];
    std::string text;
    TextFontRecord font;
    ASSERT_TRUE(ReadTextString(i, &text, &font));
    font.FaceName = "DejaVu Sans";
    font.Weight = 700;
    ASSERT_TRUE(ChangeTextStringText({}, i, "DOORS", font));
    const TextStringRecord& after = TextStrings.TextStringTable[size_t(i)];
    EXPECT_EQ(after.Length, 5);
    EXPECT_GT(after.StoreOffset, before.StoreOffset);
    EXPECT_EQ(after.Angle, before.Angle);
    EXPECT_EQ(after.Height, before.Height);
    EXPECT_EQ(after.OriginY, before.OriginY);
    TextFontRecord read;
    ASSERT_TRUE(ReadTextString(i, &text, &read));
    EXPECT_EQ(text, "DOORS");
    EXPECT_EQ(read.FaceName, "DejaVu Sans");
    EXPECT_EQ(read.Weight, 700);
    ASSERT_TRUE(ReadTextString(0, &text, &read)); // the other string is untouched
    EXPECT_EQ(text, "ROOM");
    EXPECT_EQ(PendingUndoStore.TextEntryCount, 1);
    EXPECT_EQ(PendingUndoStore.TextEntryIndexes[0], i);
    EXPECT_EQ(PendingUndoStore.TextEntries[0], before);

    // A store that cannot be written leaves the string as it was.
    const TextStringRecord kept = after;
    ApplicationDefaults.OcrTextFilePath = (dir.Path() / "missing" / "OCRTEMP.TXT").string();
    EXPECT_FALSE(ChangeTextStringText({}, i, "DOOR", font));
    EXPECT_EQ(TextStrings.TextStringTable[size_t(i)], kept);
}

TEST_F(ProofreadingTest, ADeletedStringTakesItsCharactersAndCanBeUndone) {
    const int i = Add("AB", 100, 130, {100, 100, 180, 130});
    TextStrings.RasterObjectLast = -1;
    for (const int x : {100, 150, 300}) { // two characters in the string's box, one beyond it
        const int k = ++TextStrings.RasterObjectLast;
        Ocr.ObjectBox[size_t(k)] = {x, 100, x + 20, 130};
        Ocr.Characters[size_t(k)] = {};
        Ocr.Characters[size_t(k)].Class = kClassUpper;
        Ocr.Characters[size_t(k)].OrderKey = k;
    }
    DeleteTextStringWithUndo({}, i);
    EXPECT_EQ(TextStrings.TextStringTable[size_t(i)].Length, -2);
    EXPECT_EQ(PendingUndoStore.TextIndexCount, 1);
    EXPECT_EQ(PendingUndoStore.TextIndexes[0], i);
    EXPECT_EQ(TextStrings.RasterObjectLast, 0);
    EXPECT_EQ(Ocr.ObjectBox[0].left, 300);
    EXPECT_TRUE(ProofreadStrings({0, 0, 999, 999}).empty());
}

} // namespace
