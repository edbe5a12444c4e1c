// Folder listing by wildcard pattern and the current directory.
#include "platform/system/directory.h"

#include "platform/system/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace platform::system {

namespace fs = std::filesystem;

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // The loop below would demand a dot for "*.*", so that pattern is answered here.
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative matcher with one backtrack point: linear in practice, no recursion depth on hostile patterns.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        // A '*' in the pattern is kept out of the literal comparison, or a '*' in the name would
        // use it up as an ordinary character.
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            // On a mismatch the last '*' takes one more character and matching resumes after it.
            // For "a*c" and "abcc" the star first takes "b", then "bc", and the last 'c' matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over match nothing, and anything else left means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<DirectoryEntry> ListDirectory(const std::string& pathPattern) {
    std::string normal = NormalizePath(pathPattern);
    std::string folder = DirectoryPart(normal);
    std::string pattern = FileNamePart(normal);
    // A path ending in a slash names no pattern, so "maps/" lists the whole folder.
    if (pattern.empty()) pattern.push_back('*');
    bool hadFolder = !folder.empty() || (!normal.empty() && normal[0] == '/');
    if (!normal.empty() && normal[0] == '/' && folder.empty()) folder.push_back('/');
    std::vector<DirectoryEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(hadFolder ? fs::path(folder) : fs::current_path(ec), ec);
    if (ec) return entries;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        // A read error part way ends the listing; the entries found so far are still sorted and
        // returned.
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !WildcardMatch(pattern, name)) continue;
        DirectoryEntry entry;
        entry.name = name;
        entry.path = hadFolder ? JoinPath(folder, name) : name;
        // A separate error code, so one entry that cannot be examined does not stop the loop
        // through ec.
        std::error_code e2;
        entry.isDirectory = it->is_directory(e2);
        if (!entry.isDirectory) {
            auto size = it->file_size(e2);
            // A link to a missing file is still listed, with size 0.
            entry.size = e2 ? 0 : uint64_t(size);
        }
        struct stat info;
        // Follows links, so the time is that of the target; when stat fails the time stays 0.
        if (::stat(it->path().c_str(), &info) == 0) entry.modifiedTime = int64_t(info.st_mtime);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::string> FindFiles(const std::string& pathPattern) {
    std::vector<std::string> files;
    for (const DirectoryEntry& entry : ListDirectory(pathPattern))
        if (!entry.isDirectory) files.push_back(entry.path);
    return files;
}

std::string GetCurrentDirectory() {
    std::error_code ec;
    fs::path path = fs::current_path(ec);
    return ec ? std::string() : path.string();
}

bool SetCurrentDirectory(const std::string& path) {
    std::error_code ec;
    // The change holds for the whole process and alters what relative paths mean in every thread.
    // The drive letter is dropped first, so "C:\\maps" becomes "/maps".
    fs::current_path(NormalizePath(path), ec);
    return !ec;
}

} // namespace platform::system
