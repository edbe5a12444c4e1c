// The commands the program sends itself while it opens, runs and closes documents: the switch into
// raster editing (171) and vector editing (172), the three view switches (105, 418, 419), the full
// view refresh (654), Clear Buffers (492) and Close All (657).
#pragma once

#include "platform/ui/ui_types.h"

// Registers 105, 171, 172, 418, 419, 492, 654 and 657.
void RegisterModeAndViewCommands();
