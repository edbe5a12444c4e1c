// The Polyline Options choices: which line kind Make Polylines joins.
#pragma once

// The menu keeps exactly one of the three set; whether arcs join lives in ApplicationDefaults.
struct PolylineOptionsState {
    int PolylineIncludeLines = 1;
    int PolylineIncludeDashLines = 0;
    int PolylineIncludeDashDotLines = 0;
};
extern PolylineOptionsState PolylineOptions;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetPolylinesState();
