// The Raster Effects > Clean handlers: speckle and hole removal through their dialog, or directly
// while a command file runs.
#pragma once

#include "platform/ui/ui_types.h"
#include "resources/command_ids.h"

// Raster Effects > Clean > Remove Speckles... (RemoveSpecklesCommand) and Remove Holes...
// (RemoveHolesCommand). While a command file runs they take Speckle.SpeckleHoleSize as set and work
// on ViewRect without a dialog. 0 when done or cancelled, negative on failure.
int RemoveSpecklesHandler(platform::ui::WindowHandle window);
int RemoveHolesHandler(platform::ui::WindowHandle window);

// Registers RemoveSpecklesCommand and RemoveHolesCommand.
void RegisterFilterCommands();
