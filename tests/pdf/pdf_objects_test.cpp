// The object parser: values of every kind, references folded where they stand, bounded nesting.
#include "pdf/pdf_objects.h"

#include <gtest/gtest.h>

using namespace pdf;

TEST(PdfObjects, ReadsEveryKindOfValue) {
    PdfParser p("<< /Int -42 /Real .5 /Neg -3.25 /Bool true /Null null /Name /A#20B /Str (a\\(b\\)\\n\\101) "
                "/Hex <48 65 6c6C 6F7> /Arr [1 2 0 R /X] /Ref 12 3 R /Nested << /K [ << /Z 1 >> ] >> >>");
    PdfObject o;
    ASSERT_TRUE(p.ReadObject(o));
    ASSERT_EQ(o.type, PdfType::Dict);
    EXPECT_EQ(o.Get("Int")->integer, -42);
    EXPECT_DOUBLE_EQ(o.Get("Real")->real, 0.5);
    EXPECT_DOUBLE_EQ(o.Get("Neg")->real, -3.25);
    EXPECT_TRUE(o.Get("Bool")->boolean);
    EXPECT_TRUE(o.Get("Null")->IsNull());
    EXPECT_TRUE(o.Get("Name")->IsName("A B"));
    EXPECT_EQ(o.Get("Str")->text, "a(b)\nA");
    // An odd count of hex digits is padded with a zero: the last 7 reads as 70, which is "p", and
    // the spaces between digits are skipped.
    EXPECT_EQ(o.Get("Hex")->text, "Hellop");
    const PdfArray& arr = *o.Get("Arr")->array;
    // Five tokens give three elements, since "2 0 R" folds into one reference. The parser has to
    // look past an integer before it can keep it as a number, as the leading 1 shows.
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[0].integer, 1);
    EXPECT_EQ(arr[1].type, PdfType::Ref);
    EXPECT_EQ(arr[1].integer, 2);
    EXPECT_TRUE(arr[2].IsName("X"));
    EXPECT_EQ(o.Get("Ref")->type, PdfType::Ref);
    EXPECT_EQ(o.Get("Ref")->generation, 3);
    EXPECT_EQ((*o.Get("Nested")->Get("K")->array)[0].Get("Z")->integer, 1);
}

TEST(PdfObjects, IndirectObjectWithStreamKeepsItsDataStart) {
    const std::string text = "7 0 obj\n<< /Length 3 >>\nstream\r\nabc\nendstream\nendobj";
    PdfParser p(text);
    int64_t n = 0, g = 0;
    PdfObject o;
    ASSERT_TRUE(p.ReadIndirect(n, g, o));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(o.type, PdfType::Stream);
    // The offset counts from the start of the text and lies past both the CR and the LF after
    // "stream"; stopping after the CR would give "\nab".
    EXPECT_EQ(text.substr(size_t(o.streamOffset), 3), "abc");
}

TEST(PdfObjects, RefusesDeepNestingAndBrokenInputWithoutRunningPastTheRange) {
    const std::string deep(10000, '[');
    PdfParser p(deep);
    PdfObject o;
    EXPECT_FALSE(p.ReadObject(o));
    // Several of these would be completed by the padding added below: its ">>" closes "<< /A 1",
    // and its first ">" ends "<4142".
    const char* broken[] = {"<< /A (unterminated", "<< /A 1", "[1 2", "<4142", "<< 1 2 >>", ")", "<< /K >"};
    for (const char* text : broken) {
        // The range ends before the text's end: nothing beyond it may be read.
        const std::string padded = std::string(text) + ">> ] )";
        PdfParser q(padded, 0, std::string_view(text).size());
        PdfObject r;
        // Either outcome of the read is accepted, as long as the position stays within the range.
        EXPECT_FALSE(q.ReadObject(r) && q.Position() > std::string_view(text).size()) << text;
        EXPECT_LE(q.Position(), std::string_view(text).size()) << text;
    }
}
