// The scanner session: channel order, the command set of the channel's version, the window checks
// against the model's limits and the error code of each failed command.
#include "scanning/scanner_session.h"

#include "platform/system/clock.h"
#include "services/services.h"

#include <algorithm>

#include <cstring>

namespace scanning {

// Owns the session in use. It may be null, and the Supports functions below then answer true.
std::unique_ptr<ScannerSession> CurrentScannerSession;

namespace {

// The function-local static is built on first use, so it is ready even for calls made during
// static initialization.
TransportFactory& Factory() {
    static TransportFactory factory;
    return factory;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

std::unique_ptr<IScannerCommand> MakeTransport(ScannerChannel channel) {
    // An installed factory replaces the built-in transports entirely; if it returns null,
    // TryChannel treats the channel as unavailable.
    if (Factory()) return Factory()(channel);
    switch (channel) {
    case ScannerChannel::Network: return std::make_unique<CCommandTCIP>();
    case ScannerChannel::Wia: return std::make_unique<CWIACommand>();
    case ScannerChannel::StillImage: return std::make_unique<CCommandSTI>();
    case ScannerChannel::Usb: return std::make_unique<CCommandUSB>();
    }
    return nullptr;
}

} // namespace

void SetTransportFactory(TransportFactory factory) { Factory() = std::move(factory); }

// Codes in neither range, namely 0 to 2, 18, 19, 38, 39 and anything outside 0 to 48, end at 2400.
int MaxResolution(int modelCode) {
    if (InRange(modelCode, 3, 5)) return 3600;
    if (InRange(modelCode, 6, 17) || InRange(modelCode, 20, 37) || InRange(modelCode, 40, 48)) return 9600;
    return 2400;
}

int MinResolution(int modelCode) { return InRange(modelCode, 0, 2) ? 50 : 100; }

// Converts paper sizes to inches: a width of 850 from model 0 and one of 5100 from model 3 both
// mean 8.5 inches.
int PaperUnitsPerInch(int modelCode) { return InRange(modelCode, 0, 2) ? 100 : 600; }

bool SupportsMonoScan() { return !CurrentScannerSession || !InRange(CurrentScannerSession->ModelCode, 40, 42); }

bool SupportsSrgbScan() { return !CurrentScannerSession || !InRange(CurrentScannerSession->ModelCode, 40, 48); }

// A sleep rather than a spin on the clock: nothing is handled meanwhile either way, and the
// machine is not kept busy for the seconds a scan waits.
void DelayMilliseconds(int milliseconds) { platform::system::Sleep(std::uint32_t(std::max(1, milliseconds))); }

// The command set holds a raw pointer to the transport, so it is released before the transport it
// points to.
ScannerSession::~ScannerSession() {
    if (transport_) transport_->Close();
    commands_.reset();
    transport_.reset();
}

// A null argument forgets the whole connection, not just that part. The copies are cut at 16
// characters for the address and 6 for each port. An empty address is accepted here, but
// OpenScannerSession then skips the network channel.
bool ScannerSession::SetScannerConnection(const char* address, const char* commandPort, const char* dataPort) {
    if (!address || !commandPort || !dataPort) {
        address_.clear();
        commandPort_.clear();
        dataPort_.clear();
        haveConnection_ = false;
        return false;
    }
    address_ = std::string(address, strnlen(address, 16));
    commandPort_ = std::string(commandPort, strnlen(commandPort, 6));
    dataPort_ = std::string(dataPort, strnlen(dataPort, 6));
    haveConnection_ = true;
    return true;
}

// Expects Open to be false on entry, because a null transport leaves it untouched.
// OpenScannerSession clears it first, and a failed attempt leaves it false for the next channel.
bool ScannerSession::TryChannel(ScannerChannel channel) {
    transport_ = MakeTransport(channel);
    if (transport_) {
        if (channel == ScannerChannel::Network) {
            // A factory may supply another transport type for this channel; the cast then gives
            // null and no address is passed on.
            auto* tcp = dynamic_cast<CCommandTCIP*>(transport_.get());
            if (tcp) (void)tcp->SetConnection(address_.c_str(), commandPort_.c_str(), dataPort_.c_str());
        }
        Open = transport_->Open();
        // Opening the transport is not enough: without a command set for its version the channel
        // counts as failed and the next one is tried.
        if (Open) Open = CreateCommandSet();
    }
    if (!Open) {
        // Destroyed without Close, so the next channel starts clean.
        commands_.reset();
        transport_.reset();
    }
    return Open;
}

bool ScannerSession::OpenScannerSession() {
    Open = false;
    commands_.reset();
    transport_.reset();
    if (haveConnection_ && !address_.empty() && TryChannel(ScannerChannel::Network)) return true;
    // Every system this runs on is past Windows 2000 in the sense that matters: the WIA channel is
    // always tried, and reports that it is not there.
    if (TryChannel(ScannerChannel::Wia)) return true;
    if (TryChannel(ScannerChannel::StillImage)) return true;
    return TryChannel(ScannerChannel::Usb);
}

bool ScannerSession::CreateCommandSet() {
    commands_.reset();
    if (transport_) {
        if (transport_->CommandSetVersion() == 1)
            commands_ = std::make_unique<CSmartLFFunctionsV1>(transport_.get());
        else if (transport_->CommandSetVersion() == 2)
            commands_ = std::make_unique<CSmartLFFunctionsV2>(transport_.get());
    }
    if (commands_) {
        std::int32_t info[3] = {};
        // A failed query does not fail the session; ModelCode then keeps its previous value, and
        // the limits derived from it follow that value.
        if (commands_->GetScannerInfo(info)) ModelCode = info[0];
    }
    return commands_ != nullptr;
}

// Guards the calls that dereference commands_. LastError is not cleared on success, so it means
// something only after a call has returned false.
bool ScannerSession::Ready() {
    if (Open && commands_) return true;
    LastError = ScannerNotFound;
    return false;
}

// The first rule broken decides the error: a window both too short and too narrow reports the
// length. The bounds themselves pass, so 512 by 600 pixels is accepted.
bool ScannerSession::CheckWindow(int width, int length, int resolution, int scanType) {
    if (!Ready()) return false;
    if (length < 600) {
        LastError = ScanLengthTooShort;
        return false;
    }
    if (width < 512) {
        LastError = ScanWidthTooShort;
        return false;
    }
    if (resolution > MaxResolution(ModelCode)) {
        LastError = ResolutionTooHigh;
        return false;
    }
    if (resolution < MinResolution(ModelCode)) {
        LastError = ResolutionTooSmall;
        return false;
    }
    // At a width of 5100, types 0, 6 and 7 need 15300 bytes per line, types 1 and 5 need 5100, and
    // type 2 packs eight pixels to a byte, giving 638. Other types leave BytesPerLine as it was.
    switch (scanType) {
    case 0:
    case 6:
    case 7: BytesPerLine = width * 3; break;
    case 1:
    case 5: BytesPerLine = width; break;
    case 2: BytesPerLine = (width + 7) / 8; break;
    default: break;
    }
    return true;
}

bool ScannerSession::SetWindow(int width, int length, int resolution, int scanType) {
    if (!CheckWindow(width, length, resolution, scanType)) return false;
    if (commands_->SetWindow(width, length, resolution, scanType)) return true;
    LastError = SetWindowFailed;
    return false;
}

bool ScannerSession::SetWindowEx(int width, int length, int left, int top, int resolution, int reserved,
                                 int scanType) {
    // Only size and resolution are checked here; left, top and reserved go to the command set as
    // given.
    if (!CheckWindow(width, length, resolution, scanType)) return false;
    if (commands_->SetWindowEx(width, length, left, top, resolution, reserved, scanType)) return true;
    LastError = SetWindowFailed;
    return false;
}

bool ScannerSession::CheckMediaLoaded(std::uint8_t* loaded, std::uint8_t* ready) {
    *loaded = *ready = 0;
    if (!Ready()) return false;
    return commands_->CheckMediaLoaded(ModelCode, loaded, ready);
}

// Expands to several statements that end the function, so it must come last in a body, and outputs
// have to be preset before it. The final return has no semicolon because the use supplies it.
#define FORWARD(call, error)                                                                                          \
    if (!Ready()) return false;                                                                                       \
    if (commands_->call) return true;                                                                                 \
    LastError = error;                                                                                                \
    return false

bool ScannerSession::StartScan() { FORWARD(StartScan(), StartScanFailed); }
bool ScannerSession::StopScan() { FORWARD(StopScan(), StopScanFailed); }
bool ScannerSession::SetScanSpeed(int speed) { FORWARD(SetScanSpeed(speed), ScanSpeedFailed); }
bool ScannerSession::SetPaperEndCondition(int condition) {
    FORWARD(SetPaperEndCondition(condition), SetPaperEndFailed);
}
bool ScannerSession::SetThreshold(int a, int b, int c, int d) { FORWARD(SetThreshold(a, b, c, d), SetThresholdFailed); }
// The outputs are zeroed before the readiness check, so without an open session the caller sees
// zeros rather than leftovers.
bool ScannerSession::GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state,
                                      std::int32_t* flags) {
    *error = *status = *state = *flags = 0;
    FORWARD(GetScannerStatus(error, status, state, flags), GetScannerStatusFailed);
}
bool ScannerSession::GetScannerInfo(std::int32_t info[3]) { FORWARD(GetScannerInfo(info), GetScannerInfoFailed); }
bool ScannerSession::SetBrightness(int offset, int low, int high, float gamma) {
    FORWARD(SetBrightness(offset, low, high, gamma), SetBrightnessFailed);
}

bool ScannerSession::ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received) {
    *received = 0;
    FORWARD(ReadScanData(buffer, count, received), ReadDataFailed);
}

// The unit is filled in even when the query fails, as it depends on ModelCode alone. Divide both
// sizes by it to get inches.
bool ScannerSession::GetPaperSize(int query, std::int32_t* width, std::int32_t* length, int* unitsPerInch) {
    *width = *length = 0;
    *unitsPerInch = PaperUnitsPerInch(ModelCode);
    FORWARD(GetPaperSize(query, width, length), GetPaperSizeFailed);
}

#undef FORWARD

// Resetting the session first lets its destructor close the transport while the link limits and
// the factory are still in place.
void ResetScannerSessionState() {
    CurrentScannerSession.reset();
    LinkLimits() = ScannerLinkLimits{};
    Factory() = nullptr;
}

// Reports whether a factory is installed; when none is, MakeTransport uses the built-in channels.
void ListScannerSessionHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "scanning", "SetTransportFactory", false,
                                   static_cast<bool>(Factory()));
}

} // namespace scanning
