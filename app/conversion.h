// The one-line conversion: `morvanta -o plan.dxf scan.tif` and `morvanta -o DIR a.tif b.png`.
#pragma once

#include "app/options.h"

#include <string>
#include <utility>
#include <vector>

// What a file holds, told by its first bytes where they say it, else by its extension.
enum class FileKind { Missing, Special, Raster, Drawing, Text, Unknown }; // Special: a folder, pipe or device
struct FileIdentity {
    FileKind kind = FileKind::Unknown;
    std::string extension; // the lower-case extension the program should read it as (no dot)
    std::string problem;   // why it could not be read (Missing): the system's reason
    int error = 0;         // and its errno
};
FileIdentity IdentifyFile(const std::string& path);
// The extension of a file name as it stands, lower case, without its dot.
std::string FileExtensionOf(const std::string& name);

// The Type menu's preset of a --preset name ("Mechanical", "site plan", "CNC Profile" ...): its
// command-file keyword, empty when no preset has that name.
std::string PresetKeyword(const std::string& name);

// One input and the file it becomes.
struct ConversionItem {
    std::string input;   // as given
    std::string target;  // where the result goes
    std::string staged;  // where the run writes it, in the run's private folder
    // The run's own names for the input and its results (the link, the staged files), which its
    // messages use, each beside the user's name it stands for.
    std::vector<std::pair<std::string, std::string>> privateNames;
};
struct ConversionPlan {
    std::string commandFile; // the command file the run executes
    std::vector<ConversionItem> items;
};

// Writes into `folder` (the run's private folder) the command file of the conversion the options
// ask for, with each input reachable there under a plain name: the user's file names never enter
// the command file's text, so any name works. False, with the reason, for a conversion that
// cannot be made (unknown type or preset, a missing input, an output over an input).
bool PrepareConversion(const CommandLineOptions& options, const std::string& folder, ConversionPlan* plan,
                       std::string* problem);

// With several inputs the plan only checks them and names their targets: each is then converted
// by a run of its own (this program again, with -o TARGET INPUT), so one damaged scan neither
// stops the others nor leaves a result. The exit status: 0 when every run succeeded, else 1.
int ConvertEach(const CommandLineOptions& options, const ConversionPlan& plan);

// Moves each result the run made to its target (whole or not at all), and only when the run
// succeeded. `runLines` are the problem lines the run wrote (a failed keyword's line as its reason
// alone); `lines` gets what the user is told, in the user's file names: a run that succeeded passes
// its lines on, an input that gave no result is one line naming it and what failed. True when every
// input gave its result.
bool DeliverConversion(const ConversionPlan& plan, bool runSucceeded, const std::vector<std::string>& runLines,
                       std::vector<std::string>* lines);
