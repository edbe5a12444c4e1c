// The skew a batch of measuring reads from its longest segment, in plain form: the angle of the
// segment's ends (upper end first, the left one on a tie) by the library's arctangent and its
// length by std::hypot, as a measure taken afresh gives them.
#pragma once

#include <cmath>
#include <utility>

struct ReferenceSkew {
    double angle = 0.0, length = 0.0;
};

// The segment from (x1, y1) to (x2, y2); strip 1 reads skews of level lines, else of upright ones.
inline ReferenceSkew ReferenceSkewOf(int strip, int x1, int y1, int x2, int y2) {
    if (y1 > y2 || (y1 == y2 && x1 > x2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double a = std::atan2(double(y1) - y2, double(x1) - x2) * 57.29577951;
    const double length = std::hypot(double(x1) - x2, double(y1) - y2);
    if (strip == 1) {
        if (y1 == y2) return {0.0, length};
        if (a > -45.0) return {-a, length};
        if (a < -135.0) return {-(a + 180.0), length};
        return {};
    }
    if (a >= -135.0 && a <= -45.0) return {-(a + 90.0), length};
    return {};
}
