// A drawing named on the command line opens into the window whole: the view shows the canvas the
// read fitted to it, not the small view the window started with.
#include "tests/app/window_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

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

} // namespace
