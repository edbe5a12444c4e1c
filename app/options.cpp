// Command-line parsing.
#include "app/options.h"

#include <cstdlib>

const char* UsageText() {
    return "Usage: morvanta [options] [FILE]\n"
           "       morvanta -o OUTPUT [--preset NAME] INPUT\n"
           "       morvanta -o FOLDER [--type TYPE] [--preset NAME] INPUT...\n"
           "Turns scanned drawings into vector drawings.\n"
           "\n"
           "Converting (no window):\n"
           "  -o, --output FILE   vectorize INPUT and save the drawing as FILE, its type by its\n"
           "                      extension: .dxf .svg .svgz .pdf .hpgl .hpg .hgl .plt .wmf .emf .nc;\n"
           "                      a raster type (.tif .png .bmp .pcx .gif .jpg .img .cal .cg4 .gp4\n"
           "                      .mil .cit) saves the raster itself; a drawing as INPUT is saved\n"
           "                      in the new type\n"
           "  -o, --output FOLDER with several inputs (or an existing folder): each result goes\n"
           "                      into FOLDER, named after its input\n"
           "  -t, --type TYPE     the type of the results -o FOLDER receives (default dxf)\n"
           "  -p, --preset NAME   vectorize with a preset of the Type menu: Architectural,\n"
           "                      Electrical, Mechanical, \"CNC Profile\", \"Site Plan\", \"Contour Map\",\n"
           "                      Sketch, Outline, User, ScanLine\n"
           "  -q, --quiet         no progress on standard error\n"
           "\n"
           "Without -o, FILE is opened: a raster image (.tif, .png, .bmp ...) or a drawing (.dxf,\n"
           "hpgl ...), recognised by its first bytes where the extension is missing or wrong; a\n"
           "text file is run as a command file (see the command-file reference, command_files.md,\n"
           "in the documentation folder, /usr/share/doc/morvanta).\n"
           "\n"
           "Options:\n"
           "  --headless          run without a window; a command file ends the process when it ends\n"
           "  --program-dir DIR   folder of the settings files (Defaults.ini, *.set)\n"
           "  --work-dir DIR      folder in which the run makes its own private work folder\n"
           "  -h, --help          show this text\n"
           "  --version           show the version and exit\n"
           "\n"
           "Environment: MORVANTA_PROGRAM_DIR and MORVANTA_WORK_DIR stand for the two folder options.\n"
           "Relative folders and files are taken from the folder the program was started in.\n"
           "Exit status of a headless run: 0 success, 1 a command failed, the command file could\n"
           "not be read or the run's folders could not be made, 2 a bad command line.\n";
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args) {
    CommandLineOptions o;
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into, const char* what) {
            if (i + 1 >= args.size()) {
                o.error = "option " + a + " needs " + what;
                return;
            }
            into = args[++i];
        };
        // "--name=value" for each option that takes a value.
        auto joined = [&](const char* name, std::string& into) {
            const std::string prefix = std::string(name) + "=";
            if (a.rfind(prefix, 0) != 0) return false;
            into = a.substr(prefix.size());
            return true;
        };
        if (onlyFiles) {
            files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--program-dir") {
            value(o.programDir, "a folder");
        } else if (joined("--program-dir", o.programDir)) {
        } else if (a == "--work-dir") {
            value(o.workDir, "a folder");
        } else if (joined("--work-dir", o.workDir)) {
        } else if (a == "-o" || a == "--output") {
            value(o.output, "a file or folder");
        } else if (joined("--output", o.output)) {
        } else if (a == "-p" || a == "--preset") {
            value(o.preset, "a preset name");
        } else if (joined("--preset", o.preset)) {
        } else if (a == "-t" || a == "--type") {
            value(o.type, "a file type");
        } else if (joined("--type", o.type)) {
        } else if (a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
        } else {
            files.push_back(a);
        }
        if (!o.error.empty())
            return o;
    }
    if (!o.output.empty()) {
        if (files.empty()) o.error = "-o needs a file to convert";
        o.inputs = files;
        o.headless = true; // a conversion is unattended
    } else if ((!o.preset.empty() || !o.type.empty()) && !o.help && !o.version) {
        o.error = std::string(o.preset.empty() ? "--type" : "--preset") + " needs -o";
    } else if (files.size() > 1) {
        o.error = "only one file can be given without -o";
    } else if (!files.empty()) {
        o.file = files.front();
    }
    if (!o.error.empty())
        return o;
    if (o.programDir.empty())
        if (const char* env = std::getenv("MORVANTA_PROGRAM_DIR"))
            o.programDir = env;
    if (o.workDir.empty())
        if (const char* env = std::getenv("MORVANTA_WORK_DIR"))
            o.workDir = env;
    return o;
}
