// Joining the Outline road's pieces into closed contours, one entity each.
#pragma once

#include <cstdint>

// The records [first, end) of the work file that the Outline road wrote for one colour (the last
// records of the file), read against the ink of the raster as it was before the run. The lines
// and Béziers are joined end to end into contours; each contour becomes one closed POLYBEZIER (a
// line is a piece with its controls on it), its ends bridged where the tracking left them apart.
// A contour that stays within a few pixels is a speck: it becomes the outline of the ink pixels
// under it, one closed square-cornered shape per speck. Each contour is followed by those inside
// it (holes, then their islands). Circles stay circles; one that is a shape's outside carries
// polyPieces 1, for the writers that fill shapes. Everything else stays as it is. The number of contours written, or -1 when the file could not be rewritten (it is then as
// it was).
int CloseOutlineContours(int64_t first, int64_t end);
