// The program and work folders of a run.
#include "app/run_folders.h"

#include "core/settings/program_data.h"
#include "platform/system/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::string WithSeparator(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

std::string HomeSubfolder(const char* xdgName, const char* fallback) {
    std::string base = FromEnvironment(xdgName);
    if (base.empty()) {
        const std::string home = FromEnvironment("HOME");
        if (home.empty()) return {};
        base = platform::system::JoinPath(home, fallback);
    }
    return platform::system::JoinPath(base, "morvanta");
}

bool Writable(const std::string& dir) {
    return platform::system::DirectoryExists(dir) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::string DefaultConfigDirectory() {
    return HomeSubfolder("XDG_CONFIG_HOME", ".config");
}
std::string DefaultCacheDirectory() {
    return HomeSubfolder("XDG_CACHE_HOME", ".cache");
}

bool PrepareRunFolders(const CommandLineOptions& options, RunFolders* folders, std::string* problem) {
    std::string program = options.programDir;
    if (program.empty()) {
        const std::string installed = InstalledDataDirectory();
        if (!installed.empty() && Writable(installed)) {
            program = installed;
        } else {
            program = DefaultConfigDirectory();
            if (program.empty()) {
                *problem = "no folder for the settings files: set HOME, XDG_CONFIG_HOME or --program-dir";
                return false;
            }
            // The user's copy starts as the installed presets; files already there are the user's.
            if (SeedProgramDirectory(program, installed) < 0 && !platform::system::DirectoryExists(program)) {
                *problem = "cannot make the settings folder " + program;
                return false;
            }
        }
    }
    if (!platform::system::DirectoryExists(program) && !platform::system::MakeDirectories(program)) {
        *problem = "cannot make the settings folder " + program;
        return false;
    }
    // A folder named on the command line gets the presets it lacks too, so a fresh one works.
    if (!options.programDir.empty() && platform::system::DirectoryExists(InstalledDataDirectory()))
        (void)SeedProgramDirectory(program, InstalledDataDirectory());
    folders->programDirectory = WithSeparator(program);

    if (!options.workDir.empty()) {
        if (!platform::system::DirectoryExists(options.workDir) &&
            !platform::system::MakeDirectories(options.workDir)) {
            *problem = "cannot make the work folder " + options.workDir;
            return false;
        }
        folders->workDirectory = WithSeparator(options.workDir);
        folders->removeWorkDirectory = false;
        return true;
    }
    const std::string cache = DefaultCacheDirectory();
    if (cache.empty() ||
        (!platform::system::DirectoryExists(cache) && !platform::system::MakeDirectories(cache))) {
        *problem = "no folder for the work files: set HOME, XDG_CACHE_HOME or --work-dir";
        return false;
    }
    // A private folder per run, so unattended runs can go side by side.
    std::string pattern = platform::system::JoinPath(cache, "run-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        *problem = "cannot make a work folder in " + cache;
        return false;
    }
    folders->workDirectory = WithSeparator(buffer.data());
    folders->removeWorkDirectory = true;
    return true;
}

void RemoveRunFolders(const RunFolders& folders) {
    if (!folders.removeWorkDirectory || folders.workDirectory.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folders.workDirectory, ignored);
}
