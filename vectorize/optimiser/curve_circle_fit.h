// The least-squares circle through the points of a chain or of a stroke.
#pragma once

#include "core/geometry/geometry_types.h"

#include <vector>

namespace curves {

// The circle (cx, cy, r) through points, at least three: the algebraic fit about their mean, then
// a few Gauss-Newton steps on the distances themselves (the algebraic fit draws short arcs too
// tight). False when the points fix no circle or a point lies on a step's centre.
bool FitCircle(const std::vector<PointD>& points, double* cx, double* cy, double* r);

} // namespace curves
