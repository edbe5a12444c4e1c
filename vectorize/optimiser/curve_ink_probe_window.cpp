// The four-lane reads of the probe across a stroke: the steps about the circle read as bits.
#include "vectorize/optimiser/curve_stroke_probe.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#ifdef MORVANTA_CURVE_PROBE_AVX2
namespace curves {

bool ProbeInk::TakesArc(double reach) {
    SetSteps(reach);
    return windowed_ && steps_ != 0 && steps_ <= 64;
}

[[gnu::target("avx2,bmi2")]] void ProbeInk::ProbeArc(double centreX, double centreY, double radius, double a0,
                                                     double sweep, int samples, double reach, double widest,
                                                     std::vector<PointD>* centres) {
    centreX_ = centreX;
    centreY_ = centreY;
    radius_ = radius;
    SetPlaces();
    // The directions two radii ahead are taken early and the rows their windows read asked
    // for, so that the bits are at hand when those radii are read: the block probed is
    // another than the one the chains were traced on, and its rows were mostly far off in
    // memory (a fifth of the probes' time went on waiting for them).
    constexpr int kAhead = 2;
    double ahead[kAhead + 1][2];
    for (int i = 0; i <= std::min(samples, kAhead - 1); ++i)
        Direction(a0 + sweep * i / samples, ahead[i % (kAhead + 1)]);
    for (int i = 0; i <= samples; ++i) {
        if (i + kAhead <= samples)
            Direction(a0 + sweep * (i + kAhead) / samples, ahead[(i + kAhead) % (kAhead + 1)]);
        const double ca = ahead[i % (kAhead + 1)][0], sa = ahead[i % (kAhead + 1)][1];
        ca_ = ca;
        sa_ = sa;
        StrokeAcross found;
        ReadWindow(&found);
        if (found.best > reach || found.width > widest) continue;
        centres->push_back({centreX + (radius + found.middle) * ca, centreY + (radius + found.middle) * sa});
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m128i ProbeInk::RoundFour(__m256d x) {
    const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256d up = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(x, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ),
                                     _mm256_set1_pd(1.0));
    return _mm256_cvttpd_epi32(_mm256_add_pd(whole, up));
}

[[gnu::target("bmi2"), gnu::always_inline]] inline uint64_t ProbeInk::BitsBelow(int i) {
    return _bzhi_u64(~uint64_t(0), unsigned(std::max(i, 0)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline ProbeInk::ProbeLanes ProbeInk::Lanes() const {
    return {_mm256_set1_pd(centreX_), _mm256_set1_pd(centreY_), _mm256_set1_pd(ca_), _mm256_set1_pd(sa_)};
}

[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t ProbeInk::ReadSteps(const ProbeLanes& probe,
                                                                                int from, int count) const {
    const __m256d cx = probe.cx, cy = probe.cy, ca = probe.ca, sa = probe.sa;
    const __m128i left = viewLeft_, right = viewRight_, top = viewTop_, bottom = viewBottom_,
                  stride = rowStride_, seven = _mm_set1_epi32(7), oneBit = _mm_set1_epi32(1),
                  clear = clearLane_, flip = flipLane_;
    uint64_t ink = 0;
    for (int g = 0; g < count; g += 4) {
        const __m256d t = _mm256_loadu_pd(place_ + from + g);
        const __m128i px = RoundFour(_mm256_add_pd(cx, _mm256_mul_pd(t, ca)));
        const __m128i py = RoundFour(_mm256_add_pd(cy, _mm256_mul_pd(t, sa)));
        const __m128i in =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, left), _mm_cmpgt_epi32(right, px)),
                          _mm_and_si128(_mm_cmpgt_epi32(py, top), _mm_cmpgt_epi32(bottom, py)));
        // Outside the view a lane reads the block's first byte, and its answer is paper.
        const __m128i at =
            _mm_and_si128(_mm_add_epi32(_mm_mullo_epi32(py, stride), _mm_srai_epi32(px, 3)), in);
        const __m128i bytes =
            _mm_setr_epi32(bits_[_mm_cvtsi128_si32(at)], bits_[_mm_extract_epi32(at, 1)],
                           bits_[_mm_extract_epi32(at, 2)], bits_[_mm_extract_epi32(at, 3)]);
        const __m128i bit =
            _mm_and_si128(_mm_srlv_epi32(bytes, _mm_sub_epi32(seven, _mm_and_si128(px, seven))), oneBit);
        const __m128i lane = _mm_and_si128(_mm_xor_si128(clear, _mm_and_si128(bit, flip)), in);
        ink |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(lane, 31)))) << g;
    }
    return count < 64 ? ink & ((uint64_t(1) << count) - 1) : ink;
}

[[gnu::target("avx2,bmi2"), gnu::noinline]] bool ProbeInk::FromWindow(StrokeAcross* result) {
    if (steps_ > 64) return false;
    ReadWindow(result);
    return true;
}

void ProbeInk::SetPlaces() {
    if (radius_ == placeRadius_) return;
    // Each step's distance from the centre as InkAt takes it; the lanes past the last
    // step are not numbers, so outside the view.
    placeRadius_ = radius_;
    for (int k = 0; k < steps_; ++k)
        place_[size_t(k)] = radius_ + step_[size_t(k)];
    for (int k = steps_; k < steps_ + 4; ++k)
        place_[size_t(k)] = std::numeric_limits<double>::quiet_NaN();
    const int lo = WindowLow(), hi = std::min(steps_ - 1, lo + kWindow - 1);
    prefetchPlaces_[0] = place_[size_t(lo)];
    prefetchPlaces_[1] = place_[size_t(std::min(hi, lo + 4))];
    prefetchPlaces_[2] = place_[size_t(std::min(hi, lo + 8))];
    prefetchPlaces_[3] = place_[size_t(hi)];
}

int ProbeInk::WindowLow() const {
    return std::max(0, std::min(circleStep_ - kWindowInwards, steps_ - kWindow));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void ProbeInk::Prefetch(double ca, double sa) const {
    const __m256d t = _mm256_loadu_pd(prefetchPlaces_);
    const __m128i px =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_set1_pd(centreX_), _mm256_mul_pd(t, _mm256_set1_pd(ca))));
    const __m128i py =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_set1_pd(centreY_), _mm256_mul_pd(t, _mm256_set1_pd(sa))));
    const __m128i at = _mm_add_epi32(_mm_mullo_epi32(py, rowStride_), _mm_srai_epi32(px, 3));
    alignas(16) int32_t offset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), at);
    const auto base = reinterpret_cast<uintptr_t>(bits_);
    for (const int32_t o : offset)
        _mm_prefetch(reinterpret_cast<const char*>(base + uintptr_t(int64_t(o))), _MM_HINT_T0);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void ProbeInk::Direction(double a, double* slot) {
    slot[0] = std::cos(a);
    slot[1] = std::sin(a);
    Prefetch(slot[0], slot[1]);
}

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline void ProbeInk::ReadWindow(StrokeAcross* result) {
    SetPlaces();
    const int last = steps_ - 1, k0 = circleStep_;
    // Bit k is step k; the steps read are lo to hi.
    int lo = WindowLow();
    int hi = std::min(last, lo + kWindow - 1);
    const ProbeLanes probe = Lanes();
    uint64_t ink = ReadSteps(probe, lo, hi - lo + 1) << lo;
    const auto highest = [](uint64_t m) { return 63 - std::countl_zero(m); };
    const auto lowest = [](uint64_t m) { return std::countr_zero(m); };
    StrokeAcross found;
    const auto take = [&](int s, int e, bool earlier) { TakeRun(s, e, earlier, &found); };
    for (;;) {
        // The steps not read are neither ink nor paper here.
        const uint64_t paper = ~ink & BitsBelow(hi + 1) & ~BitsBelow(lo);
        bool inwards = false, outwards = false; // which way the steps read must widen
        found = StrokeAcross{};
        // Where the runs wholly inwards end (below innerEnd) and wholly outwards start (from
        // outerFrom).
        int innerEnd = k0, outerFrom = k0 + 1;
        if (ink >> k0 & 1u) {
            const uint64_t paperIn = paper & BitsBelow(k0), paperOut = paper & ~BitsBelow(k0 + 1);
            inwards = paperIn == 0 && lo > 0;
            outwards = paperOut == 0 && hi < last;
            if (!inwards && !outwards) {
                const int s = paperIn == 0 ? 0 : highest(paperIn) + 1;
                const int e = paperOut == 0 ? last : lowest(paperOut) - 1;
                take(s, e, false);
                innerEnd = s - 1;
                outerFrom = e + 2;
            }
        }
        if (!inwards && !outwards) {
            // Inwards: the run ending nearest the circle, if its end is no further than the
            // nearest so far; the runs further in lie further off.
            const uint64_t inner = ink & BitsBelow(innerEnd);
            if (inner != 0) {
                const int k = highest(inner);
                if (std::fabs(step_[size_t(k)]) <= found.best) {
                    const uint64_t before = paper & BitsBelow(k);
                    if (before == 0 && lo > 0)
                        inwards = true;
                    else
                        take(before == 0 ? 0 : highest(before) + 1, k, true);
                }
            }
            // Outwards likewise, a tie going to the runs before.
            const uint64_t outer = ink & ~BitsBelow(outerFrom);
            if (outer != 0) {
                const int k = lowest(outer);
                if (step_[size_t(k)] < found.best) {
                    const uint64_t after = paper & ~BitsBelow(k + 1);
                    if (after == 0 && hi < last)
                        outwards = true;
                    else
                        take(k, after == 0 ? last : lowest(after) - 1, false);
                }
            } else if (hi < last && outerFrom <= hi + 1 && step_[size_t(hi + 1)] < found.best) {
                outwards = true; // a run starting above the steps read could be nearer
            }
            // A run ending below the steps read lies at least as far off as the step below
            // them; as near as the nearest at last, it would be the one (and the nearest
            // outwards then the same, being nearer than it).
            if (inner == 0 && lo > 0 && innerEnd >= lo && std::fabs(step_[size_t(lo - 1)]) <= found.best)
                inwards = true;
        }
        if (!inwards && !outwards) break;
        if (inwards) {
            const int from = std::max(0, lo - kWiden);
            ink |= ReadSteps(probe, from, lo - from) << from;
            lo = from;
        }
        if (outwards) {
            const int to = std::min(last, hi + kWiden);
            ink |= ReadSteps(probe, hi + 1, to - hi) << (hi + 1);
            hi = to;
        }
    }
    *result = found;
}

} // namespace curves
#endif
