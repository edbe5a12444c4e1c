// The raster passes as the menu items and the command-file keywords run them on their own,
// outside a vectorization run, with the colour choice of a run.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Smooths the lines of the whole image for the drawing colour, or for each selected colour layer
// with colour separation. A drawing colour that is the paper colour is refused with its message.
// 0, or -1 when refused.
int SmoothRasterLines(platform::gdi::DcHandle hdc);

// The OUTLINE keyword and the outlining dialog: a thickness of 1 outlines by thinning (one-pixel
// boundaries, touching edges moved apart), a larger one peels that many boundary layers. 0, or -1
// when memory cannot be had (reported).
int OutlineShapes(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc, int thickness);
