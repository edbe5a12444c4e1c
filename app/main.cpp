// main(): the command line, the program and work folders, the choice of backend and the exit status.
#include "app/conversion.h"
#include "app/display_probe.h"
#include "app/options.h"
#include "app/run_folders.h"
#include "core/settings/program_data.h"
#include "core/settings/settings_hooks.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/standard_error.h"
#include "platform/system/termination.h"
#include "resources/version_text.h"
#include "shell/app/main_window.h"
#include "shell/automation/script_context.h"
#include "services/services.h"

#ifdef MORVANTA_HAVE_QT
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QIcon>
#endif
#include "platform/ui/window.h"

#include <cerrno>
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

namespace {

// --help, --version and a bad line end the start here: the exit status, or -1 to go on.
int AnswerWithoutARun(const CommandLineOptions& options) {
    if (!options.error.empty()) {
        std::fprintf(stderr, "morvanta: %s\nTry 'morvanta --help' for more information.\n", options.error.c_str());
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
    return -1;
}

// A file named without -o must be one the program can open; binary data of no known type would
// otherwise run as a command file and fill the terminal with its bytes. False after saying so.
bool FileCanBeOpened(const std::string& file) {
    if (file.empty()) return true;
    const FileIdentity id = IdentifyFile(file);
    // Too long a name is the start-up's to refuse, as a bad command line.
    if (id.kind == FileKind::Missing && id.error != ENAMETOOLONG) {
        std::fprintf(stderr, "morvanta: %s: %s\n", file.c_str(), id.problem.c_str());
        return false;
    }
    if (id.kind == FileKind::Unknown) {
        std::fprintf(stderr, "morvanta: %s: not a raster image, a drawing or a command file\n", file.c_str());
        return false;
    }
    return true;
}

// The run's folders as the shell and the settings find them.
void UseRunFolders(RunFolders& folders) {
    Shell.ProgramDirectory = folders.programDirectory;
    Shell.WorkDirectory = folders.workDirectory;
    Shell.WorkParentDirectory = folders.workParent;
    SettingsHooks().PlaceWorkFolder = [&folders](const std::string& folder, std::string* problem) {
        std::string placed = RunFolderIn(folder, &folders, problem);
        if (!placed.empty()) Shell.WorkParentDirectory = folder;
        return placed;
    };
}

// A raster or drawing whose name does not say its type (no extension, or a wrong one) is opened
// through a link in the run's folder whose name does.
void NameFileByItsType(std::string& file, const RunFolders& folders) {
    if (file.empty()) return;
    const FileIdentity id = IdentifyFile(file);
    if ((id.kind != FileKind::Raster && id.kind != FileKind::Drawing) || id.extension == FileExtensionOf(file))
        return;
    const std::string link =
        folders.workDirectory + std::filesystem::path(file).filename().string() + "." + id.extension;
    std::error_code error;
    std::filesystem::create_symlink(AbsoluteFileName(file), link, error);
    if (!error) file = link;
}

#ifdef MORVANTA_HAVE_QT
enum class WindowStart { Headless, Window, HandedOver };

// A display and no --headless: the window. Without a display the run is unattended as always. A
// later interactive start hands its file to the run already on screen (HandedOver: this process
// ends); headless runs never ask.
WindowStart StartWindow(CommandLineOptions& options, int argc, char** argv) {
    const bool commandFile = !options.file.empty() && IdentifyFile(options.file).kind == FileKind::Text;
    if (!options.headless) {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string why;
        // The toolkit ends the process when the display it is given is gone; the run goes on without.
        if (((x && *x) || (wayland && *wayland)) && !DisplayAnswers(&why)) {
            std::fprintf(stderr, "morvanta: %s; running without a window\n", why.c_str());
            options.headless = true;
        }
    }
    if (options.headless || !platform::qt::InstallQtBackend(argc, argv)) return WindowStart::Headless;
    // The desktop matches the window to its menu entry, and the window shows the entry's icon.
    QGuiApplication::setDesktopFileName("org.morvanta.Morvanta");
    QApplication::setWindowIcon(QIcon::fromTheme(
        "org.morvanta.Morvanta", QIcon(QString::fromStdString(InstalledDataDirectory() + "/org.morvanta.Morvanta.png"))));
    // A command file is not handed over (the window only opens drawings and rasters): it runs here,
    // without a window of its own.
    if (commandFile && !platform::qt::ClaimSingleInstance(std::string())) {
        platform::qt::UninstallQtBackend();
        return WindowStart::Headless;
    }
    if (!commandFile && !platform::qt::ClaimSingleInstance(AbsoluteFileName(options.file))) {
        platform::qt::UninstallQtBackend();
        return WindowStart::HandedOver;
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
    return WindowStart::Window;
}

void EndWindow() {
    platform::qt::SetHandedFileReceiver(nullptr);
    platform::qt::ReleaseSingleInstance();
    platform::qt::UninstallQtBackend();
}
#endif

// The one-line conversion's run. Its command file and links are its own: what the run says is
// told once it ends, in the user's names, and a failed conversion is one line naming its input.
int RunConversion(const StartupOptions& startup, const ConversionPlan& conversion) {
    std::vector<std::string> said;
    int status = 0;
    {
        platform::system::HeldProblemLines held;
        status = RunApplication(startup);
        said = held.Take();
    }
    // The first keyword that failed is what failed; what the later ones say follows from it.
    for (size_t i = 0; i < said.size(); ++i)
        if (std::string reason = FailureReasonOf(said[i]); !reason.empty()) {
            said[i] = reason;
            said.resize(i + 1);
        }
    std::vector<std::string> lines;
    if (!DeliverConversion(conversion, status == 0, said, &lines)) status = 1;
    for (const std::string& line : lines)
        platform::system::WriteProblemLine(line); // ends an open progress line first
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLineOptions options = ParseCommandLine(args);
    if (const int answered = AnswerWithoutARun(options); answered >= 0) return answered;
    if (!FileCanBeOpened(options.file)) return 1;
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
    UseRunFolders(folders);
    platform::headless::InstallHeadlessBackend();
    NameFileByItsType(options.file, folders);
    ConversionPlan conversion;
    if (!options.inputs.empty()) {
        if (!PrepareConversion(options, folders.workDirectory, &conversion, &problem)) {
            std::fprintf(stderr, "morvanta: %s\n", problem.c_str());
            RemoveRunFolders(folders);
            return 1;
        }
        if (conversion.commandFile.empty()) {
            SettingsHooks().PlaceWorkFolder = nullptr;
            RemoveRunFolders(folders);
            return ConvertEach(options, conversion);
        }
        options.file = conversion.commandFile;
    }
    bool interactive = false;
#ifdef MORVANTA_HAVE_QT
    switch (StartWindow(options, argc, argv)) {
    case WindowStart::HandedOver:
        RemoveRunFolders(folders);
        return 0;
    case WindowStart::Window:
        interactive = true;
        break;
    case WindowStart::Headless:
        break;
    }
#endif
    SetProgressOnStandardError(!interactive && !options.quiet && platform::system::StandardErrorIsTerminal());
    StartupOptions startup;
    startup.commandLine = options.file;
    startup.interactive = interactive;
    const int status = conversion.items.empty() ? RunApplication(startup) : RunConversion(startup, conversion);
#ifdef MORVANTA_HAVE_QT
    if (interactive) EndWindow();
#endif
    SettingsHooks().PlaceWorkFolder = nullptr;
    RemoveRunFolders(folders);
    return status;
}
