// Palette > Select Color Layers...: the colours of the table whose layers colour separation runs
// on, chosen in a grid of the table's entries.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Registers SelectColourLayersCommand.
void RegisterColourLayersCommands();

inline constexpr int ColourLayersActivatedId = 2339;

// The grid of the dialog in client pixels: the top-left corner of entry 0's cell and the cell size.
struct ColourLayerGrid {
    int x0 = 0, y0 = 0, cw = 1, ch = 1;
    double sx = 1, sy = 1;
};
[[nodiscard]] ColourLayerGrid ColourLayerGridOf(platform::ui::WindowHandle dialog);
