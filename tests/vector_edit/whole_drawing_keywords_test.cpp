// ROTATEVECTOR, SCALEVECTOR and CHANGEVECTORCOLORSTORASTERCOLORS in a command file, with the
// drawing written as DXF before and after and read back by ezdxf.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/undo/undo_files.h"
#include "resources/dialog_template.h"
#include "shell/app/command_table.h"
#include "shell/automation/command_file.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/whole_drawing_commands.h"
#include "tests/vector_edit/vector_edit_fixture.h"
#include "vector_formats/state.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// One interpreter start for every file: ezdxf's import is the slow part.
const char* kReader = "import sys, ezdxf\n"
                      "for path in sys.argv[1:]:\n"
                      "  doc = ezdxf.readfile(path)\n"
                      "  print('FILE', path)\n"
                      "  print('ERRORS', len(doc.audit().errors))\n"
                      "  for e in doc.modelspace():\n"
                      "    t = e.dxftype()\n"
                      "    tc = e.dxf.get('true_color', -1)\n"
                      "    if t == 'LINE':\n"
                      "      print('LINE %.6f %.6f %.6f %.6f %d %d' % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x,"
                      " e.dxf.end.y, e.dxf.color, tc))\n"
                      "    elif t == 'CIRCLE':\n"
                      "      print('CIRCLE %.6f %.6f %.6f %d %d' % (e.dxf.center.x, e.dxf.center.y, e.dxf.radius,"
                      " e.dxf.color, tc))\n";

// One printed line of the Python reader. The first word is the type and decides how many numbers
// follow.
struct Entity {
    std::string type;
    std::vector<double> v; // LINE: x1 y1 x2 y2; CIRCLE: cx cy r
    // The DXF colour index, then the true colour as 0xRRGGBB, or -1 when the entity carries none.
    int colour = 0, trueColour = -1;
};

// A test puts records in the drawing, runs one script holding edits and Save fragments, then hands
// the saved names to Read.
class WholeDrawingKeywordsTest : public VectorEditTest {
  protected:
    void SetUp() override {
        VectorEditTest::SetUp();
        // The check comes after the base SetUp, because TearDown still runs for a skipped test and
        // needs that set-up done.
        if (morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) != 0)
            GTEST_SKIP() << "ezdxf is not installed";
        ClearCommandHandlers();
        RegisterFileVectorCommands();
        RegisterWholeDrawingCommands();
        // The tests append records directly and no command opens a drawing, so the flag is set by
        // hand.
        Shell.VectorOpen = 1;
        Shell.ProgramDirectory = Shell.WorkDirectory;
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before Python runs it.
        std::ofstream(dir.Path() / "read.py") << kReader;
    }
    void TearDown() override {
        ClearCommandHandlers();
        VectorEditTest::TearDown();
    }
    int Run(const std::string& text) {
        const std::string path = (dir.Path() / "script.cmd").string();
        morvanta::test::WriteFileText(path, text);
        return RunCommandFile(path);
    }
    // The entities of each file, in the order of the names.
    std::vector<std::vector<Entity>> Read(const std::vector<std::string>& names) {
        std::vector<std::string> argv = {"/usr/bin/python3", (dir.Path() / "read.py").string()};
        for (const std::string& name : names)
            argv.push_back((dir.Path() / name).string());
        std::string output;
        // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal
        // form.
        EXPECT_EQ(morvanta::test::RunTool(argv, &output), 0) << output;
        std::istringstream in(output);
        std::string line;
        std::vector<std::vector<Entity>> out;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            Entity e;
            l >> e.type;
            if (e.type == "FILE") {
                // Lists match names by position, so the printed path is not compared.
                out.emplace_back();
                continue;
            }
            if (e.type == "ERRORS") {
                // Starting at -1 makes a line with no count fail the check instead of passing as 0
                // errors.
                int errors = -1;
                l >> errors;
                EXPECT_EQ(errors, 0) << line;
                continue;
            }
            // Drops anything printed before the first FILE line, when there is no list to add to.
            if (out.empty()) continue;
            e.v.resize(e.type == "LINE" ? 4 : 3);
            for (double& d : e.v)
                l >> d;
            l >> e.colour >> e.trueColour;
            out.back().push_back(e);
        }
        // If Python failed early, the missing files become empty lists, so callers can index by
        // name position and fail on their size checks.
        out.resize(names.size());
        return out;
    }
    // The R14 dialect, which every DXF reader reads.
    std::string Save(const std::string& name) {
        // Each command and each argument takes its own line. The closing newline lets fragments be
        // joined with further commands.
        return "DXFVERSION\n2\nSAVEASVECTOR\n" + (dir.Path() / name).string() + "\n";
    }
};

// For LINE entities only: a CIRCLE holds three values, so v[3] would be out of range.
double Length(const Entity& e) {
    return std::hypot(e.v[2] - e.v[0], e.v[3] - e.v[1]);
}

TEST_F(WholeDrawingKeywordsTest, RotateAndScaleKeywordsChangeTheWrittenDrawing) {
    Append(kVectorLine, 100, 100, 200, 100);
    Append(kVectorLine, 300, 100, 300, 140);
    Append(kVectorCircle, 400, 400, 440, 440);
    // One script saves after each step, so each file can be compared with the one before.
    // Completion is expected even with the factor -2, so a refused scale must not stop the save
    // after it.
    ASSERT_EQ(Run(Save("before.dxf") + "ROTATEVECTOR\n90\n" + Save("turned.dxf") + "SCALEVECTOR\n2\n3\n" +
                  Save("scaled.dxf") + "SCALEVECTOR\n-2\n2\n" + Save("refused.dxf")),
              CommandFileCompleted)
        << morvanta::test::MessageBoxText();
    const std::vector<std::vector<Entity>> files = Read({"before.dxf", "turned.dxf", "scaled.dxf", "refused.dxf"});
    const std::vector<Entity>&before = files[0], &turned = files[1], &scaled = files[2], &refused = files[3];
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(turned.size(), 3u);
    ASSERT_EQ(scaled.size(), 3u);
    EXPECT_EQ(VectorEdit.RotationAngle, 90.0);
    // Turned: lengths and radius kept, each line at right angles to where it was.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(Length(turned[i]), Length(before[i]), 1e-6);
        // The dot product over both lengths is the cosine of the angle between them, 0 at a right
        // angle. A quarter turn either way passes.
        const double dot = (before[i].v[2] - before[i].v[0]) * (turned[i].v[2] - turned[i].v[0]) +
                           (before[i].v[3] - before[i].v[1]) * (turned[i].v[3] - turned[i].v[1]);
        EXPECT_NEAR(dot / (Length(before[i]) * Length(turned[i])), 0.0, 1e-6) << i;
    }
    EXPECT_NEAR(turned[2].v[2], before[2].v[2], 1e-6);
    // The first line now runs along y and the second along x in the image: scaled by 3 and 2.
    EXPECT_NEAR(Length(scaled[0]), 3 * Length(turned[0]), 1e-6);
    EXPECT_NEAR(Length(scaled[1]), 2 * Length(turned[1]), 1e-6);
    // With unequal factors the circle stays a circle and its radius follows the 3, so 20 becomes
    // 60.
    EXPECT_NEAR(scaled[2].v[2], 3 * turned[2].v[2], 1e-6);
    // A factor that is not positive changes nothing.
    ASSERT_EQ(refused.size(), 3u);
    // The reader prints six decimals, so this tolerance demands identical printed values.
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < refused[i].v.size(); ++k)
            EXPECT_NEAR(refused[i].v[k], scaled[i].v[k], 1e-9);
}

TEST_F(WholeDrawingKeywordsTest, ColoursKeywordTakesTheRasterColourUnderEachLine) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, 200, 100, 8, 0), 0);
    Shell.RasterOpen = 1;
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    for (auto& c : table)
        c = {255, 255, 255, 0};
    // Entries run blue, green, red, reserved, so entry 1 is red and entry 2 is blue.
    table[0] = {0, 0, 0, 0};
    table[1] = {0, 0, 255, 0};
    table[2] = {255, 0, 0, 0};
    // Two bands five rows deep, 18 to 22 and 58 to 62, centred on the lines at y 20 and 60. The
    // rest is white, so a line sampled on the wrong row, such as 79 in a flipped image, gets
    // neither colour.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            (void)PutRasterPixel(x, y, y >= 18 && y <= 22 ? 1 : (y >= 58 && y <= 62 ? 2 : 255),
                                 WorkingRaster.RasterBits);
    Append(kVectorLine, 20, 20, 180, 20);
    Append(kVectorLine, 20, 60, 180, 60);
    ASSERT_EQ(Run("CHANGEVECTORCOLORSTORASTERCOLORS\n" + Save("coloured.dxf")), CommandFileCompleted)
        << morvanta::test::MessageBoxText();
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].colorIndex, 1); EXPECT_EQ(r[0].red, 255);
    EXPECT_EQ(r[1].colorIndex, 2); EXPECT_EQ(r[1].blue, 255);
    // Copied by value, because the lists Read returns are gone after this statement.
    const std::vector<Entity> lines = Read({"coloured.dxf"})[0];
    ASSERT_EQ(lines.size(), 2u);
    // Red is colour 1 of the CAD palette, blue 5; a writer may add the true colour.
    EXPECT_TRUE(lines[0].colour == 1 || lines[0].trueColour == 0xFF0000) << lines[0].colour;
    EXPECT_TRUE(lines[1].colour == 5 || lines[1].trueColour == 0x0000FF) << lines[1].colour;
}

} // namespace
