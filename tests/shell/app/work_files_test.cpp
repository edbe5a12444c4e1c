// What the documents leave behind them: the text store goes with the drawing, and raster loads
// keep the one recent-file list that the File menu shows and Defaults.ini keeps.
#include "shell_fixture.h"

#include "core/settings/defaults_file.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "resources/command_ids.h"
#include "shell/app/documents.h"
#include "tests/shell/shell_test_window.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace platform::ui;
namespace fs = std::filesystem;

namespace {

// Runs the real document code in a temporary work folder and checks what stays on disk, in the
// File menu and in the defaults file. The fixture starts the window, points the shell at that
// folder and offers helpers that make small rasters and read a text file as lines. One test closes
// a drawing and looks for leftovers, the other loads rasters and follows the recent list from
// memory to menu to file.
class WorkFiles : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        // Built from Shell.WorkDirectory, so it has to come after the work folder has been set.
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    }
    void TearDown() override {
        // The vector work file is closed before the base fixture takes down what it set up.
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }
    std::string WriteRaster(const std::string& name) {
        const std::string path = work / name;
        // EXPECT is used because the fatal ASSERT macros can only stand in a function that returns
        // void.
        EXPECT_EQ(morvanta::test::OpenPatternRasterDocument(16, 8, 1, path), 0);
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, name), 0);
        return path;
    }
    // Splits at line feeds and drops one carriage return from the end of a line, so files with
    // either line ending compare alike.
    static std::vector<std::string> Lines(const fs::path& path) {
        std::istringstream in(morvanta::test::ReadFileText(path));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1));
        return lines;
    }
    WindowHandle window_;
};

} // namespace

TEST_F(WorkFiles, ClosingTheDrawingRemovesItsTextStoreAndClosesTheStreamOnIt) {
    const std::string store = TextStorePath();
    ASSERT_EQ(store, Shell.WorkDirectory + "OCRTEMP.TXT");
    morvanta::test::WriteFileText(store, "AB");
    // The DXF reader leaves the shared stream open on the store.
    TextStrings.TextStoreFile.reset(std::fopen(store.c_str(), "a+b"));
    ASSERT_TRUE(TextStrings.TextStoreFile);
    // Makes a work file for the drawing, so the check after the close has something that must have
    // been removed.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 1;
    // This only names the drawing. No plan.dxf is written, so the search of the folder below must
    // not find one.
    SetVectorDocumentName(work / "plan.dxf");
    ASSERT_EQ(CloseVectorDocument(window_), DocumentOk);
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(TextStrings.TextStoreFile)
        << "a stream left on the deleted file would swallow the next texts";
    EXPECT_FALSE(fs::exists(VectorWorkFilePath()));
    // Nothing else in the work folder was touched, and no doubled path was made.
    for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(WorkFiles, RasterLoadsMoveTheirFileToTheTopOfTheOneRecentList) {
    const std::string a = WriteRaster("a.bmp");
    const std::string b = WriteRaster("b.bmp");
    const std::string c = WriteRaster("c.bmp");
    // Loading a, b, a gives the lists a, then b a, then a b. The repeated file moves up and must
    // not take a second slot, which is why the third entry stays empty.
    for (const std::string& path : {a, b, a})
        ASSERT_EQ(Interfaces().OpenRasterDocument(window_, path), 0) << path;
    // Held by reference, so the later checks see the list as it is after each further load.
    const auto& recent = ApplicationDefaults.RecentFileList;
    EXPECT_EQ(recent[0].FullPath, a);
    EXPECT_EQ(recent[1].FullPath, b);
    EXPECT_EQ(recent[2].FullPath, "");
    // The command number belongs to the slot and not to the file: whatever is on top has 352.
    EXPECT_EQ(recent[0].CommandId, 352);
    EXPECT_EQ(recent[1].CommandId, 353);
    MenuHandle file = GetSubMenu(GetMenu(window_), 0);
    EXPECT_EQ(GetMenuString(file, 352, MF_BYCOMMAND), "&1 a.bmp");
    EXPECT_EQ(GetMenuString(file, 353, MF_BYCOMMAND), "&2 b.bmp");
    // The error value means that the menu has no such item, so an empty slot must not leave a
    // blank entry.
    EXPECT_EQ(GetMenuState(file, RecentFile3Command, MF_BYCOMMAND), MenuStateError);

    // A command file's loads are not the user's recent files.
    Shell.CommandFileRunning = 1;
    ASSERT_EQ(Interfaces().OpenRasterDocument(window_, c), 0);
    Shell.CommandFileRunning = 0;
    EXPECT_EQ(recent[0].FullPath, a);

    // Defaults.ini keeps that list: lines 51 to 54.
    ApplicationDefaults.DefaultsFilePath = program / "defaults.ini";
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    WriteDefaultsFile();
    const auto lines = Lines(program / "defaults.ini");
    // Fatal on purpose: the checks below index up to lines[53].
    ASSERT_GE(lines.size(), 54u);
    EXPECT_EQ(lines[50], a);
    EXPECT_EQ(lines[51], b);
    // The last two slots are empty. If the command file's load had been recorded, a third .bmp
    // name would turn up here.
    for (size_t i = 52; i < 54; ++i)
        EXPECT_EQ(lines[i].find(".bmp"), std::string::npos) << lines[i];
}
