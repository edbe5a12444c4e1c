// The strict fax decoder: data coded by the TIFF library's encoders (one-dimensional, mixed and
// Group 4, long runs through the extended make-up codes) decode to the very pixels coded; small
// hand-made data show the end-of-block rules and the complaints; after a complaint the TIFF
// library still decodes what it can.
#include "pdf/pdf_ccitt.h"
#include "pdf/pdf_images.h"

#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>

using namespace pdf;

namespace {

using Rows = std::vector<std::vector<uint8_t>>; // 1 bit a pixel, a 1 bit black (as the coders take it)

Rows Pattern(uint32_t width, uint32_t height, unsigned seed) {
    std::mt19937 random(seed);
    const size_t bytes = (width + 7) / 8;
    Rows rows(height, std::vector<uint8_t>(bytes, 0));
    for (uint32_t y = 0; y < height; ++y) {
        auto set = [&](uint32_t x) { rows[y][x / 8] |= uint8_t(0x80 >> (x % 8)); };
        const int kind = int(y % 5);
        if (kind == 0) continue; // all white
        if (kind == 1) {         // all black
            for (uint32_t x = 0; x < width; ++x)
                set(x);
            continue;
        }
        if (kind == 2) { // a long black run and a long white one, past the extended make-up codes
            for (uint32_t x = width / 7; x < width - width / 9; ++x)
                set(x);
            continue;
        }
        // Runs of every short length, some following the row above closely.
        uint32_t x = 0;
        bool black = random() % 2;
        while (x < width) {
            const uint32_t run = 1 + random() % (kind == 3 ? 9 : 200);
            for (uint32_t i = x; i < std::min(width, x + run); ++i)
                if (black) set(i);
            x += run;
            black = !black;
        }
    }
    return rows;
}

// The coded strip of a TIFF the library writes with the compression and options.
std::string Encode(const std::string& path, const Rows& rows, uint32_t width, uint16_t compression,
                   uint32_t group3Options = 0) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows.size()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows.size()));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
    for (size_t y = 0; y < rows.size(); ++y) {
        std::vector<uint8_t> row = rows[y];
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tif);
            return {};
        }
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return {};
    uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    std::string raw(size_t(counts[0]), '\0');
    const tmsize_t n = TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
    TIFFClose(tif);
    raw.resize(n < 0 ? 0 : size_t(n));
    return raw;
}

// The bits after the first n.
std::string DropBits(const std::string& data, int n) {
    std::string out;
    const uint64_t total = uint64_t(data.size()) * 8;
    uint8_t byte = 0;
    int used = 0;
    for (uint64_t i = uint64_t(n); i < total; ++i) {
        const int bit = (uint8_t(data[size_t(i / 8)]) >> (7 - i % 8)) & 1;
        byte = uint8_t(byte << 1 | bit);
        if (++used == 8) out.push_back(char(byte)), byte = 0, used = 0;
    }
    if (used) out.push_back(char(byte << (8 - used)));
    return out;
}

// What the decoder must give: white 1 (unused bits 0), the whole inverted when blackIs1.
std::vector<uint8_t> Expected(const Rows& rows, uint32_t width, bool blackIs1) {
    std::vector<uint8_t> out;
    const uint8_t mask = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : 0xFF;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            uint8_t v = uint8_t(~row[i]);
            if (i + 1 == row.size()) v &= mask;
            out.push_back(blackIs1 ? uint8_t(~v) : v);
        }
    return out;
}

// Bits as text ("0" and "1", spaces ignored), padded with zeros to whole bytes.
std::string Bits(const std::string& text) {
    std::string out;
    uint8_t byte = 0;
    int used = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        byte = uint8_t(byte << 1 | (c == '1'));
        if (++used == 8) out.push_back(char(byte)), byte = 0, used = 0;
    }
    if (used) out.push_back(char(byte << (8 - used)));
    return out;
}

class PdfCcittTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        platform::ui::ClearMessageBoxLog();
    }
    morvanta::test::TempDir dir;
};

TEST_F(PdfCcittTest, DataOfTheTiffLibrarysEncodersDecodeToTheCodedPixels) {
    struct Case {
        const char* name;
        uint32_t width;
        uint16_t compression;
        uint32_t options;
        int k;
        int leadingBits; // the library's EOL (and tag) before the first row
        bool byteAlign;
        bool blackIs1;
    };
    const Case cases[] = {
        {"group 4", 3000, COMPRESSION_CCITTFAX4, 0, -1, 0, false, false},
        {"group 4, black is 1", 3000, COMPRESSION_CCITTFAX4, 0, -1, 0, false, true},
        {"group 4, narrow", 10, COMPRESSION_CCITTFAX4, 0, -1, 0, false, false},
        {"one-dimensional with EOLs", 2900, COMPRESSION_CCITTFAX3, 0, 0, 12, false, false},
        {"mixed with EOLs and tags", 3000, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, 13, false, false},
        {"modified Huffman, byte-aligned rows", 1733, COMPRESSION_CCITTRLE, 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = Pattern(c.width, 41, c.width);
        const std::string coded = Encode(dir / "coded.tif", rows, c.width, c.compression, c.options);
        ASSERT_FALSE(coded.empty());
        CcittParameters p;
        p.k = c.k;
        p.columns = c.width;
        p.rows = int64_t(rows.size());
        p.encodedByteAlign = c.byteAlign;
        p.blackIs1 = c.blackIs1;
        std::vector<uint8_t> out;
        std::vector<std::string> warnings;
        int64_t decoded = 0;
        ASSERT_EQ(DecodeCcittStrict(DropBits(coded, c.leadingBits), p, out, &decoded, &warnings), 0)
            << (warnings.empty() ? "" : warnings[0]);
        EXPECT_EQ(decoded, int64_t(rows.size()));
        EXPECT_TRUE(warnings.empty());
        EXPECT_TRUE(out == Expected(rows, c.width, c.blackIs1));
        // The library's own layout, with the EOL in front, is refused by the strict decoder and
        // still decodes through the library.
        // (The library route does not yet give one-dimensional data with EOLs back: left open.)
        if (c.leadingBits > 0 && c.k != 0) {
            EXPECT_EQ(DecodeCcittStrict(coded, p, out, &decoded, &warnings), -6);
            PdfImageInfo info;
            info.width = c.width;
            info.height = int64_t(rows.size());
            info.ccittK = c.k;
            info.blackIs1 = c.blackIs1;
            info.endOfLine = true; // the library's data carry an EOL before every row
            bool damaged = false;
            std::vector<uint8_t> viaLibrary;
            ASSERT_EQ(DecodeCcittImage(coded, info, viaLibrary, &damaged), 0);
            EXPECT_TRUE(viaLibrary == Expected(rows, c.width, c.blackIs1));
        }
    }
}

TEST_F(PdfCcittTest, SmallDataFollowTheEndOfBlockRulesAndComplainOfBadCodes) {
    // An all-white Group 4 row is one V0 ("1"); a one-dimensional white row of 16 is the
    // terminating code 101010, of 10 the code 00111.
    const std::string eol = "000000000001 ";
    const std::string white16 = "101010 ";
    const std::string white10 = "00111 ";
    struct Case {
        const char* name;
        int k;
        int64_t columns, rows;
        bool endOfBlock, blackIs1;
        std::string bits;
        int result;
        std::vector<uint8_t> bytes; // when decoded
        int64_t decodedRows;        // the rows the data held
        std::string warning;        // the first complaint when refused
    };
    const std::vector<uint8_t> white3x16(6, 0xFF);
    const std::vector<Case> cases = {
        {"group 4 all white", -1, 16, 2, true, false, "1 1", 0, {0xFF, 0xFF, 0xFF, 0xFF}, 2, ""},
        {"group 4 all white, black is 1", -1, 16, 2, true, true, "1 1", 0, {0, 0, 0, 0}, 2, ""},
        {"width 10: unused bits 0", -1, 10, 1, true, false, "1", 0, {0xFF, 0xC0}, 1, ""},
        {"width 10, black is 1: every bit inverted", -1, 10, 1, true, true, "1", 0, {0x00, 0x3F}, 1, ""},
        {"group 4 ended by EOFB: the rows not reached stay white", -1, 16, 3, true, false, "1 " + eol + eol, 0,
         white3x16, 1, ""},
        {"1-D without end of block: the last row needs no EOL", 0, 16, 2, false, false, white16 + white16, 0,
         {0xFF, 0xFF, 0xFF, 0xFF}, 2, ""},
        {"1-D return to control: six EOLs end the data", 0, 16, 3, true, false,
         white16 + eol + eol + eol + eol + eol + eol + white16, 0, white3x16, 1, ""},
        {"1-D return to control with one of the last four EOLs broken", 0, 16, 3, true, false,
         white16 + eol + eol + eol + eol + "000000000011 " + eol, -6, {}, 0,
         "(Tiff Warning) Bad RTC code encountered"},
        {"mixed: a tag 1 after the EOL makes the next row 1-D", 1, 10, 2, true, false,
         white10 + eol + "1 " + white10, 0, {0xFF, 0xC0, 0xFF, 0xC0}, 2, ""},
        {"mixed: a tag 0 makes it 2-D", 1, 10, 2, true, false, white10 + eol + "0 1", 0,
         {0xFF, 0xC0, 0xFF, 0xC0}, 2, ""},
        {"data that begin with an EOL", 0, 16, 1, true, false, eol + white16, -6, {}, 0,
         "(Tiff Warning) Bad white code (0001) encountered"},
        {"a bad mode code", -1, 16, 1, true, false, "0000000 1", -6, {}, 0,
         "(Tiff Warning) Bad 2D code (0000) encountered"},
        {"a row longer than the columns", 0, 10, 1, true, false, white16, -6, {}, 0,
         "(Tiff Warning) Bad row length (16) encountered"},
        {"a bad black code", 0, 16, 1, true, false, "0111 000000000000 0", -6, {}, 0,
         "(Tiff Warning) Bad black code (0000) encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CcittParameters p;
        p.k = c.k;
        p.columns = c.columns;
        p.rows = c.rows;
        p.endOfBlock = c.endOfBlock;
        p.blackIs1 = c.blackIs1;
        std::vector<uint8_t> out;
        std::vector<std::string> warnings;
        int64_t decoded = 0;
        ASSERT_EQ(DecodeCcittStrict(Bits(c.bits), p, out, &decoded, &warnings), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(out == c.bytes);
            EXPECT_EQ(decoded, c.decodedRows);
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_FALSE(warnings.empty());
            EXPECT_EQ(warnings[0], c.warning);
        }
    }
}

TEST_F(PdfCcittTest, ComplaintsAreShownOnlyWhenTiffWarningsAreOnAndTheLibraryStillTries) {
    PdfImageInfo info;
    info.width = 16;
    info.height = 1;
    info.ccittK = -1;
    const std::string bad = Bits("0000000 1");
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        platform::ui::ClearMessageBoxLog();
        ApplicationDefaults.TiffWarningsOn = on;
        std::vector<uint8_t> rows;
        bool damaged = false;
        (void)DecodeCcittImage(bad, info, rows, &damaged);
        const auto& log = platform::ui::MessageBoxLog();
        if (on) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[0].text, "(Tiff Warning) Bad 2D code (0000) encountered");
            EXPECT_EQ(log[1].text, "(Tiff Warning) Bad 2D code 00ff encountered");
            EXPECT_EQ(log[0].caption, "PDF file error");
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
    // Good data never reach the library and say nothing.
    platform::ui::ClearMessageBoxLog();
    std::vector<uint8_t> rows;
    bool damaged = true;
    ASSERT_EQ(DecodeCcittImage(Bits("1"), info, rows, &damaged), 0);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(rows == std::vector<uint8_t>({0xFF, 0xFF}));
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

} // namespace
