// Finding the installed data files and seeding the program directory with them.
#include "core/settings/program_data.h"

#include "core/settings/settings_file.h"
#include "core/settings/value_text.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/system/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// A file of that name in the folder, whatever the case of its letters (files carried over from
// Windows are often "Defaults.ini" or "ARCH.SET").
bool HasFileNoCase(const std::string& dir, const std::string& name) {
    return platform::system::FileExists(settings_text::FindFileNoCase(platform::system::JoinPath(dir, name)));
}

bool CopyInstalledFile(const std::string& installedDataDir, const std::string& programDir,
                       const std::string& name) {
    std::vector<uint8_t> bytes;
    // The shipped files are a few kilobytes; the limit only guards against a wrong folder.
    return platform::system::ReadWholeFile(platform::system::JoinPath(installedDataDir, name), bytes,
                                           1 << 20) &&
           platform::system::WriteFileAtomically(platform::system::JoinPath(programDir, name), bytes.data(),
                                                 bytes.size());
}

} // namespace

std::string DataDirectoryBesideExecutable(const std::string& executablePath) {
    if (executablePath.empty()) return {};
    const std::filesystem::path bin = std::filesystem::path(executablePath).parent_path();
    return (bin / MORVANTA_DATA_FROM_PROGRAM).lexically_normal().string();
}

std::string InstalledDataDirectory() {
    const char* fromEnvironment = std::getenv("MORVANTA_DATA_DIR");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::string beside = DataDirectoryBesideExecutable(self.string());
        if (platform::system::DirectoryExists(beside)) return beside;
    }
    // Never a folder recorded at build time: a program without its data says so instead of
    // reading a build tree.
    return {};
}

int SeedProgramDirectory(const std::string& programDir, const std::string& installedDataDir) {
    if (programDir.empty() || installedDataDir.empty()) return -1;
    if (!platform::system::DirectoryExists(programDir) && !platform::system::MakeDirectories(programDir))
        return -1;
    // The presets are read from the installed folder until the user saves one of them, so a later
    // release's presets reach everyone who kept the shipped ones; only the defaults file, which
    // every run writes, starts as a copy.
    bool fresh = !HasFileNoCase(programDir, DefaultsFileName);
    for (int i = 0; i < PresetCount && fresh; ++i)
        fresh = !HasFileNoCase(programDir, PresetFileName(static_cast<Preset>(i)));
    if (!fresh) return platform::system::DirectoryExists(installedDataDir) ? 0 : -1;
    return CopyInstalledFile(installedDataDir, programDir, DefaultsFileName) ? 1 : -1;
}

std::string ShippedFileFor(const std::string& path) {
    if (path.empty() || path.find('/') != std::string::npos || path.find('\\') != std::string::npos) return {};
    const std::string installed = InstalledDataDirectory();
    if (installed.empty()) return {};
    const std::string shipped = settings_text::FindFileNoCase(platform::system::JoinPath(installed, path));
    return platform::system::FileExists(shipped) ? shipped : std::string();
}
