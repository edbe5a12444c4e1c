// Stateless geometry primitives shared by every subsystem.
#include "core/geometry/primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Plane geometry on values and pointers the callers supply; no state is kept between calls. The
// vector functions that take and return a PointD pointer change the vector in place and hand the
// same pointer back. The three-point circle and the arc point both rest on the angles of
// GetDirectionDegrees, and report failure by a result code. The sign function answers 0 for NaN as
// well as for zero, since both comparisons fail.
int GetRealSign(double x) {
    if (x < 0.0) return -1;
    if (x > 0.0) return 1;
    return 0;
}

double GetVectorLength(const PointD* v) {
    return std::sqrt(v->x * v->x + v->y * v->y);
}

double GetVectorLengthSquared(const PointD* v) {
    return v->x * v->x + v->y * v->y;
}

PointD* NormalizeVector(PointD* v) {
    const double length = GetVectorLength(v);
    if (length != 0.0) {
        v->x /= length;
        v->y /= length;
    }
    return v;
}

// A negative length turns the vector round; a zero vector has no direction to scale and stays as
// it is.
PointD* ScaleVectorToLength(PointD* v, double length) {
    const double current = GetVectorLength(v);
    if (current != 0.0) {
        const double factor = length / current;
        v->x *= factor;
        v->y *= factor;
    }
    return v;
}

PointD* NegateVector(PointD* v) {
    v->x = -v->x;
    v->y = -v->y;
    return v;
}

double GetDotProduct(const PointD* a, const PointD* b) {
    return a->x * b->x + a->y * b->y;
}

PointD AddPoints(PointD a, PointD b) {
    return {a.x + b.x, a.y + b.y};
}

PointD SubtractPoints(PointD a, PointD b) {
    return {a.x - b.x, a.y - b.y};
}

PointD ScalePoint(PointD v, double s) {
    return {v.x * s, v.y * s};
}

double GetPointDistance(const PointD* a, const PointD* b) {
    const double dx = b->x - a->x;
    const double dy = b->y - a->y;
    return std::sqrt(dx * dx + dy * dy);
}

// t is not clamped, so values outside 0 to 1 extrapolate. x and y are computed independently, so
// out may be a or b itself.
void InterpolatePoints(const PointD* a, const PointD* b, double t, PointD* out) {
    out->x = a->x + (b->x - a->x) * t;
    out->y = a->y + (b->y - a->y) * t;
}

void RotatePointAbout(double cx, double cy, double* x, double* y, double degrees) {
    const double a = degrees * DegreesToRadians;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Both offsets are taken before *x is overwritten, as each result needs the two of them.
    // Turning (1, 0) by 90 about the origin gives (0, -1), which is up when y runs downwards.
    const double dx = *x - cx;
    const double dy = *y - cy;
    *x = cx + dx * c + dy * s;
    *y = cy + dy * c - dx * s;
}

double GetDirectionDegrees(double x1, double y1, double x2, double y2) {
    double a = std::atan2(y2 - y1, x2 - x1) * RadiansToDegrees;
    // atan2 answers between -180 and 180, so -90 becomes 270.
    if (a < 0.0) a += 360.0;
    return a;
}

int CircleFromThreePoints(double x1, double y1, double x2, double y2, double x3, double y3, double* cx,
                          double* cy, double* radius, int* direction) {
    *cx = 0.0;
    *cy = 0.0;
    *radius = 0.0;
    const double a1 = GetDirectionDegrees(x2, y2, x1, y1);
    const double a3 = GetDirectionDegrees(x2, y2, x3, y3);
    // The turn at P2 from P1 to P3; the direction is written even when -1 follows. For (1, 0), (0,
    // 0), (0, 1) the angles are 0 and 90, so the turn is 90 and the direction 1.
    double turn = std::fmod(a3 - a1, 360.0);
    if (turn < 0.0) turn += 360.0;
    *direction = turn <= 180.0 ? 1 : -1;

    // The exact angle test alone lets through points that are collinear but for the rounding of
    // their coordinates, and coincident points slip past it entirely; both give an infinite or
    // meaningless centre. So the points count as collinear, in any order, when the triangle's
    // height over its longest side is within a few units of the coordinates' last place.
    const double ux = x1 - x2, uy = y1 - y2;
    const double wx = x3 - x2, wy = y3 - y2;
    // Twice the triangle's signed area, so its size over the longest side is the height tested
    // below.
    const double cross = ux * wy - uy * wx;
    const double longest = std::max({std::hypot(ux, uy), std::hypot(wx, wy), std::hypot(x3 - x1, y3 - y1)});
    const double magnitude = std::max(
        {std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2), std::fabs(x3), std::fabs(y3), longest});
    const double d = std::fabs(a1 - a3);
    if (d == 0.0 || d == 180.0 || longest == 0.0 ||
        std::fabs(cross) / longest <= 64.0 * std::numeric_limits<double>::epsilon() * magnitude ||
        (x1 == x2 && y1 == y2) || (x2 == x3 && y2 == y3) || (x1 == x3 && y1 == y3))
        return -1;

    // Perpendicular bisectors solved relative to P2, which keeps the squares small.
    const double uu = ux * ux + uy * uy;
    const double ww = wx * wx + wy * wy;
    const double det = 2.0 * cross;
    // The offset o from P2 solves o.u = uu / 2 and o.w = ww / 2. For (1, 0), (0, 0), (0, 1) det is
    // 2 and both offsets are 0.5.
    const double ox = (wy * uu - uy * ww) / det;
    const double oy = (ux * ww - wx * uu) / det;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return -1;
    *cx = x2 + ox;
    *cy = y2 + oy;
    *radius = std::sqrt((x1 - *cx) * (x1 - *cx) + (y1 - *cy) * (y1 - *cy));
    return 0;
}

int GetArcPointAt(double cx, double cy, double r, double x1, double y1, double x2, double y2, double* outX,
                  double* outY, double t) {
    if (r == 0.0) return -1;
    double startAngle = 360.0;
    double endAngle = 0.0;
    // All four end coordinates 0 is how callers ask for the whole circle.
    if (x1 + y1 + x2 + y2 != 0.0) {
        startAngle = GetDirectionDegrees(cx, cy, x1, y1);
        endAngle = GetDirectionDegrees(cx, cy, x2, y2);
        // The sweep falls from start to end: start 10 and end 350 become 10 and -10, so t = 0.5
        // gives 0, not 180.
        if (startAngle < endAngle) endAngle -= 360.0;
    }
    const double angle = (endAngle + (startAngle - endAngle) * t) * DegreesToRadians;
    *outX = cx + r * std::cos(angle);
    *outY = cy + r * std::sin(angle);
    return 0;
}

namespace {

// Sums the cross product of each edge, j trailing i from the last vertex so that the outline
// closes. The unit square gives a = 2 and sx = 3, hence area 1 and cx = 3 / 6 = 0.5. Result 1
// leaves every output untouched; result 2 has written the area.
template <typename VertexAt>
int AreaCentroid(int count, VertexAt vertex, double* cx, double* cy, double* area) {
    if (count < 3) return 1;
    double a = 0.0, sx = 0.0, sy = 0.0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const PointD pi = vertex(i);
        const PointD pj = vertex(j);
        const double e = pj.x * pi.y - pi.x * pj.y;
        a += e;
        sx += e * (pi.x + pj.x);
        sy += e * (pi.y + pj.y);
    }
    *area = a / 2.0;
    if (a == 0.0) return 2;
    *cx = sx / (3.0 * a);
    *cy = sy / (3.0 * a);
    return 0;
}

} // namespace

int GetPointListAreaCentroid(const double* xy, int count, double* cx, double* cy, double* area) {
    return AreaCentroid(
        count,
        [&](int i) {
            return PointD{xy[2 * i], xy[2 * i + 1]};
        },
        cx, cy, area);
}
