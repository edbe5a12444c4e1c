// JPEG 2000 fixtures made by opj_compress, JBIG fixtures made by pbmtojbg, and JBIG2 streams built
// here from their segments (no JBIG2 encoder is packaged): the generic regions hold Group 4 (MMR)
// data coded by the same TIFF library the CALS writer uses.
#include "codec_fixtures.h"

#include "platform/system/byte_reader.h"
#include "raster_formats/ccitt_strip.h"
#include "raster_formats/jbig_reader.h"
#include "raster_formats/jpeg2000_reader.h"

using namespace codec_fixtures;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;

namespace {

// Runs opj_compress and reports whether it exited with 0. The ending of `out` picks a bare
// codestream (.j2k) or a JP2 file (.jp2). "-n 1" keeps a single resolution level, because the
// tool's default number of levels is too high for images as small as 4 x 1. No rate or quality is
// given, so coding is lossless and tests may compare colours exactly. Options in `extra` go last.
bool Compress(const std::string& in, const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {"opj_compress", "-i", in, "-o", out, "-n", "1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string ignored;
    return RunTool(argv, &ignored) == 0;
}

TEST_F(RasterFormatsTest, Jpeg2000GreyColourAndBilevelFixtures) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is not installed";
    TempDir dir;
    std::vector<uint32_t> grey;
    // Sample i * 4 peaks at 59 * 4 = 236, so it fits a byte, and the multiplication copies it to
    // red, green and blue: i = 10 gives 40, or 0x282828.
    for (int i = 0; i < 12 * 5; ++i)
        grey.push_back(uint32_t(i * 4) * 0x010101u);
    WriteNetpbm(dir / "g.pgm", 12, 5, grey, false);
    ASSERT_TRUE(Compress(dir / "g.pgm", dir / "g.j2k"));
    ASSERT_TRUE(Compress(dir / "g.pgm", dir / "g.jp2"));
    for (const char* name : {"g.j2k", "g.jp2"}) {
        // substr(2) drops "g." and leaves the type name, here in lower case, while the other loads
        // pass it in upper case.
        ASSERT_EQ(Load(dir / name, std::string(name).substr(2)), 0) << name;
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
        EXPECT_EQ(Colours(), grey) << name;
    }
    const std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0x808000, 0x123456, 0xFFFFFF};
    WriteNetpbm(dir / "c.ppm", 3, 2, rgb, true);
    ASSERT_TRUE(Compress(dir / "c.ppm", dir / "c.jp2"));
    ASSERT_EQ(Load(dir / "c.jp2", "JP2"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
    EXPECT_EQ(Colours(), rgb);
    // A codestream under a JP2 name is still read (the data's signature decides).
    ASSERT_TRUE(Compress(dir / "c.ppm", dir / "c.j2k"));
    std::rename((dir / "c.j2k").c_str(), (dir / "raw.jp2").c_str());
    ASSERT_EQ(Load(dir / "raw.jp2", "JP2"), 0);
    EXPECT_EQ(Colours(), rgb);
    // Samples 0 and 1 in 8-bit components load black and white.
    WriteFileBytes(dir / "bi.pgm", Bytes{'P', '5', '\n', '4', ' ', '1', '\n', '1', '\n', 0, 1, 1, 0});
    ASSERT_TRUE(Compress(dir / "bi.pgm", dir / "bi.j2k"));
    ASSERT_EQ(Load(dir / "bi.j2k", "J2K"), 0);
    // The file's maximum value is 1, so sample 1 has to be stretched to full white; taken as a
    // plain 8-bit sample it would be the near-black 0x010101.
    EXPECT_EQ(Colours(), (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0}));
}

TEST_F(RasterFormatsTest, Jpeg2000SyccComesOutInItsColours) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is not installed";
    TempDir dir;
    // The components hold full-range Y, Cb, Cr of red, green, blue, grey and white, stored
    // without the codec's own colour transform; the JP2 header then says sYCC (18).
    const std::vector<uint32_t> wanted = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF, 0x204060};
    std::vector<uint32_t> ycc;
    for (uint32_t p : wanted) {
        const double r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        const double cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
        const double cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
        // Adding 0.5 before the cast rounds to nearest, and the clamp keeps the result in a byte.
        // Red has Cr = 128 + 127.5 = 255.5, which would become 256 and spill into the Cb bits
        // above it.
        auto q = [](double v) { return uint32_t(std::clamp(v + 0.5, 0.0, 255.0)); };
        // Y, Cb and Cr take the places of red, green and blue in the PPM. Pure red gives 76, 85
        // and 255, so it is stored as 0x4C55FF.
        ycc.push_back(q(y) << 16 | q(cb) << 8 | q(cr));
    }
    WriteNetpbm(dir / "ycc.ppm", 6, 1, ycc, true);
    ASSERT_TRUE(Compress(dir / "ycc.ppm", dir / "ycc.jp2", {"-mct", "0"}));
    auto bytes = ReadFileBytes(dir / "ycc.jp2");
    // Built from a range, the string keeps the zero bytes of the file, so find can search past
    // them.
    const std::string text(bytes.begin(), bytes.end());
    const size_t colr = text.find("colr");
    ASSERT_NE(colr, std::string::npos);
    ASSERT_EQ(bytes[colr + 4], 1); // enumerated colour space
    // The colour space number is a four-byte big-endian value at colr + 7 to colr + 10. Its upper
    // bytes are already zero, so changing the last one is enough and no box length changes.
    bytes[colr + 10] = 18;
    WriteFileBytes(dir / "ycc.jp2", bytes);
    ASSERT_EQ(Load(dir / "ycc.jp2", "JP2"), 0);
    const auto got = Colours();
    ASSERT_EQ(got.size(), wanted.size());
    // Rounding to whole Y, Cb and Cr values loses a little, hence the tolerance of 3 per channel.
    // Stored red 76, 85, 255 gives 76 + 1.402 * 127 = 254.05 for its red channel instead of 255.
    for (size_t i = 0; i < wanted.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            EXPECT_NEAR(int(got[i] >> s & 255), int(wanted[i] >> s & 255), 3) << i;
}

TEST_F(RasterFormatsTest, Jpeg2000DeepSamplesAreRefusedAndHeaderOnlyReadsTheSize) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is not installed";
    TempDir dir;
    // A maximum value of 65535 makes the samples 16 bits wide, which opj_compress carries into the
    // codestream's precision.
    WriteNetpbm(dir / "d.pgm", 5, 3, std::vector<uint32_t>(15, 0x808080), false, 65535);
    ASSERT_TRUE(Compress(dir / "d.pgm", dir / "d.j2k"));
    EXPECT_EQ(Load(dir / "d.j2k", "J2K"), -1);
    EXPECT_TRUE(Logged("File has 16 bits precision, we can only handle 8"));
    WriteNetpbm(dir / "g.pgm", 7, 4, std::vector<uint32_t>(28, 0x404040), false);
    ASSERT_TRUE(Compress(dir / "g.pgm", dir / "g.jp2"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::system::ReadWholeFile(dir / "g.jp2", bytes));
    // With this flag set the reader reports the size in HeaderWidth and HeaderHeight. The bytes
    // are passed from memory, the way an image embedded in a PDF arrives.
    PdfImageExchange.PdfImageReadActive = 1;
    EXPECT_EQ(ReadJpeg2000File({}, bytes), 0);
    EXPECT_EQ(PdfImageExchange.HeaderWidth, 7);
    EXPECT_EQ(PdfImageExchange.HeaderHeight, 4);
    // Header-only mode is switched off before pass-through is switched on, so that the second call
    // decodes the pixels.
    PdfImageExchange.PdfImageReadActive = 0;
    PdfImageExchange.PdfPassThrough = 1;
    EXPECT_EQ(ReadJpeg2000File({}, bytes), 0);
    // Pass-through gives four bytes per pixel even for a grey source: 7 * 4 * 4 = 112 bytes, with
    // no row padding.
    EXPECT_EQ(PdfImageExchange.PassThroughOutput.size(), 7u * 4u * 4u);
    EXPECT_EQ(PdfImageExchange.PassThroughOutput[0], 0x40);
}

TEST_F(RasterFormatsTest, JbigFixtureLoadsInvertedWithItsInformation) {
    if (!HaveTool("pbmtojbg")) GTEST_SKIP() << "pbmtojbg is not installed";
    TempDir dir;
    // P4: 1 is black. 13 x 3.
    Bytes pbm = {'P', '4', '\n', '1', '3', ' ', '3', '\n'};
    // Each row is packed from the high bit down into two bytes, the last three bits being padding.
    // 0xF0, 0x08 blackens pixels 0 to 3 and pixel 12, the last one, so an error at the right edge
    // shows.
    const uint8_t rows[3][2] = {{0xF0, 0x08}, {0x00, 0x00}, {0xAA, 0xA8}};
    for (const auto& r : rows)
        pbm.insert(pbm.end(), r, r + 2);
    WriteFileBytes(dir / "in.pbm", pbm);
    ASSERT_EQ(RunTool({"pbmtojbg", dir / "in.pbm", dir / "out.jbg"}), 0);
    ASSERT_EQ(Load(dir / "out.jbg", "JBG"), 0);
    EXPECT_TRUE(Logged("width = 13"));
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) {
            // Pixel 12 of row 0 is bit 7 - 12 % 8 = 3 of byte 1, and 0x08 >> 3 & 1 is 1, so it is
            // black.
            const bool black = rows[y][x / 8] >> (7 - x % 8) & 1;
            EXPECT_EQ(PixelColour(x, y), black ? 0u : 0xFFFFFFu) << x << "," << y;
        }
}

// Two pages: page 1 a diagonal, page 2 a filled left half; 16 x 4 each (1 is black).
Bytes TwoPageStream(uint32_t secondHeight = 4) {
    std::vector<Bytes> diagonal, half;
    for (int y = 0; y < 4; ++y) {
        // Row y has its one black pixel at x = y: 0x80 >> 2 is 0x20, pixel 2.
        diagonal.push_back(Bytes{uint8_t(0x80 >> y), 0});
        half.push_back(Bytes{0xFF, 0});
    }
    Bytes s;
    // The arguments are segment number, type, page and data. Each page is its page information,
    // then its region, then an empty closing segment, and the segment numbers run on from 0 to 5
    // across both pages.
    PutSegment(s, 0, 48, 1, PageInformation(16, 4));
    PutSegment(s, 1, 39, 1, MmrRegion(16, 4, diagonal));
    PutSegment(s, 2, 49, 1, {});
    // 11811 pixels per metre is 300 dots per inch (11811 * 0.0254 = 299.999). `secondHeight`
    // changes the height declared here, while the region below stays four rows high.
    PutSegment(s, 3, 48, 2, PageInformation(16, secondHeight, 11811));
    PutSegment(s, 4, 39, 2, MmrRegion(16, 4, half));
    PutSegment(s, 5, 49, 2, {});
    return s;
}

TEST_F(RasterFormatsTest, Jbig2StreamLeavesItsLastPage) {
    TempDir dir;
    WriteFileBytes(dir / "two.jb2", TwoPageStream());
    ASSERT_EQ(Load(dir / "two.jb2", "JB2"), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 16);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 4);
    for (int y = 0; y < 4; ++y) {
        // Column 3 tells the pages apart: on page 1 it is black in row 3 alone, on page 2 in every
        // row.
        EXPECT_EQ(PixelColour(3, y), 0u) << y;         // black ink of page 2
        EXPECT_EQ(PixelColour(12, y), 0xFFFFFFu) << y; // white paper
    }
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    // The same segments behind a JBIG2 file header (sequential, one page count unknown).
    Bytes file = {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A, 0x03};
    const Bytes stream = TwoPageStream();
    // The last header byte marks the page count as unknown, so no count field follows it and the
    // first segment comes straight after.
    file.insert(file.end(), stream.begin(), stream.end());
    WriteFileBytes(dir / "file.jb2", file);
    ASSERT_EQ(Load(dir / "file.jb2", "JB2"), 0);
    // On page 1 the only black pixel of row 2 is at x = 2, so black at x = 0 shows that page 2 was
    // left here too.
    EXPECT_EQ(PixelColour(0, 2), 0u);
}

TEST_F(RasterFormatsTest, Jbig2GlobalsOfAPdfImageAreFedFirst) {
    // The page segments as the PDF reader hands them; a globals stream with nothing in it but an
    // end-of-file segment must not disturb them.
    std::vector<Bytes> rows(4, Bytes{0x0F, 0xF0});
    Bytes page;
    PutSegment(page, 0, 48, 1, PageInformation(16, 4));
    PutSegment(page, 1, 39, 1, MmrRegion(16, 4, rows));
    PutSegment(page, 2, 49, 1, {});
    Bytes globals;
    // Number 10 does not clash with the page's segments 0 to 2, and page 0 ties the segment to no
    // page.
    PutSegment(globals, 10, 51, 0, {});
    PdfImageExchange.Jbig2GlobalsPresent = 1;
    PdfImageExchange.Jbig2Globals.assign(globals.begin(), globals.end());
    PdfImageExchange.PdfImageReadActive = 1;
    ASSERT_EQ(ReadJbig2File({}, std::vector<uint8_t>(page.begin(), page.end())), 0);
    EXPECT_EQ(PdfImageExchange.HeaderWidth, 16);
    EXPECT_EQ(PdfImageExchange.HeaderHeight, 4);
}

} // namespace
