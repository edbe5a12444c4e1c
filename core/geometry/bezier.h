// Cubic Bezier evaluation, chords, shape tests and delivery of fitted curves.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/geometry/path_steps.h"

// The largest control-point count the weighted evaluation accepts.
inline constexpr int MaxBezierControlPoints = 32;

// weighted[i] = C(count - 1, i) * points[i]; count outside 1..MaxBezierControlPoints does nothing.
void WeightBezierControlPoints(int count, const PointD* points, PointD* weighted);
// The Bernstein sum at t of weights from WeightBezierControlPoints.
void EvaluateWeightedBezier(int count, const PointD* weighted, PointD* out, double t);

// What the chords of DrawBezierChords go to: the path step table (mode 3) or the raster
// editor's pixel walker (every other mode).
struct ChordTargets {
    PathStepTableRef pathSteps;
    TraceLinePixelsFn traceLinePixels;
};

// Cuts the curve into steps chords and hands each to the target of the mode; returns the hit
// sum << 16 | the low 16 bits of the pixel sum. Mode 3 straightens a nearly straight curve in place.
int DrawBezierChords(BezierD* curve, int mode, double tolerance, int steps, const ChordTargets& targets);
// The steps + 1 chord points of the collect mode (with its straightening of *curve) into points.
void CollectBezierChordPoints(BezierD* curve, int steps, PointD* points);

[[nodiscard]] int IsBezierStraight(const BezierD* curve, double tolerance);
[[nodiscard]] int IsBezierVertical(const BezierD* curve);
[[nodiscard]] int IsBezierHorizontal(const BezierD* curve);

// Delivers one fitted curve to the vector work file (BezierOutputToFile 1, through sink) or to
// BezCurveFitted; 0, or -1 when the table was full (it is then emptied) or no sink was given.
[[nodiscard]] int StoreFittedBezier(const BezierD* curve, const VectorFileSink* sink);
