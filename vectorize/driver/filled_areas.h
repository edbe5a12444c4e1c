// Filled discs and rectangles: ink too wide anywhere to be a stroke, written as the solid they
// are at the ink's size, with the records the thinning left inside them taken out.
#pragma once

#include <cstdint>

// Over the run area of the working raster (the ink as it was before the run), each piece of ink
// that holds a disc of kFillCoreRadius pixels, whose edge is mostly paper, that is round or a
// filled rectangle and at most kLargestFillSide pixels a side is appended as a CIRCLE-SOLID or a
// POLYGON-SOLID; the entities of [firstRecord, endRecord) that lie wholly inside it are deleted.
// Returns the solids written, or -1 when the work file refused a write (its message has been
// shown; what was written stays).
[[nodiscard]] int WriteFilledAreas(int64_t firstRecord, int64_t endRecord);

// A stroke this wide or wider holds the core disc: 7 px, wider than the usual drafting pens.
inline constexpr double kFillCoreRadius = 3.5;
inline constexpr int kLargestFillSide = 128;
