// The copy of the raster's colour table that travels with raster undo, and the drawing-colour swatch.
#pragma once

#include "platform/gdi/gdi_types.h"

// Copies the working raster's colour table into ColourTableSnapshot (valid 0 for a plain 24-bit raster).
void SaveColourTable();
// Makes the snapshot the raster's colour table again; 0, or -2 when the table cannot grow.
[[nodiscard]] int RestoreColourTable(platform::gdi::DcHandle hdc);
// Sets Colour.Swatch from DrawColorIndex: the colour and its "RGB (r, g, b)" label, or cleared boxes.
void DrawColourSwatch(platform::gdi::DcHandle hdc);
