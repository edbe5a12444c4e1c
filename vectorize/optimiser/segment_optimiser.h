// The segment optimiser: the table of segments from path tracking, its batches of passes, the
// write-out of the surviving segments and the skew measurement.
#pragma once

#include "vectorize/optimiser/state.h"

// Appends one segment (unless SegmentFlushRequested is 1) and processes the table when it then
// holds SegmentTableCapacity points or a flush was requested. The run's final flush sets
// SegmentFlushRequested to 1 and calls OptimizeVectors(0, 0, 0, 0).
void OptimizeVectors(int x1, int y1, int x2, int y2);

// Empties the table, the flush request and the batch count (the start of a run).
void ResetSegmentOptimiser();

// Gives the preparations' kept measures of segment p (points p and p + 1) the angle and length a
// pass worked out from the differences of its ends as they now are, dx = x[p] - x[p + 1] and dy =
// y[p] - y[p + 1]: exactly atan2(dy, dx) in degrees (times 57.29577951) and hypot(dx, dy), as a
// measure gives them, so that the next measure of the same differences gives them again.
void KeepSegmentMeasures(int p, double dx, double dy, double angle, double length);
// The kept angle (on the plane in hand) and length of segment p, each with whether it was kept
// for the differences of the segment's ends as they now are; for the tests of those who keep them.
struct KeptSegmentMeasure {
    bool angleKept, lengthKept;
    double angle, length;
};
[[nodiscard]] KeptSegmentMeasure KeptSegmentMeasuresOf(int p);
