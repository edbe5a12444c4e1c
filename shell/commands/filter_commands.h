// The Raster Effects > Clean handlers: speckle and hole removal through their dialog, or directly
// while a command file runs.
#pragma once

#include "platform/ui/ui_types.h"

constexpr int RemoveSpecklesCommand = 452;
constexpr int RemoveHolesCommand = 182;

// Raster Effects > Clean > Remove Speckles... (452) and Remove Holes... (182). While a command file
// runs they take Speckle.SpeckleHoleSize as set and work on ViewRect without a dialog. 0 when done
// or cancelled, negative on failure.
int RemoveSpecklesHandler(platform::ui::WindowHandle window);
int RemoveHolesHandler(platform::ui::WindowHandle window);

// Registers 452 and 182.
void RegisterFilterCommands();
