// The command line of the morvanta executable.
#pragma once

#include <string>
#include <vector>

struct CommandLineOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool quiet = false; // no progress on standard error
    std::string output; // -o: the file (or, with several inputs, the folder) a conversion writes
    std::string preset; // --preset: the Type menu's preset a conversion vectorizes with
    std::string type;   // --type: the output type (an extension) of the files -o DIR receives
    std::vector<std::string> inputs; // the files a conversion reads
    std::string programDir;
    std::string workDir;
    std::string file; // without -o: a raster, a drawing or a command file
    std::string error; // set when the line is bad
};

// Parses argv (without argv[0]); environment variables MORVANTA_PROGRAM_DIR and
// MORVANTA_WORK_DIR fill the folders the line does not name.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& args);

const char* UsageText();
