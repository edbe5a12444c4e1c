// Scanning from the HP Designjet T2300 eMFP through its embedded web server: a scan session is
// opened, the scan triggered with its parameters, the device's status polled, the finished image
// downloaded into a temporary TIFF file and loaded as the working raster. The dialog ZELIGDIALOG
// holds the parameters (ApplicationDefaults.HpScanSettings) and runs the exchange on "SCAN".
#pragma once

#include "platform/net/http_client.h"
#include "platform/ui/window.h"

#include <string>

struct HpScanState {
    std::string HpSessionUuid; // at most 47 characters
    uintptr_t HpHeartbeatTimer = 0;
    int HpHeartbeatCount = 0;
    int HpScanLoaded = 0; // 1 once a scan has been loaded
    int HpScanRepeat = 0; // 1 after a press of "SCAN"
};
extern HpScanState HpScan;

// The exchange's clock: the heartbeat period its loops count in, the pause between two status
// requests, the download loop's wait. Tests shorten them.
struct HpScanTimingRecord {
    int HeartbeatMs = 30000;
    int PollPauseMs = 1000;
    int DownloadWaitMs = 2000;
    int SessionSettleMs = 1000;
    int ProgressStepMs = 100;
    int SettleMs = 500;
    platform::net::HttpLimits Limits;
};
HpScanTimingRecord& HpScanTiming();

// The status values of the device's replies, by index (13 for none of the others).
extern const char* const HpStatusNames[14];

// One request: 0, or -1 when it could not be made (nothing came back). Headers and body are cut
// at 2047 characters.
int SendHpRequest(platform::net::HttpSession& connection, const std::string& address, const char* verb,
                  const std::string& path, std::string* headers, std::string* body);
// -1 when the key is not in the text; otherwise the first quoted value after it (at most 31
// characters) goes to *value and the index of the first status name it contains is returned.
int ParseHpStatusCode(const std::string& text, const char* key, std::string* value);
// Kind 1 the device's host name ("NPI" + "PUMacAddress"), kind 2 its IP address ("HPEWSIPAddress"
// up to the first ","), from the values the printer driver keeps; 0, or -1 when they are missing.
int FindHpScannerAddress(int kind, std::string* text);
// Where the printer driver's values are looked up (the key store standing for the registry).
void SetHpDriverKeyStorePath(std::string path);

// The whole exchange of "SCAN" for the dialog; 1 when an image was loaded.
int RunHpScan(platform::ui::WindowHandle dialog);

// Writes the built-in values of the HP scan settings.
void InitHpScanSettings();

intptr_t HpScanDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);

void ResetHpScanState();
