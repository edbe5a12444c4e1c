// The general stream filters: the published examples, damage and the output limit.
#include "pdf/pdf_filters.h"

#include <gtest/gtest.h>

using namespace pdf;

// Five digits make four bytes, and a last group of n digits makes n - 1: "87cUR" gives "Hell" and
// "DZ" the "o". The length is listed apart because "z" stands for four zero bytes, where a C
// string would end at once.
TEST(PdfFilters, Ascii85Cases) {
    struct Case {
        const char* in;
        const char* out;
        size_t length;
    } cases[] = {
        {"87cURDZ~>", "Hello", 5}, {"<~87cURDZ~>", "Hello", 5}, {"87cUR D\nZ~>", "Hello", 5},
        {"z~>", "\0\0\0\0", 4},    {"87cURD~>", "Hell", 4}, // a final group of one digit writes nothing
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(DecodeAscii85Stream(c.in, 1 << 20, out), c.length) << c.in;
        EXPECT_EQ(out, std::string(c.out, c.length)) << c.in;
    }
    std::string out, message;
    EXPECT_EQ(DecodeAscii85Stream("87czUR~>", 1 << 20, out, &message), 0u);
    EXPECT_EQ(message, "z inside ascii85 5-tuple\n");
    // The group is complete, but the closing "~>" is missing, and the result is 0 rather than 4.
    EXPECT_EQ(DecodeAscii85Stream("87cUR", 1 << 20, out, &message), 0u);
    EXPECT_EQ(message, "EOF inside ascii85 section\n");
    EXPECT_EQ(DecodeAscii85Stream("87~x", 1 << 20, out, &message), 0u);
    EXPECT_EQ(message, "~ without > in ascii85 section\n");
    // The largest group that fits in 32 bits. Five times "u" is 85^5 - 1 = 4437053124, above
    // 4294967295.
    EXPECT_EQ(DecodeAscii85Stream("s8W-!~>", 1 << 20, out, &message), 4u); // 0xFFFFFFFF
    EXPECT_EQ(DecodeAscii85Stream("uuuuu~>", 1 << 20, out, &message), 0u); // beyond 32 bits
}

TEST(PdfFilters, AsciiHexCases) {
    std::string out, message;
    EXPECT_EQ(DecodeAsciiHexStream("48 65 6C 6C 6F>", 100, out), 5u);
    EXPECT_EQ(out, "Hello");
    // A single last digit is taken as the high one, with 0 after it.
    EXPECT_EQ(DecodeAsciiHexStream("4>", 100, out), 1u);
    EXPECT_EQ(out, "\x40");
    EXPECT_EQ(DecodeAsciiHexStream("4142", 100, out, &message), 0u);
    EXPECT_EQ(message, "EOF inside asciiHex section\n");
    // The bad character is reported in lower case and skipped, so 4 and 1 still pair up to one
    // byte.
    EXPECT_EQ(DecodeAsciiHexStream("4Z1>", 100, out, &message), 1u);
    EXPECT_EQ(message, "Invalid character z in asciiHex section\n");
    EXPECT_EQ(HexPairValue('f', ' '), 0xF0);
}

TEST(PdfFilters, LzwRunLengthAndFlateDecodeAndStopAtTheLimit) {
    // The example of the PDF reference: "-----A---B".
    const std::string lzw("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    std::string out;
    ASSERT_TRUE(DecodeLzwData(lzw, 1, 1000, out));
    EXPECT_EQ(out, "-----A---B");
    // Reaching the limit is not a failure: the output is cut and the call still succeeds.
    ASSERT_TRUE(DecodeLzwData(lzw, 1, 4, out));
    EXPECT_EQ(out, "----");
    // Length byte 2 copies three bytes, 0xFE repeats the next one 257 - 254 = 3 times, and 0x80
    // ends the data. The literal is split because a, b and c would otherwise be read as part of
    // the hex escape.
    ASSERT_TRUE(DecodeRunLengthData(std::string("\x02"
                                                "abc"
                                                "\xFE"
                                                "z"
                                                "\x80",
                                                7),
                                    1000, out));
    EXPECT_EQ(out, "abczzz");
    // 0x81 asks for 128 copies; the limit keeps 10, and no end mark is needed.
    ASSERT_TRUE(DecodeRunLengthData(std::string("\x81"
                                                "z",
                                                2),
                                    10, out));
    EXPECT_EQ(out.size(), 10u);
    std::string big(1 << 20, 'x'), packed;
    ASSERT_TRUE(DeflatePdfData(big, 6, packed));
    // The results differ by cause: 0 for complete, 2 for stopped at the limit, 1 for input that
    // ends early, with what was decoded so far kept, and -3 for data that is not zlib.
    EXPECT_EQ(InflatePdfData(packed, 1 << 21, out), 0);
    EXPECT_EQ(out, big);
    EXPECT_EQ(InflatePdfData(packed, 1000, out), 2);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(InflatePdfData(packed.substr(0, packed.size() / 2), 1 << 21, out), 1);
    EXPECT_LT(out.size(), big.size());
    EXPECT_EQ(InflatePdfData("not zlib at all", 100, out), -3);
}

TEST(PdfFilters, PngPredictorsUndoEachRowsFilter) {
    // Two rows of 3 bytes: row 1 Sub, row 2 Up, then Average and Paeth on a third and fourth.
    const std::string in("\x01\x01\x01\x01"
                         "\x02\x01\x01\x01"
                         "\x03\x00\x00\x00"
                         "\x04\x00\x00\x00",
                         16);
    PdfPredictorParams p;
    p.columns = 3;
    p.predictor = 12; // the tag bytes decide
    std::string out;
    ASSERT_TRUE(DecodePdfPredictor(p, in, 1000, out));
    ASSERT_EQ(out.size(), 12u);
    // Sub adds the byte to the left: 1, 1 + 1, 2 + 1. Up then adds 1 to each byte of that row.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 2, 3, 4}));
    // Average of left and above over 2 3 4 gives 1, (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3. Paeth
    // with zero differences then picks the byte above each time and repeats the row.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6, out.end()), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
    // A row without columns has no size, so the parameters are refused.
    p.columns = 0;
    EXPECT_FALSE(DecodePdfPredictor(p, in, 1000, out));
}
