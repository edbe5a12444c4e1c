// Snapping where lines meet: duplicated segments dropped, short links between two junctions
// collapsed so that crossing lines pass through one node, and chamfered corners made sharp.
#pragma once

// Exactly one of passThroLength and cornerLength must be non-zero (else nothing happens); a
// non-zero cornerLength selects corner mode. relaxed 1 accepts a junction on one side only.
// Works on the segment table in the order of the last raster-order sort, which it does not
// update. A partner end missing from that order is reported once per call.
void SnapPassThrosOrCorners(int passThroLength, int cornerLength, int relaxed);

// Whether two segments leaving their ends in directions (ax, ay) and (bx, by) run alongside each
// other (their directions differ by less than 20 degrees): such a link is no crossing.
bool RunAlongside(double ax, double ay, double bx, double by);
// Whether the turn from direction (ax, ay) to (bx, by) makes a corner of 90 degrees within
// `tolerance` degrees.
bool TurnsSquare(double ax, double ay, double bx, double by, double tolerance);
