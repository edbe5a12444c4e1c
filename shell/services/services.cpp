// Status texts, progress steps, Esc polling and message composition.
#include "shell/services/services.h"

#include "platform/ui/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// Keeps the state behind the status display and the message boxes in two globals, Shell and
// Status. The status functions cut their text to a limit, store it and then call the observer, if
// one is set, which can read the new state from Status. Messages pass through the single buffer in
// Shell.
ShellState Shell;
StatusState Status;

namespace {
// Created on first use, so a poller can be set even while other files are still initialising their
// globals.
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
}
} // namespace

void ShowStatusMessage(const std::string& text) {
    Status.MessageText = text.substr(0, StatusMessageLimit);
    NotifyStatus();
}

void ShowStatusPrompt(const std::string& text) {
    Status.PromptText = text.substr(0, StatusPromptLimit);
    NotifyStatus();
}

void ShowStatusCounter(const std::string& text) {
    Status.CounterText = text.substr(0, StatusCounterLimit);
    NotifyStatus();
}

// 0 empties the bar, 1 adds a step up to 10 and 2 fills it; other values only notify.
void ShowProgressStep(int step) {
    if (step == 0)
        Status.ProgressSteps = 0;
    else if (step == 1)
        Status.ProgressSteps = Status.ProgressSteps < 10 ? Status.ProgressSteps + 1 : 10;
    else if (step == 2)
        Status.ProgressSteps = 10;
    NotifyStatus();
}

int PollEscapeKey() {
    if (EscapePoller() && EscapePoller()()) {
        // Only raised here; whoever starts the next operation must clear it.
        Shell.CancelRequested = 1;
        return 1;
    }
    return 0;
}

void SetEscapeKeyPoller(std::function<bool()> poller) { EscapePoller() = std::move(poller); }
void SetStatusObserver(std::function<void()> observer) { StatusObserver() = std::move(observer); }

WaitCursorScope::WaitCursorScope() { ++Status.WaitCursorDepth; }
WaitCursorScope::~WaitCursorScope() { --Status.WaitCursorDepth; }

// Measures first, then prints; the measuring pass uses up its argument list, hence the copy. The
// result refers to the shared buffer, which the next message overwrites, so copy it to keep it.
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
    // A running command file must not wait for a user, so the default answer is taken.
    if (Shell.CommandFileRunning)
        return platform::ui::DefaultMessageBoxAnswer(type);
    return ShowMessage(text, caption, type);
}
