// Fitting of cubic Bezier curves to point chains and to the tracked path's steps.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/geometry/path_steps.h"

inline constexpr int MaxFitPoints = 2000;
// The longest run of steps fitted at once.
inline constexpr int MaxFitRunSteps = 1996;

// What the fitter reads and writes outside the geometry state: the tracker's step table, the
// vector work file (when Geometry.BezierOutputToFile is 1) and the joint-pass switches.
struct FitContext {
    PathStepTableRef pathSteps;
    const VectorFileSink* sink = nullptr;
    JoinOptions joins;
    // Every curve stays within the tolerance of the steps it replaces, not only of their points:
    // a range whose curve strays between its points is split, the handles of a single step are
    // shortened until its curve keeps to the step, and a joint is smoothed only where both of
    // its curves still keep to their steps afterwards (so a corner stays a corner).
    bool holdTolerance = false;
};

// The squared distance from q to the steps (the polyline) p[first..last].
[[nodiscard]] double SquaredDistanceToSteps(const PointD* p, int first, int last, PointD q);
// Whether the curve and the steps p[first..last] lie within the tolerance (squared pixels) of
// each other: every sampled point of the curve near the steps and every step point near the curve.
[[nodiscard]] bool CurveKeepsToSteps(const BezierD& curve, const PointD* p, int first, int last,
                                     double tolerance);

// Fits count points (2 to 2000) and delivers the curves in order through StoreFittedBezier.
// 0, or -1 when count is out of range or a curve could not be delivered (the fit then stops).
[[nodiscard]] int FitBezierCurve(const PointD* points, int count, double tolerance,
                                 const VectorFileSink* sink);

// Fits the chain of the step table; 0 when BezCurveFitted holds a curve afterwards, else -1
// (also when a table overflowed or, with corner splitting, the step table has no room for
// the copy of the last step).
[[nodiscard]] int FitBeziersToPathSteps(double tolerance, int splitAtCorners, int joinsAtEnd,
                                        const FitContext& context);
