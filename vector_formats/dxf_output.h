// The line-by-line text output of the vector writers: group-code and value lines with CR LF line
// ends, reals as "%.15g", buffered for speed, with the few backward rewrites the DXF writers need
// (count lines and the handle seed) at remembered byte positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class DxfOutput {
  public:
    explicit DxfOutput(std::FILE* stream);
    ~DxfOutput();
    DxfOutput(const DxfOutput&) = delete;
    DxfOutput& operator=(const DxfOutput&) = delete;

    // One line: the text followed by the line end.
    void Line(std::string_view text);
    // A group-code line and its value line.
    void Pair(std::string_view code, std::string_view value) {
        Line(code);
        Line(value);
    }
    void Real(double value); // "%.15g"
    void Int(int64_t value); // "%d"
    void G(double value);    // "%g"
    void RealPair(std::string_view code, double value) {
        Line(code);
        Real(value);
    }
    void IntPair(std::string_view code, int64_t value) {
        Line(code);
        Int(value);
    }
    // Text written as it stands, without a line end (a layer text that carries its own).
    void Raw(std::string_view text);

    // Byte offset of the next character written.
    [[nodiscard]] int64_t Position() const { return flushed_ + static_cast<int64_t>(buffer_.size()); }
    // Overwrites bytes already written at an earlier position, then goes on at the end.
    void Rewrite(int64_t position, std::string_view text);

    // Writes out the buffer; false when any write so far failed.
    bool Flush();
    [[nodiscard]] bool Failed() const { return failed_; }

  private:
    void Append(std::string_view text);

    std::FILE* stream_;
    std::string buffer_;
    int64_t flushed_ = 0;
    bool failed_ = false;
};

// "%.15g" of a value, as every DXF real is written.
[[nodiscard]] std::string FormatReal(double value);
