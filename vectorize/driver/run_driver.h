// The run driver: one vectorization or recognition run over the working raster, colour by colour,
// from the raster passes through path tracking to the records of the work file.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"
#include "vectorize/driver/state.h"

// Runs the passes over the run area: ViewRect when ProcessViewOnly is 1 (and always for the skew
// measurement, which places ViewRect itself), the whole image otherwise. The raster's pixels are
// the same afterwards. RunCompleted (also after Esc), or a negative RunResult when the run did not
// take place: nothing was changed then, the undo files included.
[[nodiscard]] int RunRecognition(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc);

