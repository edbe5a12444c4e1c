// What kind of figure a traced outline is: a circle by its radius, the other figures by the area
// and perimeter of ideal figures built on the outline's box.
#pragma once

#include <cstdint>

// Shape codes written into a tagged string's colour.
enum KestrelShapeCode : int {
    kShapeCircle = 0,
    kShapeRectangle = 1,
    kShapeCircularRectangle = 2,
    kShapeHalfCircularRectangle = 3,
    kShapeDogLeg = 4,
    kShapeDogLegRectangle = 5,
    kShapeHalfDogLegRectangle = 6,
    kShapeSlantRectangle = 7,
    kShapeHalfSlantRectangle = 8,
    kShapeEllipse = 9,
    kShapeUnknown = 10,
    kShapeEmptySpace = 11,
    kShapeNone = -1,
};

// The label shown for a shape code ("" for none).
[[nodiscard]] const char* KestrelShapeLabel(int code);

// The tip angles of the models in radians, from KestrelSettings.
struct KestrelModelAngles {
    double delta = 0; // dog leg
    double beta = 0;  // dog leg rectangles
    double gamma = 0; // slant rectangles
};
[[nodiscard]] KestrelModelAngles ComputeKestrelModelAngles();

struct OutlineClass {
    int code = kShapeNone;
    double minX = 0, minY = 0, maxX = 0, maxY = 0; // the outline's box
};

// Classifies ShapeTags.OutlinePoints (OutlineCount points and the closing copy) by the switches of
// KestrelSettings. A circle appends its CIRCLE record, kept only when Circles and DisplayShape are
// both on; with DisplayShape the class's label is added as a text string at the box's bottom left.
[[nodiscard]] OutlineClass ClassifyTracedOutline(const KestrelModelAngles& angles);

// The circle test of the shape tags: the points' box nearly square and every point within
// tolerance of the mean radius about its centre, m = 1 - tolerance / 100 of the radius. An
// accepted circle is appended as a CIRCLE (filled 0) or CIRCLE-SOLID (filled 1) record; 1 then, else 0.
[[nodiscard]] int IdentifyCircleFromPoints(int filled, int32_t count, const double* points, double tolerance);
