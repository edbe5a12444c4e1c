// Cross-reference tables and streams, incremental updates, object streams, the repair scan and
// hostile numbers.
#include "pdf_test_support.h"

#include "pdf/pdf_filters.h"

#include <gtest/gtest.h>

using namespace pdf;
using pdf_test::AssemblePdf;
using pdf_test::Stream;

namespace {

// Objects are numbered by position, the first string being object 1. Object 2 sets a box and a
// turn of 90 for the whole tree, object 4 replaces the box for pages 5 and 6, and page 5 replaces
// the turn.
std::string ThreePageFile() {
    return AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 200 100] /Rotate 90 >>",
         "<< /Type /Page /Parent 2 0 R >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [10 20 110 220] >>",
         "<< /Type /Page /Parent 4 0 R /Rotate 180 >>", "<< /Type /Page /Parent 4 0 R >>"});
}

} // namespace

TEST(PdfDocument, WalksThePageTreeWithInheritedBoxesAndRotation) {
    PdfDocument doc;
    ASSERT_EQ(doc.Open(ThreePageFile()), 0) << doc.Message();
    // Without this check a misread table could go unnoticed, because the repair scan would find
    // the same pages.
    EXPECT_FALSE(doc.Repaired());
    const auto& pages = doc.Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_DOUBLE_EQ(pages[0].box[2], 200);
    EXPECT_EQ(pages[0].rotate, 90);
    // Page 5 has no box of its own and takes that of its parent, object 4, not that of the root,
    // object 2.
    EXPECT_DOUBLE_EQ(pages[1].box[0], 10);
    EXPECT_DOUBLE_EQ(pages[1].box[3], 220);
    EXPECT_EQ(pages[1].rotate, 180);
    // Object 4 names no /Rotate, so the last page takes its 90 from two levels up.
    EXPECT_EQ(pages[2].rotate, 90);
}

// Appends a second definition of object 3 with its own table, as an incremental save does. Both
// definitions remain in the bytes, so the text read back tells which table won.
TEST(PdfDocument, AnIncrementalUpdateOverridesTheOlderDefinition) {
    std::string base =
        AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /Version (old) >>"});
    // Ten characters skip the word "startxref" and its line break, which leaves the offset of the
    // first table.
    const size_t firstXref = std::stoul(base.substr(base.rfind("startxref") + 10));
    const size_t at = base.size();
    base += "3 0 obj\n<< /Type /Page /Parent 2 0 R /Version (new) >>\nendobj\n";
    const size_t xref = base.size();
    char entry[32];
    // A table entry has a fixed size of 20 bytes, here ten digits, five digits, the letter, a
    // blank and the line feed. The offset must therefore be padded with zeros.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    // The new section lists object 3 alone. Objects 1 and 2 are reached only through /Prev.
    base += "xref\n3 1\n" + std::string(entry) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
            std::to_string(firstXref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    PdfDocument doc;
    ASSERT_EQ(doc.Open(base), 0);
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_EQ(doc.Pages()[0].dict.Get("Version")->text, "new");
}

TEST(PdfDocument, ReadsCrossReferenceStreamsWithPredictorAndIndexAndObjectStreams) {
    // Objects 1 and 2 at offsets; 3, 4 inside object stream 10; the xref stream is object 11 and
    // its /Index [0 5 10 3] names 0-4 and 10-12 (12 free).
    std::string s = "%PDF-1.5\n";
    const size_t o1 = s.size();
    s += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const size_t o2 = s.size();
    s += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 50 60] >>\nendobj\n";
    const std::string objects = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >> 42";
    // Pairs of object number and offset, counted from /First: object 3 at 0 and object 4, the
    // number 42, at 48. An edit to the page dictionary above moves that 48.
    const std::string header = "3 0 4 48 ";
    std::string packed;
    ASSERT_TRUE(DeflatePdfData(header + objects, 6, packed));
    const size_t o10 = s.size();
    s += "10 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) +
         " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
         "\nendstream\nendobj\n";
    const size_t o11 = s.size();
    // The eight rows follow /Index: objects 0 to 4, then 10 to 12. Type 1 has the file offset in
    // f2; type 2 has the number of the object stream in f2 and the place within it in f3.
    struct Row {
        int type, f2, f3;
    } rows[] = {{0, 0, 0},  {1, int(o1), 0},  {1, int(o2), 0},  {2, 10, 0},
                {2, 10, 1}, {1, int(o10), 0}, {1, int(o11), 0}, {0, 0, 0}};
    // /W [1 2 1] rows under PNG Up prediction, each row tagged 2.
    std::string raw, prev(4, '\0');
    for (const Row& r : rows) {
        // One byte of type, two of offset with the high byte first, and one more, as /W says.
        // Offsets must stay below 65536 for this to hold.
        const std::string row = {char(r.type), char(r.f2 >> 8), char(r.f2 & 255), char(r.f3)};
        raw.push_back('\x02');
        // Up prediction stores the difference to the byte above, modulo 256. Object 4's row
        // differs from object 3's only in its last byte, so it becomes 0 0 0 1.
        for (int i = 0; i < 4; ++i)
            raw.push_back(char(uint8_t(row[size_t(i)]) - uint8_t(prev[size_t(i)])));
        prev = row;
    }
    ASSERT_TRUE(DeflatePdfData(raw, 6, packed));
    // /Columns counts the 4 data bytes without the tag, and /Size is one more than the highest
    // number, 12.
    s += "11 0 obj\n<< /Type /XRef /Size 13 /W [1 2 1] /Index [0 5 10 3] /Root 1 0 R /Filter /FlateDecode "
         "/DecodeParms << /Columns 4 /Predictor 12 >> /Length " +
         std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(o11) + "\n%%EOF\n";
    PdfDocument doc;
    ASSERT_EQ(doc.Open(s), 0) << doc.Message();
    EXPECT_FALSE(doc.Repaired());
    EXPECT_EQ(doc.Xref().at(3).type, 2);
    EXPECT_EQ(doc.Xref().at(11).offset, o11);
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_DOUBLE_EQ(doc.Pages()[0].box[3], 60);
    // The reference to object 4 has to go through object stream 10 to reach the 42.
    EXPECT_EQ(doc.Lookup(doc.Pages()[0].dict, "Contents").integer, 42);
}

// In each case the cross-reference data is missing or points to the wrong place, so the objects
// must be found by scanning. The last case has lost its trailer too, and with it /Root, so the
// catalog has to be found among the objects.
TEST(PdfDocument, RepairsAMissingOrWrongCrossReference) {
    std::string good = ThreePageFile();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"startxref past the end",
         good.substr(0, good.rfind("startxref")) + "startxref\n99999999999\n%%EOF\n"},
        {"no startxref", good.substr(0, good.rfind("startxref"))},
        {"offsets shifted",
         [&] {
             std::string s = good;
             // The added line is 42 bytes long, so the table's offsets and startxref all point 42
             // bytes short.
             s.insert(9, "%% junk inserted after the table was made\n");
             return s;
         }()},
        {"no trailer either", good.substr(0, good.find("xref"))},
    };
    for (const Case& c : cases) {
        PdfDocument doc;
        ASSERT_EQ(doc.Open(c.bytes), 0) << c.what << ": " << doc.Message();
        EXPECT_TRUE(doc.Repaired()) << c.what;
        EXPECT_EQ(doc.Pages().size(), 3u) << c.what;
    }
}

TEST(PdfDocument, RefusesCyclesHostileNumbersAndEncryption) {
    // A /Prev chain that loops, a page tree whose kid is its own parent, a reference chain that
    // loops, lengths and offsets far beyond the file.
    std::string looping = AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R] /Count 99 >>",
         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /A 5 0 R >>",
         "<< /Length 99999999999999 >>\nstream\nabc\nendstream", "6 0 R", "5 0 R"});
    const size_t xref = std::stoul(looping.substr(looping.rfind("startxref") + 10));
    // The table names itself as its predecessor. The text goes in behind the table, so the offset
    // in startxref stays right.
    looping.insert(looping.rfind(">>\nstartxref"), "/Prev " + std::to_string(xref) + " ");
    PdfDocument doc;
    ASSERT_EQ(doc.Open(looping), 0) << doc.Message();
    // /Kids names its own node twice and one real page, and /Count claims 99; only the real page
    // counts.
    ASSERT_EQ(doc.Pages().size(), 1u);
    const PdfObject content = doc.Lookup(doc.Pages()[0].dict, "Contents");
    ASSERT_EQ(content.type, PdfType::Stream);
    // The declared length runs far beyond the file, so the data ends at "endstream", without the
    // line break before it.
    EXPECT_EQ(doc.RawStreamData(content), "abc");
    // Objects 5 and 6 refer to each other, and such a chain resolves to null.
    EXPECT_TRUE(doc.Lookup(doc.Pages()[0].dict, "A").IsNull());

    const std::string hostile[] = {
        "%PDF-1.4\nxref\n0 99999999999\ntrailer << /Root 1 0 R >>\nstartxref\n9\n%%EOF",
        "%PDF-1.4\n1 0 obj << /Type /XRef /W [9 9 9] /Size 5 /Root 1 0 R /Length 3 >> stream\nabc\nendstream "
        "endobj\nstartxref\n9\n%%EOF",
        "%PDF-1.4\n1 0 obj << /Type /XRef /W [1 4 1] /Index [-5 999999999] /Root 1 0 R /Length 6 >> stream\n"
        "\x01\xFF\xFF\xFF\xFF\x00\nendstream endobj\nstartxref\n9\n%%EOF",
        "%PDF-1.4\n1 0 obj << /Type /ObjStm /N 999999999 /First 999999999 /Length 2 >> stream\n1 \nendstream "
        "endobj\ntrailer << /Root 1 0 R >>",
        "not a pdf at all",
        "",
    };
    // No result is checked here: the calls only have to return. Pages and objects are asked for
    // even if Open failed.
    for (const std::string& h : hostile) {
        PdfDocument d;
        (void)d.Open(h);
        (void)d.Pages();
        for (int64_t n = 0; n < 4; ++n)
            (void)d.GetObject(n);
    }
    PdfDocument encrypted;
    EXPECT_EQ(
        encrypted.Open(AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Filter /Standard /V 1 >>"},
                                   "/Encrypt 3 0 R")),
        -2);
    // Encryption dictionaries we cannot use are refused with their reason, never read as clear.
    const std::pair<const char*, const char*> locks[] = {
        {"<< /Filter /FancyLock /V 2 /R 3 >>", "other than the standard"},
        {"<< /Filter /Standard /V 2 /R 7 /O (x) /U (y) /P -4 >>", "revision 7"},
        {"<< /Filter /Standard /V 3 /R 3 /O (x) /U (y) /P -4 >>", "revision 3"},
        {"<< /Filter /Standard /V 5 /R 6 /U (short) /UE (short) >>", "damaged"},
        {"<< /Filter /Standard /V 2 /R 3 /Length 4096 /O <00000000000000000000000000000000"
         "00000000000000000000000000000000> /U <0000000000000000000000000000000000> /P -4 >>",
         "key length"},
        {"<< /Filter /Standard /V 2 /R 3 /Length 128 /O <00000000000000000000000000000000"
         "00000000000000000000000000000000> /U <0000000000000000000000000000000000> /P -4 >>",
         "user password"},
    };
    for (const auto& [lock, why] : locks) {
        PdfDocument locked;
        EXPECT_EQ(locked.Open(AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                           lock},
                                          "/Encrypt 3 0 R /ID [<0123456789ABCDEF> <0123456789ABCDEF>]")),
                  -2)
            << lock;
        // The code -2 is the same for all of them, so the message is what shows that the right
        // check refused the file.
        EXPECT_NE(locked.Message().find(why), std::string::npos) << lock << ": " << locked.Message();
    }
    PdfDocument notPdf;
    // A file that is no PDF gives -1, which callers can tell from the -2 of encryption.
    EXPECT_EQ(notPdf.Open("GIF89a"), -1);
}
