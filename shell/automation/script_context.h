// What the keyword handlers of a command-file run share: the reader, the window and the outcome.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"
#include "shell/automation/command_reader.h"

#include <string>

class ScriptContext {
  public:
    CommandFileReader Reader;
    platform::ui::WindowHandle Window;
    bool EndRun = false; // the current keyword ends the run
    bool Failed = false; // a keyword of the run failed

    // A device context of the main window for the services that draw; null without a window.
    platform::gdi::DcHandle Dc();
    void ReleaseDc();

    // Records a failed keyword: the status bar and standard error say which line and why.
    void Fail(const std::string& reason);
    // Fails and ends the run.
    void Stop(const std::string& reason);
    // Sends a command as its menu item would; false (and a failed keyword, with what it was for)
    // when the command is not available or reports a failure.
    bool Send(int commandId, const std::string& what = {});
    // Runs a registered command and gives its result; when it fails, *reason is what it said while
    // it ran (its problem lines, joined), empty when it said nothing.
    int Dispatch(int commandId, std::string* reason);

    // Arguments; each failure ends the run with the keyword and its line number.
    bool ReadPath(std::string& path);
    bool ReadInt(int& value);
    bool ReadReal(double& value);

  private:
    platform::gdi::DcHandle dc_;
};

// A failed keyword's line on standard error as Fail writes it, and the reason read back from one
// ("Command file line 3: LOADRASTER: a warning was shown" gives "a warning was shown"); empty for
// any other line.
std::string CommandFileFailureLine(int lineNumber, const std::string& keywordLine, const std::string& reason);
std::string FailureReasonOf(const std::string& problemLine);
