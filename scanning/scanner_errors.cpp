// The texts of the scanner error codes.
#include "scanning/scanner_errors.h"

// Takes a plain int, so a code outside ScannerErrorCode is legal input and falls through to null.
// The returned pointers refer to string literals: they stay valid for the whole run and must not
// be freed. The minimums of 600 and 512 pixels quoted in two texts repeat the bounds tested in
// ScannerSession::CheckWindow, so change them together.
const char* ScannerErrorMessage(int code) {
    switch (code) {
    case ScannerNotFound: return "Scanner Not Found";
    case WiaManagerFailed: return "WIA manager Failed to Open";
    case CreateDeviceFailed: return "Create Device Failed";
    case DeviceInfoFailed: return "Device Info Failed";
    case ExtrasInterfaceFailed: return "Extras Interface Failed";
    case SetWindowFailed: return "SetWindow Failed";
    case ScanLengthTooShort: return "Scan Length too Short(min 600 pixels)";
    case ScanWidthTooWide: return "Scan Width too wide";
    case ResolutionTooHigh: return "Resolution too high";
    case ResolutionTooSmall: return "Resolution too small";
    case ScanSpeedFailed: return "Fractional Speed Failed";
    case GammaSettingsFailed: return "Gamma Settings Failed";
    case SetBrightnessFailed: return "Set Brightness Command Failed";
    case SetThresholdFailed: return "Set Threshold failed";
    case StartScanFailed: return "Start Scan Failed";
    case StopScanFailed: return "Stop Scan Failed";
    case ReadDataIncomplete: return "Read Data Incomplete";
    case ReadDataFailed: return "Read Data Failed";
    case GetScannerStatusFailed: return "Get Scanner Status Failed";
    case SetPaperEndFailed: return "Set Paper End Condition Failed";
    case GetPaperSizeFailed: return "Get Paper Size Failed";
    case ScanWidthTooShort: return "Scan Width too Short(min 512 pixels)";
    case GetScannerInfoFailed: return "Get Scanner Info Failed";
    case ScanOutOfMemory: return "Out of memory";
    case NoScanner: return "No Scanner";
    case NoMediaInScanner: return "No Media in Scanner";
    // Null is an ordinary result, for 0 or 10024 for example; callers must test it before using
    // the text.
    default: return nullptr;
    }
}
