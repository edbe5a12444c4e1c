// A clean settings state for each test: program and work folders of its own, no boxes on stderr.
#pragma once

#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SettingsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        SettingsHooks() = {}; // wiring: a test installs the hooks it needs
        Shell.ProgramDirectory = dir.Path().string() + "/";
        platform::ui::SetMessageBoxEcho(false);
    }
    void TearDown() override {
        SettingsHooks() = {};
        CleanStateTest::TearDown();
    }

    // Captions and texts of the boxes shown so far.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& box : platform::ui::MessageBoxLog())
            out.push_back(box.caption + ": " + box.text);
        return out;
    }

    morvanta::test::TempDir dir;
};
