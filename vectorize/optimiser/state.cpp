// The global records of the segment optimiser.
#include "vectorize/optimiser/state.h"

SegmentTableState SegmentTable;
SkewMeasureState SkewMeasure;

void ResetOptimiserState() {
    SegmentTable = {};
    SkewMeasure = {};
}
