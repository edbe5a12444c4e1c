// The global records of path tracking: the step table in its two forms, the node table, the
// neighbour scratch flags, the two move tables and the pixel blocks the tracker reads besides the
// working raster.
#pragma once

#include "core/geometry/path_steps.h"

#include <cstdint>

// The eight direction codes of a pixel's neighbours (TrackingDirection in path_tracking.h).
inline constexpr int kDirectionCount = 8;

// One unit (or merged) step of a tracked path in the integer form. runX and runY are signed
// inclusive run lengths: x2 - x1 + 1 when the difference is 0 or more, x2 - x1 - 1 otherwise.
struct PathStep {
    int32_t keep = 0; // 0 dropped or not chosen, 1 kept or corner, 2 first record of a merged run
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    int32_t runX = 0;
    int32_t runY = 0;
    int32_t spare = 0;
};

// A path holds at most this many records; the append that reaches it hands the path on.
inline constexpr int PathStepLimit = 3999;
// Room of the integer form: record 0 (the StartRun), the path, its closing record and the scratch
// records 4010..4021 that node refinement uses for one branch.
inline constexpr int PathStepIntegerLast = 4021;
inline constexpr int PathStepScratchFirst = 4010;
inline constexpr int PathStepScratchLast = 4021;
// Room of the double form: records 0..4000.
inline constexpr int PathStepDoubleLast = PathStepTableCapacity;

inline constexpr int PathNodeCapacity = 3998;

// A node of the current TrackPaths call: a pixel where the line network is cut into paths.
struct PathNode {
    int32_t x = 0;
    int32_t y = 0;
    int32_t state = 0;             // 1 open; -1 open and next to a path's start node; 0 exhausted
    int32_t blockedDirection = -1; // a first step a path from here may not take, -1 none
};

// One point move: (fromX, fromY) goes to (toX, toY), pixel coordinates.
struct PathEndMove {
    double fromX = 0.0;
    double fromY = 0.0;
    double toX = 0.0;
    double toY = 0.0;
};

inline constexpr int MoveTableCapacity = 3998;

struct PathTrackingState {
    // Integer form, records 0..4021; record 0 is the StartRun of a path found by the raster scan.
    PathStep PathStepTable[PathStepIntegerLast + 1] = {};
    // Double form over the same index space (RegionStep): mark = keep, spare1 = runX,
    // spare2 = runY; geometry reads it through PathStepsRef().
    PathStepRecord RegionStepTable[PathStepDoubleLast + 1] = {};
    int PathStepCount = 0;

    PathNode PathNodeTable[PathNodeCapacity + 1] = {}; // 1-based
    int PathNodeCount = 0;
    int CurrentPathNode = 0;

    // Ink flags per direction code and their number, for the last pixel whose neighbours were
    // counted.
    int NeighbourFlags[kDirectionCount] = {};
    int NeighbourCount = 0;

    // Units of work per tenth of the progress bar of the current long pass.
    unsigned RowsPerProgressStep = 0;

    // "Bias Orthogonal" of the Picture/Photo dialog: squares small staircases of outlines.
    int BiasOrthogonal = 0;

    // The full node table is reported once per TrackPaths call.
    bool NodeTableFullReported = false;
    // Whether the tracker's pixel index of the nodes matches PathNodeTable; a reset table drops it.
    bool NodeIndexValid = false;
};
extern PathTrackingState PathTracking;

struct MoveTablesState {
    PathEndMove PathEndMoveTable[MoveTableCapacity + 1] = {}; // 1-based
    int PathEndMoveCount = 0;
    PathEndMove NodeMoveTable[MoveTableCapacity + 1] = {}; // 1-based
    int NodeMoveCount = 0;
    int NodeMoveOrder[MoveTableCapacity + 3] = {}; // 1-based, entry numbers in sorted order
};
extern MoveTablesState MoveTables;

// Pixel blocks laid out exactly as RasterBits that the run owns and points to for its duration:
// RasterWorkCopy, the reduced raster before tracking (gap jumping writes its fills there and node
// refinement reads it), and lpEditDib, the pixels as they were before the run. Null when no run
// holds them; the tracker then reads RasterBits in their place.
struct VectorizeBuffersState {
    uint8_t* RasterWorkCopy = nullptr;
    uint8_t* lpEditDib = nullptr;
    int EditBufferStride = 0;
    int ColourSelectOn = 0; // colour separation: one run per selected colour layer
};
extern VectorizeBuffersState VectorizeBuffers;

// The double form as the geometry library borrows it (records 1..4000).
[[nodiscard]] PathStepTableRef PathStepsRef();

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetTrackingState();
