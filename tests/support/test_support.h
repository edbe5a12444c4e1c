// Shared helpers for the test executables: private temporary folders, the source tree, outside tools.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvanta::test {

// A fresh folder under the system's temporary directory, removed with everything in it at the end
// of its scope, so tests running side by side never share files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The repository's top folder (tests/data lives below it).
std::filesystem::path SourceDir();

// The morvanta program of this build: from the build folder the test main names, else three folders
// above this test executable (build/tests/<floor>/<test> -> build/app/morvanta).
std::string MorvantaProgram();

// True when an outside program (tiffinfo, identify, python3 ...) can be run from PATH.
bool HaveTool(const std::string& name);

// Runs a program by argv without a shell; returns its exit status, or -1 when it could not run.
// Standard output goes into *output when given.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// Whole-file helpers.
std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

} // namespace morvanta::test
