// Ink that a run's records do not reach: small shapes the thinning wore down to nothing the
// tracker follows (filled dots and squares, short thick strokes) written as the entity they are.
#pragma once

#include <cstdint>

// Over the run area of the working raster, each connected piece of ink no record of
// [firstRecord, endRecord) lies on, of at most kLargestUntracedSide pixels a side and at least
// kSmallestUntracedSide, is appended as a CIRCLE-SOLID (round), a POLYGON-SOLID (a filled
// rectangle) or a LINE along it (elongated). Returns the entities written, or -1 when the work
// file refused one (its message has been shown; what was written stays).
[[nodiscard]] int WriteUntracedInk(int64_t firstRecord, int64_t endRecord);

inline constexpr int kLargestUntracedSide = 100;
inline constexpr int kSmallestUntracedSide = 4;
