// Shared fixture of the command-file tests: clean records, private work folders, a main window
// that records what reaches it, handlers that record the commands sent, and small raster files.
#pragma once

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "resources/dialog_template.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/state.h"
#include "shell/app/timers.h"
#include "shell/automation/command_file.h"
#include "shell/automation/state.h"
#include "shell/commands/file_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "services/services.h"
#include "tests/shell/shell_test_window.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class AutomationTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        ClearCommandHandlers();
        morvanta::test::UseShellWorkFolder(work_.Path());
        Shell.ProgramDirectory = work_.Path().string() + "/";
        (void)platform::ui::TakeWarningMessageCount();
        window_ = morvanta::test::CreateShellTestWindow(
            "AutomationTestMain",
            [](platform::ui::WindowHandle, unsigned, platform::ui::WPARAM,
               platform::ui::LPARAM) -> platform::ui::LRESULT { return 0; });
    }

    void TearDown() override {
        morvanta::test::CloseShellTestWindow(window_, "AutomationTestMain");
        ClearCommandHandlers();
        CleanStateTest::TearDown();
    }

    // Every record back to its start between the cases of one test; the window and folders stay.
    void ResetCaseRecords() {
        ResetAllRecords();
        ClearCommandHandlers();
        Shell.WorkDirectory = work_.Path().string() + "/";
        Shell.MainWindowHandle = window_;
    }

    // Registers a handler that records its id and gives result.
    void Record(int id, int result = 0) {
        RegisterCommandHandler(id, [this, id, result](platform::ui::WindowHandle) {
            sent_.push_back(id);
            return result;
        });
    }

    // Runs the text as a command file.
    int Run(const std::string& text, const std::string& name = "script.cmd") {
        const std::string path = work_ / name;
        morvanta::test::WriteFileText(path, text);
        return RunCommandFile(path);
    }

    // A raster that is open as the current document, named name.
    void OpenPatternRaster(int width, int height, int bits, const std::string& name) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(width, height, bits, name), 0);
    }

    // Writes a raster file at path (the raster is closed again).
    void WriteRasterFile(const std::string& path, int width, int height, int bits) {
        OpenPatternRaster(width, height, bits, path);
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, platform::system::FileNamePart(path)), 0);
    }

    static bool Logged(const std::string& part) { return morvanta::test::MessageBoxLogged(part); }

    morvanta::test::TempDir work_;
    platform::ui::WindowHandle window_;
    std::vector<int> sent_;
};
