// Vector Edit > Modify: the whole-drawing transforms (Rotate, Scale...), the attributes taken from
// the raster (Vector Widths / Colors to Raster), the solid and outline swap and Assign Z Coords,
// with the command-file forms of rotating and scaling. Each handler gives 0 when done and a
// negative value when it failed or was refused.
#pragma once

#include "platform/ui/window.h"

#include <cstdint>

// The Assign Z Coords item of the vector selection popup menu.
inline constexpr int kAssignZValueCommand = 873;

// ROTATEVECTOR: the angle is kept for the next rotation; with a drawing open and an angle other
// than 0 the drawing turns about the canvas centre. The vector undo files are deleted first, as an
// older step could not be applied to the turned records. 0 done (or nothing to do), negative failed.
int RotateVectorKeyword(platform::ui::WindowHandle window, double angle);
// SCALEVECTOR: the factors are kept for the Scale dialog; with a drawing open they scale it as the
// menu item does (the undo files deleted first). Factors that are not positive, or both 1, change
// nothing.
int ScaleVectorKeyword(platform::ui::WindowHandle window, double sx, double sy);

// The dialog procedures of SCALEVECTOR ("Vector Scale Settings") and GETZVALUE ("Z Coords Value").
intptr_t ScaleVectorDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                               platform::ui::LPARAM lParam);
intptr_t ZValueDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);

// Registers 816, 817, 818, 186, 553, 869, 795, 873, 603 and 889 (dash and arrow line
// identification).
void RegisterWholeDrawingCommands();
