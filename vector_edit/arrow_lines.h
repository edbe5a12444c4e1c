// Arrow line identification over a finished drawing: arrowheads stored as separate short strokes
// at a line's end turn the line into an ARROW LINE (7 head at the first end, 8 at the second, 9 at
// both) and their strokes are deleted; an arrow with one head then takes the collinear line that
// continues it from its tail.
#pragma once

#include "platform/gdi/gdi_types.h"

// Uses VectorEdit.ArrowheadLengthLimit, ArrowAngleMin, ArrowAngleLimit and ArrowAngleTolerance;
// leaves the last head's size in VectorDrawingState.VectorArrowSize and gives each arrow a group of
// its own. The number of batches run (0 without an open drawing or a candidate).
int IdentifyArrowLines(platform::gdi::DcHandle hdc);
