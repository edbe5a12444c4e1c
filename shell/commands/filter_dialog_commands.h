// The Raster Effects handlers of the neighbourhood filters with a live preview: Thicken > Pixels...,
// Detect Edges > Simple and Canny, Threshold > Adaptive..., Negate and the parallel thinning key,
// and the command-file forms of the same filters.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Registers ThickenPixelsCommand, ThickenLinesCommand, SimpleThresholdCommand, SimpleEdgeDetectionCommand, CannyEdgeDetectionCommand,
// AdaptiveThresholdCommand, NegateCommand and ThinParallelCommand.
void RegisterFilterDialogCommands();

// The keyword forms, on the current ViewRect (adaptive threshold and edge detection rewrite the whole image)
// without an undo step. 0, or -1 when the filter could not get its memory.
int ThickenPixelsKeyword(platform::ui::WindowHandle window, int proximity); // runs for 2..8 only
int DetectEdgesKeyword(platform::ui::WindowHandle window);
int ThresholdAdaptiveKeyword(platform::ui::WindowHandle window, int window_, int background);
// The simple threshold of the whole image at the level (stored whatever the raster); a 1-bit raster
// is left alone. 0, or -1 when the grey copy could not be had.
int ThresholdSimpleKeyword(platform::ui::WindowHandle window, int level);
// Near-white colours of the table sent to the last entry; -1 for a raster without a colour table.
int ForceToWhiteKeyword(platform::ui::WindowHandle window, int percent);
// Hole removal as the keyword, the dialog and the batch run it: edge holes first, then the holes.
int RemoveHolesWithEdgeHoles(platform::gdi::DcHandle dc);

inline constexpr int ThickenLabelId = 2698;
inline constexpr int ThickenSliderId = 2699;
inline constexpr int ThickenValueId = 2700;
inline constexpr int CannyFeatureSliderId = 2865;
inline constexpr int CannyFeatureValueId = 2873;
inline constexpr int CannyLowSliderId = 2864;
inline constexpr int CannyLowValueId = 2868;
inline constexpr int CannyHighSliderId = 2863;
inline constexpr int CannyHighValueId = 2870;
inline constexpr int AdaptiveWindowSliderId = 2211;
inline constexpr int AdaptiveWindowValueId = 2660;
inline constexpr int AdaptiveBackgroundSliderId = 2209;
inline constexpr int AdaptiveBackgroundValueId = 2661;
inline constexpr int AdaptiveSimpleButtonId = 6;
inline constexpr int SimpleThresholdSliderId = 2659;
inline constexpr int SimpleThresholdValueId = 2662;
inline constexpr int SimpleAdaptiveButtonId = 2693;
