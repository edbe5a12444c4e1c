// The Vector Edit > Modify handlers Make Polylines and Un-Make Polylines, and the Polyline Options.
#pragma once

#include "platform/ui/ui_types.h"

// 0 when done, -1 without a vector drawing.
int MakePolylinesHandler(platform::ui::WindowHandle window);
int UnmakePolylinesHandler(platform::ui::WindowHandle window);

// Polyline Options: Include Lines makes lines the joined kind; Include Dash Lines and Include Dash
// Dot Lines switch their kind on (the only one joined) or off (lines again); Include Arcs switches
// arcs in or out. Each sets its check marks; 0.
int PolylineIncludeLinesHandler(platform::ui::WindowHandle window);
int PolylineIncludeDashLinesHandler(platform::ui::WindowHandle window);
int PolylineIncludeDashDotLinesHandler(platform::ui::WindowHandle window);
int PolylineIncludeArcsHandler(platform::ui::WindowHandle window);

// Registers MakePolylinesCommand and UnMakePolylinesCommand and the Polyline Options, and gives the run driver its polyline pass.
void RegisterPolylineCommands();
