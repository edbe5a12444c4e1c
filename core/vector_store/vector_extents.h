// Bounding boxes of arcs, Bezier curves and marked entities of the work file, with the empty box.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"

#include <cfloat>
#include <cstdint>

// min x, min y, max x, max y in image pixels. The empty box starts every computation; its maxima
// are 0, so maxima never fall below 0.
struct ExtentsBox {
    double minX = DBL_MAX;
    double minY = DBL_MAX;
    double maxX = 0.0;
    double maxY = 0.0;

    void Widen(double x, double y);
    void Widen(const ExtentsBox& other);
    friend bool operator==(const ExtentsBox&, const ExtentsBox&) = default;
};

// 1 when the box is the empty box or all four values are 0.
[[nodiscard]] int IsEmptyExtents(double minX, double minY, double maxX, double maxY);

// The arc of centre (cx, cy) and radius r from (sx, sy) to (ex, ey); all four end coordinates 0
// is the whole circle.
void GetArcExtents(ExtentsBox* out, platform::gdi::DcHandle dc, double cx, double cy, double r, double sx,
                   double sy, double ex, double ey);
// One cubic curve sampled at samples + 1 points; the inner control points count too while
// VectorViewOptions.ShowBezierControls is 1.
void GetBezierExtents(ExtentsBox* out, platform::gdi::DcHandle dc, const PointD controls[4], int samples);

// The box of the records from firstVector and the text strings from firstText that carry mark and
// whose type (or length) has the sign (0 any); -1 leaves a kind out; firstOnly 1 stops after the
// first matching entity of each kind. Moves the work file's position.
void GetVectorExtents(ExtentsBox* out, platform::gdi::DcHandle dc, int firstVector, int firstText,
                      int16_t mark, int sign, int firstOnly);
