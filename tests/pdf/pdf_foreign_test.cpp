// PDF files made by other programs give their images back: libtiff's tiff2pdf (Group 4, LZW,
// Flate, JPEG), img2pdf (PNG predictors, JPEG, 1-bit) and qpdf's rewrite into object streams and
// cross-reference streams; hand-made streams cover the text filters, masks and indexed colours.
#include "pdf_test_support.h"

#include "pdf/pdf_export.h"
#include "pdf/pdf_filters.h"
#include "pdf/pdf_images.h"
#include "platform/ui/message_box.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pdf;
using morvanta::test::HaveTool;
using morvanta::test::RunTool;

namespace {

// WritePattern makes a source image and keeps its expected colours, an outside tool wraps the
// image into a PDF, and ExpectImage reads page 0 back and compares. Hand-made files enter at the
// last step with colours listed in the test. Both sides use one 0xRRGGBB value per pixel, row by
// row from the top, so images of different depths compare alike.
class PdfForeignTest : public morvanta::test::CleanStateTest {
  protected:
    morvanta::test::TempDir dir;
    std::string Path(const std::string& name) { return dir / name; }

    // A netpbm image with a pattern; returns its colours as 0xRRGGBB.
    std::vector<uint32_t> WritePattern(const std::string& path, int w, int h, int kind) {
        std::string head = kind == 1 ? "P4\n" : kind == 8 ? "P5\n" : "P6\n";
        // A bitmap header has no maximum value line; writing one would shift the pixel data.
        head += std::to_string(w) + " " + std::to_string(h) + "\n" + (kind == 1 ? "" : "255\n");
        std::vector<unsigned char> b(head.begin(), head.end());
        std::vector<uint32_t> colours;
        for (int y = 0; y < h; ++y) {
            // Bitmap rows fill whole bytes: 45 pixels take 6 bytes, the last 3 bits unused.
            std::vector<unsigned char> bits(size_t((w + 7) / 8), 0);
            for (int x = 0; x < w; ++x) {
                const int v = (x * 11 + y * 5 + (x ^ y)) & 255;
                if (kind == 1) {
                    // Blocks of 2 by 3 pixels, shifted from row to row, give a pattern that shows
                    // swapped bits, rows or colours.
                    const bool black = (x / 2 + y / 3) % 3 == 0;
                    if (black) bits[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); // PBM: 1 is black
                    colours.push_back(black ? 0 : 0xFFFFFF);
                } else if (kind == 8) {
                    b.push_back(uint8_t(v));
                    // Repeats the grey in all three channels, 0x40 becoming 0x404040.
                    colours.push_back(uint32_t(v) * 0x010101u);
                } else {
                    const uint8_t c[3] = {uint8_t(v), uint8_t(255 - v), uint8_t(x * 9)};
                    b.insert(b.end(), c, c + 3);
                    colours.push_back(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
                }
            }
            // The packed row can only be added once all its pixels are set; the other kinds have
            // added theirs pixel by pixel.
            if (kind == 1) b.insert(b.end(), bits.begin(), bits.end());
        }
        morvanta::test::WriteFileBytes(path, b);
        return colours;
    }
    // Turns a decoded image into the same form as WritePattern's result. 24-bit pixels are taken
    // directly, while 1-bit and 8-bit ones are indexes into a palette of three bytes per entry.
    static std::vector<uint32_t> Colours(const PdfDecodedImage& image) {
        std::vector<uint32_t> out;
        for (int64_t y = 0; y < image.height; ++y) {
            // Rows are found through RowBytes, not the width, so bits or bytes that pad a row are
            // passed over.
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
    // The mean difference per channel, on the scale 0 to 255: a single pixel that is 3 off in red
    // alone gives 3 / 3 = 1. The sizes should match, since the sum stops at the shorter list but
    // is divided by the first one's size.
    static double MeanError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int s = 0; s < 24; s += 8)
                sum += std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255));
        return a.empty() ? 0 : sum / (3.0 * double(a.size()));
    }
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next case.
    void ExpectImage(const std::string& pdf, const std::vector<uint32_t>& expected, double tolerance,
                     const std::string& what) {
        PdfDecodedImage image;
        std::string message;
        ASSERT_EQ(ReadPdfPageImage(pdf, 0, image, nullptr, nullptr, &message), 0) << what << ": " << message;
        const std::vector<uint32_t> got = Colours(image);
        ASSERT_EQ(got.size(), expected.size()) << what;
        // Zero asks for equal pixels, for lossless paths; JPEG cases pass the mean error they may
        // reach.
        if (tolerance == 0)
            EXPECT_EQ(got, expected) << what;
        else
            EXPECT_LE(MeanError(got, expected), tolerance) << what;
    }
};

} // namespace

TEST_F(PdfForeignTest, Tiff2PdfFilesGiveTheirImagesBack) {
    // The outside programs are optional, so a machine without them skips the test instead of
    // failing it.
    if (!HaveTool("tiff2pdf") || !HaveTool("convert")) GTEST_SKIP() << "tiff2pdf or convert is missing";
    struct Case {
        int kind;
        const char* compress;
        std::vector<std::string> tiff2pdfOptions;
        double tolerance;
    } cases[] = {
        {1, "Group4", {}, 0},                 // CCITT G4 passed through
        {1, "Group4", {"-z"}, 0},             // decoded and re-coded with Flate
        {8, "LZW", {}, 0},                    // LZW with no predictor, passed through as /LZWDecode
        {24, "LZW", {"-z"}, 0},               // Flate
        {24, "None", {"-j", "-q", "95"}, 16}, // DCT, its colours subsampled
        {8, "None", {"-j", "-q", "95"}, 6},   // grey JPEG
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.kind) + " bits " + c.compress;
        // The names are the same for each case, so every run of the tools overwrites the files of
        // the one before.
        const std::string pnm = Path("src.pnm"), tif = Path("src.tif"), pdf = Path("out.pdf");
        // Neither 45 nor 29 is a multiple of 8, which brings in padded bitmap rows and partly
        // filled JPEG blocks.
        const auto colours = WritePattern(pnm, 45, 29, c.kind);
        ASSERT_EQ(RunTool({"convert", pnm, "-compress", c.compress, tif}), 0) << what;
        // The options go before the input file, which comes last.
        std::vector<std::string> argv = {"tiff2pdf", "-o", pdf};
        argv.insert(argv.end(), c.tiff2pdfOptions.begin(), c.tiff2pdfOptions.end());
        argv.push_back(tif);
        ASSERT_EQ(RunTool(argv), 0) << what;
        ExpectImage(pdf, colours, c.tolerance, what);
    }
}

TEST_F(PdfForeignTest, Img2PdfFilesGiveTheirImagesBack) {
    if (!HaveTool("img2pdf") || !HaveTool("convert")) GTEST_SKIP() << "img2pdf or convert is missing";
    // The PNG and TIFF cases must come back exactly; only the JPEG may differ.
    struct Case {
        int kind;
        const char* format;
        double tolerance;
    } cases[] = {{24, "png", 0}, {8, "png", 0}, {1, "png", 0}, {24, "jpg", 6}, {1, "tif", 0}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.kind) + " bits " + c.format;
        const std::string pnm = Path("src.pnm"), img = Path(std::string("src.") + c.format),
                          pdf = Path("out.pdf");
        const auto colours = WritePattern(pnm, 37, 21, c.kind);
        std::vector<std::string> convert = {"convert", pnm};
        // Group 4 holds bitmaps only, so it is asked for just in the 1-bit TIFF case.
        if (c.kind == 1 && std::string(c.format) == "tif")
            convert.insert(convert.end(), {"-compress", "Group4"});
        convert.push_back(img);
        ASSERT_EQ(RunTool(convert), 0) << what;
        ASSERT_EQ(RunTool({"img2pdf", "-o", pdf, img}), 0) << what;
        ExpectImage(pdf, colours, c.tolerance, what);
    }
}

TEST_F(PdfForeignTest, QpdfRewritesWithObjectAndCrossReferenceStreamsReadTheSame) {
    if (!HaveTool("qpdf") || !HaveTool("img2pdf") || !HaveTool("convert"))
        GTEST_SKIP() << "a tool is missing";
    const auto colours = WritePattern(Path("src.pnm"), 33, 17, 24);
    ASSERT_EQ(RunTool({"convert", Path("src.pnm"), Path("src.png")}), 0);
    ASSERT_EQ(RunTool({"img2pdf", "-o", Path("plain.pdf"), Path("src.png")}), 0);
    // The first three rewrites move objects into object streams, which need a cross-reference
    // stream. The last one keeps plain objects and a classic table, so both ways of finding
    // objects are read.
    const std::vector<std::vector<std::string>> rewrites = {
        {"--object-streams=generate"},
        {"--object-streams=generate", "--compress-streams=n"},
        {"--object-streams=generate", "--linearize"},
        {"--qdf", "--object-streams=disable"},
    };
    for (const auto& options : rewrites) {
        std::vector<std::string> argv = {"qpdf"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(Path("plain.pdf"));
        argv.push_back(Path("rewritten.pdf"));
        ASSERT_EQ(RunTool(argv), 0) << options[0];
        // Makes sure that qpdf really produced the structures under test; otherwise the reading
        // below would prove nothing about them.
        if (options[0] == "--object-streams=generate") {
            const std::string text = morvanta::test::ReadFileText(Path("rewritten.pdf"));
            EXPECT_NE(text.find("/XRef"), std::string::npos);
            EXPECT_NE(text.find("/ObjStm"), std::string::npos);
        }
        PdfDocument doc;
        ASSERT_EQ(doc.Open(morvanta::test::ReadFileText(Path("rewritten.pdf"))), 0);
        // The file must open through its own cross-reference data: the repair scan could give the
        // same image and hide a reading error.
        EXPECT_FALSE(doc.Repaired()) << options.back();
        ExpectImage(Path("rewritten.pdf"), colours, 0, options.back());
    }
}

TEST_F(PdfForeignTest, TextFiltersMasksIndexedColoursAndCuttingAreDecoded) {
    // A 4 x 2 image in several dresses; every one must give the same colours.
    const std::string grey("\x00\x40\x80\xFF\xFF\x80\x40\x00", 8);
    std::string flate, a85hex;
    ASSERT_TRUE(DeflatePdfData(grey, 9, flate));
    std::string hex;
    // The deflated bytes are written as hex digits, so the first case needs two filters. They are
    // listed in decoding order, /AHx before /Fl.
    for (unsigned char c : flate) {
        char t[3];
        std::snprintf(t, sizeof t, "%02X", c);
        hex += t;
    }
    hex += ">";
    struct Case {
        std::string dict;
        std::string data;
        std::vector<uint32_t> expected;
    };
    auto g = [](uint32_t v) { return v * 0x010101u; };
    const std::vector<uint32_t> greys = {g(0), g(0x40), g(0x80), g(0xFF), g(0xFF), g(0x80), g(0x40), g(0)};
    // In the indexed case 0x50 has the bits 0101, so white and red alternate, and 0xA0 starts the
    // second row with red. /Decode [1 0] inverts each grey, 0x40 becoming 0xBF. Four-bit samples
    // are stretched to the full range by 17, so 4 becomes 0x44 and F becomes 0xFF. The doubled
    // backslashes leave the octal escapes for the PDF reader.
    std::vector<Case> cases = {
        {"/Filter [/AHx /Fl] /CS /G /BPC 8", hex, greys},
        {"/Filter /ASCIIHexDecode /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
         "00 40 80 FF FF 80 40 00>",
         {g(0xFF), g(0xBF), g(0x7F), g(0), g(0), g(0x7F), g(0xBF), g(0xFF)}},
        // Indexed over RGB with a literal lookup of two entries, 1 bit: entry 0 white, 1 red.
        {"/ColorSpace [/Indexed /DeviceRGB 1 (\\377\\377\\377\\377\\000\\000)] /BitsPerComponent 1",
         std::string("\x50\xA0", 2),
         {0xFFFFFF, 0xFF0000, 0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF}},
        // A stencil mask: 0 paints.
        {"/ImageMask true", std::string("\x30\xC0", 2), {0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0}},
        // CMYK: cyan and black, then white and red.
        {"/ColorSpace /DeviceCMYK /BitsPerComponent 8",
         std::string("\xFF\x00\x00\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\xFF\xFF\x00"
                     "\xFF\x00\x00\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\xFF\xFF\x00",
                     32),
         {0x00FFFF, 0, 0xFFFFFF, 0xFF0000, 0x00FFFF, 0, 0xFFFFFF, 0xFF0000}},
        // A stream that decodes to more than the image: the rest is cut.
        {"/Filter /AHx /CS /G /BPC 8", "00 40 80 FF FF 80 40 00 12 34 56 78 9A>", greys},
        // One that decodes to less: the missing pixels stay white.
        {"/Filter /AHx /CS /G /BPC 8",
         "00 40 80 FF FF>",
         {g(0), g(0x40), g(0x80), g(0xFF), g(0xFF), g(0xFF), g(0xFF), g(0xFF)}},
        {"/CS /G /BPC 4",
         std::string("\x04\x8F\xF8\x40", 4),
         {g(0), g(0x44), g(0x88), g(0xFF), g(0xFF), g(0x88), g(0x44), g(0)}},
    };
    for (const Case& c : cases) {
        // A one-page file with the image as object 4, found through the page's /Resources; no page
        // content is needed to reach it.
        const std::string file = pdf_test::AssemblePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 2] /Resources << /XObject << /Im0 4 0 R >> >> >>",
             pdf_test::Stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 " + c.dict, c.data)});
        morvanta::test::WriteFileText(Path("hand.pdf"), file);
        ExpectImage(Path("hand.pdf"), c.expected, 0, c.dict);
    }
}

TEST_F(PdfForeignTest, HostileImageDictionariesAreRefusedWithoutHarm) {
    platform::ui::SetMessageBoxEcho(false);
    // The sizes go from zero to ones whose pixels could never be held: 1048576 squared at 6 bytes
    // a pixel is 6 TiB. The others have a depth of 3 bits, an indexed space built on another, data
    // that does not fit its filter, an unknown filter and a chain of nine.
    const std::string dicts[] = {
        "/Width 99999999 /Height 99999999 /CS /G /BPC 8",
        "/Width 1048576 /Height 1048576 /CS /RGB /BPC 16",
        "/Width 0 /Height 5 /CS /G",
        "/Width 5 /Height 5 /CS /G /BPC 3",
        "/Width 5 /Height 5 /CS [/Indexed [/Indexed /DeviceRGB 1 <00>] 1 <00>] /BPC 8",
        "/Width 8 /Height 8 /Filter /DCTDecode /CS /RGB /BPC 8",
        "/Width 8 /Height 8 /Filter /JPXDecode",
        "/Width 8 /Height 8 /Filter /JBIG2Decode /CS /G /BPC 1",
        "/Width 8 /Height 8 /Filter /Nonsense /CS /G /BPC 8",
        "/Width 8 /Height 8 /Filter [/Fl /Fl /Fl /Fl /Fl /Fl /Fl /Fl /Fl] /CS /G /BPC 8",
    };
    for (const std::string& d : dicts) {
        const std::string file = pdf_test::AssemblePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im0 4 0 R >> >> >>",
             pdf_test::Stream("/Subtype /Image " + d, "\xFF\xD8 garbage \x00\x01 bytes")});
        morvanta::test::WriteFileText(Path("hostile.pdf"), file);
        PdfDecodedImage image;
        std::string message;
        // Only a result other than 0 is required; which code or message it is remains open.
        EXPECT_NE(ReadPdfPageImage(Path("hostile.pdf"), 0, image, nullptr, nullptr, &message), 0) << d;
    }
    // Damage the decoders tolerate gives an image of the declared size, the rest white.
    const std::string tolerated[] = {
        "/Width 5 /Height 5 /CS [/Indexed /DeviceRGB 300 <00>] /BPC 8",
        "/Width 8 /Height 8 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 >> /BPC 1 /CS /G",
        "/Width 3000 /Height 3000 /Filter /RunLengthDecode /CS /RGB /BPC 8",
    };
    for (const std::string& d : tolerated) {
        const std::string file = pdf_test::AssemblePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im0 4 0 R >> >> >>",
             pdf_test::Stream("/Subtype /Image " + d, std::string("\xFF\x00\x01\x02\x03\xF0garbage", 12))});
        morvanta::test::WriteFileText(Path("tolerated.pdf"), file);
        PdfDecodedImage image;
        ASSERT_EQ(ReadPdfPageImage(Path("tolerated.pdf"), 0, image, nullptr, nullptr, nullptr), 0) << d;
        // Whatever the data gave, the buffer must cover all rows, because readers such as Colours
        // index it by width and height without further checks.
        EXPECT_EQ(image.pixels.size(), image.RowBytes() * size_t(image.height)) << d;
        EXPECT_GT(image.width, 0);
    }
}
