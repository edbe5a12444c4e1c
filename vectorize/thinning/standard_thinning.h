// Standard thinning: sequential passes of four directional sub-passes that reduce the ink of the
// run area to one-pixel lines, with the optional removal of thick interiors.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// The 512-entry deletion table over 3 x 3 neighbourhood codes (bit 8 top-left ... bit 0
// bottom-right, bit 4 the centre): 1 where the centre may be deleted.
[[nodiscard]] const uint8_t* ThinDeleteTable();
// Neighbour bit that must be paper for a deletion in sub-passes 1..4 (north, south, west, east).
inline constexpr int ThinSubPassMasks[4] = {128, 2, 32, 8};

// Thins the working raster inside ViewRect in place. Mode 1: passes passes; mode 2: passes + 1 with
// the interior removal after pass `passes`; mode 3: interior removal, then one thinning pass over
// every row; mode 4: interior removal only. flag 1 also clears, in RasterWorkCopy, the boundary
// pixels the interior removal keeps. The change count of the last pass, or -1 when a work buffer
// cannot be had (the message is shown; deletions of earlier passes stay).
int ThinRasterStandard(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc, int passes, int mode,
                       int flag);

// Fills RowBandList for pass (1-based) from RowChangedFlags over ViewRect's rows; the band count.
int ListChangedRowBands(int pass);
