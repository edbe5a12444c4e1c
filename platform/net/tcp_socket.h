// A TCP client connection whose every operation ends within its time limit, and the checks of the
// address and port texts that settings give for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// A dotted IPv4 address of four decimal parts 0-255 ("192.168.1.20"); nothing else is taken (no
// host names, no leading zeros that could read as octal, no trailing text).
[[nodiscard]] bool IsIpv4Address(std::string_view text);
// A decimal port 1-65535 and nothing else.
[[nodiscard]] std::optional<std::uint16_t> ParsePort(std::string_view text);
// A host name or address as a URL may carry it: letters, digits, '-' and '.', optionally followed
// by ":port"; at most 255 characters. No user part, path, query or blank gets through.
[[nodiscard]] bool IsHostAndPort(std::string_view text);

class TcpConnection {
  public:
    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to the IPv4 address and port; false when the address is not one or no connection
    // is made within the time.
    [[nodiscard]] bool Connect(const std::string& address, std::uint16_t port, int timeoutMs);
    // Sends all bytes; false when the peer is gone or does not take them within the time.
    [[nodiscard]] bool SendAll(const void* data, std::size_t size, int timeoutMs);
    // Receives exactly `size` bytes; false when the peer closes or stalls past the time (measured
    // over the whole call, so a peer that trickles cannot stretch it).
    [[nodiscard]] bool ReceiveExact(void* data, std::size_t size, int timeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

} // namespace platform::net
