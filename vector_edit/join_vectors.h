// Join Vectors: two entities whose ends meet at the picked point become one: two straight
// entities one straight record, a line and an arc or two arcs one arc (or a circle when the far
// ends meet). Every record it changes is kept in the PendingUndoStore first.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Only the from point is used. 1 when a join was made, 0 when nothing changed, -1 when the edit
// was refused (the previous undo step could not be filed, or the result would be degenerate or
// an impossible arc: beep).
int JoinVectors(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double fromX, double fromY,
                double toX, double toY);
