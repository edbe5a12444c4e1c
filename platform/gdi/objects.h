// Drawing objects: pens, brushes, palettes and regions, their stock instances and their queries.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

// Pen styles, end caps, joins and types; values combine with | as the drawing code writes them.
constexpr uint32_t PS_SOLID = 0;
constexpr uint32_t PS_DASH = 1;
constexpr uint32_t PS_DOT = 2;
constexpr uint32_t PS_DASHDOT = 3;
constexpr uint32_t PS_DASHDOTDOT = 4;
constexpr uint32_t PS_NULL = 5;
constexpr uint32_t PS_INSIDEFRAME = 6;
constexpr uint32_t PS_USERSTYLE = 7;
constexpr uint32_t PS_ALTERNATE = 8;
constexpr uint32_t PS_STYLE_MASK = 0x0000000F;
constexpr uint32_t PS_ENDCAP_ROUND = 0x00000000;
constexpr uint32_t PS_ENDCAP_SQUARE = 0x00000100;
constexpr uint32_t PS_ENDCAP_FLAT = 0x00000200;
constexpr uint32_t PS_ENDCAP_MASK = 0x00000F00;
constexpr uint32_t PS_JOIN_ROUND = 0x00000000;
constexpr uint32_t PS_JOIN_BEVEL = 0x00001000;
constexpr uint32_t PS_JOIN_MITER = 0x00002000;
constexpr uint32_t PS_JOIN_MASK = 0x0000F000;
constexpr uint32_t PS_COSMETIC = 0x00000000;
constexpr uint32_t PS_GEOMETRIC = 0x00010000;
constexpr uint32_t PS_TYPE_MASK = 0x000F0000;

// Brush styles.
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
constexpr uint32_t BS_HOLLOW = BS_NULL;
constexpr uint32_t BS_PATTERN = 3;

struct LogBrush {
    uint32_t lbStyle = BS_SOLID;
    ColorRef lbColor = 0;
    int32_t lbHatch = 0;
};

// A pen of width 1 or a cosmetic style draws one device pixel wide whatever the mapping; a wider
// pen is geometric: its width is in logical units, its ends round and its joins round.
PenHandle CreatePen(uint32_t style, int32_t width, ColorRef color);
// Geometric pens take caps, joins and, with PS_USERSTYLE, alternating dash and gap lengths in
// logical units (at most 16). Cosmetic pens must have width 1 and a solid brush.
PenHandle ExtCreatePen(uint32_t style, uint32_t width, const LogBrush& brush, uint32_t styleCount,
                       const uint32_t* styles);

BrushHandle CreateSolidBrush(ColorRef color);
// An 8 x 8 pattern from the top-left corner of a bitmap (which the brush copies). A 1-bit pattern
// paints its 0 pixels in the text colour and its 1 pixels in the background colour of the context.
BrushHandle CreatePatternBrush(BitmapHandle pattern);

// Stock objects: shared, never deleted (DeleteObject on them succeeds and does nothing).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FONT = 13;
GdiObject GetStockObject(int which);

// Palettes. Colours given as PaletteIndex(i) draw with entry i of the selected palette.
struct PaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
constexpr ColorRef PaletteIndex(uint16_t i) {
    return 0x01000000u | i;
}
constexpr ColorRef PaletteRgb(uint8_t r, uint8_t g, uint8_t b) {
    return 0x02000000u | Rgb(r, g, b);
}
// At most 256 entries.
PaletteHandle CreatePalette(const std::vector<PaletteEntry>& entries);
PaletteHandle SelectPalette(DcHandle dc, PaletteHandle palette, bool forceBackground);
// Returns the number of entries realized (the palette's size; there is no system palette to share).
uint32_t RealizePalette(DcHandle dc);

// Regions, in device units. Combine modes and the kinds CombineRgn returns.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int REGION_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// The right and bottom edges are outside the region.
RegionHandle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
RegionHandle CreateRectRgnIndirect(const Rect& rect);
// dest = a op b; dest must exist (it may be a or b).
int CombineRgn(RegionHandle dest, RegionHandle a, RegionHandle b, int mode);

} // namespace platform::gdi
