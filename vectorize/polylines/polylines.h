// Make Polylines joins touching records of one line kind into POLYLINE chains; Un-Make Polylines
// turns polyline segments back into single lines.
#pragma once

#include "platform/gdi/gdi_types.h"

// Most end points one call collects (two per record).
inline constexpr int kPolylineEndPointCapacity = 35998;

// Joins the live records of the run range; 1, or 0 when the collection stopped at the end-point
// capacity and another call can go on with the records still left.
int MakePolylines(platform::gdi::DcHandle dc);
// Splits every polyline (or, with a selection, every selected one) back into lines.
void UnmakePolylines(platform::gdi::DcHandle dc);
