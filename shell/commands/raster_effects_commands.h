// Raster Effects commands that change the whole image: Auto Deskew (with the skew measurement it
// runs), Border and Crop.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

// Measures the drawing's skew with two measuring runs of the vectorization, on the left strip
// (near-vertical lines) and on the top strip (near-horizontal lines), each as wide as the raster's
// resolution (300 pixels without one), and sets RasterTransform.SkewAngle to their average weighted
// by the measured lengths: NaN when neither strip measured a line. The selected vectorization type,
// its settings and ViewRect are as they were afterwards. Returns 0.
int MeasureSkewAngle(platform::ui::WindowHandle window);


// Auto Deskew (652), Border (750) and Crop (501).
void RegisterRasterEffectsCommands();
