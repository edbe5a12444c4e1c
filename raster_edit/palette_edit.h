// The colour-table edits of the Reduce Colors dialog: the selection held in the signs of the
// usage counts, the colour range, the replacement of chosen colours by one entry, and the
// reordering of the table by palette order, hue or luminance with the pixels remapped.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <array>
#include <vector>

// Per-entry pixel counts as CountUsedPaletteColors gives them; a negative count marks the entry
// selected (its size stays the count), 0 an unused entry, which can never be selected. Entry 256
// is the histogram unit.
using PaletteUsageCounts = std::array<int, 257>;

enum class PaletteSortKey { Palette = 0, Hue = 1, Luminance = 2 };

// What the dialog keeps for the program's run.
struct ReduceColoursSettingsState {
    int SelectRangePercent = 0;
    int HistogramScale = 100;            // 20 .. 1000 in steps of 20
    int SortModes[3] = {1, 0, 0};        // Palette, Hue, Luminance: the active one is 1
    std::vector<platform::gdi::RgbQuad> PaletteOrder; // entries 0..n-1 captured under Palette
};
extern ReduceColoursSettingsState ReduceColoursSettings;
void ResetReduceColoursSettingsState();

// Clears the counts (all 257) and counts the working raster's pixels of entries 0 .. n - 1.
void CountPaletteUsage(platform::gdi::DcHandle dc, PaletteUsageCounts& usage, int n);
// The number of used entries and the histogram unit (sum of positive counts / 16, into usage[256]).
int RecountPaletteUsage(PaletteUsageCounts& usage);
// Toggles the selection of a used entry below n; false for an unused or missing one.
bool ToggleUsageSelection(PaletteUsageCounts& usage, int n, int entry);
// Selects every used, unselected entry below n whose red, green and blue each lie within percent
// of the reference entry's own value; the number selected.
int SelectColourRange(PaletteUsageCounts& usage, int n, int reference, int percent);

// Every pixel of a selected entry takes the target entry: indexed pixels their index, a 24-bit
// raster with a colour table its colour (compared with every selected entry in turn); a 1-bit or
// plain 24-bit raster is left alone. The number of pixels changed.
long long ReplaceSelectedColours(const PaletteUsageCounts& usage, int n, int target);

// Reorders entries 1 .. n - 2 of the table (black first and white last stay) by the key, remaps
// indexed pixels to the new places, sets the table on the bitmap and merges duplicate whites.
// Palette puts back the order captured in ReduceColoursSettings.PaletteOrder. Returns the remap
// (old entry -> new entry).
std::array<int, 256> SortRasterColourTable(platform::gdi::DcHandle dc, PaletteSortKey key, int n);
