// The Polyline Options record.
#include "vectorize/polylines/state.h"

PolylineOptionsState PolylineOptions;

void ResetPolylinesState() {
    PolylineOptions = {};
}
