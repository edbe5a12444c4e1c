// The single instances of the raster cleanup filters' records.
#include "filters/state.h"

// Defines the filters' shared global records and one reset that assigns each a value-initialised
// object, making the member defaults in state.h the start values.
SpeckleState Speckle;
FloodFillState FloodFill;
FilterBuffersState FilterBuffers;
ThickenState Thicken;
ParallelThinningState ParallelThinning;
CannyState Canny;
PreviewPaneState PreviewPane;
SegmentationState Segmentation;

void ResetFiltersState() {
    Speckle = {};
    FloodFill = {};
    FilterBuffers = {};
    Thicken = {};
    ParallelThinning = {};
    Canny = {};
    PreviewPane = {};
    Segmentation = {};
}
