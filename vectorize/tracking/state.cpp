// The global records of path tracking.
#include "vectorize/tracking/state.h"

PathTrackingState PathTracking;
MoveTablesState MoveTables;
VectorizeBuffersState VectorizeBuffers;

PathStepTableRef PathStepsRef() {
    return {PathTracking.RegionStepTable, &PathTracking.PathStepCount, PathStepTableCapacity};
}
