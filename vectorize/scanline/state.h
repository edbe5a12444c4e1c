// The two options of ScanLine tracking. Neither is kept in a settings file: every start of the
// program begins with one line per row, drawn as solids.
#pragma once

struct ScanLineOptionsState {
    // Vertical distance between the lines of one row: 1 / "Vector Lines per ScanLine".
    float ScanLineSpacing = 1.0f;
    // 1: runs become filled rectangles instead of lines.
    int ScanLinesAsSolids = 1;
};
extern ScanLineOptionsState ScanLineOptions;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetScanLineState();
