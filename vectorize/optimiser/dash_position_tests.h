// What the dash finder's set-up takes of each position's point, its tests and raster key: by SSE2 or plainly.
#pragma once

#include "vectorize/optimiser/dash_measures.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dash_rows {

inline constexpr double kDotLength = 3.0;      // an added segment this short counts as a dot
inline constexpr double kLooseDotLength = 2.0; // a dot that need not point along the row

// A visit's tests: a first point of the row's class, a dash's length, a dot's length, a loose dot's.
inline constexpr uint8_t kClassFirst = 1, kDashLength = 2, kDot = 4, kLooseDot = 8;

// A coordinate's place in the raster order, as the sort rounds it from 0 to 65534 (a half up;
// the rest, and a place that is no number, at the nearer end): never smaller for a larger
// coordinate, which is all the look-ups by key need of it, and the sort's own order wherever the
// rows and columns lie in that range.
inline uint32_t RasterPlace(double v) {
#if defined(__SSE2__)
    // The bounds by the processor's own most and least, which the compiler left as jumps.
    const __m128d up = _mm_max_sd(_mm_set_sd(v), _mm_setzero_pd());
    return uint32_t(_mm_cvttsd_si32(_mm_add_sd(_mm_min_sd(up, _mm_set_sd(65534.0)), _mm_set_sd(0.5))));
#else
    const double up = v > 0.0 ? v : 0.0;
    const double within = up < 65534.0 ? up : 65534.0;
    return uint32_t(within + 0.5);
#endif
}
// The key of a place: rows above columns, 1 up (0 lies below every key).
inline uint32_t RasterKey(double x, double y) {
    return (RasterPlace(y) << 16 | RasterPlace(x)) + 1;
}

// The set-up's walk asks of each point its four tests, by arithmetic (a kind, length and point's
// side are as good as random down the sorted order), and its key, and keeps whether every place
// so far lies nearer than `far` on both axes.
class PositionTests {
  public:
    PositionTests(int16_t klass, double maxDash, double far) : klass_(klass), maxDash_(maxDash), far_(far) {}
    // The tests of point p, whose place, length and kind are given; its place's key into `key`.
    unsigned Take(int p, double x, double y, double length, int16_t kind, uint32_t* key) {
#if defined(__SSE2__) && defined(__x86_64__)
        // The four tests of the length at once, the bounds of a place and its key in both axes at
        // once (as RasterPlace rounds each). The key's move of both lanes at once has no 32-bit form.
        const __m128d along = _mm_set1_pd(length);
        const unsigned dotBits = unsigned(_mm_movemask_pd(_mm_cmple_pd(along, shortest_)));
        const unsigned dashBits =
            unsigned(_mm_movemask_pd(_mm_cmple_pd(_mm_set_pd(length, 1.0), _mm_set_pd(maxDash_, length))));
        const unsigned tests =
            (unsigned(p & 1) & unsigned(kind == klass_)) | unsigned(dashBits == 3) << 1 | dotBits << 2;
        const __m128d place = _mm_set_pd(y, x);
        near_ = _mm_and_pd(near_, _mm_cmplt_pd(_mm_and_pd(place, absolute_), farLanes_));
        const uint64_t rounded = uint64_t(_mm_cvtsi128_si64(
            _mm_cvttpd_epi32(_mm_add_pd(_mm_min_pd(_mm_max_pd(place, zero_), edge_), half_))));
        *key = (uint32_t(rounded) | uint32_t(rounded >> 16)) + 1;
        return tests;
#else
        near_ &= (std::fabs(x) < far_) & (std::fabs(y) < far_);
        *key = RasterKey(x, y);
        return (unsigned(p & 1) & unsigned(kind == klass_)) |
               (unsigned(length >= 1.0) & unsigned(length <= maxDash_)) << 1 |
               unsigned(length <= kDotLength) << 2 | unsigned(length <= kLooseDotLength) << 3;
#endif
    }
    // Whether every place taken lay nearer than `far` on both axes.
    [[nodiscard]] bool AllNear() const {
#if defined(__SSE2__) && defined(__x86_64__)
        return _mm_movemask_pd(near_) == 3;
#else
        return near_;
#endif
    }

  private:
    int16_t klass_;
    double maxDash_, far_;
#if defined(__SSE2__) && defined(__x86_64__)
    __m128d absolute_ = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d farLanes_ = _mm_set1_pd(far_), zero_ = _mm_setzero_pd(), edge_ = _mm_set1_pd(65534.0),
            half_ = _mm_set1_pd(0.5), shortest_ = _mm_set_pd(kLooseDotLength, kDotLength);
    __m128d near_ = _mm_castsi128_pd(_mm_set1_epi64x(-1));
#else
    bool near_ = true;
#endif
};

} // namespace dash_rows
