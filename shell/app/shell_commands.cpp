// The commands of the shell frame: the command line (CommandLineCommand) and the two accepted no-ops.
#include "shell/app/shell_commands.h"

#include "core/raster/state.h"
#include "platform/system/paths.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/state.h"

#include <cstdio>

using namespace platform::ui;

namespace {

// A pipe or a device is refused at once: waiting for it, or reading it, might never end.
bool Readable(const std::string& path) {
    std::FILE* f = platform::system::OpenRegularFileForReading(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Ends the command line's work as a failure: the exit status of the run says so.
int Failed() {
    Startup.RunFailed = 1;
    return -1;
}

int RunCommandLine(WindowHandle window) {
    ShellInterfaces& in = Interfaces();
    RasterDocumentNamesState& names = RasterDocumentNames;
    std::string& line = Startup.CommandLineText;
    if (!ScriptFlags.CommandFileSuspended) {
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            line = line.substr(1, line.size() - 2);
        names.RasterFileName = line;
        names.RasterFileTitle = platform::system::FileNamePart(line);
        if (in.IsRasterFileName && in.IsRasterFileName(line))
            return in.OpenRasterDocument && in.OpenRasterDocument(window, line) == 0 ? 0 : Failed();
        names.RasterFileName.clear();
        names.RasterFileTitle.clear();
        names.VectorFileTitle = platform::system::FileNamePart(line);
        if (in.IsVectorFileName && in.IsVectorFileName(line))
            return in.OpenVectorDocument && in.OpenVectorDocument(window, line) == 0 ? 0 : Failed();
        names.VectorFileTitle.clear();
        if (!Readable(line)) {
            if (platform::system::IsNotRegularFile(line))
                ShowMessage(FormatMessage("%s\n%s\n%s", line.c_str(), "Command Line file has not been opened",
                                          "It is not a regular file (a folder, pipe or device)."),
                            "Morvanta Command File Error");
            else
                ShowMessage2(line, "Command Line file has not been opened", "Morvanta Command File Error");
            return Failed();
        }
        ScriptFlags.ScriptWindowShown = 0;
        ShowWindow(window, SW_SHOWMINIMIZED);
        ScriptFlags.CommandLineFileRun = 1;
    }
    if (!in.RunCommandFile) {
        ShowMessage2(line, "Command files cannot be run: the interpreter is not part of this program",
                     "Morvanta Command File Error");
        return Failed();
    }
    // Only the boxes shown while the file runs say that it failed.
    (void)TakeWarningMessageCount();
    const int result = in.RunCommandFile(window, line);
    if (result < 0 || TakeWarningMessageCount() > 0) Startup.RunFailed = 1;
    if (ScriptFlags.CommandFileSuspended) return 0;
    if (ScriptFlags.ScriptExitRequested || ScriptFlags.ScriptStoppedByEsc) {
        SendMessage(window, WM_CLOSE);
        Shell.CommandFileRunning = 0;
        return Startup.RunFailed ? -1 : 0;
    }
    Shell.CommandFileRunning = 0;
    UpdateWindowTitle();
    if (!ScriptFlags.ScriptWindowShown)
        ShowWindow(window, SW_SHOWMAXIMIZED);
    else if (in.RefreshView)
        in.RefreshView(window);
    return Startup.RunFailed ? -1 : 0;
}

} // namespace

void RegisterShellCommands() {
    RegisterCommandHandler(CommandLineCommand, RunCommandLine);
    // Accepted and ignored: they have no effect, but are not the default procedure's.
    RegisterCommandHandler(TwainOptimizeCommand, [](WindowHandle) { return 0; });
    RegisterCommandHandler(IgnoredKeyCommand, [](WindowHandle) { return 0; });
    // File > Exit is the window's own close, with its questions.
    RegisterCommandHandler(ExitCommand, [](WindowHandle window) {
        SendMessage(window, WM_CLOSE);
        return 0;
    });
}
