// The global records of path tracking.
#include "vectorize/tracking/state.h"
#include "vectorize/tracking/path_tracking.h"

PathTrackingState PathTracking;
MoveTablesState MoveTables;
VectorizeBuffersState VectorizeBuffers;

PathStepTableRef PathStepsRef() {
    return {PathTracking.RegionStepTable, &PathTracking.PathStepCount, PathStepTableCapacity};
}

void ResetTrackingState() {
    ResetPathTracking(); // the node and move indexes go with the tables
    VectorizeBuffers = {};
}
