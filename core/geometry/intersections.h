// Where a line meets a circle, an arc, a segment or a Bezier curve; angles at a vertex; snapping
// of a point to a segment's ends.
#pragma once

#include "core/geometry/geometry_types.h"

// 0 to 180 degrees between the rays V->P1 and V->P2; 0 when a ray has no length.
double GetAngleAtVertex(double x1, double y1, double vx, double vy, double x2, double y2);
double SquareValue(double x);
// Writes the foot of the perpendicular from p on the line a-b and returns the distance to it.
double ProjectPointOnLine(PointD p, PointD a, PointD b, PointD* foot);

IntersectionCode IntersectLineWithCircle(double x1, double y1, double x2, double y2, double cx, double cy,
                                         double r, double* out1X, double* out1Y, double* out2X, double* out2Y,
                                         double tolerance);
IntersectionCode IntersectLineWithArc(double x1, double y1, double x2, double y2, double cx, double cy,
                                      double r, double startX, double startY, double endX, double endY,
                                      double* out1X, double* out1Y, double* out2X, double* out2Y,
                                      double tolerance);
IntersectionCode IntersectLineWithSegment(PointD a1, PointD a2, PointD b1, PointD b2, PointD* out,
                                          double tolerance);
IntersectionCode IntersectLineWithSegmentXY(double x1, double y1, double x2, double y2, double x3, double y3,
                                            double x4, double y4, double* outX, double* outY,
                                            double tolerance);
// Tests the curve's 100 chords in order; the chords are kept locally, so a path being tracked
// in the step table is left alone.
IntersectionCode IntersectLineWithBezier(double x1, double y1, double x2, double y2, BezierD curve,
                                         double* outX, double* outY, double tolerance);
// snapToEnds is the end-snapping setting of the mouse tools.
IntersectionCode SnapPointToSegmentEnd(PointD a, PointD b, PointD* p, double tolerance, int snapToEnds);
