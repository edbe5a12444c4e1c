// The whole geometry library in one include.
#pragma once

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/curve_joins.h"
#include "core/geometry/geometry_types.h"
#include "core/geometry/intersections.h"
#include "core/geometry/path_steps.h"
#include "core/geometry/point_sort.h"
#include "core/geometry/primitives.h"
#include "core/geometry/spline.h"
#include "core/geometry/state.h"
#include "core/geometry/triangulation.h"
