// The global records of the raster cleanup filters: the speckle settings, the fill tables and the
// scratch copy of the raster that the passes read while they rewrite it.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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
    // One grey level per pixel for the simple threshold (width x height, row 0 first).
    std::unique_ptr<uint8_t[]> GreyBuffer;
    int GreyWidth = 0;
    int GreyHeight = 0;
};
extern FilterBuffersState FilterBuffers;

// Pixel thickening: the dialog's face and setting.
struct ThickenState {
    int ThickenMode = 0;       // 0 lines, 1 pixels
    int ThickenProximity = 2;  // pixels: the least ink neighbours (2..8); lines: 0 off, 2 on
    int ThickenFullImage = 0;  // the dialog's "Apply changes to Full Image"
};
extern ThickenState Thicken;

// The table-driven parallel thinning: the rows still to visit (one byte a row).
struct ParallelThinningState {
    std::array<uint8_t, 256> ThinDeleteTable{};
    std::vector<uint8_t> RowActive;
};
extern ParallelThinningState ParallelThinning;

// The Canny dialog's sliders (hundredths) and whether the raster holds the last run's result.
struct CannyState {
    int CannyFeatureDefinition = 80; // sigma x 100, 40..250
    int CannyLowThreshold = 40;      // low / high x 100, 10..60
    int CannyHighThreshold = 77;     // share of candidates below the high threshold x 100, 60..100
};
extern CannyState Canny;

// The filter preview pane of the one open filter dialog, and the untouched image it previews from.
struct PreviewPaneState {
    platform::gdi::Rect PreviewRect{0, 0, -1, -1};
    platform::gdi::Rect SavedViewRect{0, 0, -1, -1};
    platform::gdi::Rect PaneRect{0, 0, -1, -1};
    platform::gdi::Rect PaneGroupRect{0, 0, -1, -1};
    platform::gdi::Rect NavigatorRect{0, 0, -1, -1};
    platform::gdi::Rect SwatchRect{0, 0, -1, -1};
    platform::gdi::Point DragStart{-1, -1};
    platform::gdi::Point DragPoint{-1, -1};
    platform::gdi::Point PanAnchor{0, 0};
    int PreviewZoomWindowMode = 0;
    int PreviewPanMode = 0;
    int PreviewPickMode = 0;
    int ColourDialogPickMode = 0;
    int PickedColourIndex = 0;
    platform::gdi::ColorRef PickedColour24 = 0;
    int PreviewValid = 0;
    // Set when one threshold dialog hands over to the other (its Adaptive or Simple button).
    int ThresholdDialogSwitch = 0;
    // The raster's pixel rows and colour table as they were when the dialog opened (image row 0
    // first, as the raster holds them): every preview run and Cancel start again from them.
    std::vector<uint8_t> UntouchedPixels;
    std::vector<platform::gdi::RgbQuad> UntouchedTable;
    int32_t UntouchedStride = 0;
    int32_t UntouchedWidth = 0;
    int32_t UntouchedHeight = 0;
    int32_t UntouchedBits = 0;
};
extern PreviewPaneState PreviewPane;

// Colour segmentation: the dialog's three settings, kept for the program run.
struct SegmentationState {
    int FeatureDefinition = 3;   // row 1 ("High", least smoothing) .. 5 ("Low") of the smoothing table
    int ReducedColourCount = 14; // colours asked of, then given by, the colour reduction (2..254)
    int MinimumFeatureSize = 0;  // largest feature merged away, 0 = "None" (0..63)
};
extern SegmentationState Segmentation;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetFiltersState();
