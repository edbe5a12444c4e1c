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
#include "shell/services/services.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class AutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resources::EnsureResourcesLinked();
        ResetAll();
        Shell.WorkDirectory = work_.Path().string() + "/";
        Shell.ProgramDirectory = work_.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        platform::ui::ClearMessageBoxLog();
        platform::ui::ClearMessageBoxAnswers();
        platform::ui::SetMessageBoxEcho(false);
        (void)platform::ui::TakeWarningMessageCount();
        platform::ui::WindowClass windowClass;
        windowClass.name = "AutomationTestMain";
        windowClass.proc = [](platform::ui::WindowHandle, unsigned, platform::ui::WPARAM,
                              platform::ui::LPARAM) -> platform::ui::LRESULT { return 0; };
        platform::ui::RegisterClass(windowClass);
        platform::ui::CreateWindowParams params;
        params.className = "AutomationTestMain";
        params.title = "Morvanta";
        window_ = platform::ui::CreateWindow(params);
        Shell.MainWindowHandle = window_;
    }

    void TearDown() override {
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        if (platform::ui::IsWindow(window_)) platform::ui::DestroyWindow(window_);
        platform::ui::UnregisterClass("AutomationTestMain");
        ResetAll();
    }

    static void ResetAll() {
        ReleaseRasterImageHandle();
        WorkingRaster = {};
        NewRasterRequest = {};
        RasterDocumentNames = {};
        RasterFormats = {};
        PixelAccess = {};
        ApplicationDefaults = {};
        VectorizationSettings = {};
        VectorizationType = {};
        Shell = {};
        Startup = {};
        ScriptFlags = {};
        ToolModes = {};
        ViewModes = {};
        Toolbar = {};
        ZoomHistory = {};
        Colour = {};
        ColourTableSnapshot = {};
        VectorFile = {};
        VectorStore = {};
        VectorToolContext = {};
        DxfExportSettings = {};
        PdfExportSettings = {};
        TextStrings.TextStringLast = -1;
        ResetDocumentsState();
        ResetTimersState();
        ResetFileDialogsState();
        ResetFileCommandsState();
        ResetAutomationState();
        ClearCommandHandlers();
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
        NewRasterRequest.PaletteKind = PaletteKindDefault;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        WorkingRaster.RasterRowBytes = int((int64_t(bits) * width + 7) / 8);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int i = 0; i < WorkingRaster.RasterRowBytes; ++i)
                row[i] = uint8_t(i * 7 + y * 31);
        }
        RasterDocumentNames.RasterFileName = name;
        RasterDocumentNames.RasterFileTitle = platform::system::FileNamePart(name);
        (void)GetRasterTypeFromName(name);
        RasterDocumentNames.RasterSaveType = bits == 1 ? 6 : 1;
        Shell.RasterOpen = 1;
        Startup.RasterSaved = 1;
        PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
    }

    // Writes a raster file at path (the raster is closed again).
    void WriteRasterFile(const std::string& path, int width, int height, int bits) {
        OpenPatternRaster(width, height, bits, path);
        RasterFormats.RasterSaveName = path;
        RasterFormats.RasterSaveTitle = platform::system::FileNamePart(path);
        RasterFormats.RasterSaveExtension = platform::system::FileExtension(path);
        RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
        EXPECT_EQ(SaveRasterFile({}), 0);
        ReleaseRasterImageHandle();
        WorkingRaster = {};
        RasterDocumentNames = {};
        RasterFormats = {};
        Shell.RasterOpen = 0;
    }

    static bool Logged(const std::string& part) {
        for (const auto& box : platform::ui::MessageBoxLog())
            if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos)
                return true;
        return false;
    }

    morvanta::test::TempDir work_;
    platform::ui::WindowHandle window_;
    std::vector<int> sent_;
};
