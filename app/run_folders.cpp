// The program and work folders of a run.
#include "app/run_folders.h"

#include "core/settings/program_data.h"
#include "platform/system/file_lock.h"
#include "platform/system/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lock file of a private work folder. It appears only once it is locked (it is locked under
// another name and then renamed), so a lock file that can be locked belongs to no live run.
constexpr const char* LockFileName = "run.lock";
constexpr std::string_view RunFolderPrefix = "run-";
constexpr size_t RunFolderNameLength = 10; // "run-" and the six characters MakeUniqueFolder adds
constexpr const char* RecoveredFolderName = "recovered";

std::string WithSeparator(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

std::string HomeSubfolder(const char* xdgName, const char* fallback) {
    std::string base = AbsoluteFolder(FromEnvironment(xdgName));
    if (base.empty()) {
        const std::string home = AbsoluteFolder(FromEnvironment("HOME"));
        if (home.empty()) return {};
        base = platform::system::JoinPath(home, fallback);
    }
    return platform::system::JoinPath(base, "morvanta");
}

std::string Reason() {
    return std::strerror(errno);
}

// An existing folder, or one made with its parents; false with the system's reason.
bool EnsureFolder(const std::string& path, std::string* reason) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    if (fs::create_directories(path, ec) || fs::is_directory(path)) return true;
    *reason = ec ? ec.message() : std::string("not a folder");
    return false;
}

bool LooksLikeRunFolder(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::error_code ec;
    return name.size() == RunFolderNameLength && name.rfind(RunFolderPrefix, 0) == 0 &&
           entry.symlink_status(ec).type() == fs::file_type::directory;
}

// Makes and locks the lock file of a new private folder; the lock's handle, or -1.
int LockNewFolder(const std::string& folder) {
    return platform::system::CreateLockedFile(platform::system::JoinPath(folder, ".run.lock"),
                                              platform::system::JoinPath(folder, LockFileName));
}

bool PrepareProgramDirectory(const CommandLineOptions& options, RunFolders* folders, std::string* problem) {
    const std::string installed = InstalledDataDirectory();
    if (installed.empty()) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        *problem = "the program's data folder " + DataDirectoryBesideExecutable(ec ? "" : self.string()) +
                   " is missing (it is installed with the program); reinstall it or name the folder in "
                   "MORVANTA_DATA_DIR";
        return false;
    }
    std::string program = AbsoluteFolder(options.programDir);
    if (program.empty()) program = DefaultConfigDirectory();
    if (program.empty()) {
        *problem = "no folder for the settings files: set HOME, XDG_CONFIG_HOME or --program-dir";
        return false;
    }
    std::string reason;
    if (!EnsureFolder(program, &reason)) {
        *problem = "cannot make the settings folder " + program + ": " + reason;
        return false;
    }
    // The user's copy starts as the installed files; files already there are the user's. A missing
    // installed folder leaves the folder as it is, and start-up reports what it lacks.
    if (platform::system::DirectoryExists(installed)) (void)SeedProgramDirectory(program, installed);
    folders->programDirectory = WithSeparator(program);
    return true;
}

} // namespace

std::string AbsoluteFolder(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(folder), ec);
    if (ec) return folder;
    std::string text = absolute.lexically_normal().string();
    // "dir/." normalises to "dir/"; the callers add their own separator.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string DefaultConfigDirectory() {
    return HomeSubfolder("XDG_CONFIG_HOME", ".config");
}
std::string DefaultCacheDirectory() {
    return HomeSubfolder("XDG_CACHE_HOME", ".cache");
}
std::string DefaultStateDirectory() {
    return HomeSubfolder("XDG_STATE_HOME", ".local/state");
}

namespace {

// A killed run's auto-save copies are the one thing in its folder a user may still want (the
// backups exist for exactly that case), so they move to "recovered" in the user's state folder
// ($XDG_STATE_HOME/morvanta, which no cache cleaner empties; beside the run folders when there is
// no home), named after the run, before the folder goes. Only plain files, and never over an
// existing file.
int KeepAutoSaveCopies(const fs::path& folder, const fs::path& parent, std::vector<std::string>* kept) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    int moved = 0;
    const std::string state = DefaultStateDirectory();
    const fs::path recovered = (state.empty() ? parent : fs::path(state)) / RecoveredFolderName;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (name.rfind("Autobak", 0) != 0 || entry.symlink_status(typeError).type() != fs::file_type::regular)
            continue;
        std::error_code made;
        if (!fs::is_directory(recovered, made) && !fs::create_directories(recovered, made)) continue;
        const fs::path target = recovered / (folder.filename().string() + "-" + name);
        std::error_code exists;
        if (fs::exists(fs::symlink_status(target, exists))) continue;
        std::error_code renamed;
        fs::rename(entry.path(), target, renamed);
        if (renamed) {
            // Another file system: a copy, and the original goes only once the copy is whole.
            std::error_code copied;
            fs::copy_file(entry.path(), target, copied);
            if (copied) {
                fs::remove(target, copied);
                continue;
            }
            fs::remove(entry.path(), copied);
        }
        ++moved;
        if (kept) kept->push_back(target.string());
    }
    return moved;
}

} // namespace

int RemoveAbandonedWorkFolders(const std::string& parent, std::vector<std::string>* kept) {
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec) return 0;
    std::vector<fs::path> candidates;
    for (const fs::directory_entry& entry : it)
        if (LooksLikeRunFolder(entry)) candidates.push_back(entry.path());
    int removed = 0;
    for (const fs::path& folder : candidates) {
        // Not ours, still being set up, or held by a live run (the lock is refused at once): the
        // folder stays.
        const int lock = platform::system::LockExistingFile((folder / LockFileName).string());
        if (lock < 0) continue;
        (void)KeepAutoSaveCopies(folder, parent, kept);
        std::error_code ignored;
        if (fs::remove_all(folder, ignored) > 0) ++removed;
        platform::system::ReleaseFileLock(lock);
    }
    return removed;
}

namespace {

// Makes and locks a private folder inside `parent`, after clearing what killed runs left there.
bool MakeLockedRunFolder(const std::string& parent, std::string* own, int* fd, std::string* problem) {
    std::string reason;
    if (!EnsureFolder(parent, &reason)) {
        *problem = "cannot make the work folder " + parent + ": " + reason;
        return false;
    }
    std::vector<std::string> kept;
    (void)RemoveAbandonedWorkFolders(parent, &kept);
    for (const std::string& path : kept)
        std::fprintf(stderr, "morvanta: an auto-save copy of a run that ended without closing was kept as %s\n",
                     path.c_str());
    // A private folder per run inside the one named, so runs given the same folder (as a
    // MORVANTA_WORK_DIR in a profile gives them) go side by side without sharing work files.
    *own = platform::system::MakeUniqueFolder(platform::system::JoinPath(parent, std::string(RunFolderPrefix)));
    if (own->empty()) {
        *problem = "cannot make a work folder for this run in " + parent + ": " + Reason();
        return false;
    }
    // The folder is the run's alone already; the lock only tells later runs that it is in use. Where
    // the file system has no locks the folder goes unlocked, and is never taken for abandoned.
    *fd = LockNewFolder(*own);
    return true;
}

} // namespace

bool PrepareRunFolders(const CommandLineOptions& options, RunFolders* folders, std::string* problem) {
    if (!PrepareProgramDirectory(options, folders, problem)) return false;

    std::string parent = AbsoluteFolder(options.workDir);
    if (parent.empty()) parent = DefaultCacheDirectory();
    if (parent.empty()) {
        *problem = "no folder for the work files: set HOME, XDG_CACHE_HOME or --work-dir";
        return false;
    }
    std::string own;
    int fd = -1;
    if (!MakeLockedRunFolder(parent, &own, &fd, problem)) return false;
    folders->workParent = WithSeparator(parent);
    folders->workDirectory = WithSeparator(own);
    folders->lockDescriptor = fd;
    return true;
}

std::string RunFolderIn(const std::string& parent, RunFolders* folders, std::string* problem) {
    const std::string wanted = WithSeparator(AbsoluteFolder(parent));
    // Made and listed under the guard: a stop in between would leave the folder behind.
    const std::lock_guard<std::mutex> lock(folders->guard);
    if (wanted == folders->workParent) return folders->workDirectory;
    for (const RunFolders::Extra& made : folders->extra)
        if (made.parent == wanted) return made.directory;
    std::string own;
    int fd = -1;
    if (!MakeLockedRunFolder(AbsoluteFolder(parent), &own, &fd, problem)) return {};
    folders->extra.push_back({wanted, WithSeparator(own), fd});
    return folders->extra.back().directory;
}

void RemoveRunFolders(RunFolders& folders) {
    auto remove = [](const std::string& directory, int& lock) {
        if (!directory.empty()) {
            std::error_code ignored;
            fs::remove_all(directory, ignored);
        }
        platform::system::ReleaseFileLock(lock);
        lock = -1;
    };
    const std::lock_guard<std::mutex> lock(folders.guard);
    remove(folders.workDirectory, folders.lockDescriptor);
    for (RunFolders::Extra& made : folders.extra)
        remove(made.directory, made.lockDescriptor);
    folders.extra.clear();
}
