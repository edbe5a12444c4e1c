// A page read whole: images painted where their matrix puts them (scaled, turned, mirrored), the
// raster's resolution and depth from the measuring pass, the page's /Rotate turning raster and
// vectors together, hostile matrices and images read without harm, and another program's texts.
#include "pdf_test_support.h"

#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "pdf/pdf_export.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_content.h"
#include "pdf/pdf_filters.h"
#include "pdf/pdf_import.h"
#include "platform/ui/message_box.h"
#include "tests/support/drawing_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace pdf;
using namespace std::string_literals;

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// An RGB image of 2k x k samples: left half red over green (top rows red), right half blue.
std::string QuarterImage(int k) {
    std::string data;
    for (int row = 0; row < k; ++row)
        for (int col = 0; col < 2 * k; ++col) {
            const Rgb c = col >= k ? kBlue : row < k / 2 ? kRed : kGreen;
            data.append(reinterpret_cast<const char*>(c.data()), 3);
        }
    return data;
}

// One page of the box with the content and its resources.
std::string OnePage(const std::string& box, const std::string& content, const std::string& resources,
                    const std::vector<std::string>& more = {}, const std::string& pageExtra = "") {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R /Resources << " + resources + " >> " +
            pageExtra + " >>",
        pdf_test::Stream("", content),
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    return pdf_test::AssemblePdf(bodies);
}

std::string ImageObject(int width, int height, const std::string& space, int bpc, const std::string& data) {
    return pdf_test::Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                std::to_string(height) + " /ColorSpace " + space + " /BitsPerComponent " +
                                std::to_string(bpc),
                            data);
}

class PdfImportTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
    }

    int Read(const std::string& file, PdfPageRead& read, bool raster = true, bool vectors = true, int turn = 0) {
        const std::string path = dir / "page.pdf";
        morvanta::test::WriteFileText(path, file);
        PdfDocument doc;
        if (OpenPdfFile(path, doc) != 0) return -100;
        return ReadPdfPage(doc, 0, {}, raster, vectors, read, turn);
    }

    static Rgb At(DecodedRaster& r, int x, int y) {
        const auto& h = r.Header();
        const uint8_t* row = r.Row(y);
        if (h.biBitCount == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        int index = 0;
        if (h.biBitCount == 8) index = row[x];
        if (h.biBitCount == 4) index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        if (h.biBitCount == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
        const auto& q = r.Info().bmiColors[size_t(index)];
        return {q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
};

TEST_F(PdfImportTest, ImagesLandWhereTheirMatrixPutsThemAtTheFinestImagesResolution) {
    // The 2k x k image on a 40 x 30 point page, its unit square by each matrix (20 x 10 points):
    // k / 10 samples a point. The expected colour of raster pixels at one pixel a point, scaled
    // for the finer image.
    struct Probe {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* what;
        const char* matrix;
        int k; // samples a point
        std::vector<Probe> probes;
    } cases[] = {
        {"upright, scaled", "20 0 0 10 5 5", 10,
         {{5, 15, kRed}, {14, 24, kGreen}, {15, 15, kBlue}, {24, 24, kBlue}, {4, 20, kWhite}, {25, 20, kWhite},
          {10, 14, kWhite}, {10, 25, kWhite}}},
        // A quarter turn anticlockwise: the image's x axis runs up the page, its top row on the left.
        {"turned and scaled", "0 20 -10 0 15 5", 10,
         {{6, 20, kRed}, {13, 20, kGreen}, {13, 8, kBlue}, {5, 24, kRed}, {4, 20, kWhite}, {15, 20, kWhite},
          {10, 4, kWhite}, {10, 25, kWhite}}},
        // Upside down (d < 0): the top rows are at the page's bottom.
        {"mirrored", "20 0 0 -10 5 15", 10, {{5, 15, kGreen}, {5, 24, kRed}, {20, 20, kBlue}, {20, 14, kWhite}}},
        {"finer image", "20 0 0 10 5 5", 30, {{15, 45, kRed}, {44, 74, kGreen}, {45, 45, kBlue}, {14, 60, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfPageRead read;
        const std::string file =
            OnePage("0 0 40 30", std::string("q ") + c.matrix + " cm /Im Do Q", "/XObject << /Im 5 0 R >>",
                    {ImageObject(2 * c.k, c.k, "/DeviceRGB", 8, QuarterImage(c.k))});
        ASSERT_EQ(Read(file, read), 0);
        ASSERT_TRUE(read.raster);
        EXPECT_EQ(read.raster->Header().biWidth, 4 * c.k);
        EXPECT_EQ(std::abs(read.raster->Header().biHeight), 3 * c.k);
        EXPECT_EQ(read.dpi, 72 * c.k / 10);
        EXPECT_EQ(read.raster->Header().biBitCount, 24);
        for (const Probe& p : c.probes)
            EXPECT_EQ(At(*read.raster, p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

TEST_F(PdfImportTest, TheMeasuringPassDecidesResolutionAndDepth) {
    const std::string bits1(16 * 8 / 8, '\x0F'), grey(16 * 8, '\x80');
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> images;
        double pointScale; // the dpi limit / 72
        int dpi, bits;     // bits 0: no raster
    } cases[] = {
        // 16 x 8 samples over 8 x 4 points: two samples a point.
        {"1-bit at 144 dpi", "q 8 0 0 4 0 0 cm /I1 Do Q", {ImageObject(16, 8, "/DeviceGray", 1, bits1)}, 600 / 72.0, 144, 1},
        {"the limit holds", "q 8 0 0 4 0 0 cm /I1 Do Q", {ImageObject(16, 8, "/DeviceGray", 1, bits1)}, 1.5, 108, 1},
        {"a zero limit keeps 72", "q 8 0 0 4 0 0 cm /I1 Do Q", {ImageObject(16, 8, "/DeviceGray", 1, bits1)}, 0, 72, 1},
        {"within 1 % of 72", "q 15.9 0 0 7.95 0 0 cm /I1 Do Q", {ImageObject(16, 8, "/DeviceGray", 1, bits1)}, 600 / 72.0, 72, 1},
        {"grey makes 8 bits", "q 16 0 0 8 0 0 cm /I2 Do Q", {"", ImageObject(16, 8, "/DeviceGray", 8, grey)}, 600 / 72.0, 72, 8},
        {"grey and colour make 24", "q 16 0 0 8 0 0 cm /I2 Do Q q 16 0 0 8 0 0 cm /I3 Do Q",
         {"", ImageObject(16, 8, "/DeviceGray", 8, grey), ImageObject(2, 1, "/DeviceRGB", 8, "\xFF\0\0\0\0\xFF"s)},
         600 / 72.0, 72, 24},
        {"no image, no raster", "0 0 m 10 10 l S", {}, 600 / 72.0, 72, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplicationDefaults.PdfPointScale = c.pointScale;
        std::string resources = "/XObject << ";
        std::vector<std::string> objects;
        for (size_t i = 0; i < c.images.size(); ++i) {
            if (c.images[i].empty()) continue;
            resources += "/I" + std::to_string(i + 1) + " " + std::to_string(5 + objects.size()) + " 0 R ";
            objects.push_back(c.images[i]);
        }
        PdfPageRead read;
        ASSERT_EQ(Read(OnePage("0 0 20 10", c.content, resources + ">>", objects), read), 0);
        EXPECT_EQ(read.dpi, c.dpi);
        if (c.bits == 0) {
            EXPECT_FALSE(read.raster);
            continue;
        }
        ASSERT_TRUE(read.raster);
        EXPECT_EQ(read.raster->Header().biBitCount, c.bits);
        EXPECT_EQ(read.raster->Header().biWidth, int(std::lround(20 * c.dpi / 72.0)));
    }
}

TEST_F(PdfImportTest, RotateTurnsRasterAndVectorsTogether) {
    // A line along the page's bottom and the image in the lower left corner, on a page turned a
    // quarter clockwise: the bottom edge becomes the left edge, running downwards.
    const std::string file = OnePage("0 0 40 30", "0 0 m 10 0 l S q 20 0 0 10 0 0 cm /Im Do Q",
                                     "/XObject << /Im 5 0 R >>", {ImageObject(2, 1, "/DeviceRGB", 8, QuarterImage(1))},
                                     "/Rotate 90");
    PdfPageRead read;
    ASSERT_EQ(Read(file, read), 0);
    ASSERT_TRUE(read.raster);
    EXPECT_EQ(read.rotate, 90);
    EXPECT_EQ(read.raster->Header().biWidth, 3);      // the 2 x 1 image: 10 points a sample
    EXPECT_EQ(std::abs(read.raster->Header().biHeight), 4);
    const std::vector<VectorRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].x1, 0, 1e-9);
    EXPECT_NEAR(records[0].y1, 0, 1e-9);
    EXPECT_NEAR(records[0].x2, 0, 1e-9);
    EXPECT_NEAR(records[0].y2, 1, 1e-9);
    // The image's left sample (green: one row has no top half) now at the top left, its right one
    // below it.
    EXPECT_EQ(At(*read.raster, 0, 0), kGreen);
    EXPECT_EQ(At(*read.raster, 0, 1), kBlue);
    EXPECT_EQ(At(*read.raster, 1, 0), kWhite);

    // Turned once more by the page chooser: half a turn in all.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(Read(file, read, true, true, 90), 0);
    EXPECT_EQ(read.rotate, 180);
    EXPECT_EQ(read.raster->Header().biWidth, 4);
    EXPECT_EQ(At(*read.raster, 3, 0), kGreen);
    EXPECT_EQ(At(*read.raster, 2, 0), kBlue);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_NEAR(Records()[0].x1, 4, 1e-9);
    EXPECT_NEAR(Records()[0].y1, 0, 1e-9);
}

TEST_F(PdfImportTest, HostileMatricesAndImagesAreReadWithoutHarm) {
    const std::string image = ImageObject(2, 1, "/DeviceRGB", 8, QuarterImage(1));
    const std::string contents[] = {
        "q 0 0 0 0 0 0 cm /Im Do Q",                 // no area
        "q 1e300 0 0 1e300 0 0 cm /Im Do Q",         // beyond any raster
        "q 1e-300 0 0 1e-300 5 5 cm /Im Do Q",       // finer than anything
        "q 20 0 0 10 -1e9 -1e9 cm /Im Do Q",         // far off the page
        "q 20 5 7 10 3 3 cm /Im Do Q /Nope Do /Im",  // sheared, a missing name, no operator
        "BI /W 2 /H 1 /CS /RGB /BPC 8 ID \xFF\0\0\0\0\xFF EI BI /W 99999999 /H 99999999 /BPC 8 ID xx EI"s,
        "q 20 0 0 10 0 0 cm /Big Do Q",
    };
    const std::string big = ImageObject(2000000000, 2000000000, "/DeviceGray", 8, "abc");
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        PdfPageRead read;
        const int rc = Read(OnePage("0 0 40 30", content, "/XObject << /Im 5 0 R /Big 6 0 R >>", {image, big}), read);
        EXPECT_TRUE(rc == 0 || rc == -10) << rc;
        if (read.raster) {
            EXPECT_LE(read.raster->Header().biWidth, 65535);
            EXPECT_LE(std::abs(read.raster->Header().biHeight), 65535);
        }
    }
    // An inline image is painted like an XObject.
    PdfPageRead read;
    ASSERT_EQ(Read(OnePage("0 0 40 30", "q 20 0 0 10 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID \xFF\0\0\0\0\xFF EI Q"s, ""),
                   read),
              0);
    ASSERT_TRUE(read.raster);
    EXPECT_EQ(At(*read.raster, 0, 2), kRed);
    EXPECT_EQ(At(*read.raster, 1, 2), kBlue);
}

} // namespace

namespace {

// Our own writer's files are told by their Creator: another program's texts are filed a pixel
// smaller (their glyph boxes run higher than ours), ours at the height they were written with.
TEST_F(PdfImportTest, AnotherProgramsTextsAreFiledAPixelSmaller) {
    EXPECT_TRUE(IsOwnPdfFile("%PDF-1.3\r<<\r/Creator (Morvanta)\r/Producer (x)"));
    EXPECT_FALSE(IsOwnPdfFile("%PDF-1.3\n<< /Creator (cairo 1.16)\n/Producer (Morvanta) >>"));
    EXPECT_FALSE(IsOwnPdfFile("%PDF-1.3\n<< /Producer (Morvanta) >>"));
    // Only the first line naming a Creator counts.
    EXPECT_FALSE(IsOwnPdfFile("<< /Creator (other)\n/Creator (Morvanta) >>"));

    double heights[2] = {0, 0};
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own);
        // Our writer's Info dictionary, or another program's.
        const std::string file =
            OnePage("0 0 200 100", "BT /F1 20 Tf 10 50 Td (PLAN) Tj ET", "/Font << /F1 5 0 R >>",
                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                     own ? "<<\r/Creator (Morvanta)\r>>" : "<<\r/Creator (cairo 1.16)\r>>"});
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        PdfPageRead read;
        ASSERT_EQ(Read(file, read, false, true), 0);
        ASSERT_EQ(TextStrings.TextStringLast, 0);
        heights[own ? 1 : 0] = TextStrings.TextStringTable[0].Height;
    }
    EXPECT_GT(heights[1], 2.0);
    EXPECT_NEAR(heights[1] - heights[0], 1.0, 1e-9);
}

} // namespace

// Pages that ask for far more work than their size: each is refused with the file and the bound
// in the message, before anything is drawn, and the work done stays near the bound.
TEST_F(PdfImportTest, PagesAskingForBoundlessWorkAreRefusedNamingTheFileAndTheBound) {
    // Form k draws form k+1 ten times, twelve deep: 10^12 form drawings from a few kilobytes.
    std::vector<std::string> forms;
    std::string xobjects;
    constexpr int kDepth = 12;
    for (int k = 0; k < kDepth; ++k) {
        const int self = 5 + k;
        std::string content = "0 0 m 1 1 l S";
        std::string res;
        if (k + 1 < kDepth) {
            content.clear();
            for (int i = 0; i < 10; ++i)
                content += "/F Do ";
            res = " /Resources << /XObject << /F " + std::to_string(self + 1) + " 0 R >> >>";
        }
        forms.push_back(pdf_test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]" + res, content));
    }
    const std::string nested = OnePage("0 0 100 100", "/F Do", "/XObject << /F 5 0 R >>", forms);

    // One form of 1 MiB of white space drawn 400 times: 400 MiB of content from a small file.
    std::string spaces(size_t(1) << 20, ' ');
    spaces += "0 0 m 1 1 l S";
    std::string flate;
    ASSERT_TRUE(DeflatePdfData(spaces, 9, flate));
    std::string draws;
    for (int i = 0; i < 400; ++i)
        draws += "/B Do ";
    const std::string repeated = OnePage("0 0 100 100", draws, "/XObject << /B 5 0 R >>",
                                         {pdf_test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]"
                                                           " /Filter /FlateDecode",
                                                           flate)});

    // The page's own content deflated from more than the bound.
    std::string page(kPdfMaxContentBytes + 16, ' ');
    std::string big;
    ASSERT_TRUE(DeflatePdfData(page, 1, big));
    page.clear();
    page.shrink_to_fit();
    std::string bombFile = pdf_test::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        pdf_test::Stream("/Filter /FlateDecode", big),
    });
    big.clear();

    struct Case {
        const char* name;
        const std::string* file;
        const char* bound;
        bool drawingPass; // the drawing pass read alone as well (each pass reads up to the bound)
    };
    const Case cases[] = {
        {"forms nested and repeated", &nested, "more than 20000 form drawings", true},
        {"one form's content drawn again and again", &repeated, "more than 256 MiB of content", false},
        {"a page content stream deflated past the bound", &bombFile, "larger than 256 MiB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        PdfPageRead read;
        EXPECT_EQ(Read(*c.file, read, false, true), -1);
        const std::string shown = morvanta::test::MessageBoxText();
        const std::string path = dir / "page.pdf";
        EXPECT_NE(shown.find(path), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.bound), std::string::npos) << shown;
        // The refusal came from the measuring pass: nothing was drawn, and the work stayed bounded.
        int64_t kept = 0;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            kept += VectorStore.VectorRecordBuffer.type > 0;
        EXPECT_EQ(kept, 0);
        if (!c.drawingPass) continue;
        // The drawing pass alone refuses the page whole, its work near the bound too.
        PdfDocument doc;
        ASSERT_EQ(OpenPdfFile(path, doc), 0);
        PdfContentReport report;
        std::string message;
        const int rc = InterpretPdfPage(doc, 0, PdfPageContentOptions(doc.Pages()[0], 1.0), &report, &message);
        EXPECT_TRUE(rc == -3 || rc == -2) << rc;
        EXPECT_LE(report.formsDrawn, kPdfMaxFormDraws);
        EXPECT_LE(report.operators, int64_t(kPdfMaxFormDraws) * 20);
        EXPECT_EQ(report.records, 0);
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            EXPECT_LE(VectorStore.VectorRecordBuffer.type, 0) << "record " << i << " kept";
    }
}
