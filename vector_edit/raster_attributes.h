// What the working raster says about the drawing: the width of the drawn line under each entity
// as a pen width class, and the colour that dominates under each entity and text string. Both
// passes sample only inside the given image rectangle and take no undo step.
#pragma once

#include <cstdint>

// The width of the ink run across the walk at (x, y); direction is the walk's step code (0 to 7,
// -1 none). mode 1: both sides and the centre pixel; else side B x 65536 + side A.
int MeasureLineWidthAt(int x, int y, const uint8_t* bits, int direction, int mode);
// Votes 3 for the pixel's colour index and 1 for each neighbour's; 1.
int VotePixelColor(int x, int y, const uint8_t* bits);

// The rectangle is two corners in either order. 0 done, -1 without a drawing or raster or when the
// work file could not be written.
int AssignVectorWidthsFromRaster(int x1, int y1, int x2, int y2);
// Only rasters with a colour table (at most 8 bits, or 24 bits matching a table); others do nothing.
int ChangeVectorColorsToRaster(int x1, int y1, int x2, int y2);

// The colour votes, one per index (999: a plain 24-bit pixel).
inline constexpr int kColorVoteEntries = 1000;
