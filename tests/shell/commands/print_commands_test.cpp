// File > Print: the drawing and the raster placed on the page as the print options say, over as
// many pages as the scale needs, into a PDF file read back with qpdf and pdftoppm; a cancelled
// dialog and an absurd page print nothing.
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/pdf_file_printer.h"
#include "platform/ui/print_job.h"
#include "shell/commands/print_commands.h"
#include "tests/shell/commands/document_fixture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace platform;

// A rendered page: grey levels, top row first.
struct Grey {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    int At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

class PrintCommandsTest : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterPrintCommands();
        pdf_ = work_ / "printed.pdf";
    }
    // The next print dialog chooses a PDF file printer on A4 at dpi.
    void ChoosePdf(int dpi, int widthMm = 210, int heightMm = 297) {
        user_.AnswerNextPrintDialog([=, this](ui::PrintRequest& r) {
            chosen_ = ui::ChoosePdfFilePrinter(r, pdf_, widthMm, heightMm, dpi);
            request_ = r;
            return chosen_;
        });
    }
    int Pages() {
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool({"qpdf", "--check", pdf_}, &out), 0) << out;
        out.clear();
        EXPECT_EQ(morvanta::test::RunTool({"qpdf", "--show-npages", pdf_}, &out), 0);
        return std::atoi(out.c_str());
    }
    Grey Render(int page, int dpi) {
        const std::string prefix = work_ / "render";
        EXPECT_EQ(morvanta::test::RunTool({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-f", std::to_string(page),
                                           "-l", std::to_string(page), "-singlefile", pdf_, prefix}),
                  0);
        // Kept for a person to look at when asked, as the window scenarios keep their shots.
        if (const char* keep = std::getenv("MORVANTA_SCREENSHOT_DIR")) {
            std::error_code error;
            std::filesystem::create_directories(keep, error);
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::filesystem::copy_file(prefix + ".pgm", std::filesystem::path(keep) / ("print_" + name + ".pgm"),
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
        const std::vector<unsigned char> pgm = morvanta::test::ReadFileBytes(prefix + ".pgm");
        Grey g;
        int maxValue = 0, used = 0;
        if (pgm.size() < 16 ||
            std::sscanf(reinterpret_cast<const char*>(pgm.data()), "P5 %d %d %d%n", &g.width, &g.height, &maxValue,
                        &used) != 3)
            return {};
        g.pixels.assign(pgm.begin() + used + 1, pgm.end());
        if (g.pixels.size() < size_t(g.width) * g.height) return {};
        return g;
    }
    static bool HaveReaders() { return morvanta::test::HaveTool("qpdf") && morvanta::test::HaveTool("pdftoppm"); }

    platform::headless::ScriptedUser user_;
    std::string pdf_;
    bool chosen_ = false;
    ui::PrintRequest request_;
};

TEST_F(PrintCommandsTest, ADrawingPrintedBestFitHasItsLinesWhereTheyFallOnThePage) {
    if (!HaveReaders()) GTEST_SKIP() << "qpdf or pdftoppm is missing (tools/setup.sh installs them)";
    // A cross over a 1000 x 500 image: a horizontal line at y 250 and a vertical one at x 500.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(1, 0.0, 250.0, 999.0, 250.0, 1), 0);
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(1, 500.0, 0.0, 500.0, 499.0, 1), 0);
    FlushVectorWorkFile();
    SetVectorDocumentName((work_ / "cross.dxf"));
    Shell.VectorOpen = 1;
    PixelAccess.ViewRect = {0, 0, 999, 499};
    ChoosePdf(150);
    ASSERT_TRUE(DispatchCommand(window_, PrintVectorCommand));
    ASSERT_TRUE(chosen_);
    EXPECT_EQ(PrintState.PagesSent, 1);
    EXPECT_EQ(Status.MessageText, "1 Page Sent to Printer");
    EXPECT_EQ(PixelAccess.ViewRect, (gdi::Rect{0, 0, 999, 499}));
    ASSERT_EQ(Pages(), 1);
    const Grey page = Render(1, 150);
    ASSERT_GT(page.width, 0);
    // Best fit: the printable width less a quarter inch, W = 1190 - 37 dots, takes the image's
    // 1000 pixels (the height's share is smaller), so a pixel is 1.153 dots from the margin on.
    const double scale = (request_.pageWidth - 150 / 4) / 1000.0;
    const int margin = request_.pageOffsetX;
    auto darkInRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < page.width; ++x)
            n += page.At(x, y) < 160;
        return n;
    };
    auto darkInColumn = [&](int x) {
        int n = 0;
        for (int y = 0; y < page.height; ++y)
            n += page.At(x, y) < 160;
        return n;
    };
    int bestRow = 0, bestColumn = 0;
    for (int y = 1; y < page.height; ++y)
        if (darkInRow(y) > darkInRow(bestRow)) bestRow = y;
    for (int x = 1; x < page.width; ++x)
        if (darkInColumn(x) > darkInColumn(bestColumn)) bestColumn = x;
    EXPECT_NEAR(bestRow, margin + 250 * scale, 2.0);
    EXPECT_NEAR(bestColumn, margin + 500 * scale, 2.0);
    EXPECT_GT(darkInRow(bestRow), int(900 * scale));    // the line runs the image's width
    EXPECT_NEAR(darkInColumn(bestColumn), 500 * scale, 10); // and the other its height
    // Nothing lies beyond the image or in the quarter inch kept free at the right.
    for (int y = 0; y < page.height; ++y)
        for (int x = margin + int(1000 * scale) + 3; x < page.width; ++x)
            ASSERT_GT(page.At(x, y), 200) << x << "," << y;
}

TEST_F(PrintCommandsTest, ThePrintOptionsDecideThePagesOfARaster) {
    if (!HaveReaders()) GTEST_SKIP() << "qpdf or pdftoppm is missing (tools/setup.sh installs them)";
    // At 50 dpi an A4 page is 397 x 569 printable dots, W x H = 385 x 557 after the quarter inch.
    struct Case {
        int option;
        int rasterDpi;
        int pages;
    };
    for (const Case c : {Case{PrintBestFitCommand, 0, 1}, Case{PrintScaleToDpiCommand, 0, 3 * 2},
                         Case{PrintScaleToInchesCommand, 100, 2 * 1}}) {
        SCOPED_TRACE(c.option);
        OpenPatternRaster(1000, 700, 1, work_ / "sheet.tif");
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = c.rasterDpi;
        ASSERT_TRUE(DispatchCommand(window_, c.option));
        std::filesystem::remove(pdf_);
        ChoosePdf(50);
        ASSERT_TRUE(DispatchCommand(window_, PrintRasterCommand));
        EXPECT_EQ(PrintState.PagesSent, c.pages);
        EXPECT_EQ(Pages(), c.pages);
        EXPECT_EQ(Status.MessageText, FormatMessage(c.pages == 1 ? "%d Page Sent to Printer" : "%d Pages Sent to Printer",
                                                    c.pages));
        ReleaseRasterImageHandle();
        Shell.RasterOpen = 0;
    }
    // The options form one group of which the last chosen is checked.
    EXPECT_EQ(ApplicationDefaults.PrintScaleOption, 2);
    EXPECT_EQ(PrintState.PrintPlacement, 3);
    EXPECT_EQ(PrintState.PrintScaleToInches, 1);
}

TEST_F(PrintCommandsTest, PagesArePlacedByThePrintersOwnResolution) {
    // A 50 x 50 mm sheet at 600 dpi: 1181 dots, 1181 - 200 printable, W = H = 981 - 150 = 831.
    ChoosePdf(600, 50, 50);
    ui::PrintRequest request;
    request.flags = ui::PD_RETURNDC;
    ASSERT_TRUE(ui::PrintDlg(request));
    ASSERT_TRUE(request.dc);
    ASSERT_EQ(PrintableArea(request.dc), (gdi::Size{831, 831}));
    WorkingRaster.RasterDpi[0] = 300;
    PrintState.PrintScaleToInches = 1;
    struct Case {
        int placement, w, h;
        gdi::Rect expected;
    };
    for (const Case c : {// twice as tall as wide: the page's height, the width in proportion (rounded up)
                         Case{1, 1000, 2000, {0, 0, 416, 831}},
                         // wider than the page's proportion: the page's width
                         Case{1, 2000, 1000, {0, 0, 831, 416}},
                         // 300 dpi on 600 dpi at its real size: each pixel 2 x 2 dots
                         Case{3, 100, 50, {0, 0, 200, 100}},
                         // any other placement: the printable area
                         Case{2, 100, 50, {0, 0, 831, 831}}}) {
        EXPECT_EQ(PlacePrintPage(request.dc, gdi::Rect{1, 1, 0, 0}, c.placement, c.w, c.h), c.expected)
            << c.placement << " " << c.w << "x" << c.h;
    }
    EXPECT_TRUE(ui::DeletePrinterDc(request.dc));
}

TEST_F(PrintCommandsTest, ACancelledDialogAndAnAbsurdPagePrintNothing) {
    OpenPatternRaster(200, 100, 1, work_ / "sheet.tif");
    user_.AnswerNextPrintDialog([](ui::PrintRequest&) { return false; });
    ASSERT_TRUE(DispatchCommand(window_, PrintRasterCommand));
    EXPECT_EQ(PrintState.PagesSent, 0);
    // A printer whose page would take gigabytes gives no page context.
    user_.AnswerNextPrintDialog([this](ui::PrintRequest& r) {
        if (!ui::ChoosePdfFilePrinter(r, pdf_, 210, 297, 150)) return false;
        r.pageWidth = r.pageHeight = 200000;
        return true;
    });
    PrintState.PrintContent = 1;
    EXPECT_EQ(PrintView(window_, 1, 1, 1, "Morvanta Raster Print"), PrintNoPrinter);
    EXPECT_FALSE(std::filesystem::exists(pdf_));
    EXPECT_EQ(PixelAccess.ViewRect, (gdi::Rect{0, 0, 199, 99}));
    EXPECT_THAT(user_.Problems(), ::testing::IsEmpty());
}

TEST_F(PrintCommandsTest, APrintWithoutItsDocumentIsRefusedAndReleasesItsButton) {
    struct Case {
        int command;
        bool raster;
        int button;
        const char* message;
    };
    for (const Case c : {Case{PrintRasterCommand, false, 6, "No Raster File Loaded"},
                         Case{PrintVectorCommand, false, 7, "Vector File not currently opened"},
                         Case{PrintBothCommand, true, 6, "Vector File not currently opened"},
                         Case{PalettePrintCommand, false, -1, "No Raster File Loaded"}}) {
        SCOPED_TRACE(c.message);
        ui::ClearMessageBoxLog();
        if (c.raster) OpenPatternRaster(20, 20, 1, work_ / "sheet.tif");
        if (c.button >= 0) Toolbar.ToolbarButtonState[size_t(c.button)] = 0x800 | 0x04;
        ASSERT_TRUE(DispatchCommand(window_, c.command));
        EXPECT_TRUE(Logged(c.message));
        if (c.button >= 0) {
            EXPECT_EQ(Toolbar.ToolbarButtonState[size_t(c.button)], 0x04);
        }
        ReleaseRasterImageHandle();
        Shell.RasterOpen = 0;
    }
    EXPECT_THAT(platform::headless::UnansweredDialogs(), ::testing::Not(::testing::Contains("Print")));
}

TEST_F(PrintCommandsTest, ThePaletteChartShowsEachColourInItsNumberedSquare) {
    if (!HaveReaders()) GTEST_SKIP() << "qpdf or pdftoppm is missing (tools/setup.sh installs them)";
    OpenPatternRaster(64, 64, 1, work_ / "sheet.tif");
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 2u);
    WorkingRaster.BitMapInfo.bmiColors[0] = {0, 0, 0, 0};       // black
    WorkingRaster.BitMapInfo.bmiColors[1] = {200, 200, 200, 0}; // light grey
    ChoosePdf(150);
    ASSERT_TRUE(DispatchCommand(window_, PalettePrintCommand));
    ASSERT_EQ(Pages(), 1);
    const Grey page = Render(1, 150);
    ASSERT_GT(page.width, 0);
    const int m = request_.pageOffsetX;
    // Square i spans 220 i + 100 .. 220 i + 300 across and 400 .. 600 down, in dots.
    EXPECT_LT(page.At(m + 200, m + 500), 30);
    EXPECT_NEAR(page.At(m + 420, m + 500), 200, 8);
    EXPECT_GT(page.At(m + 640, m + 500), 245); // no third colour
    // The numbers sit under their squares.
    int ink = 0;
    for (int y = m + 620; y < m + 710; ++y)
        for (int x = m + 150; x < m + 260; ++x)
            ink += page.At(x, y) < 128;
    EXPECT_GT(ink, 50);
}

} // namespace
