// Context correction over hand-laid words: case, the look-alike letters and digits, marks.
#include "recognition/ocr/context.h"
#include "recognition/ocr/recognition.h"

#include "tests/recognition/ocr/ocr_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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
    // Objects as given, one line each (top, bottom), read as the characters given.
    struct Glyph {
        char read;
        int left, width, top, bottom;
    };
    void Place(const std::vector<Glyph>& glyphs) {
        int n = 0;
        for (const Glyph& g : glyphs) Put(n++, {g.left, g.top, g.left + g.width - 1, g.bottom}, uint8_t(g.read));
        Ocr.FirstRunObject = 0;
        TextStrings.RasterObjectLast = n - 1;
    }
    // Glyphs of one line from x = 20, each `width` wide and `height` high from y = 10, `gap`
    // pixels apart; a blank in the text leaves `space` pixels instead and lays nothing.
    std::vector<Glyph> Row(const std::string& text, int width, int height, int gap, int space, int top = 10) {
        std::vector<Glyph> out;
        int x = 20;
        for (char ch : text) {
            if (ch == ' ') {
                x += space - gap;
                continue;
            }
            out.push_back({ch, x, width, top, top + height - 1});
            x += width + gap;
        }
        return out;
    }
    // The corrected text with a blank after each word end and "|" after each string break.
    std::string Words() { return Corrected(true); }
    std::string Corrected(bool ends = false) {
        const int last = TextStrings.RasterObjectLast;
        CorrectCharactersByContext({}, 0, last);
        std::string out;
        for (int p = 0; p <= last; ++p) {
            const CharacterRecord& c = Ocr.Characters[size_t(Ocr.Order[size_t(p)])];
            if (c.Class != kClassNone) out += char(c.Char);
            if (ends && c.WordState == 2) out += ' ';
            if (ends && c.WordState == 1) out += '|';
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

// Letters and digits that look alike, told apart by their size beside the word's digits and
// letters (capital digits' height, tabular digits' width, the flag of a one).
TEST_F(ContextTest, LookAlikesAreToldApartByTheirSize) {
    struct Row {
        const char* laid; // as Lay draws it
        int object;       // the object the net misread
        char read;        // what the net read for it
        int width;        // its width when not as laid (0: as laid)
        const char* expected;
    } rows[] = {
        {"V324", 0, 'v', 0, "V324"},    // a capital stands as high as the digits
        {"v324", 0, 'v', 0, "v324"},    // a small letter does not
        {"S12", 0, 's', 0, "S12"},
        {"O755", 0, 'O', 26, "O755"},   // a round O wider than the digits is a letter
        {"O755", 0, '0', 26, "O755"},   // ...also when read as a zero
        {"O755", 0, 'O', 0, "0755"},    // as wide as the digits it is a zero
        {"L950", 3, 'O', 26, "L950"},   // ...and after a digit, however wide
        {"906", 1, 'O', 26, "906"},
        {"L950", 1, 'g', 0, "L950"},    // a g as high as the digits beside it is a nine
        {"C946", 1, 'g', 0, "C946"},
        {"2.5", 2, 'g', 0, "2.9"},      // ...also across a decimal point
        {"2s", 1, 'g', 0, "2g"},        // a g at the small letters' height stays
        {"e9g", 1, '9', 0, "e9g"},      // ...and in a word of small letters a nine makes no g one
        {"1O4", 1, 'O', 0, "104"},
        {"Oven", 0, '0', 0, "Oven"},    // a zero among small letters in a word without digits
        {"son", 1, '0', 0, "son"},      // ...small when it stands no higher than they do
        {"23.0", 3, 'o', 0, "23.0"},    // the zero after a decimal point
        {"Door", 1, '0', 0, "Door"},    // a zero as high as the small letters, beside a capital
        {"North", 1, '0', 0, "North"},
        {"D0OR", 1, '0', 0, "DOOR"},    // ...but as high as the capitals it is the letter O
        {"Scale", 3, 'L', 0, "Scale"},  // an L a quarter as wide as high is an l with a foot
        {"FILM", 1, 'L', 0, "FILM"},    // ...or, among capitals, an I
        {"LEVEL", 4, 'L', 0, "LEVEL"},  // a capital L's width keeps it
    };
    for (const Row& r : rows) {
        ResetAllState();
        SetUp();
        Lay(r.laid);
        CharacterRecord& c = Ocr.Characters[size_t(r.object)];
        c.Char = uint8_t(r.read), c.Class = ClassOfCharacter(uint8_t(r.read));
        if (r.width) {
            // Widen it and move the objects after it along.
            const int grow = r.width - (Ocr.ObjectBox[size_t(r.object)].right - Ocr.ObjectBox[size_t(r.object)].left + 1);
            Ocr.ObjectBox[size_t(r.object)].right += grow;
            for (int i = r.object + 1; i <= TextStrings.RasterObjectLast; ++i)
                Ocr.ObjectBox[size_t(i)].left += grow, Ocr.ObjectBox[size_t(i)].right += grow;
        }
        EXPECT_EQ(Corrected(), r.expected) << r.laid << " read " << r.read;
    }
}

// A bar and a "<" on the same foot are a K whose arms do not meet its stem.
TEST_F(ContextTest, ABarWithDetachedArmsIsAK) {
    struct Pair {
        char bar;
        int gap, armsTop; // the arms' gap to the bar and their top (the bar stands from 10 to 37)
        const char* expected;
    } rows[] = {
        {'I', 1, 10, "K765"}, // a capital: the arms as high as the bar
        {'l', 2, 10, "K765"},
        {'l', 1, 20, "k765"}, // the arms at the small letters' height
        {'I', 9, 10, "I<765"}, // the arms too far off
        {'I', 1, 4, "I<765"},  // a mark higher than the bar is no pair of arms
    };
    for (const Pair& r : rows) {
        ResetAllState();
        SetUp();
        std::vector<Glyph> g = {{r.bar, 20, 4, 10, 37}, {'<', 24 + r.gap, 14, r.armsTop, 37}};
        for (const Glyph& d : Row("765", 18, 28, 6, 0, 10))
            g.push_back({d.read, d.left + 24 + r.gap, d.width, d.top, d.bottom});
        Place(g);
        EXPECT_EQ(Words(), std::string(r.expected) + "|") << r.bar << " " << r.gap << " " << r.armsTop;
        if (r.expected[0] == 'K' || r.expected[0] == 'k') {
            const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(Ocr.Order[0])];
            EXPECT_EQ(b.left, 20);
            EXPECT_EQ(b.right, 24 + r.gap + 13);
        }
    }
}

TEST_F(ContextTest, ABareBarBesideDigitsIsTheLetterIWhereTheOnesCarryAFlag) {
    struct Row {
        int bar;                // width of the bar read "I" before "245"
        std::vector<int> ones;  // widths of the ones read elsewhere on the sheet, each in a word "21"
        const char* expected;
    } rows[] = {
        {2, {8}, "I245 21|"},         // a bar of 2 beside ones of 8 is no one
        {2, {}, "1245|"},             // with no one of the face to compare, it is taken for one
        {8, {8}, "1245 21|"},         // a one with its flag stays a one
        {2, {2}, "1245 21|"},         // so does a bar where the face's ones are bars too
        {2, {8, 2}, "1245 21 21|"},   // ...or where some of them are
    };
    for (const Row& r : rows) {
        ResetAllState();
        SetUp();
        std::vector<Glyph> g{{'I', 20, r.bar, 10, 37}};
        for (char ch : std::string("245")) g.push_back({ch, g.back().left + g.back().width + 6, 20, 10, 37});
        for (int one : r.ones) {
            g.push_back({'2', g.back().left + 60, 20, 10, 37});
            g.push_back({'1', g.back().left + 26, one, 10, 37});
        }
        Place(g);
        EXPECT_EQ(Words(), r.expected) << r.bar << " " << r.ones.size();
    }
}

TEST_F(ContextTest, EachLineEndsItsWordsByItsOwnFactor) {
    // Above, narrow letters (10 of 28: factor 1.75) 4 apart, a gap of 10 after the second word's
    // first two letters: 2.5 space widths, a word end for them. Below, wide letters (factor 2.5)
    // measured last, which must not decide the line above.
    std::vector<Glyph> g = Row("NNN NNN", 10, 28, 4, 10);
    for (const Glyph& x : Row("WWWW", 24, 28, 4, 10, 60)) g.push_back(x);
    Place(g);
    EXPECT_EQ(Words(), "NNN NNN|WWWW|");
}

TEST_F(ContextTest, AGapOfHalfTheLineHeightEndsAWord) {
    // Open-sided capitals 22 of 28 wide and 8 apart: a space width of 8, and a gap of 15 before
    // the number is under 2.5 space widths but more than letters of a word leave.
    Place(Row("TCTC 79", 22, 28, 8, 15));
    EXPECT_EQ(Words(), "TCTC 79|");
    // Beside a narrow letter the same gap is the letter's own side bearing.
    ResetAllState();
    SetUp();
    std::vector<Glyph> g = Row("TCTCI T", 22, 28, 8, 15);
    g[4].width = 3;
    g[5].left -= 19;
    Place(g);
    EXPECT_EQ(Words(), "TCTCIT|");
}

TEST_F(ContextTest, OnesAndFullStopsWidenTheGapsBesideThem) {
    // Digits 20 of 28 wide (factor 1.75), 6 apart: a space width of 6. A full stop 4 x 4 and 15
    // before the next digit: 2.5 space widths, no word end in a number.
    Place({{'9', 20, 20, 10, 37}, {'0', 46, 20, 10, 37}, {'4', 72, 20, 10, 37}, {'.', 98, 4, 34, 37},
           {'2', 116, 20, 10, 37}, {'7', 142, 20, 10, 37}});
    EXPECT_EQ(Words(), "904.27|");
    // Two ones 8 wide and 24 apart, a pair of wide cells (3 space widths of 8): no word end either.
    ResetAllState();
    SetUp();
    Place({{'2', 20, 20, 10, 37}, {'1', 46, 8, 10, 37}, {'1', 77, 8, 10, 37}, {'1', 108, 8, 10, 37}});
    EXPECT_EQ(Words(), "2111|");
    // A one in a wide cell, 19 before the next digit: more than six tenths of the digits' height
    // of 30, but a number's gaps are told by its space width alone (1.7 space widths of 11).
    ResetAllState();
    SetUp();
    Place({{'2', 20, 20, 10, 39}, {'5', 50, 20, 10, 39}, {'1', 80, 8, 10, 39}, {'8', 106, 20, 10, 39}});
    EXPECT_EQ(Words(), "2518|");
    // Nor between two letters that are bars, 17 apart beside a space width of 6 ("il" of "Detail").
    ResetAllState();
    SetUp();
    Place({{'a', 20, 20, 18, 37}, {'l', 46, 2, 10, 37}, {'l', 64, 2, 10, 37}});
    EXPECT_EQ(Words(), "all|");
}

TEST_F(ContextTest, ADotBesideAStemByAPixelMakesAnI) {
    // Thinned, the dot of an i can end a column short of its stem: "Dei", not "De'l".
    for (int dotLeft : {72, 74}) {
        ResetAllState();
        SetUp();
        Place({{'D', 20, 20, 10, 37}, {'e', 46, 20, 18, 37}, {'l', 72, 2, 18, 37}, {'?', dotLeft, 2, 10, 13}});
        EXPECT_EQ(Words(), "Dei|") << dotLeft;
    }
    // Two columns off it is no i's dot.
    ResetAllState();
    SetUp();
    Place({{'D', 20, 20, 10, 37}, {'e', 46, 20, 18, 37}, {'l', 72, 2, 18, 37}, {'?', 75, 2, 10, 13}});
    EXPECT_NE(Words(), "Dei|");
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
