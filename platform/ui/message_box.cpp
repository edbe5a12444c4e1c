// Message boxes and their headless policy.
#include "platform/ui/message_box.h"

#include "platform/system/standard_error.h"

namespace platform::ui {

namespace {
// Answers message boxes from one shared state and records each of them. An answer comes from the
// queue first, then from an installed backend, and otherwise from the default button in the style
// bits. Queue, backend and echo setting must therefore be set before the box is shown.
struct MessageBoxState {
    std::vector<MessageBoxRecord> log;
    std::deque<int> answers;
    MessageBoxBackend backend;
    int warnings = 0;
    bool echo = true;
};
MessageBoxState& State() {
    static MessageBoxState state;
    return state;
}
} // namespace

int DefaultMessageBoxAnswer(unsigned type) {
    unsigned buttons = type & 0xF;
    // The default button's index sits in bits 8 to 11: a type with 0x100 set gives 1, so MB_YESNO
    // answers IDNO. An index the box has no button for falls back to the first button.
    unsigned def = (type >> 8) & 0xF; // 0 first, 1 second, 2 third
    switch (buttons) {
    case MB_OKCANCEL: return def == 1 ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return def == 1 ? IDRETRY : def == 2 ? IDIGNORE : IDABORT;
    case MB_YESNOCANCEL: return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
    case MB_YESNO: return def == 1 ? IDNO : IDYES;
    case MB_RETRYCANCEL: return def == 1 ? IDCANCEL : IDRETRY;
    default: return IDOK;
    }
}

std::string FormatMessageBoxLine(const std::string& caption, const std::string& text) {
    return caption + ": " + system::SingleLine(text);
}

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) {
    MessageBoxState& s = State();
    unsigned icon = type & 0xF0;
    // Counted before an answer is sought, so scripted and interactive boxes count too.
    if (icon == MB_ICONEXCLAMATION || icon == MB_ICONHAND)
        ++s.warnings;
    int answer;
    // Queued answers win even over an installed backend, one per box in the order queued.
    if (!s.answers.empty()) {
        answer = s.answers.front();
        s.answers.pop_front();
    } else if (s.backend) {
        answer = s.backend(owner, text, caption, type);
    } else {
        answer = DefaultMessageBoxAnswer(type);
        // Only boxes answered by default are echoed.
        if (s.echo)
            system::WriteProblemLine(FormatMessageBoxLine(caption, text));
    }
    // Logged once the answer is known, so a backend does not yet see its own box in the log.
    s.log.push_back({caption, text, type, answer});
    return answer;
}

// Returns the live log, which later boxes extend and ClearMessageBoxLog empties; copy it to keep a
// snapshot.
const std::vector<MessageBoxRecord>& MessageBoxLog() { return State().log; }
void ClearMessageBoxLog() { State().log.clear(); }

int TakeWarningMessageCount() {
    int n = State().warnings;
    State().warnings = 0;
    return n;
}

void QueueMessageBoxAnswer(int answer) { State().answers.push_back(answer); }
void ClearMessageBoxAnswers() { State().answers.clear(); }
size_t PendingMessageBoxAnswerCount() { return State().answers.size(); }
void SetMessageBoxBackend(MessageBoxBackend backend) { State().backend = std::move(backend); }
void SetMessageBoxEcho(bool echoToStderr) { State().echo = echoToStderr; }

} // namespace platform::ui
