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
#include "shell/dialogs/file_dialogs.h"
#include "shell/services/services.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class DocumentFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        resources::EnsureResourcesLinked();
        ResetAll();
        Shell.WorkDirectory = work_.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        platform::ui::ClearMessageBoxLog();
        platform::ui::ClearMessageBoxAnswers();
        platform::ui::SetMessageBoxEcho(false);
        (void)platform::ui::TakeBeepCount();
        SetWindowTitleHook([this](const std::string& title) { titles_.push_back(title); });
        platform::ui::RegisterClass(platform::ui::WindowClass{
            "DocumentTestMain",
            [this](platform::ui::WindowHandle, unsigned message, platform::ui::WPARAM wParam,
                   platform::ui::LPARAM lParam) -> platform::ui::LRESULT {
                messages_.push_back({message, wParam, lParam});
                return 0;
            },
            platform::ui::CursorHandle{}});
        platform::ui::CreateWindowParams params;
        params.className = "DocumentTestMain";
        params.title = "Morvanta";
        window_ = platform::ui::CreateWindow(params);
        Shell.MainWindowHandle = window_;
        messages_.clear();
    }

    void TearDown() override {
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        if (platform::ui::IsWindow(window_)) platform::ui::DestroyWindow(window_);
        platform::ui::UnregisterClass("DocumentTestMain");
        SetWindowTitleHook({});
        ClearCommandHandlers();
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
        Shell = {};
        Startup = {};
        ToolModes = {};
        ViewModes = {};
        Toolbar = {};
        ZoomHistory = {};
        Colour = {};
        ColourTableSnapshot = {};
        VectorFile = {};
        VectorStore = {};
        VectorToolContext = {};
        TextStrings.TextStringLast = -1;
        ResetDocumentsState();
        ResetTimersState();
        ResetFileDialogsState();
        ClearCommandHandlers();
    }

    // A raster of that depth with a pattern, open as the current document under name.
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
        RememberOpenRasterNames();
        PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
    }

    // Writes a raster file to open later (the raster is closed again).
    std::string WriteRasterFile(const std::string& name, int width, int height, int bits) {
        const std::string path = work_ / name;
        OpenPatternRaster(width, height, bits, path);
        RasterFormats.RasterSaveName = path;
        RasterFormats.RasterSaveTitle = name;
        RasterFormats.RasterSaveExtension = platform::system::FileExtension(name);
        RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
        EXPECT_EQ(SaveRasterFile({}), 0);
        ReleaseRasterImageHandle();
        WorkingRaster = {};
        RasterDocumentNames = {};
        RasterFormats = {};
        Shell.RasterOpen = 0;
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

    static bool Logged(const std::string& part) {
        for (const auto& box : platform::ui::MessageBoxLog())
            if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos)
                return true;
        return false;
    }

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
