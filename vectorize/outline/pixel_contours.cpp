// TracePixelBoundaries, BoundaryMidpoints and FitPixelBoundary.
#include "vectorize/outline/pixel_contours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace pixel_contours {

// Steps round a pixel corner: east, south, west, north (y runs down).
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

PointD Sub(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
PointD Add(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
PointD Scale(PointD a, double s) { return {a.x * s, a.y * s}; }
double Dot(PointD a, PointD b) { return a.x * b.x + a.y * b.y; }
double Length(PointD a) { return std::hypot(a.x, a.y); }
PointD Unit(PointD a) {
    const double l = Length(a);
    return l > 0 ? PointD{a.x / l, a.y / l} : PointD{0, 0};
}

double SegmentDistance(PointD p, PointD a, PointD b) {
    const PointD d = Sub(b, a);
    const double len2 = Dot(d, d);
    const double t = len2 > 0 ? std::clamp(Dot(Sub(p, a), d) / len2, 0.0, 1.0) : 0.0;
    return Length(Sub(p, Add(a, Scale(d, t))));
}

PointD At(const CubicPiece& c, double t) {
    const double u = 1 - t;
    return {u * u * u * c.p[0].x + 3 * u * u * t * c.p[1].x + 3 * u * t * t * c.p[2].x + t * t * t * c.p[3].x,
            u * u * u * c.p[0].y + 3 * u * u * t * c.p[1].y + 3 * u * t * t * c.p[2].y + t * t * t * c.p[3].y};
}

CubicPiece Straight(PointD a, PointD b) {
    return {{a, Add(a, Scale(Sub(b, a), 1.0 / 3)), Add(a, Scale(Sub(b, a), 2.0 / 3)), b}};
}

// The least-squares cubic through the points at parameters u with its end tangents given (the
// classic two-length solve); a degenerate solve takes a third of the chord for both.
CubicPiece Generate(const std::vector<PointD>& pts, size_t first, size_t last, const std::vector<double>& u,
                    PointD t1, PointD t2) {
    const PointD a = pts[first], b = pts[last];
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (size_t i = first; i <= last; ++i) {
        const double t = u[i - first], s = 1 - t;
        const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        const PointD a1 = Scale(t1, b1), a2 = Scale(t2, b2);
        c00 += Dot(a1, a1), c01 += Dot(a1, a2), c11 += Dot(a2, a2);
        const PointD rest = Sub(pts[i], Add(Scale(a, b0 + b1), Scale(b, b2 + b3)));
        x0 += Dot(a1, rest), x1 += Dot(a2, rest);
    }
    const double det = c00 * c11 - c01 * c01;
    const double chord = Length(Sub(b, a));
    double alpha1 = 0, alpha2 = 0;
    if (std::fabs(det) > 1e-12) {
        alpha1 = (x0 * c11 - x1 * c01) / det;
        alpha2 = (c00 * x1 - c01 * x0) / det;
    }
    // Handles that point backwards or are tiny make loops or cusps; so do very long ones.
    if (alpha1 < 1e-3 * chord || alpha2 < 1e-3 * chord || alpha1 > 2 * chord || alpha2 > 2 * chord)
        alpha1 = alpha2 = chord / 3;
    return {{a, Add(a, Scale(t1, alpha1)), Add(b, Scale(t2, alpha2)), b}};
}

// The largest distance from a point to the piece at its parameter, and where.
double MaxError(const std::vector<PointD>& pts, size_t first, size_t last, const CubicPiece& c,
                const std::vector<double>& u, size_t* where) {
    double worst = 0;
    *where = (first + last) / 2;
    for (size_t i = first + 1; i < last; ++i) {
        const double d = Length(Sub(At(c, u[i - first]), pts[i]));
        if (d > worst) worst = d, *where = i;
    }
    return worst;
}

// One Newton step per point towards its nearest parameter on the piece.
void Reparameterise(const std::vector<PointD>& pts, size_t first, const CubicPiece& c, std::vector<double>& u) {
    for (size_t k = 0; k < u.size(); ++k) {
        const double t = u[k], s = 1 - t;
        const PointD q = At(c, t);
        const PointD d1 = Add(Add(Scale(Sub(c.p[1], c.p[0]), 3 * s * s), Scale(Sub(c.p[2], c.p[1]), 6 * s * t)),
                              Scale(Sub(c.p[3], c.p[2]), 3 * t * t));
        const PointD d2 = Add(Scale(Add(Sub(c.p[2], Scale(c.p[1], 2)), c.p[0]), 6 * s),
                              Scale(Add(Sub(c.p[3], Scale(c.p[2], 2)), c.p[1]), 6 * t));
        const PointD diff = Sub(q, pts[first + k]);
        const double den = Dot(d1, d1) + Dot(diff, d2);
        if (std::fabs(den) > 1e-12) u[k] = std::clamp(t - Dot(diff, d1) / den, 0.0, 1.0);
    }
}

// One piece for pts[first..last] within the tolerance, tangents t1 (out of the first point) and
// t2 (into the last point, pointing back): a straight one where the points allow.
bool TryPiece(const std::vector<PointD>& pts, size_t first, size_t last, PointD t1, PointD t2, double tolerance,
              CubicPiece* piece) {
    const PointD a = pts[first], b = pts[last];
    double straight = 0;
    for (size_t i = first + 1; i < last && straight <= tolerance; ++i)
        straight = std::max(straight, SegmentDistance(pts[i], a, b));
    if (last - first < 2 || straight <= tolerance) {
        *piece = Straight(a, b);
        return true;
    }
    std::vector<double> u(last - first + 1, 0.0);
    for (size_t i = first + 1; i <= last; ++i)
        u[i - first] = u[i - first - 1] + Length(Sub(pts[i], pts[i - 1]));
    for (double& v : u)
        v /= u.back();
    *piece = Generate(pts, first, last, u, t1, t2);
    size_t split = 0;
    double error = MaxError(pts, first, last, *piece, u, &split);
    for (int pass = 0; pass < 4 && error > tolerance && error < 4 * tolerance; ++pass) {
        Reparameterise(pts, first, *piece, u);
        *piece = Generate(pts, first, last, u, t1, t2);
        error = MaxError(pts, first, last, *piece, u, &split);
    }
    return error <= tolerance;
}

// Pieces for pts[first..last] with its end tangents: each piece reaches as far along as one
// piece can (found by halving), and the next starts where it ends with the same tangent.
void FitSpan(const std::vector<PointD>& pts, size_t first, size_t last, PointD t1, PointD t2, double tolerance,
             std::vector<CubicPiece>& out) {
    auto tangentAt = [&](size_t i) { return Unit(Sub(pts[std::min(i + 2, last)], pts[i < first + 2 ? first : i - 2])); };
    while (first < last) {
        CubicPiece piece;
        if (TryPiece(pts, first, last, t1, t2, tolerance, &piece)) {
            out.push_back(piece);
            return;
        }
        size_t good = first + 1, bad = last; // a piece reaches good, not bad
        CubicPiece best = Straight(pts[first], pts[first + 1]);
        while (bad - good > 1) {
            const size_t mid = good + (bad - good) / 2;
            if (TryPiece(pts, first, mid, t1, Scale(tangentAt(mid), -1), tolerance, &piece))
                good = mid, best = piece;
            else
                bad = mid;
        }
        out.push_back(best);
        t1 = good == first + 1 ? Unit(Sub(pts[std::min(good + 1, last)], pts[good])) : tangentAt(good);
        first = good;
    }
}

// The direction of the boundary around point i of a closed list, over `reach` points each way.
PointD TangentAt(const std::vector<PointD>& ring, size_t i, size_t reach) {
    const size_t n = ring.size();
    return Unit(Sub(ring[(i + reach) % n], ring[(i + n - reach % n) % n]));
}


std::vector<PixelBoundary> Trace(const std::function<bool(int, int)>& ink, int left, int top, int right, int bottom) {
    std::vector<PixelBoundary> out;
    if (right < left || bottom < top) return out;
    const int w = right - left + 2; // vertical sides per row, the last beyond the right column
    // A vertical side is walked once, whichever way: each boundary has at least one.
    std::vector<bool> walked(size_t(w) * size_t(bottom - top + 1), false);
    auto side = [&](int x, int y) { return size_t(y - top) * size_t(w) + size_t(x - left); };
    for (int y = top; y <= bottom; ++y) {
        bool before = false;
        for (int x = left; x <= right + 1; ++x) {
            const bool here = x <= right && ink(x, y);
            if (here == before || walked[side(x, y)]) {
                before = here;
                continue;
            }
            // Ink on the right hand: up the side where the ink starts, down where it ends.
            int cx = x, cy = here ? y + 1 : y, d = here ? 3 : 1;
            const int sx = cx, sy = cy, sd = d;
            PixelBoundary b;
            b.left = b.right = cx, b.top = b.bottom = cy;
            do {
                b.corners.push_back({double(cx), double(cy)});
                b.left = std::min(b.left, cx), b.right = std::max(b.right, cx);
                b.top = std::min(b.top, cy), b.bottom = std::max(b.bottom, cy);
                if (d == 1) walked[side(cx, cy)] = true;
                if (d == 3) walked[side(cx, cy - 1)] = true;
                cx += kDx[d], cy += kDy[d];
                // The two pixels ahead of the corner: on the left hand and on the right.
                int lx = 0, ly = 0, rx = 0, ry = 0;
                switch (d) {
                case 0: lx = cx, ly = cy - 1, rx = cx, ry = cy; break;
                case 1: lx = cx, ly = cy, rx = cx - 1, ry = cy; break;
                case 2: lx = cx - 1, ly = cy, rx = cx - 1, ry = cy - 1; break;
                default: lx = cx - 1, ly = cy - 1, rx = cx, ry = cy - 1; break;
                }
                const bool l = ink(lx, ly), r = ink(rx, ry);
                if (l) d = (d + 3) % 4;      // ink ahead (or across a corner): turn left
                else if (!r) d = (d + 1) % 4; // the ink ends: turn right round it
            } while (cx != sx || cy != sy || d != sd);
            out.push_back(std::move(b));
            before = here;
        }
    }
    return out;
}

std::vector<PointD> Midpoints(const PixelBoundary& b) {
    std::vector<PointD> m;
    const size_t n = b.corners.size();
    m.reserve(n);
    for (size_t i = 0; i < n; ++i)
        m.push_back(Scale(Add(b.corners[i], b.corners[(i + 1) % n]), 0.5));
    return m;
}

std::vector<CubicPiece> Fit(const PixelBoundary& b, double tolerance) {
    const std::vector<PointD>& v = b.corners;
    const size_t n = v.size();
    std::vector<CubicPiece> out;
    if (n < 4) return out;
    // A corner turns by more than 60 degrees between the sides two steps before and after it and
    // turns most among its neighbours: a staircase of any slope turns by 45 at most.
    constexpr size_t kReach = 2;
    std::vector<double> turn(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const PointD in = Unit(Sub(v[i], v[(i + n - kReach) % n])), on = Unit(Sub(v[(i + kReach) % n], v[i]));
        turn[i] = std::acos(std::clamp(Dot(in, on), -1.0, 1.0));
    }
    std::vector<size_t> corners;
    for (size_t i = 0; i < n; ++i) {
        if (turn[i] <= M_PI / 3) continue;
        bool most = true;
        for (size_t k = 1; k <= kReach && most; ++k)
            most = turn[i] >= turn[(i + k) % n] && turn[i] > turn[(i + n - k) % n];
        if (most) corners.push_back(i);
    }
    // The middle line smoothed twice over its neighbours: a staircase's steps wobble by up to half
    // a pixel about the edge, which the curves would otherwise follow piece by piece.
    std::vector<PointD> mid = Midpoints(b);
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<PointD> m = mid;
        for (size_t i = 0; i < n; ++i)
            mid[i] = Scale(Add(Add(m[(i + n - 1) % n], Scale(m[i], 2)), m[(i + 1) % n]), 0.25);
    }
    if (corners.empty()) {
        // A smooth loop: two spans meeting with one tangent at each of their joints.
        const size_t a = 0, c = n / 2;
        std::vector<PointD> pts;
        for (size_t i = a; i <= c; ++i)
            pts.push_back(mid[i]);
        const PointD ta = TangentAt(mid, a, 2), tc = TangentAt(mid, c, 2);
        FitSpan(pts, 0, pts.size() - 1, ta, Scale(tc, -1), tolerance, out);
        pts.clear();
        for (size_t i = c; i <= n; ++i)
            pts.push_back(mid[i % n]);
        FitSpan(pts, 0, pts.size() - 1, tc, Scale(ta, -1), tolerance, out);
        return out;
    }
    for (size_t k = 0; k < corners.size(); ++k) {
        const size_t from = corners[k], to = corners[(k + 1) % corners.size()];
        const size_t steps = (to + n - from - 1) % n + 1; // corner to corner, once round for one corner
        std::vector<PointD> pts{v[from]};
        for (size_t s = 0; s + 1 < steps; ++s)
            pts.push_back(mid[(from + s) % n]);
        // The last side's midpoint, then the corner it leads to.
        pts.push_back(mid[(from + steps - 1) % n]);
        pts.push_back(v[to]);
        const size_t m = pts.size();
        const size_t look = std::min<size_t>(3, m - 1);
        const PointD t1 = Unit(Sub(pts[look], pts[0])), t2 = Unit(Sub(pts[m - 1 - look], pts[m - 1]));
        FitSpan(pts, 0, m - 1, t1, t2, tolerance, out);
    }
    return out;
}

} // namespace pixel_contours

std::vector<PixelBoundary> TracePixelBoundaries(const std::function<bool(int, int)>& ink, int left, int top,
                                                int right, int bottom) {
    return pixel_contours::Trace(ink, left, top, right, bottom);
}

std::vector<PointD> BoundaryMidpoints(const PixelBoundary& b) {
    return pixel_contours::Midpoints(b);
}

std::vector<CubicPiece> FitPixelBoundary(const PixelBoundary& b, double tolerance) {
    return pixel_contours::Fit(b, tolerance);
}
