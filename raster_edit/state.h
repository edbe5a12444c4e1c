// The global records of the colour code: the quantiser's palette and tree, the palettes a reduction
// maps to, the colour-table snapshot of raster undo, the drawing colour and its swatch.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <string>
#include <vector>

// One node of the colour octree; zero-filled when made. Sums are 64-bit because one leaf of a large
// scan (65535 x 65535 pixels) can gather more than 2^32 / 255 pixels.
struct OctreeNode {
    int Leaf = 0;
    uint32_t PixelCount = 0;
    uint64_t RedSum = 0;
    uint64_t GreenSum = 0;
    uint64_t BlueSum = 0;
    uint64_t ReservedSum = 0;
    OctreeNode* Children[8] = {};
    OctreeNode* NextReducible = nullptr;
};

inline constexpr int OctreeMaxDepth = 8;
inline constexpr int OctreeLeafFloor = 48;
inline constexpr int KeepBlackWhite = 1;

// Alive only during one reduction; InitOctree starts it and DeleteOctree frees its nodes.
struct ColourOctreeState {
    OctreeNode* Root = nullptr;
    unsigned Depth = 0;
    uint32_t LeafCount = 0;
    uint32_t LeafLimit = 16;
    int RequestedColours = 0;
    OctreeNode* ReducibleLists[OctreeMaxDepth + 1] = {};
};
extern ColourOctreeState ColourOctree;

// What a raster snapshot of the colour table holds; raster undo files store the same fields.
struct ColourTableSnapshotState {
    int16_t Count = 0;
    int16_t TableFlag = 0;
    int16_t Entries[256][3] = {};
    int Valid = 0;
};
extern ColourTableSnapshotState ColourTableSnapshot;

// What the status area and the colour bar show of the drawing colour; they paint from it.
struct ColourSwatchState {
    int Shown = 0; // 0: both boxes cleared to the background
    platform::gdi::ColorRef Colour = 0;
    std::string Label;      // "RGB (r, g, b)", at most 32 characters
    int ColourBarShown = 0; // set by the shell while the colour bar is on screen
    int ColourBarDrawn = 0; // 1 when the bar's boxes show the swatch too
};

struct ColourState {
    platform::gdi::RgbQuad QuantisedPalette[256] = {};
    uint32_t QuantisedCounts[256] = {};
    int PaletteCapacity = 256; // 2, 16 or 256 entries of room in the raster's table
    int16_t TargetPalette[256][3] = {};
    int16_t UserPalette[256][3] = {};
    int SegmentedPaletteValid = 0;
    // The drawing colour: an index of the table, 999 for CurrentColour, -1 none.
    int DrawColorIndex = -1;
    platform::gdi::ColorRef CurrentColour = 0;
    // The third text of the 24-bit window title: "(256)" while the raster has a colour table.
    std::string TitleColourText;
    // The raster's logical palette: its entries, red, green, blue; empty when there is none.
    std::vector<platform::gdi::RgbQuad> RasterLogicalPalette;
    int RasterLogicalPaletteValid = 0;
    // Colours the display can show at once; -1 a true-colour display (no palette for 24 bits).
    int DisplayColourCount = -1;
    ColourSwatchState Swatch;
};
extern ColourState Colour;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetRasterEditState();
