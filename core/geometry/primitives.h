// Stateless geometry primitives: vector arithmetic, distance, rotation, circles through three
// points, points on arcs and polygon area and centroid.
#pragma once

#include "core/geometry/geometry_types.h"

[[nodiscard]] int GetRealSign(double x);

double GetVectorLength(const PointD* v);
double GetVectorLengthSquared(const PointD* v);
PointD* NormalizeVector(PointD* v);
PointD* ScaleVectorToLength(PointD* v, double length);
PointD* NegateVector(PointD* v);
double GetDotProduct(const PointD* a, const PointD* b);
[[nodiscard]] PointD AddPoints(PointD a, PointD b);
[[nodiscard]] PointD SubtractPoints(PointD a, PointD b);
[[nodiscard]] PointD ScalePoint(PointD v, double s);

double GetPointDistance(const PointD* a, const PointD* b);
void InterpolatePoints(const PointD* a, const PointD* b, double t, PointD* out);
// A positive angle turns counter-clockwise as displayed (y downwards).
void RotatePointAbout(double cx, double cy, double* x, double* y, double degrees);

// Direction from (x1, y1) to (x2, y2) in degrees, in [0, 360).
double GetDirectionDegrees(double x1, double y1, double x2, double y2);

// 0, or -1 when the points are collinear or two of them coincide (centre and radius then 0).
[[nodiscard]] int CircleFromThreePoints(double x1, double y1, double x2, double y2, double x3, double y3,
                                        double* cx, double* cy, double* radius, int* direction);
// t = 0 is the end's angle, t = 1 the start's; -1 when r is 0.
[[nodiscard]] int GetArcPointAt(double cx, double cy, double r, double x1, double y1, double x2, double y2,
                                double* outX, double* outY, double t);

// The signed area and centroid of a polygon of count interleaved x, y points: 1 when count < 3,
// 2 when the area is 0 (centroid untouched), else 0.
[[nodiscard]] int GetPointListAreaCentroid(const double* xy, int count, double* cx, double* cy, double* area);
