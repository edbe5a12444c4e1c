// Context correction over hand-laid words: case, the look-alike letters and digits, marks.
#include "recognition/ocr/context.h"
#include "recognition/ocr/recognition.h"

#include "tests/recognition/ocr/ocr_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

class ContextTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        vectorize_test::MakeRaster(600, 120);
    }
    // One object per character from x = 20 on: capitals, digits and ascenders 28 high from y = 10,
    // x-height letters 20 high, "I", "l" and "1" 6 wide; '.' a 4 x 4 dot at the foot ('*' 3 x 4),
    // ',' 3 x 8 hanging below the foot, '-' a flat bar at mid-height, '_' a flat bar under the line.
    void Lay(const std::string& word) {
        int x = 20;
        int n = 0;
        for (char ch : word) {
            ObjectBoxRecord b{x, 10, x + 19, 37};
            if (std::strchr("Il1", ch)) b.right = x + 5;
            if (std::strchr("aceimnorsuvwxz", ch)) b.top = 18;
            if (ch == '.') b = {x, 34, x + 3, 37};
            if (ch == '*') b = {x, 34, x + 2, 37}, ch = '.'; // a dot a pixel higher than wide
            if (ch == ',') b = {x, 33, x + 2, 40};           // hanging three below the foot
            if (ch == ':') {
                Put(n++, {x, 20, x + 3, 23}, '.');
                b = {x, 34, x + 3, 37}, ch = '.';
            }
            if (ch == '-') b = {x, 24, x + 11, 24};
            if (ch == '_') b = {x, 41, x + 11, 41};
            Put(n++, b, uint8_t(ch));
            x = b.right + 6;
        }
        Ocr.FirstRunObject = 0;
        TextStrings.RasterObjectLast = n - 1;
    }
    void Put(int i, const ObjectBoxRecord& b, uint8_t ch) {
        Ocr.ObjectBox[size_t(i)] = b;
        Ocr.ObjectSeed[size_t(i)] = {b.left, b.top, 0, 0};
        CharacterRecord c;
        c.Char = ch, c.Confidence = 90, c.Class = ClassOfCharacter(ch), c.TextArea = 1, c.OrderKey = i;
        Ocr.Characters[size_t(i)] = c;
        Ocr.Order[size_t(i)] = i;
    }
    std::string Corrected() {
        const int last = TextStrings.RasterObjectLast;
        CorrectCharactersByContext({}, 0, last);
        std::string out;
        for (int p = 0; p <= last; ++p) {
            const CharacterRecord& c = Ocr.Characters[size_t(Ocr.Order[size_t(p)])];
            if (c.Class != kClassNone) out += char(c.Char);
        }
        return out;
    }
};

TEST_F(ContextTest, LettersAndDigitsThatLookAlikeFollowTheirNeighbours) {
    struct Row {
        const char* read;
        const char* expected;
    } rows[] = {
        {"D0OR", "DOOR"},   // a zero among capitals is the letter O
        {"B0X", "BOX"},
        {"SECTI0N", "SECTION"}, // ...also after an I, which stays a letter
        {"I05", "105"},         // a zero after a lone capital is a digit and makes it a one
        {"1O4", "104"},     // the letter O between digits is a zero
        {"2O", "20"},
        {"2l5", "215"},     // an l between digits is a one
        {"3I7", "317"},
        {"LlMlT", "LIMIT"}, // capitals read as l in an upper-case word
        {"heIIo", "hello"}, // l read as capitals in a lower-case word
    };
    for (const Row& r : rows) {
        ResetAllState();
        SetUp();
        Lay(r.read);
        EXPECT_EQ(Corrected(), r.expected) << r.read;
    }
}

TEST_F(ContextTest, WithTheWordRulesOffNoCorrectionIsMadeInsideWords) {
    ApplicationDefaults.OcrContextRules = 0;
    Lay("D0OR");
    EXPECT_EQ(Corrected(), "D0OR");
}

TEST_F(ContextTest, MarksBecomePunctuation) {
    struct Row {
        const char* laid;
        const char* expected;
    } rows[] = {
        {"A:", "A:"},  // two dots stacked
        {"A-B", "A-B"}, // a flat bar at mid-height
        {"A_", "A_"},   // a flat bar under the line
        {"12*5", "12.5"}, // a full stop higher than wide, standing on the line
        {"12,5", "12,5"}, // a comma hangs below it
    };
    for (const Row& r : rows) {
        ResetAllState();
        SetUp();
        Lay(r.laid);
        // Recognition knows nothing of the marks; only their shapes tell.
        for (int i = 0; i <= TextStrings.RasterObjectLast; ++i)
            if (!std::isalnum(Ocr.Characters[size_t(i)].Char)) Ocr.Characters[size_t(i)].Char = '?';
        EXPECT_EQ(Corrected(), r.expected) << r.laid;
    }
}

TEST_F(ContextTest, LinesWordsHeightsAndBaseLines) {
    Lay("AB");
    CorrectCharactersByContext({}, 0, 1);
    const CharacterRecord& a = Ocr.Characters[0];
    const CharacterRecord& b = Ocr.Characters[1];
    EXPECT_EQ(a.WordState, 0);
    EXPECT_EQ(b.WordState, 1); // the line ends
    // h = 27, v = trunc(27 * 0.33 + 0.9) = 9: height 36, base line 37 + 9.
    EXPECT_EQ(a.Height, 36.0);
    EXPECT_EQ(a.BaseLine, 46);
    EXPECT_EQ(b.BaseLine, 46);
    EXPECT_GE(a.SpaceWidth, 4);
}

} // namespace
