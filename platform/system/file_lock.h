// Advisory locks on files that tell runs of the program apart, and private folders to put them in.
#pragma once

#include <string>

namespace platform::system {

// Makes `pending` (which must not exist; a link there is refused), locks it for this process and
// renames it to `name`, so a file of that name is always one already locked. The lock's handle, or
// -1 with errno set and nothing left behind. The lock lasts until ReleaseFileLock or the process's
// end, however it ends.
[[nodiscard]] int CreateLockedFile(const std::string& pending, const std::string& name);

// Locks an existing file (not through a link) when no other process holds it: the handle, or -1
// when it cannot be opened or another process holds its lock. Never waits.
[[nodiscard]] int LockExistingFile(const std::string& path);

// Gives back a lock taken above; -1 is ignored.
void ReleaseFileLock(int handle);

// Makes a new folder `prefix` + six characters no other folder there has, readable by this user
// only: its path, or "" with errno set.
std::string MakeUniqueFolder(const std::string& prefix);

} // namespace platform::system
