// The least-squares circle through points: the algebraic fit, then Gauss-Newton steps.
#include "vectorize/optimiser/curve_circle_fit.h"

#include "vectorize/optimiser/circle_gaps.h"

#include "core/geometry/packed_sort.h" // PackedSortHasAvx2

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_CURVE_FIT_AVX2 1
#endif

namespace curves {
namespace {

#ifdef MORVANTA_CURVE_FIT_AVX2
// The Jacobian's first two entries -dx / d and -dy / d of a block's points, four at a time: a
// division of four lanes gives each lane the quotient of its own, and the divisions one by one
// were the most of the sums' time, the divider taking one at a time.
[[gnu::target("avx2")]] void SlopesFour(const PointD* block, size_t count, double a, double b,
                                        const double* distance, double* slope0, double* slope1) {
    const __m256d ca = _mm256_set1_pd(a), cb = _mm256_set1_pd(b), sign = _mm256_set1_pd(-0.0);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d first = _mm256_loadu_pd(&block[i].x), second = _mm256_loadu_pd(&block[i + 2].x);
        const __m256d x = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8);
        const __m256d y = _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8);
        const __m256d d = _mm256_loadu_pd(distance + i);
        _mm256_storeu_pd(slope0 + i, _mm256_div_pd(_mm256_xor_pd(_mm256_sub_pd(x, ca), sign), d));
        _mm256_storeu_pd(slope1 + i, _mm256_div_pd(_mm256_xor_pd(_mm256_sub_pd(y, cb), sign), d));
    }
    for (; i < count; ++i) {
        slope0[i] = -(block[i].x - a) / distance[i];
        slope1[i] = -(block[i].y - b) / distance[i];
    }
}
#endif

// The normal equations of one Gauss-Newton step of the circle (a, b, rr) over points, as the
// products of the Jacobian rows {-dx / d, -dy / d, -1} summed entry by entry would give them,
// with each distinct sum taken once: a product and its mirror are the same number, a product
// with -1 only turns the sign (exactly), and the corner sums the point count's ones, which a
// double holds exactly. Each sum still takes its terms in the points' order, so every entry has
// the bits of the sum written out. The distances of a block of points are taken first, so that
// the library call does not make the sums leave their registers at every point; the calls are
// the same, ending at the first point on the centre (CircleDistances takes them four at a time
// with the library's steps). False when a point lies on the centre.
bool SumNormalEquations(const std::vector<PointD>& points, double a, double b, double rr, double m[3][3],
                        double g[3]) {
    constexpr size_t kBlock = 64;
    double distance[kBlock];
#ifdef MORVANTA_CURVE_FIT_AVX2
    double slope0[kBlock], slope1[kBlock];
    static const bool hasAvx2 = PackedSortHasAvx2();
#endif
    double g0 = 0.0, g1 = 0.0, g2 = 0.0, m00 = 0.0, m01 = 0.0, m02 = 0.0, m11 = 0.0, m12 = 0.0;
    // One point's terms, in the one order both ways of taking the slopes keep.
    const auto add = [&](double j0, double j1, double e) {
        g0 += j0 * e;
        g1 += j1 * e;
        g2 += -e;
        m00 += j0 * j0;
        m01 += j0 * j1;
        m02 += -j0;
        m11 += j1 * j1;
        m12 += -j1;
    };
    const PointD* const all = points.data();
    for (size_t from = 0; from < points.size(); from += kBlock) {
        const size_t count = std::min(kBlock, points.size() - from);
        const PointD* const block = all + from;
        if (!CircleDistances(block, count, a, b, distance)) return false;
#ifdef MORVANTA_CURVE_FIT_AVX2
        if (hasAvx2) {
            SlopesFour(block, count, a, b, distance, slope0, slope1);
            for (size_t i = 0; i < count; ++i)
                add(slope0[i], slope1[i], distance[i] - rr);
            continue;
        }
#endif
        for (size_t i = 0; i < count; ++i) {
            const double dx = block[i].x - a, dy = block[i].y - b, d = distance[i];
            add(-dx / d, -dy / d, d - rr);
        }
    }
    g[0] = g0;
    g[1] = g1;
    g[2] = g2;
    m[0][0] = m00;
    m[0][1] = m[1][0] = m01;
    m[0][2] = m[2][0] = m02;
    m[1][1] = m11;
    m[1][2] = m[2][1] = m12;
    m[2][2] = double(points.size());
    return true;
}

} // namespace

bool FitCircle(const std::vector<PointD>& points, double* cx, double* cy, double* r) {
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
    // The algebraic fit draws short arcs too tight; a few Gauss-Newton steps on the distances
    // themselves take that out.
    for (int step = 0; step < 12; ++step) {
        double m[3][3] = {}, g[3] = {};
        if (!SumNormalEquations(points, a, b, rr, m, g)) return false;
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

} // namespace curves
