// The export options the defaults file keeps: taken in at start-up, written back at exit.
#include "shell_fixture.h"

#include "core/settings/defaults_file.h"
#include "raster_formats/state.h"
#include "resources/command_ids.h"
#include "vector_formats/state.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

class ExportDefaultsTest : public ShellTest {
  protected:
    // A new process: the window system and the records as a start finds them; the folders stay.
    void Restart() {
        const std::string programDir = Shell.ProgramDirectory, workDir = Shell.WorkDirectory;
        ResetAllState();
        ClearCommandHandlers();
        Interfaces() = {};
        Shell.ProgramDirectory = programDir;
        Shell.WorkDirectory = workDir;
    }
    std::string DefaultsLine(int number) const {
        std::istringstream in(morvanta::test::ReadFileText(program / "defaults.ini"));
        std::string line;
        for (int i = 0; i < number && std::getline(in, line); ++i) {
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
};

TEST_F(ExportDefaultsTest, ADialogChoiceSurvivesARestart) {
    WindowHandle window = StartMainWindow();
    EXPECT_EQ(DxfExportSettings.DefaultDxfDwgVersion, 2);
    user.OnDialog("EXPORT_DXF_DWG").Select(2671, 0).Click(2597).Type(2596, "24").Press(IDOK);
    ASSERT_TRUE(DispatchCommand(window, DxfDwgExportOptionsCommand));
    ASSERT_EQ(DxfExportSettings.DefaultDxfDwgVersion, 1);
    EXPECT_TRUE(CloseMainWindow(window));
    EXPECT_EQ(DefaultsLine(86), "1");  // DXF version
    EXPECT_EQ(DefaultsLine(75), "1");  // Bezier -> Arcs
    EXPECT_EQ(DefaultsLine(77), "24"); // segments

    Restart();
    StartMainWindow();
    EXPECT_EQ(DxfExportSettings.DefaultDxfDwgVersion, 1);
    EXPECT_EQ(VectorFile.VectorSaveType, 1);
    EXPECT_EQ(DxfExportSettings.BezierToArcs, 1);
    EXPECT_EQ(DxfExportSettings.BezierToSplines, 0);
    EXPECT_EQ(DxfExportSettings.BezierSegments, 24);
    EXPECT_TRUE(user.Problems().empty()) << user.Problems()[0];
}

TEST_F(ExportDefaultsTest, ScaleLinesReachTheExportScaleAtStartUp) {
    StartMainWindow();
    EXPECT_TRUE(CloseMainWindow(Shell.MainWindowHandle));
    // A drawing scale of 1:48 written by hand into the file is in force after the next start.
    std::string text = morvanta::test::ReadFileText(program / "defaults.ini");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), size_t(DefaultsLineCount));
    lines[80] = "48\r"; // ToDrawScale
    std::string changed;
    for (const std::string& line : lines)
        changed += line + "\n";
    morvanta::test::WriteFileText(program / "defaults.ini", changed);
    Restart();
    StartMainWindow();
    EXPECT_EQ(ExportScaleSettings.ToDrawScale, 48);
    EXPECT_EQ(ExportScaleSettings.ScalAdjustX, 48); // the factors were computed from it
}

} // namespace
