// Resets the records of the large-format scans.
#include "scanning/large_format_scan.h"

#include "scanning/hp_scan.h"
#include "scanning/scanner_dialogs.h"
#include "scanning/smartlf_scan.h"

void ResetLargeFormatScanState() {
    ResetSmartLfScanState();
    ResetHpScanState();
    SetScannerHelpHandler({});
}
