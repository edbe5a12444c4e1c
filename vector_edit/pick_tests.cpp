/*
 * Tests VectorEdit.PickFrom against the segment's box; min and max order the corners, so a
 * horizontal segment still has a box twice the tolerance high.
 */
#include "vector_edit/pick_tests.h"

#include "vector_edit/state.h"

#include <algorithm>
#include <cmath>

int IsPickInSegmentBox(double tolerance, double x1, double y1, double x2, double y2) {
    const PointD p = VectorEdit.PickFrom;
    return std::min(x1, x2) - tolerance <= p.x && p.x <= std::max(x1, x2) + tolerance &&
                   std::min(y1, y2) - tolerance <= p.y && p.y <= std::max(y1, y2) + tolerance
               ? 1
               : 0;
}
