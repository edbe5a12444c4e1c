// The Vector Edit > Modify handlers Make Polylines and Un-Make Polylines.
#pragma once

#include "platform/ui/ui_types.h"

// 0 when done, -1 without a vector drawing.
int MakePolylinesHandler(platform::ui::WindowHandle window);
int UnmakePolylinesHandler(platform::ui::WindowHandle window);

// Registers 235 and 236 and gives the run driver its polyline pass.
void RegisterPolylineCommands();
