// Directory listing with wildcards and the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::system {

struct DirectoryEntry {
    std::string name; // the file name only
    std::string path; // folder and name
    bool isDirectory = false;
    uint64_t size = 0;
    int64_t modifiedTime = 0; // seconds since 1970
};

// True when the name matches the pattern: '*' any run, '?' one character, case-insensitive (as
// the program's file tests are); "*.*" matches every name, with or without a dot.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// The entries of a folder matching a pattern: "C:\\maps\\*.tif", "dir/*.dxf", "*.ini" (relative to
// the current directory). '.' and '..' are never listed. Sorted by name (byte order) so results
// do not depend on the file system. An unreadable or missing folder gives an empty list.
std::vector<DirectoryEntry> ListDirectory(const std::string& pathPattern);
// Files only.
std::vector<std::string> FindFiles(const std::string& pathPattern);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

} // namespace platform::system
