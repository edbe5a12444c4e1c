// File names as the program handles them: command files and settings may carry Windows-style
// paths, extensions compare without case, and the program's folders are set once at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform::system {

// Turns '\' into '/' so paths written on Windows open here; "C:" drive prefixes are dropped.
std::string NormalizePath(const std::string& path);

// The text after the last dot of the file name (not of a folder), without the dot; "" when none.
// Every dot counts here, a leading one too: ".tif" has the extension "tif", as a file dialog sees it.
std::string FileExtension(const std::string& path);
// Where a name's stem ends: the position in `path` of the last "." of the file name that is not
// the name's first character; npos when there is none. This is the rule for making one file's
// name from another's ("plan.tif" -> "plan.dxf"): a name that is all extension (".tif") keeps no
// stem, and dots in folder names never count.
size_t ExtensionDot(const std::string& path);
// `path` without the extension ExtensionDot finds; unchanged when there is none.
std::string WithoutExtension(const std::string& path);
// The file title: the name after the last '/' or '\', without a drive prefix, so that
// "C:\scans\plan.tif" and "C:plan.tif" both give "plan.tif", the name of the file that opens here.
std::string FileNamePart(const std::string& path);
// The folder part, without the trailing separator ("" when there is none).
std::string DirectoryPart(const std::string& path);
// Joins a folder and a name with one separator.
std::string JoinPath(const std::string& dir, const std::string& name);

std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);

bool FileExists(const std::string& path); // a regular file, links followed
// A regular file the user may run.
bool IsExecutableFile(const std::string& path);
// Anything at all is there: a file, a folder, a pipe, a device.
bool PathExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool MakeDirectories(const std::string& path);
bool RemoveFile(const std::string& path);
long long FileSize(const std::string& path); // -1 when missing
// Something is there, but not a regular file: a folder, a pipe, a device or a socket. Such a name
// is refused as input, since reading it could wait for ever or never end.
bool IsNotRegularFile(const std::string& path);
// Opens a regular file for binary reading; nullptr when it cannot be opened or is not a regular
// file. A pipe or device is refused without waiting for a writer.
std::FILE* OpenRegularFileForReading(const std::string& path);
// Flushes an open stream and cuts its file to size bytes; false when the file cannot be cut. The
// stream's position is left where it was.
[[nodiscard]] bool TruncateOpenFile(std::FILE* file, int64_t size);
// The size in bytes of an open stream's file, what its buffer held included; -1 when unknown.
[[nodiscard]] int64_t OpenFileSize(std::FILE* file);
// Reads up to `bytes` bytes at `offset` of an open stream's file without moving the stream's
// position (what the stream still buffers for writing is not seen: flush it first): the bytes
// read, fewer at the file's end, or -1.
[[nodiscard]] int64_t ReadOpenFileAt(std::FILE* file, void* into, size_t bytes, int64_t offset);
// Drops what a write stream still buffers, so that none of it reaches the file later.
void DiscardStreamBuffer(std::FILE* file);

} // namespace platform::system
