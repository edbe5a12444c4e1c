// A drawing named on the command line opens into the window whole: the view shows the canvas the
// read fitted to it, not the small view the window started with. A PDF page read by File > PDF >
// Load shows behind the page chooser, before the user chooses it.
#include "tests/app/window_session.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

using morvanta::test::Pause;

namespace {

using morvanta::test::Pause;

class VectorOpenScenario : public morvanta::test::WindowSession {
  protected:
    // The share of dark pixels in a rectangle of a shot.
    static double InkShare(const std::string& shot, int x, int y, int w, int h) {
        std::string out;
        const std::string crop =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        morvanta::test::RunTool({"convert", shot, "-crop", crop, "+repage", "-colorspace", "Gray", "-threshold",
                                 "50%", "-format", "%[fx:1-mean]", "info:"},
                                &out);
        return std::atof(out.c_str());
    }
};

TEST_F(VectorOpenScenario, ADrawingNamedAtStartShowsWholeInTheView) {
    // A 1200 x 800 sheet whose only ink is a block of vertical lines around its middle.
    std::ostringstream dxf;
    dxf << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$EXTMIN\n 10\n0\n 20\n0\n"
           "  9\n$EXTMAX\n 10\n1200\n 20\n800\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (int x = 500; x <= 700; x += 10)
        dxf << "  0\nLINE\n  8\n0\n 10\n" << x << "\n 20\n300\n 11\n" << x << "\n 21\n500\n";
    dxf << "  0\nENDSEC\n  0\nEOF\n";
    const std::string path = temp_ / "plan.dxf";
    morvanta::test::WriteFileText(path, dxf.str());

    auto program = StartProgram(temp_ / "runtime", {"--work-dir", temp_ / "work", path}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    ASSERT_FALSE(WaitWindow("plan.dxf", 30).empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    const std::string shot = SettledShot("root", "vector_open_1_started_with_a_drawing");
    // The view lies below the menu bar and the two toolbars, above the status bar; fitted, the block
    // of lines stands in its left part (the sheet is wider than high).
    EXPECT_GT(InkShare(shot, 20, 100, 900, 600), 0.002) << "the view does not show the drawing";
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

TEST_F(VectorOpenScenario, AScannedPdfPageShowsBehindThePageChooser) {
    // Page 1 a 400 x 400 scan, black on its left half; page 2 a drawing.
    std::string scan;
    for (int row = 0; row < 400; ++row)
        scan += std::string(25, '\0') + std::string(25, '\xFF');
    const std::string pdf = pdf_test::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /Im1 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 7 0 R >>",
        pdf_test::Stream("", "q 200 0 0 200 0 0 cm /Im1 Do Q"),
        pdf_test::Stream("/Type /XObject /Subtype /Image /Width 400 /Height 400 /ColorSpace /DeviceGray /BitsPerComponent 1",
                         scan),
        pdf_test::Stream("", "1 w 10 10 180 80 re S"),
    });
    const std::string path = temp_ / "set.pdf";
    morvanta::test::WriteFileText(path, pdf);

    auto program = StartProgram(temp_ / "runtime", {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    ASSERT_TRUE(program->Started());
    ASSERT_FALSE(WaitWindow("^Morvantav9", 30).empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    // File > PDF > Load, the file's name typed into its dialog.
    std::string open;
    for (int attempt = 0; attempt < 4 && open.empty(); ++attempt) {
        Key("Escape", 300);
        for (const char* key : {"alt+f", "d", "l"})
            Key(key, 300 + attempt * 300);
        open = WaitWindow("^Open PDF File$", 6);
        if (open.empty()) Key("Escape", 300), Key("Escape", 300);
    }
    ASSERT_FALSE(open.empty()) << "File > PDF > Load did not open its dialog";
    Xdo({"windowfocus", "--sync", open});
    morvanta::test::Pause(600);
    Xdo({"type", "--delay", "5", path});
    morvanta::test::Pause(300);
    for (int i = 0; i < 3 && WindowShown("^Open PDF File$"); ++i)
        Key("Return", 700);
    const std::string chooser = WaitWindow("^PDF Page Select$", 60);
    ASSERT_FALSE(chooser.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    const std::string shot = SettledShot("root", "vector_open_2_scan_behind_the_page_chooser");
    // The page fills the view's height from its top left: the scan's black half left of the
    // dialog, its white half beside it.
    EXPECT_GT(InkShare(shot, 40, 120, 300, 200), 0.9) << "the chooser's preview does not show the scan";
    EXPECT_LT(InkShare(shot, 480, 120, 300, 200), 0.05);
    Xdo({"windowfocus", "--sync", chooser});
    Key("Escape", 500);
    ASSERT_TRUE(WaitGone("^PDF Page Select$"));
    Key("alt+F4", 300);
    program->WaitExit(10000);
}

} // namespace
