// The gaps of points from a circle held to bounds. hypot's distances decide a gap only where the
// root of the summed squares of the point's offsets comes too near the bound: the two lie within a
// few units in the last place of the distance, and a root costs a fraction of the library call
// (the arc pass holds hundreds of thousands of stroke and chain points to their circles a run).
#pragma once

#include "core/geometry/geometry_types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && defined(__GLIBC__) &&                \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#include <immintrin.h>
#define MORVANTA_CIRCLE_HYPOT_FOUR 1
#endif

// The gap of p from the circle (c, r): how far its distance from the centre, by hypot, lies off r.
inline double CircleGap(PointD c, PointD p, double r) {
    return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r);
}

// A bound on how far a gap taken of the root of the summed squares, or a root mean square of such
// gaps, can lie from the one taken of hypot's distances: far more than the few units in the last
// place of the distance they can differ by.
inline double CircleGapMargin(double distance, double r) {
    return 1e-9 * (1.0 + distance + std::fabs(r));
}

// CircleGap(c, p, r) > limit when `beyond`, CircleGap(c, p, r) <= limit otherwise. A gap that is
// not a number holds neither comparison; nor does the rough one then, and hypot's decides.
inline bool CircleGapHolds(PointD c, PointD p, double r, double limit, bool beyond) {
    const double dx = p.x - c.x, dy = p.y - c.y, d = std::sqrt(dx * dx + dy * dy);
    const double gap = std::fabs(d - r), margin = CircleGapMargin(d, r);
    if (gap < limit - margin) return !beyond;
    if (gap > limit + margin) return beyond;
    return beyond ? CircleGap(c, p, r) > limit : CircleGap(c, p, r) <= limit;
}

// Whether the root mean square of the gaps (by hypot) of the count points from the circle (c, r),
// summed in their order, is beyond limit.
inline bool CircleGapSpreadBeyond(const PointD* points, size_t count, PointD c, double r, double limit) {
    double rough = 0.0, farthest = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double dx = points[i].x - c.x, dy = points[i].y - c.y, d = std::sqrt(dx * dx + dy * dy);
        const double gap = std::fabs(d - r);
        rough += gap * gap;
        farthest = std::max(farthest, d);
    }
    const double spread = std::sqrt(rough / double(count)), margin = CircleGapMargin(farthest, r);
    if (spread > limit + margin) return true;
    if (spread < limit - margin) return false;
    // Not a number, or near the limit: hypot's gaps decide.
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double gap = CircleGap(c, points[i], r); // hypot may set errno: not merged by itself
        squares += gap * gap;
    }
    return std::sqrt(squares / double(count)) > limit;
}

#ifdef MORVANTA_CIRCLE_HYPOT_FOUR
// hypot of four offsets at once, with the library's own steps (its hypot since 2.35, without fused
// multiply-adds: the root of the summed squares, then one correction of the root by the error of
// its square, after Borges), every step a correctly rounded operation, so that each lane has the
// bits of the library call. Only where both offsets are of ordinary size (the larger at most
// 2^511, the smaller at least 2^-459: the library scales the others first); false otherwise,
// leaving `out` as it was.
[[gnu::target("avx2")]] inline bool CircleHypotFour(__m256d x, __m256d y, double* out) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    x = _mm256_andnot_pd(sign, x);
    y = _mm256_andnot_pd(sign, y);
    const __m256d swap = _mm256_cmp_pd(x, y, _CMP_LT_OQ);
    const __m256d ax = _mm256_blendv_pd(x, y, swap), ay = _mm256_blendv_pd(y, x, swap);
    const __m256d ordinary = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(0x1p511), _CMP_LE_OQ),
                                           _mm256_cmp_pd(ay, _mm256_set1_pd(0x1p-459), _CMP_GE_OQ));
    if (_mm256_movemask_pd(ordinary) != 0xF) return false;
    const __m256d h = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ax, ax), _mm256_mul_pd(ay, ay)));
    const __m256d twiceY = _mm256_add_pd(ay, ay);
    // h no more than twice the smaller offset: the error taken about h - ay.
    const __m256d nearY = _mm256_sub_pd(h, ay), apart = _mm256_sub_pd(ax, ay);
    const __m256d nearT1 = _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(nearY, nearY), ax), ax);
    const __m256d nearT2 = _mm256_mul_pd(_mm256_sub_pd(nearY, _mm256_add_pd(apart, apart)), nearY);
    // Otherwise about h - ax.
    const __m256d nearX = _mm256_sub_pd(h, ax);
    const __m256d farT1 = _mm256_mul_pd(_mm256_add_pd(nearX, nearX), _mm256_sub_pd(ax, twiceY));
    const __m256d farT2 =
        _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(4.0), nearX), ay), ay),
                      _mm256_mul_pd(nearX, nearX));
    const __m256d aboutY = _mm256_cmp_pd(twiceY, h, _CMP_GE_OQ);
    const __m256d error =
        _mm256_blendv_pd(_mm256_add_pd(farT1, farT2), _mm256_add_pd(nearT1, nearT2), aboutY);
    const __m256d corrected = _mm256_sub_pd(h, _mm256_div_pd(error, _mm256_add_pd(h, h)));
    // The smaller offset below 2^-54 of the larger: their sum.
    const __m256d slight = _mm256_cmp_pd(_mm256_mul_pd(_mm256_set1_pd(0x1p-54), ax), ay, _CMP_GE_OQ);
    _mm256_storeu_pd(out, _mm256_blendv_pd(corrected, _mm256_add_pd(ax, ay), slight));
    return true;
}

// Whether CircleHypotFour has the bits of the library's hypot here: its steps are those of one
// library, so they are checked once against the library in hand on a spread of offsets (on a few
// in ten of which the plain root of the summed squares is another number).
[[gnu::target("avx2")]] inline bool CircleHypotFourMatches() {
    uint64_t seed = 0x9e3779b97f4a7c15u;
    const auto next = [&] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return double(seed >> 11) * 0x1p-53;
    };
    for (int round = 0; round < 64; ++round) {
        alignas(32) double x[4], y[4], got[4];
        for (int k = 0; k < 4; ++k) {
            const double scale = std::ldexp(1.0, int(next() * 40.0) - 20);
            x[k] = (next() - 0.5) * scale * 1000.0;
            y[k] = (next() - 0.5) * scale * (k == 3 ? 1e-17 : 1000.0);
        }
        if (!CircleHypotFour(_mm256_load_pd(x), _mm256_load_pd(y), got)) continue;
        for (int k = 0; k < 4; ++k)
            if (std::hypot(x[k], y[k]) != got[k]) return false;
    }
    return true;
}
#endif

#ifdef MORVANTA_CIRCLE_HYPOT_FOUR
// CircleDistances' distances from i on, four at a time, up to the first four of which one is not of
// ordinary size or the last whole four; where they stopped.
[[gnu::target("avx2")]] inline size_t CircleDistancesFour(const PointD* points, size_t count, double a,
                                                          double b, double* distance, size_t i) {
    static_assert(sizeof(PointD) == 2 * sizeof(double));
    const __m256d ca = _mm256_set1_pd(a), cb = _mm256_set1_pd(b);
    for (; i + 4 <= count; i += 4) {
        const __m256d first = _mm256_loadu_pd(&points[i].x), second = _mm256_loadu_pd(&points[i + 2].x);
        // The x of points i, i + 2, i + 1, i + 3 and their y, put in order.
        const __m256d x = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8);
        const __m256d y = _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8);
        if (!CircleHypotFour(_mm256_sub_pd(x, ca), _mm256_sub_pd(y, cb), distance + i)) break;
    }
    return i;
}
#endif

// distance[i] = hypot(points[i].x - a, points[i].y - b) for i below count, the same numbers as the
// library's calls one by one, four at a time where the processor and the library allow (see
// CircleHypotFour). False at the first distance that is 0.
// Whether CircleDistances takes distances four at a time here (asked once).
inline bool CircleDistancesFourAtHand() {
#ifdef MORVANTA_CIRCLE_HYPOT_FOUR
    static const bool hasFour = __builtin_cpu_supports("avx2") && CircleHypotFourMatches();
    return hasFour;
#else
    return false;
#endif
}

inline bool CircleDistances(const PointD* points, size_t count, double a, double b, double* distance) {
#ifdef MORVANTA_CIRCLE_HYPOT_FOUR
    const bool four = CircleDistancesFourAtHand();
#else
    [[maybe_unused]] const bool four = false;
#endif
    size_t i = 0;
    while (i < count) {
        size_t to = count;
#ifdef MORVANTA_CIRCLE_HYPOT_FOUR
        if (four) {
            i = CircleDistancesFour(points, count, a, b, distance, i);
            to = std::min(count, i + 4); // the four that stopped it, or the last few
        }
#endif
        for (; i < to; ++i) {
            distance[i] = std::hypot(points[i].x - a, points[i].y - b);
            if (distance[i] == 0.0) return false;
        }
    }
    return true;
}
