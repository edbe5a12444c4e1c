// The print dialog of the window is Qt's: on a virtual display of the test's own it opens with the
// request's choices, gives back the printer chosen (here Qt's PDF writer to a file of the test's)
// with its page, and the pages drawn on that printer's context make a sound PDF file (qpdf).
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/qt/qt_backend.h"
#include "platform/ui/print_job.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_display.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace platform;
using namespace platform::ui;

// Plays the user in a modal print dialog and checks what the caller gets back. PrintDlg returns
// only once the dialog is closed, so each test first arms a timer with WhenTheDialogOpens, whose
// callback runs while that call is still waiting. The results are then read from the PrintRequest,
// and the accepted case goes on to draw two pages on the returned context and inspect the file.
class PrintDialogTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        if (!morvanta::test::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is missing (tools/setup.sh installs it)";
        display_ = std::make_unique<morvanta::test::VirtualDisplay>("800x600x24");
        ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start";
        // Set before the backend is installed, so that Qt connects to this display and not to one
        // inherited from the environment.
        setenv("DISPLAY", display_->Name().c_str(), 1);
        ASSERT_TRUE(qt::InstallQtBackend(0, nullptr));
    }
    void TearDown() override {
        // The backend goes before the display it is connected to. GoogleTest also runs TearDown
        // after a skipped or failed SetUp, when display_ may still be null.
        qt::UninstallQtBackend();
        unsetenv("DISPLAY");
        display_.reset();
        CleanStateTest::TearDown();
    }
    // Does `what` to the print dialog once it is open.
    static void WhenTheDialogOpens(std::function<void(QPrintDialog*)> what) {
        // The dialog is created inside PrintDlg, so it is looked for every 50 ms among the
        // top-level widgets.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, what] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QPrintDialog*>(widget); dialog && dialog->isVisible()) {
                    // Stopped first, so `what` runs once even if it processes events. deleteLater,
                    // because the timer is still emitting the signal that runs this lambda.
                    timer->stop();
                    timer->deleteLater();
                    what(dialog);
                    return;
                }
        });
        timer->start(50);
    }

    morvanta::test::TempDir temp_;
    std::unique_ptr<morvanta::test::VirtualDisplay> display_;
};

TEST_F(PrintDialogTest, TheChosenPrinterPrintsTheDrawnPagesIntoASoundPdf) {
    const std::string pdf = temp_ / "printed.pdf";
    // Both start opposite to the expected values, so the checks fail if the callback never ran.
    bool selectionOffered = true, rangeOffered = false;
    WhenTheDialogOpens([&](QPrintDialog* dialog) {
        selectionOffered = dialog->testOption(QAbstractPrintDialog::PrintSelection);
        rangeOffered = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
        dialog->printer()->setPageSize(QPageSize(QPageSize::A4));
        dialog->done(QDialog::Accepted);
    });
    PrintRequest request;
    request.flags = PD_RETURNDC | PD_NOSELECTION;
    request.maxPage = 2;
    ASSERT_TRUE(PrintDlg(request));
    EXPECT_FALSE(selectionOffered);
    EXPECT_TRUE(rangeOffered);
    // With output to a file, the printer's name is the file's path.
    EXPECT_EQ(request.printerName, pdf);
    EXPECT_EQ(request.paperWidthMm, 210);
    EXPECT_EQ(request.paperHeightMm, 297);
    EXPECT_FALSE(request.landscape);
    ASSERT_TRUE(request.dc);
    // The printable area of an A4 sheet at the page resolution, a little inside the paper.
    EXPECT_GT(request.pageWidth, request.dpi * 7);
    // 210 mm is 8.27 inches, so at 300 dpi the limit is about 2481 pixels, one of them for
    // rounding; the lower bound is 2100.
    EXPECT_LE(request.pageWidth, request.dpi * 210 / 25.4 + 1);
    EXPECT_GT(request.pageHeight, request.dpi * 10);

    ASSERT_GT(StartDoc(request.dc, "Morvanta Raster Print"), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(request.dc), 0);
        gdi::BrushHandle black = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 0));
        // The bar sits at 100 to 200 on the first page and 300 to 400 on the second.
        gdi::FillRect(request.dc, gdi::Rect{100, 100 + page * 200, 600, 200 + page * 200}, black);
        gdi::DeleteObject(black);
        ASSERT_GT(EndPage(request.dc), 0);
    }
    ASSERT_GT(EndDoc(request.dc), 0);
    // PD_RETURNDC leaves the context with the caller, who has to delete it.
    EXPECT_TRUE(DeletePrinterDc(request.dc));

    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Skipped only here, so that the dialog and the printing are checked even without qpdf.
    if (!morvanta::test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is missing (tools/setup.sh installs it)";
    std::string out;
    EXPECT_EQ(morvanta::test::RunTool({"qpdf", "--check", pdf}, &out), 0) << out;
    // atoi reads only a leading number, so the text of the previous run must not stand before the
    // page count.
    out.clear();
    ASSERT_EQ(morvanta::test::RunTool({"qpdf", "--show-npages", pdf}, &out), 0) << out;
    EXPECT_EQ(std::atoi(out.c_str()), 2);
}

TEST_F(PrintDialogTest, ACancelledDialogGivesNoPrinter) {
    WhenTheDialogOpens([](QPrintDialog* dialog) { dialog->reject(); });
    PrintRequest request;
    request.flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlg(request));
    // No context comes back, although PD_RETURNDC asked for one.
    EXPECT_FALSE(request.dc);
}

} // namespace
