// File > PDF > Load and the raster open of a PDF: a page's image becomes the open raster document;
// a page that cannot be had leaves the raster on show as it was.
#include "document_fixture.h"

#include "core/raster/view_rect.h"
#include "pdf/pdf_export.h"
#include "shell/automation/state.h"
#include "shell/commands/pdf_load_commands.h"
#include "view/display/state.h"

#include <array>

namespace {

using Rgb = std::array<uint8_t, 3>;

// The colour of every pixel of the working raster, row by row from the top.
std::vector<Rgb> RasterColours() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int bits = h.biBitCount;
    std::vector<Rgb> out;
    for (int64_t y = 0; y < RasterHeight(); ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + y * WorkingRaster.RasterStride;
        for (int x = 0; x < h.biWidth; ++x) {
            if (bits == 24) {
                out.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            } else {
                const int index = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(index)];
                out.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
            }
        }
    }
    return out;
}

class PdfLoadTest : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterPdfLoadCommands();
    }

    // A pattern raster of that depth written as a one-page PDF by our writer; its colours.
    std::vector<Rgb> WritePdfPage(const std::string& path, int width, int height, int bits) {
        OpenPatternRaster(width, height, bits, work_ / "source.bmp");
        const std::vector<Rgb> colours = RasterColours();
        VectorFile.VectorFileName = path;
        EXPECT_EQ(pdf::WritePdfFile({}, 0, 0, width - 1, height - 1, 1, 0), 0) << Messages();
        EXPECT_EQ(CloseRasterDocument(window_), DocumentOk);
        VectorFile.VectorFileName.clear();
        return colours;
    }

    int OpenAsRaster(const std::string& path) {
        RasterDocumentNames.RasterFileName = path;
        RasterDocumentNames.RasterFileTitle = platform::system::FileNamePart(path);
        (void)GetRasterTypeFromName(path);
        return OpenRasterDocument(window_, {});
    }

    static std::string Messages() {
        std::string text;
        for (const auto& m : platform::ui::MessageBoxLog()) text += m.caption + ": " + m.text + "\n";
        return text;
    }
};

TEST_F(PdfLoadTest, OurOwnPagesOfOneAndTwentyFourBitsOpenBackPixelIdentical) {
    for (const int bits : {1, 24}) {
        SCOPED_TRACE(bits);
        const std::string path = work_ / ("page" + std::to_string(bits) + ".pdf");
        const std::vector<Rgb> written = WritePdfPage(path, 61, 43, bits);
        titles_.clear();
        ASSERT_EQ(OpenAsRaster(path), DocumentOk) << Messages();
        EXPECT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(Startup.RasterSaved, 1);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, bits);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 61);
        EXPECT_EQ(RasterHeight(), 43);
        EXPECT_EQ(RasterColours(), written);
        EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "page" + std::to_string(bits) + ".pdf");
        EXPECT_EQ(Documents.OpenRasterName, path);
        EXPECT_EQ(ViewModes.ShowRaster, 1);
        EXPECT_EQ(PixelAccess.ViewRect.right, 60);
        ASSERT_FALSE(titles_.empty());
        EXPECT_NE(titles_.back().find("page" + std::to_string(bits) + ".pdf"), std::string::npos) << titles_.back();
        ASSERT_EQ(CloseRasterDocument(window_), DocumentOk);
    }
    // PDF > Load of the menu, named by the command file that sends it, takes the same road.
    const std::string path = work_ / "page24.pdf";
    Shell.CommandFileRunning = 1;
    VectorFile.VectorFileName = path;
    int result = -1;
    ASSERT_TRUE(DispatchCommand(window_, PdfLoadCommand, &result));
    EXPECT_EQ(result, 0) << Messages();
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, path);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
}

TEST_F(PdfLoadTest, APageThatCannotBeHadLeavesTheRasterOnShowAsItWas) {
    const std::string good = work_ / "good.pdf";
    (void)WritePdfPage(good, 40, 30, 24);
    const std::string whole = morvanta::test::ReadFileText(good);
    struct Case {
        const char* name;
        std::string content; // empty: the good page, asked for as vectors only
        const char* message;
    } cases[] = {
        {"text.pdf", "this is no PDF at all", "PDF file error"},
        {"cut.pdf", whole.substr(0, whole.size() / 2), "PDF file error"},
        {"huge.pdf",
         "%PDF-1.3\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
         "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
         "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources <</XObject <</I 4 0 R>> >> >> endobj\n"
         "4 0 obj <</Type /XObject /Subtype /Image /Width 2000000000 /Height 2000000000 /BitsPerComponent 8"
         " /ColorSpace /DeviceGray /Length 3>>\nstream\nabc\nendstream\nendobj\n"
         "trailer <</Root 1 0 R /Size 5>>\n%%EOF\n",
         "PDF file error"},
        {"good.pdf", "", "PDF vector import is not built yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work_ / c.name;
        if (!c.content.empty()) morvanta::test::WriteFileText(path, c.content);
        OpenPatternRaster(33, 21, 8, work_ / "former.bmp");
        ViewModes.ShowRaster = 1;
        const std::vector<Rgb> before = RasterColours();
        const int dpi = WorkingRaster.RasterDpi[0];
        if (c.content.empty()) {
            Shell.CommandFileRunning = 1;
            BatchOptions.PdfLoadRaster = 0;
            BatchOptions.PdfLoadVectors = 1;
        }
        platform::ui::ClearMessageBoxLog();
        EXPECT_NE(OpenAsRaster(path), DocumentOk);
        EXPECT_TRUE(Logged(c.message)) << Messages();
        EXPECT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(Startup.RasterSaved, 1);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
        EXPECT_EQ(RasterColours(), before);
        EXPECT_EQ(WorkingRaster.RasterDpi[0], dpi);
        EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "former.bmp");
        EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "BMP");
        EXPECT_EQ(ViewModes.ShowRaster, 1);
        Shell.CommandFileRunning = 0;
        BatchOptions = {};
        ASSERT_EQ(CloseRasterDocument(window_), DocumentOk);
    }
}

} // namespace
