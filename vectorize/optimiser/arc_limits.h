// The radius limits every arc pass shares, so that the optimiser's arcs and the arcs found over
// the work file agree on what counts as an arc.
#pragma once

#include "core/settings/state.h"

// Largest radius an arc may have: a very large radius means the points are in fact on a line, and
// architectural sheets never hold arcs that wide.
inline double LargestArcRadius() {
    return VectorizationType.Architectural != 0 ? 10000.0 : 100000.0;
}

// The smallest radius an arc may have: the "Arc" "min radius (pixels)" setting.
inline double SmallestArcRadius() {
    return static_cast<double>(VectorizationSettings.ArcMinRadius);
}

// A trial circle that may carry an arc run on: at least the smallest radius, below the largest.
inline bool IsArcRadiusAllowed(double radius) {
    return radius >= SmallestArcRadius() && radius < LargestArcRadius();
}

// A circle that may be written as an arc: above the smallest radius, so that a run whose last
// circle sits exactly on the limit is not written; below the largest.
inline bool IsArcRadiusWritable(double radius) {
    return radius > SmallestArcRadius() && radius < LargestArcRadius();
}
