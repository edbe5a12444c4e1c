// Path helpers.
#include "platform/system/paths.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

namespace platform::system {

// Backslashes become slashes and a drive letter is dropped: "C:\\maps\\a.tif" becomes
// "/maps/a.tif", and "C:plan.tif" becomes "plan.tif".
std::string NormalizePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        p.erase(0, 2);
    return p;
}

// A path that ends in a slash gives an empty name.
std::string FileNamePart(const std::string& path) {
    std::string p = NormalizePath(path);
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Gives the text after the last dot, without the dot: "a.tar.gz" gives "gz". Unlike ExtensionDot
// it counts a leading dot, so ".profile" gives "profile".
std::string FileExtension(const std::string& path) {
    std::string name = FileNamePart(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Searches the path as given, not a normalized copy, so the index fits the caller's own string.
size_t ExtensionDot(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // "C:plan.tif" names plan.tif in the current folder of drive C.
    if (slash == std::string::npos && path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
        path[1] == ':')
        nameStart = 2;
    const size_t dot = path.find_last_of('.');
    // A dot before the name belongs to a folder, as in "v1.2/plan" (dot at 2, name at 5); a dot
    // that starts the name marks a hidden file, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
    return dot;
}

std::string WithoutExtension(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string DirectoryPart(const std::string& path) {
    std::string p = NormalizePath(path);
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // For "/a.tif" the part before the slash is empty, which would read as no folder at all, so
    // the root is returned by name.
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

// An absolute name is not treated specially; it is simply appended.
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    if (dir.back() == '/' || dir.back() == '\\')
        return dir + name;
    return dir + "/" + name;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    // toupper is defined only for unsigned char values and EOF, so a negative char must be cast
    // first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return ToUpperAscii(a) == ToUpperAscii(b); }

// Links are followed, and an error, such as a folder that may not be searched, counts as no file.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool IsExecutableFile(const std::string& path) {
    return FileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool MakeDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories returns false when the folder is already there, so the result comes from
    // looking afterwards.
    return DirectoryExists(path);
}

// False also when there was nothing to remove. An empty folder is removed too, and a link is
// removed without its target.
bool RemoveFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

// True for a folder, pipe or device; a missing path or one that cannot be examined gives false.
bool IsNotRegularFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::FILE* OpenRegularFileForReading(const std::string& path) {
    // Without O_NONBLOCK the open itself would wait on a pipe until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Checks the open descriptor, not the path, so the file tested is the file that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK was needed only for the open; it is cleared so the stream has an ordinary
    // descriptor.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose closes it; only a failure leaves it to
    // be closed here.
    std::FILE* file = fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

bool TruncateOpenFile(std::FILE* file, int64_t size) {
    if (file == nullptr || size < 0) return false;
    // Buffered output must reach the file before the cut, or a later flush could write it back
    // past the new end. The stream's position is not moved.
    std::fflush(file);
    return ftruncate(fileno(file), off_t(size)) == 0;
}

int64_t OpenFileSize(std::FILE* file) {
    if (file == nullptr) return -1;
    // Flushed first so the size includes bytes still waiting in the stream's buffer.
    std::fflush(file);
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) return -1;
    return int64_t(st.st_size);
}

// pread neither uses nor moves the stream's position, and it does not see output still in the
// stream's buffer. A result below bytes means the end of the file or an error after some data.
int64_t ReadOpenFileAt(std::FILE* file, void* into, size_t bytes, int64_t offset) {
    if (file == nullptr || offset < 0) return -1;
    size_t got = 0;
    while (got < bytes) {
        // One call may return less than asked, so each pass continues after the bytes already got:
        // with 100 of 300 read, the next asks for 200 at offset + 100.
        const ssize_t n = ::pread(fileno(file), static_cast<char*>(into) + got, bytes - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return got > 0 ? int64_t(got) : -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return int64_t(got);
}

void DiscardStreamBuffer(std::FILE* file) {
    // Drops unread input and unwritten output alike; pending output is lost, not written.
    if (file != nullptr) __fpurge(file);
}

} // namespace platform::system
