// The swatch of the drawing colour with its "RGB (r, g, b)" label, in the status area and in the
// colour bar, at the boxes of SwatchLayout.
#pragma once

#include "platform/gdi/gdi_types.h"

// Works out the swatch (DrawColourSwatch) and paints it: the box filled with the colour inside a
// two-pixel frame and the label beside it, or both boxes cleared to the bar's grey when there is no
// drawing colour; the colour bar's boxes too while it is shown. The clip region is left removed.
void PaintColourSwatch(platform::gdi::DcHandle dc);
