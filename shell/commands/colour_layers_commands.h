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

// COLORLAYERSON and the batch's "Color Layers": every colour the raster's pixels use becomes a
// colour layer (a 24-bit raster is first reduced to 8 bits), and colour separation is switched on.
// The last table entry (the paper) is never marked; a 1-bit raster marks its entry 0. 0, or -1
// when the reduction to 8 bits failed.
int MarkEveryColourLayer(platform::ui::WindowHandle window);
// COLORLAYERSOFF: separation off; the layers stay chosen for the next time it is switched on.
void SwitchColourLayersOff();
