// Strict number parsing and the path helpers the settings readers share.
#include "core/settings/value_text.h"

#include "platform/system/paths.h"
#include "services/services.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace settings_text {

namespace {

// Turns single lines of settings text into numbers or words, formats text, and locates files named
// in settings. The number parsers trim white space, then demand that the conversion uses up the
// whole rest, so they give nullopt instead of a partial value. Of the path helpers, one places a
// relative name in the program directory and the other matches a name against its folder
// regardless of letter case.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<int> ParseInt(std::string_view line) {
    // The copy supplies the terminating null that strtoll needs and a string_view does not
    // promise.
    std::string text(Trim(line));
    if (text.empty() || text.size() > 32) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // "12abc" stops the conversion after two characters, so end falls short of the text's end and
    // the line is refused.
    if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
    // 2147483648 fits a long long but not an int, so it is refused here rather than narrowed.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> ParseReal(std::string_view line) {
    std::string text(Trim(line));
    if (text.empty() || text.size() > 64) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Besides trailing characters this refuses "inf", "nan" and values such as 1e999 that overflow
    // to infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string FirstWord(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    return std::string(line.substr(start, end - start));
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    return out;
}

std::string ResolveInProgramDirectory(const std::string& path) {
    if (path.empty()) return path;
    std::string native = platform::system::NormalizePath(path);
    if (!native.empty() && native.front() == '/') return native;
    if (Shell.ProgramDirectory.empty()) return native;
    return platform::system::JoinPath(Shell.ProgramDirectory, native);
}

std::string FindFileNoCase(const std::string& path) {
    if (path.empty() || platform::system::FileExists(path)) return path;
    std::string dir = platform::system::DirectoryPart(path);
    std::string name = platform::system::FileNamePart(path);
    std::error_code ec;
    std::filesystem::directory_iterator it(dir.empty() ? std::string(".") : dir, ec);
    // A folder that cannot be opened gives the path back unchanged, leaving the caller's own open
    // to fail.
    if (ec) return path;
    // The directory order is unspecified, so with several names differing only in case either may
    // be found.
    for (const auto& entry : it) {
        std::string candidate = entry.path().filename().string();
        if (platform::system::EqualsNoCase(candidate, name))
            return dir.empty() ? candidate : platform::system::JoinPath(dir, candidate);
    }
    return path;
}

} // namespace settings_text
