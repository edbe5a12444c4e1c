// The one object the SmartLF scan talks to the scanner through: it opens the first channel that
// answers, makes the matching command set, checks a scan window against the model's limits and
// turns every failed command into a scanner error code.
#pragma once

#include "platform/system/hook_table.h"
#include "scanning/scanner_errors.h"
#include "scanning/scanner_transport.h"
#include "scanning/smartlf_commands.h"

#include <functional>
#include <memory>
#include <string>

namespace scanning {

enum class ScannerChannel { Network, Wia, StillImage, Usb };

// Makes the transport of a channel; tests put simulated devices behind a channel here. Empty:
// the system's own (CCommandTCIP, CWIACommand, CCommandSTI, CCommandUSB).
using TransportFactory = std::function<std::unique_ptr<IScannerCommand>(ScannerChannel)>;
void SetTransportFactory(TransportFactory factory);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListScannerSessionHooks(platform::system::HookEntries& entries);

// Limits of a model code.
int MaxResolution(int modelCode);
int MinResolution(int modelCode);
int PaperUnitsPerInch(int modelCode);

class ScannerSession {
  public:
    ScannerSession() = default;
    ~ScannerSession();
    ScannerSession(const ScannerSession&) = delete;
    ScannerSession& operator=(const ScannerSession&) = delete;

    bool SetScannerConnection(const char* address, const char* commandPort, const char* dataPort);
    bool OpenScannerSession();
    bool CreateCommandSet();
    void SetScannerError(int code) { LastError = code; }
    int TakeScannerError() {
        const int code = LastError;
        LastError = 0;
        return code;
    }

    bool SetWindow(int width, int length, int resolution, int scanType);
    bool SetWindowEx(int width, int length, int left, int top, int resolution, int reserved, int scanType);
    bool CheckMediaLoaded(std::uint8_t* loaded, std::uint8_t* ready);
    bool StartScan();
    bool StopScan();
    bool ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received);
    bool SetScanSpeed(int speed);
    bool SetPaperEndCondition(int condition);
    bool GetPaperSize(int query, std::int32_t* width, std::int32_t* length, int* unitsPerInch);
    bool SetThreshold(int a, int b, int c, int d);
    bool GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state, std::int32_t* flags);
    bool GetScannerInfo(std::int32_t info[3]);
    bool SetBrightness(int offset, int low, int high, float gamma);

    bool Open = false;
    int ModelCode = 0;
    int LastError = 0;
    int BytesPerLine = 0;
    IScannerCommand* Transport() const { return transport_.get(); }
    ISmartLFFunctions* Commands() const { return commands_.get(); }

  private:
    bool TryChannel(ScannerChannel channel);
    bool CheckWindow(int width, int length, int resolution, int scanType);
    // Clear flag: 10001 and false.
    bool Ready();

    bool haveConnection_ = false;
    std::string address_, commandPort_, dataPort_;
    std::unique_ptr<IScannerCommand> transport_;
    std::unique_ptr<ISmartLFFunctions> commands_;
};

// The program's one session, empty between scans.
extern std::unique_ptr<ScannerSession> CurrentScannerSession;

// True when no session exists or its model is at most 39; false for the models without it.
bool SupportsMonoScan();
bool SupportsSrgbScan();

// Waits that many milliseconds (at least 1) on the program clock; no window messages are handled.
void DelayMilliseconds(int milliseconds);

// Destroys the session and puts the channel limits and the transport factory back.
void ResetScannerSessionState();

} // namespace scanning
