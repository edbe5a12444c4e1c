// The undo frame every vector edit runs in: the previous step is filed before anything changes,
// and a failed edit is taken back through the main window's UnDo Edit.
#pragma once

#include "platform/ui/ui_types.h"

// True when the PendingUndoStore holds anything.
[[nodiscard]] bool AnyPendingVectorEdits();
// Files the pending edits as an undo step. False when there were some and they could not be
// written: the edit must then not begin, so that the previous step can still be undone.
[[nodiscard]] bool FilePendingVectorEdits(platform::ui::WindowHandle window);
// The exclamation beep and UndoEditCommand to the main window, which restores what the edit
// changed so far.
void FailVectorEdit();
