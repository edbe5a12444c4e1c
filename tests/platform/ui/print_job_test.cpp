// Print jobs: the page context a chosen printer gives, the order of the job's steps, each finished
// page handed to the printer's backend as drawn, and absurd pages refused.
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/print_job.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;
using platform::gdi::ColorRef;
using platform::gdi::Rgb;
using platform::headless::ScriptedUser;

namespace {

// Puts a recording backend in the printer's place, so a test can run the dialog and the job calls
// and then compare one log of what reached the printer. Choose scripts the dialog's answer and
// returns the request, whose context goes through StartDoc, StartPage, EndPage and EndDoc in that
// order. A step that is refused leaves no entry, so the log also shows what did not happen. The
// backend's callbacks write into the fixture and must not outlive it.
class PrintJobTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        PrinterBackend backend;
        backend.startDoc = [this](int printer, const std::string& name) {
            log.push_back("start " + std::to_string(printer) + " " + name);
            return true;
        };
        backend.printPage = [this](int printer, platform::gdi::BitmapHandle page) {
            const auto* info = platform::gdi::GetDibInfo(page);
            // The offset counts three bytes per pixel. On a page 40 wide a row takes 120 bytes, so
            // the pixel starts at 3 * 120 + 2 * 3 = 366. A printed page must be at least 3 x 4
            // dots for this read to stay inside it.
            const uint8_t* bits = platform::gdi::GetDibBits(page);
            // The colour of the page's pixel (2, 3), top-down rows.
            const uint8_t* p = bits + 3 * platform::gdi::GetDibStride(page) + 2 * 3;
            // A top-down bitmap has a negative biHeight, so a page 30 high stores -30 and is
            // negated for the log.
            log.push_back("page " + std::to_string(printer) + " " + std::to_string(info->bmiHeader.biWidth) +
                          "x" + std::to_string(-info->bmiHeader.biHeight) + " " + std::to_string(p[0]) + "," +
                          std::to_string(p[1]) + "," + std::to_string(p[2]));
            return true;
        };
        backend.endDoc = [this](int printer) {
            log.push_back("end " + std::to_string(printer));
            return true;
        };
        backend.abortDoc = [this](int printer) { log.push_back("abort " + std::to_string(printer)); };
        SetPrinterBackend(std::move(backend));
    }
    void TearDown() override {
        // The callbacks hold this fixture's pointer, so they are taken out before the fixture goes
        // away.
        SetPrinterBackend({});
        CleanStateTest::TearDown();
    }
    // The print dialog answered with printer 7 and a printable area of w x h dots.
    PrintRequest Choose(int w, int h) {
        user.AnswerNextPrintDialog([w, h](PrintRequest& r) {
            r.printer = 7;
            r.pageWidth = w;
            r.pageHeight = h;
            return true;
        });
        PrintRequest request;
        // Without this flag the dialog's answer carries no page context.
        request.flags = PD_RETURNDC;
        // The dialog should succeed only for positive sides and at most 2^28 dots in all. The
        // product is taken in 64 bits so that large sides cannot overflow int.
        EXPECT_EQ(PrintDlg(request), w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 28));
        return request;
    }
    std::vector<std::string> log;
    ScriptedUser user;
};

TEST_F(PrintJobTest, EachPageReachesThePrinterAsDrawnAndTheNextStartsWhite) {
    PrintRequest request = Choose(40, 30);
    ASSERT_TRUE(request.dc);
    // The context is white as soon as the dialog returns it, before any job starts.
    EXPECT_EQ(platform::gdi::GetPixel(request.dc, 2, 3), Rgb(255, 255, 255));
    ASSERT_GT(StartDoc(request.dc, "Morvanta Raster Print"), 0);
    ASSERT_GT(StartPage(request.dc), 0);
    platform::gdi::SetPixel(request.dc, 2, 3, Rgb(10, 20, 30));
    ASSERT_GT(EndPage(request.dc), 0);
    EXPECT_EQ(platform::gdi::GetPixel(request.dc, 2, 3), Rgb(255, 255, 255));
    // Nothing is drawn on this page, so its 255,255,255 in the log shows that the first page's
    // pixel was not carried over.
    ASSERT_GT(StartPage(request.dc), 0);
    ASSERT_GT(EndPage(request.dc), 0);
    ASSERT_GT(EndDoc(request.dc), 0);
    EXPECT_TRUE(DeletePrinterDc(request.dc));
    EXPECT_LT(StartDoc(request.dc, "Morvanta Raster Print"), 0) << "a deleted printer context is no printer";
    // Blue, green, red in the section's bytes.
    EXPECT_EQ(log, (std::vector<std::string>{"start 7 Morvanta Raster Print", "page 7 40x30 30,20,10",
                                             "page 7 40x30 255,255,255", "end 7"}));
}

TEST_F(PrintJobTest, StepsOutOfOrderFailAndAnUnfinishedJobIsAborted) {
    PrintRequest request = Choose(10, 10);
    ASSERT_TRUE(request.dc);
    // A refused step may return zero or a negative value, so these checks accept both.
    EXPECT_LE(StartPage(request.dc), 0); // no document yet
    EXPECT_LE(EndPage(request.dc), 0);
    EXPECT_LE(EndDoc(request.dc), 0);
    ASSERT_GT(StartDoc(request.dc, "job"), 0);
    // The second StartDoc fails without disturbing the open job: the log holds one start, and the
    // page below can still begin.
    EXPECT_LE(StartDoc(request.dc, "again"), 0);
    EXPECT_LE(EndPage(request.dc), 0); // no page started
    ASSERT_GT(StartPage(request.dc), 0);
    EXPECT_LE(StartPage(request.dc), 0);
    EXPECT_LE(EndDoc(request.dc), 0); // a page is open
    // Deleting the context with a page still open aborts the job, so the log has neither a page
    // nor an end entry.
    EXPECT_TRUE(DeletePrinterDc(request.dc));
    EXPECT_EQ(log, (std::vector<std::string>{"start 7 job", "abort 7"}));
    // A context of no printer takes no step.
    EXPECT_LE(StartDoc(request.dc, "gone"), 0);
    EXPECT_FALSE(DeletePrinterDc(request.dc));
}

TEST_F(PrintJobTest, ThePageContextComesOnlyFromAChosenPrinterOfSaneSize) {
    struct Case {
        int w, h;
    } cases[] = {{0, 100}, {100, -1}, {1 << 15, 1 << 14}};
    // The first two sizes fail on a side that is not positive. The last is 32768 x 16384 = 2^29
    // dots, twice the limit that Choose expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const PrintRequest request = Choose(c.w, c.h);
        EXPECT_FALSE(request.dc);
    }
    // Without PD_RETURNDC the dialog's answer comes without a context.
    user.AnswerNextPrintDialog([](PrintRequest& r) {
        r.printer = 7, r.pageWidth = r.pageHeight = 10;
        return true;
    });
    PrintRequest plain;
    EXPECT_TRUE(PrintDlg(plain));
    EXPECT_FALSE(plain.dc);
    // Choosing a printer starts no job, so the backend has heard nothing from any of these
    // dialogs.
    EXPECT_TRUE(log.empty());
}

} // namespace
