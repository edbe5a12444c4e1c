// The HP Designjet network scan: the requests to the device's web server, its XML replies read for
// their keys, the loops that wait on the device counted in heartbeat periods, the download of the
// image and the dialog that holds the parameters.
#include "scanning/hp_scan.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/net/tcp_socket.h"
#include "platform/system/clock.h"
#include "platform/system/key_store.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_codec.h"
#include "scanning/scanner_dialogs.h"
#include "scanning/scanner_session.h"
#include "services/services.h"

#include <algorithm>
#include <cstdio>
#include <optional>

// Drives one scan over HTTP and the dialog that starts it. The dialog procedure edits the settings
// record in place; its scan button calls RunHpScan, which builds a fresh HpExchange and runs the
// steps in order: device status, session, session status, parameter check, trigger, scan status,
// download. A step that does not answer Go stops the chain, and Run then ends an opened session
// and its timer. Replies are reduced to an index into HpStatusNames, on which the loops decide.
// HpScan carries the session id, the heartbeat timer and count, and the loaded and repeat flags
// between the exchange, the dialog and later runs.
HpScanState HpScan;

// The index of a name is the code that ParseHpStatusCode returns, and the callers test 0, 3 and 6
// as bare numbers, so the order must not change. The last entry is not searched for: 13 is the
// result when none of the first 13 names fits.
const char* const HpStatusNames[14] = {
    "OK",           "UNDEFINED-ERROR",     "NOT-ENOUGH-MEMORY", "BUSY",          "JOB-NOT-FOUND",
    "SESSION-NOT-FOUND", "NO-MEDIA-LOADED", "INVALID-PARAMETER", "NOT-AVAILABLE", "HW-ERROR",
    "COVER-OPEN",   "ORIGINAL-JAMMED",     "UNCALIBRATED",      "UNKNOWN-ERROR",
};

namespace {

namespace ui = platform::ui;
using scanning::DelayMilliseconds;

constexpr const char* ScanPath = "/hp/device/webAccess/scan/";
constexpr const char* ChecksMessage =
    "Please do the following checks:\n\tCheck the scanner and computer connection.\n\tCheck the scanner embedded "
    "web server is enabled.\n\tCheck the scanner web service is enabled (from the web server).";
constexpr const char* SleepChecksMessage =
    "Please do the following checks:\n\tCheck the scanner and computer connection.\n\tCheck the scanner is not in "
    "sleep mode.\n\tCheck the scanner embedded web server is enabled.\n\tCheck the scanner web service is enabled "
    "(from the web server).";
constexpr const char* NoMediaMessage = "No media loaded.\nPlease load media before a starting another scan.";
constexpr const char* InfoCaption = "Scanner Info Message";
// The number of body bytes asked for with each request; the replies are searched for their keys in
// this text, not in a longer one.
constexpr size_t kTextLimit = 2047;
// WM_TIMER brings this number back in wParam, where the dialog procedure compares it.
constexpr uintptr_t kHeartbeatTimerId = 1;

enum : int {
    ColourButton = 1003,
    GreyButton = 1004,
    MonoButton = 2814,
    ScanButton = 1007,
    OkButton = 2818,
    DefaultButton = 2815,
    BackgroundSlider = 2812,
    BackgroundText = 2813,
    PaperTypeList = 2809,
    ContentTypeList = 2810,
    ResolutionList = 2655,
    RotationList = 2664,
    DeskewBox = 2672,
    AddressField = 2816,
    DeviceNameText = 2817,
    ProgressBar = 2658,
    StatusText = 2669,
};

// A chosen entry of this list, of ContentTypes or of Resolutions is stored in the settings as it
// is spelled here and goes into the trigger request, so a changed spelling changes what the device
// is sent.
const char* const PaperTypes[] = {"White", "Photo", "OldRecycled", "Translucent", "Blueprint"};
const char* const ContentTypes[] = {"Lines", "Mixed", "Images"};
const char* const Resolutions[] = {"100dpi", "200dpi", "300dpi", "400dpi", "600dpi"};
// Unlike the other lists, this one is stored by its index (0 to 3) in Rotate, so the order of the
// entries is part of the saved setting.
const char* const Rotations[] = {"None", "90 degrees (clockwise)", "90 degrees (anti-clockwise)", "180 degrees"};

// While this is empty, FindHpScannerAddress uses the platform's default key store.
std::string& DriverKeyStorePath() {
    static std::string path;
    return path;
}

// Returns a reference to the record inside ApplicationDefaults, so every change in the dialog
// takes effect at once and there is no copy to write back.
HpScanSettingsRecord& Settings() { return ApplicationDefaults.HpScanSettings; }

// The exchange of one press of "SCAN".
class HpExchange {
  public:
    explicit HpExchange(ui::WindowHandle dialog) : dialog_(dialog), http_("Morvantav9") {}
    int Run();

  private:
    // Only Go lets Run continue. EndSession and Close both stop the chain; whether the end-session
    // request is sent depends on sessionOpen_, not on which of the two was returned.
    enum class Step { Go, EndSession, Close };

    int Status(const std::string& path, const char* key, std::string* value);
    void Message(const std::string& text) const {
        ShowMessage(text, Settings().DeviceName, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    void SetStatus(const std::string& text) const {
        // The dialog handle may be null: the scan then runs without status text, progress bar or
        // heartbeat timer.
        if (dialog_) (void)ui::SetDlgItemText(dialog_, StatusText, text);
    }
    void StepProgress() {
        // The bar's range is 0 to 20, set in FillHpDialog; steps beyond its end leave it at 20.
        progress_ = std::min(progress_ + 1, 20);
        if (dialog_) (void)ui::SetProgressPos(dialog_, ProgressBar, progress_);
    }
    void ResetProgress() {
        progress_ = 0;
        if (dialog_) (void)ui::SetProgressPos(dialog_, ProgressBar, 0);
    }
    // Heartbeat periods since the loop began.
    std::uint64_t Periods(std::uint64_t since) const {
        // At least 1, so that a heartbeat setting of 0 cannot cause a division by zero.
        const auto period = std::uint64_t(std::max(1, HpScanTiming().HeartbeatMs));
        // Whole periods only: with a period of 1000 ms, 8999 ms give 8 and 9000 ms give 9. A loop
        // that tests for more than 8 therefore gives up after nine full periods.
        return (platform::system::GetTickCount64() - since) / period;
    }
    // The wait between two requests of a loop, beating the session's heart when a period is due:
    // the loops handle no window messages, so the timer could not.
    void Pause(int ms);
    void Heartbeat();
    // The id comes out of the device's reply, so it is escaped before it becomes part of a query.
    std::string SessionQuery() const { return "?SessionUUID=" + platform::net::EscapeQueryValue(HpScan.HpSessionUuid); }
    Step DeviceStatusLoop();
    Step StartSession();
    Step SessionStatusLoop();
    Step CheckParameters();
    Step TriggerLoop();
    Step ScanStatusLoop();
    Step DownloadLoop();
    void Cancel(bool judge);
    bool Download(const std::string& body);

    ui::WindowHandle dialog_;
    platform::net::HttpSession http_;
    // Copied from the settings at the start of Run and checked there before any URL is built from
    // it.
    std::string address_;
    int progress_ = 0;
    // Set once the trigger request was accepted; Run then resets the bar and waits before it
    // returns, instead of just clearing the status text.
    bool reachedScan_ = false;
    // True from the accepted start request until Run has sent the end request. It also decides
    // whether Pause sends heartbeats.
    bool sessionOpen_ = false;
    std::uint64_t lastBeat_ = 0;
};

// Returns the index of the status name, or -1 both when no reply came and when the reply lacks the
// key. The value is emptied first, so after -1 it does not hold an earlier reply's text.
int HpExchange::Status(const std::string& path, const char* key, std::string* value) {
    std::string headers, body;
    value->clear();
    if (SendHpRequest(http_, address_, "GET", path, &headers, &body) != 0) return -1;
    return ParseHpStatusCode(body, key, value);
}

void HpExchange::Heartbeat() {
    std::string headers, body;
    (void)SendHpRequest(http_, address_, "GET", std::string(ScanPath) + "status.xml" + SessionQuery(), &headers, &body);
    // The dialog's WM_TIMER handler raises the same counter while messages are being handled, but
    // sends no request.
    ++HpScan.HpHeartbeatCount;
    // Taken after the request, so the next period runs from its end and a slow reply does not make
    // the next beat due at once.
    lastBeat_ = platform::system::GetTickCount64();
}

void HpExchange::Pause(int ms) {
    // The wait comes first, so a beat can be late by up to the length of the pause, and a pause
    // longer than several periods still sends a single beat.
    DelayMilliseconds(ms);
    if (sessionOpen_ &&
        platform::system::GetTickCount64() - lastBeat_ >= std::uint64_t(std::max(1, HpScanTiming().HeartbeatMs)))
        Heartbeat();
}

// Asks for the status without a session id, since no session exists yet; Pause is a plain delay
// here for the same reason.
HpExchange::Step HpExchange::DeviceStatusLoop() {
    const std::uint64_t start = platform::system::GetTickCount64();
    for (;;) {
        std::string value;
        const int code = Status(std::string(ScanPath) + "status.xml", "ScanStatus result", &value);
        // Tested before the time limit, so an OK that arrives late still counts.
        if (code == 0) return Step::Go;
        // Must stand before the busy test: a device that stays busy would otherwise keep the loop
        // going without end.
        if (Periods(start) > 8) {
            Message(ChecksMessage);
            return Step::Close;
        }
        if (code == 3) {
            ShowStatusMessage("Scanner currently busy");
            Pause(HpScanTiming().PollPauseMs);
            continue;
        }
        // Every other code, including -1 for no reply, ends the attempt at once; only BUSY is
        // worth asking again.
        Message(code == 6 ? NoMediaMessage : ChecksMessage);
        return Step::Close;
    }
}

// Opens the session on the device, keeps its id and starts the heartbeat. From the point where
// sessionOpen_ is set, a failure leaves the ending of the session to Run.
HpExchange::Step HpExchange::StartSession() {
    ShowStatusMessage("");
    std::string headers, body, value;
    const int sent = SendHpRequest(http_, address_, "POST", std::string(ScanPath) + "start_session.xml", &headers, &body);
    if (sent != 0 || ParseHpStatusCode(body, "StartSession result", &value) != 0) {
        Message(SleepChecksMessage);
        return Step::Close;
    }
    const size_t at = body.find("SessionUUID");
    if (at != std::string::npos) {
        // The id is the quoted text after the key, at most 47 characters: SessionUUID="ab-12"
        // gives ab-12. Without a closing quote the rest of the body is taken, up to the same
        // limit.
        const size_t open = body.find('"', at);
        if (open != std::string::npos) {
            const size_t close = body.find('"', open + 1);
            const size_t n = (close == std::string::npos ? body.size() : close) - open - 1;
            HpScan.HpSessionUuid = body.substr(open + 1, std::min<size_t>(n, 47));
        }
    }
    // A timer is still recorded here when the end of an earlier run could not kill it; it has to
    // go before its handle is overwritten below.
    if (HpScan.HpHeartbeatTimer != 0) {
        if (!ui::KillTimer(dialog_, HpScan.HpHeartbeatTimer)) {
            Message("Scanner Error: Unable to clear Heartbeats Timer");
            return Step::Close;
        }
        HpScan.HpHeartbeatTimer = 0;
    }
    HpScan.HpHeartbeatCount = 0;
    sessionOpen_ = true;
    // Counts the opening of the session as a beat, so the first heartbeat is due one full period
    // later.
    lastBeat_ = platform::system::GetTickCount64();
    HpScan.HpHeartbeatTimer = dialog_ ? ui::SetTimer(dialog_, kHeartbeatTimerId, std::uint32_t(HpScanTiming().HeartbeatMs)) : 0;
    // Without a dialog a timer handle of 0 is expected; with one it means that SetTimer failed.
    if (dialog_ && HpScan.HpHeartbeatTimer == 0) {
        Message("Scanner Error: Unable to set Heartbeats Timer");
        return Step::EndSession;
    }
    return Step::Go;
}

HpExchange::Step HpExchange::SessionStatusLoop() {
    // The settling time lies before the start of the measurement and so does not use up any of the
    // periods allowed.
    DelayMilliseconds(HpScanTiming().SessionSettleMs);
    const std::uint64_t start = platform::system::GetTickCount64();
    for (;;) {
        std::string value;
        const int code = Status(std::string(ScanPath) + "status.xml" + SessionQuery(), "ScanStatus result", &value);
        if (code == 0) return Step::Go;
        if (Periods(start) > 8) {
            Message("Scanner Error: UNDEFINED-ERROR");
            return Step::EndSession;
        }
        if (code == 3) {
            Pause(HpScanTiming().PollPauseMs);
            continue;
        }
        Message(code == 6 ? std::string(NoMediaMessage) : "Scanner Error: " + value);
        return Step::EndSession;
    }
}

// Refuses combinations of settings before the device is asked to scan. The session is already
// open, so a refusal has to end it.
HpExchange::Step HpExchange::CheckParameters() {
    const HpScanSettingsRecord& s = Settings();
    const char* problem = nullptr;
    // A monochrome scan cannot be a JPEG, and Blueprint paper needs GRAYSCALE8 together with
    // Lines: Blueprint with GRAYSCALE8 and Mixed is refused by the second test.
    if (s.ColourMode == "BW" && s.FileFormat == "JPEG")
        problem = "Color Mode='Monochrone' and File Format='JPEG' is not supported.";
    else if (s.PaperType == "Blueprint" && !(s.ColourMode == "GRAYSCALE8" && s.ContentType == "Lines"))
        problem = "Paper Type='Blueprint', can only be used with Color Mode='Grayscale' and Content Type='Lines'.";
    else if (s.ColourMode == "RGB8" && s.PaperType == "Blueprint")
        problem = "Color Mode='Color' is used only when the Paper Type is one of 'White' or 'Photo' or "
                  "'Translucent' or 'OldRecycled'.";
    if (!problem) return Step::Go;
    Message(problem);
    return Step::EndSession;
}

// With judge set, a cancel reply that is not OK is shown to the user, and so is a missing one,
// because an empty body parses as -1. Without it the reply is ignored, as after a refused trigger.
void HpExchange::Cancel(bool judge) {
    std::string headers, body, value;
    (void)SendHpRequest(http_, address_, "GET", std::string(ScanPath) + "cancel.xml" + SessionQuery(), &headers, &body);
    if (judge && ParseHpStatusCode(body, "CancelScan result", &value) != 0) Message("Scanner Error: " + value);
}

// Repeats the same request while the device reports BUSY. The path is built once, before the loop,
// so each attempt carries the same settings.
HpExchange::Step HpExchange::TriggerLoop() {
    const HpScanSettingsRecord& s = Settings();
    SetStatus("Scanner scanning document...");
    // The values are the settings' words; escaped, so that a damaged settings file cannot add
    // keys of its own to the request.
    const auto e = [](const std::string& v) { return platform::net::EscapeQueryValue(v); };
    const std::string path = std::string(ScanPath) + "trigger.xml" + SessionQuery() + "&Resolution=" + e(s.Resolution) +
                             "&ColorMode=" + e(s.ColourMode) + "&FileFormat=" + e(s.FileFormat) +
                             "&BackgroundRemoval=" + e(s.BackgroundRemoval) + "&ContentType=" + e(s.ContentType) +
                             "&PaperType=" + e(s.PaperType) + "&Deskew=" + e(s.Deskew);
    const std::uint64_t start = platform::system::GetTickCount64();
    for (;;) {
        std::string headers, body, value;
        const int sent = SendHpRequest(http_, address_, "POST", path, &headers, &body);
        // A failed request is turned into -1, which takes the error branch below and is not
        // retried.
        const int code = sent == 0 ? ParseHpStatusCode(body, "TriggerScan result", &value) : -1;
        if (code == 0) return Step::Go;
        std::string problem;
        if (Periods(start) > 8) {
            problem = "Scanner Error: UNDEFINED-ERROR";
        } else if (code == 3) {
            ShowStatusMessage("Scanner currently busy");
            Pause(HpScanTiming().PollPauseMs);
            continue;
        } else {
            problem = code == 6 ? std::string(NoMediaMessage) : "Scanner Error: " + value;
        }
        Message(problem);
        Cancel(false);
        return Step::EndSession;
    }
}

// Waits for the accepted scan with the longer limit of more than 20 periods, against 8 for the
// steps before it. A failure here cancels the scan and judges the reply.
HpExchange::Step HpExchange::ScanStatusLoop() {
    ShowStatusMessage("");
    StepProgress();
    reachedScan_ = true;
    const std::uint64_t start = platform::system::GetTickCount64();
    for (;;) {
        std::string value;
        const int code = Status(std::string(ScanPath) + "status.xml" + SessionQuery(), "ScanStatus result", &value);
        if (code == 0) return Step::Go;
        std::string problem;
        if (Periods(start) > 20) {
            problem = "Scanner Error: UNDEFINED-ERROR";
        } else if (code == 3) {
            Pause(HpScanTiming().PollPauseMs);
            continue;
        } else {
            problem = code == 6 ? std::string(NoMediaMessage) : "Scanner Error: " + value;
        }
        Message(problem);
        Cancel(true);
        ResetProgress();
        return Step::EndSession;
    }
}

bool HpExchange::Download(const std::string& body) {
    // The image's address is a path on the device; anything else (a user part, another host, a
    // blank or a control character) is not followed.
    const size_t at = body.find("<URL>");
    std::string path;
    if (at != std::string::npos) {
        // Skips the five characters of the tag and takes at most 63 more, cut at the next tag:
        // "<URL>/img/1.tif</URL>" gives "/img/1.tif".
        path = body.substr(at + 5, 63);
        const size_t end = path.find('<');
        if (end != std::string::npos) path.resize(end);
    }
    // The path is appended directly to the host in the URL, so its leading slash is what ends the
    // host name; a reply such as "x.tif" would otherwise lengthen it.
    const bool safePath = !path.empty() && path.front() == '/' &&
                          std::all_of(path.begin(), path.end(), [](unsigned char c) {
                              return c > 32 && c < 127 && c != '@' && c != '\\' && c != '#';
                          });
    const std::string url = "http://" + address_ + path;
    const std::string file = platform::system::JoinPath(Shell.UndoDirectory, "temp.tif");
    if (!safePath) {
        ShowMessage(FormatMessage("InternetOpenUrl failed, error = %d\n", 3), InfoCaption);
        return false;
    }
    std::FILE* out = std::fopen(file.c_str(), "w+b");
    if (!out) {
        ShowMessage2(file, "Temp File has not been opened", "Raster File Error");
        return false;
    }
    SetStatus("Scanner downloading image...");
    std::string why;
    std::uint64_t bytes = 0;
    const int error = http_.Download(url, out, HpScanTiming().Limits, &why, &bytes);
    // Buffered data may fail to reach the disk only now, for example when it is full, so the flush
    // is checked as part of the download.
    const bool flushed = std::fflush(out) == 0;
    std::fclose(out);
    if (error != 0 || !flushed || bytes == 0) {
        (void)platform::system::RemoveFile(file);
        // The number shown is -1 when the transfer itself reported no error but the flush failed
        // or no byte arrived.
        ShowMessage(FormatMessage("InternetOpenUrl failed, error = %d\n", error != 0 ? error : -1), InfoCaption);
        return false;
    }
    // Fills the rest of the bar in small timed steps. The loop ends because StepProgress adds one
    // each time until 20.
    while (progress_ < 20) {
        StepProgress();
        DelayMilliseconds(HpScanTiming().ProgressStepMs);
    }
    DelayMilliseconds(HpScanTiming().SettleMs);
    // ReadTiffFile receives only the device context, so the file name and the page values have to
    // be set in the shared state before the call.
    RasterDocumentNames.RasterFileName = file;
    RasterFormats.TiffPageIndex = 0;
    RasterFormats.TiffPageCount = 0;
    const ui::WindowDc dc(Shell.MainWindowHandle);
    const int read = ReadTiffFile(dc.get());
    (void)platform::system::RemoveFile(file);
    if (read != 0) return false;
    // Set only after the image was read. Run returns this flag, and the dialog closes on it.
    HpScan.HpScanLoaded = 1;
    return true;
}

// Asks for the image's address until the device has it ready, then downloads. Every way out is
// EndSession; success shows only in HpScanLoaded, which is why the result of Download is not used.
HpExchange::Step HpExchange::DownloadLoop() {
    SetStatus("Scanner processing document...");
    const std::uint64_t start = platform::system::GetTickCount64();
    int waits = 1;
    for (;;) {
        std::string headers, body, value;
        const int sent =
            SendHpRequest(http_, address_, "GET", std::string(ScanPath) + "download_url.xml" + SessionQuery(), &headers, &body);
        const int code = sent == 0 ? ParseHpStatusCode(body, "DownloadURL result", &value) : -1;
        if (code == 0) {
            (void)Download(body);
            return Step::EndSession;
        }
        if (Periods(start) > 20) {
            Message("Scanner Error: UNDEFINED-ERROR");
            return Step::EndSession;
        }
        if (code != 3) {
            Message("Scanner Error: " + value);
            return Step::EndSession;
        }
        // The first 14 waits each move the bar by one. With the step made in ScanStatusLoop it
        // then stands at 15, and Download fills the remaining 5; later waits use the poll pause
        // and leave the bar alone.
        if (waits < 15) {
            StepProgress();
            Pause(HpScanTiming().DownloadWaitMs);
            ++waits;
        } else {
            Pause(HpScanTiming().PollPauseMs);
        }
    }
}

int HpExchange::Run() {
    WaitCursorScope wait;
    // Cleared first, so a run that stops early cannot return the result of the run before.
    HpScan.HpScanLoaded = 0;
    SetStatus("Preparing to scan....");
    address_ = Settings().HostName;
    // The address goes into every URL: only a host name or address (with an optional port) is used.
    if (!platform::net::IsHostAndPort(address_) || !http_.Valid()) {
        Message(ChecksMessage);
        SetStatus("");
        HpScan.HpScanRepeat = 1;
        return 0;
    }
    // Each step runs only if the one before it answered Go, so the first failure skips the rest
    // and falls through to the clean-up below.
    Step step = DeviceStatusLoop();
    if (step == Step::Go) step = StartSession();
    if (step == Step::Go) step = SessionStatusLoop();
    if (step == Step::Go) step = CheckParameters();
    if (step == Step::Go) step = TriggerLoop();
    if (step == Step::Go) step = ScanStatusLoop();
    if (step == Step::Go) step = DownloadLoop();
    // Reached after success and failure alike, so a session that was opened is ended once,
    // whichever step stopped the chain.
    if (sessionOpen_) {
        std::string headers, body;
        (void)SendHpRequest(http_, address_, "DELETE", std::string(ScanPath) + "end_session.xml" + SessionQuery(),
                            &headers, &body);
        sessionOpen_ = false;
        if (HpScan.HpHeartbeatTimer != 0) {
            if (ui::KillTimer(dialog_, HpScan.HpHeartbeatTimer)) {
                HpScan.HpHeartbeatCount = 0;
                HpScan.HpHeartbeatTimer = 0;
            } else {
                // The handle is kept in this case, so that the next StartSession tries to kill the
                // timer again.
                Message("Scanner Error: Unable to clear Heartbeats Timer");
            }
        }
    }
    if (reachedScan_) {
        ResetProgress();
        DelayMilliseconds(HpScanTiming().SettleMs);
    } else {
        SetStatus("");
    }
    // Both ways out of Run set this to 1; the dialog's OK and Cancel buttons put it back to 0.
    HpScan.HpScanRepeat = 1;
    return HpScan.HpScanLoaded;
}

} // namespace

HpScanTimingRecord& HpScanTiming() {
    static HpScanTimingRecord timing;
    return timing;
}

int SendHpRequest(platform::net::HttpSession& connection, const std::string& address, const char* verb,
                  const std::string& path, std::string* headers, std::string* body) {
    headers->clear();
    body->clear();
    HpScanTimingRecord& timing = HpScanTiming();
    // The limits live in the shared timing record, so this is set again before each request.
    timing.Limits.keepBytes = kTextLimit;
    const platform::net::HttpReply reply = connection.Request(verb, "http://" + address + path, timing.Limits);
    *headers = reply.headers;
    *body = reply.body;
    // Returns -1, without a message, when the request failed before any status arrived. If a
    // status came but reading then failed, the user is told and 0 is returned, so the caller
    // parses whatever part of the body there is.
    if (reply.error != 0 && reply.status == 0) return -1;
    if (reply.error != 0) ShowMessage(FormatMessage("InternetReadFile failed, error = %d (0x%x)\n", reply.error,
                                                    unsigned(reply.error)),
                                      InfoCaption);
    return 0;
}

// Finds the key, then takes the quoted text behind it, at most 31 characters: with the key
// "ScanStatus result", the text ScanStatus result="BUSY" gives the value BUSY and the code 3. A
// missing key gives -1; an empty or unlisted value gives 13. The names are searched for inside the
// value, and the first in table order wins.
int ParseHpStatusCode(const std::string& text, const char* key, std::string* value) {
    value->clear();
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    const size_t open = text.find('"', at + std::string_view(key).size());
    if (open != std::string::npos) {
        size_t end = text.find('"', open + 1);
        if (end == std::string::npos) end = text.size();
        *value = text.substr(open + 1, std::min<size_t>(end - open - 1, 31));
    }
    for (int i = 0; i < 13; ++i)
        if (value->find(HpStatusNames[i]) != std::string::npos) return i;
    return 13;
}

void SetHpDriverKeyStorePath(std::string path) { DriverKeyStorePath() = std::move(path); }

// Kind 1 builds a name from the stored hardware address by putting "NPI" before it; any other kind
// takes the stored network address up to its first comma, so "host,5" gives "host". Returns 0 with
// an empty text when the driver's key exists but lacks the value, so callers must test the text as
// well.
int FindHpScannerAddress(int kind, std::string* text) {
    text->clear();
    // The key of the NT family: this system is never one of Windows 95, 98 or Me.
    const std::string key =
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\HP Designjet T2300 HPGL2\\PrinterDriverData\\";
    platform::system::KeyStore store(DriverKeyStorePath().empty() ? platform::system::DefaultKeyStorePath()
                                                                  : DriverKeyStorePath());
    if (!store.Load()) return -1;
    bool keyFound = false;
    for (const auto& [name, data] : store.Values()) {
        // Store entries are named by key path and value name together. The path has to match
        // exactly, while the value name is compared in lower case.
        if (name.size() <= key.size() || name.compare(0, key.size(), key) != 0) continue;
        keyFound = true;
        std::string valueName = platform::system::ToLowerAscii(name.substr(key.size()));
        if (valueName != (kind == 1 ? "pumacaddress" : "hpewsipaddress")) continue;
        const std::string value = data.substr(0, 260);
        *text = kind == 1 ? "NPI" + value : value.substr(0, value.find(','));
        return 0;
    }
    return keyFound ? 0 : -1;
}

void InitHpScanSettings() { ApplicationDefaults.HpScanSettings = HpScanSettingsRecord{}; }

int RunHpScan(ui::WindowHandle dialog) {
    // A new exchange for each press, so the progress and session flags start fresh; what has to
    // outlast a run is kept in HpScan.
    HpExchange exchange(dialog);
    return exchange.Run();
}

// ---- the dialog ------------------------------------------------------------------------------

namespace {

// Returns the first matching index, or -1 to select nothing. The flag says which text must contain
// the other: without it the entry contains the setting, so both "300" and "300dpi" find "300dpi"
// at index 2. An empty setting is ruled out because it would match every entry.
int IndexOf(const char* const* names, int count, const std::string& text, bool recordContainsEntry) {
    for (int i = 0; i < count; ++i) {
        const std::string entry = names[i];
        const bool match = recordContainsEntry ? text.find(entry) != std::string::npos : entry.find(text) != std::string::npos;
        if (!text.empty() && match) return i;
    }
    return -1;
}

// Shows the settings record in the controls. It runs at the start of the dialog and again after
// the defaults button, so the lists are emptied before they are filled.
void FillHpDialog(ui::WindowHandle dialog) {
    HpScanSettingsRecord& s = Settings();
    (void)ui::SetWindowText(dialog, "Scan using " + s.DeviceName);
    (void)ui::SetDlgItemText(dialog, DeviceNameText, s.DeviceName);
    (void)ui::LimitDlgItemText(dialog, AddressField, 255);
    (void)ui::SetDlgItemText(dialog, AddressField, s.HostName);
    const auto fill = [&](int id, const char* const* names, int count, int selected) {
        (void)ui::ResetItems(dialog, id);
        for (int i = 0; i < count; ++i)
            (void)ui::AddItemString(dialog, id, names[i]);
        (void)ui::SetCurSel(dialog, id, selected);
    };
    fill(PaperTypeList, PaperTypes, 5, IndexOf(PaperTypes, 5, s.PaperType, true));
    fill(ContentTypeList, ContentTypes, 3, IndexOf(ContentTypes, 3, s.ContentType, false));
    fill(ResolutionList, Resolutions, 5, IndexOf(Resolutions, 5, s.Resolution, false));
    fill(RotationList, Rotations, 4, s.Rotate >= 0 && s.Rotate <= 3 ? s.Rotate : -1);
    (void)ui::SetControlRange(dialog, BackgroundSlider, 0, 10);
    (void)ui::SetControlPos(dialog, BackgroundSlider, std::atoi(s.BackgroundRemoval.c_str()));
    (void)ui::SetDlgItemText(dialog, BackgroundText, "(" + s.BackgroundRemoval + ")");
    // Any mode other than the two named ones shows as monochrome, so exactly one of the three
    // buttons is marked.
    const int mode = s.ColourMode == "RGB8" ? ColourButton : s.ColourMode == "GRAYSCALE8" ? GreyButton : MonoButton;
    for (int id : {ColourButton, GreyButton, MonoButton})
        (void)ui::CheckDlgButton(dialog, id, id == mode ? 1 : 0);
    (void)ui::CheckDlgButton(dialog, DeskewBox, s.Deskew.find("true") != std::string::npos ? 1 : 0);
    (void)ui::SetProgressRange(dialog, ProgressBar, 0, 20);
    (void)ui::SetProgressPos(dialog, ProgressBar, 0);
    Shell.DialogCancelled = 0;
}

// Setting the field's text from code can raise EN_CHANGE like typing does; while this is true the
// dialog procedure ignores the change, which keeps LookUpAddress from being entered again.
bool FillingAddress = false;

// "H?" and "I?" look the device up in the printer driver's values; "?" behind anything else
// empties the field.
void LookUpAddress(ui::WindowHandle dialog) {
    std::string text = ui::GetDlgItemText(dialog, AddressField);
    if (text.size() > 255) text.resize(255);
    if (text.size() >= 2 && text[1] == '?') {
        const char kind = text[0];
        std::string found;
        if (kind == 'H' || kind == 'h' || kind == 'I' || kind == 'i') {
            // When nothing is found, the field and the stored host name stay as they are.
            if (FindHpScannerAddress(kind == 'H' || kind == 'h' ? 1 : 2, &found) == 0 && !found.empty()) {
                Settings().HostName = found.substr(0, 255);
                FillingAddress = true;
                (void)ui::SetDlgItemText(dialog, AddressField, Settings().HostName);
                FillingAddress = false;
            }
            return;
        }
        FillingAddress = true;
        (void)ui::SetDlgItemText(dialog, AddressField, "");
        FillingAddress = false;
        Settings().HostName.clear();
        return;
    }
    Settings().HostName = text;
}

} // namespace

intptr_t HpScanDialogProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    HpScanSettingsRecord& s = Settings();
    switch (message) {
    case ui::WM_INITDIALOG:
        FillHpDialog(dialog);
        // A stored host name may itself be a look-up request such as "H?". LookUpAddress reads the
        // field, so this must follow FillHpDialog.
        if (s.HostName.size() >= 2 && s.HostName[1] == '?') LookUpAddress(dialog);
        return 1;
    case ui::WM_TIMER:
        if (wParam == kHeartbeatTimerId && HpScan.HpHeartbeatTimer != 0) ++HpScan.HpHeartbeatCount;
        return 1;
    case ui::WM_HSCROLL: {
        const int pos = ui::GetControlPos(dialog, BackgroundSlider);
        // Kept as text because the trigger request sends it as a word; the clamp holds it to the
        // slider's range of 0 to 10.
        s.BackgroundRemoval = std::to_string(std::clamp(pos, 0, 10));
        (void)ui::SetDlgItemText(dialog, BackgroundText, "(" + s.BackgroundRemoval + ")");
        return 1;
    }
    case ui::WM_COMMAND: {
        const int id = ui::LoWord(wParam);
        const unsigned code = ui::HiWord(wParam);
        const auto listChoice = [&](int list, const char* const* names, int count, std::string* field) {
            const int i = ui::GetCurSel(dialog, list);
            // With no selection the index is negative and the setting keeps its value.
            if (i >= 0 && i < count) *field = names[i];
        };
        switch (id) {
        case ColourButton: s.ColourMode = "RGB8"; return 1;
        case GreyButton: s.ColourMode = "GRAYSCALE8"; return 1;
        case MonoButton: s.ColourMode = "BW"; return 1;
        case DeskewBox: s.Deskew = ui::IsDlgButtonChecked(dialog, DeskewBox) ? "true" : "false"; return 1;
        case AddressField:
            if (code == ui::EN_CHANGE && !FillingAddress) LookUpAddress(dialog);
            return 1;
        case PaperTypeList:
        case ContentTypeList:
        case ResolutionList:
        case RotationList:
            if (code != ui::CBN_CLOSEUP && code != ui::CBN_SELCHANGE) return 1;
            if (id == PaperTypeList) listChoice(id, PaperTypes, 5, &s.PaperType);
            if (id == ContentTypeList) listChoice(id, ContentTypes, 3, &s.ContentType);
            if (id == ResolutionList) listChoice(id, Resolutions, 5, &s.Resolution);
            if (id == RotationList) {
                const int i = ui::GetCurSel(dialog, id);
                if (i >= 0 && i <= 3) s.Rotate = i;
            }
            return 1;
        case ScanButton:
            // The dialog closes only when an image was loaded; after a failure it stays open with
            // the settings as they were, ready for another try. Closing this way leaves
            // HpScanRepeat at 1.
            if (RunHpScan(dialog) == 1) {
                Shell.DialogCancelled = 0;
                ui::EndDialog(dialog, ui::IDOK);
            }
            return 1;
        case OkButton:
            // OK keeps the settings without scanning and, unlike a finished scan, clears the
            // repeat flag.
            HpScan.HpScanRepeat = 0;
            Shell.DialogCancelled = 0;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            HpScan.HpScanRepeat = 0;
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case 3: ShowScannerHelp(dialog, 2520); return 1;
        case DefaultButton:
            // The defaults are assigned into the same record, so the reference s stays valid. They
            // replace the host name too, and the controls have to be filled again to show them.
            InitHpScanSettings();
            FillHpDialog(dialog);
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

// Puts back the scan state, the timing and the key store path. The user's scan settings are not
// touched; InitHpScanSettings resets those.
void ResetHpScanState() {
    HpScan = HpScanState{};
    HpScanTiming() = HpScanTimingRecord{};
    DriverKeyStorePath().clear();
}
