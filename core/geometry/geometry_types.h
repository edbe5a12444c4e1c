// Basic geometric value types and constants shared by every subsystem: points, cubic curves,
// pixel rounding, angle conversion and the result codes of the intersection tests.
#pragma once

#include <cmath>

// A 2-D point or vector in raster pixels: x to the right, y downwards.
struct PointD {
    double x = 0.0;
    double y = 0.0;
};

// One cubic Bezier curve: p[0] start, p[1] first inner control point, p[2] second inner control
// point, p[3] end.
struct BezierD {
    PointD p[4];
};

// The program's pi carries thirteen decimals, not the full double value; stored drawings and
// reference outputs depend on this exact product, so both factors are kept as they are.
inline constexpr double kProgramPi = 3.1415926535897;
inline constexpr double DegreesToRadians = kProgramPi / 180.0;
inline constexpr double RadiansToDegrees = 180.0 / kProgramPi;

// Halves go away from zero; this is the one rule by which a real coordinate becomes a pixel.
// std::round gives exactly that without the error of floor(x + 0.5), which rounds
// 0.49999999999999994 and odd integers above 2^52 up by one.
[[nodiscard]] inline double RoundHalfAway(double x) {
    return std::round(x);
}

// Result of the line/entity intersection and snapping functions.
enum IntersectionCode : int {
    kIntersectionInfiniteLines = -1, // crossing of the two infinite lines, untested
    kIntersectionNone = 0,           // no result; outputs hold nothing meaningful
    kIntersectionTouch = 1,          // the line touches the circle
    kIntersectionNearest = 2,        // the line misses; nearest point of the entity to A
    kIntersectionCross = 3,          // the line crosses the entity
    kIntersectionSnappedToEnd = 4,   // the point was moved onto a segment end
};
