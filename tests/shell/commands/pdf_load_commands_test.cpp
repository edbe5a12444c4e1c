// File > PDF > Load and the raster open of a PDF: a page's image becomes the open raster document;
// a page that cannot be had leaves the raster on show as it was. File > PDF > Save As: the raster
// with the drawing over it as one page (qpdf checks the file, pdftoppm shows both on the page).
#include "document_fixture.h"

#include "core/raster/view_rect.h"
#include "pdf/pdf_export.h"
#include "shell/automation/state.h"
#include "shell/commands/pdf_load_commands.h"
#include "core/settings/defaults_file.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/text_table_state.h"
#include "tests/pdf/pdf_test_support.h"
#include "view/display/state.h"

#include "core/raster/raster_save_types.h"
#include "core/settings/settings_hooks.h"
#include "shell/app/defaults_menus.h"
#include "vector_edit/state.h"
#include "platform/ui/common_dialogs.h"
#include "resources/command_ids.h"
#include "shell/commands/file_commands.h"
#include "vector_formats/vector_save_types.h"

#include <array>
#include <sstream>
#include <cstdio>
#include <optional>

namespace {

using RgbTriple = std::array<uint8_t, 3>;

// The colour of every pixel of the working raster, row by row from the top.
std::vector<RgbTriple> RasterColours() {
    // Turns each supported depth into plain red, green, blue triples, so rasters can be compared
    // whatever their padding or the order of their colour table. Depths other than 1 and 24 are
    // read as one byte a pixel, so a 4-bit raster would come out wrong.
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int bits = h.biBitCount;
    std::vector<RgbTriple> out;
    // RasterHeight() gives the row count, where biHeight can be negative, as its sign tells the
    // row order of a DIB.
    for (int64_t y = 0; y < RasterHeight(); ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + y * WorkingRaster.RasterStride;
        for (int x = 0; x < h.biWidth; ++x) {
            if (bits == 24) {
                // A 24-bit DIB stores blue first: pixel 1 takes red from byte 5, green from 4 and
                // blue from 3.
                out.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            } else {
                // One-bit pixels are packed with the leftmost in the high bit: pixel 10 is in byte
                // 1, shifted down by 5. The bit is an index too, so whether 0 means black is up to
                // the colour table.
                const int index = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(index)];
                out.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
            }
        }
    }
    return out;
}

// Writes PDF pages with the program's own writer and opens them again through the raster open,
// with helpers that report the logged messages when a step fails.
class PdfLoadTest : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterPdfLoadCommands();
    }

    // A pattern raster of that depth written as a one-page PDF by our writer; its colours.
    std::vector<RgbTriple> WritePdfPage(const std::string& path, int width, int height, int bits) {
        // The colours are taken before the export, so they are what the page must give back. The
        // raster is then closed, which leaves the later open to start with no document.
        OpenPatternRaster(width, height, bits, work_ / "source.bmp");
        const std::vector<RgbTriple> colours = RasterColours();
        // The writer gets its target from this global, not from an argument, so the name is set
        // just before the call and cleared afterwards to leave no drawing name behind.
        VectorFile.VectorFileName = path;
        // The corners are inclusive: a raster 61 wide goes from 0 to 60.
        EXPECT_EQ(pdf::WritePdfFile({}, 0, 0, width - 1, height - 1, 1, 0), 0) << Messages();
        EXPECT_EQ(CloseRasterDocument(window_), DocumentOk);
        VectorFile.VectorFileName.clear();
        return colours;
    }

    // The open takes its path from RasterDocumentNames, so the name, the title and the type found
    // from the name must be in place before it runs. They stay set if the open fails, unless the
    // open itself puts the former ones back.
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
    // A width of 61 fills no whole number of bytes: at 1 bit the eighth byte holds five pixels,
    // and at 24 bits the 183 bytes of a row are padded to 184. A writer or reader that mistook
    // padding for pixels would fail the comparison.
    for (const int bits : {1, 24}) {
        SCOPED_TRACE(bits);
        const std::string path = work_ / ("page" + std::to_string(bits) + ".pdf");
        const std::vector<RgbTriple> written = WritePdfPage(path, 61, 43, bits);
        // Emptied so that the last title found below must come from this open.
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
        // The right edge is inclusive, so a width of 61 gives 60.
        EXPECT_EQ(PixelAccess.ViewRect.right, 60);
        ASSERT_FALSE(titles_.empty());
        EXPECT_NE(titles_.back().find("page" + std::to_string(bits) + ".pdf"), std::string::npos) << titles_.back();
        ASSERT_EQ(CloseRasterDocument(window_), DocumentOk);
    }
    // PDF > Load of the menu, named by the command file that sends it, imports the page: its
    // raster is named after the page, beside the PDF.
    const std::string path = work_ / "page24.pdf";
    // While a command file runs, the load takes the path from VectorFile.VectorFileName and asks
    // nothing.
    Shell.CommandFileRunning = 1;
    Shell.MainWindowHandle = window_;
    VectorFile.VectorFileName = path;
    // Starts at a failure value, so the 0 below must have been set by the handler.
    int result = -1;
    ASSERT_TRUE(DispatchCommand(window_, PdfLoadCommand, &result));
    EXPECT_EQ(result, 0) << Messages();
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "page24[page1 of 1].bmp");
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 61);
}

TEST_F(PdfLoadTest, APageThatCannotBeHadLeavesTheRasterOnShowAsItWas) {
    const std::string good = work_ / "good.pdf";
    (void)WritePdfPage(good, 40, 30, 24);
    // The whole file as text, from which the cut case takes the first half.
    const std::string whole = morvanta::test::ReadFileText(good);
    // The huge image claims 2000000000 by 2000000000 bytes, 4 * 10^18 in all, but brings three; it
    // must end as a file error and not as an attempt to make room for it. An empty content marks
    // the case that is refused for its settings and not for its file.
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
        {"good.pdf", "", "The vectors of a PDF page open as a drawing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work_ / c.name;
        if (!c.content.empty()) morvanta::test::WriteFileText(path, c.content);
        // A fresh raster for each case, of a depth and size that differ from the good page's 24
        // bits and 40 by 30, so a partly loaded page could not pass for it.
        OpenPatternRaster(33, 21, 8, work_ / "former.bmp");
        ViewModes.ShowRaster = 1;
        const std::vector<RgbTriple> before = RasterColours();
        const int dpi = WorkingRaster.RasterDpi[0];
        // These settings ask for vectors only, which the raster open cannot deliver, so the good
        // file is refused as well.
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
        // OpenAsRaster has already put the PDF's name and type into these globals, so the failed
        // open has to restore the former ones. Otherwise a later save would go to the wrong name.
        EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "former.bmp");
        EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "BMP");
        EXPECT_EQ(ViewModes.ShowRaster, 1);
        // The last case sets these, and they would otherwise still be in force when the raster is
        // closed.
        Shell.CommandFileRunning = 0;
        BatchOptions = {};
        ASSERT_EQ(CloseRasterDocument(window_), DocumentOk);
    }
}

// A drawing set of two pages: page 1 drawn in vectors (a frame, a line and a title), page 2 a
// scan (a 1-bit image, black on its left half, two samples a point).
std::string TwoPagePdf() {
    // PDF coordinates run up from the bottom left in points: the frame is 180 by 80 with its
    // corner at (10, 10), and the line crosses it at half the page's height.
    const std::string page1 = "1 w 10 10 180 80 re S 20 50 m 180 50 l S BT /F1 12 Tf 30 70 Td (PLAN) Tj ET";
    std::string scan;
    // A row is 50 bytes for 400 samples, 25 bytes of 0 and 25 of 0xFF. In DeviceGray a 0 bit is
    // black, so samples 0 to 199 are black and 200 to 399 white.
    for (int row = 0; row < 200; ++row)
        scan += std::string(25, '\0') + std::string(25, '\xFF');
    // Objects are numbered by their place in the list from 1, and the references rely on it: the
    // scan is object 8 because it stands eighth. An object put in between would shift the numbers
    // after it.
    return pdf_test::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R /Resources << /XObject << /Scan 8 0 R >> >> >>",
        pdf_test::Stream("", page1),
        pdf_test::Stream("", "q 200 0 0 100 0 0 cm /Scan Do Q"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdf_test::Stream("/Type /XObject /Subtype /Image /Width 400 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 1",
                         scan),
    });
}

// Adds the way a PDF is opened as a drawing, using the two-page file, which is written anew for
// each test.
class PdfImportCommandsTest : public PdfLoadTest {
  protected:
    void SetUp() override {
        PdfLoadTest::SetUp();
        Shell.MainWindowHandle = window_;
        // Keeps the text file for OCR inside the test's own folder.
        ApplicationDefaults.OcrTextFilePath = work_ / "ocrtemp.txt";
        path_ = work_ / "two.pdf";
        morvanta::test::WriteFileText(path_, TwoPagePdf());
    }
    // FileNameGiven makes the open use the name set here, and it is cleared again so that later
    // opens are not affected. The result is 0 when a drawing opened, -9 when only a raster was
    // kept and -8 when nothing was.
    int OpenAsDrawing(const std::string& path) {
        SetVectorDocumentName(path);
        (void)GetVectorTypeFromName(path);
        Documents.FileNameGiven = 1;
        const int result = OpenVectorDocument(window_);
        Documents.FileNameGiven = 0;
        return result;
    }
    // The stroke test also calls this twice with the result dropped, just before it reads
    // VectorStatistics.
    static int Entities() { return CountVectorEntities({}, 0); }
    // Valid for a 1-bit raster only. It goes through the colour table, so the answer holds for
    // either order of black and white.
    static bool BlackAt(int x, int y) {
        const uint8_t* row = WorkingRaster.RasterBits + y * WorkingRaster.RasterStride;
        const int index = (row[x / 8] >> (7 - x % 8)) & 1;
        const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(index)];
        return q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0;
    }
    std::string path_;
};

TEST_F(PdfImportCommandsTest, ACommandFileTakesPageOneAsTheSettingsSay) {
    Shell.CommandFileRunning = 1;
    // LOADVECTOR: the vectors of page 1, no raster, the page's frame as the canvas.
    BatchOptions.PdfLoadVectors = 1;
    BatchOptions.PdfLoadRaster = 0;
    ASSERT_EQ(OpenAsDrawing(path_), 0) << Messages();
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(Shell.RasterOpen, 0);
    // The frame and the line at least; how the frame is split into entities is left open.
    EXPECT_GE(Entities(), 2);
    EXPECT_GE(TextStrings.TextStringLast, 0) << "the title is a text string";
    EXPECT_EQ(VectorFile.VectorFileTitle, "two[page1 of 2].dxf");
    EXPECT_EQ(VectorFile.VectorFileName, work_ / "two[page1 of 2].dxf");
    // The page measures 200 by 100 points and the canvas has one pixel a point. The raster header
    // carries this size although no raster is open.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 200);
    EXPECT_EQ(std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight), 100);
    ASSERT_EQ(CloseVectorDocument(window_), DocumentOk);

    // LOADRASTER: page 1 has no image; nothing opens.
    BatchOptions.PdfLoadVectors = 0;
    BatchOptions.PdfLoadRaster = 1;
    // Clears the log so that the message looked for below belongs to this open.
    platform::ui::ClearMessageBoxLog();
    EXPECT_NE(OpenAsRaster(path_), DocumentOk);
    EXPECT_TRUE(Logged("The page holds no image")) << Messages();
    EXPECT_EQ(Shell.RasterOpen, 0);
}

TEST_F(PdfImportCommandsTest, ThePageChooserLoadsTheScanAsARasterAndTheDrawingAsVectors) {
    {
        // The script answers the dialogs in the order they are queued, and showing another page
        // counts as a new PDF_PAGE_SELECT. The inner block ends the script before the next one is
        // made.
        platform::headless::ScriptedUser user;
        user.OnDialog("PDF_PAGE_SELECT")
            .Inspect([](platform::ui::WindowHandle d) {
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 2811), "of 2 possible pages available.");
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 2814), "The Page contains only Vector entities.");
                // Page 1 has no image, so its raster tick box is disabled, and as the first page
                // it has no way back. On page 2 the button that leads forward is disabled instead.
                EXPECT_FALSE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2815)));
                EXPECT_FALSE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2812)));
            })
            .Press(2813);
        user.OnDialog("PDF_PAGE_SELECT")
            .Inspect([](platform::ui::WindowHandle d) {
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 2814), "The Page contains only Raster entities.");
                EXPECT_TRUE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2815)));
                // The raster is ticked from the start, so OK alone takes the scan.
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2815), platform::ui::BST_CHECKED);
                EXPECT_FALSE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2813)));
            })
            .Press(platform::ui::IDOK);
        // Only a raster kept: -9, no drawing open.
        EXPECT_EQ(OpenAsDrawing(path_), -9) << Messages();
        // Reports dialogs that did not go as scripted, which the result code alone would not show.
        EXPECT_TRUE(user.Problems().empty());
    }
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(Shell.VectorOpen, 0);
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    EXPECT_EQ(h.biBitCount, 1);
    // The image keeps its own 400 by 200 samples and is not scaled to the 200 by 100 points of the
    // page.
    EXPECT_EQ(h.biWidth, 400);
    EXPECT_EQ(RasterHeight(), 200);
    // 400 samples over 200 points is two a point, and 72 points an inch make that 144.
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 144);
    EXPECT_TRUE(BlackAt(0, 0));
    // Pixels 199 and 200 lie on either side of the edge, so a shift by a single pixel would be
    // seen.
    EXPECT_TRUE(BlackAt(199, 199));
    EXPECT_FALSE(BlackAt(200, 0));
    EXPECT_FALSE(BlackAt(399, 100));
    // The page's name is put into the title, and a 1-bit scan gets the tif ending where the 24-bit
    // page above got bmp.
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "two[page2 of 2].tif");
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 6);
    ASSERT_EQ(CloseRasterDocument(window_), DocumentOk);

    // Page 2 typed into the edit and loaded at once, then the drawing page chosen with Last; its
    // vectors unticked on page 1 leave nothing.
    {
        platform::headless::ScriptedUser user;
        // The typed 9 is brought down to 2, the last page. From there 2812 leads back to page 1,
        // where 2816 takes away the tick for the vectors; with no image to load either, the open
        // ends with -8.
        user.OnDialog("PDF_PAGE_SELECT").Type(2810, "9").Press(2813); // beyond the count: the last page
        user.OnDialog("PDF_PAGE_SELECT").Press(2812);
        user.OnDialog("PDF_PAGE_SELECT").Click(2816).Press(platform::ui::IDOK);
        EXPECT_EQ(OpenAsDrawing(path_), -8) << Messages();
        EXPECT_TRUE(user.Problems().empty());
    }
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(Shell.VectorOpen, 0);

    // Page 1 loaded with its vectors; Cancel on another run loads nothing.
    {
        platform::headless::ScriptedUser user;
        // OK straight away takes page 1, whose vectors are ticked at the start.
        user.OnDialog("PDF_PAGE_SELECT").Press(platform::ui::IDOK);
        EXPECT_EQ(OpenAsDrawing(path_), 0) << Messages();
    }
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_GE(Entities(), 2);
    EXPECT_EQ(RasterDocumentNames.VectorFileTitle, "two[page1 of 2].dxf");
    ASSERT_EQ(CloseVectorDocument(window_), DocumentOk);
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("PDF_PAGE_SELECT").Press(2813);
        // Page 2 has been shown by now, and Cancel must not leave its scan loaded.
        user.OnDialog("PDF_PAGE_SELECT").Press(platform::ui::IDCANCEL);
        EXPECT_EQ(OpenAsDrawing(path_), -8);
    }
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
}

TEST_F(PdfImportCommandsTest, ImportSettingsFromTheDialogSurviveARestartThroughDefaultsIni) {
    RegisterPdfLoadCommands();
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("IMPORT_PDF")
            .Inspect([](platform::ui::WindowHandle d) {
                // Both curve kinds on (their start values): Arcs wins, Beziers is cleared.
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2791), platform::ui::BST_CHECKED);
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2796), platform::ui::BST_UNCHECKED);
                // The setting is already cleared while the dialog is still open, not first when OK
                // is pressed.
                EXPECT_EQ(ApplicationDefaults.PdfMakeBeziers, 0);
                EXPECT_FALSE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2804)));
                EXPECT_EQ(platform::ui::GetDlgItemText(d, 2805), "0.25");
            })
            .Type(2790, "3000")
            .Click(2796)
            .Click(2792)
            .Click(2795)
            .Click(2800)
            .Inspect([](platform::ui::WindowHandle d) {
                // The typed 3000 is held to 2400 as soon as it is entered, and the scale follows
                // it: 2400 / 72 is about 33.33.
                EXPECT_EQ(ApplicationDefaults.PdfRasterMaxDpi, 2400);
                EXPECT_NEAR(ApplicationDefaults.PdfPointScale, 2400 / 72.0, 1e-12);
                EXPECT_TRUE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2804)));
            })
            .Type(2801, "12.5xyz")
            .Press(platform::ui::IDOK);
        int result = -1;
        ASSERT_TRUE(DispatchCommand(window_, PdfImportOptionsCommand, &result));
        EXPECT_TRUE(user.Problems().empty());
    }
    // Ticking Beziers switched Arcs off, so the two are still not both on after the dialog.
    EXPECT_EQ(ApplicationDefaults.PdfMakeBeziers, 1);
    EXPECT_EQ(ApplicationDefaults.PdfMakeArcs, 0);
    EXPECT_EQ(ApplicationDefaults.PdfMakeCircles, 0);
    EXPECT_EQ(ApplicationDefaults.PdfColorRasterAs, 19);
    EXPECT_EQ(PdfImportOptions.MakeDashLines, 1);
    // The number at the start of "12.5xyz" is kept and the letters after it are dropped.
    EXPECT_DOUBLE_EQ(PdfImportOptions.ConfirmedDashLimit, 12.5);
    {
        // -5 is kept as 0.
        platform::headless::ScriptedUser user;
        user.OnDialog("IMPORT_PDF").Type(2790, "-5").Press(platform::ui::IDOK);
        ASSERT_TRUE(DispatchCommand(window_, PdfImportOptionsCommand));
    }
    EXPECT_EQ(ApplicationDefaults.PdfRasterMaxDpi, 0);
    // Set directly, without the dialog, so PdfPointScale does not follow here. The scale of 300 /
    // 72 found after the restart must therefore be worked out while reading.
    ApplicationDefaults.PdfRasterMaxDpi = 300;

    // The restart: the defaults written at exit and read at the next start.
    ApplicationDefaults.DefaultsFilePath = work_ / "Defaults.ini";
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    // Wipes the settings in memory, so what is found afterwards can come only from the file or the
    // start values.
    ApplicationDefaults = {};
    ASSERT_EQ(OpenDefaultsForRead({}, work_ / "Defaults.ini"), 0);
    (void)ReadDefaultsFile({});
    EXPECT_EQ(ApplicationDefaults.PdfRasterMaxDpi, 300);
    EXPECT_NEAR(ApplicationDefaults.PdfPointScale, 300 / 72.0, 1e-12);
    EXPECT_EQ(ApplicationDefaults.PdfMakeBeziers, 1);
    EXPECT_EQ(ApplicationDefaults.PdfMakeArcs, 0);
    EXPECT_EQ(ApplicationDefaults.PdfMakeCircles, 0);
    EXPECT_EQ(ApplicationDefaults.PdfColorRasterAs, 19);

    // A hand-edited file out of range comes back within it.
    std::string text = morvanta::test::ReadFileText(work_ / "Defaults.ini");
    // The colour choice 19 followed by the 300 dpi picks out the right line, since 300 alone might
    // also stand elsewhere in the file.
    const size_t at = text.find("\n19\r\n300\r\n");
    ASSERT_NE(at, std::string::npos);
    // The match starts with a line feed, then 19 and its line end, so the three digits of 300
    // begin at offset 5.
    text.replace(at + 5, 3, "99999");
    morvanta::test::WriteFileText(work_ / "Defaults.ini", text);
    ApplicationDefaults = {};
    ASSERT_EQ(OpenDefaultsForRead({}, work_ / "Defaults.ini"), 0);
    (void)ReadDefaultsFile({});
    EXPECT_EQ(ApplicationDefaults.PdfRasterMaxDpi, 2400);
}

TEST_F(PdfImportCommandsTest, HostileFilesLeaveTheDocumentsAsTheyWere) {
    OpenPatternRaster(33, 21, 8, work_ / "former.bmp");
    // Taken once before the loop: the same raster has to come through all four failures in a row,
    // not just one.
    const std::vector<RgbTriple> before = RasterColours();
    const std::string whole = TwoPagePdf();
    // No PDF at all, a file cut after 40 bytes, a sound file with no pages and one marked as
    // encrypted.
    const std::string cases[] = {
        "not a PDF",
        whole.substr(0, 40),
        pdf_test::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
        pdf_test::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /Encrypt 9 0 R >>"}, "/Encrypt << /Filter /Standard >>"),
    };
    Shell.CommandFileRunning = 1;
    BatchOptions.PdfLoadVectors = 1;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::string path = work_ / ("bad" + std::to_string(i) + ".pdf");
        morvanta::test::WriteFileText(path, cases[i]);
        EXPECT_NE(OpenAsDrawing(path), 0);
        EXPECT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(RasterColours(), before);
        EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "former.bmp");
        // A drawing file under the page's name would mean that the import had begun to write
        // before it failed.
        EXPECT_FALSE(std::filesystem::exists(work_ / ("bad" + std::to_string(i) + "[page1 of 1].dxf")));
    }
}

// A page drawn as another program draws it: a dashed line in 6-point strokes with 6-point gaps
// and a line whose arrowhead is two strokes of its own.
std::string DashAndArrowPdf() {
    std::string content = "1 w";
    // The strokes start at 10, 22 and so on up to 178, which makes 15, with the last one ending at
    // 184.
    for (int x = 10; x < 190; x += 12)
        content += " " + std::to_string(x) + " 30 m " + std::to_string(x + 6) + " 30 l S";
    // The shaft runs from 20 to 180, and both head strokes start at its end and go back 8 points,
    // 4 up and 4 down.
    content += " 20 70 m 180 70 l S 180 70 m 172 74 l S 180 70 m 172 66 l S";
    return pdf_test::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        pdf_test::Stream("", content),
    });
}

TEST_F(PdfImportCommandsTest, TheImportSettingsMakeDashAndArrowLinesOfStrokes) {
    const std::string path = work_ / "strokes.pdf";
    morvanta::test::WriteFileText(path, DashAndArrowPdf());
    Shell.CommandFileRunning = 1;
    BatchOptions.PdfLoadVectors = 1;
    // Off (their start values): every stroke stays a line of its own.
    ASSERT_EQ(OpenAsDrawing(path), 0) << Messages();
    // The 15 short strokes, then the shaft and the two strokes of its head.
    EXPECT_EQ(VectorStatistics.Line, 15 + 3);
    EXPECT_EQ(VectorStatistics.DashLine, 0);
    EXPECT_EQ(VectorStatistics.ArrowLine, 0);
    ASSERT_EQ(CloseVectorDocument(window_), DocumentOk);

    PdfImportOptions.MakeDashLines = 1;
    PdfImportOptions.MakeArrowLines = 1;
    VectorEdit.DashLimit = 2.0; // the editor's own limit is not the import's, and stays
    ASSERT_EQ(OpenAsDrawing(path), 0) << Messages();
    (void)Entities();
    EXPECT_EQ(VectorStatistics.DashLine, 1);
    EXPECT_EQ(VectorStatistics.ArrowLine, 1);
    // Nothing is left over: the 15 strokes became one dashed line, and the shaft with its head
    // became one arrow line.
    EXPECT_EQ(VectorStatistics.Line, 0);
    EXPECT_DOUBLE_EQ(VectorEdit.DashLimit, 2.0);
    ASSERT_EQ(CloseVectorDocument(window_), DocumentOk);

    // A dash limit below the strokes' length finds no dashes.
    PdfImportOptions.ConfirmedDashLimit = 4.0;
    // With arrows off, the other three strokes stay lines as well. The 6-point strokes exceed the
    // limit of 4, so the count is back at 18.
    PdfImportOptions.MakeArrowLines = 0;
    ASSERT_EQ(OpenAsDrawing(path), 0) << Messages();
    (void)Entities();
    EXPECT_EQ(VectorStatistics.DashLine, 0);
    EXPECT_EQ(VectorStatistics.Line, 15 + 3);
}

TEST_F(PdfImportCommandsTest, AFileWithoutPagesSaysSoInThePdfInformationNotice) {
    const std::string path = work_ / "empty.pdf";
    morvanta::test::WriteFileText(path, pdf_test::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                              "<< /Type /Pages /Kids [] /Count 0 >>"}));
    // No command file is running in this test, so the import shows its notice as a dialog.
    platform::headless::ScriptedUser user;
    user.OnDialog("PDF_NO_IMAGE")
        .Inspect([](platform::ui::WindowHandle d) {
            EXPECT_EQ(platform::ui::GetDlgItemText(d, 1009), "Morvantav9 found no pages");
        })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(OpenAsDrawing(path), -8);
    EXPECT_TRUE(user.Problems().empty());
    // The notice is the one dialog opened; with no pages to choose from, the page chooser does not
    // come up.
    EXPECT_EQ(user.OpenedDialogs(), std::vector<std::string>{"PDF_NO_IMAGE"});
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_FALSE(std::filesystem::exists(work_ / "empty[page1 of 1].dxf"));
}

TEST_F(PdfImportCommandsTest, TheExportColourChoiceSurvivesARestartThroughDefaultsIni) {
    RegisterPdfLoadCommands();
    // The program's own wiring of the defaults file, put back as it was at the end.
    struct KeepHooks {
        // The hooks are copied when the object is made, so it has to stand before
        // InstallSettingsHooks. The destructor puts them back even when an ASSERT leaves the test
        // early.
        SettingsShellHooks kept = SettingsHooks();
        ~KeepHooks() { SettingsHooks() = kept; }
    } keepHooks;
    InstallSettingsHooks();
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("EXPORT_PDF").Click(2786).Press(platform::ui::IDOK);
        ASSERT_TRUE(DispatchCommand(window_, PdfExportOptionsCommand));
        EXPECT_TRUE(user.Problems().empty());
    }
    EXPECT_EQ(PdfExportSettings.SaveTypeColors, 1);
    ApplicationDefaults.DefaultsFilePath = work_ / "Defaults.ini";
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    // Both structures are reset, so the 1 checked below has to come out of the file.
    PdfExportSettings = {};
    ApplicationDefaults = {};
    ASSERT_EQ(OpenDefaultsForRead({}, work_ / "Defaults.ini"), 0);
    (void)ReadDefaultsFile({});
    EXPECT_EQ(PdfExportSettings.SaveTypeColors, 1);

    // Back to each vector's own colour, and a hand-edited 7 on that line reads as that choice.
    PdfExportSettings.SaveTypeColors = 0;
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    std::vector<std::string> lines;
    {
        std::istringstream in(morvanta::test::ReadFileText(work_ / "Defaults.ini"));
        // getline splits at the line feed and keeps the carriage return, which is why the values
        // compared below end in \r. Joining the lines with a line feed later restores the file's
        // line ends.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 122u);
    // Makes sure that index 121, the 122nd line, really is the colour choice before it is changed.
    // A setting added above it in the file would move it and fail here.
    EXPECT_EQ(lines[121], "0\r");
    lines[121] = "7\r";
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    morvanta::test::WriteFileText(work_ / "Defaults.ini", text);
    // Set to the other choice first, so the 0 below cannot be a leftover.
    PdfExportSettings.SaveTypeColors = 1;
    ASSERT_EQ(OpenDefaultsForRead({}, work_ / "Defaults.ini"), 0);
    (void)ReadDefaultsFile({});
    EXPECT_EQ(PdfExportSettings.SaveTypeColors, 0);
}

// ----- File > PDF > Save As -----

namespace ui = platform::ui;

// The same text as PdfLoadTest::Messages, as a free function because the save fixture does not
// derive from that class.
std::string SaveMessages() {
    std::string text;
    for (const auto& m : ui::MessageBoxLog()) text += m.caption + ": " + m.text + "\n";
    return text;
}

// A rendered page in grey, 0 black .. 255 white.
struct RenderedPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    // Row by row from the top without a range check, so callers keep to the page size.
    int At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The darkest pixel of a small box around (x, y).
    int DarkestNear(int x, int y, int reach = 2) const {
        int darkest = 255;
        for (int j = std::max(0, y - reach); j <= std::min(height - 1, y + reach); ++j)
            for (int i = std::max(0, x - reach); i <= std::min(width - 1, x + reach); ++i)
                darkest = std::min(darkest, At(i, j));
        return darkest;
    }
};

// Runs the save command with a scripted save dialog and looks at the finished file through outside
// tools.
class PdfSaveCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFileCommands();
        Shell.WindowTitleStem = "Morvanta";
        // The save dialog as the user sees it: what it was asked, and the name chosen.
        ui::CommonDialogBackend backend;
        backend.save = [this](ui::FileDialogRequest& request) {
            // The request is copied before the answer goes in, so asked_ keeps the name the dialog
            // offered and not the one chosen. A cancelled dialog is recorded too.
            asked_.push_back(request);
            if (!choice_) return false;
            request.fileName = *choice_;
            return true;
        };
        ui::SetCommonDialogBackend(backend);
    }
    void TearDown() override {
        // The save lambda points at this fixture, so the headless backend is installed again
        // before the fixture goes.
        platform::headless::InstallHeadlessBackend();
        DocumentFixture::TearDown();
    }

    int Run(int id) {
        // Starts at 1 because the tests expect 0 or a negative result; a handler that set nothing
        // would fail both.
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    // A white 1-bit scan of 120 x 80 at 72 dpi with a black 16 x 16 block at its top left.
    void OpenScan(const std::string& name) {
        OpenPatternRaster(120, 80, 1, work_ / name);
        for (int y = 0; y < 80; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            std::fill(row, row + WorkingRaster.RasterRowBytes, uint8_t(0xFF));
            // Two bytes are 16 pixels, and with the first 16 rows they make the block.
            if (y < 16) row[0] = row[1] = 0;
        }
        // At 72 dpi a pixel is a point, so the page rendered at 72 dpi measures 120 by 80 again
        // and pixel positions can be used unchanged.
        std::fill(std::begin(WorkingRaster.RasterDpi), std::end(WorkingRaster.RasterDpi), 72);
    }

    // One horizontal line across the lower half of the page.
    void OpenLineDrawing(const std::string& name) {
        // The record goes to the end of an emptied work file and is flushed before the drawing is
        // declared open. The line runs from x 20 to 100 at y 60, counted from the top as in the
        // raster.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(1, 20.0, 60.0, 100.0, 60.0, 1), 0);
        FlushVectorWorkFile();
        SetVectorDocumentName(name);
        VectorFile.VectorTypeTag = platform::system::FileExtension(name);
        Shell.VectorOpen = 1;
    }

    // qpdf finds the file sound and pdftoppm renders its one page at 72 dpi.
    std::optional<RenderedPage> CheckAndRender(const std::string& pdf) {
        // Without the tools there is no page to look at, and the callers skip the rest of their
        // checks. The checks before this call still count.
        if (!morvanta::test::HaveTool("qpdf") || !morvanta::test::HaveTool("pdftoppm")) return std::nullopt;
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool({"qpdf", "--check", pdf}, &out), 0) << out;
        // Emptied so that the page count is not read from the output of the check.
        out.clear();
        EXPECT_EQ(morvanta::test::RunTool({"qpdf", "--show-npages", pdf}, &out), 0);
        EXPECT_EQ(std::atoi(out.c_str()), 1);
        const std::string prefix = work_ / "render";
        // The -gray and -singlefile options give one grey image named after the prefix with the
        // ending pgm.
        EXPECT_EQ(morvanta::test::RunTool({"pdftoppm", "-r", "72", "-gray", "-singlefile", pdf, prefix}), 0);
        const std::vector<unsigned char> pgm = morvanta::test::ReadFileBytes(prefix + ".pgm");
        RenderedPage g;
        int maxValue = 0, used = 0;
        // sscanf does not count %n, so three values is a full header. One blank byte follows it:
        // for "P5", "120 80" and "255" on lines of their own, used is 13 and the pixels start at
        // 14. The size is checked against that before the pixels are copied.
        if (pgm.size() < 20 ||
            std::sscanf(reinterpret_cast<const char*>(pgm.data()), "P5 %d %d %d%n", &g.width, &g.height, &maxValue,
                        &used) != 3 ||
            pgm.size() < size_t(used + 1) + size_t(g.width) * size_t(g.height)) {
            ADD_FAILURE() << "pdftoppm gave no page";
            return std::nullopt;
        }
        g.pixels.assign(pgm.begin() + used + 1, pgm.begin() + used + 1 + g.width * g.height);
        return g;
    }

    std::optional<std::string> choice_;
    std::vector<ui::FileDialogRequest> asked_;
};

TEST_F(PdfSaveCommands, TheScanAndItsDrawingBecomeOnePageUnderTheOfferedName) {
    OpenScan("plan.tif");
    OpenLineDrawing("plan.dxf");
    // A choice other than PDF, so that a change made by this save would show.
    FileDialogs.ExportFormatIndex = 2;
    const std::string pdf = work_ / "plan.pdf";
    choice_ = pdf;
    EXPECT_EQ(Run(PdfSaveAsCommand), 0) << SaveMessages();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, "Save As PDF Page");
    EXPECT_EQ(asked_[0].filterIndex, int(kVectorSavePdf));
    EXPECT_EQ(asked_[0].defaultExtension, "pdf");
    // The drawing carries the scan's name: the dialog offers the scan's PDF.
    EXPECT_EQ(asked_[0].fileName, "plan.pdf");
    EXPECT_EQ(FileDialogs.RasterPdfSave, 0);
    EXPECT_EQ(FileDialogs.ExportFormatIndex, 2) << "the vector Save As keeps its DXF choice";
    EXPECT_EQ(Status.MessageText, "PDF file saved");
    EXPECT_EQ(FileCommands.PdfIncludeRaster, 1);
    EXPECT_EQ(FileCommands.PdfIncludeVectors, 1);
    // The drawing now goes by the name of the PDF, which is why the second part sets a new name
    // first.
    EXPECT_EQ(VectorFile.VectorFileName, pdf);
    const auto page = CheckAndRender(pdf);
    if (!page) GTEST_SKIP() << "qpdf or pdftoppm is missing (tools/setup.sh installs them)";
    EXPECT_EQ(page->width, 120);
    EXPECT_EQ(page->height, 80);
    // (8, 8) is the middle of the block and (30, 8) lies beside it. The limits of 60 and 200 leave
    // room for smoothing.
    EXPECT_LT(page->At(8, 8), 60) << "the scan's block";
    EXPECT_GT(page->At(30, 8), 200);
    EXPECT_LT(page->DarkestNear(60, 60), 128) << "the drawing's line over the scan";
    EXPECT_GT(page->At(60, 30), 200);
    EXPECT_GT(page->At(110, 60), 200) << "beyond the line's end";

    // A drawing under another name: no name is offered.
    asked_.clear();
    SetVectorDocumentName("other.dxf");
    choice_ = work_ / "other.pdf";
    EXPECT_EQ(Run(PdfSaveAsCommand), 0);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].fileName, "");
    EXPECT_TRUE(std::filesystem::exists(work_ / "other.pdf"));
}

TEST_F(PdfSaveCommands, AScanWithoutEntitiesIsWrittenByTheRasterSaveAs) {
    OpenScan("scan.tif");
    const std::string pdf = work_ / "scan.pdf";
    // First with no drawing at all, then with an open drawing that has no entities; both have to
    // take the raster route.
    for (const bool emptyDrawing : {false, true}) {
        SCOPED_TRACE(emptyDrawing);
        if (emptyDrawing) OpenDrawing("scan.dxf", 0);
        asked_.clear();
        // Removes the PDF of the round before, so the page checked is the one just written.
        std::filesystem::remove(pdf);
        choice_ = pdf;
        EXPECT_EQ(Run(PdfSaveAsCommand), 0) << SaveMessages();
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].title, "Save As Raster File");
        EXPECT_EQ(asked_[0].filterIndex, int(kRasterSavePdf));
        EXPECT_EQ(RasterDocumentNames.RasterSaveType, int(kRasterSavePdf));
        EXPECT_EQ(Status.MessageText, "Raster file saved");
        const auto page = CheckAndRender(pdf);
        if (!page) GTEST_SKIP() << "qpdf or pdftoppm is missing (tools/setup.sh installs them)";
        EXPECT_LT(page->At(8, 8), 60);
        // The place where the line drawing of the other tests has its line; here it stays white.
        EXPECT_GT(page->At(60, 60), 200);
    }
}

TEST_F(PdfSaveCommands, ADrawingAloneIsAPageOfItsLines) {
    OpenLineDrawing("lines.dxf");
    const std::string pdf = work_ / "lines.pdf";
    choice_ = pdf;
    EXPECT_EQ(Run(PdfSaveAsCommand), 0) << SaveMessages();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, "Save As PDF Page");
    EXPECT_EQ(asked_[0].fileName, "") << "no raster to take the name from";
    const auto page = CheckAndRender(pdf);
    if (!page) GTEST_SKIP() << "qpdf or pdftoppm is missing (tools/setup.sh installs them)";
    EXPECT_LT(page->DarkestNear(60, 60), 128);
    EXPECT_GT(page->At(60, 30), 200);
}

TEST_F(PdfSaveCommands, NothingOpenOrACancelledDialogWritesNothing) {
    // With neither a raster nor a drawing open, the command fails before it asks for a name.
    EXPECT_LT(Run(PdfSaveAsCommand), 0);
    EXPECT_TRUE(Logged("No File currently opened"));
    EXPECT_TRUE(Logged("PDF file error"));
    EXPECT_TRUE(asked_.empty());

    OpenScan("plan.tif");
    OpenLineDrawing("plan.dxf");
    choice_.reset();
    ui::ClearMessageBoxLog();
    EXPECT_LT(Run(PdfSaveAsCommand), 0);
    EXPECT_EQ(asked_.size(), 1u);
    // The cancelled save leaves the drawing its name, where a finished one would have replaced it
    // with the PDF's.
    EXPECT_EQ(VectorFile.VectorFileName, "plan.dxf");
    EXPECT_EQ(FileDialogs.RasterPdfSave, 0);
    EXPECT_NE(Status.MessageText, "PDF file saved");
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
    // The whole folder is searched, so a PDF written under an unexpected name would be found as
    // well.
    for (const auto& entry : std::filesystem::directory_iterator(work_.Path()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
}

} // namespace
