// The scanner channels: the network one over a command and a data connection, the USB one over
// bulk endpoints, and the two Windows-only ones that report they are not available.
#include "scanning/scanner_transport.h"

#include "scanning/scanner_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace scanning {

namespace {

// FindScannerModel hands out pointers into this table, which live as long as the program. A name
// is followed by its command base and its command-set version. No name is the beginning of
// another, so the order of the entries does not affect a prefix search.
const ScannerModelName Models[] = {
    {"SmartLF Scanner", 0, 1},       {"SmartLF Cx Scanner", 200, 1},  {"SmartLF Gx Scanner", 400, 1},
    {"ImagePRO Gx Scanner", 400, 1}, {"SmartLFGXp Scanner", 600, 2},  {"SmartLFCi Scanner", 800, 2},
    {"SmartLFSC42 Scanner", 1000, 2},
};

constexpr std::uint32_t kProbeCommand = 1;
constexpr std::uint32_t kReleaseCommand = 2;
constexpr std::uint32_t kReadDataCommand = 150;

// Looks at no more than limit characters, so a text without a terminator inside the limit is cut
// there and not read past it.
std::string Cut(const char* text, size_t limit) { return std::string(text, strnlen(text, limit)); }

// Copies the input behind the 12-byte header, so the caller's buffer is free again once this
// returns. With inputSize 0 the input pointer is not touched and may be null. A 28-byte window
// command makes a 40-byte frame.
std::vector<std::uint8_t> RequestFrame(std::uint32_t code, const void* input, std::uint32_t inputSize,
                                       std::uint32_t outputSize) {
    std::vector<std::uint8_t> frame(kRequestHeaderBytes + inputSize);
    PutLe32(frame.data(), code);
    PutLe32(frame.data() + 4, inputSize);
    PutLe32(frame.data() + 8, outputSize);
    if (inputSize) std::memcpy(frame.data() + kRequestHeaderBytes, input, inputSize);
    return frame;
}

// The announced reply must fit the caller's buffer; a device that announces more is out of step
// with us, and nothing it sends after that can be trusted.
bool ReplyFits(std::uint32_t announced, std::uint32_t outputSize) {
    // Both limits count: the first protects the caller's buffer, the second holds even when the
    // caller offers a larger one.
    return announced <= outputSize && announced <= LinkLimits().MaxReplyBytes;
}

} // namespace

ScannerLinkLimits& LinkLimits() {
    static ScannerLinkLimits limits;
    return limits;
}

// With prefix set, it is the given name that may run on past the model's name, not the other way
// round: "SmartLF Cx Scanner 2" finds the Cx entry. An empty name finds nothing in either mode.
const ScannerModelName* FindScannerModel(std::string_view name, bool prefix, bool includeUsbOnly) {
    for (const ScannerModelName& m : Models) {
        // Base 1000 is what marks the USB-only entry; CCommandUSB::Open sets the same base.
        if (!includeUsbOnly && m.commandBase == 1000) continue;
        const std::string_view model(m.name);
        if (prefix ? name.substr(0, model.size()) == model : name == model) return &m;
    }
    return nullptr;
}

// Writes exactly four bytes, lowest first, whatever the byte order of the host: 0x12345678 becomes
// 78 56 34 12.
void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t GetLe32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// ---- network ---------------------------------------------------------------------------------

bool CCommandTCIP::SetConnection(const char* address, const char* commandPort, const char* dataPort) {
    if (!address || !commandPort || !dataPort) {
        address_.clear();
        commandPort_.clear();
        dataPort_.clear();
        haveConnection_ = false;
        return false;
    }
    // The limits are the widths of the three text fields in the probe that Open sends: 16 + 6 + 6
    // = 28 bytes.
    address_ = Cut(address, 16);
    commandPort_ = Cut(commandPort, 6);
    dataPort_ = Cut(dataPort, 6);
    haveConnection_ = true;
    return true;
}

bool CCommandTCIP::Open() {
    // A reopen drops both old connections first, even if the new attempt then fails on its
    // settings.
    Close();
    DeviceName.clear();
    if (!haveConnection_ || address_.empty()) return false;
    // The texts come from the settings: only a real address and real ports are connected to.
    const auto commandPort = platform::net::ParsePort(commandPort_);
    const auto dataPort = platform::net::ParsePort(dataPort_);
    if (!platform::net::IsIpv4Address(address_) || !commandPort || !dataPort) return false;
    if (!command_.Connect(address_, *commandPort, LinkLimits().ConnectTimeoutMs)) return false;

    // Address at 0, command port at 16, data port at 22. Shorter texts leave zeros behind them; a
    // text that fills its field has no terminator.
    std::uint8_t probe[28] = {};
    std::memcpy(probe, address_.data(), std::min<size_t>(address_.size(), 16));
    std::memcpy(probe + 16, commandPort_.data(), std::min<size_t>(commandPort_.size(), 6));
    std::memcpy(probe + 22, dataPort_.data(), std::min<size_t>(dataPort_.size(), 6));
    // SendCommand adds the base to the code, so it must be 0 before the probe. With 800 left from
    // an earlier open, the probe would go out as 801.
    CommandBase = 0;
    std::uint8_t reply = 0;
    std::uint32_t replySize = 0;
    const bool probed = SendCommand(kProbeCommand, probe, sizeof probe, &reply, 1, &replySize);
    Version = 2;
    // The one-byte reply is a model code, and its family fixes the base for every later command.
    // Code 33 gives 800, so a start-scan command 104 travels as 904.
    if ((reply >= 20 && reply <= 22) || (reply >= 32 && reply <= 34)) {
        CommandBase = 800;
        DeviceName = "SmartLFCi Scanner";
    } else if ((reply >= 23 && reply <= 31) || (reply >= 35 && reply <= 37)) {
        CommandBase = 600;
        DeviceName = "SmartLFGXp Scanner";
    }
    if (!probed) return false;
    // Scan data comes over its own connection.
    return data_.Connect(address_, *dataPort, LinkLimits().ConnectTimeoutMs);
}

void CCommandTCIP::Close() {
    command_.Close();
    data_.Close();
}

// The request and the reply header use the command connection; only the body of a read-data reply
// may come over the other one. A failed transfer or an oversized reply closes both connections,
// because the place in the byte stream is lost. A mere failure status leaves them open.
bool CCommandTCIP::SendCommand(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                               std::uint32_t outputSize, std::uint32_t* replySize) {
    if (!command_.IsOpen()) return false;
    const ScannerLinkLimits& limits = LinkLimits();
    const std::vector<std::uint8_t> frame = RequestFrame(code + std::uint32_t(CommandBase), input, inputSize, outputSize);
    std::uint8_t header[kReplyHeaderBytes];
    if (!command_.SendAll(frame.data(), frame.size(), limits.ReplyTimeoutMs) ||
        !command_.ReceiveExact(header, sizeof header, limits.ReplyTimeoutMs)) {
        Close();
        return false;
    }
    // The signed cast turns an HRESULT failure such as 0x80004005 into a negative number, which
    // ReplySucceeded rejects.
    const auto status = std::int32_t(GetLe32(header));
    const std::uint32_t size = GetLe32(header + 4);
    if (!ReplyFits(size, outputSize)) {
        Close();
        return false;
    }
    // Compares the code before the base is added, so the choice works for every scanner family.
    platform::net::TcpConnection& from = code == kReadDataCommand && data_.IsOpen() ? data_ : command_;
    // The body is read before the status is judged; left unread, its bytes would be taken for the
    // header of the next reply.
    if (size > 0 && !from.ReceiveExact(output, size, limits.ReplyTimeoutMs)) {
        Close();
        return false;
    }
    // Written only once the whole reply is in; on the earlier returns the caller's value stays, so
    // callers start it at 0.
    if (replySize) *replySize = size;
    return ReplySucceeded(status);
}

// ---- USB -------------------------------------------------------------------------------------

CCommandUSB::~CCommandUSB() { device_.Close(); }

bool CCommandUSB::Open() {
    device_.Close();
    DeviceName.clear();
    std::string product;
    if (!device_.OpenFirst("Colortrac", &product)) return false;
    CommandBase = 0;
    std::uint8_t probe = 0;
    std::uint32_t replySize = 0;
    // One byte serves as both input and reply. If no reply arrives it is still 0, which is outside
    // the range below, and the device is closed again.
    const bool probed = SendCommand(kProbeCommand, &probe, 1, &probe, 1, &replySize);
    Version = 2;
    if (probe >= 40 && probe <= 48) {
        CommandBase = 1000;
        DeviceName = "SmartLFSC42 Scanner";
        return probed;
    }
    device_.Close();
    return false;
}

// The release command goes out with base 0, as the probe does: as 2, not as 1002. It must precede
// the closing of the device, and its result does not matter because the device is closed either
// way.
void CCommandUSB::Close() {
    if (!device_.IsOpen()) return;
    CommandBase = 0;
    std::uint8_t byte = 0;
    std::uint32_t replySize = 0;
    (void)SendCommand(kReleaseCommand, &byte, 1, &byte, 1, &replySize);
    device_.Close();
}

// Scan data takes the same path as every other reply here. An oversized reply closes the device; a
// failed write or read returns false and leaves it open.
bool CCommandUSB::SendCommand(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                              std::uint32_t outputSize, std::uint32_t* replySize) {
    if (!device_.IsOpen()) return false;
    const ScannerLinkLimits& limits = LinkLimits();
    // The input may be the reply buffer itself: it is copied into the frame before anything comes back.
    const std::vector<std::uint8_t> frame = RequestFrame(code + std::uint32_t(CommandBase), input, inputSize, outputSize);
    std::uint8_t header[kReplyHeaderBytes];
    if (!device_.Write(frame.data(), frame.size(), limits.ReplyTimeoutMs) ||
        !device_.ReadExact(header, sizeof header, limits.ReplyTimeoutMs))
        return false;
    const auto status = std::int32_t(GetLe32(header));
    const std::uint32_t size = GetLe32(header + 4);
    if (!ReplyFits(size, outputSize)) {
        device_.Close();
        return false;
    }
    if (size > 0 && !device_.ReadExact(output, size, limits.ReplyTimeoutMs)) return false;
    if (replySize) *replySize = size;
    return ReplySucceeded(status);
}

// ---- WIA -------------------------------------------------------------------------------------

bool CWIACommand::Open() {
    DeviceName.clear();
    // This code tells the caller why the channel did not open; CCommandSTI only returns false.
    LastError = WiaManagerFailed;
    return false;
}

} // namespace scanning
