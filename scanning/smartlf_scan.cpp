// The SmartLF scan driver: session, identification, window, configuration and the block-wise read
// of the page into a raster that replaces the working raster only once the scan has ended.
#include "scanning/smartlf_scan.h"

#include "core/settings/state.h"
#include "platform/system/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_dc.h"
#include "raster_formats/decoded_raster.h"
#include "scanning/scanner_session.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// One record serves every scan. PrepareScanRaster clears only StoredRows, so the colour mode,
// threshold mode, dialog handles and progress position stay as they are until they are set again
// or ResetSmartLfScanState runs.
SmartLfScanState SmartLfScan;

namespace {

namespace ui = platform::ui;
using scanning::CurrentScannerSession;
using scanning::DelayMilliseconds;

constexpr const char* ErrorCaption = "SmartLF Error Message";
// One read is bounded by both bytes and lines, but a single line longer than the byte limit is
// still requested whole.
constexpr std::int64_t kBlockBytes = 0x200000;
constexpr std::int64_t kBlockLines = 96;

// Owns the raster of the scan in hand. It is null until PrepareScanRaster has succeeded, and null
// again after a failure or the end of RunSmartLfScan.
std::unique_ptr<DecodedRaster>& Raster() {
    static std::unique_ptr<DecodedRaster> raster;
    return raster;
}

// Bytes in one line as the scanner sends it, kept apart from the raster's own stride.
// ScanSmartLfPage must set it before ReadPage, because CopyScanLines stores nothing while it is 0.
int RowBytes = 0;

void SetStatus(const std::string& text) {
    const SmartLfScanState& s = SmartLfScan;
    if (s.FeedbackDialog && s.StatusItem) (void)ui::SetDlgItemText(s.FeedbackDialog, s.StatusItem, text);
}

void StepProgress() {
    SmartLfScanState& s = SmartLfScan;
    if (!s.FeedbackDialog || !s.ProgressItem) return;
    (void)ui::SetProgressPos(s.FeedbackDialog, s.ProgressItem, ++s.ProgressPosition);
}

void ShowLastScannerError() { ShowSmartLfError(CurrentScannerSession ? CurrentScannerSession->TakeScannerError() : 0); }

void RasterMessage(const char* text) { ShowMessage(text, ErrorCaption); }

struct ScanMode {
    int bits;
    int scanType;
    const char* refusal; // null when the scanner can do it
};

// Maps the colour mode to the raster depth and the scan type sent to the scanner. Modes 4 and 7
// request the same scan, but only 4 checks for sRGB support first. Likewise 2 and 3 check for mono
// support, while an unlisted mode falls back to mono without that check.
ScanMode ModeOf(int colourMode) {
    switch (colourMode) {
    case 0: return {24, 0, nullptr};
    case 1: return {8, 1, nullptr};
    case 2:
    case 3: return {1, 2, scanning::SupportsMonoScan() ? nullptr : "Scanner does not support mono scanning"};
    case 4: return {24, 7, scanning::SupportsSrgbScan() ? nullptr : "Scanner does not support sRGB scanning"};
    case 5: return {8, 5, nullptr};
    case 7: return {24, 7, nullptr};
    case 8: return {8, 8, nullptr};
    default: return {1, 2, nullptr};
    }
}

// Reads the page block by block. A line split between two replies is carried over to the next
// block, so every row lands whole and in its place.
void ReadPage(scanning::ScannerSession& session, std::vector<std::uint8_t>& block, std::int64_t readSize,
              std::int64_t lineBytes) {
    // The carry stays shorter than one line and readSize holds at least one line, so each read has
    // room for at least a byte.
    bool first = true;
    std::int64_t carry = 0;
    std::uint64_t lastData = platform::system::GetTickCount64();
    const int height = Raster()->Header().biHeight;
    for (;;) {
        std::uint32_t received = 0;
        const bool read = session.ReadScanData(block.data() + carry, std::uint32_t(readSize - carry), &received);
        // The reported count is capped at the room left in the block, so a larger count cannot
        // push the copy past its end.
        const std::int64_t got = std::min<std::int64_t>(received, readSize - carry);
        if (got > 0) {
            if (first) SetStatus("");
            first = false;
            lastData = platform::system::GetTickCount64();
            const std::int64_t total = carry + got;
            // With lines of 1000 bytes and 2500 bytes in the block, 2000 are stored and 500 move
            // to the front. The next reply is then appended at offset 500.
            const std::int64_t whole = total / lineBytes * lineBytes;
            CopyScanLines(block.data(), whole);
            carry = total - whole;
            if (carry > 0) std::memmove(block.data(), block.data() + whole, size_t(carry));
        }
        // Tested only after the data is stored, so bytes that arrive with a failed read still
        // count.
        if (!read) break;
        // A page that is complete needs no more, whatever the scanner says of itself.
        if (SmartLfScan.StoredRows >= height) break;
        std::int32_t error = 0, status = 0, state = 0, flags = 0;
        // Only state 2 without an error keeps the loop going. A failed status query ends the page
        // as well.
        if (!session.GetScannerStatus(&error, &status, &state, &flags) || state != 2 || error != 0) break;
        if (got <= 0) {
            // A scanner that keeps saying "scanning" and sends nothing is given the reply time.
            if (platform::system::GetTickCount64() - lastData > std::uint64_t(scanning::LinkLimits().ReplyTimeoutMs))
                break;
            DelayMilliseconds(10);
        }
    }
}

} // namespace

DecodedRaster* ScanRaster() { return Raster().get(); }

// A code without a message of its own is shown by number, as in "Error No: 7".
void ShowSmartLfError(int code) {
    const char* text = ScannerErrorMessage(code);
    ShowMessage(text ? std::string(text) : FormatMessage("Error No: %d\n", code), ErrorCaption);
    SmartLfScan.LastError = code;
}

// The raster is built in a local pointer and handed over at the very end, so a refusal at any step
// leaves the previous raster and row count untouched.
int PrepareScanRaster(int resolution, int bits, int x, int y, int width, int height) {
    if (x < 0 || y < 0 || width < 1 || height < 1) {
        RasterMessage("MEM - Image Size problem");
        return -1;
    }
    if (bits != 1 && bits != 8 && bits != 24) {
        RasterMessage("MEM - Bit Size problem");
        return -1;
    }
    // Widths are rounded up, to 8 pixels for mono and to 4 otherwise: 100 mono pixels become 104,
    // and 101 grey pixels also become 104.
    const std::int64_t rounded = bits == 1 ? (std::int64_t(width) + 7) / 8 * 8 : (std::int64_t(width) + 3) / 4 * 4;
    const size_t colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    auto raster = std::make_unique<DecodedRaster>();
    if (!raster->Describe(rounded, height, bits, colours)) {
        RasterMessage("MEM - Cannot allocate color table");
        return -1;
    }
    platform::gdi::BitmapInfoHeader& h = raster->Header();
    h.biXPelsPerMeter = resolution;
    h.biYPelsPerMeter = resolution;
    auto* table = raster->Info().bmiColors.data();
    if (bits == 1) {
        table[0] = {0, 0, 0, 0};
        table[1] = {255, 255, 255, 0};
    } else if (bits == 8) {
        for (int i = 0; i < 256; ++i)
            table[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    }
    const ui::WindowDc dc(Shell.MainWindowHandle);
    if (raster->Allocate(dc.get()) != 0) {
        RasterMessage("MEM - Cannot allocate Image Handle");
        return -1;
    }
    // All bits set is white at each of the three depths: palette entry 1, palette entry 255, or
    // three bytes of 255. Rows that never arrive therefore stay white.
    std::memset(raster->Bits(), 0xFF, size_t(std::int64_t(raster->Stride()) * height));
    Raster() = std::move(raster);
    SmartLfScan.StoredRows = 0;
    return 0;
}

// Needs a prepared raster and a set RowBytes. A partial line at the end of the buffer is ignored
// here, which is why ReadPage passes whole lines and keeps the remainder itself.
void CopyScanLines(const std::uint8_t* buffer, std::int64_t byteCount) {
    DecodedRaster* raster = Raster().get();
    if (!raster || RowBytes <= 0) return;
    SmartLfScanState& s = SmartLfScan;
    const int bits = raster->Header().biBitCount;
    const int height = raster->Header().biHeight;
    const std::int64_t lines = byteCount / RowBytes;
    // Rounded up so that a page gives at most 20 progress steps: 1010 rows give a step of 51, hit
    // at rows 0, 51 and so on up to 969.
    const int step = (height + 19) / 20;
    // The smaller of the two lengths, so a copy neither reads into the next scanned line nor
    // writes past the raster row.
    const std::int64_t copy = std::min<std::int64_t>(RowBytes, raster->Stride());
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::int64_t row = s.StoredRows + i;
        if (step > 0 && row % step == 0) {
            StepProgress();
            DelayMilliseconds(5);
        }
        if (row >= height) continue; // beyond the page asked for
        std::uint8_t* to = raster->Row(row);
        std::memcpy(to, buffer + i * RowBytes, size_t(copy));
        if (bits == 1) {
            to[copy - 1] = 0xFF;
        } else if (bits == 24) {
            // Swaps the first and third byte of each pixel, since a bitmap stores blue first. The
            // bound leaves an incomplete pixel at the end of the row alone.
            for (std::int64_t p = 0; p + 2 < copy; p += 3)
                std::swap(to[p], to[p + 2]);
        }
    }
    // Lines beyond the page are counted although they are not stored, so the count may exceed the
    // height. ReadPage accordingly tests for "at least".
    s.StoredRows += int(lines);
}

bool ScanSmartLfPage() {
    if (!CurrentScannerSession) {
        ShowSmartLfError(NoScanner);
        return false;
    }
    scanning::ScannerSession& session = *CurrentScannerSession;
    SmartLfSettingsRecord& settings = ApplicationDefaults.SmartLfSettings;
    SmartLfScanState& s = SmartLfScan;
    // Must be read before the scanner's answer overwrites the model. A model of -1 means that this
    // call only identifies the scanner; since the code is then stored, a later call goes on to
    // scan.
    const bool identifyOnly = settings.Model == -1;
    std::int32_t info[3] = {};
    if (!session.GetScannerInfo(info)) {
        ShowLastScannerError();
        return false;
    }
    settings.Model = info[0];
    s.ScannerInfo1 = info[1];
    s.ScannerInfo2 = info[2];
    if (identifyOnly) return true;

    const int resolution = settings.Resolution;
    const ScanMode mode = ModeOf(s.ColourMode);
    if (mode.refusal) {
        ShowMessage(mode.refusal, "SmartLF Info Message");
        return false;
    }
    DelayMilliseconds(400);
    // Paper size 17 has the scanner measure the sheet. The result overwrites the custom size in
    // the settings, from which the pixel window below is computed for every paper size.
    if (settings.PaperSize == 17) {
        SetStatus("Auto Sizing Paper");
        std::int32_t width = 0, length = 0;
        int units = 0;
        if (!session.GetPaperSize(1, &width, &length, &units)) {
            ShowLastScannerError();
            return false;
        }
        settings.CustomPaperWidth = double(width) / units;
        settings.CustomPaperLength = double(length) / units;
    }
    // Sizes in 64 bits: a resolution and a paper size from the settings may be anything.
    std::int64_t width = std::int64_t(double(resolution) * settings.CustomPaperWidth);
    // Rounded down so that a line's bytes are a multiple of four, as bitmap rows require. At 300
    // dpi, 8.5 inches give 2550 pixels, then 2548, and 2528 for mono, which is 316 bytes.
    width = width / 4 * 4;
    if (mode.scanType == 2) width = width / 32 * 32;
    const std::int64_t length = std::int64_t(double(resolution) * settings.CustomPaperLength);
    // A negative size becomes 0, which PrepareScanRaster refuses.
    const int width32 = int(std::clamp<std::int64_t>(width, 0, INT32_MAX));
    const int length32 = int(std::clamp<std::int64_t>(length, 0, INT32_MAX));
    DelayMilliseconds(600);
    if (!session.SetWindow(width32, length32, resolution, mode.scanType)) {
        ShowLastScannerError();
        return false;
    }
    (void)session.SetBrightness(settings.Brightness, 5, 255, 2.0f);
    (void)session.TakeScannerError();
    if (PrepareScanRaster(resolution, mode.bits, 0, 0, width32, length32) != 0) return false;
    // From here on a raster exists, so each failure has to drop it before returning.
    const auto fail = [] {
        Raster().reset();
        return false;
    };
    if (!session.SetScanSpeed(2)) {
        ShowLastScannerError();
        return fail();
    }
    // Works on a copy, so the stored setting keeps the user's choice when the model calls for
    // another value.
    int condition = settings.PaperHandling;
    if (condition == 2 && settings.Model < 3) condition = 3;
    if (condition == 2 && settings.Model > 17) condition = 1;
    if (!session.SetPaperEndCondition(condition)) {
        ShowLastScannerError();
        return fail();
    }
    // A threshold is sent only for mono scans, and only in threshold mode 2 or 3. In other modes
    // the scanner's threshold is not touched.
    if (mode.scanType == 2 && s.ThresholdMode == 2 && !session.SetThreshold(0, 0, 0, settings.Threshold)) {
        ShowLastScannerError();
        return fail();
    }
    if (mode.scanType == 2 && s.ThresholdMode == 3 &&
        !session.SetThreshold(1, settings.Window, settings.Background, 0)) {
        ShowLastScannerError();
        return fail();
    }
    std::uint8_t loaded = 0, ready = 0;
    if (!session.CheckMediaLoaded(&loaded, &ready)) {
        ShowLastScannerError();
        return fail();
    }
    if (!loaded || !ready) {
        ShowSmartLfError(NoMediaInScanner);
        return fail();
    }
    // Cannot be 0 here, because PrepareScanRaster has refused widths below 1. The divisions below
    // depend on that.
    const std::int64_t lineBytes = mode.bits == 1 ? (width + 7) / 8 : std::int64_t(mode.bits / 8) * width;
    RowBytes = int(lineBytes);
    std::int64_t block = kBlockBytes;
    // For 10000 pixels, grey lines of 10000 bytes hit the 96-line limit and give 960000 bytes.
    // Colour lines of 30000 bytes hit the byte limit first: 69 lines, or 2070000 bytes.
    if (block / lineBytes > kBlockLines) block = kBlockLines * lineBytes;
    std::int64_t readSize = std::max(block / lineBytes, std::int64_t(1)) * lineBytes;
    readSize = std::min(readSize, length * lineBytes);
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(size_t(readSize));
    } catch (const std::bad_alloc&) {
        ShowSmartLfError(ScanOutOfMemory);
        return fail();
    }
    if (!session.StartScan()) {
        ShowLastScannerError();
        return fail();
    }
    SetStatus("Scanning to Morvanta");
    DelayMilliseconds(400);
    s.ExpectedRows = length32;
    ReadPage(session, buffer, readSize, lineBytes);
    buffer = {};
    // A scan that cannot be stopped properly is discarded, even if all its rows have arrived.
    if (!session.StopScan()) {
        ShowLastScannerError();
        return fail();
    }
    // A page the scanner ended early keeps what came, white below, and the user is told.
    if (s.StoredRows < length32) ShowSmartLfError(ReadDataIncomplete);
    const ui::WindowDc dc(Shell.MainWindowHandle);
    if (Raster()->Adopt(dc.get(), RowBytes) != 0) {
        ShowSmartLfError(ScanOutOfMemory);
        return fail();
    }
    Raster().reset();
    return true;
}

// The session lives in a global because ScanSmartLfPage and the error display reach it there. It
// is released on each path, and a call that only identifies the scanner also returns 0.
int RunSmartLfScan() {
    CurrentScannerSession = std::make_unique<scanning::ScannerSession>();
    const SmartLfSettingsRecord& settings = ApplicationDefaults.SmartLfSettings;
    if (settings.Connection == 1)
        (void)CurrentScannerSession->SetScannerConnection(settings.IpAddress.c_str(), settings.CommandPort.c_str(),
                                                          settings.DataPort.c_str());
    if (!CurrentScannerSession->OpenScannerSession()) {
        ShowSmartLfError(ScannerNotFound);
        CurrentScannerSession.reset();
        return -1;
    }
    const bool ok = ScanSmartLfPage();
    CurrentScannerSession.reset();
    Raster().reset();
    return ok ? 0 : -1;
}

int StartSmartLfScan() { return RunSmartLfScan(); }

// With RowBytes at 0, CopyScanLines does nothing until the next scan sets it.
void ResetSmartLfScanState() {
    SmartLfScan = SmartLfScanState{};
    Raster().reset();
    RowBytes = 0;
    scanning::ResetScannerSessionState();
}
