// The menu work that follows a read of the defaults file: check marks that mirror settings, the
// customer Defaults items, the recent-file items, the grid snap, print scaling and the CAD item.
#pragma once

#include "platform/ui/ui_types.h"

// Installs the shell's side of the settings hooks (type checks, single checks, defaults applied).
void InstallSettingsHooks();
void ApplyDefaultsToMenus(platform::ui::WindowHandle window);
// Rebuilds the File menu's recent-file items from ApplicationDefaults.RecentFileList, after a load
// moved a file to its top.
void RebuildRecentFileItems(platform::ui::WindowHandle window);
// Puts the "Run:" item of the chosen CAD program at the top of the Go to CAD menu (a second choice
// replaces the item).
void InsertCadProgramItem(platform::ui::WindowHandle window);
