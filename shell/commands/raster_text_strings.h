// Raster text drawn through the drawing's text strings: the typed lines of a placement become text
// strings for the moment, the text painter draws them into the raster in one undo step, and the
// strings are taken off the table again, so what stays is pixels.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "raster_edit/raster_text.h"

#include <vector>

// 0 drawn; -1 when a line could not be written to the TextStore (its message shown; nothing drawn)
// or the undo step failed (nothing drawn); -2 without a raster or lines. The table's last index is
// the same afterwards; changed (when given) receives the image rectangle drawn over.
int DrawRasterTextThroughStrings(const std::vector<RasterTextLine>& lines, platform::gdi::Rect* changed);
