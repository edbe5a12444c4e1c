// A clean settings state for each test: program and work folders of its own, no boxes on stderr.
#pragma once

#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Shell = {};
        VectorizationType = {};
        VectorizationSettings = {};
        SettingsFiles = {};
        ApplicationDefaults = {};
        DealerInfo = {};
        SettingsHooks() = {};
        Shell.ProgramDirectory = dir.Path().string() + "/";
        platform::ui::SetMessageBoxEcho(false);
        platform::ui::ClearMessageBoxLog();
        platform::ui::ClearMessageBoxAnswers();
    }
    void TearDown() override { SettingsHooks() = {}; }

    // Captions and texts of the boxes shown so far.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& box : platform::ui::MessageBoxLog())
            out.push_back(box.caption + ": " + box.text);
        return out;
    }

    morvanta::test::TempDir dir;
};
