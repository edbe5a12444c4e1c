// The AutoCAD Color Index palette and the nearest-colour lookups on 256-entry RGB tables.
#pragma once

#include <cstdint>

// Red, green, blue of each ACI index 0..255.
extern const int16_t AciColourTable[256][3];

// Index of the nearest entry of a 256-entry RGB table by squared distance; an exact match returns
// at once and among equally near entries the lowest index wins. Inputs are taken as 16-bit values.
[[nodiscard]] int FindNearestTableColour(int red, int green, int blue, const int16_t (*table)[3]);

// Index 0..255 of the nearest ACI colour.
[[nodiscard]] int FindNearestAciColour(int red, int green, int blue);

// CAD's colour 7 is no colour of its own: black on light paper, white on dark. Red, green, blue
// packed as R * 65536 + G * 256 + B.
[[nodiscard]] int32_t AciSevenRgb(int paperRed, int paperGreen, int paperBlue);
// The ACI index a colour is written as: 7 for CAD's colour 7 (index 7 in AciSevenRgb's colour of
// the paper), else the nearest entry.
[[nodiscard]] int WrittenAci(int red, int green, int blue, int index, int paperRed, int paperGreen, int paperBlue);
