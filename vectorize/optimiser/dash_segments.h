// Dashed and dash-dotted lines: rows of short aligned segments in the segment table become the
// few straight pieces that path reduction makes of each row, typed DASH LINE or DASH-DOT LINE.
#pragma once

// Rows start from segments of the given kind and run down the order of the last raster-order
// sort. Uses the path step table and the path-end moves as scratch (the optimiser gives them back
// to the tracker afterwards). Nothing happens with the Dash Line setting or MaxDashLength 0.
void IdentifyDashSegments(int kind);
