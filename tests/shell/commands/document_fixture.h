// Shared fixture of the document, timer and File-command tests: clean state, private work and undo
// folders, a main window that records what reaches it, and small rasters and drawings.
#pragma once

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/paths.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "resources/dialog_template.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/app/timers.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/raster_edit_commands.h"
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

class DocumentFixture : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        ClearCommandHandlers();
        InstallRasterEditShellHooks(); // as the program's start-up does
        morvanta::test::UseShellWorkFolder(work_.Path());
        (void)platform::ui::TakeBeepCount();
        SetWindowTitleHook([this](const std::string& title) { titles_.push_back(title); });
        window_ = morvanta::test::CreateShellTestWindow(
            "DocumentTestMain",
            [this](platform::ui::WindowHandle, unsigned message, platform::ui::WPARAM wParam,
                   platform::ui::LPARAM lParam) -> platform::ui::LRESULT {
                messages_.push_back({message, wParam, lParam});
                return 0;
            });
        messages_.clear();
    }

    void TearDown() override {
        morvanta::test::CloseShellTestWindow(window_, "DocumentTestMain");
        SetWindowTitleHook({});
        ClearCommandHandlers();
        CleanStateTest::TearDown();
    }

    // A raster of that depth with a pattern, open as the current document under name.
    void OpenPatternRaster(int width, int height, int bits, const std::string& name) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(width, height, bits, name), 0);
        RememberOpenRasterNames();
    }

    // Writes a raster file to open later (the raster is closed again).
    std::string WriteRasterFile(const std::string& name, int width, int height, int bits) {
        const std::string path = work_ / name;
        OpenPatternRaster(width, height, bits, path);
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, name), 0);
        return path;
    }

    // An empty drawing open as the current document, with count lines in it.
    void OpenDrawing(const std::string& name, int lines) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (int i = 0; i < lines; ++i) {
            SeekVectorWorkFileEnd();
            ASSERT_EQ(AppendVectorRecord(1, 10.0 + i, 20.0, 110.0, 20.0 + i, 1), 0);
        }
        FlushVectorWorkFile();
        SetVectorDocumentName(name);
        VectorFile.VectorTypeTag = platform::system::FileExtension(name);
        Shell.VectorOpen = 1;
    }

    static bool Logged(const std::string& part) { return morvanta::test::MessageBoxLogged(part); }

    struct Received {
        unsigned message;
        platform::ui::WPARAM wParam;
        platform::ui::LPARAM lParam;
    };

    morvanta::test::TempDir work_;
    platform::ui::WindowHandle window_;
    std::vector<std::string> titles_;
    std::vector<Received> messages_;
};
