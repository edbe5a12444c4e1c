// Text lines from a file or a buffer: LF, CR LF and a lone CR all end a line; a line longer than
// the limit is cut at the limit and flagged, never overflowed. Bytes are kept as they are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::system {

class LineReader {
public:
    explicit LineReader(size_t maxLineLength = 4096) : maxLength_(maxLineLength) {}
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened or is not a regular file (a pipe or device is refused).
    [[nodiscard]] bool Open(const std::string& path);
    void OpenBuffer(std::string text);
    void Close();
    bool IsOpen() const { return file_ != nullptr || buffered_; }

    // The next line without its ending; false at the end of the input.
    bool Next(std::string& line);
    // True when the last line returned was longer than the limit (and was cut).
    bool LastTruncated() const { return truncated_; }
    // 1-based number of the last line returned.
    size_t LineNumber() const { return lineNumber_; }

private:
    int Get();
    void Unget(int c);

    FILE* file_ = nullptr;
    std::string buffer_;
    size_t bufferPos_ = 0;
    bool buffered_ = false;
    int pushed_ = -2;
    size_t maxLength_;
    bool truncated_ = false;
    size_t lineNumber_ = 0;
};


} // namespace platform::system
