// The reading side of a command file.
#include "shell/automation/command_reader.h"

#include "platform/system/line_reader.h"
#include "platform/system/paths.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The line reader's limit keeps each line bounded; a keyword line is refused long before it.
constexpr size_t MaxLineLength = 1 << 16;

// '\r' is not listed because text_ holds every line end as '\n'. The apostrophe is left out too,
// and NextToken tests for it separately.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool CommandFileReader::Open(const std::string& path) {
    Close();
    problem_.clear();
    // Close drops the text gathered so far, so a refused file leaves no part that could be run. It
    // does not touch problem_, which is set after it.
    auto refuse = [this](const char* why) {
        Close();
        problem_ = why;
        return false;
    };
    // A pipe or device could be read for ever (or wait for ever): only regular files are taken,
    // and only up to the limits, checked again while reading since the file may grow.
    if (platform::system::IsNotRegularFile(path))
        return refuse("It is not a regular file (a folder, pipe or device).");
    if (platform::system::FileSize(path) > static_cast<long long>(MaxCommandFileBytes))
        return refuse("It is larger than 16 MiB, the most a command file may hold.");
    platform::system::LineReader reader(MaxLineLength);
    if (!reader.Open(path)) return false;
    std::string line;
    size_t lines = 0;
    while (reader.Next(line)) {
        // Counting before the comparison lets exactly 1,000,000 lines through and refuses the next
        // one.
        if (++lines > MaxCommandFileLines)
            return refuse("It has more than 1,000,000 lines, the most a command file may hold.");
        // The + 1 is for the '\n' added below, so the limit applies to the text as stored.
        if (text_.size() + line.size() + 1 > MaxCommandFileBytes)
            return refuse("It is larger than 16 MiB, the most a command file may hold.");
        text_ += line;
        text_ += '\n';
    }
    open_ = true;
    return true;
}

void CommandFileReader::OpenText(const std::string& text) {
    Close();
    platform::system::LineReader reader(MaxLineLength);
    reader.OpenBuffer(text);
    std::string line;
    while (reader.Next(line)) {
        text_ += line;
        text_ += '\n';
    }
    open_ = true;
}

void CommandFileReader::Close() {
    text_.clear();
    pos_ = 0;
    lastStart_ = 0;
    open_ = false;
}

bool CommandFileReader::ReadLine(std::string& line) {
    line.clear();
    if (AtEnd()) return false;
    // Kept for LineNumber, since pos_ will have moved past the line and its separators.
    lastStart_ = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\n')
        line += text_[pos_++];
    // Separators are skipped only after the text: "A''B" gives A, then B. When pos_ already stands
    // on a separator, as after a number, the line comes back empty with true.
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '\n'))
        ++pos_;
    return true;
}

bool CommandFileReader::NextToken(std::string& token) {
    size_t p = pos_;
    while (p < text_.size() && IsBlank(text_[p]))
        ++p;
    const size_t start = p;
    // An apostrophe ends a token but is not skipped before one, so a token read starting on an
    // apostrophe fails and leaves pos_ alone.
    while (p < text_.size() && !IsBlank(text_[p]) && text_[p] != '\'')
        ++p;
    token.assign(text_, start, p - start);
    if (token.empty()) return false;
    lastStart_ = start;
    pos_ = p;
    return true;
}

bool CommandFileReader::ReadInteger(int& value) {
    const size_t kept = pos_;
    std::string token;
    if (!NextToken(token)) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 10);
    // "12.5" stops at the point and fails the end test; 3000000000 fits a long long but exceeds
    // INT_MAX. Only pos_ is restored, so LineNumber then gives the refused token's line.
    if (end != token.c_str() + token.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        pos_ = kept;
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool CommandFileReader::ReadReal(double& value) {
    const size_t kept = pos_;
    std::string token;
    if (!NextToken(token)) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    // strtod also accepts "inf" and "nan", which the isfinite test refuses.
    if (end != token.c_str() + token.size() || errno == ERANGE || !std::isfinite(v)) {
        pos_ = kept;
        return false;
    }
    value = v;
    return true;
}

// Counts from the start of the text at each call. In "A\n\nB\n", B starts at 3 with two newlines
// before it, so the result is 3.
size_t CommandFileReader::LineNumber() const {
    size_t n = 1;
    for (size_t i = 0; i < lastStart_ && i < text_.size(); ++i)
        if (text_[i] == '\n') ++n;
    return n;
}
