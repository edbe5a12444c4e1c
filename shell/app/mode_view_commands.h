// The commands the program sends itself while it opens, runs and closes documents: the switch into
// raster editing (RasterEditModeCommand) and vector editing (VectorEditModeCommand), the three view
// switches (ViewRasterFileCommand, ViewVectorFileCommand, ViewBothFilesCommand), the full view refresh
// (RefreshViewCommand), Clear Buffers (ClearBuffersCommand) and Close All (CloseAllCommand).
#pragma once

#include "platform/ui/ui_types.h"

// Registers the eight commands above.
void RegisterModeAndViewCommands();
