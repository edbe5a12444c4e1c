// The plain forms the curve passes' probe across a stroke, circle fit and gaps are held to: every
// step of every radius tested in turn, every product of the normal equations summed, every gap
// taken by hypot.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "vectorize/tracking/state.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace curves_reference {

// Whether the pixel at (x, y), rounded halves away from zero, was ink before the run's passes,
// tested the usual way when it lies in the region the optimiser writes.
inline bool InkBefore(double x, double y) {
    const uint8_t* bits = VectorizeBuffers.lpEditDib;
    const auto& v = PixelAccess.ViewRect;
    const long px = std::lround(x), py = std::lround(y);
    if (!bits || px < v.left + 2 || px >= v.right || py < v.top + 2 || py >= v.bottom) return false;
    return TestRasterPixel(int(px), int(py), bits) == 1;
}

// The stroke points of the circle on the radii at a0 + sweep * i / samples: on each, every step of
// half a pixel from -reach to reach tested, the runs of ink among them, and the middle of the one
// nearest the circle (the first of those as near) kept when it lies within reach and the run is no
// wider than widest.
inline void ProbeStroke(double cx, double cy, double r, double a0, double sweep, int samples, double reach,
                        double widest, std::vector<PointD>* centres) {
    for (int i = 0; i <= samples; ++i) {
        const double a = a0 + sweep * i / samples;
        const double ca = std::cos(a), sa = std::sin(a);
        double best = 1e300, bestMiddle = 0.0, bestWidth = 0.0, runStart = 0.0;
        bool inRun = false;
        for (double d = -reach; d <= reach + 0.5; d += 0.5) {
            const bool ink = d <= reach && InkBefore(cx + (r + d) * ca, cy + (r + d) * sa);
            if (ink && !inRun) runStart = d;
            if (!ink && inRun) {
                const double end = d - 0.5, middle = (runStart + end) / 2.0;
                if (std::fabs(middle) < best) {
                    best = std::fabs(middle);
                    bestMiddle = middle;
                    bestWidth = end - runStart;
                }
            }
            inRun = ink;
        }
        if (best > reach || bestWidth > widest) continue;
        centres->push_back({cx + (r + bestMiddle) * ca, cy + (r + bestMiddle) * sa});
    }
}

// The least-squares circle through points: the algebraic fit about their mean, then twelve
// Gauss-Newton steps at most, each summing every product of the Jacobian rows point by point.
inline bool FitCircle(const std::vector<PointD>& points, double* cx, double* cy, double* r) {
    if (points.size() < 3) return false;
    double mx = 0, my = 0;
    for (const PointD& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= double(points.size());
    my /= double(points.size());
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (const PointD& p : points) {
        const double u = p.x - mx, v = p.y - my;
        suu += u * u;
        svv += v * v;
        suv += u * v;
        suuu += u * u * u;
        svvv += v * v * v;
        suvv += u * v * v;
        svuu += v * u * u;
    }
    const double det = suu * svv - suv * suv;
    const double scale = suu * svv;
    if (!(scale > 0.0) || std::fabs(det) <= 1e-9 * scale) return false;
    const double bu = 0.5 * (suuu + suvv), bv = 0.5 * (svvv + svuu);
    const double uc = (bu * svv - bv * suv) / det, vc = (suu * bv - suv * bu) / det;
    double a = mx + uc, b = my + vc, rr = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(points.size()));
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(rr)) return false;
    for (int step = 0; step < 12; ++step) {
        double m[3][3] = {}, g[3] = {};
        for (const PointD& p : points) {
            const double dx = p.x - a, dy = p.y - b, d = std::hypot(dx, dy);
            if (d == 0.0) return false;
            const double j[3] = {-dx / d, -dy / d, -1.0}, e = d - rr;
            for (int i = 0; i < 3; ++i) {
                g[i] += j[i] * e;
                for (int k = 0; k < 3; ++k)
                    m[i][k] += j[i] * j[k];
            }
        }
        const double det3 = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                            m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (!(std::fabs(det3) > 1e-12)) break;
        double delta[3];
        for (int c = 0; c < 3; ++c) {
            double t[3][3];
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    t[i][k] = k == c ? -g[i] : m[i][k];
            delta[c] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                        t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                        t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
                       det3;
        }
        if (!std::isfinite(delta[0]) || !std::isfinite(delta[1]) || !std::isfinite(delta[2])) break;
        a += delta[0];
        b += delta[1];
        rr += delta[2];
        if (std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) < 1e-6) break;
    }
    if (!std::isfinite(a) || !std::isfinite(b) || !(rr > 0.0)) return false;
    *cx = a;
    *cy = b;
    *r = rr;
    return true;
}

// Whether the root mean square of hypot's gaps of the points from the circle (c, r) is beyond limit.
inline bool GapSpreadBeyond(const PointD* points, size_t count, PointD c, double r, double limit) {
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double gap = std::fabs(std::hypot(points[i].x - c.x, points[i].y - c.y) - r);
        squares += gap * gap;
    }
    return std::sqrt(squares / double(count)) > limit;
}

} // namespace curves_reference
