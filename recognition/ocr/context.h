// Context correction: reading order, lines and words, and the corrections of characters by their
// neighbours.
#pragma once

#include "platform/gdi/gdi_types.h"

// Orders and corrects the objects at order positions first..last (the run's objects).
void CorrectCharactersByContext(platform::gdi::DcHandle dc, int first, int last);
