// main(): the command line, the program and work folders, the choice of backend and the exit status.
#include "app/options.h"
#include "app/run_folders.h"
#include "core/settings/program_data.h"
#include "core/settings/settings_hooks.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/standard_error.h"
#include "platform/system/termination.h"
#include "resources/version_text.h"
#include "shell/app/main_window.h"
#include "services/services.h"

#ifdef MORVANTA_HAVE_QT
#include "platform/qt/qt_backend.h"
#endif
#include "platform/ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The name a later start hands over must mean the same file in the first run's folder.
std::string AbsoluteFileName(const std::string& file) {
    if (file.empty() || file.front() == '/') return file;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(file, error);
    return error ? file : path.lexically_normal().string();
}
} // namespace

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
    // Told to stop, the run leaves no temporaries and no work folder behind; its exit status says
    // which signal it was.
    platform::system::WatchForTermination([&folders] { RemoveRunFolders(folders); });
    Shell.ProgramDirectory = folders.programDirectory;
    Shell.WorkDirectory = folders.workDirectory;
    Shell.WorkParentDirectory = folders.workParent;
    SettingsHooks().PlaceWorkFolder = [&folders](const std::string& folder, std::string* problem) {
        std::string placed = RunFolderIn(folder, &folders, problem);
        if (!placed.empty()) Shell.WorkParentDirectory = folder;
        return placed;
    };
    platform::headless::InstallHeadlessBackend();
    bool interactive = false;
#ifdef MORVANTA_HAVE_QT
    // A display and no --headless: the window. Without a display the run is unattended as always.
    if (!options.headless && platform::qt::InstallQtBackend(argc, argv)) {
        interactive = true;
        // A later interactive start hands its file to the run already on screen and ends; headless
        // runs never ask.
        if (!platform::qt::ClaimSingleInstance(AbsoluteFileName(options.file))) {
            platform::qt::UninstallQtBackend();
            RemoveRunFolders(folders);
            return 0;
        }
        platform::qt::SetHandedFileReceiver([](const std::string& file) {
            const platform::ui::WindowHandle window = Shell.MainWindowHandle;
            if (!platform::ui::IsWindow(window)) return;
            if (platform::ui::GetShowState(window) == platform::ui::SW_SHOWMINIMIZED)
                platform::ui::ShowWindow(window, platform::ui::SW_RESTORE);
            platform::ui::SetActiveWindow(window);
            // Handed over as a drop, so the file meets the same close questions as File > Load.
            if (!file.empty()) platform::ui::DropFiles(window, {file});
        });
    }
#endif
    SetProgressOnStandardError(!interactive && platform::system::StandardErrorIsTerminal());
    StartupOptions startup;
    startup.commandLine = options.file;
    startup.interactive = interactive;
    const int status = RunApplication(startup);
#ifdef MORVANTA_HAVE_QT
    if (interactive) {
        platform::qt::SetHandedFileReceiver(nullptr);
        platform::qt::ReleaseSingleInstance();
        platform::qt::UninstallQtBackend();
    }
#endif
    SettingsHooks().PlaceWorkFolder = nullptr;
    RemoveRunFolders(folders);
    return status;
}
