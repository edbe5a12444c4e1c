// Make / Un-Make Polylines on the whole drawing or its selection, and the Polyline Options.
#include "shell/commands/polyline_commands.h"

#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "vectorize/driver/state.h"
#include "vectorize/polylines/polylines.h"
#include "vectorize/polylines/state.h"

using platform::ui::WindowHandle;

namespace {
void Repaint(WindowHandle window) {
    if (platform::ui::IsWindow(window)) (void)platform::ui::InvalidateRect(window, nullptr, false);
}

// The three kind items show which one kind is joined.
void CheckPolylineKinds() {
    const auto& o = PolylineOptions;
    const platform::ui::MenuHandle menu = MainMenu();
    SetMenuCheck(menu, PolylineIncludeLinesCommand, o.PolylineIncludeLines == 1);
    SetMenuCheck(menu, PolylineIncludeDashLinesCommand, o.PolylineIncludeDashLines == 1);
    SetMenuCheck(menu, PolylineIncludeDashDotLinesCommand, o.PolylineIncludeDashDotLines == 1);
}

// Dash or dash-dot lines on: the only kind joined; off again: lines are joined.
void ToggleDashKind(int PolylineOptionsState::*chosen, int PolylineOptionsState::*other) {
    auto& o = PolylineOptions;
    o.*chosen = o.*chosen == 1 ? 0 : 1;
    if (o.*chosen == 1) {
        o.PolylineIncludeLines = 0;
        o.*other = 0;
    } else {
        o.PolylineIncludeLines = 1;
    }
    CheckPolylineKinds();
}
} // namespace

int PolylineIncludeLinesHandler(WindowHandle /*window*/) {
    auto& o = PolylineOptions;
    o.PolylineIncludeLines = 1;
    o.PolylineIncludeDashLines = 0;
    o.PolylineIncludeDashDotLines = 0;
    CheckPolylineKinds();
    return 0;
}

int PolylineIncludeDashLinesHandler(WindowHandle /*window*/) {
    ToggleDashKind(&PolylineOptionsState::PolylineIncludeDashLines,
                   &PolylineOptionsState::PolylineIncludeDashDotLines);
    return 0;
}

int PolylineIncludeDashDotLinesHandler(WindowHandle /*window*/) {
    ToggleDashKind(&PolylineOptionsState::PolylineIncludeDashDotLines,
                   &PolylineOptionsState::PolylineIncludeDashLines);
    return 0;
}

int PolylineIncludeArcsHandler(WindowHandle /*window*/) {
    int& arcs = ApplicationDefaults.PolylineIncludeArcs;
    arcs = arcs != 0 ? 0 : 1;
    SetMenuCheck(MainMenu(), PolylineIncludeArcsCommand, arcs != 0);
    return 0;
}

int MakePolylinesHandler(WindowHandle window) {
    if (!VectorWorkFileOpen()) return -1;
    // The records are rewritten in place, which the vector undo copies cannot follow.
    (void)DeleteUndoFiles(window, 2);
    {
        platform::ui::WindowDc dc(window);
        // From the menu the whole drawing is joined, not only the last run's records.
        RunDriver.RunStartVectorCount = 0;
        RunDriver.RunEndVectorCount = VectorStore.VectorRecordCount;
        for (int call = 0; call < 10; ++call)
            if (MakePolylines(dc.get()) != 0) break;
    }
    Repaint(window);
    return 0;
}

int UnmakePolylinesHandler(WindowHandle window) {
    if (!VectorWorkFileOpen()) return -1;
    (void)DeleteUndoFiles(window, 2);
    {
        platform::ui::WindowDc dc(window);
        UnmakePolylines(dc.get());
    }
    Repaint(window);
    return 0;
}

void RegisterPolylineCommands() {
    RegisterCommandHandler(MakePolylinesCommand, MakePolylinesHandler);
    RegisterCommandHandler(UnMakePolylinesCommand, UnmakePolylinesHandler);
    RegisterCommandHandler(PolylineIncludeLinesCommand, PolylineIncludeLinesHandler);
    RegisterCommandHandler(PolylineIncludeDashLinesCommand, PolylineIncludeDashLinesHandler);
    RegisterCommandHandler(PolylineIncludeDashDotLinesCommand, PolylineIncludeDashDotLinesHandler);
    RegisterCommandHandler(PolylineIncludeArcsCommand, PolylineIncludeArcsHandler);
    RunPassHooks.MakePolylines = MakePolylines;
}
