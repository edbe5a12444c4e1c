// The step table of a tracked path, in the ten-double record form the geometry code reads and
// writes, and the hooks through which geometry reaches the raster pen and the vector work file.
#pragma once

#include "core/geometry/geometry_types.h"

#include <cstdint>
#include <functional>

// One step of a path from (startX, startY) to (endX, endY). The fitter fills mark, length,
// angle and turnSign; the two spare fields belong to the path tracker.
struct PathStepRecord {
    double mark = 0.0; // 0 no corner at the end of the step, else the rule that set one
    double startX = 0.0;
    double startY = 0.0;
    double endX = 0.0;
    double endY = 0.0;
    double spare1 = 0.0;
    double spare2 = 0.0;
    double length = 0.0;
    double angle = 0.0; // at the joint with the next step, 180 straight
    double turnSign = 0.0;
};

inline constexpr int PathStepTableCapacity = 4000;

// The path tracker owns its table; geometry borrows it through this view. Records are numbered
// from 1, so `records` must have capacity + 1 elements (records[0] is never used); the fitter
// also needs record n + 1 free for a chain of n steps.
struct PathStepTableRef {
    PathStepRecord* records = nullptr;
    int* count = nullptr;
    int capacity = PathStepTableCapacity;
};

// TraceLinePixels of the raster editor: walks the pixel line and acts by mode; the result packs
// the pixel count (low 16 bits) and the hit count (high 16 bits).
using TraceLinePixelsFn = std::function<int(int x1, int y1, int x2, int y2, int mode, double tolerance)>;

// The vector work file's appenders (AppendVectorRecord, AppendVectorWithUndo) and the move of
// its position to the end before a run of appends.
using AppendVectorFn =
    std::function<int(std::int16_t type, double x1, double y1, double x2, double y2, std::int16_t part)>;
struct VectorFileSink {
    AppendVectorFn appendRecord;
    AppendVectorFn appendWithUndo;
    std::function<void()> seekToEnd;
};

// Switches of the vectorization settings read by the joint passes.
struct JoinOptions {
    int BiasOrthogonal = 0;
    double DeviationFactor = 2.2;
};
