// Temporary-file-and-rename writing.
#include "platform/system/atomic_file.h"

#include "platform/system/termination.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>

namespace platform::system {

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Open(const std::string& targetPath) {
    Abandon();
    failed_ = false;
    targetPath_ = targetPath;
    std::filesystem::path target(targetPath);
    std::filesystem::path dir = target.parent_path();
    // The temporary file sits beside the target because rename cannot cross file systems; a bare
    // name such as a.txt has no parent path and becomes ./.a.txt.tmpXXXXXX, whose X's mkstemp
    // fills in.
    if (dir.empty())
        dir = ".";
    std::string name = target.filename().string();
    name.insert(0, 1, '.').append(".tmpXXXXXX"); // not "." + name: GCC 12 warns falsely (-Wrestrict) on that
    std::string pattern = (dir / name).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file 0600; a saved drawing should get the usual permissions.
    mode_t mask = umask(0);
    // umask can only be read by setting it, so the old mask goes straight back; with 022 the file
    // gets 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    tempPath_ = pattern;
    RegisterTemporaryFile(tempPath_);
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (!file_ || failed_)
        return false;
    // A short write sticks in failed_, so Commit refuses later even if the caller ignores this
    // result.
    if (size && fwrite(data, 1, size, file_) != size)
        failed_ = true;
    return !failed_;
}

bool AtomicFileWriter::Commit() {
    if (!file_)
        return false;
    // The data must reach the disk before the rename, or a crash could leave the target name on
    // incomplete content.
    bool ok = !failed_ && fflush(file_) == 0 && !ferror(file_) && fsync(fileno(file_)) == 0;
    // fclose stands first so that it runs even when ok is already false.
    ok = (fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok && rename(tempPath_.c_str(), targetPath_.c_str()) == 0) {
        UnregisterTemporaryFile(tempPath_);
        tempPath_.clear();
        return true;
    }
    unlink(tempPath_.c_str());
    UnregisterTemporaryFile(tempPath_);
    tempPath_.clear();
    failed_ = true;
    return false;
}

// After Commit, file_ and tempPath_ are both empty, so the destructor's call does nothing.
void AtomicFileWriter::Abandon() {
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        UnregisterTemporaryFile(tempPath_);
        tempPath_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    AtomicFileWriter writer;
    if (!writer.Open(path))
        return false;
    writer.Write(data, size);
    return writer.Commit();
}

} // namespace platform::system
