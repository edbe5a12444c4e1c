/*
 * Brackets a vector edit: the pending step is filed before the edit starts, and a failed edit is
 * reversed by command.
 */
#include "vector_edit/edit_undo.h"

#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "platform/ui/window.h"
#include "resources/command_ids.h"
#include "services/services.h"

bool AnyPendingVectorEdits() {
    const PendingUndoStoreState& p = PendingUndoStore;
    return p.DeletedCount > 0 || p.SavedCount > 0 || p.TextIndexCount > 0 || p.TextEntryCount > 0;
}

bool FilePendingVectorEdits(platform::ui::WindowHandle window) {
    if (!AnyPendingVectorEdits()) return true;
    return StoreVectorUndo(window) == 0;
}

void FailVectorEdit() {
    (void)platform::ui::MessageBeep(platform::ui::MB_ICONEXCLAMATION);
    // SendMessage returns after the main window has processed the command, so the caller resumes
    // with it handled.
    platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND,
                              platform::ui::MakeWParam(unsigned(UndoEditCommand), 0), 0);
}
