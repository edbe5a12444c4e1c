// The Type commands: one preset selected at a time, a preset chosen again keeps its settings, and
// the settings item's refusals.
#include "shell/commands/type_commands.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/message_box.h"
#include "shell/app/command_table.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "vectorize/scanline/scanline_tracking.h"
#include "vectorize/scanline/state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Sends the Type menu commands through the command table and checks the shared settings state and
// message box log they leave behind. SetUp points the program folder at a temporary directory with
// copies of three preset files, clears the handlers and registers the Type commands, so Run
// reaches them by id. The tests then read VectorizationType for the selected preset and
// VectorizationSettings for the values loaded from its file. TearDown clears the handlers again
// before the base class cleans up.
class TypeCommandsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.ProgramDirectory = dir.Path().string() + "/";
        // Presets other than these three have no copy here. The missing-file test relies on that
        // for its mechanical and site plan cases.
        for (const char* name : {"arch.set", "elec.set", "user.set"})
            std::filesystem::copy_file(morvanta::test::SourceDir() / "data" / name, dir.Path() / name);
        ClearCommandHandlers();
        RegisterTypeCommands();
    }
    void TearDown() override {
        ClearCommandHandlers();
        CleanStateTest::TearDown();
    }
    static int Run(int id) {
        // Starts at 1, a value no test expects, so a result that was never written cannot pass for
        // success (0) or refusal (below 0).
        int result = 1;
        EXPECT_TRUE(DispatchCommand({}, id, &result));
        return result;
    }
    // The flags are integers holding 0 or 1, so their sum is the number of selected presets: an
    // old flag left set beside the new one gives 2.
    static int SelectedCount() {
        const auto& t = VectorizationType;
        return t.Architectural + t.Electrical + t.Mechanical + t.CncProfile + t.SitePlan + t.ContourMap +
               t.Sketch + t.Outline + t.User + t.ScanLine + t.PicturePhoto + t.Measuring;
    }
    morvanta::test::TempDir dir;
};

} // namespace

TEST_F(TypeCommandsTest, ExactlyOnePresetIsSelectedAfterEachItem) {
    struct Case {
        int id;
        int VectorizationTypeFlags::*flag;
    };
    for (const Case& c : {Case{ElectricalTypeCommand, &VectorizationTypeFlags::Electrical},
                          Case{UserTypeCommand, &VectorizationTypeFlags::User},
                          Case{ScanLineTypeCommand, &VectorizationTypeFlags::ScanLine},
                          Case{PicturePhotoTypeCommand, &VectorizationTypeFlags::PicturePhoto},
                          Case{ArchitecturalTypeCommand, &VectorizationTypeFlags::Architectural}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Run(c.id), 0);
        EXPECT_EQ(VectorizationType.*c.flag, 1);
        EXPECT_EQ(SelectedCount(), 1);
    }
    // Three more presets were chosen after User, and its file path is still stored.
    EXPECT_EQ(ApplicationDefaults.PresetFilePaths[size_t(Preset::User)], "user.set");
}

TEST_F(TypeCommandsTest, ChoosingTheSelectedPresetAgainKeepsItsSettings) {
    VectorizationType = {};
    // Electrical is the selected preset at the start, so the first Architectural command is a real
    // change and has to read its file.
    VectorizationType.Architectural = 0;
    VectorizationType.Electrical = 1;
    EXPECT_EQ(Run(ArchitecturalTypeCommand), 0);
    EXPECT_EQ(VectorizationSettings.LineWidth, 14);   // read from arch.set
    VectorizationSettings.LineWidth = 99;             // an edit in the settings dialog
    std::filesystem::remove(dir.Path() / "arch.set"); // a second read would now fail loudly
    EXPECT_EQ(Run(ArchitecturalTypeCommand), 0);
    // A fresh read would have put back 14 or failed on the removed file; 99 shows that neither
    // happened.
    EXPECT_EQ(VectorizationSettings.LineWidth, 99);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(SelectedCount(), 1);
}

// A preset that is nowhere fails the item; one the user has no copy of is read as installed.
TEST_F(TypeCommandsTest, AMissingSettingsFileFailsTheItem) {
    const char* kept = std::getenv("MORVANTA_DATA_DIR");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string keptDir = kept ? kept : "";
    setenv("MORVANTA_DATA_DIR", (dir.Path() / "no-data").c_str(), 1);
    EXPECT_LT(Run(MechanicalTypeCommand), 0);
    setenv("MORVANTA_DATA_DIR", keptDir.c_str(), 1);
    // The failed item still leaves its preset selected; the selection is not rolled back.
    EXPECT_EQ(VectorizationType.Mechanical, 1);
    EXPECT_FALSE(platform::ui::MessageBoxLog().empty());
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(Run(SitePlanTypeCommand), 0);
    EXPECT_EQ(VectorizationType.SitePlan, 1);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

TEST_F(TypeCommandsTest, TypeSettingsRefusesPictureAndOpensTheScanLineSettings) {
    ASSERT_EQ(Run(PicturePhotoTypeCommand), 0);
    EXPECT_LT(Run(TypeSettingsCommand), 0);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "Not applicable for Picture");
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Picture Settings");
    // The settings item acts on the selected preset, so scan line must be selected before its
    // dialog can open.
    ASSERT_EQ(Run(ScanLineTypeCommand), 0);
    platform::headless::ScriptedUser user;
    user.OnDialog("SCANLINE_SETTINGS").Click(ScanLineSolidsCheck).Type(ScanLineCountEdit, "3").Press(1);
    EXPECT_EQ(Run(TypeSettingsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(ScanLineOptions.ScanLinesAsSolids, 0);
    // The dialog takes a count and the option stores its reciprocal: 3 lines give a spacing of
    // about 0.333.
    EXPECT_FLOAT_EQ(ScanLineOptions.ScanLineSpacing, 1.0f / 3.0f);
}
