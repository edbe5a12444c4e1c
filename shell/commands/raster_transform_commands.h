// Raster Effects > Rotate > by Degrees and by Line, Skew... and Scale..., and the turn and scale of
// the floating selection (by value and by cursor), with their dialogs ROTATE, RASTERSKEW and
// SCALERASTER.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

// ROTATE: edit 1000 shows RasterTransform.RotationAngle ("%.2f"); OK stores what was typed (at
// most 6 characters read as a real), Cancel sets the angle to 0 and Shell.DialogCancelled.
intptr_t RotateDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                       platform::ui::LPARAM lParam);

// 176, 672, 882, 187, 733, 734, 792, 840.
void RegisterRasterTransformCommands();
