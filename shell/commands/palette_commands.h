// The Palette menu handlers whose colour operations exist: automatic reduction, depth reduction
// and the AutoCAD and grey-scale palettes. Each handler gives 0 when done (also when there was
// nothing to do) and a negative value when it failed or was refused.
#pragma once

#include "platform/ui/ui_types.h"

// Palette > Reduce Colors Auto with n colours (322 .. 329 for 256 .. 2).
int ReduceColoursAutoHandler(platform::ui::WindowHandle window, int n);
// Palette > Reduce Color Depth to 8, 4 or 1 bits (336, 337, 338).
int ReduceColourDepthHandler(platform::ui::WindowHandle window, int bits);
// Palette > Select Palette > AutoCAD (333) or GrayScale (335).
int SelectPaletteHandler(platform::ui::WindowHandle window, int commandId);

// Registers 322-329, 336-338, 333 and 335.
void RegisterPaletteCommands();
