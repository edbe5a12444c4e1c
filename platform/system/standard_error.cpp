// Problem lines and the transient progress line on standard error.
#include "platform/system/standard_error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

// An event rarely says more than a handful of things; past this many the oldest are forgotten.
constexpr size_t EventLineMemory = 64;

// One mutex guards all the fields, and the functions below that read or change them hold it.
// eventLines keeps whole lines, prefix included, oldest first; hold points to the innermost live
// hold, whose outer_ leads to the next one out.
struct StandardErrorState {
    std::mutex mutex;
    StandardErrorSink sink;
    std::vector<std::string> eventLines;
    bool transientOpen = false;
    size_t transientLength = 0;
    bool exitHookInstalled = false;
    HeldProblemLines* hold = nullptr;
};

StandardErrorState& State() {
    static StandardErrorState state;
    return state;
}

// Runs with the state's mutex held, so a sink must not call back into this module: the mutex is
// not recursive.
void Emit(StandardErrorState& s, std::string_view bytes) {
    if (s.sink) {
        s.sink(bytes);
        return;
    }
    (void)std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    (void)std::fflush(stderr);
}

// The caller holds the mutex. A second call finds no open line and writes nothing.
void EndTransientLocked(StandardErrorState& s) {
    if (!s.transientOpen) return;
    s.transientOpen = false;
    s.transientLength = 0;
    Emit(s, "\n");
}

// Columns of the terminal on standard error; 0 when it cannot be told (a sink, a pipe).
size_t TerminalColumns(const StandardErrorState& s) {
    if (s.sink) return 0;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// Takes the mutex itself, through EndTransientLine, as no other call holds it for an exit handler.
void EndTransientAtExit() {
    EndTransientLine();
}

} // namespace

// "a\r\nb" gives "a / b", while "a\n\rb" has two breaks and gives "a /  / b". A break at the end
// leaves a trailing " / ".
std::string SingleLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Skips the LF of a pair, which would otherwise count as a second break.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += " / ";
        } else if (c == '\n') {
            line += " / ";
        } else {
            line += c;
        }
    }
    return line;
}

void WriteProblemLine(std::string_view text) {
    StandardErrorState& s = State();
    std::string line(ProblemLinePrefix);
    line += SingleLine(text);
    std::lock_guard<std::mutex> lock(s.mutex);
    // A held line is compared only with the lines of the same hold and is not entered in
    // eventLines; that happens if it is written later.
    if (s.hold) {
        std::vector<std::string>& held = s.hold->lines_;
        // Kept without the prefix, because the destructor passes it through WriteProblemLine
        // again, which adds the prefix anew.
        std::string single = line.substr(ProblemLinePrefix.size());
        if (std::find(held.begin(), held.end(), single) == held.end()) held.push_back(std::move(single));
        return;
    }
    if (std::find(s.eventLines.begin(), s.eventLines.end(), line) != s.eventLines.end()) return;
    // Dropping before adding keeps the list at 64 lines at most. Once 64 newer lines have followed
    // a text, its repeat is written again.
    if (s.eventLines.size() >= EventLineMemory) s.eventLines.erase(s.eventLines.begin());
    s.eventLines.push_back(line);
    EndTransientLocked(s);
    line += '\n';
    Emit(s, line);
}

HeldProblemLines::HeldProblemLines() {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Holds form a stack through outer_, so they must end in the reverse order of their start.
    outer_ = s.hold;
    s.hold = this;
}

HeldProblemLines::~HeldProblemLines() {
    StandardErrorState& s = State();
    {
        // The lock covers only the unlinking: WriteProblemLine below takes the same mutex. With an
        // outer hold in place the remaining lines move into that one instead of being written.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.hold = outer_;
    }
    for (const std::string& line : lines_)
        WriteProblemLine(line);
}

std::vector<std::string> HeldProblemLines::Take() {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(lines_, {});
}

void BeginProblemEvent() {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.eventLines.clear();
}

void ShowTransientLine(std::string_view text) {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The static state was built by State() above, before this registration, so at exit the
    // handler runs before the state is destroyed.
    if (!s.exitHookInstalled) {
        s.exitHookInstalled = true;
        (void)std::atexit(EndTransientAtExit);
    }
    std::string shown(SingleLine(text));
    // A line as wide as the terminal wraps, and \r would then return to its last row only.
    if (const size_t columns = TerminalColumns(s); columns > 1 && shown.size() > columns - 1)
        shown.resize(columns - 1);
    std::string bytes = "\r" + shown;
    // The spaces overwrite the tail of the earlier text: 10 bytes before and 6 now add 4 spaces.
    // Lengths are counted in bytes.
    if (s.transientOpen && s.transientLength > shown.size()) {
        bytes.append(s.transientLength - shown.size(), ' ');
    }
    s.transientOpen = true;
    s.transientLength = shown.size();
    Emit(s, bytes);
}

void EndTransientLine() {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    EndTransientLocked(s);
}

bool TransientLineOpen() {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.transientOpen;
}

bool StandardErrorIsTerminal() {
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

void SetStandardErrorSink(StandardErrorSink sink) {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

namespace {
// Closes the transient line in the records only; no newline is written.
void ForgetEventAndTransient() {
    StandardErrorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.eventLines.clear();
    s.transientOpen = false;
    s.transientLength = 0;
}
} // namespace

// The sink holds this object's address, which is why the class cannot be copied and the destructor
// removes the sink first.
StandardErrorCapture::StandardErrorCapture() {
    ForgetEventAndTransient();
    SetStandardErrorSink([this](std::string_view bytes) { text_.append(bytes); });
}

StandardErrorCapture::~StandardErrorCapture() {
    // Restores standard error itself, not a sink set earlier, so captures do not nest.
    SetStandardErrorSink(nullptr);
    ForgetEventAndTransient();
}

} // namespace platform::system
