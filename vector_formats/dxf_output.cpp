// Buffered DXF line output with CR LF line ends and in-place rewrites.
#include "vector_formats/dxf_output.h"

#include <charconv>
#include <cmath>

namespace {

// Gathers DXF lines in memory and passes them to the C stream once 256 KB have piled up. The
// number writers format into a stack array and end, like plain text, in Append, which checks the
// threshold. Bytes flushed plus bytes still buffered give the current offset, and Rewrite uses the
// flushed count to find its way back after patching an earlier spot.
constexpr size_t kFlushThreshold = 1 << 18;
constexpr std::string_view kLineEnd = "\r\n";

// std::to_chars with the general format and a precision is defined as printf's "%.*g".
size_t FormatG(char* out, size_t size, double value, int precision) {
    if (std::isnan(value) || std::isinf(value)) {
        const int n = std::snprintf(out, size, "%.*g", precision, value);
        return n < 0 ? 0 : static_cast<size_t>(n);
    }
    // The error code needs no check: at 15 digits the longest result, such as
    // -1.23456789012345e-300, has 22 characters, and the callers pass 64.
    const auto result = std::to_chars(out, out + size, value, std::chars_format::general, precision);
    return static_cast<size_t>(result.ptr - out);
}

} // namespace

std::string FormatReal(double value) {
    char text[64];
    return std::string(text, FormatG(text, sizeof text, value, 15));
}

DxfOutput::DxfOutput(std::FILE* stream) : stream_(stream) {
    buffer_.reserve(kFlushThreshold + 4096);
    if (stream_ != nullptr) {
        // Counting starts at the stream's present offset, so Position() stays a file offset even
        // when text was written before this object took over.
        const off_t at = ftello(stream_);
        flushed_ = at < 0 ? 0 : static_cast<int64_t>(at);
    } else {
        failed_ = true;
    }
}

DxfOutput::~DxfOutput() {
    Flush();
}

void DxfOutput::Append(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushThreshold) Flush();
}

void DxfOutput::Line(std::string_view text) {
    buffer_.append(text);
    Append(kLineEnd);
}

void DxfOutput::Raw(std::string_view text) {
    Append(text);
}

void DxfOutput::Real(double value) {
    char text[64];
    const size_t n = FormatG(text, sizeof text, value, 15);
    Line(std::string_view(text, n));
}

void DxfOutput::G(double value) {
    char text[64];
    const size_t n = FormatG(text, sizeof text, value, 6);
    Line(std::string_view(text, n));
}

void DxfOutput::Int(int64_t value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    Line(std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

bool DxfOutput::Flush() {
    if (stream_ == nullptr) return false;
    if (!buffer_.empty()) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size()) failed_ = true;
        flushed_ += static_cast<int64_t>(buffer_.size());
        buffer_.clear();
    }
    if (std::fflush(stream_) != 0) failed_ = true;
    return !failed_;
}

void DxfOutput::Rewrite(int64_t position, std::string_view text) {
    if (stream_ == nullptr) return;
    // The buffer must go out first, as the position may still lie in it. Nothing shifts, so the
    // new text has to be as long as the text it replaces.
    Flush();
    if (fseeko(stream_, static_cast<off_t>(position), SEEK_SET) != 0 ||
        std::fwrite(text.data(), 1, text.size(), stream_) != text.size() || std::fflush(stream_) != 0)
        failed_ = true;
    if (fseeko(stream_, static_cast<off_t>(flushed_), SEEK_SET) != 0) failed_ = true;
}
