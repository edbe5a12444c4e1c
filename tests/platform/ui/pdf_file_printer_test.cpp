// The printer of runs without a print system: the pages of a job become one sound PDF file (qpdf
// and pdftoppm read it back), the page context tells its real resolution and paper, and a job that
// does not end leaves no file.
#include "platform/gdi/gdi.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/pdf_file_printer.h"
#include "platform/ui/print_job.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace platform::ui;
namespace gdi = platform::gdi;

namespace {

class PdfFilePrinterTest : public morvanta::test::CleanStateTest {
  protected:
    // The print dialog answered with a PDF file printer of that paper and resolution.
    PrintRequest Choose(const std::string& path, int widthMm, int heightMm, int dpi) {
        user_.AnswerNextPrintDialog([=](PrintRequest& r) { return ChoosePdfFilePrinter(r, path, widthMm, heightMm, dpi); });
        PrintRequest request;
        request.flags = PD_RETURNDC;
        EXPECT_TRUE(PrintDlg(request));
        return request;
    }
    platform::headless::ScriptedUser user_;
    morvanta::test::TempDir temp_;
};

TEST_F(PdfFilePrinterTest, ThePageContextReportsThePrintersResolutionAndPaper) {
    const PrintRequest r = Choose(temp_ / "a.pdf", 210, 297, 150);
    ASSERT_TRUE(r.dc);
    // A4 at 150 dpi is 1240 x 1754 dots; the printable area lies a sixth of an inch inside.
    struct Case {
        int index;
        int value;
    };
    for (const Case c : {Case{gdi::LOGPIXELSX, 150}, Case{gdi::LOGPIXELSY, 150}, Case{gdi::HORZRES, 1240 - 50},
                         Case{gdi::VERTRES, 1754 - 50}, Case{gdi::PHYSICALWIDTH, 1240}, Case{gdi::PHYSICALHEIGHT, 1754},
                         Case{gdi::PHYSICALOFFSETX, 25}, Case{gdi::PHYSICALOFFSETY, 25},
                         // the printable area in millimetres, rounded
                         Case{gdi::HORZSIZE, 202},
                         Case{gdi::VERTSIZE, 289}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(gdi::GetDeviceCaps(r.dc, c.index), c.value);
    }
    EXPECT_TRUE(DeletePrinterDc(r.dc));
    // A screen context keeps its 96 per inch and has no paper beyond itself.
    const gdi::DcHandle screen = gdi::CreateCompatibleDc({});
    EXPECT_EQ(gdi::GetDeviceCaps(screen, gdi::LOGPIXELSX), 96);
    EXPECT_EQ(gdi::GetDeviceCaps(screen, gdi::PHYSICALOFFSETX), 0);
    gdi::DeleteDc(screen);
}

TEST_F(PdfFilePrinterTest, TheJobsPagesMakeOneSoundPdfWithTheDrawingWhereItWasDrawn) {
    const std::string pdf = temp_ / "job (1).pdf";
    const PrintRequest r = Choose(pdf, 100, 80, 100);
    ASSERT_TRUE(r.dc);
    ASSERT_GT(StartDoc(r.dc, "Morvanta (Vector) Print"), 0);
    for (int page = 0; page < 3; ++page) {
        ASSERT_GT(StartPage(r.dc), 0);
        const gdi::BrushHandle black = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 0));
        gdi::FillRect(r.dc, gdi::Rect{50 + 40 * page, 60, 90 + 40 * page, 100}, black);
        gdi::DeleteObject(black);
        ASSERT_GT(EndPage(r.dc), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(pdf)); // the file appears whole at the end
    ASSERT_GT(EndDoc(r.dc), 0);
    EXPECT_TRUE(DeletePrinterDc(r.dc));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    if (!morvanta::test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is missing (tools/setup.sh installs it)";
    std::string out;
    EXPECT_EQ(morvanta::test::RunTool({"qpdf", "--check", pdf}, &out), 0) << out;
    out.clear();
    ASSERT_EQ(morvanta::test::RunTool({"qpdf", "--show-npages", pdf}, &out), 0);
    EXPECT_EQ(std::atoi(out.c_str()), 3);
    if (!morvanta::test::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is missing (tools/setup.sh installs it)";
    // The third page at the printer's resolution: the square lies at its dots plus the margin.
    const std::string prefix = temp_ / "page";
    ASSERT_EQ(morvanta::test::RunTool({"pdftoppm", "-r", "100", "-gray", "-f", "3", "-l", "3", "-singlefile", pdf,
                                       prefix}),
              0);
    const std::vector<unsigned char> pgm = morvanta::test::ReadFileBytes(prefix + ".pgm");
    ASSERT_GT(pgm.size(), 20u);
    int width = 0, height = 0, maxValue = 0, used = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(pgm.data()), "P5 %d %d %d%n", &width, &height, &maxValue, &used), 3);
    const unsigned char* pixels = pgm.data() + used + 1;
    ASSERT_GE(pgm.size(), size_t(used + 1) + size_t(width) * height);
    EXPECT_NEAR(width, 394, 1); // 100 mm at 100 dpi
    EXPECT_NEAR(height, 315, 1);
    const int m = r.pageOffsetX; // 16 dots
    auto at = [&](int x, int y) { return int(pixels[size_t(y) * width + x]); };
    EXPECT_LT(at(m + 150, m + 80), 60);  // inside the square of page 3 (130..170, 60..100)
    EXPECT_GT(at(m + 125, m + 80), 200); // left of it
    EXPECT_GT(at(m + 150, m + 105), 200); // below it
    EXPECT_GT(at(m + 70, m + 80), 200);  // where page 1 had its square
}

TEST_F(PdfFilePrinterTest, AnAbortedJobAndAnAbsurdPaperWriteNothing) {
    const std::string pdf = temp_ / "aborted.pdf";
    const PrintRequest r = Choose(pdf, 210, 297, 72);
    ASSERT_TRUE(r.dc);
    ASSERT_GT(StartDoc(r.dc, "job"), 0);
    ASSERT_GT(StartPage(r.dc), 0);
    ASSERT_GT(EndPage(r.dc), 0);
    EXPECT_GT(AbortDoc(r.dc), 0);
    EXPECT_TRUE(DeletePrinterDc(r.dc));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    PrintRequest absurd;
    for (const auto& [w, h, dpi] : {std::tuple{5000, 297, 150}, std::tuple{210, 5, 150}, std::tuple{210, 297, 0},
                                   std::tuple{210, 297, 5000}}) {
        EXPECT_FALSE(ChoosePdfFilePrinter(absurd, pdf, w, h, dpi)) << w << " " << h << " " << dpi;
        EXPECT_EQ(absurd.printer, 0);
    }
    EXPECT_FALSE(ChoosePdfFilePrinter(absurd, "", 210, 297, 150));
    EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
}

} // namespace
