// A drawing another program wrote, opened and saved again by the built program, keeps its
// coordinates: with no raster open and over a raster, whatever extents its header gives or lacks.
// The files are made here with ezdxf and read back with it.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

bool EzdxfReadsDrawings() { return RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0; }

// Writes the foreign drawings: what ezdxf writes by default (extents it never computed, limits of
// an A3 sheet), the same with the extents variables removed, one away from the origin, and a file
// of ENTITIES alone.
const char* const kMakeForeignDrawings = R"(
import sys, ezdxf
folder = sys.argv[1]
def sheet(name, shift=(0, 0), keep_extents=True):
    doc = ezdxf.new('R2010')
    msp = doc.modelspace()
    dx, dy = shift
    msp.add_line((dx + 0, dy + 0), (dx + 100, dy + 100))
    msp.add_line((dx + 10.25, dy + 50.5), (dx + 60.75, dy + 5.125))
    msp.add_circle((dx + 50, dy + 20), 10)
    msp.add_arc((dx + 80, dy + 30), 12.5, 15, 160)
    if not keep_extents:
        for var in ('$EXTMIN', '$EXTMAX', '$LIMMIN', '$LIMMAX'):
            if var in doc.header:
                del doc.header[var]
    doc.saveas(folder + '/' + name)
sheet('ezdxf.dxf')
sheet('no_extents.dxf', keep_extents=False)
sheet('away.dxf', shift=(140, 75))
# Blocks: one that nothing inserts (as templates carry them), one inserted twice.
doc = ezdxf.new('R2010')
spare = doc.blocks.new('SPARE')
for k in range(3):
    spare.add_line((0, k), (40, k + 5))
bolt = doc.blocks.new('BOLT', base_point=(5, 5))
bolt.add_circle((5, 5), 4)
bolt.add_line((0, 5), (10, 5))
msp = doc.modelspace()
msp.add_line((0, 0), (150, 90))
msp.add_blockref('BOLT', (30, 40))
msp.add_blockref('BOLT', (120, 60))
doc.saveas(folder + '/blocks.dxf')
# Colours by layer: entities that give none, or 256, take their layer's.
doc = ezdxf.new('R2010')
doc.layers.add('WALLS', color=3)
doc.layers.add('Doors', color=5)
msp = doc.modelspace()
msp.add_line((0, 0), (80, 0), dxfattribs={'layer': 'WALLS'})
msp.add_line((0, 0), (0, 60), dxfattribs={'layer': 'WALLS', 'color': 256})
msp.add_line((80, 0), (80, 60), dxfattribs={'layer': 'WALLS', 'color': 1})
msp.add_circle((40, 30), 9, dxfattribs={'layer': 'Doors'})
doc.saveas(folder + '/layers.dxf')
# The version after the extents in the header, as some writers order it.
with open(folder + '/late_version.dxf', 'w') as f:
    f.write('  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n100\n 20\n100\n'
            '  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n'
            '  0\nLINE\n  5\n2A\n100\nAcDbEntity\n  8\n0\n100\nAcDbLine\n 10\n0\n 20\n0\n 11\n100\n 21\n100\n'
            '  0\nENDSEC\n  0\nEOF\n')
with open(folder + '/two_lines.dxf', 'w') as f:
    f.write('  0\nSECTION\n  2\nENTITIES\n'
            '  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n100\n 21\n100\n'
            '  0\nLINE\n  8\n0\n 10\n10.25\n 20\n50.5\n 11\n60.75\n 21\n5.125\n'
            '  0\nENDSEC\n  0\nEOF\n')
)";

// Compares the LINE, CIRCLE and ARC entities of two files: "OK" when both hold the same entities
// within the tolerance, in the same colours (an entity's own, else its layer's), else what differs.
const char* const kCompareDrawings = R"(
import sys, ezdxf
def flat(entities):
    for e in entities:
        if e.dxftype() == 'INSERT':
            yield from flat(e.virtual_entities())
        else:
            yield e
def shapes(path):
    out = []
    doc = ezdxf.readfile(path)
    def colour(e):
        c = e.dxf.color
        if c in (0, 256):
            c = doc.layers.get(e.dxf.layer).color if e.dxf.layer in doc.layers else 7
        return abs(c)
    for e in flat(doc.modelspace()):
        t = e.dxftype()
        colours.setdefault(path, []).append(colour(e))
        if t == 'LINE':
            ends = sorted([(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)])
            out.append(('LINE', ends[0][0], ends[0][1], ends[1][0], ends[1][1]))
        elif t in ('CIRCLE', 'ARC'):
            out.append(('ROUND', e.dxf.center.x, e.dxf.center.y, e.dxf.radius, 0.0))
        else:
            out.append((t, 0.0, 0.0, 0.0, 0.0))
    return sorted(out)
colours = {}
a, b = shapes(sys.argv[1]), shapes(sys.argv[2])
if sorted(colours[sys.argv[1]]) != sorted(colours[sys.argv[2]]):
    print('colours differ:', sorted(colours[sys.argv[1]]), sorted(colours[sys.argv[2]])); sys.exit(0)
tolerance = float(sys.argv[3])
if [s[0] for s in a] != [s[0] for s in b]:
    print('entities differ:', [s[0] for s in a], [s[0] for s in b]); sys.exit(0)
worst = max((abs(p - q) for s, t in zip(a, b) for p, q in zip(s[1:], t[1:])), default=0.0)
print('OK' if worst <= tolerance else 'moved by %g: %s -> %s' % (worst, a, b))
)";

TEST(DxfRoundTrip, ForeignDrawingsKeepTheirCoordinatesWhenOpenedAndSaved) {
    if (!EzdxfReadsDrawings()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir dir;
    std::string output;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kMakeForeignDrawings, dir.Path().string()}, &output), 0) << output;
    const bool haveConvert = HaveTool("convert") && HaveTool("identify");
    if (haveConvert) {
        ASSERT_EQ(RunTool({"convert", "-size", "600x500", "xc:white", "-monochrome", dir / "sheet.png"}), 0);
    }
    for (const char* drawing :
         {"ezdxf.dxf", "no_extents.dxf", "away.dxf", "two_lines.dxf", "blocks.dxf", "layers.dxf", "late_version.dxf"}) {
        for (const bool overRaster : {false, true}) {
            if (overRaster && !haveConvert) continue;
            SCOPED_TRACE(std::string(drawing) + (overRaster ? ", over a raster" : ", no raster"));
            const std::string saved = dir / (std::string(overRaster ? "r_" : "v_") + drawing);
            // The drawing's black goes back as CAD's colour 7, as a file with no colours of its own
            // (layer 0, no table) means it.
            std::string script = "DXFDWGEXPORTSETTINGS\n2\n1\n0\n0\n0\n16\n0\n0\n0\n0\n7\n0\n";
            if (overRaster) script += "LOADRASTER\n" + (dir / "sheet.png") + "\n";
            script += "LOADVECTOR\n" + (dir / drawing) + "\nSAVEASVECTOR\n" + saved + "\nEXIT\n";
            WriteFileText(dir / "run.cmd", script);
            std::string said;
            EXPECT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                               MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                               dir / "work", dir / "run.cmd"},
                              &said),
                      0)
                << said;
            ASSERT_TRUE(fs::exists(saved)) << said;
            // 1e-6 of the drawing's size (about 200 units).
            std::string verdict;
            ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kCompareDrawings, dir / drawing, saved, "2e-4"}, &verdict), 0)
                << verdict;
            EXPECT_EQ(verdict, "OK\n");
        }
    }
    // The dialect is the header's $ACADVER wherever it stands: the drawing goes back as R14, not
    // in the oldest dialect.
    // The STANDARD style names its font file as it is, without a leading blank.
    std::string font;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "import sys, ezdxf; print(repr(ezdxf.readfile(sys.argv[1]).styles.get('STANDARD').dxf.font))",
                       dir / "v_late_version.dxf"},
                      &font),
              0)
        << font;
    EXPECT_EQ(font, "'txt'\n");
    const std::string saved = morvanta::test::ReadFileText(dir / "v_late_version.dxf");
    const size_t at = saved.find("$ACADVER");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(saved.substr(saved.find("AC", at + 8), 6), "AC1014");
}

} // namespace

namespace {

// A drawing saved as PDF with no raster open gets a page that holds it, not a Letter page that cuts
// it off: pdfinfo gives the page, pdftoppm shows the far line on it.
TEST(DrawingPdf, AVectorOnlyPdfPageHoldsTheDrawing) {
    if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm") || !HaveTool("convert") || !HaveTool("qpdf"))
        GTEST_SKIP() << "poppler-utils, qpdf or ImageMagick is not installed";
    TempDir dir;
    WriteFileText(dir / "wide.dxf",
                  "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n1000\n 20\n700\n"
                  "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                  "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1000\n 21\n700\n"
                  "  0\nLINE\n  8\n0\n 10\n900\n 20\n50\n 11\n980\n 21\n650\n  0\nENDSEC\n  0\nEOF\n");
    WriteFileText(dir / "run.cmd", "LOADVECTOR\n" + (dir / "wide.dxf") + "\nSAVEVECTORPDF\nEXIT\n");
    std::string said;
    ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                       MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                       dir / "run.cmd"},
                      &said),
              0)
        << said;
    const std::string pdf = dir / "wide.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << said;
    std::string check;
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}, &check), 0) << check;
    std::string info;
    ASSERT_EQ(RunTool({"pdfinfo", pdf}, &info), 0) << info;
    double width = 0, height = 0;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height), 2) << info;
    EXPECT_GE(width, 1000.0);
    EXPECT_GE(height, 700.0);
    EXPECT_LT(width, 1100.0);
    EXPECT_LT(height, 800.0);
    // The line from (900, 50) to (980, 650) lies on the page: the strip round it is not blank.
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-gray", "-png", "-singlefile", pdf, dir / "page"}), 0);
    std::string mean;
    ASSERT_EQ(RunTool({"convert", dir / "page.png", "-crop", "100x700+890+0", "-format", "%[fx:mean]", "info:"},
                      &mean),
              0)
        << mean;
    EXPECT_LT(std::atof(mean.c_str()), 0.999) << "the far line is not on the page";
}

} // namespace

namespace {

// Notices that say how a drawing was loaded are no failures: a command file that loads such a
// drawing and saves it ends with status 0, and the drawing is saved whole.
TEST(DrawingNotices, ANoticeOfHowADrawingLoadedDoesNotFailTheRun) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* file;
        std::string text;
    };
    const Case cases[] = {
        // Extents past the limit at 1016 dpi: the reader rescales and says so.
        {"an HPGL drawing rescaled", "wide.hpgl", "IN;SP1;PU0,0;PD90000,0,90000,40000,0,40000,0,0;PU;SP0;\n"},
        // An image linked to a raster that is not there: the drawing loads in the image's box.
        {"a DXF whose image link is missing", "linked.dxf",
         "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$EXTMAX\n 10\n50\n 20\n50\n  0\nENDSEC\n"
         "  0\nSECTION\n  2\nENTITIES\n"
         "  0\nIMAGE\n  5\n2A\n100\nAcDbEntity\n  8\nRaster\n100\nAcDbRasterImage\n 90\n0\n 10\n0.0\n 20\n0.0\n"
         " 11\n0.5\n 21\n0.0\n 12\n0.0\n 22\n0.5\n 13\n200\n 23\n150\n340\n2B\n"
         "  0\nLINE\n  8\n0\n 10\n10\n 20\n10\n 11\n20\n 21\n10\n  0\nENDSEC\n"
         "  0\nSECTION\n  2\nOBJECTS\n  0\nIMAGEDEF\n  5\n2B\n100\nAcDbRasterImageDef\n 90\n0\n  1\n" +
             (dir.Path() / "gone" / "scan.tif").string() + "\n 10\n200\n 20\n150\n  0\nENDSEC\n  0\nEOF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileText(dir / c.file, c.text);
        const std::string saved = dir / (std::string(c.file) + ".out.dxf");
        WriteFileText(dir / "run.cmd", "LOADVECTOR\n" + (dir / c.file) + "\nSAVEASVECTOR\n" + saved + "\nEXIT\n");
        std::string said;
        EXPECT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                           MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                           dir / "work", dir / "run.cmd"},
                          &said),
                  0)
            << said;
        ASSERT_TRUE(fs::exists(saved)) << said;
        EXPECT_NE(morvanta::test::ReadFileText(saved).find("AcDbLine"), std::string::npos);
    }
}

} // namespace

namespace {

// "A layer per vector type" of DXFEXPORTSETTINGS puts each entity on its type's layer in both
// dialects, and every layer an entity names is in the file's layer table.
TEST(DxfTypeLayers, EveryEntityOnItsTypesLayerAndEveryLayerInTheTable) {
    if (!EzdxfReadsDrawings()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir dir;
    WriteFileText(dir / "plain.dxf",
                  "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMAX\n 10\n200\n 20\n200\n  0\nENDSEC\n"
                  "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 62\n1\n 10\n0\n 20\n0\n 11\n100\n 21\n100\n"
                  "  0\nCIRCLE\n  8\n0\n 62\n3\n 10\n50\n 20\n20\n 40\n10\n  0\nENDSEC\n  0\nEOF\n");
    const char* const layersOf = R"(
import sys, ezdxf
ezdxf.readfile(sys.argv[1])
lines = [l.strip() for l in open(sys.argv[1], errors='replace').read().splitlines()]
pairs = list(zip(lines[0::2], lines[1::2]))
table, used, section, inLayer = set(), [], None, False
for i, (code, value) in enumerate(pairs):
    if code == '2' and i > 0 and pairs[i - 1] == ('0', 'SECTION'):
        section = value
    if section == 'TABLES' and code == '0':
        inLayer = value == 'LAYER'
    if section == 'TABLES' and inLayer and code == '2':
        table.add(value)
    if section == 'ENTITIES' and code == '0' and value in ('LINE', 'CIRCLE'):
        used.append(value)
    if section == 'ENTITIES' and code == '8':
        used.append(value)
print(' '.join(used), '| missing:', ' '.join(sorted(set(used[1::2]) - table)))
)";
    for (const char* version : {"2", "1"}) {
        SCOPED_TRACE(std::string("DXF version ") + version);
        const std::string saved = dir / (std::string("typed") + version + ".dxf");
        WriteFileText(dir / "run.cmd", std::string("DXFDWGEXPORTSETTINGS\n") + version +
                                           "\n0\n0\n0\n0\n16\n0\n0\n1\n0\n7\n0\nLOADVECTOR\n" + (dir / "plain.dxf") +
                                           "\nDXFVERSION\n" + version + "\nSAVEASVECTOR\n" + saved + "\nEXIT\n");
        std::string said;
        EXPECT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                           MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                           dir / "work", dir / "run.cmd"},
                          &said),
                  0)
            << said;
        std::string layers;
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", layersOf, saved}, &layers), 0) << layers;
        EXPECT_EQ(layers, "LINE Line CIRCLE Circle | missing: \n");
    }
}

} // namespace
