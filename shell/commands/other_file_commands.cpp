// Go to CAD, the user defaults files of the customer menu, and Raster and Vector Statistics.
#include "shell/commands/other_file_commands.h"

#include "core/raster/state.h"
#include "core/settings/defaults_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_passes.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/defaults_menus.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/commands/about_help_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "shell/dialogs/statistics_dialogs.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vectorize/driver/state.h"
#include "vectorize/optimiser/state.h"

#include <cstdlib>

namespace {

namespace ui = platform::ui;
using ui::WindowHandle;

// The menu item is inserted only after a browse that returned 0; any other result ends the command
// with -1 before the menu is touched.
int BrowseCadProgram(WindowHandle window) {
    ApplicationDefaults.GoToCadProgramPath.clear();
    if (BrowseProgramFile(window) != 0) return -1;
    InsertCadProgramItem(window);
    return 0;
}

// Starts the CAD program with no document. Both helpers report success as 1, which is turned here
// into the handlers' own convention of 0 for done and -1 for failed.
int RunCadProgram(WindowHandle window) {
    std::string program;
    if (FindDocumentProgram(ApplicationDefaults.GoToCadProgramPath, "", &program) != 1) return -1;
    return OpenDocumentWithShell(window, "open", program, "", "", ui::SW_SHOWNORMAL) == 1 ? 0 : -1;
}

// The drawing goes to the CAD program as it is on disk, so unsaved vectors are offered for saving.
int RunCadWithDrawing(WindowHandle window) {
    if (Shell.VectorOpen == 1 && VectorDocumentHasUnsavedChanges()) {
        // For a drawing titled plan.dxf and a program named MyCad the text reads "plan.dxf will be
        // opened in MyCad", then an empty line, then the question.
        const std::string text = FormatMessage("%s %s %s\n\n%s", RasterDocumentNames.VectorFileTitle.c_str(),
                                               "will be opened in", ApplicationDefaults.CadProgramName.c_str(),
                                               "Save unsaved vectors?");
        const int answer = AskQuestion(text, "Vector File Warning", ui::MB_YESNOCANCEL | ui::MB_ICONWARNING);
        // Cancel gives up the whole command before any program is looked up. No falls through, so
        // the CAD program gets the file as it was last saved.
        if (answer == ui::IDCANCEL) return -1;
        if (answer == ui::IDYES) {
            int result = 0;
            (void)DispatchCommand(window, SaveVectorCommand, &result);
        }
    }
    std::string program;
    if (FindDocumentProgram(ApplicationDefaults.GoToCadProgramPath, "", &program) != 1) return -1;
    // The quotes keep a path with spaces as one argument: without them C:\My Drawings\plan.dxf
    // would reach the program as two.
    return OpenDocumentWithShell(window, "open", program, "\"" + VectorFile.VectorFileName + "\"", "",
                                 ui::SW_SHOWNORMAL) == 1
               ? 0
               : -1;
}

int LoadUserDefaults(WindowHandle window) {
    int result = -1;
    // The && chain fixes the order: the path is read only after the browse has returned 0, and the
    // file is read only once it is open. Until then result stays -1, which is also what a
    // cancelled browse returns.
    if (BrowseLoadDefaultsFile(window) == 0 &&
        OpenDefaultsForRead(window, ApplicationDefaults.DefaultsFilePath) == 0)
        result = ReadDefaultsFile(window);
    ShowStatusMessage("User Defaults file opened");
    return result;
}

int SaveUserDefaultsAs(WindowHandle window) {
    int result = -1;
    if (BrowseSaveDefaultsFile(window) == 0 && OpenDefaultsForWrite() == 0) result = WriteDefaultsFile();
    ShowStatusMessage("User Defaults file saved");
    return result;
}

// Save never writes over the program folder's own file: that one is the standard the customer's
// files start from, so it becomes Save As.
int SaveUserDefaults(WindowHandle window) {
    if (ApplicationDefaults.DefaultsFilePath == ApplicationDefaults.StandardDefaultsPath)
        return SaveUserDefaultsAs(window);
    // From here the current defaults file is written in place, without a dialog.
    int result = -1;
    if (OpenDefaultsForWrite() == 0) result = WriteDefaultsFile();
    ShowStatusMessage("User Defaults file saved");
    return result;
}

int VectorStatisticsHandler(WindowHandle window) {
    {
        // The inner block ends the life of dc before the modal dialog opens, so the device context
        // is not held while the user reads the figures.
        const ui::WindowDc dc(window);
        (void)CountVectorEntities(dc.get(), 0);
    }
    ShowVectorStatisticsDialog(window, RunDriver.RunElapsedSeconds, SegmentTable.OptimizerBatchCount);
    return 0;
}

int RasterStatisticsHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    // Cleared on each call so that a cancel flag or target size from an earlier dialog cannot
    // steer this one.
    RasterStatistics = {};
    if (ui::DialogBox("RASTERSTATS", window, RasterStatsDlgProc) < 0) return -1;
    UpdateWindowTitle();
    // A cancel is not a failure: it returns 0 and leaves the raster unscaled.
    if (RasterStatistics.DialogCancelled == 1) return 0;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const double width = h.biWidth;
    // A bitmap header stores a negative height for rows kept top-down, so the absolute value gives
    // the row count.
    const double height = std::abs(h.biHeight);
    if (width <= 0 || height <= 0) return 0;
    // Each axis gets its own factor: a 2000 x 1000 raster with a target of 1000 x 250 is scaled by
    // 0.5 and 0.25. The sizes are doubles, and the check above keeps zero out of the divisions.
    return ScaleRasterKeyword(window, RasterStatistics.TargetWidth / width, RasterStatistics.TargetHeight / height,
                              1);
}

} // namespace

void RegisterOtherFileCommands() {
    RegisterCommandHandler(BrowseCadCommand, BrowseCadProgram);
    RegisterCommandHandler(RunCadProgramCommand, RunCadProgram);
    RegisterCommandHandler(RunCadWithDrawingCommand, RunCadWithDrawing);
    RegisterCommandHandler(LoadUserDefaultsCommand, LoadUserDefaults);
    RegisterCommandHandler(SaveDefaultsCommand, SaveUserDefaults);
    RegisterCommandHandler(SaveUserDefaultsCommand, SaveUserDefaultsAs);
    RegisterCommandHandler(VectorStatisticsCommand, VectorStatisticsHandler);
    RegisterCommandHandler(RasterStatisticsCommand, RasterStatisticsHandler);
    // A drawing read from a file has no run behind it.
    Interfaces().VectorDocumentOpened = [] {
        // VectorStatisticsHandler passes these two values to its dialog; without the reset it
        // would show an earlier run's time and batch count for the opened drawing.
        RunDriver.RunElapsedSeconds = 0;
        SegmentTable.OptimizerBatchCount = 0;
    };
}
