// The folders of one run: the program directory with the settings files and the work directory.
#pragma once

#include "app/options.h"

#include <mutex>
#include <string>
#include <vector>

struct RunFolders {
    std::string programDirectory; // absolute, ends with a separator
    std::string workDirectory;    // the run's own folder: absolute, ends with a separator
    std::string workParent;       // the folder it was made in (--work-dir or the cache folder)
    int lockDescriptor = -1;      // holds the lock of the run's folder while the run lasts
    // Folders made later in the run, in the customer work folder the defaults name: each is
    // private and locked like the first, and removed with it.
    struct Extra {
        std::string parent;
        std::string directory;
        int lockDescriptor = -1;
    };
    std::vector<Extra> extra;
    // The stop signal's clean-up runs on a thread of its own while the main thread may be making
    // a folder: both hold this while they touch the folders.
    std::mutex guard;
};

// The program directory: the one asked for, else $XDG_CONFIG_HOME/morvanta (~/.config/morvanta),
// seeded with the installed presets (and, when new, the standard defaults file); the installed
// data folder itself is never written. The work directory: a private folder "run-XXXXXX" made
// for this run inside the folder asked for, else inside $XDG_CACHE_HOME/morvanta
// (~/.cache/morvanta), locked while the run lasts, so runs side by side never share work files.
// Relative folders are taken from the folder the program was started in. False (with the reason)
// when a folder cannot be made or locked.
bool PrepareRunFolders(const CommandLineOptions& options, RunFolders* folders, std::string* problem);
// The run's private work folder inside `parent` (the customer work folder a defaults file names),
// made and locked on first use, and the same one on every later call; the first folder when
// `parent` is where that one lies. Empty, with the reason, when none can be made there.
std::string RunFolderIn(const std::string& parent, RunFolders* folders, std::string* problem);
// Removes the run's private work folders, with what the run left in them, and drops their locks.
void RemoveRunFolders(RunFolders& folders);
// The default folders the environment gives (empty when there is no home to derive them from).
std::string DefaultConfigDirectory();
std::string DefaultCacheDirectory();
std::string DefaultStateDirectory(); // $XDG_STATE_HOME/morvanta (~/.local/state/morvanta)
// A folder as given on the command line or in the environment, made absolute from the current
// folder; empty stays empty.
std::string AbsoluteFolder(const std::string& folder);
// Removes the private work folders that earlier runs in `parent` left behind when they were
// killed: those whose lock no run holds any more. Their auto-save copies ("Autobak...") are kept
// first, as <state folder>/recovered/<run folder>-<name> (their paths added to `kept`; the state
// folder is DefaultStateDirectory(), else `parent`). The number removed.
int RemoveAbandonedWorkFolders(const std::string& parent, std::vector<std::string>* kept = nullptr);
