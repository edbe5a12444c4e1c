// What a run without a window says on standard error: one line per problem, each beginning
// "morvanta: ", and on a terminal one transient line of progress rewritten in place.
//
//     platform::system::WriteProblemLine("Tiff file Problem: the strip lies past the end");
//     platform::system::BeginProblemEvent();   // a new piece of work: repeats count afresh
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system {

inline constexpr std::string_view ProblemLinePrefix = "morvanta: ";

// The text on one line: each line break (CR LF, CR or LF) becomes " / ".
std::string SingleLine(std::string_view text);

// Writes "morvanta: " and the text on one line. A line that repeats one already written since the
// last BeginProblemEvent is dropped: one event says each thing once, however many layers below
// report it. An open transient line is ended first, so the problem stands on a line of its own.
void WriteProblemLine(std::string_view text);

// Keeps the problem lines written in its lifetime instead of writing them, so a caller that fails
// can say in one line what went wrong; what it was not taken is written when it ends. Holds nest.
class HeldProblemLines {
  public:
    HeldProblemLines();
    ~HeldProblemLines();
    HeldProblemLines(const HeldProblemLines&) = delete;
    HeldProblemLines& operator=(const HeldProblemLines&) = delete;
    // The texts held so far (without the prefix); they are no longer written.
    std::vector<std::string> Take();

  private:
    std::vector<std::string> lines_;
    HeldProblemLines* outer_ = nullptr;
    friend void WriteProblemLine(std::string_view text);
};

// Starts a new event: later lines are compared only with the lines written after this call.
void BeginProblemEvent();

// The terminal line of long work: writes "\r" and the text, blanking what a longer earlier text
// left behind; on a terminal of known width the text is cut to fit so \r returns to its start.
// Nothing checks here whether standard error is a terminal: the caller decides that.
void ShowTransientLine(std::string_view text);
// Ends an open transient line with a newline (nothing when none is open). The process ends the
// line on its way out as well.
void EndTransientLine();
bool TransientLineOpen();

// True when standard error is a terminal (asked once).
bool StandardErrorIsTerminal();

// Where the bytes go instead of standard error (nullptr: standard error again). Tests use the
// capture below.
using StandardErrorSink = std::function<void(std::string_view)>;
void SetStandardErrorSink(StandardErrorSink sink);

// Collects what is written in its lifetime and forgets the event's lines and any transient line
// on both ends, so a test sees only its own output.
class StandardErrorCapture {
  public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

  private:
    std::string text_;
};

} // namespace platform::system
