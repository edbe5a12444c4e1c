// Command-line parsing.
#include "app/options.h"

#include <cstdlib>

const char* UsageText() {
    return "Usage: morvanta [options] [FILE]\n"
           "Turns scanned drawings into vector drawings.\n"
           "\n"
           "FILE is opened by its extension: a raster image (.tif, .bmp, .png ...) or a drawing\n"
           "(.dxf, .hpg ...); any other file is run as a command file.\n"
           "\n"
           "Options:\n"
           "  --headless          run without a window; a command file ends the process when it ends\n"
           "  --program-dir DIR   folder of the settings files (Defaults.ini, *.set)\n"
           "  --work-dir DIR      folder in which the run makes its own private work folder\n"
           "  --help              show this text\n"
           "  --version           show the version and exit\n"
           "\n"
           "Environment: MORVANTA_PROGRAM_DIR and MORVANTA_WORK_DIR stand for the two folder options.\n"
           "Relative folders and files are taken from the folder the program was started in.\n"
           "Exit status of a headless run: 0 success, 1 a command failed, the command file could\n"
           "not be read or the run's folders could not be made, 2 a bad command line.\n";
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args) {
    CommandLineOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                o.error = "option " + a + " needs a folder";
                return;
            }
            into = args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--program-dir") {
            value(o.programDir);
        } else if (a.rfind("--program-dir=", 0) == 0) {
            o.programDir = a.substr(14);
        } else if (a == "--work-dir") {
            value(o.workDir);
        } else if (a.rfind("--work-dir=", 0) == 0) {
            o.workDir = a.substr(11);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            o.error = "unknown option " + a;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            o.error = "only one file can be given";
        }
        if (!o.error.empty())
            return o;
    }
    if (o.programDir.empty())
        if (const char* env = std::getenv("MORVANTA_PROGRAM_DIR"))
            o.programDir = env;
    if (o.workDir.empty())
        if (const char* env = std::getenv("MORVANTA_WORK_DIR"))
            o.workDir = env;
    return o;
}
