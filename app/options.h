// The command line of the morvanta executable.
#pragma once

#include <string>
#include <vector>

struct CommandLineOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string programDir;
    std::string workDir;
    std::string file; // a raster, a drawing or a command file
    std::string error; // set when the line is bad
};

// Parses argv (without argv[0]); environment variables MORVANTA_PROGRAM_DIR and
// MORVANTA_WORK_DIR fill the folders the line does not name.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& args);

const char* UsageText();
