// The squaring and smoothing passes over the joints of consecutive fitted curves.
#pragma once

#include "core/geometry/path_steps.h"

// Both work in place on Geometry.BezCurveFitted[first, last) and do nothing when the curves go
// to the vector work file.
void SquareBezierJoins(int first, int last);
void SmoothBezierJoins(int first, int last, const JoinOptions& options);
