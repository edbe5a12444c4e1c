// The ink's own boundaries, traced along the pixels' edges, and their curves fitted within a
// tolerance: what an Outline contour is checked against, and what replaces it where it strays.
#pragma once

#include "core/geometry/geometry_types.h"

#include <functional>
#include <vector>

struct PixelBoundary {
    // Pixel corners in order round the boundary (ink on the right going round, y down); closed.
    std::vector<PointD> corners;
    int left = 0, top = 0, right = 0, bottom = 0; // the corners' box
};

// Every boundary between ink and paper inside [left, right] x [top, bottom] (pixels), outsides
// and holes alike; ink that touches at a corner only is one shape.
std::vector<PixelBoundary> TracePixelBoundaries(const std::function<bool(int, int)>& ink, int left, int top,
                                                int right, int bottom);

// The midpoints of a boundary's sides: the staircase's own middle line, within about a third of
// a pixel of the edge that was scanned.
std::vector<PointD> BoundaryMidpoints(const PixelBoundary& b);

struct CubicPiece {
    PointD p[4];
};

// The boundary as closed cubic pieces (a straight side as a piece with its controls on it), each
// within `tolerance` pixels of the midpoints it stands for; sharp corners stay where the pixels
// put them.
std::vector<CubicPiece> FitPixelBoundary(const PixelBoundary& b, double tolerance);
