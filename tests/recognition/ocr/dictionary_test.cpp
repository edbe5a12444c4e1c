// The word list: bounded reading refused whole when damaged, look-up, suggestions, adding a word.
#include "recognition/ocr/dictionary.h"

#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class DictionaryTest : public morvanta::test::CleanStateTest {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir.Path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    morvanta::test::TempDir dir;
};

TEST_F(DictionaryTest, ReadsTheWordsInLowerCasePassingOverStarredTokens) {
    std::vector<std::string> words;
    ASSERT_EQ(ReadWordList(Write("a.smh", "Door\nwindow  STAIR\r\n***header*** plan\n"), &words), WordListFault::None);
    EXPECT_EQ(words, (std::vector<std::string>{"door", "window", "stair", "plan"}));
}

TEST_F(DictionaryTest, ADamagedListIsRefusedWhole) {
    struct Row {
        std::string bytes;
        WordListFault fault;
    } rows[] = {
        {std::string("door\0window\n", 12), WordListFault::NotText},
        {"door\x01 window\n", WordListFault::NotText},
        {"door " + std::string(300, 'x') + "\n", WordListFault::WordTooLong},
        {std::string(kWordListMaxBytes + 1, 'a'), WordListFault::TooLarge},
    };
    for (const Row& r : rows) {
        std::vector<std::string> words{"kept?"};
        EXPECT_EQ(ReadWordList(Write("bad.smh", r.bytes), &words), r.fault);
        EXPECT_TRUE(words.empty());
    }
    std::vector<std::string> words;
    EXPECT_EQ(ReadWordList((dir.Path() / "missing.smh").string(), &words), WordListFault::CannotOpen);
}

TEST_F(DictionaryTest, LookUpAllowsPluralsAndAFinalStop) {
    const std::vector<std::string> list{"door", "stairs", "plan"};
    struct Row {
        const char* word;
        bool found;
    } rows[] = {
        {"door", true}, {"Doors", true}, {"Door.", true}, {"DOOR;", true}, {"stair", true},
        {"stairs", true}, {"dor", false}, {"windows", false}, {"plans,", true}, {"flan", false},
    };
    for (const Row& r : rows) EXPECT_EQ(LookUpWord(list, r.word), r.found) << r.word;
}

TEST_F(DictionaryTest, EveryListedWordIsFoundAsItStandsWhereverItStands) {
    // A listed word with its own stop, after words that make the look-up drop the stop.
    const std::vector<std::string> list{"beam", "wall", "etc.", "no.", "dims"};
    for (const std::string& w : list) EXPECT_TRUE(LookUpWord(list, w)) << w;
    EXPECT_TRUE(LookUpWord(list, "ETC."));
    EXPECT_TRUE(LookUpWord(list, "Beam,"));
}

TEST_F(DictionaryTest, SuggestionsScoreInOrderHitsAndSkipUnknownCharacters) {
    const std::vector<std::string> list{"door", "floor", "window", "dormer", "plan", "elevation"};
    // Three in-order hits and one miss make "door" a suggestion; "dormer" matches by position
    // with no miss and is the better one.
    const Suggestions dor = SuggestWords(list, "dor");
    EXPECT_NE(std::find(dor.words.begin(), dor.words.end(), "door"), dor.words.end());
    EXPECT_EQ(dor.best, "dormer");
    EXPECT_EQ(SuggestWords({"door", "floor"}, "dor").best, "door");
    // An unrecognised character and a digit match nothing and are passed over.
    EXPECT_EQ(SuggestWords(list, "wi?d0w").best, "window");
    EXPECT_TRUE(SuggestWords(list, "xyzzy").words.empty());
    // Suggestions come sorted.
    EXPECT_TRUE(std::is_sorted(dor.words.begin(), dor.words.end()));
}

TEST_F(DictionaryTest, AddingAWordDropsItsFinalStopAndKeepsTheList) {
    const std::string path = Write("user.smh", "door\n");
    ASSERT_TRUE(AddWordToList(path, "Plan,"));
    std::vector<std::string> words;
    ASSERT_EQ(ReadWordList(path, &words), WordListFault::None);
    EXPECT_EQ(words, (std::vector<std::string>{"door", "plan"}));
    // A folder that does not exist: nothing is written anywhere.
    EXPECT_FALSE(AddWordToList((dir.Path() / "no" / "list.smh").string(), "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no"));
}

// The shipped word list is made from our own words and reads cleanly.
TEST_F(DictionaryTest, TheShippedWordListReads) {
    std::vector<std::string> words;
    ASSERT_EQ(ReadWordList((morvanta::test::SourceDir() / "data" / kDefaultWordListName).string(), &words),
              WordListFault::None);
    EXPECT_GT(words.size(), 300u);
    EXPECT_TRUE(LookUpWord(words, "Doors"));
    EXPECT_TRUE(LookUpWord(words, "ELEVATION"));
}

} // namespace
