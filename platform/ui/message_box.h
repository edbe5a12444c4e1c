// Message boxes. Every box is recorded; without an interactive backend it is written to standard
// error as "Caption: text" (line breaks shown as " / ") and answered with its default button,
// unless a test queued an answer first.
#pragma once

#include "platform/ui/ui_types.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

struct MessageBoxRecord {
    std::string caption;
    std::string text;
    unsigned type = 0;
    int answer = 0;
};

// Shows a box and returns the button pressed (IDOK, IDYES ...).
int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type);

// The button a box of this style answers by default.
int DefaultMessageBoxAnswer(unsigned type);

// A one-line form of a box for logs: "Caption: text" with line breaks as " / ".
std::string FormatMessageBoxLine(const std::string& caption, const std::string& text);

// Everything shown since the last ClearMessageBoxLog.
const std::vector<MessageBoxRecord>& MessageBoxLog();
void ClearMessageBoxLog();
// Boxes with a warning or error icon since the counter was last read and reset (the exit status
// of an unattended run depends on them).
int TakeWarningMessageCount();

// Answers for the next boxes, in order (tests script the user with them).
void QueueMessageBoxAnswer(int answer);
void ClearMessageBoxAnswers();
// Answers queued and not yet used.
size_t PendingMessageBoxAnswerCount();

// An interactive backend installs itself here; nullptr restores the headless policy.
using MessageBoxBackend = std::function<int(WindowHandle, const std::string&, const std::string&, unsigned)>;
void SetMessageBoxBackend(MessageBoxBackend backend);

// Headless output can be silenced (tests that expect many boxes).
void SetMessageBoxEcho(bool echoToStderr);

} // namespace platform::ui
