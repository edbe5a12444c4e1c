// Shown strings into text strings: the text operators' positions, heights and angles, the joining
// of strings on a line, literal, hex and array operands; fonts read from their dictionaries with
// widths, encodings and differences, ToUnicode CMaps, two-byte codes and embedded TrueType
// programs; the base encodings against poppler's reading; composite fonts' widths; the font
// listing and its status texts; our own writer's texts read back; hostile fonts, width arrays and
// CMaps read without harm.
#include "pdf_test_support.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "pdf/pdf_content.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_fonts.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "vector_formats/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace pdf;
using morvanta::test::ReadFileText;

namespace {

// One text string as the tests compare it. The point is the left end of the baseline in pixels
// with y growing downwards, so on the default page of 792 points a baseline at 700 has y 92.
struct Text {
    std::string text;
    double x, y, height;
    int angle; // clockwise as displayed
};

// Lays the strings out one to a line for failure messages and traces. The buffer holds 160
// characters with the ending zero, so snprintf cuts a longer string short instead of overrunning
// it. Comparisons use the strings themselves, not this output.
std::string Show(const std::vector<Text>& texts) {
    std::string s;
    for (const Text& t : texts) {
        char line[160];
        std::snprintf(line, sizeof line, "[%s] x %.2f y %.2f h %.2f a %d\n", t.text.c_str(), t.x, t.y, t.height,
                      t.angle);
        s += line;
    }
    return s;
}

// The strings live in the global TextStrings table and in a store file beside it, so the fixture
// empties both around a test. The helpers follow one path: Read interprets content into the table,
// Texts reads the table back, and ExpectTexts compares it with the wanted strings in order.
class PdfTextTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
        // TextStringLast is the index of the last string, not a count, so -1 stands for an empty
        // table and 0 for one string.
        TextStrings.TextStringLast = -1;
    }
    void TearDown() override {
        // The store's path lies in the fixture's directory, so the file is let go before the base
        // class does its own teardown.
        TextStrings.TextStoreFile.reset();
        DrawingFixture::TearDown();
    }
    // Interprets a bare content stream with an empty document and a null object for the resources.
    // A font named by Tf is therefore not found, and the strings advance by the default widths.
    // Tests that need a real font dictionary go through FontPage and InterpretPdfPage instead.
    static int Read(const std::string& content, PdfContentOptions o = {}, PdfContentReport* report = nullptr) {
        PdfDocument none;
        return InterpretPdfContent(none, content, PdfObject{}, o, report);
    }
    // Reads the table back through ReadTextString, so the store file is tested along with the
    // records. A string that cannot be read is a failure but still takes its place in the list,
    // which keeps the later ones at their index.
    static std::vector<Text> Texts() {
        std::vector<Text> out;
        for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
            const TextStringRecord& r = TextStrings.TextStringTable[size_t(i)];
            std::string text;
            TextFontRecord font;
            EXPECT_TRUE(ReadTextString(i, &text, &font));
            // Angle is in tenths of a degree counter-clockwise, and the tests want whole degrees
            // clockwise. An Angle of 900 gives -90 and then 270; one of -300 gives 30. The
            // remainder keeps its sign in C++, so a negative result is lifted by 360 on the next
            // line.
            int angle = int(std::lround(-r.Angle / 10)) % 360;
            if (angle < 0) angle += 360;
            out.push_back({text, r.BoxLeft, r.OriginY, r.Height, angle});
        }
        return out;
    }
    static void ExpectTexts(const std::vector<Text>& want) {
        const std::vector<Text> got = Texts();
        // The counts must agree before the loop indexes want by got's positions. ASSERT leaves
        // just this helper, so the calling test goes on with its remaining checks after a
        // mismatch.
        ASSERT_EQ(got.size(), want.size()) << Show(got);
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(Show({got[i]}));
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_NEAR(got[i].x, want[i].x, 0.5);
            EXPECT_NEAR(got[i].y, want[i].y, 0.5);
            EXPECT_NEAR(got[i].height, want[i].height, 0.5);
            EXPECT_EQ(got[i].angle, want[i].angle);
        }
    }
    // Empties the table and drops the store file together, so that the next string written starts
    // a new store and index 0 belongs to it. The tests call this between cases, since the
    // fixture's SetUp runs once for the whole test.
    static void ClearTexts() {
        TextStrings.TextStoreFile.reset();
        TextStrings.TextStringLast = -1;
    }
};

TEST_F(PdfTextTest, TextOperatorsPlaceHeightAndTurnTheStrings) {
    // No font resource: the default widths (H 722, e 556, l 222: "Hel" is 18 points at 12).
    struct Case {
        const char* name;
        std::string content;
        std::vector<Text> texts;
        // Pixels per point, used for both axes; it scales the position and the height alike.
        double scale = 1;
    };
    // A gap after "Hel" is measured from its end at 118. Moving 20.4 from 100 leaves 2.4, a fifth
    // of 12, and gives a blank; moving 40 leaves 22 and starts a new string at 140. Kerning in TJ
    // goes by the blank's width of 278 instead: 250 is less and joins, while 1000 / 278 is 3.6 and
    // gives four blanks. At scale 2 the baseline at 700 comes to (792 - 700) * 2 = 184. A text
    // matrix of 0 1 -1 0 runs upwards, which is 270 clockwise.
    const std::vector<Case> cases = {
        {"a string at a Td", "BT /F1 12 Tf 100 700 Td (Hello) Tj ET", {{"Hello", 100, 92, 12, 0}}},
        {"two shows without a move are one run", "BT /F1 12 Tf 100 700 Td (Hel) Tj (lo) Tj ET",
         {{"Hello", 100, 92, 12, 0}}},
        {"a gap of a fifth of the height is a blank", "BT /F1 12 Tf 100 700 Td (Hel) Tj 20.4 0 Td (lo) Tj ET",
         {{"Hel lo", 100, 92, 12, 0}}},
        {"a wide gap starts a new string", "BT /F1 12 Tf 100 700 Td (Hel) Tj 40 0 Td (lo) Tj ET",
         {{"Hel", 100, 92, 12, 0}, {"lo", 140, 92, 12, 0}}},
        {"another colour starts a new string", "BT /F1 12 Tf 100 700 Td (Hel) Tj 1 0 0 rg (lo) Tj ET",
         {{"Hel", 100, 92, 12, 0}, {"lo", 118, 92, 12, 0}}},
        {"a line below is another string", "BT /F1 12 Tf 14 TL 100 700 Td (Hel) Tj T* (lo) Tj ET",
         {{"Hel", 100, 92, 12, 0}, {"lo", 100, 106, 12, 0}}},
        {"TD sets the leading for the quote", "BT /F1 10 Tf 50 500 Td 0 -20 TD (a) Tj (b) ' ET",
         {{"a", 50, 312, 10, 0}, {"b", 50, 332, 10, 0}}},
        {"the matrix sizes a unit font", "BT /F1 1 Tf 12 0 0 12 50 50 Tm (Big) Tj ET", {{"Big", 50, 742, 12, 0}}},
        {"a quarter turn counter-clockwise", "BT /F1 12 Tf 0 1 -1 0 200 300 Tm (Up) Tj ET",
         {{"Up", 200, 492, 12, 270}}},
        {"thirty degrees clockwise on the page", "BT /F1 10 Tf 0.866025 -0.5 0.5 0.866025 100 100 Tm (T) Tj ET",
         {{"T", 100, 692, 10, 30}}},
        {"the CTM scales text and place", "2 0 0 2 0 0 cm BT /F1 6 Tf 10 10 Td (x) Tj ET", {{"x", 20, 772, 12, 0}}},
        {"the page scale too", "BT /F1 12 Tf 100 700 Td (Hello) Tj ET", {{"Hello", 200, 184, 24, 0}}, 2},
        {"TJ kerning narrower than a blank joins", "BT /F1 12 Tf 10 10 Td [(A) -250 (B)] TJ ET",
         {{"AB", 10, 782, 12, 0}}},
        {"TJ of -1000 is four blanks of 278", "BT /F1 12 Tf 10 10 Td [(A) -1000 (B)] TJ ET",
         {{"A    B", 10, 782, 12, 0}}},
        {"hex strings", "BT /F1 12 Tf 10 10 Td <48656C6C6F> Tj ET", {{"Hello", 10, 782, 12, 0}}},
        {"octal escapes; a control code shows nothing", "BT /F1 12 Tf 10 10 Td (\\101a\\012b) Tj ET",
         {{"Aab", 10, 782, 12, 0}}},
        {"code 12 is the fi ligature", "BT /F1 12 Tf 10 10 Td (\\014x) Tj ET", {{"fix", 10, 782, 12, 0}}},
        {"a string of blanks is no text", "BT /F1 12 Tf 10 10 Td (   ) Tj ET", {}},
        {"an operator without its operand does nothing", "BT /F1 12 Tf 10 10 Td Tj 5 Td (a) Tj ET",
         {{"a", 10, 782, 12, 0}}},
        {"q and Q keep the font size", "BT /F1 12 Tf q /F1 30 Tf Q 10 10 Td (a) Tj ET", {{"a", 10, 782, 12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts and vector records are both emptied for each case, because the checks below count
        // the strings from index 0 and expect no record at all.
        ClearTexts();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        PdfContentOptions o;
        o.scaleX = o.scaleY = c.scale;
        PdfContentReport report;
        ASSERT_EQ(Read(c.content, o, &report), 0) << morvanta::test::MessageBoxText();
        ExpectTexts(c.texts);
        // The report counts finished strings and not show operators: two Tj joined into one run
        // count once, and a string of blanks counts as none.
        EXPECT_EQ(report.texts, int(c.texts.size()));
        // Text must leave no trace among the vector records; lines and strings are kept apart.
        EXPECT_TRUE(Records().empty());
    }
}

TEST_F(PdfTextTest, ColoursAndTheTextSettingReachTheStrings) {
    // An index that the content does not set, so that the check at the end can tell whether the
    // interpreter restored it after colouring the strings.
    PixelAccess.ActiveColorIndex = 5;
    // The move of 40 down puts the second string on another line, so the two stay separate records
    // whose colours can be looked at one by one.
    ASSERT_EQ(Read("BT /F1 12 Tf 10 10 Td 0 0 1 rg (blue) Tj 0 -40 Td 1 g (white) Tj ET"), 0);
    ASSERT_EQ(TextStrings.TextStringLast, 1);
    const TextStringRecord& blue = TextStrings.TextStringTable[0];
    EXPECT_EQ(blue.Blue, 255);
    EXPECT_EQ(blue.Red, 0);
    const TextStringRecord& white = TextStrings.TextStringTable[1];
    EXPECT_EQ(white.Red + white.Green + white.Blue, 0) << "text in the paper colour is kept black";
    EXPECT_EQ(PixelAccess.ActiveColorIndex, 5) << "the drawing colour is put back";

    ClearTexts();
    PdfContentOptions o;
    // With text loading off the content is still interpreted to its end: the string is dropped,
    // and the line after ET must arrive as the one record.
    o.loadText = false;
    ASSERT_EQ(Read("BT /F1 12 Tf 10 10 Td (a) Tj ET 0 0 m 10 0 l S", o), 0);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    EXPECT_EQ(Records().size(), 1u);

    // A file of another program has its texts a pixel smaller.
    ClearTexts();
    o = {};
    o.foreignFile = true;
    ASSERT_EQ(Read("BT /F1 12 Tf 10 10 Td (a) Tj ET", o), 0);
    ExpectTexts({{"a", 10, 782, 11, 0}});
}

// A page whose /F1 is the font body given, with more objects after it (numbered from 6).
std::string FontPage(const std::string& content, const std::string& font, const std::vector<std::string>& more = {}) {
    // Objects are numbered by their place in this list, starting at 1, so the page's references
    // hold while the order stands: the content is object 4 and the font object 5. The page is 100
    // points high, which puts a baseline at 50 on y 50 from either edge.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        pdf_test::Stream("", content),
        font,
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    return pdf_test::AssemblePdf(bodies);
}

// Wraps bfchar and bfrange blocks in the frame of a CMap program. The codespace stays one byte
// wide even where a composite font's test puts two-byte codes into the blocks; those codes must be
// mapped all the same.
std::string Cmap(const std::string& blocks) {
    return pdf_test::Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                                    blocks + "\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

TEST_F(PdfTextTest, FontsMapCodesThroughEncodingsDifferencesAndToUnicode) {
    struct Case {
        const char* name;
        std::string font;
        std::vector<std::string> more;
        std::string shown; // the string operand(s) and operator
        std::string text;
        bool widths = false; // also: a bar 0.5 after the end that the widths give is joined directly
    };
    // The opening entries of a font dictionary without its brackets, so that a case can add its
    // own entries before closing it.
    const std::string simple = "/Type /Font /Subtype /TrueType /BaseFont /Arial ";
    // Differences count on from the last number: after 32, /space is 32 and /A is 33, so "x!A"
    // becomes x, A, B, with x untouched. The listed bfrange gives 44 the text 1 and 45 the
    // ligature FB01, which is spelled out as fi. In the two-byte case 0010, 0003 and 0011 are
    // mapped to A, blank and B; 002B is not, and glyph id 43 is read as the character 29 above it,
    // 72 or H. The euro is 80 in the store's code page.
    const std::vector<Case> cases = {
        {"differences: 32 space, 33 A, 65 B",
         "<< " + simple + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space /A 65 /B] >> >>",
         {},
         "(x!A) Tj",
         "xAB"},
        {"a name written with a number sign", "<< " + simple + "/Encoding << /Differences [1 /#41 /eacute] >> >>", {},
         "(\\001\\002) Tj", "A\xE9"},
        {"glyph-number names keep their codes", "<< " + simple + "/Encoding << /Differences [65 /g12 /B] >> >>", {},
         "(AB) Tj", "AB"},
        {"uni names", "<< " + simple + "/Encoding << /Differences [1 /uni00E9 /Euro /fi] >> >>", {},
         "(\\001\\002\\003) Tj", "\xE9\x80" "fi"},
        {"widths of the font move the next string", "<< " + simple + "/FirstChar 65 /LastChar 66 /Widths [1000 500] >>",
         {}, "(AB) Tj (|) Tj", "AB|", true},
        {"a ToUnicode bfchar", "<< " + simple + "/ToUnicode 6 0 R >>",
         {Cmap("2 beginbfchar <03> <00E9> <04> <20AC> endbfchar")}, "(\\003\\004z) Tj", "\xE9\x80z"},
        {"a ToUnicode bfrange, counting and listed",
         "<< " + simple + "/ToUnicode 6 0 R >>",
         {Cmap("2 beginbfrange <41> <43> <0061> <44> <45> [<0031> <FB01>] endbfrange")}, "(ABCDE) Tj", "abc1fi"},
        {"two-byte codes through ToUnicode, unmapped ones as glyph ids",
         "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 6 0 R >>",
         {Cmap("1 beginbfchar <0003> <0020> endbfchar 1 beginbfrange <0010> <0012> <0041> endbfrange")},
         "<001000030011002B> Tj", "A BH"},
        {"a CMap that cannot be read leaves the codes", "<< " + simple + "/ToUnicode 6 0 R >>",
         {pdf_test::Stream("", "garbage ] >> <<< (")}, "(ok) Tj", "ok"},
        {"a font reference that leads nowhere: the defaults", "<< " + simple + "/ToUnicode 99 0 R >>", {}, "(ok) Tj",
         "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTexts();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        PdfDocument doc;
        // The font is object 5 of the page and the case's additional objects start at 6, which is
        // why the dictionaries above point to 6 0 R for their CMap. Object 99 does not exist.
        ASSERT_EQ(doc.Open(FontPage("BT /F1 10 Tf 10 50 Td " + c.shown + " ET", c.font, c.more)), 0)
            << doc.Message();
        std::string message;
        PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 1.0);
        ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
        const std::vector<Text> got = Texts();
        // One string is expected even where a case shows two, because the second Tj starts where
        // the first ended.
        ASSERT_EQ(got.size(), 1u) << Show(got);
        EXPECT_EQ(got[0].text, c.text);
        EXPECT_NEAR(got[0].x, 10, 0.5);
        EXPECT_NEAR(got[0].y, 50, 0.5);
        if (c.widths) {
            // AB is 15 points of the font's widths (13.3 of the defaults): a bar at 25.5 follows directly.
            ClearTexts();
            // The two shows in the case itself join whatever the widths are, as the pen moves by
            // the same widths that the end of the run is measured with. A second page with a fixed
            // position for the bar makes the widths count.
            PdfDocument again;
            ASSERT_EQ(again.Open(FontPage("BT /F1 10 Tf 10 50 Td (AB) Tj ET BT /F1 10 Tf 25.5 50 Td (|) Tj ET",
                                          c.font)),
                      0);
            ASSERT_EQ(InterpretPdfPage(again, 0, o, nullptr, &message), 0) << message;
            ASSERT_EQ(Texts().size(), 1u);
            // By the font's widths the run ends at 25 and the gap is 0.5. By the default widths it
            // would end at 23.3, and the gap of 2.2, more than a fifth of the height of 10, would
            // put a blank before the bar.
            EXPECT_EQ(Texts()[0].text, "AB|");
        }
    }
}

// UTF-8 text into the text store's Windows-1252, as the fonts' own mapping does it.
std::string Utf8ToStore(const std::string& s) {
    // Decodes one character per turn and appends what the code page has for it. That can be more
    // than one byte, as with a ligature spelled out, or a question mark for a character that the
    // page has not.
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = uint8_t(s[i]);
        // The lead byte tells the length of the sequence, and the mask on the next line keeps its
        // payload bits. For C3 A9 the length is 2, C3 leaves 3, and 3 << 6 | 29 (hex) makes E9.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        // The second condition ends the loop at the end of the string, so a sequence cut short
        // there is not read past its last byte.
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k)
            u = u << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out += UnicodeToWindows1252(u);
        i += size_t(n);
    }
    return out;
}

// Poppler serves as the reference: one generated page is read by pdftotext and by our decoder, and
// the two are compared code by code. The test is skipped where the tool is not installed.
TEST_F(PdfTextTest, BaseEncodingsGiveTheCharactersPopplerGives) {
    if (!morvanta::test::HaveTool("pdftotext")) GTEST_SKIP() << "no pdftotext";
    for (const std::string encoding : {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding"}) {
        SCOPED_TRACE(encoding);
        // Every code from 33 on, one to a line after its number.
        std::string content = "BT /F1 10 Tf 12 TL 10 2900 Td ";
        // The number in front of the colon tells later which code a line belongs to, even if
        // poppler drops or reorders lines. The code itself is written as an octal escape, so the
        // parentheses and the backslash need no care of their own. The 223 lines at a leading of
        // 12 take 2676 points, which is why the page is 3000 high.
        for (int code = 33; code < 256; ++code) {
            char line[32];
            std::snprintf(line, sizeof line, "(%03d:\\%03o) Tj T* ", code, code);
            content += line;
        }
        content += "ET";
        const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /" + encoding + " >>";
        // The same five objects as in FontPage, built here because that page is too low for this
        // many lines.
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 3000] /Contents 4 0 R"
            " /Resources << /Font << /F1 5 0 R >> >> >>",
            pdf_test::Stream("", content),
            font,
        };
        const std::string file = pdf_test::AssemblePdf(bodies);
        const std::string path = dir / (encoding + ".pdf");
        morvanta::test::WriteFileText(path, file);
        // The file is checked first, so that a difference found below is one of the encodings and
        // not of a badly built file.
        ASSERT_TRUE(pdf_test::QpdfChecks(path));
        std::string text;
        ASSERT_EQ(morvanta::test::RunTool({"pdftotext", "-raw", "-enc", "UTF-8", path, "-"}, &text), 0);
        std::map<int, std::string> theirs;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            // A line counts when its fourth character is the colon, and the rest of it is what
            // poppler shows for the code. A line of just four characters gives an empty entry,
            // which differs from having no entry: the first is compared, the second left out.
            if (line.size() >= 4 && line[3] == ':') theirs[std::stoi(line.substr(0, 3))] = Utf8ToStore(line.substr(4));
        }
        // Guards against a change in the tool's output that would leave few lines recognised and
        // the comparison without content.
        ASSERT_GE(theirs.size(), 200u) << text;

        PdfDocument doc;
        ASSERT_EQ(doc.Open(file), 0);
        // The font is read straight from its dictionary, without interpreting the page.
        // ReadPdfFont fills in a record that must already hold the defaults.
        PdfFontRecord record = MakeDefaultPdfFont("F1");
        ReadPdfFont(doc, doc.GetObject(5), record);
        std::string differ;
        int compared = 0;
        for (int code = 33; code < 256; ++code) {
            PdfDecodedText ours;
            DecodePdfString(&record, std::string(1, char(code)), ours);
            // Where poppler shows nothing the code is undefined (or a blank it drops); a code
            // poppler has no line for is left out.
            const auto it = theirs.find(code);
            // No line from poppler means there is nothing to compare with; the code is not counted
            // either.
            if (it == theirs.end()) continue;
            std::string want = it->second;
            while (!want.empty() && want.back() == ' ') want.pop_back();
            // Blanks at the end are cut on both sides, so a code that is a blank for us and
            // nothing for poppler counts as equal.
            std::string got = ours.text;
            while (!got.empty() && got.back() == ' ') got.pop_back();
            // A character the code page has not: ours is the nearest it has (checked below).
            if (want == "?") continue;
            // Counts the codes that were really compared, so that the skips above cannot empty the
            // test unnoticed; the bound below asks for 180 of them.
            ++compared;
            if (got != want) {
                char line[64];
                std::snprintf(line, sizeof line, "%d: ours [%s] poppler's [%s]\n", code, got.c_str(), want.c_str());
                // Differences are gathered and checked once after the loop, so that a failure
                // shows the whole list and not just the first code.
                differ += line;
            }
        }
        EXPECT_GE(compared, 180);
        EXPECT_EQ(differ, "");
        // The letters and signs the code page has not.
        const std::map<std::string, std::vector<std::pair<int, std::string>>> nearest = {
            {"StandardEncoding", {{164, "/"}, {202, "\xB0"}, {232, "L"}, {245, "i"}, {248, "l"}, {207, "?"}}},
            {"MacRomanEncoding", {{218, "/"}, {245, "i"}, {251, "\xB0"}, {173, "?"}, {240, ""}}},
            {"WinAnsiEncoding", {}},
        };
        // These are codes the loop above passed over, since poppler's character became a question
        // mark in the store's code page. The table pins what our decoder gives instead: a similar
        // letter or sign such as L for code 232, a question mark, or nothing for 240 in MacRoman.
        for (const auto& [code, want] : nearest.at(encoding)) {
            PdfDecodedText ours;
            DecodePdfString(&record, std::string(1, char(code)), ours);
            EXPECT_EQ(ours.text, want) << code;
        }
    }
}

TEST_F(PdfTextTest, PdfDocEncodingGivesTheCharactersPopplerGivesADocumentsTitle) {
    if (!morvanta::test::HaveTool("pdfinfo")) GTEST_SKIP() << "no pdfinfo";
    // PDFDocEncoding is the encoding of a document's own strings: poppler shows the title by it.
    std::vector<int> codes;
    std::string hex;
    // Takes 24 to 31 and 127 to 255, which makes 137 codes; 32 to 126 are left out as plain ASCII.
    // The list of codes keeps the order of the title's bytes, so that the two can be paired by
    // index later.
    for (int code = 24; code < 256; ++code) {
        if (code >= 32 && code < 127) continue;
        codes.push_back(code);
        char h[3];
        std::snprintf(h, sizeof h, "%02X", code);
        hex += h;
    }
    // Object 4 is the information dictionary with the title, named in the trailer, and object 5
    // the font with the same encoding. The page needs no content: poppler reads the title and our
    // side reads the font.
    const std::string file = pdf_test::AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Title <" + hex + "> >>", "<< /Type /Font /Subtype /Type1 /Encoding /PDFDocEncoding >>"},
        "/Info 4 0 R");
    const std::string path = dir / "doc.pdf";
    morvanta::test::WriteFileText(path, file);
    std::string info;
    ASSERT_EQ(morvanta::test::RunTool({"pdfinfo", "-enc", "UTF-8", path}, &info), 0);
    const size_t at = info.find("Title:");
    ASSERT_NE(at, std::string::npos) << info;
    // Takes the rest of the line after the six characters of "Title:"; the blanks that pdfinfo
    // pads it with are cut next.
    std::string title = info.substr(at + 6, info.find('\n', at) - at - 6);
    title.erase(0, title.find_first_not_of(' '));
    // One store character per title character: U+FFFD (undefined) becomes nothing here.
    std::vector<std::string> theirs;
    // Splits the title into characters without joining their results, because one character may
    // become two bytes or none in the store, and its place must still match its code.
    for (size_t i = 0; i < title.size();) {
        const unsigned char c = uint8_t(title[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string one = title.substr(i, n);
        theirs.push_back(one == "\xEF\xBF\xBD" ? std::string() : Utf8ToStore(one));
        i += n;
    }
    // From here the two lists are paired by index, so a single character lost or added would shift
    // every code after it.
    ASSERT_EQ(theirs.size(), codes.size()) << title;
    PdfDocument doc;
    ASSERT_EQ(doc.Open(file), 0);
    PdfFontRecord record = MakeDefaultPdfFont("F1");
    ReadPdfFont(doc, doc.GetObject(5), record);
    std::string differ;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (theirs[i] == "?") continue; // not in the code page: the nearest it has (Lslash is L ...)
        PdfDecodedText ours;
        DecodePdfString(&record, std::string(1, char(codes[i])), ours);
        if (ours.text != theirs[i]) differ += std::to_string(codes[i]) + ": [" + ours.text + "] [" + theirs[i] + "]\n";
    }
    EXPECT_EQ(differ, "");
}

TEST_F(PdfTextTest, PdfDocEncodingAndDifferencesOverABaseEncoding) {
    struct Case {
        const char* name;
        std::string encoding;
        std::string bytes;
        std::string text;
    };
    // The PDFDoc line runs: 80 bullet, 84 long dash, 8A minus shown as a hyphen, 93 the ligature
    // fi, 95 and 9A the nearest letters L and i, A0 the euro. In the case over Standard, 39 and
    // 161 are replaced while A2 keeps the base's character. Some literals are split before a
    // letter because a hex escape in C++ would otherwise swallow it as another digit.
    const std::vector<Case> cases = {
        {"PDFDoc's own codes", "/PDFDocEncoding", "\x80\x84\x8A\x93\x95\x9A\xA0\xE9", "\x95\x97-fiLi\x80\xE9"},
        {"PDFDoc's undefined codes show nothing", "/PDFDocEncoding", "a\x9F\xAD\x7F" "b", "ab"},
        {"PDFDoc's accents at 24 to 31", "/PDFDocEncoding", "\x18\x1E\x1F", "?\xB0\x98"},
        {"Standard's quotes and ligatures", "/StandardEncoding", "\x27\x60\xAE\xAF\xE1\xF1\xFB",
         "\x92\x91" "fifl\xC6\xE6\xDF"},
        {"Standard's undefined codes show nothing", "/StandardEncoding", "a\x80\xA0\xFF" "b", "ab"},
        {"MacRoman's letters", "/MacRomanEncoding", "\x80\x8E\xA5\xDE\xDB", "\xC4\xE9\x95" "fi\xA4"},
        {"WinAnsi's unused codes are bullets", "/WinAnsiEncoding", "\x81\x8D\x7F\xA0\xAD", "\x95\x95\x95 -"},
        {"differences over Standard", "<< /BaseEncoding /StandardEncoding /Differences [39 /quotesingle 161 /degree] >>",
         "\x27\xA1\xA2", "'\xB0\xA2"},
        {"no base encoding: the codes keep their characters", "<< /Differences [65 /B] >>", "A\xE9\x81",
         "B\xE9\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        // The page shows no text; the font at object 5 is read and asked directly, so neither
        // positions nor the joining of strings play a part.
        const std::string file = FontPage("BT ET", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding " +
                                                       c.encoding + " >>");
        ASSERT_EQ(doc.Open(file), 0) << doc.Message();
        PdfFontRecord record = MakeDefaultPdfFont("F1");
        ReadPdfFont(doc, doc.GetObject(5), record);
        PdfDecodedText out;
        DecodePdfString(&record, c.bytes, out);
        EXPECT_EQ(out.text, c.text);
    }
    // Every glyph the base encodings name has a character.
    for (const char* encoding : {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding", "PDFDocEncoding"}) {
        PdfDocument doc;
        ASSERT_EQ(doc.Open(FontPage("BT ET", std::string("<< /Type /Font /Subtype /Type1 /Encoding /") + encoding +
                                                 " >>")),
                  0);
        PdfFontRecord record = MakeDefaultPdfFont("F1");
        ReadPdfFont(doc, doc.GetObject(5), record);
        int shown = 0;
        for (int code = 32; code < 256; ++code)
            shown += record.codeMap[size_t(code)].empty() ? 0 : 1;
        // An empty entry in codeMap is a code that shows nothing. StandardEncoding names 149
        // characters and the others more than 200, hence the two bounds.
        EXPECT_GE(shown, encoding[0] == 'S' ? 149 : 200) << encoding;
    }
}

// A composite font (Identity-H) with ToUnicode for the codes 3 (blank) and 16 to 18 (A, B, C) and
// the descendant given.
std::string CompositeFontPage(const std::string& content, const std::string& descendant) {
    // The CMap becomes object 6 and the descendant object 7, in the order they are handed to
    // FontPage; the references in the dictionary depend on that order.
    return FontPage(content, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 6 0 R"
                             " /DescendantFonts [7 0 R] >>",
                    {Cmap("1 beginbfchar <0003> <0020> endbfchar 1 beginbfrange <0010> <0012> <0041> endbfrange"),
                     descendant});
}

TEST_F(PdfTextTest, CompositeFontsAdvanceByTheirDescendantsWidths) {
    // The array mixes its two forms: 16 [500 1000] gives the codes 16 and 17 their own widths, 18
    // 18 250 is a range of one code, and 3 [600] sets the blank. Any other code falls back to the
    // 800 of /DW.
    const std::string w = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 800"
                          " /W [16 [500 1000] 18 18 250 3 [600]] >>";
    {
        PdfDocument doc;
        ASSERT_EQ(doc.Open(CompositeFontPage("BT ET", w)), 0);
        PdfFontRecord record = MakeDefaultPdfFont("F1");
        ReadPdfFont(doc, doc.GetObject(5), record);
        PdfDecodedText out;
        // The length is given because the string holds zero bytes, which would end it early
        // otherwise. Its five codes are 16, 17, 18, 32 and 3; 32 has no mapping and comes out as
        // the character 29 above it, 61 or the equals sign. It also has no width in /W, so it
        // advances by 800.
        DecodePdfString(&record, std::string("\0\x10\0\x11\0\x12\0\x20\0\x03", 10), out);
        EXPECT_EQ(out.text, "ABC= ") << "an unmapped code is taken as a glyph id";
        EXPECT_EQ(out.advances, (std::vector<double>{500, 1000, 250, 800, 600}));
        EXPECT_EQ(record.spaceWidth, 600) << "TJ's blanks are the font's own blank";
    }
    // Poppler places the strings by the same widths: AB from 10 to 25, C 2.5 wide.
    if (morvanta::test::HaveTool("pdftotext")) {
        const std::string path = dir / "cid.pdf";
        morvanta::test::WriteFileText(
            path, CompositeFontPage("BT /F1 10 Tf 10 50 Td <00100011> Tj ET BT /F1 10 Tf 100 50 Td <0012> Tj ET",
                                    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry "
                                    "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 800 /W [16 [500 1000] 18 18 "
                                    "250 3 [600]] >>"));
        std::string boxes;
        ASSERT_EQ(morvanta::test::RunTool({"pdftotext", "-bbox", path, "-"}, &boxes), 0);
        // Finds a word by its closing tag and goes back to the start of its element, so that the
        // part returned holds the word's own coordinates. A word that is not there gives an empty
        // string, on which the checks below fail.
        auto word = [&](const std::string& text) {
            const size_t end = boxes.find(">" + text + "</word>");
            const size_t start = boxes.rfind("<word", end);
            return end == std::string::npos || start == std::string::npos ? std::string()
                                                                          : boxes.substr(start, end - start);
        };
        EXPECT_NE(word("AB").find("xMin=\"10.000000\""), std::string::npos) << boxes;
        // The font size is 10, so A with 500 and B with 1000 take 15 points from 10.
        EXPECT_NE(word("AB").find("xMax=\"25.000000\""), std::string::npos) << boxes;
        EXPECT_NE(word("C").find("xMax=\"102.500000\""), std::string::npos) << boxes;
    }
    // On the page: AB is 15 points at 10, so AB again 0.5 after it joins directly; with the
    // default widths (13.3) the gap is a blank.
    struct Case {
        const char* name;
        std::string descendant;
        std::string text;
    };
    // In the second case both letters are 750 wide, which makes 15 points as well. Without any
    // widths the run ends at 23.3, and the 2.2 up to 25.5 is more than a fifth of the height, so a
    // blank is put between.
    const std::vector<Case> cases = {
        {"the widths of /W", w, "ABAB"},
        {"/DW alone", "<< /Type /Font /Subtype /CIDFontType2 /DW 750 >>", "ABAB"},
        {"neither: the default widths", "<< /Type /Font /Subtype /CIDFontType2 >>", "AB AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTexts();
        PdfDocument doc;
        ASSERT_EQ(doc.Open(CompositeFontPage("BT /F1 10 Tf 10 50 Td <00100011> Tj ET BT /F1 10 Tf 25.5 50 Td "
                                             "<00100011> Tj ET",
                                             c.descendant)),
                  0);
        std::string message;
        ASSERT_EQ(InterpretPdfPage(doc, 0, PdfPageContentOptions(doc.Pages()[0], 1.0), nullptr, &message), 0);
        const std::vector<Text> got = Texts();
        ASSERT_EQ(got.size(), 1u) << Show(got);
        EXPECT_EQ(got[0].text, c.text);
    }
}

// The arrays come from the file, so the reader has to bound the codes, the widths and the amount
// of work. The cases pin what survives of a bad array: the entries read before the bad one stay,
// and the codes not reached keep the default width, 1000 where /DW is absent.
TEST_F(PdfTextTest, HostileWidthArraysAreReadWithinTheirBounds) {
    struct Case {
        const char* name;
        std::string w;
        std::vector<std::pair<int, int>> widths; // code, width
    };
    std::string many;
    // Each triple sets the whole table of 65536 codes to 1. A hundred of them use up the number of
    // widths the reader accepts, so the last entry, 7 [999], is not reached and code 7 keeps the 1
    // from a range before it.
    for (int i = 0; i < 100; ++i)
        many += "0 65535 1 ";
    // In 5 [100 /Name 300] code 5 has its 100 before the name; code 6 and the later entry for 9
    // stay at 1000. A list from 65534 fills the last two codes and drops its other widths. A first
    // code of 2.5 is cut to 2, and widths are held between -30000 and 30000.
    const std::vector<Case> cases = {
        {"a range over every code", "/W [0 65535 500]", {{0, 500}, {65535, 500}}},
        {"a range past the codes ends the array", "/W [0 4294967296 500 5 [9]]", {{0, 1000}, {5, 1000}}},
        {"a huge first code", "/W [99999999999999999999999 [1 2]]", {{0, 1000}}},
        {"a name among the widths ends them", "/W [5 [100 /Name 300] 9 [7]]", {{5, 100}, {6, 1000}, {9, 1000}}},
        {"a list running past the last code", "/W [65534 [1 2 3 4]]", {{65534, 1}, {65535, 2}, {0, 1000}}},
        {"a string first", "/W [(x) 1 2 3]", {{1, 1000}}},
        {"a negative code", "/W [-5 [1]]", {{0, 1000}}},
        {"a fraction of a code", "/W [2.5 [1]]", {{2, 1000}}},
        {"a range backwards", "/W [3 2 100]", {{2, 1000}, {3, 1000}}},
        {"a width beyond any pen", "/W [1 [1000000000 -1000000000]]", {{1, 30000}, {2, -30000}}},
        {"widths past the bound keep the default", "/W [" + many + "7 [999]]", {{7, 1}}},
        {"a /W that leads nowhere", "/W 99 0 R /DW 640", {{0, 640}, {100, 640}}},
        {"a /W that is no array", "/W 12 /DW (wide)", {}},
        {"a width array with a reference", "/W [4 8 0 R]", {{4, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        ASSERT_EQ(doc.Open(CompositeFontPage("BT ET", "<< /Type /Font /Subtype /CIDFontType2 " + c.w + " >>")), 0);
        PdfFontRecord record = MakeDefaultPdfFont("F1");
        ReadPdfFont(doc, doc.GetObject(5), record);
        // An empty list in a case stands for no table at all: neither /W nor /DW held anything
        // usable, so the font stays with the default widths.
        if (c.widths.empty()) {
            EXPECT_TRUE(record.cidWidths.empty());
            continue;
        }
        // The table has one entry for each two-byte code, whatever /W names, so it can be indexed
        // by code without a further check.
        ASSERT_EQ(record.cidWidths.size(), 65536u);
        for (const auto& [code, width] : c.widths)
            EXPECT_EQ(record.cidWidths[size_t(code)], width) << code;
    }
}

TEST_F(PdfTextTest, TheFontsAreListedAndReadWithTheirStatusTexts) {
    // F1 is listed once though it is set twice, and a negative size still counts. Left out are F9
    // inside a string, F7 inside a comment, F4 with no size before its operator and F5, whose
    // operator is Tfx. F6 shows that line breaks may stand between the operands.
    EXPECT_EQ(ListPdfFonts("BT /F1 12 Tf (x /F9 10 Tf) Tj /F2 9.5 Tf /F1 3 Tf ET % /F7 1 Tf\n/F3 -1 Tf /F4 Tf"
                           " /F5 12 Tfx /F6\n 8\r\nTf"),
              (std::vector<std::string>{"F1", "F2", "F3", "F6"}));
    EXPECT_TRUE(ListPdfFonts("").empty());
    EXPECT_TRUE(ListPdfFonts("Tf 1 Tf / 1 Tf (((").empty());
    // A name longer than a name may be is not taken; the listing holds a bounded number of names.
    EXPECT_TRUE(ListPdfFonts("/" + std::string(200, 'F') + " 1 Tf").empty());
    std::string many;
    // The names repeat after 2000, so the listing is offered more different names than it takes as
    // well as repeated ones.
    for (int i = 0; i < 3000; ++i)
        many += "/N" + std::to_string(i % 2000) + " 1 Tf ";
    EXPECT_EQ(ListPdfFonts(many).size(), kPdfMaxListedFonts);

    std::vector<std::pair<std::string, int>> seen;
    // Keeps an entry when the text or the step differs from the last one, so repeated
    // notifications do not fill the list.
    SetStatusObserver([&] {
        if (seen.empty() || seen.back().first != Status.MessageText || seen.back().second != Status.ProgressSteps)
            seen.emplace_back(Status.MessageText, Status.ProgressSteps);
    });
    PdfDocument doc;
    ASSERT_EQ(doc.Open(FontPage("BT /F1 10 Tf 10 50 Td (\\003) Tj ET",
                                "<< /Type /Font /Subtype /TrueType /ToUnicode 6 0 R >>",
                                {Cmap("1 beginbfchar <03> <00E9> endbfchar")})),
              0);
    std::string message;
    PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 1.0);
    ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
    std::vector<std::string> texts;
    int most = 0;
    // Reduces the list to the order of the texts and finds the highest step reached while the
    // fonts were being identified.
    for (const auto& [text, steps] : seen) {
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        if (text == "Identifying Fonts required") most = std::max(most, steps);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Identifying Fonts required", "Obtaining Unicode values",
                                               "Processing..."}));
    EXPECT_GE(most, 8) << "one step per tenth of the content";
    // The progress has to be back at 0 after the page is done.
    EXPECT_EQ(Status.ProgressSteps, 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].text, "\xE9");

    // A pass without texts reads no font.
    seen.clear();
    ClearTexts();
    // Both the listing of the fonts and the reading of their CMaps serve the texts alone, so with
    // text loading off no status text may appear.
    o.loadText = false;
    ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
    EXPECT_TRUE(seen.empty());
    // The observer refers to the local list above, so it is taken off before that list goes out of
    // scope.
    SetStatusObserver({});
}

TEST_F(PdfTextTest, HostileFontsAndCMapsAreReadWithinTheirBounds) {
    PdfFontRecord r = MakeDefaultPdfFont("F1");
    // A range over every two-byte code and one over four-byte codes: the table stays bounded.
    EXPECT_EQ(ReadToUnicodeMap("1 beginbfrange <0000> <FFFF> <0041> endbfrange "
                               "1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange "
                               "3 beginbfchar <01> endbfchar",
                               r),
              0);
    EXPECT_LE(r.unicodeMap.size(), kPdfMaxUnicodeCodes);
    PdfFontRecord none = MakeDefaultPdfFont("F3");
    // A stream without any mapping block is reported as -1 and leaves hasToUnicode unset, so the
    // codes keep going through the font's encoding.
    EXPECT_EQ(ReadToUnicodeMap("no blocks at all", none), -1);
    EXPECT_FALSE(none.hasToUnicode);
    // Not a font program; a truncated one.
    PdfFontRecord t = MakeDefaultPdfFont("F2");
    // The name has the six letters and plus sign of an embedded subset, so that the failures below
    // come from the program and not from a missing name.
    t.fontName = "ABCDEF+Arial";
    EXPECT_EQ(ReadEmbeddedTrueType("not a font program at all", t), -1);
    // The header claims 32 tables in a program of 14 bytes, so the table directory lies beyond the
    // end of the data.
    EXPECT_EQ(ReadEmbeddedTrueType(std::string("\0\1\0\0\0\x20\0\0\0\0\0\0\0\0", 14), t), -1);
    EXPECT_TRUE(t.glyphMap.empty());

    // Differences past 255 stop with a warning; a page of 60 fonts reads 49 and says so once.
    std::string fonts, content = "BT /F0 10 Tf 0 0 1 rg 10 990 Td (\\372\\373\\374\\375\\376\\377) Tj 0 g ";
    // The page and its content are left empty here and filled in below, once the fonts they name
    // are known; their places in the list must be kept, as they fix the object numbers 3 and 4.
    // The fifth object lists eight differences from 250 on, of which the last two would fall on
    // 256 and 257.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "",
        "",
        "<< /Type /Font /Subtype /Type1 /Encoding << /Differences [250 /A /B /C /D /E /F /G /H] >> >>",
    };
    for (int i = 0; i < 60; ++i) {
        fonts += "/F" + std::to_string(i) + " 5 0 R ";
        // These become objects 6 to 65, matching the references 6 + i below. Their last code lies
        // before the first one and their widths lead nowhere, so reading them must fall back
        // without failing.
        bodies.push_back("<< /Type /Font /Subtype /Type1 /FirstChar 1 /LastChar 0 /Widths 99 0 R >>");
    }
    // Each of these fonts is set and shown on its own line, 15 points lower, so the strings cannot
    // join and can be counted. The last baseline is at 990 - 60 * 15 = 90, still on the page of
    // 1000.
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        fonts += "/G" + n + " " + std::to_string(6 + i) + " 0 R ";
        content += "/G" + n + " 10 Tf 0 -15 Td (a) Tj ";
    }
    content += "ET";
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 1000] /Contents 4 0 R /Resources << /Font << " +
                fonts + " >> >> >>";
    bodies[3] = pdf_test::Stream("", content);
    PdfDocument doc;
    ASSERT_EQ(doc.Open(pdf_test::AssemblePdf(bodies)), 0) << doc.Message();
    std::string message;
    ASSERT_EQ(InterpretPdfPage(doc, 0, PdfPageContentOptions(doc.Pages()[0], 1.0), nullptr, &message), 0) << message;
    const std::string boxes = morvanta::test::MessageBoxText();
    EXPECT_NE(boxes.find("Too Many Fonts"), std::string::npos) << boxes;
    // The first and the last place of the text are the same, so the message came once although
    // several fonts were over the limit.
    EXPECT_EQ(boxes.find("Too Many Fonts"), boxes.rfind("Too Many Fonts"));
    EXPECT_NE(boxes.find("Too large BaseEncoding char value"), std::string::npos) << boxes;
    const std::vector<Text> got = Texts();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().text, "ABCDEF") << "codes 250 to 255 took the differences before the bound";
    // One string from F0 and one from each of the 60 other fonts: text in a font beyond the limit
    // is still shown, with the defaults.
    EXPECT_EQ(got.size(), 61u);
}

TEST_F(PdfTextTest, AStoreThatCannotBeWrittenLeavesTheDrawingAsItWas) {
    // A line and a string that exist before the page is read; the failure must touch neither of
    // them.
    Append(kVectorLine, 1, 1, 2, 2);
    ASSERT_EQ(AddTextString("kept", 10, 5, 5, 0), 0);
    // The store is closed and its path then pointed into a directory that does not exist, so the
    // next string has to open the file and fails.
    TextStrings.TextStoreFile.reset();
    const std::string store = ApplicationDefaults.OcrTextFilePath;
    ApplicationDefaults.OcrTextFilePath = dir / "missing/ocrtemp.txt";
    EXPECT_EQ(Read("0 0 m 10 10 l S BT /F1 12 Tf 10 10 Td (lost) Tj ET 0 0 m 5 0 l S"), -1);
    ApplicationDefaults.OcrTextFilePath = store;
    const std::vector<VectorRecord> records = Records();
    // The first record is the line drawn before, the other two the page's lines. Deleting turns a
    // record's type negative and leaves the record in place, which is why the count is still 3.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_GT(records[0].type, 0);
    EXPECT_LT(records[1].type, 0) << "the page's records are deleted again";
    EXPECT_LT(records[2].type, 0);
    EXPECT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_NE(morvanta::test::MessageBoxText().find("OCR Temp File Error"), std::string::npos)
        << morvanta::test::MessageBoxText();

    // A string longer than a text string may be is filed in pieces, the second where the first ended.
    ClearTexts();
    // Each i is 222 wide, or 2.22 points at size 10. The first piece holds 4094 characters, so the
    // second has to start at 4094 * 2.22, about 9089.
    ASSERT_EQ(Read("BT /F1 10 Tf 0 10 Td (" + std::string(5000, 'i') + ") Tj ET"), 0);
    const std::vector<Text> got = Texts();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text.size() + got[1].text.size(), 5000u);
    EXPECT_NEAR(got[1].x, 4094 * 2.22, 3);
}

TEST_F(PdfTextTest, AnEmbeddedTrueTypeProgramGivesTheCharactersOfGlyphIds) {
    const std::string path = platform::text::FindFontFile("DejaVu Sans", 400, false);
    if (path.empty() || ReadFileText(path).empty()) GTEST_SKIP() << "no TrueType font on this machine";
    const std::string program = ReadFileText(path);
    // The font found may be of another kind, so the first four bytes are checked. The length is
    // given since the literal contains zeros.
    if (program.compare(0, 4, std::string("\0\1\0\0", 4)) != 0) GTEST_SKIP() << "not a TrueType program";
    PdfFontRecord probe = MakeDefaultPdfFont("F1");
    probe.fontName = "XYZABC+Nothing";
    EXPECT_EQ(ReadEmbeddedTrueType(program, probe), -1) << "a program of another name is not taken";
    EXPECT_TRUE(probe.glyphMap.empty());

    PdfFontRecord font = MakeDefaultPdfFont("F1");
    // A default record has no font name, and the program is taken only when its own name matches
    // the record's.
    ASSERT_EQ(ReadEmbeddedTrueType(program, font), -1) << "no descriptor name: nothing to match";
    // Read the program's own name back through a page: the glyph ids of H and i become "Hi".
    std::string ps;
    {
        PdfFontRecord any = MakeDefaultPdfFont("F1");
        // The search may have found a substitute font, so the names it is likely to have are tried
        // in turn. The prefix of a subset is put in front and must be ignored in the comparison; 1
        // is the result for a program that was taken.
        for (const char* name : {"DejaVuSans", "LiberationSans", "Arial"}) {
            any.fontName = std::string("ABCDEF+") + name;
            if (ReadEmbeddedTrueType(program, any) == 1) {
                ps = name;
                break;
            }
        }
        if (ps.empty()) GTEST_SKIP() << "the font's name is none of the expected ones";
        uint32_t h = 0, i = 0;
        for (const auto& [glyph, text] : any.glyphMap) {
            // Several glyphs may stand for the same letter; the first one met is kept. Since 0
            // serves as not found yet, the check below asks for both.
            if (text == "H" && !h) h = glyph;
            if (text == "i" && !i) i = glyph;
        }
        ASSERT_TRUE(h && i);
        char hex[16];
        // With Identity-H the two-byte code is the glyph id itself, so the ids can be written
        // straight into the string.
        std::snprintf(hex, sizeof hex, "<%04X%04X>", h, i);
        // The objects after the font are the descendant (6), its descriptor (7) and the program
        // (8). There is no ToUnicode here, so the characters can come from the embedded program
        // alone.
        const std::string file =
            FontPage(std::string("BT /F1 10 Tf 10 50 Td ") + hex + " Tj ET",
                     "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+" + ps +
                         " /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                     {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+" + ps +
                          " /FontDescriptor 7 0 R >>",
                      "<< /Type /FontDescriptor /FontName /ABCDEF+" + ps + " /Flags 32 /FontFile2 8 0 R >>",
                      pdf_test::Stream("", program)});
        PdfDocument doc;
        ASSERT_EQ(doc.Open(file), 0) << doc.Message();
        std::string message;
        ASSERT_EQ(InterpretPdfPage(doc, 0, PdfPageContentOptions(doc.Pages()[0], 1.0), nullptr, &message), 0);
        const std::vector<Text> got = Texts();
        ASSERT_EQ(got.size(), 1u) << Show(got);
        EXPECT_EQ(got[0].text, "Hi");
    }
}

// A round trip: strings are filed, written as a PDF of the raster area, cleared, and read again
// from that file. At 300 dots per inch the reader gets 300 / 72 pixels per point, so the positions
// come back in the raster's own pixels.
TEST_F(PdfTextTest, OurOwnWritersTextsReadBackAsTheSameStrings) {
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 600;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 400;
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = 300;
    Shell.RasterOpen = 1;
    // Sets the drawing colour to blue, which the strings take when they are filed; the last check
    // of the loop finds it again after the round trip.
    PixelAccess.ActiveColorIndex = 999;
    PixelAccess.ActiveColor24 = platform::gdi::Rgb(0, 0, 255);
    const std::vector<Text> texts = {
        {"Plan A-1", 50, 100, 40, 0}, {"Scale 1:50 \xB0", 300, 300, 25, 0}, {"Turned", 400, 200, 30, 90}};
    for (const Text& t : texts)
        ASSERT_EQ(AddTextString(t.text.c_str(), t.height, t.x, t.y, t.angle), 0);
    Shell.VectorOpen = 1;
    VectorFile.VectorFileName = dir / "texts.pdf";
    ASSERT_EQ(WritePdfFile({}, 0, 0, 599, 399, 0, 1), 0) << morvanta::test::MessageBoxText();

    // Both the strings and the vector records are emptied before reading, so what is compared can
    // come from the file alone.
    ClearTexts();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    PdfDocument doc;
    ASSERT_EQ(doc.Open(ReadFileText(VectorFile.VectorFileName)), 0) << doc.Message();
    std::string message;
    PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 300 / 72.0);
    ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
    const std::vector<Text> got = Texts();
    ASSERT_EQ(got.size(), texts.size()) << Show(got);
    // Half a point in pixels at this resolution, 0.5 * 300 / 72 = 2.08; positions may differ by
    // that much after the trip through points.
    const double halfPoint = 0.5 * 300 / 72;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(Show({got[i]}));
        EXPECT_EQ(got[i].text, texts[i].text);
        EXPECT_NEAR(got[i].x, texts[i].x, halfPoint);
        EXPECT_NEAR(got[i].y, texts[i].y, halfPoint);
        EXPECT_NEAR(got[i].height, texts[i].height, 1.0);
        EXPECT_EQ(got[i].angle, texts[i].angle);
        EXPECT_EQ(TextStrings.TextStringTable[i].Blue, 255);
    }
}

// Here the PDF comes from another writer, with fonts it embeds itself, which tests the reading of
// fonts on a file our own code had no part in. The é goes in as two UTF-8 bytes and has to come
// out as the one byte E9.
TEST_F(PdfTextTest, CairosTextReadsBackThroughItsEmbeddedFonts) {
    const std::string svg = dir / "t.svg", pdfPath = dir / "t.pdf";
    {
        std::FILE* f = std::fopen(svg.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("<svg xmlns='http://www.w3.org/2000/svg' width='400pt' height='200pt' viewBox='0 0 400 200'>"
                   "<text x='40' y='60' font-family='DejaVu Sans' font-size='20'>Room 101</text>"
                   "<text x='40' y='150' font-family='DejaVu Sans' font-size='12'>Caf\xC3\xA9 fin</text></svg>",
                   f);
        std::fclose(f);
    }
    // Any failure of the tool skips the test, so a machine without it does not report an error of
    // the reader.
    if (morvanta::test::RunTool({"rsvg-convert", "-f", "pdf", "-o", pdfPath, svg}) != 0)
        GTEST_SKIP() << "no rsvg-convert";
    PdfDocument doc;
    ASSERT_EQ(doc.Open(ReadFileText(pdfPath)), 0) << doc.Message();
    ASSERT_EQ(doc.Pages().size(), 1u);
    std::string message;
    ASSERT_EQ(InterpretPdfPage(doc, 0, PdfPageContentOptions(doc.Pages()[0], 1.0), nullptr, &message), 0) << message;
    const std::vector<Text> got = Texts();
    ASSERT_EQ(got.size(), 2u) << Show(got);
    // The page is 400 x 200 points and the SVG's units are points.
    EXPECT_EQ(got[0].text, "Room 101");
    EXPECT_NEAR(got[0].x, 40, 0.5) << Show(got);
    EXPECT_NEAR(got[0].y, 60, 0.5);
    EXPECT_NEAR(got[0].height, 20, 0.5);
    EXPECT_EQ(got[1].text, "Caf\xE9 fin");
    EXPECT_NEAR(got[1].x, 40, 0.5);
    EXPECT_NEAR(got[1].y, 150, 0.5);
    EXPECT_NEAR(got[1].height, 12, 0.5);
}

// The first path is the upper half of a circle from (200, 100) to (300, 100) with radius 50, so
// its centre is (250, 100). A PDF has no arc operator and holds it as Bezier curves, from which
// the reader must find the arc again.
TEST_F(PdfTextTest, CairosArcsAndLinesReadBackAsArcsAndLines) {
    const std::string svg = dir / "a.svg", pdfPath = dir / "a.pdf";
    {
        std::FILE* f = std::fopen(svg.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("<svg xmlns='http://www.w3.org/2000/svg' width='400pt' height='200pt' viewBox='0 0 400 200'>"
                   "<path d='M 200 100 A 50 50 0 0 1 300 100' stroke='black' fill='none' stroke-width='1'/>"
                   "<path d='M 10 190 L 390 190' stroke='black' fill='none' stroke-width='1'/></svg>",
                   f);
        std::fclose(f);
    }
    if (morvanta::test::RunTool({"rsvg-convert", "-f", "pdf", "-o", pdfPath, svg}) != 0)
        GTEST_SKIP() << "no rsvg-convert";
    PdfDocument doc;
    ASSERT_EQ(doc.Open(ReadFileText(pdfPath)), 0) << doc.Message();
    PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 1.0);
    // Circles and Bezier records are switched off, so the curves can come back as an arc or as
    // lines but in no other form.
    o.makeCircles = o.makeBeziers = false;
    o.makeArcs = true;
    std::string message;
    ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
    const std::vector<VectorRecord> r = Records();
    std::string all;
    // The records as plain text, for the messages of the checks below.
    for (const VectorRecord& v : r)
        all += std::to_string(v.type) + " " + std::to_string(v.x1) + " " + std::to_string(v.y1) + " " +
               std::to_string(v.x2) + " " + std::to_string(v.y2) + "\n";
    ASSERT_EQ(r.size(), 3u) << all;
    // An arc takes two records and the line one, three in all. If the arc comes first it is at 0
    // and the line at 2; if the line comes first it is at 0 and the arc at 1.
    int arc = r[0].type == kVectorArc ? 0 : 1, line = arc == 0 ? 2 : 0;
    ASSERT_EQ(r[size_t(arc)].type, kVectorArc) << all;
    EXPECT_NEAR(r[size_t(arc)].x1, 250, 0.5) << all;
    EXPECT_NEAR(r[size_t(arc)].y1, 100, 0.5);
    // The arc's first record holds the centre in x1 and y1 and the radius in x2.
    EXPECT_NEAR(r[size_t(arc)].x2, 50, 0.5);
    ASSERT_EQ(r[size_t(line)].type, kVectorLine) << all;
    // The line may have been written from either end, so its ends are compared by the smaller and
    // the larger x.
    EXPECT_NEAR(std::min(r[size_t(line)].x1, r[size_t(line)].x2), 10, 0.5);
    EXPECT_NEAR(std::max(r[size_t(line)].x1, r[size_t(line)].x2), 390, 0.5);
    EXPECT_NEAR(r[size_t(line)].y1, 190, 0.5);
}

} // namespace
