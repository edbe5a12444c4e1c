// The pick test of the vector tools: the first tool pick point against a segment's box grown by a
// tolerance, bounds included.
#pragma once

// The corner order does not matter.
[[nodiscard]] int IsPickInSegmentBox(double tolerance, double x1, double y1, double x2, double y2);
