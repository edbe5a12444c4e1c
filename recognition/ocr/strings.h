// Joining recognised characters into text strings, and masking recognised text out of the raster.
#pragma once

#include "platform/gdi/gdi_types.h"

// Builds the text strings of the last recognition run into the TextStringTable and the TextStore.
// 0, or -1 when the store cannot be opened or written: the characters are then all kept.
int BuildTextStrings(platform::gdi::DcHandle dc);

// Clears the ink of every recognised object from the working raster: the ink joined to the
// object's seed within its box grown by `margin` pixels (wider where the strokes have not been
// thinned), never the lines the object touches.
void MaskRecognisedText(platform::gdi::DcHandle dc, int margin = 1);

// Removes the objects of Class 255 from the table, keeping the others in order.
void RemoveDiscardedObjects();
