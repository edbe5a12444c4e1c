// Programs started by argv through posix_spawn, and the desktop opener.
#include "platform/system/process.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::system {

namespace {
std::mutex openerMutex;
DocumentOpener& Opener() {
    static DocumentOpener opener;
    return opener;
}

// Programs started without waiting; reaped whenever another starts, so none stays a zombie for long.
std::mutex childrenMutex;
std::vector<pid_t>& Unwaited() {
    static std::vector<pid_t> children;
    return children;
}

void ReapFinished() {
    std::lock_guard<std::mutex> lock(childrenMutex);
    std::erase_if(Unwaited(), [](pid_t pid) {
        int status;
        pid_t got = waitpid(pid, &status, WNOHANG);
        return got == pid || got < 0;
    });
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

ProcessResult StartProgram(const std::vector<std::string>& argv, bool wait, std::string* output) {
    ProcessResult result;
    ReapFinished();
    if (argv.empty() || argv[0].empty()) return result;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    pid_t pid = 0;
    // posix_spawnp searches PATH only for names without '/', as a shell would, but no shell runs.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) close(pipeFds[1]);
    if (rc != 0) {
        if (output) close(pipeFds[0]);
        return result;
    }
    result.started = true;
    result.pid = int(pid);
    if (output) {
        char buffer[4096];
        for (;;) {
            ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            output->append(buffer, size_t(got));
        }
        close(pipeFds[0]);
        wait = true;
    }
    if (wait) {
        result.exitCode = WaitFor(pid);
    } else {
        std::lock_guard<std::mutex> lock(childrenMutex);
        Unwaited().push_back(pid);
    }
    return result;
}

bool OpenDocument(const std::string& pathOrUrl) {
    DocumentOpener opener;
    {
        std::lock_guard<std::mutex> lock(openerMutex);
        opener = Opener();
    }
    if (opener) return opener(pathOrUrl);
    // A name starting with '-' would be read as an option by the opener.
    std::string target = (!pathOrUrl.empty() && pathOrUrl[0] == '-') ? "./" + pathOrUrl : pathOrUrl;
    return StartProgram({"xdg-open", target}, false).started;
}

void SetDocumentOpener(DocumentOpener opener) {
    std::lock_guard<std::mutex> lock(openerMutex);
    Opener() = std::move(opener);
}

} // namespace platform::system
