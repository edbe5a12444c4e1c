// Connecting to the display server's socket, the way its clients find it.
#include "app/display_probe.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Tests whether a display server accepts connections by opening a stream socket to it and closing
// it at once, with no X or Wayland protocol exchanged. DisplayAnswers picks the candidates from
// the environment, X before Wayland; the two parsers below turn each name into a Unix socket path
// or a TCP port for the connect helpers. It has to run before the toolkit starts, because it may
// set QT_QPA_PLATFORM for it.
bool ConnectUnix(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // An abstract name is delimited by this length, not by a zero byte, so passing the whole
    // struct size would make the padding part of the name and match no server.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// A server on the network gets two seconds to answer: a display that is gone must not hang the run.
bool ConnectTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            // Writable only means the connect has finished, perhaps with a refusal; SO_ERROR tells
            // which.
            ok = ::poll(&p, 1, 2000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                 error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

// "[host]:display[.screen]", as X clients read it.
bool XDisplayAnswers(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    if (host.rfind("unix", 0) == 0 && (host.size() == 4 || host[4] == '/')) host.clear();
    if (host.empty()) {
        const std::string socket = "/tmp/.X11-unix/X" + number;
        return ConnectUnix(socket, true) || ConnectUnix(socket, false);
    }
    if (host.front() == '/') return ConnectUnix(display.substr(0, display.find('.', colon)), false);
    // Display N listens on port 6000 + N, so "host:1" is tried at 6001.
    return ConnectTcp(host, 6000 + std::atoi(number.c_str()));
}

bool WaylandAnswers(const std::string& name) {
    // front() needs a non-empty name, which the caller checks first.
    if (name.front() == '/') return ConnectUnix(name, false);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && ConnectUnix(std::string(runtime) + "/" + name, false);
}

} // namespace

bool DisplayAnswers(std::string* why) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform ? platform : "";
    // offscreen, minimal, vnc ...: the toolkit needs no server to start.
    if (!chosen.empty() && chosen.rfind("xcb", 0) != 0 && chosen.rfind("wayland", 0) != 0) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool wantsX = x && *x && chosen.rfind("wayland", 0) != 0;
    if (wantsX && XDisplayAnswers(x)) return true;
    if (wayland && *wayland && chosen.rfind("xcb", 0) != 0 && WaylandAnswers(wayland)) {
        // Reached with wantsX only when QT_QPA_PLATFORM was unset or empty, so no explicit choice
        // is overwritten; without this the toolkit could still try the dead X display.
        if (wantsX) setenv("QT_QPA_PLATFORM", "wayland", 1);
        return true;
    }
    *why = wantsX ? std::string("the display ") + x + " does not answer"
                  : std::string("the Wayland display ") + (wayland ? wayland : "") + " does not answer";
    return false;
}
