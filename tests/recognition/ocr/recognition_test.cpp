// Labels rendered at 300 dpi, recognised into strings with their positions, heights and angles.
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/strings.h"

#include "platform/ui/message_box.h"
#include "tests/recognition/ocr/ocr_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

using namespace ocr_test;

namespace {

const std::string kAlphabet = "ABCDEFGHJKLMNOPRSTUVWXYZ0123456789";

// Touching objects split at the usual ratio, the characters drawn as they are read.
void SplitTouchingAt(int rotation) {
    ApplicationDefaults.OcrRotation = rotation;
    ApplicationDefaults.OcrSplitTouching = 1;
    ApplicationDefaults.OcrSplitRatio = 0.66;
    ApplicationDefaults.OcrDisplayMode = 0;
    // The blocks below are drawn for a largest character of 48, which context correction takes
    // for the height of a line without a sure character.
    ApplicationDefaults.OcrMaxCharSize = ApplicationDefaults.OcrWorkingMaxCharSize1 =
        ApplicationDefaults.OcrWorkingMaxCharSize2 = 48;
}

// The run's objects' characters in their reading order, upper case.
std::string RunCharacters() {
    std::string chars;
    for (int p = Ocr.FirstRunObject; p <= TextStrings.RasterObjectLast; ++p)
        chars += char(std::toupper(Ocr.Characters[size_t(Ocr.Order[size_t(p)])].Char));
    return chars;
}

class RecognitionTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ApplicationDefaults.OcrTextFilePath = (dir.Path() / "OCRTEMP.TXT").string();
    }
    void Recognise(const std::vector<Label>& labels, int width, int height, int rotation) {
        Ocr.Classify = NearestTemplate(MakeTemplates(kAlphabet, {"Liberation Sans", "DejaVu Sans"}, {2.5, 3.5}));
        vectorize_test::MakeRaster(width, height);
        for (const Label& l : labels) DrawLabel(l);
        before = vectorize_test::CopyPixels();
        ApplicationDefaults.OcrRotation = rotation;
        labelled = RecogniseCharacters({});
    }
    morvanta::test::TempDir dir;
    std::vector<uint8_t> before;
    int labelled = 0;
};

struct Case {
    Label label;
    int rotation;
    std::string expected;
};

// Each label alone on a sheet: its one string, placed on its ink.
TEST_F(RecognitionTest, LabelsBecomeStringsWithTheirPlaceHeightAndAngle) {
    const Case cases[] = {
        {{"DOOR  25", "Liberation Sans", 2.5, 60, 120}, 0, "DOOR 25"},
        {{"ROOM  204", "DejaVu Sans", 3.5, 60, 140}, 0, "ROOM 204"},
        {{"PLAN  A3", "DejaVu Sans", 2.5, 100, 460, 900}, 270, "PLAN A3"},
        {{"HALL  25", "Liberation Sans", 3.5, 100, 500, 900}, 270, "HALL 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected + " " + c.label.face);
        ResetAllState();
        SetUp();
        const bool upright = c.label.escapement == 0;
        Recognise({c.label}, upright ? 600 : 260, upright ? 220 : 560, c.rotation);
        const InkBox ink = InkIn(0, 0, vectorize_test::Width() - 1, vectorize_test::Height() - 1);
        ASSERT_GT(labelled, 0);
        const auto found = Strings();
        ASSERT_EQ(found.size(), 1u);
        const FoundString& s = found[0];
        EXPECT_EQ(s.text, c.expected);
        EXPECT_EQ(s.ink.left, ink.left);
        EXPECT_EQ(s.ink.top, ink.top);
        EXPECT_EQ(s.ink.right, ink.right);
        EXPECT_EQ(s.ink.bottom, ink.bottom);
        const double cap = c.label.capMm * kDotsPerMm;
        EXPECT_GE(s.record.Height, cap * 1.15);
        EXPECT_LE(s.record.Height, cap * 1.5);
        if (upright) {
            EXPECT_EQ(s.record.Angle, 0.0);
            EXPECT_EQ(s.record.BoxLeft, ink.left);
            // The origin is the foot of the text's cell: on or below the base line.
            EXPECT_GE(s.record.OriginY, c.label.y - 1);
            EXPECT_LE(s.record.OriginY, c.label.y + 0.45 * s.record.Height);
        } else {
            EXPECT_EQ(s.record.Angle, 900.0);
            EXPECT_EQ(s.record.OriginY, ink.bottom);
            EXPECT_GE(s.record.BoxLeft, c.label.x - 1);
            EXPECT_LE(s.record.BoxLeft, c.label.x + 0.45 * s.record.Height);
        }
        // No characters touch in the upright labels: the raster is as it was. (The vertical
        // "LA" touches, and its cut stays in the raster.)
        if (upright) {
            EXPECT_EQ(vectorize_test::CopyPixels(), before);
        }
    }
}

// Two labels in two fonts and sizes on one sheet, one string each.
TEST_F(RecognitionTest, TwoFontsOnOneSheetGiveTwoStrings) {
    Recognise({{"DOOR  25", "Liberation Sans", 2.5, 60, 100}, {"ROOM  204", "DejaVu Sans", 3.5, 60, 260}}, 700, 340, 0);
    const auto found = Strings();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, "DOOR 25");
    EXPECT_EQ(found[1].text, "ROOM 204");
    EXPECT_LT(found[0].record.Height, found[1].record.Height);
}

TEST_F(RecognitionTest, WordsFarApartAreTwoStringsAndSplitOnSpaceSplitsEveryWord) {
    struct Row {
        int split;
        std::vector<std::string> expected;
    };
    for (const Row& r : {Row{0, {"AB 32", "CD"}}, Row{1, {"AB", "32", "CD"}}}) {
        ResetAllState();
        SetUp();
        ApplicationDefaults.OcrSplitStringsOnSpace = r.split;
        Recognise({{"AB  32", "Liberation Sans", 3.5, 40, 100}, {"CD", "Liberation Sans", 3.5, 700, 100}}, 900, 160, 0);
        std::vector<std::string> texts;
        for (const FoundString& s : Strings()) texts.push_back(s.text);
        EXPECT_EQ(texts, r.expected) << "split " << r.split;
    }
}

// Masking clears exactly the recognised text and leaves other ink alone.
TEST_F(RecognitionTest, MaskingClearsTheTextAndKeepsTheLines) {
    Recognise({{"DOOR 25", "Liberation Sans", 3.5, 60, 120}}, 700, 300, 0);
    ASSERT_EQ(Strings().size(), 1u);
    vectorize_test::DrawLine(20, 250, 680, 250, 3);
    const int lineInk = vectorize_test::CountInk(0, 200, 699, 299);
    MaskRecognisedText({});
    EXPECT_EQ(vectorize_test::CountInk(0, 0, 699, 199), 0);
    EXPECT_EQ(vectorize_test::CountInk(0, 200, 699, 299), lineInk);
}

// A store that cannot be written loses no text: the characters stay, no string half-made.
TEST_F(RecognitionTest, NoTextIsLostWhenTheStoreCannotBeWritten) {
    ApplicationDefaults.OcrTextFilePath = (dir.Path() / "missing" / "OCRTEMP.TXT").string();
    Recognise({{"DOOR  25", "Liberation Sans", 3.5, 60, 120}}, 600, 200, 0);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    std::string chars;
    for (int i = Ocr.FirstRunObject; i <= TextStrings.RasterObjectLast; ++i)
        if (Ocr.Characters[size_t(Ocr.Order[size_t(i)])].Class != kClassNone)
            chars += char(Ocr.Characters[size_t(Ocr.Order[size_t(i)])].Char);
    EXPECT_EQ(chars, "DOOR25");
    EXPECT_EQ(ApplicationDefaults.OcrDisplayMode, 0); // shown as characters
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "OCR Temp File Error");
}

// An object wide enough to be taken for touching characters is cut, and each piece read; it is put
// back together when, whole, it reads as a wide letter (W, M, m, w) with a confidence of 50 or more.
// Otherwise the pieces stay: characters that touch, or a whole that reads as no wide letter.
TEST_F(RecognitionTest, ACutWideLetterIsPutBackWhenItReadsWholeAsOne) {
    struct Row {
        uint8_t whole;
        double activation;
        std::string expected; // the run's characters, upper-cased
    };
    for (const Row& r : {Row{'W', 0.74, "W"}, Row{'m', 0.99, "M"}, Row{'W', 0.3, "VV"}, Row{'H', 0.99, "VV"}}) {
        SCOPED_TRACE(std::string(1, char(r.whole)) + " " + std::to_string(r.activation));
        ResetAllState();
        SetUp();
        // Two hollow blocks joined by a hairline at mid-height: one object 47 x 31, cut at the
        // hairline into two.
        vectorize_test::MakeRaster(120, 60);
        vectorize_test::FillInk(10, 10, 31, 40);
        vectorize_test::FillInk(35, 10, 56, 40);
        for (int x = 32; x <= 34; ++x) PutRasterPixel(x, 25, 0, WorkingRaster.RasterBits);
        for (int y = 14; y <= 36; ++y)
            for (int x = 14; x <= 52; ++x)
                if (x <= 27 || x >= 39) ClearRasterPixel(x, y, WorkingRaster.RasterBits);
        // Each piece reads as V; the third reading is the whole object's.
        int calls = 0;
        Ocr.Classify = [&calls, r](const CharacterGrid&, uint8_t* c, double* a) {
            const bool whole = ++calls == 3;
            *c = whole ? r.whole : uint8_t('V');
            *a = whole ? r.activation : 0.99;
            return true;
        };
        SplitTouchingAt(0);
        // The reading alone: a lone letter of a made-up classifier is no text to keep.
        ASSERT_EQ(ReadRunCharacters({}), 2);
        EXPECT_EQ(calls, 3);
        const std::string chars = RunCharacters();
        EXPECT_EQ(chars, r.expected);
        const ObjectBoxRecord& first = Ocr.ObjectBox[size_t(Ocr.Order[size_t(Ocr.FirstRunObject)])];
        EXPECT_EQ(first.left, 10);
        EXPECT_EQ(first.right, r.expected.size() == 1 ? 56 : 31);
        EXPECT_EQ(first.top, 10);
        EXPECT_EQ(first.bottom, 40);
    }
}

// Two letters joined by a thin bridge, too narrow together for the labelling to cut ("rt"): when
// whole they read as nothing sure, they are cut at the bridge where both sides read as sure
// letters that are not bare bars.
TEST_F(RecognitionTest, ADoubtfulPairJoinedByAThinBridgeIsCutWhereBothSidesReadSurely) {
    struct Row {
        uint8_t whole;
        double wholeActivation;
        uint8_t right; // what the right side reads as
        double sideActivation;
        int bridge;    // its height in pixels
        std::string expected;
    } rows[] = {
        {'H', 0.05, 'B', 0.95, 1, "AB"}, // doubtful whole: cut
        {'#', 0.90, 'B', 0.95, 1, "AB"}, // read as a mark: cut
        {'H', 0.05, 'B', 0.95, 2, "AB"},
        {'H', 0.90, 'B', 0.95, 1, "H"},  // a sure letter stays whole
        {'H', 0.05, 'B', 0.50, 1, "H"},  // sides not sure
        {'H', 0.05, 'l', 0.95, 1, "H"},  // a bare bar beside: an n is no r and l
        {'H', 0.05, 'B', 0.95, 3, "H"},  // no thin bridge
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, char(r.whole)) + " " + std::string(1, char(r.right)) + " " +
                     std::to_string(r.bridge));
        ResetAllState();
        SetUp();
        // Two hollow blocks 12 x 31 two apart, joined at mid-height: one object 26 x 31.
        vectorize_test::MakeRaster(120, 60);
        vectorize_test::FillInk(10, 10, 21, 40);
        vectorize_test::FillInk(24, 10, 35, 40);
        for (int y = 12; y <= 38; ++y)
            for (int x = 12; x <= 33; ++x)
                if (x <= 19 || x >= 26) ClearRasterPixel(x, y, WorkingRaster.RasterBits);
        for (int y = 25; y < 25 + r.bridge; ++y)
            for (int x = 22; x <= 23; ++x) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
        int calls = 0;
        Ocr.Classify = [&calls, r](const CharacterGrid&, uint8_t* c, double* a) {
            ++calls;
            *c = calls == 1 ? r.whole : calls == 2 ? uint8_t('A') : r.right;
            *a = calls == 1 ? r.wholeActivation : r.sideActivation;
            return true;
        };
        SplitTouchingAt(0);
        ASSERT_EQ(ReadRunCharacters({}), 1);
        const std::string chars = RunCharacters();
        EXPECT_EQ(chars, r.expected);
        if (r.expected.size() == 2) {
            const ObjectBoxRecord& a = Ocr.ObjectBox[size_t(Ocr.Order[size_t(Ocr.FirstRunObject)])];
            const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(Ocr.Order[size_t(Ocr.FirstRunObject + 1)])];
            EXPECT_EQ(a.left, 10);
            EXPECT_EQ(a.right, 22); // the bridge's first column stays with the left side
            EXPECT_EQ(b.left, 24);
            EXPECT_EQ(b.right, 35);
            EXPECT_EQ(b.top, 10);
            EXPECT_EQ(b.bottom, 40);
            // Both go through context correction: one word, the line ending after the second.
            EXPECT_EQ(Ocr.Characters[size_t(Ocr.Order[size_t(Ocr.FirstRunObject)])].WordState, 0);
            EXPECT_EQ(Ocr.Characters[size_t(Ocr.Order[size_t(Ocr.FirstRunObject + 1)])].WordState, 1);
        }
    }
}

// The same pair in text turned by each rotation: cut across the reading direction, the sides in
// reading order.
TEST_F(RecognitionTest, ADoubtfulPairIsCutAcrossItsTextAtEveryAngle) {
    for (const int rotation : {0, 90, 180, 270}) {
        for (const int bridge : {1, 3}) {
            SCOPED_TRACE("rotation " + std::to_string(rotation) + ", bridge " + std::to_string(bridge));
            ResetAllState();
            SetUp();
            vectorize_test::MakeRaster(120, 120);
            // The pair as it reads (u along the text, v down the letters), put into the raster turned.
            auto plot = [&](int u, int v, bool ink) {
                int x = 0, y = 0;
                switch (rotation) {
                case 90: x = 90 - v, y = 10 + u; break;   // read downwards, tops to the right
                case 180: x = 90 - u, y = 90 - v; break;  // upside down
                case 270: x = 10 + v, y = 90 - u; break;  // read upwards, tops to the left
                default: x = 10 + u, y = 10 + v; break;
                }
                if (ink)
                    PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
                else
                    ClearRasterPixel(x, y, WorkingRaster.RasterBits);
            };
            for (int v = 0; v <= 30; ++v)
                for (int u = 0; u <= 25; ++u) {
                    const bool wall = u <= 11 ? (u < 2 || u > 9 || v < 2 || v > 28)
                                              : u >= 14 && (u < 16 || u > 23 || v < 2 || v > 28);
                    plot(u, v, wall || ((u == 12 || u == 13) && v >= 15 && v < 15 + bridge));
                }
            int calls = 0;
            Ocr.Classify = [&calls](const CharacterGrid&, uint8_t* c, double* a) {
                ++calls;
                *c = calls == 1 ? uint8_t('H') : calls == 2 ? uint8_t('A') : uint8_t('B');
                *a = calls == 1 ? 0.05 : 0.95;
                return true;
            };
            SplitTouchingAt(rotation);
            ASSERT_EQ(ReadRunCharacters({}), 1);
            const std::string chars = RunCharacters();
            EXPECT_EQ(chars, bridge == 1 ? "AB" : "H");
            if (chars != "AB") continue;
            // Each side's box is its own ink's: 13 and 12 pixels along the text (the bridge's first
            // column stays with the first side), 31 across it.
            for (int k = 0; k < 2; ++k) {
                const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(Ocr.Order[size_t(Ocr.FirstRunObject + k)])];
                const bool turned = rotation == 90 || rotation == 270;
                EXPECT_EQ((turned ? b.bottom - b.top : b.right - b.left) + 1, k == 0 ? 13 : 12);
                EXPECT_EQ((turned ? b.right - b.left : b.bottom - b.top) + 1, 31);
            }
        }
    }
}

// Reading an object that touches a dense line network gathers more of the network's ink than
// the point list holds: the raster keeps every pixel all the same, as the tracing still needs it.
TEST_F(RecognitionTest, GatheringAnObjectGivesBackAllTheInkItTook) {
    vectorize_test::MakeRaster(600, 400);
    for (int x = 50; x <= 550; ++x) PutRasterPixel(x, 300, 0, WorkingRaster.RasterBits);
    for (int x = 50; x <= 550; x += 2)
        for (int y = 100; y < 300; ++y) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    const std::vector<uint8_t> drawn = vectorize_test::CopyPixels();
    TextStrings.RasterObjectLast = 0;
    Ocr.ObjectBox[0] = {290, 270, 310, 300};
    Ocr.ObjectSeed[0].x = 300, Ocr.ObjectSeed[0].y = 290;
    GatherObjectPoints({}, 0);
    EXPECT_GT(Ocr.ObjectPointCount, 0);
    EXPECT_TRUE(vectorize_test::CopyPixels() == drawn);
}

TEST_F(RecognitionTest, AnEmptyRasterLabelsNothing) {
    Recognise({}, 200, 100, 0);
    EXPECT_EQ(labelled, 0);
    EXPECT_EQ(TextStrings.RasterObjectLast, -1);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
}

} // namespace
