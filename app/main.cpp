// main(): the command line, the choice of backend and the exit status.
#include "app/options.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLineOptions options = ParseCommandLine(args);
    if (!options.error.empty()) {
        std::fprintf(stderr, "morvanta: %s\n%s", options.error.c_str(), UsageText());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    // The shell takes over from here once it exists; until then a run with no file ends at once.
    return 0;
}
