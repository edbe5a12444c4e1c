// Ctrl+X (698), Ctrl+C (699), Ctrl+M (700) and Ctrl+V (701) in vector edit mode: the selection cut
// or copied to the vector clipboard; the selected vectors held for moving by
// cursor, or visible copies of the vector clipboard pasted at the middle of the view and held
// there; the second press puts them down.
#pragma once

#include "platform/ui/ui_types.h"

// Cut or Copy: with a selection 736 or 738 and then 172; without, "No vectors selected" (caption
// "Cut Message" or "Copy Message"). 0, or -1 refused.
int VectorCutOrCopyKey(platform::ui::WindowHandle window, bool cut);

// Move on: the selection held (its frame, its undo images) and 740 sent; off: the selection put
// down where it lies and made plain. "No vectors selected" without a selection. 0, or -1 refused.
int VectorMoveKey(platform::ui::WindowHandle window);
// Paste on: 742 sent (the copies centred in the view and held); off: the copies put down with the
// undo step that takes them away again. "No vectors in Paste buffer." without a copy set and
// "Vector File not currently opened" without a drawing. 0, or -1 refused.
int VectorPasteKey(platform::ui::WindowHandle window);
