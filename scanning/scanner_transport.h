// The four channels to a SmartLF wide-format scanner (network, USB, Still Image, WIA): each
// carries one numbered command at a time and brings its reply back, and opening one identifies
// the scanner's family (command base, command-set version, model name).
#pragma once

#include "platform/net/tcp_socket.h"
#include "platform/usb/usb_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace scanning {

// Time limits of every scanner channel: no wait on a device is without one. Tests shorten them.
struct ScannerLinkLimits {
    int ConnectTimeoutMs = 5000;
    int ReplyTimeoutMs = 30000;   // one command with its reply (a scan block included)
    int ReadyTimeoutMs = 120000;  // how long the scanner may answer "not ready" before we give up
    // The largest reply a command may announce; a device that announces more is not believed.
    std::uint32_t MaxReplyBytes = 64u << 20;
};
ScannerLinkLimits& LinkLimits();

// What a recognised model name implies.
struct ScannerModelName {
    const char* name;
    int commandBase;
    int commandSetVersion;
};
// The model whose name `name` equals (prefix: begins with); null when none. The USB-only model is
// left out unless asked for.
const ScannerModelName* FindScannerModel(std::string_view name, bool prefix, bool includeUsbOnly);

class IScannerCommand {
  public:
    virtual ~IScannerCommand() = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Sends code + CommandBase with the input; the reply goes into `output` (never more than
    // outputSize bytes) and its length into *replySize where the channel reports it.
    virtual bool SendCommand(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                             std::uint32_t outputSize, std::uint32_t* replySize) = 0;
    int CommandSetVersion() const { return Version; }

    std::int32_t LastError = 0;   // a scanner error code; only the WIA channel sets it
    std::int32_t Unsupported = 0; // set by the version-1 command set for an operation it lacks
    std::int32_t CommandBase = 0;
    std::int32_t Version = 0;
    std::string DeviceName;
};

// The frame both wire channels carry: request code, input size and room for the reply (three
// little-endian 32-bit words) then the input; reply status (signed, an HRESULT: success when not
// negative and not 1) and reply size, then the reply bytes.
constexpr std::size_t kRequestHeaderBytes = 12;
constexpr std::size_t kReplyHeaderBytes = 8;
void PutLe32(std::uint8_t* at, std::uint32_t value);
std::uint32_t GetLe32(const std::uint8_t* at);
inline bool ReplySucceeded(std::int32_t status) { return status >= 0 && status != 1; }

class CCommandTCIP : public IScannerCommand {
  public:
    ~CCommandTCIP() override { Close(); }
    bool Open() override;
    void Close() override;
    bool SendCommand(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize, std::uint32_t* replySize) override;
    // Owned copies of at most 16, 6 and 6 characters; a null one clears all three (false).
    bool SetConnection(const char* address, const char* commandPort, const char* dataPort);

    const std::string& Address() const { return address_; }

  private:
    std::string address_, commandPort_, dataPort_;
    bool haveConnection_ = false;
    platform::net::TcpConnection command_;
    platform::net::TcpConnection data_;
};

class CCommandUSB : public IScannerCommand {
  public:
    ~CCommandUSB() override;
    bool Open() override;
    void Close() override;
    bool SendCommand(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize, std::uint32_t* replySize) override;

  private:
    platform::usb::UsbDevice device_;
};

// Still Image and WIA are Windows device interfaces; this system has neither, so these channels
// open nothing, as a missing component would.
class CCommandSTI : public IScannerCommand {
  public:
    bool Open() override { return false; }
    void Close() override {}
    bool SendCommand(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) override {
        return false;
    }
};

class CWIACommand : public IScannerCommand {
  public:
    bool Open() override;
    void Close() override {}
    bool SendCommand(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) override {
        return false;
    }
};

} // namespace scanning
