// The HPGL reader: an HPGL plot file read into the open drawing in two passes with one parser, a
// measuring pass for the extents and an output pass for the LINE, CIRCLE and ARC records and the
// labels; its import settings and the page values of the last read.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstddef>
#include <cstdint>

// The import options (File > Vector > HPGL Import Options and the HPGLMIRROR... keywords).
struct HpglImportSettingsState {
    double HpglScale = 1.0; // raster pixels per plotter unit (1016 per inch)
    int32_t HpglMirrorVertical = 1;
    int32_t HpglMirrorHorizontal = 0;
};
extern HpglImportSettingsState HpglImport;

// The page values of the last read.
struct HpglPageState {
    // Largest x, largest y, smallest x, smallest y in plotter units.
    int32_t HpglExtents[4] = {-2147483647, -2147483647, 2147483647, 2147483647};
    int32_t HpglPageOffsetX = 0, HpglPageOffsetY = 0;
    int32_t HpglPageWidth = 0, HpglPageHeight = 0;
    int32_t HpglClampWidth = 0, HpglClampHeight = 0;
};
extern HpglPageState HpglPage;

void ResetHpglState();

// Reads the file named by VectorFile.VectorFileName into the open drawing. 0 on success; 1 when the
// file cannot be read, has nothing drawn or does not fit the frame; kHpglReadReported after the
// reader's own message (the drawing needs more records or texts than the stores hold, or the work
// file refused a write); -3 when the text store cannot be written. Nothing is added on a failure.
inline constexpr int kHpglReadReported = -2;
[[nodiscard]] int ReadHpglFile(platform::gdi::DcHandle hdc);

// The most vector records one read may add (10 million); tests lower it. 0 restores the default.
void SetHpglRecordLimit(size_t limit);
