// Orthogonal thinning: trims the end pixels of straight runs of ink, in four directions, where the
// run belongs to a thicker stroke.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Thins the working raster inside ViewRect in place, `passes` passes of the horizontal, vertical,
// diagonal and anti-diagonal phases; no run is shortened to d pixels or fewer. Pixels outside
// ViewRect count as paper. Esc before a pass ends the thinning, keeping what was deleted.
void ThinRasterOrtho(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc, int passes, int d);
