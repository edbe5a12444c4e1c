// The geometry library's own global records: the fitted-curve table with its output switches,
// and the key and order arrays of the shared sort.
#pragma once

#include "core/geometry/geometry_types.h"

inline constexpr int BezCurveFittedCapacity = 1000;

struct GeometryState {
    BezierD BezCurveFitted[BezCurveFittedCapacity];
    int BezCurveFittedCount = 0;
    // 1: each fitted curve goes straight into the vector work file instead of the table.
    int BezierOutputToFile = 1;
    // 1: the fitter smooths the joints of its curves.
    int SmoothFittedJoins = 1;
};
extern GeometryState Geometry;

// Keys and order entries are used from index 1.
inline constexpr int SortKeyCapacity = 32005;
inline constexpr int SortIndexCapacity = 32007;

struct PointSortState {
    double SortKeyArray[SortKeyCapacity + 1] = {};
    int SortIndexArray[SortIndexCapacity + 1] = {};
};
extern PointSortState PointSort;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetGeometryState();
