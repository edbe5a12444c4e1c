// The region whose segments the optimiser writes: a point, rounded to its pixel, lies at least two
// pixels inside the view's top-left edges and inside its bottom-right ones. Every pass that writes
// entities itself keeps to it, as the write-out of the surviving segments does.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"

inline bool InWrittenRegion(double x, double y) {
    const auto& v = PixelAccess.ViewRect;
    const double px = RoundHalfAway(x), py = RoundHalfAway(y);
    return px >= v.left + 2 && px < v.right && py >= v.top + 2 && py < v.bottom;
}
