// Arcs and circles over the work file: chains of LINE records that a run wrote and that follow one
// circle become one ARC, and a chain that closes becomes one CIRCLE. It catches the curves the
// segment optimiser could not see whole, because they were tracked as several paths or fell into
// different batches.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Most arcs and circles one pass may find. A pass that would find more writes nothing at all.
inline constexpr int kWorkFileArcCapacity = 4000;
// Share of an arc's samples that must lie on ink, in percent.
inline constexpr int kArcInkPercent = 60;

// Results of IdentifyArcsAndCircles below 0.
enum WorkFileArcsResult : int {
    kWorkFileArcsFull = -1,        // more than kWorkFileArcCapacity found; the records are as they were
    kWorkFileArcsWriteFailed = -2, // the work file could not be written; the records are as they were
};

// Replaces the chains among the records firstRecord .. endRecord - 1 (indexes of the work file) by
// ARC and CIRCLE entities, reading the ink of the working raster in the colour ActiveColorIndex
// names. The replaced LINE records are deleted (type negated); the new entities are appended at the
// end of the file with plain appends, so the undo of the run that wrote the lines removes them too.
// Arcs are made only when "Arc" is on and circles only when "Circle" is on; nothing is done with
// the ScanLine type. The number of entities written, or a WorkFileArcsResult.
int IdentifyArcsAndCircles(platform::gdi::DcHandle hdc, int64_t firstRecord, int64_t endRecord);

// Walks the arc of the circle (cx, cy, r) from (x1, y1) to (x2, y2), counter-clockwise as displayed
// (the sense of an ARC record; equal ends walk the whole circle), one sample per pixel of arc length
// at most. Mode 1: a sample counts as on ink when a pixel within tolerance of it is ink in
// RasterBits. The samples on ink in the upper 16 bits, all samples in the lower 16 bits; 0 for any
// other mode, a radius that is not positive, or no raster.
[[nodiscard]] uint32_t TraceArcPixels(double cx, double cy, double r, double x1, double y1, double x2,
                                      double y2, int mode, double tolerance);
