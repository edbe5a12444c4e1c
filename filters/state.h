// The global records of the raster cleanup filters: the speckle settings, the fill tables and the
// scratch copy of the raster that the passes read while they rewrite it.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <array>
#include <cstdint>
#include <memory>

struct SpeckleState {
    int SpeckleMode = 1;      // 1 speckles, 0 holes
    int SpeckleHoleSize = 0;  // 0..63: the largest bounding-box side removed; 0 removes nothing
    int SpeckleFullImage = 0; // the dialog's "Apply changes to Full Image"
    int SpecklePerColour = 0; // one run per selected colour layer
};
extern SpeckleState Speckle;

struct FillPoint {
    int32_t x = 0;
    int32_t y = 0;
};

constexpr int FillTableCapacity = 3998;
// After an expansion the stack is spilled above this many points...
constexpr int FillSpillThreshold = 2980;
// ...and the spilled expansion stops once the stack grows beyond this many.
constexpr int FillSpillStop = 3980;

struct FloodFillState {
    std::array<FillPoint, FillTableCapacity> FillStack{};
    int FillStackCount = 0;
    std::array<FillPoint, FillTableCapacity> FillObjectList{};
    int FillObjectCount = 0;
    std::array<FillPoint, FillTableCapacity> FillSpillList{};
    int FillSpillCount = 0;
    int FillRecording = 0;
    int FillMarkIndex = 0;
    platform::gdi::ColorRef FillMarkColour = 0;
};
extern FloodFillState FloodFill;

// One copy of the working raster's pixel rows (same stride and row order). Each pass that uses it
// frees and allocates it anew; it stays allocated after the pass.
struct FilterBuffersState {
    std::unique_ptr<uint8_t[]> RasterWorkCopy;
    uint64_t RasterWorkCopyBytes = 0;
};
extern FilterBuffersState FilterBuffers;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetFiltersState();
