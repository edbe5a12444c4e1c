// Line splitting for every text input of the program.
#include "platform/system/line_reader.h"

#include "platform/system/paths.h"

namespace platform::system {

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::string& path) {
    Close();
    file_ = OpenRegularFileForReading(path);
    return file_ != nullptr;
}

void LineReader::OpenBuffer(std::string text) {
    Close();
    buffer_ = std::move(text);
    bufferPos_ = 0;
    buffered_ = true;
}

void LineReader::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    buffered_ = false;
    buffer_.clear();
    // -2 means nothing is pushed back; it differs from every byte value and from EOF.
    pushed_ = -2;
    lineNumber_ = 0;
}

int LineReader::Get() {
    if (pushed_ != -2) {
        int c = pushed_;
        pushed_ = -2;
        return c;
    }
    if (file_)
        return std::fgetc(file_);
    // The cast keeps byte 0xFF from turning into a negative number that looks like EOF.
    if (buffered_ && bufferPos_ < buffer_.size())
        return static_cast<unsigned char>(buffer_[bufferPos_++]);
    return EOF;
}

void LineReader::Unget(int c) { pushed_ = c; }

bool LineReader::Next(std::string& line) {
    line.clear();
    truncated_ = false;
    int c = Get();
    // Tested before any character is taken, so "a\n" gives one line, and a last line without an
    // ending is still returned.
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n' && c != '\r') {
        // Characters past the limit are read and dropped, so the next call starts on the next
        // line.
        if (line.size() < maxLength_)
            line.push_back(static_cast<char>(c));
        else
            truncated_ = true;
        c = Get();
    }
    if (c == '\r') {
        // In "a\rb" the 'b' is pushed back and begins the next line; in CR LF the LF is swallowed.
        int next = Get();
        if (next != '\n' && next != EOF)
            Unget(next);
    }
    ++lineNumber_;
    return true;
}

} // namespace platform::system
