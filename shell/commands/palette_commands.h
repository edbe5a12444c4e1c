// The Palette menu handlers whose colour operations exist: automatic reduction, depth reduction
// and the AutoCAD and grey-scale palettes. Each handler gives 0 when done (also when there was
// nothing to do) and a negative value when it failed or was refused.
#pragma once

#include "platform/ui/ui_types.h"

// Palette > Reduce Colors Auto with n colours (ReduceColoursAuto256Command .. ReduceColoursAuto2Command).
int ReduceColoursAutoHandler(platform::ui::WindowHandle window, int n);
// Palette > Reduce Color Depth to 8, 4 or 1 bits (ReduceColourDepth8BitCommand ..
// ReduceColourDepth1BitCommand).
int ReduceColourDepthHandler(platform::ui::WindowHandle window, int bits);
// Palette > Select Palette > AutoCAD (AutoCadPaletteCommand) or GrayScale (GrayScalePaletteCommand).
int SelectPaletteHandler(platform::ui::WindowHandle window, int commandId);

// Palette > Select Palette > Load Palette... (LoadPaletteCommand): a ".pal" file chosen in a dialog,
// or the one a command file named, read into the user palette and the raster mapped to it.
int LoadPaletteHandler(platform::ui::WindowHandle window);
// Palette > Save Current Palette (SaveCurrentPaletteCommand): the raster's colours to a ".pal" file.
int SaveCurrentPaletteHandler(platform::ui::WindowHandle window);

// Registers the commands above.
void RegisterPaletteCommands();
