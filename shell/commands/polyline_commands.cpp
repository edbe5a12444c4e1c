// Make / Un-Make Polylines on the whole drawing or its selection.
#include "shell/commands/polyline_commands.h"

#include "core/undo/undo_files.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "vectorize/driver/state.h"
#include "vectorize/polylines/polylines.h"

using platform::ui::WindowHandle;

namespace {
void Repaint(WindowHandle window) {
    if (platform::ui::IsWindow(window)) (void)platform::ui::InvalidateRect(window, nullptr, false);
}
} // namespace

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
    RunPassHooks.MakePolylines = MakePolylines;
}
