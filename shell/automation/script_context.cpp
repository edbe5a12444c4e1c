// The shared side of a command-file run: argument reading, failures and command sending.
#include "shell/automation/script_context.h"

#include "platform/system/paths.h"
#include "platform/system/standard_error.h"
#include "platform/ui/window.h"
#include "shell/app/command_table.h"
#include "shell/automation/state.h"
#include "services/services.h"

#include <string>
#include <string_view>

namespace ui = platform::ui;

namespace {
constexpr std::string_view FailureLineStart = "Command file line ";
} // namespace

std::string CommandFileFailureLine(int lineNumber, const std::string& keywordLine, const std::string& reason) {
    return std::string(FailureLineStart) + std::to_string(lineNumber) + ": " + keywordLine + ": " + reason;
}

std::string FailureReasonOf(const std::string& problemLine) {
    if (!problemLine.starts_with(FailureLineStart)) return {};
    size_t at = FailureLineStart.size();
    const size_t digits = at;
    while (at < problemLine.size() && problemLine[at] >= '0' && problemLine[at] <= '9')
        ++at;
    if (at == digits || problemLine.compare(at, 2, ": ") != 0) return {};
    // The keyword's line is upper case without ": " (a longer line fails before its keyword runs).
    const size_t reason = problemLine.find(": ", at + 2);
    return reason == std::string::npos ? std::string() : problemLine.substr(reason + 2);
}

platform::gdi::DcHandle ScriptContext::Dc() {
    if (!dc_ && ui::IsWindow(Window)) dc_ = ui::GetDC(Window);
    return dc_;
}

void ScriptContext::ReleaseDc() {
    if (dc_) (void)ui::ReleaseDC(Window, dc_);
    dc_ = {};
}

void ScriptContext::Fail(const std::string& reason) {
    Failed = true;
    ++CommandFileState.CommandsFailed;
    const std::string line = ScriptRunState.LineBuffer;
    // The unattended road has no window to look at: the reason goes to standard error as well.
    platform::system::WriteProblemLine(CommandFileFailureLine(Reader.LineNumber(), line, reason));
    ShowStatusMessage((line + ": " + reason).substr(0, StatusMessageLimit));
}

void ScriptContext::Stop(const std::string& reason) {
    Fail(reason + "; the run ends");
    EndRun = true;
}

bool ScriptContext::Send(int commandId, const std::string& what) {
    const std::string suffix = what.empty() ? std::string() : ": " + what;
    if (!HasCommandHandler(commandId)) {
        Fail("not available in this build (command " + std::to_string(commandId) + ")" + suffix);
        return false;
    }
    std::string reason;
    if (Dispatch(commandId, &reason) < 0) {
        Fail(reason.empty() ? "the command reported a failure" + suffix : reason);
        return false;
    }
    return true;
}

int ScriptContext::Dispatch(int commandId, std::string* reason) {
    int result = 0;
    std::vector<std::string> said;
    {
        // A command that fails has mostly said why already: one failure is one line, so its own
        // words become the reason. A command that succeeds has its lines written as they were.
        platform::system::HeldProblemLines held;
        (void)DispatchCommand(Window, commandId, &result);
        if (result < 0) said = held.Take();
    }
    reason->clear();
    for (const std::string& line : said)
        *reason += (reason->empty() ? "" : " / ") + line;
    return result;
}

bool ScriptContext::ReadPath(std::string& path) {
    std::string text;
    if (!Reader.ReadLine(text)) {
        Stop("a file or folder name was expected after the keyword");
        return false;
    }
    // Windows drops trailing blanks of a path, so a name typed with blanks behind it opens the file.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.size() > ScriptPathCapacity) {
        Stop("the file name is longer than 259 characters");
        return false;
    }
    if (text.empty()) {
        Stop("a file or folder name was expected after the keyword");
        return false;
    }
    path = platform::system::NormalizePath(text);
    return true;
}

bool ScriptContext::ReadInt(int& value) {
    if (Reader.ReadInteger(value)) return true;
    Stop("a whole number was expected");
    return false;
}

bool ScriptContext::ReadReal(double& value) {
    if (Reader.ReadReal(value)) return true;
    Stop("a number was expected");
    return false;
}
