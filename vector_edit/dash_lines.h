// Dash line identification over a finished drawing: runs of short separate LINE or POLYLINE
// records in line with each other (as PDF pages and unoptimised drawings deliver dashed lines)
// become one DASH LINE, DASH-DOT LINE or DOT LINE record spanning the run; the other records of
// the run are deleted and every short record that belongs to no run stays as it was.
#pragma once

#include "platform/gdi/gdi_types.h"

// The most end points one batch holds; a drawing with more candidates runs in several batches.
inline constexpr int kDashBatchPoints = 7996;

// Uses VectorEdit.DashLimit, DashGapLimit, DotLimit and DiscernDotLines. The number of batches
// run: 0 without an open drawing or a candidate. hdc serves the status and progress bars.
int IdentifyDashLines(platform::gdi::DcHandle hdc);
