// Tool-mode state: whether a tool is active, its orderly cancel through the commands that own it,
// the one save area. The zoom history push and clear are the view's (view/display/view_mapping.h).
#pragma once

#include "view/display/view_mapping.h"

[[nodiscard]] int IsToolModeActive();
void CancelToolModes();
void SaveToolModes();
void RestoreToolModes();
