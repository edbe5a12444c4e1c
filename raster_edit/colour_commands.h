// The Palette and File > Raster colour commands as callable functions; the shell's handlers call
// them and then do the view work (edit mode, repaint, colour bar, UnDo item).
#pragma once

#include "platform/gdi/gdi_types.h"
#include "resources/command_ids.h"

// Number of colours the raster shows: the table's count, 16777216 for a plain 24-bit raster.
[[nodiscard]] int RasterColourTotal();

// Palette > Reduce Colors Auto with n colours: only when n is below the raster's colour count.
// 0 done, 1 nothing to do, -1 no raster, or ReduceColours' code.
[[nodiscard]] int ReduceColoursAutoCommand(platform::gdi::DcHandle hdc, int n);
// Palette > Reduce Color Depth: only when the raster has more bits than the target.
[[nodiscard]] int ReduceColourDepthCommand(platform::gdi::DcHandle hdc, int bits);
// File > Raster > Change Color Depth.
[[nodiscard]] int ChangeColourDepthCommand(platform::gdi::DcHandle hdc, int bits);
// Palette > Select Palette: AutoCAD, GrayScale or the loaded UserPalette (by command id). A
// drawing without a raster gets the palette as the table of its colours.
[[nodiscard]] int SelectPaletteCommand(platform::gdi::DcHandle hdc, int commandId);
