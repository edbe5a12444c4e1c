// The reading side of a command file: keyword lines split at newlines and apostrophes, path
// arguments, and numbers that may spread over lines, with positions a repeat block returns to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a command file may hold: a file beyond these is refused before anything runs.
inline constexpr uint64_t MaxCommandFileBytes = uint64_t(16) << 20;
inline constexpr size_t MaxCommandFileLines = 1'000'000;

class CommandFileReader {
  public:
    // Reads the whole file (LF, CR LF or CR line ends); false when it cannot be opened or read, is
    // not a regular file, or exceeds the limits above. Problem() then tells why.
    [[nodiscard]] bool Open(const std::string& path);
    const std::string& Problem() const { return problem_; }
    void OpenText(const std::string& text);
    void Close();
    bool IsOpen() const { return open_; }

    // The characters up to the next apostrophe or newline; every apostrophe and newline after
    // them is skipped, so empty lines disappear. False when nothing was left to read.
    bool ReadLine(std::string& line);
    // The next integer or real token (blanks and line ends before it skipped). False, with the
    // position unchanged, when the next token is not a whole number in range.
    [[nodiscard]] bool ReadInteger(int& value);
    [[nodiscard]] bool ReadReal(double& value);
    // The next blank-separated word, whatever it holds; false at the end of the file.
    [[nodiscard]] bool ReadWord(std::string& word) { return NextToken(word); }

    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t Position() const { return pos_; }
    void Seek(size_t position) { pos_ = position < text_.size() ? position : text_.size(); }
    // 1-based physical line of the text just read.
    size_t LineNumber() const;

  private:
    bool NextToken(std::string& token);

    std::string text_; // the file with every line end turned into '\n'
    std::string problem_;
    size_t pos_ = 0;
    size_t lastStart_ = 0;
    bool open_ = false;
};
