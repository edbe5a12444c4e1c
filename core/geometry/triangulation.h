// Triangulation of a polygon with holes, for writers that can only fill triangles.
#pragma once

// The most vertices (over all contours) one polygon may have.
inline constexpr int MaxTriangulationVertices = 16000;

// The number of triangles a polygon of `vertices` vertices in `contours` contours gives, which
// is the room the triangles array needs.
inline constexpr int TriangleCountFor(int vertices, int contours) {
    return vertices + 2 * (contours - 1) - 2;
}

// Triangulates the polygon and returns the number of triangles written. x and y hold all vertices,
// numbered from 1, contour after contour; the first contour is the outer boundary, every further
// one a hole; each contour lists its vertices once. Triangles are three vertex numbers, stored from
// index 0, each running as the outer boundary does. The result depends only on the input, so the
// same polygon always gives the same triangles. 0 when the input is unusable (fewer than three
// vertices in a contour, more than MaxTriangulationVertices in all).
[[nodiscard]] int TriangulatePolygon(int contours, const int* pointsPerContour, const double* x,
                                     const double* y, int (*triangles)[3]);
