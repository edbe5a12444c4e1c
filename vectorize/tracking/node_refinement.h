// Node position refinement: fitting lines to the branches at a node of the thinned raster and
// recording a move of the node to where they meet.
#pragma once

#include "core/geometry/geometry_types.h"

class PixelTestTable;

// 0, or -1 when the node has no ink neighbour in the work copy, with the ink answers of the
// tracking run that adds the node. NeighbourFlags are kept.
int RefineNodePosition(int x, int y, const PixelTestTable& test);

// Least-squares line y = intercept + slope x through points first..last, with the axis markers
// (slope +-5.5 vertical, +-0.001 horizontal).
void FitLeastSquaresLine(int first, int last, const PointD* points, double* intercept, double* slope);
