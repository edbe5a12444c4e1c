// The global records of the segment optimiser: the segment table and its companions, and the
// results of the skew measurement.
#pragma once

#include <cstdint>

// 8000 points, 4000 segments; segment k owns points 2k - 1 and 2k.
inline constexpr int SegmentTableCapacity = 8000;

// Kind values of a point: 0..4 live (a class set before each pass), 5 dropped, 10 and above
// absorbed or marked by a pass.
inline constexpr int16_t SegmentKindDropped = 5;
inline constexpr int16_t SegmentKindAbsorbed = 10;

// Parallel 1-based arrays, index 0 unused; two spare entries after the capacity for the passes
// that look one point past the end.
struct SegmentTableState {
    double x[SegmentTableCapacity + 3] = {};
    double y[SegmentTableCapacity + 3] = {};
    int16_t pointNumber[SegmentTableCapacity + 3] = {};
    int16_t kind[SegmentTableCapacity + 3] = {};
    double angle[SegmentTableCapacity + 3] = {};
    double length[SegmentTableCapacity + 3] = {};
    uint8_t swapped[SegmentTableCapacity + 3] = {};
    uint8_t dashType[SegmentTableCapacity + 3] = {};
    uint8_t arrowType[SegmentTableCapacity + 3] = {};

    int SegmentPointCount = 0;     // always even
    int SegmentFlushRequested = 0; // 1: the next call processes and empties the table
    int LooseEndRemovalActive = 0;
    int OptimizerBatchCount = 0;
};
extern SegmentTableState SegmentTable;

struct SkewMeasureState {
    int SkewMeasureStrip = 0; // 0 the left strip, 1 the top strip
    double MeasuredSkewAngle = 0.0;
    double MeasuredSkewLength = 0.0;
};
extern SkewMeasureState SkewMeasure;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetOptimiserState();
