// The Flood tool's click: the region of the clicked colour in the view takes the drawing colour,
// as one raster undo step.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

// The Flood tool is on over an open raster: a release is its own.
[[nodiscard]] bool FloodToolOn();

// Floods from the down point (client coordinates). A click on the drawing colour itself, or one
// that fills nothing, only beeps; the undo step of the visible part is filed all the same.
void CompleteFloodClick(platform::ui::WindowHandle window, platform::gdi::Point down);
