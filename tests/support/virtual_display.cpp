/*
 * Forks an Xvfb server, waits on a pipe for the display number it picked and turns that into the
 * display name. The destructor asks the server to stop and reaps it, by force if needed.
 */
#include "tests/support/virtual_display.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvanta::test {

VirtualDisplay::VirtualDisplay(const std::string& screen, const std::string& logPath) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t parent = getpid();
    server_ = fork();
    if (server_ == 0) {
        // The server goes with the test: a test that aborts leaves no display behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect no signal would come, so a changed parent id
        // ends the child here.
        if (getppid() != parent) _exit(127);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        for (int fd = 3; fd < 256; ++fd)
            if (fd != fds[1]) close(fd);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (server_ < 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 10 seconds apply to each byte, not the whole number. A newline ends it; a server that
    // exits early closes the pipe, which ends the loop too.
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    // Up to 100 checks 50 ms apart, 5 seconds in all, before SIGKILL.
    for (int waited = 0; waited < 5000; waited += 50) {
        if (waitpid(server_, nullptr, WNOHANG) == server_) return;
        usleep(50000);
    }
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
}

} // namespace morvanta::test
