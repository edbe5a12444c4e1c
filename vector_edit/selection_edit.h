// The records of a held vector selection: the four frame lines around it, the hidden copy set of
// the vector clipboard, the undo images taken before the selection is moved, turned or scaled, and
// the transforms of the selected entities about a point.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/vector_extents.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

namespace vector_edit {

// The box of the selected live records and text strings.
[[nodiscard]] ExtentsBox SelectedEntitiesBox(platform::gdi::DcHandle dc);
// The box of the frame: the last four records of the work file.
[[nodiscard]] ExtentsBox SelectionFrameBox(platform::gdi::DcHandle dc);
[[nodiscard]] PointD BoxCentre(const ExtentsBox& box);

// Four selected frame lines round the selection. UnDo deletes them again: their positions join the
// pending edit as records to toggle back.
void AppendSelectionFrame();
// Deletes every live frame line (and takes them out of the pending edit).
void DeleteSelectionFrame();
// The copy set of the clipboard (marks -6 and -7, deleted types) is let go: its records get mark 0.
void DeleteCopySet(platform::gdi::DcHandle dc);
// A new copy set from the selection (mark -6, deleted type); the number of copies.
int MakeCopySet(platform::gdi::DcHandle dc);
// Undo images of the selected records and text strings as they are now, carrying the plain mark;
// one UnDo then puts them back. The frame lines are left out.
void RecordSelectionUndo(platform::ui::WindowHandle window, platform::gdi::DcHandle dc);

// The selected entities (mark -1, live) turned by degrees (positive clockwise on the screen),
// scaled by (sx, sy) about the centre, or moved; the frame lines move with them. 0 done, -1
// refused (nothing changed).
int RotateSelection(PointD centre, double degrees);
int ScaleSelection(PointD centre, double sx, double sy);
int MoveSelection(double dx, double dy);

// A dragged line from `from` to `to` as a step of the transforms by cursor: the turn that takes
// the direction centre->from onto centre->to (degrees, positive clockwise), and the scale that
// takes the distance of from onto that of to (1.0 when from lies on the centre).
[[nodiscard]] double DraggedTurn(PointD centre, PointD from, PointD to);
[[nodiscard]] double DraggedScale(PointD centre, PointD from, PointD to);

} // namespace vector_edit
