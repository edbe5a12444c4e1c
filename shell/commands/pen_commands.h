// The pen tools' menu side: the drawing menu of a polyline, polygon or Bezier being clicked
// (complete, close, undo the last side, a sharp point, quit), key #, the shape-in-progress answer
// the right button asks for, and the raster text dialog's help.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

// Items of the drawing menu.
inline constexpr unsigned kCompleteShapeItem = 55555;
inline constexpr unsigned kUndoLastSegmentItem = 66666;
inline constexpr unsigned kMakeLastPointSharpItem = 77777;
inline constexpr unsigned kCloseShapeItem = 88888;
inline constexpr unsigned kQuitShapeItem = 99999;

// The drawing menu at the client point; the choice is carried out at once.
void ShowPenDrawingMenu(platform::ui::WindowHandle window, platform::gdi::Point at);

void RegisterPenCommands();
