// main(): the command line, the program and work folders, the choice of backend and the exit status.
#include "app/options.h"
#include "app/run_folders.h"
#include "core/settings/program_data.h"
#include "core/settings/settings_hooks.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/standard_error.h"
#include "resources/version_text.h"
#include "shell/app/main_window.h"
#include "services/services.h"

#include <cstdio>
#include <cstdlib>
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
    if (options.version) {
        std::printf("Morvanta %s\n", resources::AboutVersionText);
        return 0;
    }
    RunFolders folders;
    std::string problem;
    // A run without folders of its own refuses: it never shares another run's work files.
    if (!PrepareRunFolders(options, &folders, &problem)) {
        std::fprintf(stderr, "morvanta: %s\n", problem.c_str());
        return 1;
    }
    Shell.ProgramDirectory = folders.programDirectory;
    Shell.WorkDirectory = folders.workDirectory;
    Shell.WorkParentDirectory = folders.workParent;
    SettingsHooks().PlaceWorkFolder = [&folders](const std::string& folder, std::string* problem) {
        std::string placed = RunFolderIn(folder, &folders, problem);
        if (!placed.empty()) Shell.WorkParentDirectory = folder;
        return placed;
    };
    // Only an unattended run exists until the interactive backend arrives: a display alone does
    // not give the program a window to show.
    platform::headless::InstallHeadlessBackend();
    SetProgressOnStandardError(platform::system::StandardErrorIsTerminal());
    StartupOptions startup;
    startup.commandLine = options.file;
    startup.interactive = false;
    const int status = RunApplication(startup);
    SettingsHooks().PlaceWorkFolder = nullptr;
    RemoveRunFolders(folders);
    return status;
}
