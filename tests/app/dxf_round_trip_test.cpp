// A drawing another program wrote, opened and saved again by the built program, keeps its
// coordinates: with no raster open and over a raster, whatever extents its header gives or lacks.
// The files are made here with ezdxf and read back with it.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

namespace {

// CAD's colour 7 is black on white paper: a drawing in colour 7 saved as SVG, PDF, WMF or EMF is
// drawn black when each file's own reader takes it, and a DXF written back in true colour says 7
// with no true colour beside it (white was written, and the other types drew white on white).
TEST(DxfColourSeven, DrawnBlackOnWhiteAndWrittenBackAsSeven) {
    if (!EzdxfReadsDrawings() || !HaveTool("pdftoppm") || !HaveTool("convert") || !HaveTool("wmf2svg") ||
        !HaveTool("emf2svg-conv"))
        GTEST_SKIP() << "ezdxf, poppler, ImageMagick, libwmf or libemf2svg is not installed";
    TempDir dir;
    const char* const make = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.layers.add('INK', color=7)
msp = doc.modelspace()
msp.add_line((0, 0), (200, 0), dxfattribs={'color': 7})
msp.add_line((0, 0), (0, 150), dxfattribs={'layer': 'INK'})
msp.add_circle((100, 75), 40, dxfattribs={'color': 7})
msp.add_line((200, 0), (200, 150), dxfattribs={'color': 1})
doc.saveas(sys.argv[1] + '/seven.dxf')
msp.add_text('SEVEN', height=12, dxfattribs={'color': 7, 'insert': (20, 120)})
doc.saveas(sys.argv[1] + '/seven_text.dxf')
)";
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", make, dir.Path().string()}, &said), 0) << said;
    // R14 in true colour.
    std::string script = "DXFDWGEXPORTSETTINGS\n2\n0\n1\n0\n0\n16\n0\n1\n0\n0\n7\n0\nLOADVECTOR\n" +
                         (dir / "seven.dxf") + "\n";
    for (const char* type : {"svg", "pdf", "wmf", "emf"})
        script += "SAVEASVECTOR\n" + (dir / (std::string("out.") + type)) + "\n";
    script += "LOADVECTOR\n" + (dir / "seven_text.dxf") + "\nSAVEASVECTOR\n" + (dir / "out.dxf") + "\nEXIT\n";
    WriteFileText(dir / "run.cmd", script);
    ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                       MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                       dir / "run.cmd"},
                      &said),
              0)
        << said;

    // The stroke colours as each reader understood them: the metafiles through libwmf and
    // libemf2svg, the SVG as written.
    const std::string d = dir.Path().string() + "/";
    ASSERT_EQ(RunTool({"wmf2svg", "-o", d + "wmf.svg", d + "out.wmf"}, &said), 0) << said;
    ASSERT_EQ(RunTool({"emf2svg-conv", "-i", d + "out.emf", "-o", d + "emf.svg"}, &said), 0) << said;
    const char* const strokes = R"(
import re, sys
names = {'black': '#000000', 'red': '#ff0000', 'white': '#ffffff'}
found = re.findall(r'stroke(?:="|:\s*)(#?\w+)', open(sys.argv[1]).read())
print(' '.join(sorted(set(names.get(c.lower(), c.lower()) for c in found if c.lower() != 'none'))))
)";
    for (const char* svg : {"out.svg", "wmf.svg", "emf.svg"}) {
        std::string colours;
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", strokes, d + svg}, &colours), 0) << colours;
        EXPECT_EQ(colours, "#000000 #ff0000\n") << svg;
    }
    // The PDF through poppler, without smoothing so that each line's pixels keep its colour: with
    // the red taken out, something black is left.
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-aaVector", "no", "-png", "-singlefile", d + "out.pdf", d + "pdf"}),
              0);
    std::string darkest, reds;
    ASSERT_EQ(RunTool({"convert", d + "pdf.png", "-background", "white", "-flatten", "-fuzz", "25%", "-fill", "white",
                       "-opaque", "red", "-colorspace", "gray", "-format", "%[fx:minima]", "info:"},
                      &darkest),
              0)
        << darkest;
    EXPECT_LT(std::atof(darkest.c_str()), 0.2) << "nothing black on the page";
    ASSERT_EQ(RunTool({"convert", d + "pdf.png", "-background", "white", "-flatten", "-fuzz", "25%", "-fill", "black",
                       "+opaque", "red", "-format", "%[fx:maxima]", "info:"},
                      &reds),
              0)
        << reds;
    EXPECT_EQ(std::atof(reds.c_str()), 1.0) << "the red line is not on the page";

    const char* const colours = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    c = e.dxf.color
    if c in (0, 256):
        c = doc.layers.get(e.dxf.layer).color
    out.append('%s %d%s' % (e.dxftype(), c, ' rgb' if e.dxf.hasattr('true_color') else ''))
print(', '.join(sorted(out)))
)";
    std::string written;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", colours, dir / "out.dxf"}, &written), 0) << written;
    EXPECT_EQ(written, "CIRCLE 7, LINE 1 rgb, LINE 7, LINE 7, TEXT 7\n");
}

} // namespace

namespace {

// A solid HATCH with holes (a square and a round one) keeps them as holes in every drawing type:
// each file's own reader, rendering onto a cyan ground, shows the ground through them, and the
// filled areas compare with a solid square's as the holes make them (84% and 80%). Painted white,
// or filled by a reader that fills by winding, they were not holes.
TEST(DxfSolidHatch, HolesStayHolesInEveryWriter) {
    if (!EzdxfReadsDrawings() || !HaveTool("rsvg-convert") || !HaveTool("pdftocairo") || !HaveTool("convert") ||
        !HaveTool("wmf2svg") || !HaveTool("emf2svg-conv"))
        GTEST_SKIP() << "ezdxf, librsvg, poppler, ImageMagick, libwmf or libemf2svg is not installed";
    TempDir dir;
    const char* const make = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
msp = doc.modelspace()
h = msp.add_hatch(color=5)
h.paths.add_polyline_path([(0, 0), (100, 0), (100, 100), (0, 100)], is_closed=True, flags=1)
h.paths.add_polyline_path([(30, 30), (70, 30), (70, 70), (30, 70)], is_closed=True, flags=16)
h = msp.add_hatch(color=1)
h.paths.add_polyline_path([(150, 0), (250, 0), (250, 100), (150, 100)], is_closed=True, flags=1)
h.paths.add_edge_path(flags=16).add_arc((200, 50), 25, 0, 360)
h = msp.add_hatch(color=2)
h.paths.add_polyline_path([(300, 0), (400, 0), (400, 100), (300, 100)], is_closed=True, flags=1)
doc.saveas(sys.argv[1])
)";
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", make, dir / "holes.dxf"}, &said), 0) << said;
    std::string script = "DXFDWGEXPORTSETTINGS\n2\n0\n1\n0\n0\n16\n0\n1\n0\n0\n7\n0\nLOADVECTOR\n" +
                         (dir / "holes.dxf") + "\n";
    for (const char* type : {"svg", "pdf", "wmf", "emf", "dxf"})
        script += "SAVEASVECTOR\n" + (dir / (std::string("out.") + type)) + "\n";
    WriteFileText(dir / "run.cmd", script + "EXIT\n");
    ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                       MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                       dir / "run.cmd"},
                      &said),
              0)
        << said;

    const std::string d = dir.Path().string() + "/";
    struct Render {
        const char* type;
        std::vector<std::vector<std::string>> steps; // the last one makes <type>.png
    };
    const Render renders[] = {
        {"svg", {{"rsvg-convert", "-w", "1200", "-o", d + "svg.png", d + "out.svg"}}},
        {"pdf", {{"pdftocairo", "-png", "-transp", "-scale-to", "1200", "-singlefile", d + "out.pdf", d + "pdf"}}},
        {"wmf", {{"wmf2svg", "-o", d + "wmf.svg", d + "out.wmf"}, {"rsvg-convert", "-w", "1200", "-o", d + "wmf.png", d + "wmf.svg"}}},
        {"emf",
         {{"emf2svg-conv", "-i", d + "out.emf", "-o", d + "emf.svg"},
          {"rsvg-convert", "-w", "1200", "-o", d + "emf.png", d + "emf.svg"}}},
    };
    // Pixels of a colour, on the cyan ground.
    auto count = [&](const std::string& png, const char* colour) {
        std::string out;
        if (RunTool({"convert", png, "-background", "cyan", "-flatten", "-fuzz", "25%", "-fill", "black", "+opaque",
                     colour, "-fill", "white", "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:mean*w*h]",
                     "info:"},
                    &out) != 0)
            return -1.0;
        return std::atof(out.c_str());
    };
    for (const Render& r : renders) {
        SCOPED_TRACE(r.type);
        bool rendered = true;
        for (const auto& step : r.steps) {
            std::string log;
            const int status = RunTool(step, &log);
            EXPECT_EQ(status, 0) << log;
            rendered = rendered && status == 0;
        }
        if (!rendered) continue;
        const std::string png = d + r.type + ".png";
        const double solid = count(png, "yellow");
        ASSERT_GT(solid, 1000.0) << "the solid square is not drawn";
        EXPECT_NEAR(count(png, "blue") / solid, 0.84, 0.05) << "the square hole is filled";
        EXPECT_NEAR(count(png, "red") / solid, 1 - 0.19635, 0.05) << "the round hole is filled";
        EXPECT_LT(count(png, "white"), 1.0) << "a hole is painted white";
    }

    // The DXF written back keeps each hatch's rings as its boundary paths.
    std::string paths;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "import sys, ezdxf\n"
                       "print(sorted((e.dxf.color, len(e.paths)) for e in ezdxf.readfile(sys.argv[1]).modelspace()"
                       " if e.dxftype() == 'HATCH'))",
                       dir / "out.dxf"},
                      &paths),
              0)
        << paths;
    EXPECT_EQ(paths, "[(1, 2), (2, 1), (5, 2)]\n");
}

} // namespace

namespace {

// A SPLINE given by fit points alone is the curve through them, as ezdxf (and the CAD programs it
// follows) make it: with end tangents of the file's or estimated ones, planar or not. Read and
// written back, the curve stays within 0.01 of ezdxf's both ways (its chords' sag) (the polyline through the fit
// points was 4 units off on a spline 40 wide).
TEST(DxfFitSplines, AreTheCurveThroughTheirFitPoints) {
    if (!EzdxfReadsDrawings()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir dir;
    const char* const make = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
msp = doc.modelspace()
wave = [(10, 10), (20, 22), (30, 5), (40, 18), (50, 10)]
msp.add_spline(fit_points=wave)
s = msp.add_spline(fit_points=[(x, y + 30) for x, y in wave])
s.dxf.start_tangent, s.dxf.end_tangent = (0, 1, 0), (1, -1, 0)
s = msp.add_spline(fit_points=[(x + 60, y) for x, y in wave])
s.dxf.flags = 8
msp.add_spline(fit_points=[(70, 40), (80, 70), (120, 60)])
msp.add_spline(fit_points=[(130, 10), (140, 30), (150, 10), (160, 30), (170, 10), (180, 30), (190, 12)])
doc.saveas(sys.argv[1])
)";
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", make, dir / "fit.dxf"}, &said), 0) << said;
    WriteFileText(dir / "run.cmd", "DXFDWGEXPORTSETTINGS\n2\n0\n1\n0\n0\n16\n0\n0\n0\n0\n7\n0\nLOADVECTOR\n" +
                                       (dir / "fit.dxf") + "\nSAVEASVECTOR\n" + (dir / "back.dxf") + "\nEXIT\n");
    ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                       MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                       dir / "run.cmd"},
                      &said),
              0)
        << said;
    const char* const compare = R"(
import sys, ezdxf
from ezdxf.math import Vec3
def curves(path):
    out = []
    for e in ezdxf.readfile(path).modelspace():
        if e.dxftype() == 'SPLINE':
            out.append([Vec3(p) for p in e.construction_tool().approximate(1000)])
        elif e.dxftype() == 'LWPOLYLINE':
            out.append([Vec3(p[0], p[1]) for p in e.get_points()])
    return out
def distance(p, polylines):
    best = 1e99
    for poly in polylines:
        for a, b in zip(poly, poly[1:]):
            ab = b - a
            t = 0 if ab.magnitude == 0 else max(0, min(1, (p - a).dot(ab) / ab.magnitude_square))
            best = min(best, (a + ab * t - p).magnitude)
    return best
a, b = curves(sys.argv[1]), curves(sys.argv[2])
print(len(a), len(b), '%.4f' % max(max(distance(p, b) for c in a for p in c[::25]), max(distance(p, a) for c in b for p in c[::40])))
)";
    std::string verdict;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", compare, dir / "fit.dxf", dir / "back.dxf"}, &verdict), 0) << verdict;
    int before = 0, after = 0;
    double worst = 1e9;
    ASSERT_EQ(std::sscanf(verdict.c_str(), "%d %d %lf", &before, &after, &worst), 3) << verdict;
    EXPECT_EQ(after, before);
    EXPECT_LT(worst, 0.01);
}

} // namespace

namespace {

// The attribute values of inserted blocks (a title block's fields, a tag on each symbol) are texts
// of the drawing where CAD shows them; an invisible one is not shown, and the definitions inside
// the block are not drawn.
TEST(DxfAttributes, InsertedBlocksShowTheirAttributeValues) {
    if (!EzdxfReadsDrawings()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir dir;
    const char* const make = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
pump = doc.blocks.new('PUMP')
pump.add_circle((0, 0), 5)
pump.add_attdef('TAG', (6, 0), dxfattribs={'height': 2.5})
pump.add_attdef('SECRET', (6, -4), dxfattribs={'height': 2.5})
msp = doc.modelspace()
msp.add_line((0, 0), (150, 90))
for k, (x, y) in enumerate([(30, 40), (110, 60)]):
    ref = msp.add_blockref('PUMP', (x, y))
    ref.add_auto_attribs({'TAG': 'P-%d' % (k + 1), 'SECRET': 'hidden'})
    ref.get_attrib('SECRET').is_invisible = True
doc.saveas(sys.argv[1])
)";
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", make, dir / "pumps.dxf"}, &said), 0) << said;
    WriteFileText(dir / "run.cmd",
                  "LOADVECTOR\n" + (dir / "pumps.dxf") + "\nSAVEASVECTOR\n" + (dir / "back.dxf") + "\nEXIT\n");
    ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                       MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                       dir / "run.cmd"},
                      &said),
              0)
        << said;
    std::string texts;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "import sys, ezdxf\n"
                       "msp = ezdxf.readfile(sys.argv[1]).modelspace()\n"
                       "print(sorted('%s %.0f %.0f' % (t.dxf.text, t.dxf.insert.x, t.dxf.insert.y)"
                       " for t in msp.query('TEXT MTEXT')))",
                       dir / "back.dxf"},
                      &texts),
              0)
        << texts;
    EXPECT_EQ(texts, "['P-1 36 40', 'P-2 116 60']\n");
}

} // namespace

namespace {

// Curved shapes go into HPGL drawn with a pen; hp2xx plots each 2:1 as it is drawn. An ellipse
// (a closed chain of cubic pieces once read) in CAD's colour 7: the chain was left out in silence,
// and colour 7 took pen 0, which draws nothing. A solid HATCH bounded by one closed spline (a
// filled chain once read) was left out in silence too: HPGL fills nothing, its outline is drawn.
TEST(DxfToHpgl, CurvedShapesArePlotted) {
    if (!EzdxfReadsDrawings() || !HaveTool("hp2xx") || !HaveTool("convert"))
        GTEST_SKIP() << "ezdxf, hp2xx or ImageMagick is not installed";
    const std::pair<const char*, const char*> shapes[] = {
        {"ellipse", "doc.modelspace().add_ellipse((100, 80), major_axis=(60, 0), ratio=0.5)\n"},
        {"filled lens",
         "path = doc.modelspace().add_hatch(color=3).paths.add_edge_path()\n"
         "path.add_spline(control_points=[(40, 50), (40, 90), (160, 90), (160, 50), (160, 10), (40, 10), (40, 50)],"
         " knot_values=[0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2], degree=3)\n"},
    };
    for (const auto& [name, add] : shapes) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string said;
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                           std::string("import sys, ezdxf\ndoc = ezdxf.new('R2010')\n") + add +
                               "doc.saveas(sys.argv[1])\n",
                           dir / "shape.dxf"},
                          &said),
                  0)
            << said;
        WriteFileText(dir / "run.cmd",
                      "LOADVECTOR\n" + (dir / "shape.dxf") + "\nSAVEASVECTOR\n" + (dir / "shape.hpgl") + "\nEXIT\n");
        ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                           MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                           dir / "work", dir / "run.cmd"},
                          &said),
                  0)
            << said;
        ASSERT_EQ(RunTool({"hp2xx", "-q", "-m", "png", "-f", dir / "shape.png", dir / "shape.hpgl"}, &said), 0)
            << said;
        std::string size;
        ASSERT_EQ(RunTool({"convert", dir / "shape.png", "-trim", "-format", "%w %h", "info:"}, &size), 0) << size;
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
        ASSERT_GT(height, 20) << "nothing was plotted";
        EXPECT_NEAR(double(width) / height, 2.0, 0.2);
    }
}

} // namespace

namespace {

// A drawing's layer names come back where one name stood for one colour (a record keeps its
// colour, not its layer); layers sharing a colour, and layer 0, come back as the colour's layer.
// Every layer an entity names is in the table, in both dialects, and the names do not stay on for
// the next drawing.
TEST(DxfLayerNames, KeptWhereOneNameStandsForOneColour) {
    if (!EzdxfReadsDrawings()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir dir;
    const char* const make = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
for name, colour in (('WALLS', 3), ('Doors', 5), ('A', 1), ('B', 1)):
    doc.layers.add(name, color=colour)
msp = doc.modelspace()
msp.add_line((10, 10), (80, 10), dxfattribs={'layer': 'WALLS'})
msp.add_circle((40, 40), 9, dxfattribs={'layer': 'Doors'})
msp.add_line((10, 20), (80, 20), dxfattribs={'layer': 'A'})
msp.add_line((10, 30), (80, 30), dxfattribs={'layer': 'B'})
msp.add_line((10, 50), (80, 60))
msp.add_text('Door 1', height=3, dxfattribs={'layer': 'Doors', 'insert': (30, 70)})
doc.saveas(sys.argv[1] + '/layers.dxf')
doc = ezdxf.new('R2010')
doc.modelspace().add_line((10, 10), (80, 10), dxfattribs={'color': 3})
doc.saveas(sys.argv[1] + '/plain.dxf')
)";
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", make, dir.Path().string()}, &said), 0) << said;
    const char* const layersOf = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
used = sorted('%s %s' % (e.dxftype(), e.dxf.layer) for e in doc.modelspace())
missing = sorted(set(e.dxf.layer for e in doc.modelspace()) - set(l.dxf.name for l in doc.layers))
print(', '.join(used), '| missing:', ' '.join(missing))
)";
    for (const char* version : {"2", "1"}) {
        SCOPED_TRACE(std::string("DXF version ") + version);
        const std::string saved = dir / (std::string("named") + version + ".dxf");
        const std::string next = dir / (std::string("next") + version + ".dxf");
        WriteFileText(dir / "run.cmd", std::string("DXFDWGEXPORTSETTINGS\n") + version +
                                           "\n0\n1\n0\n0\n16\n0\n1\n0\n0\n7\n0\nLOADVECTOR\n" + (dir / "layers.dxf") +
                                           "\nDXFVERSION\n" + version + "\nSAVEASVECTOR\n" + saved + "\nLOADVECTOR\n" +
                                           (dir / "plain.dxf") + "\nSAVEASVECTOR\n" + next + "\nEXIT\n");
        ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                           MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                           dir / "work", dir / "run.cmd"},
                          &said),
                  0)
            << said;
        std::string layers;
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", layersOf, saved}, &layers), 0) << layers;
        EXPECT_EQ(layers, "CIRCLE Doors, LINE Layer1, LINE Layer1, LINE Layer7, LINE WALLS, TEXT Doors | missing: \n");
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", layersOf, next}, &layers), 0) << layers;
        EXPECT_EQ(layers, "LINE Layer3 | missing: \n");
    }
}

} // namespace

namespace {

// A drawing's text styles come back by name, with their font files, in both dialects and over a
// second load and save; texts on the default style stay on STANDARD, every style a text names is
// in the table, and the names do not stay on for the next drawing. Before, every text came back
// as STANDARD.
TEST(DxfTextStyles, KeptByNameWithTheirFontFiles) {
    if (!EzdxfReadsDrawings()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir dir;
    const char* const make = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.styles.add('NOTES', font='romans.shx')
doc.styles.add('Title', font='arial.ttf')
msp = doc.modelspace()
msp.add_line((0, 0), (100, 80))
msp.add_text('Note one', height=3, dxfattribs={'style': 'NOTES', 'insert': (10, 10)})
msp.add_text('Note two', height=3, dxfattribs={'style': 'NOTES', 'insert': (10, 20)})
msp.add_text('Big title', height=6, dxfattribs={'style': 'Title', 'insert': (10, 40)})
msp.add_text('Plain', height=4, dxfattribs={'insert': (10, 60)})
doc.saveas(sys.argv[1] + '/styles.dxf')
doc = ezdxf.new('R2010')
doc.modelspace().add_text('Other', height=4, dxfattribs={'insert': (10, 10)})
doc.saveas(sys.argv[1] + '/plain.dxf')
)";
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", make, dir.Path().string()}, &said), 0) << said;
    const char* const stylesOf = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
texts = doc.modelspace().query('TEXT')
print(sorted('%s:%s:%.2f' % (t.dxf.text, t.dxf.style, t.dxf.height) for t in texts))
print(sorted('%s:%s' % (s.dxf.name, s.dxf.font) for s in doc.styles if s.dxf.name != 'STANDARD'))
print('missing:', sorted(set(t.dxf.style.upper() for t in texts) - set(s.dxf.name.upper() for s in doc.styles)))
)";
    const std::string expected = "['Big title:Title:6.00', 'Note one:NOTES:3.00', 'Note two:NOTES:3.00', "
                                 "'Plain:STANDARD:4.00']\n['NOTES:romans.shx', 'Title:arial.ttf']\nmissing: []\n";
    for (const char* version : {"2", "1"}) {
        SCOPED_TRACE(std::string("DXF version ") + version);
        const std::string once = dir / (std::string("once") + version + ".dxf");
        const std::string twice = dir / (std::string("twice") + version + ".dxf");
        const std::string next = dir / (std::string("next") + version + ".dxf");
        WriteFileText(dir / "run.cmd", std::string("DXFVERSION\n") + version + "\nLOADVECTOR\n" + (dir / "styles.dxf") +
                                           "\nSAVEASVECTOR\n" + once + "\nLOADVECTOR\n" + once + "\nSAVEASVECTOR\n" +
                                           twice + "\nLOADVECTOR\n" + (dir / "plain.dxf") + "\nSAVEASVECTOR\n" + next +
                                           "\nEXIT\n");
        ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                           MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir",
                           dir / "work", dir / "run.cmd"},
                          &said),
                  0)
            << said;
        for (const std::string& file : {once, twice}) {
            std::string styles;
            ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", stylesOf, file}, &styles), 0) << styles;
            EXPECT_EQ(styles, expected) << file;
        }
        std::string styles;
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", stylesOf, next}, &styles), 0) << styles;
        EXPECT_EQ(styles, "['Other:STANDARD:4.00']\n[]\nmissing: []\n");
    }
}

} // namespace
