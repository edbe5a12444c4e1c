// Moving the Outline road's outlines from the centres of the boundary pixels onto the ink's edge.
#pragma once

#include "core/geometry/geometry_types.h"

#include <cstdint>

// How far the ink's edge lies beyond the centre of a boundary pixel, measured along the unit
// normal n of the edge: half a pixel across the axis nearest the normal, so half a pixel for an
// orthogonal edge and a little over a third for a diagonal one. Used where the ink cannot be
// measured.
[[nodiscard]] double InkEdgeDistance(PointD n);

// The records [first, end) of the work file that the Outline road wrote for one colour, read
// against the ink of the raster as it was before the run (the pixels are back in the raster).
// Every chain of Béziers and lines with ink behind it and paper ahead is moved onto the ink's
// edge: each piece by the edge measured along its normals (a straight-line fit from its start to
// its end, so a side the tracking left tilted is set straight on the edge), each joint to where
// its two moved pieces meet (at most two pixels away); straight pieces stay straight and every
// tangent keeps its direction. A circle's radius is set to the edge measured around it (a disc
// grows, a hole shrinks). Chains with no clear ink side (strokes the road widened to trace them)
// stay where they are. The records are read once and written back together: the number of
// entities moved, or -1 when they could not be written back (the work file is then as it was).
int MoveOutlinesOntoInkEdge(int64_t first, int64_t end);
