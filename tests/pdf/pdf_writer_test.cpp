// The writer: raster pages of every depth, the drawing's page and both together, checked by qpdf,
// rendered by poppler's pdftoppm and read back by our own reader; the saves through the raster and
// vector dispatchers.
#include "pdf_test_support.h"

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_images.h"
#include "pdf/pdf_writer.h"
#include "platform/ui/message_box.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pdf;
using morvanta::test::ReadFileText;

namespace {

// Tests set the shared globals (WorkingRaster, Shell, VectorFile, the record list), call the
// writer and then inspect the file it left. The helpers here fill those globals or bring pixels
// and page content into a form that can be compared, so a test has to prepare the raster or
// records and set VectorFileName before it exports.
class PdfWriterTest : public morvanta::test::DrawingFixture {
  protected:
    // The base fixture is set up first. Echo is off, and tests that expect a message read it
    // through MessageBoxText() instead.
    void SetUp() override {
        DrawingFixture::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        InstallPdfWriters();
    }
    // A raster with a pattern that differs in every row and column.
    static void MakeRaster(int width, int height, int bits) {
        NewRasterRequest.PaletteKind = PaletteKindDefault;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        // The used bytes of a row are rounded up to whole bytes: 61 pixels give (61 + 7) / 8 = 8
        // bytes at 1 bit, 61 at 8 bits and 183 at 24 bits. Rows are still stepped by RasterStride,
        // which is kept as a separate value.
        WorkingRaster.RasterRowBytes = int((int64_t(bits) * width + 7) / 8);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int x = 0; x < width; ++x) {
                // The product term keeps rows from being plain shifts of one another, and the mask
                // wraps the sum into a byte. At x = 1, y = 1 it gives 7 + 13 + 1 = 21.
                const int v = (x * 7 + y * 13 + (x * y) % 5) & 255;
                if (bits == 1) {
                    // One bit gets a checkerboard of cells 3 wide and 2 high, with the leftmost
                    // pixel in the top bit: x = 3, y = 0 sets 0x10 in the first byte. The bit is
                    // written in both branches, so the result does not depend on how the blank
                    // raster was filled.
                    if ((x / 3 + y / 2) % 2)
                        row[x / 8] |= uint8_t(0x80 >> (x % 8));
                    else
                        row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
                } else if (bits == 8) {
                    row[x] = uint8_t(v);
                } else {
                    // Bytes are stored blue, green, red. A value of 21 becomes 21, 234, 63, so
                    // swapped channels would show up in the comparison; the red product wraps at
                    // 256.
                    row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(255 - v),
                            row[3 * x + 2] = uint8_t(v * 3);
                }
            }
        }
        // At 150 dpi a pixel is 72 / 150 = 0.48 points, which is where the expected page sizes
        // come from.
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 150;
        Shell.RasterOpen = 1;
    }
    // The raster's colours as 0xRRGGBB, row by row.
    static std::vector<uint32_t> Colours() {
        // Both overloads return the same packed form, so a raster and a decoded page can be
        // compared with one vector equality whatever their depth, row padding or byte order.
        std::vector<uint32_t> out;
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        // A DIB height may be negative to mark top-down rows, so only its size counts here. Rows
        // are taken in memory order.
        for (int y = 0; y < std::abs(h.biHeight); ++y) {
            const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int x = 0; x < h.biWidth; ++x) {
                int index = 0;
                if (h.biBitCount == 24) {
                    out.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 |
                                  row[3 * x]);
                    continue;
                }
                // Indexed pixels go through the raster's own palette. In a 1-bit row pixel 0 is
                // bit 7, hence the shift by 7 - x % 8.
                index = h.biBitCount == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                const auto q = WorkingRaster.BitMapInfo.bmiColors.at(size_t(index));
                out.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
            }
        }
        return out;
    }
    // Decoded images hold red first, in the pixels and in the three-byte palette entries, the
    // reverse of the raster's byte order. One-bit and 8-bit images both look their colour up in
    // the palette.
    static std::vector<uint32_t> Colours(const PdfDecodedImage& image) {
        std::vector<uint32_t> out;
        for (int64_t y = 0; y < image.height; ++y) {
            const uint8_t* row = image.pixels.data() + size_t(y) * image.RowBytes();
            for (int64_t x = 0; x < image.width; ++x) {
                const uint8_t* c;
                if (image.bits == 24)
                    c = row + 3 * x;
                else
                    c = &image
                             .palette[3 * size_t(image.bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x])];
                out.push_back(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
            }
        }
        return out;
    }
    std::string Path(const std::string& name) { return dir / name; }
    // Coordinates and width are in raster pixels with y counted downwards. The cap and join values
    // used here come out as "0 J" and "0 j", so a line ends exactly at its end points. Each call
    // appends, so records add up within a test.
    static void AddLine(double x1, double y1, double x2, double y2, int16_t type = kVectorLine,
                        double width = 1) {
        VectorRecord r;
        r.mark = kMarkPlain;
        r.type = type;
        r.part = 1;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.red = r.green = r.blue = 0;
        r.width = width;
        r.endCap = 0x200;
        r.join = 0x2000;
        AppendRecord(r);
        Shell.VectorOpen = 1;
    }
    // The page's content streams, decoded and joined.
    static std::string PageContent(const std::string& file) {
        // Only the first page is read. Failures are recorded with EXPECT, so the caller carries
        // on, and the result is an empty string when there is no page or when Contents is not an
        // array.
        PdfDocument doc;
        EXPECT_EQ(doc.Open(ReadFileText(file)), 0);
        if (doc.Pages().empty()) return {};
        PdfObject contents = doc.Lookup(doc.Pages()[0].dict, "Contents");
        std::string all;
        if (contents.type == PdfType::Array)
            for (const auto& c : *contents.array) {
                std::string text;
                // The output limit is 1 << 24 bytes, 16 MiB for each stream; a negative result
                // means the stream could not be decoded. Streams are joined in array order, the
                // order in which they paint.
                EXPECT_GE(doc.DecodeStream(doc.Resolve(c), 1 << 24, text), 0);
                all += text;
            }
        return all;
    }
};

} // namespace

// Each depth has its own encoding and object count, so the table holds the strings to find. The 61
// and 43 in the fax parameters must follow the size given to MakeRaster. The indexed page has a
// palette to store as well, so its /Size is two higher.
TEST_F(PdfWriterTest, RasterPagesOfEveryDepthPassQpdfRenderAndReadBackIdentical) {
    struct Case {
        int bits;
        const char* filter;
        const char* space;
        const char* size;
    } cases[] = {
        {1, "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns 61 /Rows 43 >>", "/DeviceGray\rendobj",
         "/Size 9\r"},
        {8, "/Filter /FlateDecode", "[ /Indexed /DeviceRGB 255 9 0 R ]", "/Size 11\r"},
        {24, "/Filter /FlateDecode", "/DeviceRGB\rendobj", "/Size 9\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        MakeRaster(61, 43, c.bits);
        VectorFile.VectorFileName = Path("page" + std::to_string(c.bits) + ".pdf");
        // The corners are inclusive: 0..60 by 0..42 covers all 61 x 43 pixels. The last two
        // arguments ask for the raster and leave out the drawing.
        ASSERT_EQ(WritePdfFile({}, 0, 0, 60, 42, 1, 0), 0) << morvanta::test::MessageBoxText();
        const std::string text = ReadFileText(VectorFile.VectorFileName);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("%PDF-1.3\r", 0), 0u);
        EXPECT_NE(text.find(c.filter), std::string::npos);
        EXPECT_NE(text.find(c.space), std::string::npos);
        EXPECT_NE(text.find(c.size), std::string::npos);
        // The page is 61 * 72 / 150 = 29.28 by 43 * 72 / 150 = 20.64 points.
        EXPECT_NE(text.find("/MediaBox [0 0 29.28 20.64]\r"), std::string::npos);
        // Every table entry is 20 bytes and startxref names the "xref" line.
        const size_t sx = text.rfind("startxref\r");
        // "startxref\r" is 10 characters long, so the number begins right after it, and stoul
        // stops at the first character that is not a digit.
        const size_t xref = std::stoul(text.substr(sx + 10));
        EXPECT_EQ(text.compare(xref, 5, "xref\r"), 0);
        const size_t trailer = text.find("trailer\r", xref);
        const size_t entries = text.find("0000000000 65535 f \r", xref);
        // The free entry that heads the table is itself 20 bytes. Nine entries would span 180
        // bytes up to the trailer; an entry with a missing or extra byte leaves a remainder.
        EXPECT_EQ((trailer - entries) % 20, 0u);
        // The outside tools are optional: without them the checks on the text and through our own
        // reader still run.
        if (morvanta::test::HaveTool("qpdf")) {
            std::string report;
            EXPECT_TRUE(pdf_test::QpdfChecks(VectorFile.VectorFileName, &report)) << report;
        }
        // The raster is still loaded after the export, so the expected colours are taken from the
        // source and not from the file.
        const std::vector<uint32_t> expected = Colours();
        PdfDecodedImage back;
        double xDpi = 0, yDpi = 0;
        ASSERT_EQ(ReadPdfPageImage(VectorFile.VectorFileName, 0, back, &xDpi, &yDpi, nullptr), 0);
        EXPECT_EQ(back.bits, c.bits);
        EXPECT_NEAR(xDpi, 150, 1e-6);
        EXPECT_EQ(Colours(back), expected);
        if (morvanta::test::HaveTool("pdftoppm")) {
            int w = 0, h = 0;
            std::vector<unsigned char> samples;
            // Four device pixels a raster pixel; each raster pixel is compared at its block's centre,
            // away from the edges poppler smooths.
            ASSERT_TRUE(pdf_test::RenderPage(VectorFile.VectorFileName, 600, false, &w, &h, &samples));
            ASSERT_EQ(w, 244);
            ASSERT_EQ(h, 172);
            long differing = 0;
            std::string first;
            for (size_t i = 0; i < expected.size(); ++i) {
                // Row and column are scaled by 4 and moved 2 into the block. Pixel 62 is column 1,
                // row 1, so its sample starts at 3 * (6 * 244 + 6) = 4410.
                const size_t at = 3 * ((i / 61 * 4 + 2) * 244 + i % 61 * 4 + 2);
                ASSERT_LT(at + 2, samples.size());
                const uint32_t got =
                    uint32_t(samples[at]) << 16 | uint32_t(samples[at + 1]) << 8 | samples[at + 2];
                // A channel may be off by a rounding step of the renderer's colour path.
                int worst = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    worst =
                        std::max(worst, std::abs(int(got >> shift & 255) - int(expected[i] >> shift & 255)));
                // A pixel counts once its worst channel is off by more than 8. The short circuit
                // leaves the counter alone for good pixels, and the text is kept for the first bad
                // one only.
                if (worst > 8 && differing++ == 0)
                    first = std::to_string(i) + ": " + std::to_string(got) + " for " +
                            std::to_string(expected[i]);
            }
            EXPECT_EQ(differing, 0) << "pixels differing from poppler's rendering, " << first;
        }
    }
}

TEST_F(PdfWriterTest, ALineOfTheDrawingBecomesThePathOperatorsAndRendersWhereItLies) {
    // The page size comes from the header and the resolution alone; this test makes no pixels, so
    // it exports with the raster argument at 0. 100 pixels at 300 dpi make a page of 24 points.
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 100;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 100;
    WorkingRaster.RasterDpi[0] = 300;
    Shell.RasterOpen = 1;
    AddLine(10, 10, 40, 10);
    AddLine(20, 60, 80, 60, kVectorDashLine, 4);
    VectorFile.VectorFileName = Path("drawing.pdf");
    ASSERT_EQ(WritePdfFile({}, 0, 0, 99, 99, 0, 1), 0) << morvanta::test::MessageBoxText();
    const std::string content = PageContent(VectorFile.VectorFileName);
    EXPECT_NE(content.find("q\r"), std::string::npos);
    // Points are pixels * 72 / 300 with y flipped, since PDF counts upwards: x 10 and 40 become
    // 2.4 and 9.6, and y 10 becomes (100 - 10) * 0.24 = 21.6. The dashed line's width of 4 becomes
    // 0.96.
    EXPECT_NE(content.find("2.4 21.6 m\n9.6 21.6 l\nS\n"), std::string::npos) << content;
    EXPECT_NE(content.find("] 0.0 d\n"), std::string::npos) << content;
    EXPECT_NE(content.find("0.96 w\n"), std::string::npos) << content;
    const std::string text = ReadFileText(VectorFile.VectorFileName);
    EXPECT_NE(text.find("/Subtype /Form\r"), std::string::npos);
    EXPECT_NE(text.find("/BaseFont /Arial\r"), std::string::npos);
    if (morvanta::test::HaveTool("qpdf")) {
        std::string report;
        EXPECT_TRUE(pdf_test::QpdfChecks(VectorFile.VectorFileName, &report)) << report;
    }
    // A second export of the same drawing writes the same operators (the cache starts fresh).
    VectorFile.VectorFileName = Path("again.pdf");
    ASSERT_EQ(WritePdfFile({}, 0, 0, 99, 99, 0, 1), 0);
    EXPECT_EQ(PageContent(VectorFile.VectorFileName), content);
    if (morvanta::test::HaveTool("pdftoppm")) {
        int w = 0, h = 0;
        std::vector<unsigned char> grey;
        // Rendering at the raster's own 300 dpi gives one grey byte for each raster pixel, so
        // drawing coordinates can be used directly as sample positions.
        ASSERT_TRUE(pdf_test::RenderPage(VectorFile.VectorFileName, 300, true, &w, &h, &grey));
        ASSERT_EQ(w, 100);
        ASSERT_EQ(h, 100);
        auto at = [&](int x, int y) { return int(grey[size_t(y) * 100 + size_t(x)]); };
        // A line centred on y = 10 lies on the border of rows 9 and 10, and its ink may fall in
        // either, so both are summed. Two white pixels give 510; the sum must be darker than one
        // black and one white.
        EXPECT_LT(at(25, 10) + at(25, 9), 255) << "the line's pixels are dark";
        EXPECT_EQ(at(25, 30), 255);
        EXPECT_EQ(at(5, 10), 255);
        EXPECT_LT(at(22, 60) + at(22, 59), 255) << "the dash starts dark";
    }
}

// The writer carries the pen state from record to record and emits what changes. The cases
// therefore depend on their order: moving or inserting one changes the operators expected of those
// after it.
TEST_F(PdfWriterTest, RecordCapsJoinsAndDashPatternsAreWrittenOnceEachAndRenderAsDrawn) {
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 200;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 200;
    WorkingRaster.RasterDpi[0] = 300;
    Shell.RasterOpen = 1;
    struct Case {
        int16_t type;
        double y, width;
        int32_t cap, join;
        std::vector<int32_t> pattern;
        const char* written; // what this record adds to the state, "" for nothing
    };
    // Every y is different, because the move operator built from it is how a record is found in
    // the content. Widths of 20 and 4 pixels become 4.8 and 0.96 points, and a pattern of 20, 10
    // becomes 4.8, 2.4.
    const std::vector<Case> cases = {
        {kVectorLine, 20, 20, 0x100, 0x1000, {}, "4.8 w\n2 J\n2 j\n"},
        {kVectorLine, 50, 20, 0x100, 0x1000, {}, ""}, // same pen: nothing repeated
        {kVectorLine, 80, 20, 0, 0, {}, "1 J\n1 j\n"},
        {kVectorLine, 110, 20, 0x200, 0x2000, {}, "0 J\n0 j\n"},
        {kVectorDashLine, 140, 4, 0x200, 0x2000, {20, 10}, "0.96 w\n[ 4.8 2.4 ] 0.0 d\n"},
        {kVectorLine, 160, 4, 0x200, 0x2000, {5, 5}, "[] 0.0 d\n"},          // solid whatever the pattern
        {kVectorDotLine, 170, 4, 0x200, 0x2000, {7}, "[] 0.0 d\n"},           // one value: no pattern
        {kVectorDashLine, 180, 4, 0x200, 0x2000, {-1, 3}, "[3.84 0.96] 0.0 d\n"}, // refused: the type's dash
        {kVectorDashLine, 190, 4, 0x200, 0x2000, {0, 0}, ""},                 // all zero: the same
    };
    for (const Case& c : cases) {
        VectorRecord r;
        r.mark = kMarkPlain;
        r.type = c.type;
        r.part = 1;
        // The solid lines stop at x = 60 to leave paper for the cap checks; the others run on to
        // 90 so that a 20, 10 pattern shows more than one dash.
        r.x1 = 10, r.y1 = c.y, r.x2 = c.type == kVectorLine ? 60 : 90, r.y2 = c.y;
        r.red = r.green = r.blue = 0;
        r.width = c.width;
        r.endCap = c.cap;
        r.join = c.join;
        r.dashCount = int32_t(c.pattern.size());
        for (size_t i = 0; i < c.pattern.size(); ++i)
            r.dashValues[i] = c.pattern[i];
        AppendRecord(r);
    }
    Shell.VectorOpen = 1;
    VectorFile.VectorFileName = Path("pens.pdf");
    ASSERT_EQ(WritePdfFile({}, 0, 0, 199, 199, 0, 1), 0) << morvanta::test::MessageBoxText();
    const std::string content = PageContent(VectorFile.VectorFileName);
    // Each record's state operators stand between the previous record's "S" and its own "m".
    ASSERT_NE(content.find("q\r"), std::string::npos);
    size_t previous = content.find("q\r") + 2;
    for (size_t i = 0; i < cases.size(); ++i) {
        char move[64];
        // For the first record this is the start point 10 * 0.24 = 2.4 and (200 - 20) * 0.24 =
        // 43.2.
        std::snprintf(move, sizeof move, "%s %s m\n", PdfNumber(10 * 72 / 300.0).c_str(),
                      PdfNumber((200 - cases[i].y) * 72 / 300.0).c_str());
        const size_t m = content.find(move, previous);
        ASSERT_NE(m, std::string::npos) << i << "\n" << content;
        const std::string between = content.substr(previous, m - previous);
        // The first record is preceded by the page's opening operators as well, so its own are
        // only searched for. From then on the text must match exactly, and an empty expectation
        // means that nothing at all was written.
        if (i > 0) {
            EXPECT_EQ(between, cases[i].written) << "record " << i << "\n" << content;
        } else {
            EXPECT_NE(between.find(cases[i].written), std::string::npos) << between;
        }
        // The search starts at this record's move, so it finds this record's own stroke; 2 is the
        // length of "S\n".
        previous = content.find("S\n", m) + 2;
    }
    if (morvanta::test::HaveTool("qpdf")) {
        std::string report;
        EXPECT_TRUE(pdf_test::QpdfChecks(VectorFile.VectorFileName, &report)) << report;
    }
    if (morvanta::test::HaveTool("pdftoppm")) {
        int w = 0, h = 0;
        std::vector<unsigned char> grey;
        ASSERT_TRUE(pdf_test::RenderPage(VectorFile.VectorFileName, 300, true, &w, &h, &grey));
        ASSERT_EQ(w, 200);
        ASSERT_EQ(h, 200);
        auto dark = [&](int x, int y) { return grey[size_t(y) * 200 + size_t(x)] < 128; };
        // The line ends at x = 60 and is 20 wide, so a cap reaches x = 70.
        EXPECT_TRUE(dark(65, 20)) << "a square cap reaches half the width past the end";
        EXPECT_TRUE(dark(68, 12)) << "and keeps its corners";
        EXPECT_TRUE(dark(65, 80)) << "a round cap reaches past the end";
        // The point is 8 right of and 8 above the line's end, about 11.3 away and so outside the
        // cap's radius of 10. The same offset at y = 20 is dark under the square cap.
        EXPECT_FALSE(dark(68, 72)) << "but has no corners";
        EXPECT_FALSE(dark(64, 110)) << "a flat cap ends at the end";
        // From x = 10 the pattern paints 10 to 30, skips to 40 and paints again to 60.
        EXPECT_TRUE(dark(20, 140)) << "the pattern's first dash";
        EXPECT_FALSE(dark(35, 140)) << "its gap";
        EXPECT_TRUE(dark(45, 140)) << "its second dash";
        // With its 5, 5 pattern applied, x = 35 would be where a gap begins, so a dark pixel here
        // shows that the pattern was ignored.
        EXPECT_TRUE(dark(35, 160)) << "a LINE stays solid";
    }
}

TEST_F(PdfWriterTest, RasterAndDrawingTogetherPaintTheImageFirst) {
    MakeRaster(40, 30, 8);
    AddLine(1, 1, 30, 20);
    VectorFile.VectorFileName = Path("both.pdf");
    ASSERT_EQ(WritePdfFile({}, 0, 0, 39, 29, 1, 1), 0);
    const std::string text = ReadFileText(VectorFile.VectorFileName);
    // Content streams paint in array order, so the image in object 8 goes down before the drawing
    // in object 6; the other way round the image would cover the line. These checks are tied to
    // the writer's object numbering and change with it.
    EXPECT_NE(text.find("/Contents [8 0 R 6 0 R]\r"), std::string::npos);
    EXPECT_NE(text.find("/XObject << /Im0 9 0 R >> >>\r"), std::string::npos);
    EXPECT_NE(text.find("/ColorSpace 11 0 R\r"), std::string::npos);
    EXPECT_NE(text.find("/Size 14\r"), std::string::npos);
    if (morvanta::test::HaveTool("qpdf")) {
        EXPECT_TRUE(pdf_test::QpdfChecks(VectorFile.VectorFileName));
    }
}

TEST_F(PdfWriterTest, TheSaveDispatchersWritePdfAtomically) {
    MakeRaster(20, 10, 1);
    RasterFormats.RasterSaveName = Path("raster.pdf");
    RasterFormats.RasterSaveTitle = "raster.pdf";
    RasterFormats.RasterSaveExtension = "pdf";
    // The save type selects the PDF writer for the raster dispatcher. The drawing's dispatcher
    // goes by VectorTypeTag and takes its target from VectorFileName instead.
    RasterDocumentNames.RasterSaveType = kRasterSavePdf;
    ASSERT_EQ(SaveRasterFile({}), 0) << morvanta::test::MessageBoxText();
    EXPECT_NE(ReadFileText(Path("raster.pdf")).find("/CCITTFaxDecode"), std::string::npos);

    AddLine(2, 2, 18, 8);
    VectorFile.VectorFileName = Path("vectors.pdf");
    VectorFile.VectorTypeTag = "PDF";
    ASSERT_EQ(SaveVectorFile({}, {}), 0) << morvanta::test::MessageBoxText();
    EXPECT_NE(ReadFileText(Path("vectors.pdf")).find("/Subtype /Form"), std::string::npos);

    // A target that cannot be made: the message, and nothing else is written.
    morvanta::test::WriteFileText(Path("old.pdf"), "old contents");
    // Neither folder is created by this test, so the file cannot be opened for writing.
    VectorFile.VectorFileName = Path("missing/folder/x.pdf");
    EXPECT_EQ(WritePdfFile({}, 0, 0, 19, 9, 1, 1), -1);
    EXPECT_NE(morvanta::test::MessageBoxText().find("File has not been opened"), std::string::npos);
    EXPECT_EQ(ReadFileText(Path("old.pdf")), "old contents");
    Shell.RasterOpen = 0;
    Shell.VectorOpen = 0;
    EXPECT_EQ(WritePdfFile({}, 0, 0, 1, 1, 1, 1), -1);
}
