// A clean shell for each test: empty window system and menus, the shell's records at their start
// values, private program and work folders, and message boxes answered by script.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "resources/dialog_template.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/state.h"
#include "shell/bars/status_bar.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ShellTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        // The start-up wiring a main window installs; each test's window installs its own.
        ClearCommandHandlers();
        Interfaces() = {};
        StatusBarSources() = {};
        Shell.ProgramDirectory = program.Path().string() + "/";
        Shell.WorkDirectory = work.Path().string() + "/";
    }
    void TearDown() override {
        SetStatusObserver({});
        SetEscapeKeyPoller({});
        CleanStateTest::TearDown();
    }

    // Registers the class and creates the main window as a run without a command line does.
    platform::ui::WindowHandle StartMainWindow(const std::string& commandLine = {}) {
        Startup.CommandLineText = commandLine;
        EXPECT_TRUE(RegisterMainClass());
        EXPECT_EQ(CreateMainWindow(platform::ui::SW_SHOWNORMAL), 1);
        return Shell.MainWindowHandle;
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const auto& box : platform::ui::MessageBoxLog())
            captions.push_back(box.caption);
        return captions;
    }

    morvanta::test::TempDir program;
    morvanta::test::TempDir work;
    platform::headless::ScriptedUser user;
};
