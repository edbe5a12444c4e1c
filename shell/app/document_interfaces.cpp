// The main window's interfaces to the documents, the timers and the command-file interpreter.
#include "shell/app/document_interfaces.h"

#include "platform/system/paths.h"
#include "platform/ui/window_dc.h"
#include "shell/app/main_window.h"
#include "shell/app/state.h"

#include "shell/app/documents.h"
#include "shell/app/timers.h"
#include "shell/automation/command_file.h"
#include "vector_formats/vector_file_dispatch.h"

using platform::ui::WindowHandle;

namespace {

void InstallDocuments(ShellInterfaces& in) {
    in.IsRasterFileName = [](const std::string& name) { return RasterTypeTagOf(name) != "XXX"; };
    in.IsVectorFileName = [](const std::string& name) { return VectorTypeTagOf(name) != "XXX"; };
    in.OpenRasterDocument = [](WindowHandle window, const std::string& path) {
        // A transferred scan has a name but no file: its tag, not its name, says how it loads.
        const bool transferred = RasterDocumentNames.RasterTypeTag == "TWAIN" && path == "Twain Image";
        RasterDocumentNames.RasterFileName = path;
        RasterDocumentNames.RasterFileTitle = platform::system::FileNamePart(path);
        if (!transferred && GetRasterTypeFromName(path) != 0) return -1;
        Documents.RepaintOnOpen = 1;
        const platform::ui::WindowDc dc(window);
        return OpenRasterDocument(window, dc.get());
    };
    in.OpenVectorDocument = [](WindowHandle window, const std::string& path) {
        SetVectorDocumentName(path);
        if (GetVectorTypeFromName(path) != 0) return -1;
        VectorFile.VectorSaveType = kVectorSaveDxfR14;
        ViewModes.ShowRaster = ViewModes.ShowBoth = 0;
        ViewModes.ShowVectors = 1;
        Documents.RepaintOnOpen = 1;
        Documents.FileNameGiven = 1;
        const int result = OpenVectorDocument(window);
        Documents.FileNameGiven = 0;
        return result;
    };
    in.CloseRasterDocument = [](WindowHandle window) { return CloseRasterDocument(window); };
    in.CloseVectorDocument = [](WindowHandle window) { return CloseVectorDocument(window); };
    in.VectorDocumentHasUnsavedChanges = [] { return VectorDocumentHasUnsavedChanges(); };
    // Every DXF save counts the drawing as saved, from a menu, a command file or a batch.
    SetVectorSavedObserver(MarkVectorDocumentSaved);
}

} // namespace

void InstallShellInterfaces() {
    ShellInterfaces& in = Interfaces();
    InstallDocuments(in);
    in.HandleTimerTick = [](WindowHandle window, uintptr_t id) { HandleTimerTick(window, id); };
    in.StopTimers = [](WindowHandle window) {
        StopVectorAutoSaveTimer(window);
        StopRasterAutoSaveTimer(window);
        StopPromptKeyboardTimer(window);
    };
    InstallCommandFileInterface();
}
