// One SmartLF scan with the values of the scan settings: the session is opened, the scanner
// identified, the window worked out in pixels, the scanner configured and the page read in blocks
// into a raster of its own, which becomes the working raster when the scan has ended.
#pragma once

#include "platform/ui/ui_types.h"

#include <cstdint>

class DecodedRaster;

// The scan's values beyond those "Defaults.ini" keeps (ApplicationDefaults.SmartLfSettings holds
// the model code, sizes, resolution, threshold values, scan type and the rest).
struct SmartLfScanState {
    int ScannerInfo1 = 0;
    int ScannerInfo2 = 0;
    int ThresholdMode = 0; // 0 none, 2 simple, 3 adaptive: a threshold the scanner applies
    int ColourMode = 1;    // what the scanner is asked for
    int LastError = 0;     // the last scanner error code shown
    // The dialog's progress bar and status text while it is open (null: nothing to show on).
    platform::ui::WindowHandle FeedbackDialog;
    int ProgressItem = 0;
    int ProgressPosition = 0;
    int StatusItem = 0;
    int StoredRows = 0; // rows of the current scan already in its raster
    int ExpectedRows = 0;
    double LeftOffset = 0.0; // inches; not applied by the scan
    double TopOffset = 0.0;
};
extern SmartLfScanState SmartLfScan;

// 0 after a successful scan, -1 otherwise (every failure has been shown).
int StartSmartLfScan();
int RunSmartLfScan();
// The page of the open session; true on success.
bool ScanSmartLfPage();
// Shows the code's message ("SmartLF Error Message") and keeps the code as the last error.
void ShowSmartLfError(int code);
// Makes the scan's raster: a white image of that size and depth. 0, or -1 after its message.
int PrepareScanRaster(int resolution, int bits, int x, int y, int width, int height);
// Stores the whole scan lines of the buffer in the scan's raster, below those stored already.
void CopyScanLines(const std::uint8_t* buffer, std::int64_t byteCount);
// The raster being scanned (null outside a scan), for the tests and the copy above.
DecodedRaster* ScanRaster();

// Puts the record above back and drops a raster left by a scan.
void ResetSmartLfScanState();
