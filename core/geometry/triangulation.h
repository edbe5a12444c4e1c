// Triangulation of a polygon with holes, for writers that can only fill triangles.
#pragma once

#include <cstdint>

// The most vertices (over all contours) one polygon may have: one segment per vertex.
inline constexpr int MaxTriangulationVertices = 16000;

// The number of triangles a polygon of `vertices` vertices in `contours` contours gives, which
// is the room the triangles array needs.
inline constexpr int TriangleCountFor(int vertices, int contours) {
    return vertices + 2 * (contours - 1) - 2;
}

// The seed of the segment insertion order when the caller names none, so that an export made
// twice gives the same triangles.
inline constexpr std::uint32_t DefaultTriangulationSeed = 0x5EED1D5Eu;

struct TriangulationOptions {
    std::uint32_t seed = DefaultTriangulationSeed;
    // Table capacities; the defaults are the working ones, smaller values let a test fill a table.
    int segmentCapacity = MaxTriangulationVertices;
    int trapezoidCapacity = 64000;
    int queryNodeCapacity = 128000;
    int chainCapacity = 64000;
    int monotoneCapacity = 16000;
};

// Triangulates the polygon and returns the number of triangles written. x and y hold all vertices,
// numbered from 1, contour after contour; the first contour is the outer boundary, every further
// one a hole; each contour lists its vertices once. Triangles are three vertex numbers, stored from
// index 0, each running as the outer boundary does; the array needs room for TriangleCountFor
// triangles. The segments are inserted in an order drawn from the seed, so the same polygon and
// seed always give the same triangles. 0 when the input is unusable (fewer than three vertices in
// the outer contour, more than MaxTriangulationVertices in all, no area) or a table filled up.
[[nodiscard]] int TriangulatePolygon(int contours, const int* pointsPerContour, const double* x,
                                     const double* y, int (*triangles)[3]);
[[nodiscard]] int TriangulatePolygon(int contours, const int* pointsPerContour, const double* x,
                                     const double* y, int (*triangles)[3],
                                     const TriangulationOptions& options);
