// Command-line parsing.
#include "app/options.h"
#include "app/usage_text.h"

#include <cstdlib>

// Reads the argument words once from left to right into a CommandLineOptions, then checks the
// combinations that can only be judged when the whole line is known, and last lets the environment
// fill folders still empty. A bad line is reported through the error text of the returned struct,
// so callers must test that before using the other fields, which may be half filled.
const char* UsageText() {
    return MorvantaUsageText;
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args) {
    CommandLineOptions o;
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advancing the loop index here keeps the value from being parsed as a word of its own.
        // The next word is taken whatever it looks like: "-o --quiet" sets the output to
        // "--quiet".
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
            // A lone "-" fails the length test and is taken as a file name.
            o.error = "unknown option " + a;
        } else {
            files.push_back(a);
        }
        if (!o.error.empty())
            return o;
    }
    // Decided after the loop so that options and files may come in any order.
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
    // "--program-dir=" also leaves this empty, so the variable applies then too.
    if (o.programDir.empty())
        if (const char* env = std::getenv("MORVANTA_PROGRAM_DIR"))
            o.programDir = env;
    if (o.workDir.empty())
        if (const char* env = std::getenv("MORVANTA_WORK_DIR"))
            o.workDir = env;
    return o;
}
