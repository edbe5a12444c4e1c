// Status texts, progress steps, Esc polling and message composition.
#include "services/services.h"

#include "platform/system/clock.h"
#include "platform/system/standard_error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

ShellState Shell;
StatusState Status;

namespace {
std::function<bool()>& EscapePoller() {
    static std::function<bool()> poller;
    return poller;
}
std::function<void()>& StatusObserver() {
    static std::function<void()> observer;
    return observer;
}
void NotifyStatus() {
    if (StatusObserver())
        StatusObserver()();
    // Long work reports here: the window shows what it has drawn so far.
    platform::ui::PumpWhileBusy();
}

// The terminal line of long work: one line, rewritten in place for every stage and every pass, so
// a long run does not scroll; only a problem line or the end of the process ends it. An emptied bar
// is not drawn at once: work often empties and refills the bar to redraw it, so the line shows the
// furthest step its work reached until the next status message starts other work.
struct ProgressLine {
    bool on = false;
    bool emptied = false; // the bar went back to 0 since the line was last drawn
    bool named = false;   // and a status message named other work: its first step takes the line
    int steps = 0;        // the steps the line shows
    std::string message;  // the status message it shows
};
ProgressLine& Progress() {
    static ProgressLine line;
    return line;
}

void DrawProgress(ProgressLine& p) {
    platform::system::ShowTransientLine(FormatProgressLine(p.message, p.steps));
}

void ProgressForMessage() {
    ProgressLine& p = Progress();
    if (!p.on || !platform::system::TransientLineOpen()) return;
    if (p.emptied) {
        // Other work starts; an empty bar would only hide how far the last work went.
        p.named = true;
        return;
    }
    if (Status.MessageText == p.message) return;
    // The work in hand names its next stage: same line, new text.
    p.message = Status.MessageText;
    p.steps = Status.ProgressSteps;
    p.named = false;
    DrawProgress(p);
}

void ProgressForStep() {
    ProgressLine& p = Progress();
    if (!p.on) return;
    const bool open = platform::system::TransientLineOpen();
    if (Status.ProgressSteps == 0) {
        p.emptied = open;
        return;
    }
    p.emptied = false;
    if (open && !p.named && Status.ProgressSteps <= p.steps) return;
    if (!open || p.named) p.message = Status.MessageText;
    p.named = false;
    p.steps = Status.ProgressSteps;
    DrawProgress(p);
}
} // namespace

void SetProgressOnStandardError(bool on) {
    Progress() = {};
    Progress().on = on;
}

std::string FormatProgressLine(const std::string& message, int steps) {
    const int filled = steps < 0 ? 0 : steps > 10 ? 10 : steps;
    std::string line(platform::system::ProblemLinePrefix);
    if (!message.empty()) line += message + " ";
    // appended piece by piece: the "[" + ... form makes GCC 12 warn falsely (-Wrestrict)
    line.append(1, '[').append(size_t(filled), '#').append(size_t(10 - filled), '-').append(1, ']');
    return line;
}

void ShowStatusMessage(const std::string& text) {
    Status.MessageText = text.substr(0, StatusMessageLimit);
    Status.LastWrittenField = 1;
    // A new status is a new piece of work: what it reports is news even when it repeats.
    platform::system::BeginProblemEvent();
    ProgressForMessage();
    NotifyStatus();
}

void ShowStatusPrompt(const std::string& text) {
    Status.PromptText = text.substr(0, StatusPromptLimit);
    Status.LastWrittenField = 2;
    NotifyStatus();
}

void ShowStatusCounter(const std::string& text) {
    Status.CounterText = text.substr(0, StatusCounterLimit);
    Status.LastWrittenField = 3;
    NotifyStatus();
}

void ShowProgressStep(int step) {
    if (step == 0)
        Status.ProgressSteps = 0;
    else if (step == 2)
        Status.ProgressSteps = 10;
    else // 1, and any other value, adds a step
        Status.ProgressSteps = Status.ProgressSteps < 10 ? Status.ProgressSteps + 1 : 10;
    Status.LastWrittenField = 4;
    if (Status.ProgressSteps == 0) platform::system::BeginProblemEvent();
    ProgressForStep();
    NotifyStatus();
}

int PollEscapeKey() {
    // An Esc pressed since the last poll reaches the queue first.
    platform::ui::PumpWhileBusy();
    if (EscapePoller() && EscapePoller()()) {
        Shell.CancelRequested = 1;
        return 1;
    }
    // A poll that finds anything else clears an earlier Esc.
    Shell.CancelRequested = 0;
    return 0;
}

void SetEscapeKeyPoller(std::function<bool()> poller) { EscapePoller() = std::move(poller); }

void SetStatusObserver(std::function<void()> observer) { StatusObserver() = std::move(observer); }

WaitCursorScope::WaitCursorScope() { ++Status.WaitCursorDepth; }
WaitCursorScope::~WaitCursorScope() { --Status.WaitCursorDepth; }

const std::string& FormatMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        Shell.MessageBuffer.clear();
    } else {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        Shell.MessageBuffer.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return Shell.MessageBuffer;
}

int ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    Shell.MessageBuffer = text;
    return platform::ui::MessageBox(Shell.MainWindowHandle, Shell.MessageBuffer, caption, type);
}

int ShowMessage2(const std::string& first, const std::string& second, const std::string& caption, unsigned type) {
    return ShowMessage(first + "\n" + second, caption, type);
}

int AskQuestion(const std::string& text, const std::string& caption, unsigned type) {
    if (Shell.CommandFileRunning)
        return platform::ui::DefaultMessageBoxAnswer(type);
    return ShowMessage(text, caption, type);
}

void ResetServicesState() {
    Shell = {};
    Status = {};
}

void ListServiceHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "services", "SetEscapeKeyPoller", true,
                                   static_cast<bool>(EscapePoller()));
    platform::system::AddHookEntry(entries, "services", "SetStatusObserver", true,
                                   static_cast<bool>(StatusObserver()));
}
