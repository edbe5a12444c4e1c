// The HPGL reader: the page and pixel mapping of a plain drawing, the plotter commands it handles,
// the automatic resolution, and hostile files that must neither crash nor leave half a drawing.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "tests/support/test_support.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string LogText() { return morvanta::test::MessageBoxText(); }

// Each test writes its plot into the test's own folder, opens it the way the program does and
// reads the stored records back with Records(). What carries over between the steps is global
// state: the page in WorkingRaster, the file names in VectorFile and the open flag in Shell. A
// test that wants a different start has to change these before it calls LoadText.
class HpglReaderTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        // Labels are kept as text strings, so their file has to lie in the test's folder too.
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
        // No raster: the reader sizes its page from the drawing.
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 0;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = 0;
        WorkingRaster.RasterDpi[0] = 0;
    }
    void TearDown() override {
        // The record limit is global and would carry over into the next test. 0 does not mean "no
        // records": the other tests run after this call and still draw.
        SetHpglRecordLimit(0);
        DrawingFixture::TearDown();
    }

    int LoadText(const std::string& text, const std::string& name = "plot.hpgl") {
        morvanta::test::WriteFileText(dir.Path() / name, text);
        VectorFile.VectorFileName = dir / name;
        VectorFile.VectorFileTitle = name;
        // The dispatcher picks the reader by this tag, here "hpgl". For a name without a dot,
        // find_last_of gives npos, npos + 1 wraps to 0, and the whole name becomes the tag.
        VectorFile.VectorTypeTag = name.substr(name.find_last_of('.') + 1);
        // Going through the dispatcher rather than the reader brings the error messages and
        // Shell.VectorOpen into the test. The result is 0 for a drawing that was read.
        return OpenVectorFile({});
    }
    static std::string TextOf(int index) {
        std::string text;
        TextFontRecord font;
        // ASSERT_TRUE cannot be used here, because it returns without a value and this function
        // returns a string.
        EXPECT_TRUE(ReadTextString(index, &text, &font));
        return text;
    }
};

void ExpectRecord(const VectorRecord& r, int16_t type, double x1, double y1, double x2, double y2,
                  int16_t part = 1, double tolerance = 1e-9) {
    EXPECT_EQ(r.type, type);
    EXPECT_NEAR(r.x1, x1, tolerance);
    EXPECT_NEAR(r.y1, y1, tolerance);
    EXPECT_NEAR(r.x2, x2, tolerance);
    EXPECT_NEAR(r.y2, y2, tolerance);
    EXPECT_EQ(r.part, part);
}

// The values of an encoded polyline: the sign in the low bit, six bits a character, the last one
// from the terminator range.
std::string PeNumber(long value) {
    // The magnitude is doubled and the low bit holds the sign: 10 becomes 20, -5 becomes 11.
    unsigned long n =
        value < 0 ? static_cast<unsigned long>(-value) * 2 + 1 : static_cast<unsigned long>(value) * 2;
    std::string out;
    while (n >= 64) {
        // The lowest six bits go out first, as characters 63 to 126. For 320, n is 640: 640 % 64
        // is 0 and gives character 63, and the 10 left over ends the number as character 201.
        out += static_cast<char>(63 + n % 64);
        n /= 64;
    }
    // This last character, 191 to 254, is written even for 0, so each number has its terminator
    // and the next one can follow without a separator.
    out += static_cast<char>(191 + n);
    return out;
}

TEST_F(HpglReaderTest, PlainDrawingSizesThePageAndLandsOnPixels) {
    ASSERT_EQ(LoadText("IN;SP1;PU0,0;PD1016,0,1016,508;PU;"), 0);
    // The extents are stored as largest x, largest y, smallest x, smallest y. At scale 1 one
    // plotter unit is one pixel, so the page becomes 1016 by 508 at 1016 DPI.
    EXPECT_EQ(HpglPage.HpglExtents[0], 1016);
    EXPECT_EQ(HpglPage.HpglExtents[1], 508);
    EXPECT_EQ(HpglPage.HpglExtents[2], 0);
    EXPECT_EQ(HpglPage.HpglExtents[3], 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1016);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 508);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 1016);
    EXPECT_EQ(Shell.VectorOpen, 1);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    ExpectRecord(records[0], kVectorLine, 0, 508, 1016, 508);
    ExpectRecord(records[1], kVectorLine, 1016, 508, 1016, 0);
    // Pens are mapped to colours, not copied: pens 1 and 2 give 0 and 1, while the table below
    // expects 3 and 9 for pens 3 and 9.
    EXPECT_EQ(records[0].colorIndex, 0);
    EXPECT_EQ(HpglImport.HpglScale, 1.0);
}

// The commands the reader handles, each with what it must add to a drawing whose page is the
// extents of what the file draws (y mirrored against the page height).
TEST_F(HpglReaderTest, MnemonicTable) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const std::vector<VectorRecord>&)> check;
    };
    // Builds a check for a drawing of exactly one record. The inner lambda has to capture by
    // value, because it runs long after the parameters of this call are gone.
    const auto one = [](int16_t type, double x1, double y1, double x2, double y2, int colour = 0) {
        return [=](const std::vector<VectorRecord>& r) {
            ASSERT_EQ(r.size(), 1u);
            ExpectRecord(r[0], type, x1, y1, x2, y2, 1, 1e-6);
            EXPECT_EQ(r[0].colorIndex, colour);
        };
    };
    // To trace a row, subtract the smallest drawn point and then mirror y against the largest y,
    // which is the page height. With IP and SC, user points 50 and 100 become 500 and 1000: the
    // page is 1000 high, y 500 lands on 1000 and y 1000 on 500. In the PS row the first value,
    // 1000, is the height, so y 0 lands on 1000.
    const Case cases[] = {
        {"SP2 PD PA", "SP2;PD;PA100,100;", one(kVectorLine, 0, 100, 100, 0, 1)},
        {"SP9", "SP9;PA0,0;PD100,100;PU;", one(kVectorLine, 0, 100, 100, 0, 9)},
        {"SP negative is pen 0", "SP-3;PD100,100;PU;", one(kVectorLine, 0, 100, 100, 0, 0)},
        {"lower case", "sp3;pa0,0;pd30,40;pu;", one(kVectorLine, 0, 40, 30, 0, 3)},
        {"PR relative", "PA10,10;PR;PD20,0,0,30;PU;",
         [](const std::vector<VectorRecord>& r) {
             ASSERT_EQ(r.size(), 2u);
             // The drawing starts at its smallest point; the page reaches its largest one.
             ExpectRecord(r[0], kVectorLine, 0, 40, 20, 40);
             // The pen goes from (10, 10) to (30, 10) and (30, 40). Less the smallest point the
             // last end is (20, 30), and on a page 40 high its y is 40 - 30 = 10.
             ExpectRecord(r[1], kVectorLine, 20, 40, 20, 10);
         }},
        {"CR LF inside a number", "PU0,0;PD10\r\n0,20;PU;", one(kVectorLine, 0, 20, 100, 0)},
        {"a sign separates", "PU0,0;PD10-20;PU;", one(kVectorLine, 0, 0, 10, 20)},
        {"a lone letter is dropped", "PU0,0;P PD10,0,10,5;PU;",
         [](const std::vector<VectorRecord>& r) { ASSERT_EQ(r.size(), 2u); }},
        {"PA10,,20 ends the list", "PU0,0;PD10,0,20,,30;PU;", one(kVectorLine, 0, 0, 10, 0)},
        {"PG ends the pass", "PU0,0;PD10,0;PU;PG;PD10,10;PU;", one(kVectorLine, 0, 0, 10, 0)},
        {"unsupported FT skipped", "FT1,2;PU0,0;FT;PD10,0;PU;", one(kVectorLine, 0, 0, 10, 0)},
        {"ignored VS PW PT BP MG SM LT RO",
         "VS10;PW0.35,1;PT0.3;BP1,\"title\",2,1;MG\"hello\";SMa;LT2;RO90;"
         "PU0,0;PD10,0;PU;",
         one(kVectorLine, 0, 0, 10, 0)},
        {"CI", "PU;PA100,100;CI100,5;", one(kVectorCircle, 0, 0, 200, 200)},
        {"CI chord angle does not matter", "PU;PA100,100;CI100,45;", one(kVectorCircle, 0, 0, 200, 200)},
        {"AA quarter", "PU100,0;PD;AA0,0,90;PU;",
         [](const std::vector<VectorRecord>& r) {
             // An arc takes two records. Part 1 holds the centre in x1, y1 and the radius in x2;
             // part 2 holds the two end points.
             ASSERT_EQ(r.size(), 2u);
             // Page 100 x 100: centre (0, 100), from (100, 100) counter-clockwise to (0, 0).
             ExpectRecord(r[0], kVectorArc, 0, 100, 100, 0, 1, 1e-6);
             ExpectRecord(r[1], kVectorArc, 100, 100, 0, 0, 2, 1e-6);
         }},
        {"AA with the pen up only moves", "PU100,0;AA0,0,90;PD;PR10,0;PU;",
         [](const std::vector<VectorRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(r[0].type, kVectorLine);
             EXPECT_NEAR(r[0].x1, 0, 1e-6); // from (0, 100) in plotter units
             EXPECT_NEAR(r[0].x2, 10, 1e-6);
         }},
        {"AR negative sweep", "PU0,0;PD;AR0,100,-90;PU;",
         [](const std::vector<VectorRecord>& r) {
             ASSERT_EQ(r.size(), 2u);
             // The smallest x is -100, so everything moves right by 100: the centre (0, 100) lands
             // on (100, 0) and the start (0, 0) on (100, 100).
             EXPECT_EQ(r[1].part, 2);
             // Clockwise from (0, 0) to (-100, 100) about (0, 100): stored from its end, which
             // lands on pixel (0, 0).
             ExpectRecord(r[0], kVectorArc, 100, 0, 100, 0, 1, 1e-6);
             ExpectRecord(r[1], kVectorArc, 0, 0, 100, 100, 2, 1e-6);
         }},
        {"AA full turn is a circle", "PU100,0;PD;AA0,0,360;PU;", one(kVectorCircle, 0, 0, 200, 200)},
        {"AA zero sweep adds nothing", "PU0,0;PD10,0;AA0,0,0;PU;", one(kVectorLine, 0, 0, 10, 0)},
        {"IP and SC map the user window", "IP0,0,1000,1000;SC0,100,0,100;PU50,50;PD100,100;PU;",
         one(kVectorLine, 0, 1000, 500, 500)},
        {"SC; switches scaling off", "IP0,0,1000,1000;SC0,100,0,100;SC;PU50,50;PD100,100;PU;",
         one(kVectorLine, 0, 100, 50, 50)},
        {"PS sizes the page first", "PS1000,500;PU0,0;PD10,0;PU;", one(kVectorLine, 0, 1000, 10, 1000)},
        {"DF keeps the drawing", "PU0,0;PD10,0;DF;PD20,0;PU;",
         [](const std::vector<VectorRecord>& r) { ASSERT_EQ(r.size(), 2u); }},
        {"PE draws, moves with <, and 7 switches the alphabet",
         "PE<" + PeNumber(0) + PeNumber(0) + PeNumber(10) + PeNumber(0) + "<" + PeNumber(10) + PeNumber(0) +
             PeNumber(0) + PeNumber(5) + ";",
         [](const std::vector<VectorRecord>& r) {
             // The values are relative, and "<" lifts the pen for the next pair only: draw to (10,
             // 0), move to (20, 0), draw to (20, 5). The move leaves no record.
             ASSERT_EQ(r.size(), 2u);
             ExpectRecord(r[0], kVectorLine, 0, 5, 10, 5);
             ExpectRecord(r[1], kVectorLine, 20, 5, 20, 0);
         }},
        {"PE fraction bits",
         "PE>" + PeNumber(1) + "<" + PeNumber(0) + PeNumber(0) + PeNumber(320) + PeNumber(256) + ";",
         one(kVectorLine, 0, 16, 20, 0)},
        {"PE pen select",
         "PE:" + PeNumber(2) + "<" + PeNumber(0) + PeNumber(0) + PeNumber(8) + PeNumber(6) + ";",
         one(kVectorLine, 0, 6, 8, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture. Without these three resets the records, page size and open
        // flag of one case would reach the next.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        WorkingRaster.BitMapInfo.bmiHeader = {};
        Shell.VectorOpen = 0;
        ASSERT_EQ(LoadText(c.text), 0) << LogText();
        // An ASSERT that fails inside a check leaves only that lambda, so the remaining cases
        // still run. A failed load above ends the whole test.
        c.check(Records());
    }
}

TEST_F(HpglReaderTest, LabelsBecomeTextStrings) {
    // DT# makes # the label terminator and DT; brings back \x03. The text after WD has to be
    // skipped up to its terminator, or its letters would be read as commands. When editing, note
    // that a hex escape swallows hex digits that follow it: a command starting with A to F right
    // after \x03 needs a split literal.
    ASSERT_EQ(LoadText("PU0,0;PD1000,0;PU;PU100,100;LBABC\x03PU;DT#;PU200,200;DI0,1;LBTEXT#PU;DT;"
                       "WDdropped\x03"),
              0)
        << LogText();
    // TextStringLast is the index of the last string, so 1 means two strings and shows that WD
    // added none.
    ASSERT_EQ(TextStrings.TextStringLast, 1);
    EXPECT_EQ(TextOf(0), "ABC");
    EXPECT_EQ(TextOf(1), "TEXT");
    const TextStringRecord& first = TextStrings.TextStringTable[0];
    EXPECT_EQ(first.Height, 88); // 350 x 0.25 rounded
    EXPECT_EQ(first.Angle, 0);
    // Angles are in tenths of a degree; DI0,1 points straight up.
    EXPECT_EQ(TextStrings.TextStringTable[1].Angle, 900);
    // The label's corner is part of the extents: 0.6 x 87.5 x 4 to the left of 200 in x.
    EXPECT_EQ(HpglPage.HpglExtents[1], 410);
}

TEST_F(HpglReaderTest, LongLabelsAreCut) {
    ASSERT_EQ(LoadText("PU0,0;PD10,0;PU;LB" + std::string(5000, 'x') + "\x03"), 0);
    // One string only: the rest of the label is dropped, not carried on in a second string.
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_EQ(TextOf(0).size(), 1021u);
}

TEST_F(HpglReaderTest, NegativeCoordinatesAreShiftedAndTheLastStrokeCounts) {
    // No pen-up after the last stroke: its end still belongs to the page.
    ASSERT_EQ(LoadText("PU-100,-50;PD0,0,100,50"), 0);
    EXPECT_EQ(HpglPage.HpglExtents[0], 100);
    EXPECT_EQ(HpglPage.HpglExtents[2], -100);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The smallest point (-100, -50) moves to the origin and the page is 200 by 100. So (0, 0)
    // becomes (100, 50), and its y, mirrored, is again 50.
    ExpectRecord(records[0], kVectorLine, 0, 100, 100, 50);
    ExpectRecord(records[1], kVectorLine, 100, 50, 200, 0);
}

TEST_F(HpglReaderTest, LargeDrawingsAreReadAtALowerResolution) {
    ApplicationDefaults.DrawingExtentLimit = 1000;
    // At 1016 DPI this drawing would be 2000 pixels wide, twice the limit set above.
    ASSERT_EQ(LoadText("PU0,0;PD2000,0,2000,1000;PU;"), 0);
    EXPECT_NE(LogText().find("HPGL Image Extents"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("rescaled from 1016 to 300 DPI"), std::string::npos) << LogText();
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    // 2000 x 300 / 1016 is 590.55, and the page width drops the fraction.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 590);
    // The setting is the user's: the read lowers it for itself only.
    EXPECT_EQ(HpglImport.HpglScale, 1.0);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[0].x2, 591, 1.0);
}

TEST_F(HpglReaderTest, TheMirrorsAndTheResolutionSettingApply) {
    HpglImport.HpglMirrorVertical = 0;
    HpglImport.HpglMirrorHorizontal = 1;
    HpglImport.HpglScale = 0.5;
    ASSERT_EQ(LoadText("PU0,0;PD100,40;PU;"), 0);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // At half scale the end (100, 40) is (50, 20). The horizontal mirror turns x 0 into 50 and x
    // 50 into 0; with the vertical one off, y stays as plotted.
    ExpectRecord(records[0], kVectorLine, 50, 0, 0, 20);
}

TEST_F(HpglReaderTest, AnOpenRasterKeepsItsSizeAndResolution) {
    Shell.RasterOpen = 1;
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 3000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 2000;
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = 300;
    ASSERT_EQ(LoadText("PU0,0;PD100,50;PU;"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 3000);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 2000);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // The drawing is neither stretched to the raster nor converted to its 300 DPI: 100 units stay
    // 100 pixels. y is mirrored within the drawing's own height and lies one pixel lower than
    // without a raster, so 0 gives 51 and 50 gives 1.
    ExpectRecord(records[0], kVectorLine, 0, 51, 100, 1);
}

TEST_F(HpglReaderTest, NothingDrawnIsAnError) {
    for (const char* text : {"", "IN;PU100,100;SP2;", "no commands at all 123"}) {
        SCOPED_TRACE(text);
        // Otherwise the message of the previous text would satisfy the search below.
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(LoadText(text), 1);
        EXPECT_NE(LogText().find("Unrecognised error in Vector file"), std::string::npos) << LogText();
        EXPECT_EQ(VectorStore.VectorRecordCount, 0);
        EXPECT_EQ(Shell.VectorOpen, 0);
    }
}

TEST_F(HpglReaderTest, ADrawingLargerThanTheRecordLimitIsRefusedWhole) {
    SetHpglRecordLimit(3);
    // A marker value: the refusal must come before the page is resized, so 77 has to survive.
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 77;
    // Five points make five lines, two over the limit. The result differs from the plain 1 because
    // the reader has already shown its own message.
    EXPECT_EQ(LoadText("PU0,0;PD10,0,10,10,0,10,0,0,5,5;PU;"), kHpglReadReported);
    EXPECT_NE(LogText().find("The drawing needs more than 3 vector records"), std::string::npos) << LogText();
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 77);
}

TEST_F(HpglReaderTest, MissingFileAndFolderAreReported) {
    VectorFile.VectorFileName = dir / "absent.plt";
    VectorFile.VectorTypeTag = "plt";
    EXPECT_EQ(OpenVectorFile({}), 1);
    // A folder is a case of its own: on POSIX systems it can be opened for reading and fails only
    // at the first read.
    VectorFile.VectorFileName = dir.Path().string();
    VectorFile.VectorTypeTag = "hgl";
    EXPECT_EQ(OpenVectorFile({}), 1);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
}

// Numbers, counts and texts no plotter would send: each file is read or refused, never crashes,
// and what it adds stays within the frame.
TEST_F(HpglReaderTest, HostileInput) {
    const std::string big(200000, '9');
    // The cases aim at number overflow, endless digits, empty or reversed windows, and texts
    // without an end. The one with NUL bytes passes its length, 22, because the string would
    // otherwise stop at the first NUL; keep the count in step with the literal.
    const std::string cases[] = {
        "PD99999999999999999999,1;PU0,0;PD5,5;",
        "PU0,0;PD2147483647,2147483647,-2147483647,-2147483647;PU;",
        "PU0,0;PR;PD" +
            [] {
                // 2000 relative moves of the largest 32-bit value: the position leaves the 32-bit
                // range at the second one.
                std::string s;
                for (int i = 0; i < 2000; ++i)
                    s += "2147483647,2147483647,";
                return s;
            }() +
            ";",
        "PU0,0;PD" + big + "," + big + ";PU0,0;PD1,1;",
        "SC0,0.0000000000000000000000001,0,1;PU0,0;PD1,1;PU;",
        "IP-2147483647,-2147483647,2147483647,2147483647;SC-99999.9,99999.9,-1,1,1,5,5;PD1,1,-1,-1;",
        "SC0,99999999999999999999999999,0,1,2;PD12345678901234567890.5,1;PU0,0;PD1,1;",
        "PU0,0;PD1,1;AA0,0,9999999999;AR-5,-5,-9999999999;",
        "PU0,0;PD1,1;CI9999999999,0.00001;CI-5;CI;CI,;",
        "PU0,0;PD1,1;PE" + std::string(100000, '\x3f') + ";",
        "PU0,0;PD1,1;PE7:" + std::string(20, '\x40') + ">" + PeNumber(99) + PeNumber(1) + PeNumber(1) + ";",
        "PU0,0;PD1,1;PE>" + PeNumber(-5) + PeNumber(3) + PeNumber(3) + "\xff\xfe<<<;",
        "PU0,0;PD1,1;LBunterminated label to the end of the file",
        "PU0,0;PD1,1;DT",
        "PU0,0;PD1,1;SI5,-5;SI;DI7,7;DI;SP99999;SP-2147483648;RO45;PS-1,-1;PS;IP1;IP1,2,3;",
        "PU0,0;PD1,1;BP1,\"unterminated title",
        "PU0,0;PD1,1;MG\"unterminated message",
        "PU0,0;PD1,1;SM",
        std::string("PU0,0;PD1,1;\0\0\0\xff\xfe;LB\0;", 22),
        "PA+;PA-;PA.;PA1.5,2;PU0,0;PD1,1;",
        "PU0,0;PD65535,65535;PU-65535,-65535;PD0,0;PU;",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        WorkingRaster.BitMapInfo.bmiHeader = {};
        Shell.VectorOpen = 0;
        const int result = LoadText(cases[i]);
        EXPECT_TRUE(result == 0 || result == 1) << result << LogText();
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        EXPECT_LE(h.biWidth, ApplicationDefaults.DrawingExtentLimit);
        EXPECT_LE(h.biHeight, ApplicationDefaults.DrawingExtentLimit);
        for (const VectorRecord& r : Records()) {
            // This comes first because std::min and std::max can pass over a NaN, depending on
            // where it stands.
            EXPECT_TRUE(std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) &&
                        std::isfinite(r.y2));
            // Only lines are held to the page: an arc's first record has a radius where a line has
            // a point.
            if (r.type == kVectorLine) {
                EXPECT_GE(std::min({r.x1, r.y1, r.x2, r.y2}), -1.0);
                // One pixel of slack, since the page size is cut to whole pixels: an end at 590.55
                // belongs to a page 590 wide.
                EXPECT_LE(std::max({r.x1, r.x2}), h.biWidth + 1.0);
                EXPECT_LE(std::max({r.y1, r.y2}), h.biHeight + 1.0);
            }
        }
    }
}

} // namespace
