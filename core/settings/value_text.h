// Parsing and formatting of the one-value lines of the settings files. Parsing is strict: a line
// that is not wholly a number is refused, so a damaged file is noticed instead of read shifted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings_text {

// A decimal integer with optional white space around it, within the 32-bit range.
std::optional<int> ParseInt(std::string_view line);
// A finite decimal real with optional white space around it.
std::optional<double> ParseReal(std::string_view line);
// The characters after leading white space up to the next white space.
std::string FirstWord(std::string_view line);

// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where a settings file named in another file lies here: '\' paths are made native and a bare or
// relative name lies in the program directory, as the current directory did for the original.
std::string ResolveInProgramDirectory(const std::string& path);
// An existing file of that name; when the exact name is missing, one in the same folder whose name
// differs only in case (files carried over from Windows), else the path as given.
std::string FindFileNoCase(const std::string& path);

} // namespace settings_text
