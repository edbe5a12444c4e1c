// The scanner error codes of the SmartLF scan and the texts shown for them.
#pragma once

enum ScannerErrorCode : int {
    ScannerNotFound = 10001,
    WiaManagerFailed = 10002,
    CreateDeviceFailed = 10003,
    DeviceInfoFailed = 10004,
    ExtrasInterfaceFailed = 10005,
    SetWindowFailed = 10006,
    ScanLengthTooShort = 10007,
    ScanWidthTooWide = 10008,
    ResolutionTooHigh = 10009,
    ResolutionTooSmall = 10010,
    ScanSpeedFailed = 10011,
    GammaSettingsFailed = 10012,
    SetBrightnessFailed = 10013,
    SetThresholdFailed = 10014,
    StartScanFailed = 10015,
    StopScanFailed = 10016,
    ReadDataIncomplete = 10017,
    ReadDataFailed = 10018,
    GetScannerStatusFailed = 10019,
    SetPaperEndFailed = 10020,
    GetPaperSizeFailed = 10021,
    ScanWidthTooShort = 10022,
    GetScannerInfoFailed = 10023,
    ScanOutOfMemory = 20000,
    NoScanner = 20001,
    NoMediaInScanner = 20002,
};

// The message of a code; null for a code without one (shown as "Error No: %d\n").
const char* ScannerErrorMessage(int code);
