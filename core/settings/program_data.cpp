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
    return (bin.parent_path() / "share" / "morvanta").lexically_normal().string();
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
    bool fresh = !HasFileNoCase(programDir, DefaultsFileName);
    for (int i = 0; i < PresetCount && fresh; ++i)
        fresh = !HasFileNoCase(programDir, PresetFileName(static_cast<Preset>(i)));
    std::vector<std::string> names;
    for (int i = 0; i < PresetCount; ++i)
        names.emplace_back(PresetFileName(static_cast<Preset>(i)));
    if (fresh) names.emplace_back(DefaultsFileName);
    int copied = 0;
    bool failed = false;
    for (const std::string& name : names) {
        if (HasFileNoCase(programDir, name)) continue;
        if (!CopyInstalledFile(installedDataDir, programDir, name)) {
            failed = true;
            continue;
        }
        ++copied;
    }
    return failed ? -1 : copied;
}
