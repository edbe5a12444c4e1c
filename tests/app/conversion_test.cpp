// The whole road as a user runs it: a command file loads the bundled scan, vectorizes it and saves
// the drawing in both DXF dialects; an independent reader must accept both files.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

// ezdxf is Debian's python3-ezdxf; the python3 first on PATH may be another installation without it.
bool HaveEzdxf() { return RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0; }

// "<dxf version> <audit errors> <LINE count> <other entity count>" of a file, as ezdxf reads it.
std::string EzdxfSummary(const std::string& path) {
    std::string out;
    RunTool({"/usr/bin/python3", "-c",
             "import sys\n"
             "from ezdxf import recover\n"
             "doc, auditor = recover.readfile(sys.argv[1])\n"
             "msp = list(doc.modelspace())\n"
             "lines = [e for e in msp if e.dxftype() == 'LINE']\n"
             "print(len(auditor.errors), len(lines), len(msp) - len(lines))\n",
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
    std::istringstream pre(EzdxfSummary(dir / "pre.dxf")), r14(EzdxfSummary(dir / "r14.dxf"));
    int preErrors = -1, preLines = -1, preOther = -1, r14Errors = -1, r14Lines = -1, r14Other = -1;
    pre >> preErrors >> preLines >> preOther;
    r14 >> r14Errors >> r14Lines >> r14Other;
    EXPECT_EQ(preErrors, 0);
    EXPECT_EQ(r14Errors, 0);
    // The drawing has a border, a title block, a plate with a bore and more: well over a hundred lines,
    // and the same lines in both dialects.
    EXPECT_GT(r14Lines, 100);
    EXPECT_EQ(preLines, r14Lines);
    EXPECT_EQ(preOther, 0);
    EXPECT_EQ(r14Other, 0);
}
