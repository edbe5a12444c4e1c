// Bringing a loaded raster's colour table into the house form: black first, white last, duplicate
// black and white merged, the logical palette rebuilt, grey images made equal to their grey levels.
#pragma once

#include "platform/gdi/gdi_types.h"

// The whole sequence the raster loader runs after every load (and the PDF reader on its images):
// PaletteCapacity from the depth, then for 1, 4 and 8 bits the steps below in order.
void NormaliseLoadedPalette(platform::gdi::DcHandle hdc);

void NormaliseBlackWhiteEntries(platform::gdi::DcHandle hdc);
void MergeBlackEntries(int count);
void MergeWhiteEntries(int count);
// 1 when a logical palette was made, 0 when none was (true-colour display or failure).
int CreateRasterPalette(platform::gdi::DcHandle hdc);
// 0 when the pixels were converted, 1 when nothing was needed.
int ConvertToGreyLevels(platform::gdi::DcHandle hdc);
