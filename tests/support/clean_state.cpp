/*
 * Puts the program's global records back to their start values by calling one reset function per
 * module, in a fixed order from the shell down to the services. ResetAllState runs that sequence
 * and then clears the platform's side, the unanswered dialogs and the UI state. CleanStateTest
 * calls it before and after each test, while a test that keeps its window across several cases
 * calls ResetAllRecords alone.
 */
#include "tests/support/clean_state.h"

#include "core/geometry/state.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/vector_store/state.h"
#include "filters/state.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/ui_state.h"
#include "raster_edit/state.h"
#include "raster_formats/state.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/state.h"
#include "recognition/shape_tags/state.h"
#include "recognition/text_drawing/state.h"
#include "recognition/text_strings/state.h"
#include "recognition/training/state.h"
#include "scanning/large_format_scan.h"
#include "services/services.h"
#include "shell/app/state.h"
#include "shell/app/vector_edit_completion.h"
#include "shell/automation/state.h"
#include "shell/bars/status_bar.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/about_help_commands.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/print_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_edit/state.h"
#include "vector_formats/state.h"
#include "view/display/state.h"
#include "view/painter/state.h"
#include "vectorize/driver/state.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/polylines/state.h"
#include "vectorize/scanline/state.h"
#include "vectorize/thinning/state.h"
#include "vectorize/tracking/state.h"

// A module that gains global records needs its reset added here at its floor's place; otherwise
// its values carry over from one test into the next.
void ResetAllRecords() {
    // Highest floor first: a shell record may hold a window or font the platform reset then frees.
    ResetShellAppState();
    ResetVectorToolShellState();
    ResetAutomationState();
    ResetStatusBarState();
    ResetToolbarState();
    ResetFileCommandsState();
    ResetPrintState();
    ResetAboutHelpState();
    ResetFileDialogsState();
    ResetViewDisplayState();
    ResetViewPainterState();
    ResetTextStringsState();
    ResetOcrState();
    ResetShapeTagsState();
    ResetTextDrawingState();
    ResetTrainingState();
    ResetNetsState();
    ResetFiltersState();
    ResetLargeFormatScanState();
    ResetVectorEditState();
    ResetVectorFormatsState();
    ResetDriverState();
    ResetOptimiserState();
    ResetPolylinesState();
    ResetThinningState();
    ResetScanLineState();
    ResetTrackingState();
    ResetRasterEditState();
    ResetRasterFormatsState();
    ResetVectorStoreState();
    ResetUndoState();
    ResetCoreRasterState();
    ResetGeometryState();
    ResetSettingsState();
    ResetServicesState();
}

void ResetAllState() {
    // The records must go first, while the windows and fonts they may refer to still exist;
    // ResetUiState below takes those away.
    ResetAllRecords();
    platform::headless::ClearUnansweredDialogs();
    platform::ui::ResetUiState();
}
