// Set-up the shell fixtures share: clean records, private work folders, a main window and rasters.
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
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/app/timers.h"
#include "shell/dialogs/file_dialogs.h"
#include "services/services.h"

#include <filesystem>
#include <string>
#include <utility>

namespace morvanta::test {

// Work and undo folders and the vector work file inside dir, so no test touches another's files;
// message boxes answer silently from an empty log.
inline void UseShellWorkFolder(const std::filesystem::path& dir) {
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
    std::filesystem::create_directories(Shell.UndoDirectory);
    ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
    platform::ui::ClearMessageBoxLog();
    platform::ui::ClearMessageBoxAnswers();
    platform::ui::SetMessageBoxEcho(false);
}

// Registers className with proc and makes a window of it the main window.
inline platform::ui::WindowHandle CreateShellTestWindow(const std::string& className,
                                                        platform::ui::WindowProc proc) {
    platform::ui::RegisterClass(
        platform::ui::WindowClass{className, std::move(proc), platform::ui::CursorHandle{}});
    platform::ui::CreateWindowParams params;
    params.className = className;
    params.title = "Morvanta";
    const platform::ui::WindowHandle window = platform::ui::CreateWindow(params);
    Shell.MainWindowHandle = window;
    return window;
}

// Closes what a test left open and removes its main window and class.
inline void CloseShellTestWindow(platform::ui::WindowHandle window, const std::string& className) {
    CloseVectorWorkFile(true);
    ReleaseRasterImageHandle();
    if (platform::ui::IsWindow(window)) platform::ui::DestroyWindow(window);
    platform::ui::UnregisterClass(className);
}

// A raster of that depth filled with a pattern, open as the current document under name; gives
// the result of creating it (nothing else is set when that fails).
[[nodiscard]] inline int OpenPatternRasterDocument(int width, int height, int bits, const std::string& name) {
    NewRasterRequest.PaletteKind = PaletteKindDefault;
    const int created = CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0);
    if (created != 0) return created;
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
    return 0;
}

// Saves the open raster to path under title and closes it; gives the result of saving.
[[nodiscard]] inline int SaveAndCloseRaster(const std::string& path, const std::string& title) {
    RasterFormats.RasterSaveName = path;
    RasterFormats.RasterSaveTitle = title;
    RasterFormats.RasterSaveExtension = platform::system::FileExtension(title);
    RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
    const int saved = SaveRasterFile({});
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    RasterDocumentNames = {};
    RasterFormats = {};
    Shell.RasterOpen = 0;
    return saved;
}

// Whether a message box so far showed part in its text or caption.
inline bool MessageBoxLogged(const std::string& part) {
    for (const auto& box : platform::ui::MessageBoxLog())
        if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace morvanta::test
