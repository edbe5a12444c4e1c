// Programs started by argv through posix_spawn, and the desktop opener.
#include "platform/system/process.h"

#include "platform/system/termination.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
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
    // The run may block the stop signals for its watcher; the program gets them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // posix_spawnp searches PATH only for names without '/', as a shell would, but no shell runs.
    int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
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

namespace {
// True once the child has ended (and is reaped), with its exit code.
bool Ended(pid_t pid, int* exitCode) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR)
        got = waitpid(pid, &status, WNOHANG);
    if (got == 0) return false;
    *exitCode = got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
} // namespace

BoundedRun RunProgramWithin(const std::vector<std::string>& argv, int limitMs, const std::function<bool()>& stop) {
    BoundedRun run;
    run.process = StartProgram(argv, false);
    if (!run.process.started) return run;
    const pid_t pid = pid_t(run.process.pid);
    {
        // Waited for here, not by the next start's reaping.
        std::lock_guard<std::mutex> lock(childrenMutex);
        std::erase(Unwaited(), pid);
    }
    // A run told to stop while it waits ends the program too.
    RegisterChildProcess(int(pid));
    struct Unregister {
        int pid;
        ~Unregister() { UnregisterChildProcess(pid); }
    } unregister{int(pid)};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int exitCode = -1;
    for (;;) {
        if (Ended(pid, &exitCode)) {
            run.process.exitCode = exitCode;
            return run;
        }
        if (stop && stop()) {
            run.stopped = true;
            break;
        }
        if (limitMs > 0 && Clock::now() - start >= std::chrono::milliseconds(limitMs)) {
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (!Ended(pid, &exitCode)) {
        if (Clock::now() - asked >= std::chrono::seconds(2)) {
            kill(pid, SIGKILL);
            (void)WaitFor(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.process.exitCode = -1;
    return run;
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
