// The single instances of the raster cleanup filters' records.
#include "filters/state.h"

SpeckleState Speckle;
FloodFillState FloodFill;
FilterBuffersState FilterBuffers;

void ResetFiltersState() {
    Speckle = {};
    FloodFill = {};
    FilterBuffers = {};
}
