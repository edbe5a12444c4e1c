// Raster Effects > Warp: the control-point dialog, the control points drawn on the view, and the
// warp run, which is undoable.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Registers ViewEditControlPointsCommand, AddMouseControlPointCommand, ViewControlPointsCommand
// and WarpRunCommand, and installs the drawing of control points.
void RegisterWarpCommands();

// Control ids of the WARPEDIT dialog: row r (0..19) has its number at WarpRowNumberId + r, its
// fields at WarpRowFieldId + 20 f + r (f 0..3: source x, source y, target x, target y), its Use box
// at WarpRowUseId + r and its errors at WarpRowErrorXId + r and WarpRowErrorYId + r.
inline constexpr int WarpRowNumberId = 3000;
inline constexpr int WarpRowFieldId = 3020;
inline constexpr int WarpRowUseId = 3100;
inline constexpr int WarpRowErrorXId = 3120;
inline constexpr int WarpRowErrorYId = 3140;
inline constexpr int WarpLoadId = 1005;
inline constexpr int WarpNewId = 1006;
inline constexpr int WarpAddKeyboardId = 1008;
inline constexpr int WarpAddMouseId = 1009;
inline constexpr int WarpRunId = 1010;
inline constexpr int WarpRemoveId = 1011;
inline constexpr int WarpSaveId = 1016;
inline constexpr int WarpAddEdgesId = 2558;

// Shows the table in the dialog: numbers and coordinates "%.5f", the Use boxes, the errors of
// enabled rows "%6.2f" with the largest of each column marked "* %6.2f".
void FillControlPointRows(platform::ui::WindowHandle dialog);

// The inverting circle of radius 8 that marks the add tool's first point (client pixels); a
// selection polygon on the view is inverted with it. Drawn twice, it is gone.
void DrawControlPointMarker(platform::gdi::DcHandle dc, int x, int y);

// A pointer move while the add tool's button is held: the marker at the press, the line to the
// pointer and the prompt with both image points.
void TrackAddControlPointPointer(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// The add tool's line (Add (Mouse) Control Point): a control point from the press (source) to the
// release (target), client pixels; false when the tool is not waiting.
bool CompleteAddControlPointTool(platform::ui::WindowHandle window, platform::gdi::Point down,
                                 platform::gdi::Point up);
