// Seeding the program directory with the installed preset files.
#include "core/settings/program_data.h"

#include "core/settings/settings_file.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/system/paths.h"

#include <cstdlib>
#include <vector>

#ifndef MORVANTA_DATA_DIR
#define MORVANTA_DATA_DIR ""
#endif

std::string InstalledDataDirectory() {
    const char* fromEnvironment = std::getenv("MORVANTA_DATA_DIR");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return MORVANTA_DATA_DIR;
}

int SeedProgramDirectory(const std::string& programDir, const std::string& installedDataDir) {
    if (programDir.empty() || installedDataDir.empty()) return -1;
    if (!platform::system::DirectoryExists(programDir) && !platform::system::MakeDirectories(programDir))
        return -1;
    int copied = 0;
    bool failed = false;
    for (int i = 0; i < PresetCount; ++i) {
        std::string name = PresetFileName(static_cast<Preset>(i));
        std::string target = platform::system::JoinPath(programDir, name);
        if (platform::system::FileExists(target)) continue;
        std::vector<uint8_t> bytes;
        // The shipped files are a few hundred bytes; the limit only guards against a wrong folder.
        if (!platform::system::ReadWholeFile(platform::system::JoinPath(installedDataDir, name), bytes,
                                             1 << 20) ||
            !platform::system::WriteFileAtomically(target, bytes.data(), bytes.size())) {
            failed = true;
            continue;
        }
        ++copied;
    }
    return failed ? -1 : copied;
}
