// Definitions of the geometry library's global records.
#include "core/geometry/state.h"

GeometryState Geometry;
PointSortState PointSort;

void ResetGeometryState() {
    Geometry = {};
    PointSort = {};
}
