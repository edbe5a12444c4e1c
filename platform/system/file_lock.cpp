// Advisory locks through flock(2), which the kernel drops with the last descriptor of the file.
#include "platform/system/file_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace platform::system {

int CreateLockedFile(const std::string& pending, const std::string& name) {
    const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    // The lock comes before the rename, and it belongs to the open file, not its name, so it
    // carries over to the new name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(pending.c_str(), name.c_str()) != 0) {
        // close and unlink may overwrite errno, and the caller needs the first cause.
        const int saved = errno;
        ::close(fd);
        ::unlink(pending.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

int LockExistingFile(const std::string& path) {
    // Read access is enough, since flock does not ask for a writable descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleaseFileLock(int handle) {
    // Closing the descriptor gives up the lock; the file itself stays on disk.
    if (handle >= 0) ::close(handle);
}

std::string MakeUniqueFolder(const std::string& prefix) {
    // mkdtemp writes the chosen characters over the X's, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> buffer(prefix.begin(), prefix.end());
    buffer.insert(buffer.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
    return ::mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

} // namespace platform::system
