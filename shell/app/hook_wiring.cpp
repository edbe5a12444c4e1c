// The program's hook lists walked as one, and the start-up check over them.
#include "shell/app/hook_wiring.h"

#include "core/raster/new_raster_dialogs.h"
#include "core/raster/state.h"
#include "core/settings/settings_hooks.h"
#include "core/undo/raster_undo.h"
#include "core/undo/state.h"
#include "core/vector_store/store_hooks.h"
#include "platform/ui/display_services.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_pen.h"
#include "raster_edit/raster_text.h"
#include "raster_edit/warp_control_points.h"
#include "scanning/connection.h"
#include "scanning/scanner_dialogs.h"
#include "scanning/scanner_session.h"
#include "services/services.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/bars/status_bar.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/pdf_load_commands.h"
#include "shell/commands/scan_commands.h"
#include "vector_edit/grab_feedback.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/export_dialogs.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/driver/state.h"
#include "view/display/view_hooks.h"
#include "view/painter/state.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

using platform::system::HookEntries;

// The fourteen table types and entry lists named here return in the same order in
// ProgramHookEntries. A new table needs a line in both places: without the second one the start-up
// check never looks at it.
MORVANTA_HOOK_TABLE_COMPLETE(ShellInterfaces, MORVANTA_SHELL_INTERFACES, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(SettingsShellHooks, MORVANTA_SETTINGS_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(StatusBarSourcesState, MORVANTA_STATUS_BAR_SOURCES, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(scanning::TwainHooks, MORVANTA_TWAIN_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(ViewHooksRecord, MORVANTA_VIEW_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(PainterHooksState, MORVANTA_PAINTER_HOOKS, std::function<void()>);
// This table's entries are plain function pointers, where the other lines name std::function.
MORVANTA_HOOK_TABLE_COMPLETE(ViewMappingHooks, MORVANTA_VIEW_MAPPING_HOOKS, void (*)());
MORVANTA_HOOK_TABLE_COMPLETE(ImageBufferHooksState, MORVANTA_IMAGE_BUFFER_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(vector_edit::GrabTextPainters, MORVANTA_GRAB_TEXT_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(RunPassHooksState, MORVANTA_RUN_PASS_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(RasterTextHooksState, MORVANTA_RASTER_TEXT_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(RasterPenSamplersState, MORVANTA_RASTER_PEN_SAMPLERS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(RasterUndoHooksState, MORVANTA_RASTER_UNDO_HOOKS, std::function<void()>);
MORVANTA_HOOK_TABLE_COMPLETE(UndoHooksState, MORVANTA_UNDO_HOOKS, std::function<void()>);

// Builds the list in three parts: the tables walked through their entry lists, single entries
// added by hand, and whatever the List functions append. For a single entry the fourth argument
// says whether the program requires it and the fifth whether it is set at this moment. The display
// services, for example, are required only when Startup.Interactive is 1; an unattended run lists
// them without needing them.
HookEntries ProgramHookEntries() {
    HookEntries e;
    MORVANTA_LIST_HOOK_TABLE(e, "Interfaces", Interfaces(), MORVANTA_SHELL_INTERFACES);
    MORVANTA_LIST_HOOK_TABLE(e, "SettingsHooks", SettingsHooks(), MORVANTA_SETTINGS_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "StatusBarSources", StatusBarSources(), MORVANTA_STATUS_BAR_SOURCES);
    MORVANTA_LIST_HOOK_TABLE(e, "TwainHooks", scanning::Hooks(), MORVANTA_TWAIN_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "ViewHooks", ViewHooks(), MORVANTA_VIEW_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "PainterHooks", PainterHooks, MORVANTA_PAINTER_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "ViewMapping", ViewMapping(), MORVANTA_VIEW_MAPPING_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "ImageBufferHooks", ImageBufferHooks, MORVANTA_IMAGE_BUFFER_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "GrabTextHooks", vector_edit::GrabTextHooks(), MORVANTA_GRAB_TEXT_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "RunPassHooks", RunPassHooks, MORVANTA_RUN_PASS_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "RasterTextHooks", RasterTextHooks, MORVANTA_RASTER_TEXT_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "RasterPenSamplers", RasterPenSamplers, MORVANTA_RASTER_PEN_SAMPLERS);
    MORVANTA_LIST_HOOK_TABLE(e, "RasterUndoHooks", RasterUndoHooks, MORVANTA_RASTER_UNDO_HOOKS);
    MORVANTA_LIST_HOOK_TABLE(e, "UndoHooks", UndoHooks, MORVANTA_UNDO_HOOKS);
    // A window shown with the headless display services would never wait for its user.
    platform::system::AddHookEntry(e, "ui", "DisplayServices", Startup.Interactive == 1,
                                   platform::ui::DisplayServicesInstalled());
    // Calls kept inside state records of their own.
    platform::system::AddHookEntry(e, "Toolbars", "ModesSource", true,
                                   static_cast<bool>(Toolbars.ModesSource));
    // A std::function converts to false while it is empty, so the cast tells whether the call has
    // been filled in without running it.
    platform::system::AddHookEntry(e, "ControlPoints", "DrawPoint", true,
                                   static_cast<bool>(ControlPoints.DrawPoint));
    // Each of these calls appends the entries of its own module to the same list. A hook that
    // neither they nor the lines above add stays outside the check, however empty it is.
    ListServiceHooks(e);
    ListStoreHooks(e);
    ListRasterStateHooks(e);
    ListNewRasterDialogHooks(e);
    ListDxfReaderHooks(e);
    ListExportDialogHooks(e);
    ListVectorFileHooks(e);
    ListScannerDialogHooks(e);
    scanning::ListScannerSessionHooks(e);
    ListPdfLoadHooks(e);
    ListScanCommandHooks(e);
    return e;
}

// The list is built anew on each call, so the answer holds for that moment only. Asked before
// InitApplication has installed its hooks, it would name calls that start-up is still going to
// fill.
std::vector<std::string> UnwiredProgramHooks() {
    return platform::system::EmptyRequiredHooks(ProgramHookEntries());
}

// RunApplication calls this after CreateMainWindow has returned and before the message loop
// starts, so a fatal result stops the program before the user has done any work in it.
void CheckProgramWiring(bool fatal) {
    const std::vector<std::string> empty = UnwiredProgramHooks();
    if (empty.empty()) return;
    // The separator depends on whether the list already holds something: one name gives "A.B", two
    // give "A.B, C.D".
    std::string list;
    for (const std::string& name : empty)
        list += (list.empty() ? "" : ", ") + name;
    // The names are written before the abort, since nothing after it would run.
    std::fprintf(stderr, "morvanta: start-up left %zu required hooks empty: %s\n", empty.size(),
                 list.c_str());
    if (fatal) std::abort();
}
