// Rational B-spline evaluation and the conversion of splines into polylines or Beziers.
#pragma once

#include "core/geometry/bezier_fit.h"
#include "core/geometry/geometry_types.h"
#include "core/geometry/path_steps.h"

inline constexpr int MaxSplineControlPoints = 2000;
inline constexpr int MaxSplineKnots = 2010;
inline constexpr int MaxSplineOutputPoints = 2000;

struct SplinePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// One rational B-spline being converted; every array is used from index 1.
struct SplineRecord {
    int order = 0;      // degree + 1
    int pointCount = 0; // control points
    int knotCount = 0;  // order + pointCount, set by the tessellation
    int outputCount = 0;
    SplinePoint controlPoints[MaxSplineControlPoints + 1];
    double weights[MaxSplineControlPoints + 1] = {};
    double knots[MaxSplineKnots + 1] = {};
    SplinePoint outputPoints[MaxSplineOutputPoints + 1];
};

// True when the counts fit the record's arrays and the evaluation is defined for them.
[[nodiscard]] bool IsSplineRecordUsable(const SplineRecord* spline);

// Fills outputPoints[1..outputCount]; 0, or -1 for an unusable record (nothing changed).
[[nodiscard]] int TessellateSpline(SplineRecord* spline);

// Where the converted entities go.
struct SplineOutput {
    VectorFileSink sink;
    PathStepTableRef pathSteps;
    JoinOptions joins;
};
// mode 1 one POLYLINE, mode 2 Beziers (BEZIER entities for vectorType 6, else left in
// BezCurveFitted); 0, or -1 for an unusable record or mode.
[[nodiscard]] int ConvertSplineToVectors(SplineRecord* spline, int splitAtTurns, int mode, int vectorType,
                                         const SplineOutput& output);
