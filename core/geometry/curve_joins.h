// The squaring and smoothing passes over the joints of consecutive fitted curves.
#pragma once

#include "core/geometry/path_steps.h"

#include <functional>

// Whether curve `index` of BezCurveFitted may take the given shape.
using CurveCheck = std::function<bool(int index, const BezierD& shape)>;

// Both work in place on Geometry.BezCurveFitted[first, last) and do nothing when the curves go
// to the vector work file.
void SquareBezierJoins(int first, int last);
// With `keep`, a joint (or an open end's handle) is smoothed only where every curve it changes
// passes the check in its new shape; elsewhere the curves stay as they are.
void SmoothBezierJoins(int first, int last, const JoinOptions& options, const CurveCheck* keep = nullptr);
