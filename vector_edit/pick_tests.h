// The three pick tests of the vector tools: the first tool pick point against a point, a radius
// or a segment's box grown by a tolerance. Bounds are included in every test.
#pragma once

[[nodiscard]] int IsPickNearPoint(double tolerance, double x, double y);
[[nodiscard]] int IsPickWithinRadius(double tolerance, double x, double y);
// The corner order does not matter.
[[nodiscard]] int IsPickInSegmentBox(double tolerance, double x1, double y1, double x2, double y2);
