// Move Grab Point: every entity with a characteristic point (a line end, a polyline vertex, a
// circle's centre or rim, an arc's end or middle, a Bezier end or control point, a point) where
// the button went down moves that point with the mouse; on release the point is snapped and the
// records are written for good, the step waiting in the PendingUndoStore for UnDo.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// The call kind comes from VectorEdit: GrabSearchPending 1 is the search call (after the press),
// GrabReleaseCall 1 the release call, neither a drag call. Points in image pixels; a drag call's
// from is the previous call's to. Returns 0, or -1 when the edit was refused (the previous undo
// step could not be filed) or there was nothing to do.
int MoveGrabPoint(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double fromX, double fromY,
                  double toX, double toY);

// Snaps one text string's origin through the store's own snapping (grid and end points) by a short
// temporary line at the origin, left in the work file as a deleted record. 0 when it ran, -1 in the
// character display mode or for a string of no length.
int SnapTextToGrid(int index);
