// The whole road as a user runs it: a command file loads the bundled scan, vectorizes it and saves
// the drawing in both DXF dialects; an independent reader must accept both files.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sstream>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

// ezdxf is Debian's python3-ezdxf; the python3 first on PATH may be another installation without it.
bool HaveEzdxf() { return RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0; }

// "<audit errors> <LINE count> <CIRCLE count> <ARC count> <other entity count>" of a file, as ezdxf
// reads it.
std::string EzdxfSummary(const std::string& path) {
    std::string out;
    RunTool({"/usr/bin/python3", "-c",
             "import sys\n"
             "from ezdxf import recover\n"
             "doc, auditor = recover.readfile(sys.argv[1])\n"
             "msp = list(doc.modelspace())\n"
             "count = lambda t: len([e for e in msp if e.dxftype() == t])\n"
             "known = count('LINE') + count('CIRCLE') + count('ARC')\n"
             "print(len(auditor.errors), count('LINE'), count('CIRCLE'), count('ARC'), len(msp) - known)\n",
             path},
            &out);
    return out;
}

} // namespace

TEST(Conversion, SampleScanToBothDxfDialectsReadsBackCleanly) {
    TempDir dir;
    const std::string sample = (morvanta::test::SourceDir() / "samples" / "drawing.tif").string();
    ASSERT_TRUE(fs::exists(sample));
    const std::string script = dir / "convert.cmd";
    // Windows line ends, as command files often come.
    WriteFileText(script, "LOADRASTER\r\n" + sample + "\r\nRUNALL\r\nDXFVERSION\r\n1\r\nSAVEASVECTOR\r\n" +
                              (dir / "pre.dxf") + "\r\nDXFVERSION\r\n2\r\nSAVEASVECTOR\r\n" + (dir / "r14.dxf") +
                              "\r\nEXIT\r\n");
    int status = RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                          "ASAN_OPTIONS=detect_leaks=1", MorvantaProgram(), "--headless", "--program-dir",
                          dir / "program", "--work-dir", dir / "work", script});
    ASSERT_EQ(status, 0);
    ASSERT_GT(fs::file_size(dir / "pre.dxf"), 1000u);
    ASSERT_GT(fs::file_size(dir / "r14.dxf"), 1000u);
    if (!HaveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is not installed";
    struct Summary {
        int errors = -1, lines = -1, circles = -1, arcs = -1, other = -1;
    };
    auto summarise = [](const std::string& path) {
        std::istringstream in(EzdxfSummary(path));
        Summary s;
        in >> s.errors >> s.lines >> s.circles >> s.arcs >> s.other;
        return s;
    };
    const Summary pre = summarise(dir / "pre.dxf"), r14 = summarise(dir / "r14.dxf");
    EXPECT_EQ(pre.errors, 0);
    EXPECT_EQ(r14.errors, 0);
    // The drawing has a border, a title block, a plate with a bore and more: well over a hundred lines
    // with the scanner noise left in, the bore as one circle and the plate's rounded end as one arc,
    // the same entities in both dialects.
    EXPECT_GT(r14.lines, 100);
    EXPECT_EQ(pre.lines, r14.lines);
    EXPECT_EQ(r14.circles, 1);
    EXPECT_EQ(r14.arcs, 1);
    EXPECT_EQ(pre.circles, r14.circles);
    EXPECT_EQ(pre.arcs, r14.arcs);
    EXPECT_EQ(pre.other, 0);
    EXPECT_EQ(r14.other, 0);
}

// The other drawing types by their keywords, each named after the scan and read by a reader that
// is not ours: what a batch converting for a plotter, a CNC router or a web page relies on.
TEST(Conversion, SampleScanToEveryOtherDrawingTypeThroughItsKeyword) {
    TempDir dir;
    const fs::path sample = morvanta::test::SourceDir() / "samples" / "drawing.tif";
    ASSERT_TRUE(fs::exists(sample));
    fs::create_directories(dir / "scans");
    fs::copy_file(sample, dir / "scans/drawing.tif");
    const std::string script = dir / "convert.cmd";
    WriteFileText(script, "LOADRASTER\n" + (dir / "scans/drawing.tif") +
                              "\nRUNALL\nSAVEVECTORHPGL\nSAVEVECTORPLT\nSAVEVECTORSVG\nSAVEVECTORSVGZ\n"
                              "SAVEVECTORWMF\nSAVEVECTOREMF\nSAVEVECTORNC\nEXIT\n");
    const int status = RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                                "ASAN_OPTIONS=detect_leaks=1", MorvantaProgram(), "--headless", "--program-dir",
                                dir / "program", "--work-dir", dir / "work", script});
    ASSERT_EQ(status, 0);
    const fs::path base = dir / "scans/drawing";
    for (const char* extension : {".hpgl", ".plt", ".svg", ".svgz", ".wmf", ".emf", ".nc"}) {
        SCOPED_TRACE(extension);
        const fs::path file = fs::path(base.string() + extension);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_GT(fs::file_size(file), 200u);
    }
    struct Reader {
        std::vector<std::string> argv;
        const char* what;
    };
    const std::string out = dir / "out";
    const Reader readers[] = {
        {{"/usr/bin/rsvg-convert", "-o", out + ".svg.png", base.string() + ".svg"}, "rsvg-convert, SVG"},
        {{"/usr/bin/rsvg-convert", "-o", out + ".svgz.png", base.string() + ".svgz"}, "rsvg-convert, SVGZ"},
        {{"/usr/bin/hp2xx", "-q", "-m", "pbm", "-f", out + ".pbm", base.string() + ".hpgl"}, "hp2xx"},
        {{"/usr/bin/wmf2svg", "-o", out + ".wmf.svg", base.string() + ".wmf"}, "wmf2svg"},
        {{"/usr/bin/emf2svg-conv", "-i", base.string() + ".emf", "-o", out + ".emf.svg"}, "emf2svg-conv"},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        if (!fs::exists(r.argv[0])) continue;
        std::string output;
        EXPECT_EQ(RunTool(r.argv, &output), 0) << output;
    }
    // G-code a controller runs: a program between tape marks with cutting moves in it.
    std::ifstream gcode(base.string() + ".nc");
    const std::string text((std::istreambuf_iterator<char>(gcode)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("%", 0), 0u);
    EXPECT_NE(text.find(" G01 "), std::string::npos);
    EXPECT_NE(text.find("\n%"), std::string::npos);
}
