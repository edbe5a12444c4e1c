// The warning of the vector edit tools when they are used on a polyline or polygon, shown once per
// pick unless the user has asked not to see it again.
#pragma once

#include "platform/ui/ui_types.h"

// Shows the warning when it is not hidden and has not yet been shown in this pick (ShownInPick).
void ShowPolylineWarningOnce(platform::ui::WindowHandle owner, int* shownInPick);
