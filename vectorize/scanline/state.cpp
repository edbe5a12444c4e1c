/*
 * Holds the single options object that tracking and its dialog share, and resets it to its member
 * defaults.
 */
#include "vectorize/scanline/state.h"

ScanLineOptionsState ScanLineOptions;

void ResetScanLineState() {
    ScanLineOptions = {};
}
