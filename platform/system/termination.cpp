// The stop watcher: a thread that waits in sigwait, so that the clean-up runs as ordinary code
// rather than inside a signal handler.
#include "platform/system/termination.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace platform::system {

namespace {
std::mutex registryMutex;
std::set<std::string>& Temporaries() {
    static std::set<std::string> paths;
    return paths;
}
std::set<int>& Children() {
    static std::set<int> pids;
    return pids;
}
} // namespace

void RegisterTemporaryFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(registryMutex);
    Temporaries().insert(path);
}

void UnregisterTemporaryFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(registryMutex);
    Temporaries().erase(path);
}

void RegisterChildProcess(int pid) {
    std::lock_guard<std::mutex> lock(registryMutex);
    Children().insert(pid);
}

void UnregisterChildProcess(int pid) {
    std::lock_guard<std::mutex> lock(registryMutex);
    Children().erase(pid);
}

void WatchForTermination(std::function<void()> cleanup) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT}) {
        // One ignored on entry (SIGINT of a job a shell runs in the background) stays ignored.
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    if (sigisemptyset(&set)) return;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, cleanup = std::move(cleanup)] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        {
            // Held to the exit: no temporary is made and left after the sweep.
            registryMutex.lock();
            for (const std::string& path : Temporaries())
                unlink(path.c_str());
            for (int pid : Children())
                kill(pid, SIGKILL);
        }
        if (cleanup) cleanup();
        _exit(128 + signal);
    }).detach();
}

} // namespace platform::system
