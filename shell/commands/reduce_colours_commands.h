// Palette > View/Edit Palette... (the Reduce Colors dialog): the colour table as a 16 x 16 grid
// with the use of each entry, a selection by clicks, strips and colour range, the selected or
// unselected colours replaced by white, black or a picked entry with a live preview, the table
// sorted by palette order, hue or luminance, and the drawing colour picked.
#pragma once

#include "platform/ui/ui_types.h"

// Registers ViewEditPaletteCommand.
void RegisterReduceColoursCommands();

// Control ids of the dialog.
inline constexpr int ReduceFromSelectedId = 2329;
inline constexpr int ReduceFromUnselectedId = 2330;
inline constexpr int ReduceToWhiteId = 2331;
inline constexpr int ReduceToBlackId = 2332;
inline constexpr int ReduceToPickId = 2333;
inline constexpr int ReducePickButtonId = 2334;
inline constexpr int ReduceRangePercentId = 1000;
inline constexpr int ReduceRangeButtonId = 2336;
inline constexpr int ReduceClearHistogramId = 2337;
inline constexpr int ReduceClearSelectionId = 2338;
inline constexpr int ReduceSortPaletteId = 2339;
inline constexpr int ReduceSortHueId = 2340;
inline constexpr int ReduceSortLuminanceId = 2341;
inline constexpr int ReducePreviewChangeId = 2342;
inline constexpr int ReduceScaleBarId = 2378;
inline constexpr int ReduceDepthTextId = 2206;
inline constexpr int ReduceColoursTextId = 2335;
inline constexpr int ReduceUsedTextId = 2207;
inline constexpr int ReducePickedTextId = 2208;
inline constexpr int ReduceRestoreId = 5;
// The areas the window shows of what the dialog paints beside the grid: the three swatches and
// the scale's level bar.
inline constexpr int ReduceSwatchAreaId = 2343;
inline constexpr int ReduceLevelAreaId = 2344;

// The grid in client pixels, from the hidden frame 2702 (538 x 552 units).
struct ReduceColoursGrid {
    int ox = 0, oy = 0;       // the frame's top-left corner
    int x0 = 0, y0 = 0;       // entry 0's cell
    int cw = 1, ch = 1;       // a cell
    double sx = 1, sy = 1;    // pixels per unit
};
[[nodiscard]] ReduceColoursGrid ReduceColoursGridOf(platform::ui::WindowHandle dialog);
