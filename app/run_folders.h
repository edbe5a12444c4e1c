// The folders of one run: the program directory with the settings files and the work directory.
#pragma once

#include "app/options.h"

#include <string>

struct RunFolders {
    std::string programDirectory;     // ends with a separator
    std::string workDirectory;        // ends with a separator
    bool removeWorkDirectory = false; // a private folder made for this run
};

// The program directory: the one asked for, else the installed settings folder when it is writable,
// else $XDG_CONFIG_HOME/morvanta (~/.config/morvanta) seeded with the installed presets. The work
// directory: the one asked for, else a new private folder under $XDG_CACHE_HOME/morvanta
// (~/.cache/morvanta). False (with the reason) when a folder cannot be made.
bool PrepareRunFolders(const CommandLineOptions& options, RunFolders* folders, std::string* problem);
// Removes the private work folder of the run, with what the run left in it.
void RemoveRunFolders(const RunFolders& folders);
// The default folders the environment gives (empty when there is no home to derive them from).
std::string DefaultConfigDirectory();
std::string DefaultCacheDirectory();
