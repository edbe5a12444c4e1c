// TCP client connections over POSIX sockets, non-blocking underneath so that poll bounds each wait.
#include "platform/net/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// Checks address and port texts and moves bytes over a non-blocking TCP socket. Connect, SendAll
// and ReceiveExact each fix one deadline at the start, try the socket call first and poll only
// when it would block, so all waits of a call draw on the same time. Connect closes the socket
// again when it fails. SendAll and ReceiveExact leave it open on failure, with part of the data
// possibly moved already, so the caller can't tell where in the stream it stands.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Never negative, because poll takes a negative time-out as waiting forever.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for the event until the deadline; false on time-out or an error state.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        // Ready or in error: the next call on the socket says which.
        if (n > 0) return true;
        if (n == 0) return false;
        // A signal only restarts the poll, with the time that is left and not the full time.
        if (errno != EINTR) return false;
    }
}

} // namespace

bool IsIpv4Address(std::string_view text) {
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t start = i;
        int value = 0;
        // At most three digits are taken, so in "1921.1.1.1" the fourth digit stands where the dot
        // is expected and the text is refused.
        while (i < text.size() && IsDigit(text[i]) && i - start < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        const size_t digits = i - start;
        // A lone "0" passes, "01" does not.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    // Five digits keep the value within 99999, so it can't overflow. Leading zeros are accepted:
    // "00080" gives 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return std::uint16_t(value);
}

bool IsHostAndPort(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    const size_t colon = text.find(':');
    // With no colon, find gives npos and substr takes the whole text as the host.
    const std::string_view host = text.substr(0, colon);
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (char c : host) {
        const bool ok = IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
        if (!ok) return false;
    }
    // Everything after the first colon must be a port, so "host:" and "host:80:90" both fail.
    return colon == std::string_view::npos || ParsePort(text.substr(colon + 1)).has_value();
}

TcpConnection::~TcpConnection() { Close(); }

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    // Without this test, a move onto itself would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second Close harmless; the system may have given the old number to another file by
    // then.
    fd_ = -1;
}

bool TcpConnection::Connect(const std::string& address, std::uint16_t port, int timeoutMs) {
    // An earlier connection is dropped even when the new address turns out to be invalid.
    Close();
    if (!IsIpv4Address(address) || port == 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Stored before connecting, so that Close releases the descriptor on the failure paths below.
    fd_ = fd;
    const int one = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // EINPROGRESS is the usual answer of a non-blocking connect; the socket turns writable
        // once the attempt has ended.
        if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline)) {
            Close();
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection also wakes the poll, and only SO_ERROR tells it from a successful
        // one.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            Close();
            return false;
        }
    }
    return true;
}

bool TcpConnection::SendAll(const void* data, std::size_t size, int timeoutMs) {
    if (fd_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer an error return; otherwise SIGPIPE could end the
        // process. The call may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd_, at, size, MSG_NOSIGNAL);
        if (n > 0) {
            at += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

bool TcpConnection::ReceiveExact(void* data, std::size_t size, int timeoutMs) {
    if (fd_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd_, at, size, 0);
        if (n > 0) {
            at += n;
            size -= size_t(n);
            continue;
        }
        // Tested before errno, which recv does not set at the end of the stream.
        if (n == 0) return false; // the peer closed
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN, deadline)) continue;
        return false;
    }
    return true;
}

} // namespace platform::net
