// The records of the SmartLF and HP Designjet scans, put back together.
#pragma once

// The SmartLF scan record, the scanner session and its channel limits, the HP scan record and its
// timing.
void ResetLargeFormatScanState();
