// The ten-step progress bar in the status bar: 7 pixels a step, 70 when full, painted at once on
// the main window because the long operation keeps the user-interface thread.
#pragma once

#include "platform/gdi/gdi_types.h"

// Paints the bar of the services' step counter (Status.ProgressSteps) on dc, or on a context of
// the main window when dc is null: the filled part in blue (0, 0, 255), an empty bar in grey
// (192, 192, 192). The context's mapping and clip come back as the view left them.
void PaintProgressBar(platform::gdi::DcHandle dc);

// Net training's live accuracy graph in the bar's place, one column every 100 steps: column
// (step / 100) modulo the bar's inner width, percentage / 100 of the bar's height high, in magenta.
// At column 0 the bar is cleared and the last column drawn again at its left edge.
void DrawTrainingGraphColumn(int step, int percentage);
