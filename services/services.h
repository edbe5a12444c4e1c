// The small services every floor above the platform calls: the shared flags and folders of the
// running program, status texts, the ten-step progress counter, Esc polling, the wait cursor,
// and message composition through the platform's message box.
#pragma once

#include "platform/system/hook_table.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <string>

// The flags and names of the shell that the middle subsystems read and set. They live here, in the
// leaf library, so a subsystem never has to include the rest of the shell.
struct ShellState {
    platform::ui::WindowHandle MainWindowHandle;
    int RasterOpen = 0;
    int VectorOpen = 0;
    int CommandFileRunning = 0;
    int CancelRequested = 0;
    int DialogCancelled = 0;
    std::string ProgramDirectory; // settings files
    std::string WorkDirectory;    // work files of this run
    std::string WorkParentDirectory; // the folder the run's own folder was made in (--work-dir)
    std::string UndoDirectory;    // its "tmp" subfolder
    std::string MessageBuffer;    // the text of the last composed message
    std::string WindowTitleStem = "Morvanta";
};
extern ShellState Shell;

// What the status bar shows; the bar reads these when it paints.
struct StatusState {
    std::string MessageText; // main field, at most 56 characters
    std::string PromptText;  // prompt field, at most 58
    std::string CounterText; // counter field, at most 18
    int ProgressSteps = 0;   // filled steps of the ten-step bar, 0 to 10
    int WaitCursorDepth = 0;
    // The field the last call wrote (the observer redraws it): 1 message, 2 prompt, 3 counter, 4 progress.
    int LastWrittenField = 0;
};
extern StatusState Status;

constexpr size_t StatusMessageLimit = 56;
constexpr size_t StatusPromptLimit = 58;
constexpr size_t StatusCounterLimit = 18;

void ShowStatusMessage(const std::string& text);
void ShowStatusPrompt(const std::string& text);
void ShowStatusCounter(const std::string& text);

// 0 empties the bar, 2 fills it, 1 (or any other value) adds a step, at most ten.
void ShowProgressStep(int step);

// Long work on standard error: while this is on, each piece of work shows one line with the
// status message and the ten steps, rewritten in place, and ended by a newline before the next
// piece of work, a problem line or the end of the process. The program turns it on only when
// standard error is a terminal, so tests, logs and pipes never see it.
void SetProgressOnStandardError(bool on);
// The text of that line: "morvanta: Reading Raster File .. [#####-----]".
std::string FormatProgressLine(const std::string& message, int steps);

// Takes the first pending key message of the main window; 1 (and CancelRequested set) when it was
// Esc. The shell installs the poller that reads its queue; without one nothing is pending.
int PollEscapeKey();
void SetEscapeKeyPoller(std::function<bool()> poller);


// The shell mirrors status texts into the window title while a command file runs, and repaints
// the bar; it installs this observer, called after each change of the status state.
void SetStatusObserver(std::function<void()> observer);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListServiceHooks(platform::system::HookEntries& entries);

// The wait cursor for a long operation; scopes nest.
class WaitCursorScope {
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

// printf-style composition into Shell.MessageBuffer; returns it.
const std::string& FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows text in a box owned by the main window (default: warning icon, OK) and returns the button.
int ShowMessage(const std::string& text, const std::string& caption,
                unsigned type = platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
// The usual two-string form: "%s\n%s", most often the file name first.
int ShowMessage2(const std::string& first, const std::string& second, const std::string& caption,
                 unsigned type = platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
// A question: while a command file runs no box is shown and the default button is the answer.
int AskQuestion(const std::string& text, const std::string& caption, unsigned type);

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetServicesState();
