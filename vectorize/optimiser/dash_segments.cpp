// The dash and dash-dot rows' pass. A row grows from a short free segment down the sorted order,
// taking each next dash that lies within a gap of the row's end and keeps its direction, and dots
// on the way; the row's far ends are laid out as path steps and reduced like a tracked path, and
// the reduced pieces replace the row. The finder's stages lie in the dash_*.cpp files beside this.
#include "vectorize/optimiser/dash_segments.h"

#include "core/settings/state.h"
#include "vectorize/optimiser/dash_finder.h"

void IdentifyDashSegments(int kind) {
    if (VectorizationSettings.IdentifyDashLine == 0 || VectorizationSettings.MaxDashLength == 0) return;
    dash_rows::DashFinder(kind).Run();
}
