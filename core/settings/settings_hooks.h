// How the settings code reaches the menus of the main window, which belong to the shell: the shell
// installs these callbacks at start-up; without them (tests, unattended runs) menus are left alone.
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>
#include <string>

struct SettingsShellHooks {
    // Removes the check marks of the Type menu items.
    std::function<void(platform::ui::WindowHandle)> ClearTypeMenuChecks;
    // Sets or clears the check mark of one menu item.
    std::function<void(platform::ui::WindowHandle, int itemId, bool checked)> CheckMenuItem;
    // Called at the end of reading a defaults file, once the values and the derived folders are in
    // place: menu checks, recent-file and customer items, the "Go to CAD" item, the export scale,
    // the snap distances, the removal of old undo files and the print-scaling command.
    std::function<void(platform::ui::WindowHandle)> DefaultsApplied;
    // Called before a defaults file is written: the settings that live in the records of higher
    // floors (the export options) are put back into ApplicationDefaults, so the file keeps them.
    std::function<void()> DefaultsWriting;
    // The folder the work files go into when the defaults name a customer work folder: the run's
    // private folder inside it, so runs given one folder never share work files; empty (with the
    // reason) when none can be made there. Without it the customer folder itself is used.
    std::function<std::string(const std::string& folder, std::string* problem)> PlaceWorkFolder;
    // Opens the help file at a context id for a window (the Help button of the settings dialog).
    std::function<void(platform::ui::WindowHandle, int contextId)> ShowHelp;
};

// PlaceWorkFolder is the program entry's own (a run started by other means keeps the customer folder).
#define MORVANTA_SETTINGS_HOOKS(REQUIRED, OPTIONAL)                                                          \
    REQUIRED(ClearTypeMenuChecks)                                                                            \
    REQUIRED(CheckMenuItem)                                                                                  \
    REQUIRED(DefaultsApplied)                                                                                \
    REQUIRED(DefaultsWriting)                                                                                \
    OPTIONAL(PlaceWorkFolder)                                                                                \
    REQUIRED(ShowHelp)
SettingsShellHooks& SettingsHooks();
