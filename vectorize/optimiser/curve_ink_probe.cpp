// The probe across an arc's stroke: on each radius, the run of ink nearest the circle.
#include "vectorize/optimiser/curve_ink_probe.h"

#include "vectorize/optimiser/ink_lookup.h"
#include "vectorize/optimiser/state.h"

#include "core/geometry/packed_sort.h" // PackedSortHasAvx2
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_CURVE_PROBE_AVX2 1
#endif

namespace curves {
namespace {

bool InkAtPixel(long px, long py, InkLookup* lookup) {
    const uint8_t* bits = VectorizeBuffers.lpEditDib;
    const auto& v = PixelAccess.ViewRect;
    // The region the optimiser writes: a solid grown into the margin would reach where no
    // segment is written.
    if (!bits || px < v.left + 2 || px >= v.right || py < v.top + 2 || py >= v.bottom) return false;
    return (lookup ? lookup->Test(int(px), int(py)) : TestRasterPixel(int(px), int(py), bits)) == 1;
}

// The run of ink across a circle's stroke on one radius, found nearest the circle.
struct StrokeAcross {
    double best = 1e300, middle = 0.0, width = 0.0;
    bool cutShort = false;
};
// InkBefore for the steps of the ring probes. Steps half a pixel apart mostly round to the
// pixel of the step before, whose answer stands: testing a pixel again leaves nothing that the
// first test did not. The view's sides are worked out once, not at every step (the view does
// not change while a probe runs), and a one-bit block is read bit by bit, the pixel tested last
// being handed to the lookup by Finish.
class ProbeInk {
  public:
    ProbeInk(InkLookup* lookup, bool window)
        : lookup_(lookup), bits_(VectorizeBuffers.lpEditDib), left_(PixelAccess.ViewRect.left + 2),
          right_(PixelAccess.ViewRect.right), top_(PixelAccess.ViewRect.top + 2),
          bottom_(PixelAccess.ViewRect.bottom), oneBit_(lookup->OneBit() && lookup->Bits() == bits_),
          inkIfSet_(lookup->InkIfSet()), inkIfClear_(lookup->InkIfClear()), stride_(lookup->Stride()) {
#ifdef MORVANTA_CURVE_PROBE_AVX2
        // The window's lanes hold columns, rows and byte offsets of the view as 32-bit numbers.
        constexpr long kLanes = 1L << 30;
        windowed_ = window && PackedSortHasAvx2() && oneBit_ && bits_ && left_ >= 1 && top_ >= 1 &&
                    right_ < kLanes && bottom_ < kLanes && stride_ > 0 && stride_ < kLanes &&
                    (bottom_ <= 0 || int64_t(bottom_) * stride_ + (right_ >> 3) < int64_t(kLanes)) &&
                    __builtin_cpu_supports("bmi2");
        if (windowed_) {
            // The lanes ReadSteps compares and reads with, the same for every probe.
            viewLeft_ = _mm_set1_epi32(int(left_ - 1));
            viewRight_ = _mm_set1_epi32(int(right_));
            viewTop_ = _mm_set1_epi32(int(top_ - 1));
            viewBottom_ = _mm_set1_epi32(int(bottom_));
            rowStride_ = _mm_set1_epi32(int(stride_));
            clearLane_ = _mm_set1_epi32(inkIfClear_ ? 1 : 0);
            flipLane_ = _mm_set1_epi32(inkIfSet_ != inkIfClear_ ? 1 : 0);
        }
#endif
    }

    // The probe of one radius from -reach to reach in half pixels, stopping once no run of
    // ink can lie nearer the circle than the nearest found: a run that starts at or beyond the
    // nearest middle so far cannot be nearer, its middle lying past its start (the steps are
    // whole halves, so this is exact). Kept apart, and small, so that its loop keeps what it
    // reads in registers.
    [[gnu::noinline]] StrokeAcross Across(double centreX, double centreY, double radius, double ca, double sa,
                                          double reach) {
        StrokeAcross found;
        double runStart = 0.0;
        bool inRun = false;
        // The pixel whose answer `ink` holds, and the one read last from the bits.
        bool tested = state_.tested, ink = state_.ink, read = state_.read;
        long testedX = state_.px, testedY = state_.py, readX = state_.readX, readY = state_.readY;
        // The pixel the step rounds to and the spans of its column and row (see Follow).
        bool spanned = false;
        long px = 0, py = 0;
        double loX = 0.0, hiX = 0.0, loY = 0.0, hiY = 0.0;
        for (double d = -reach; d <= reach + 0.5; d += 0.5) {
            if ((inRun ? runStart : d) >= found.best) {
                found.cutShort = true;
                break;
            }
            const double x = centreX + (radius + d) * ca, y = centreY + (radius + d) * sa;
            bool stepInk = false;
            if (d <= reach) {
                if (!spanned || !Follow(x, &px, &loX, &hiX) || !Follow(y, &py, &loY, &hiY)) {
                    px = RoundToPixel(x);
                    py = RoundToPixel(y);
                    spanned = px >= 1 && px < kSpanLimit && py >= 1 && py < kSpanLimit;
                    loX = double(px) - 0.5;
                    hiX = double(px) + 0.5;
                    loY = double(py) - 0.5;
                    hiY = double(py) + 0.5;
                }
                if (!tested || px != testedX || py != testedY) {
                    tested = true;
                    testedX = px;
                    testedY = py;
                    if (!bits_ || px < left_ || px >= right_ || py < top_ || py >= bottom_) {
                        ink = false;
                    } else if (oneBit_) {
                        const uint8_t byte = bits_[int64_t(py) * stride_ + (px >> 3)];
                        ink = (byte & (0x80 >> (px & 7))) != 0 ? inkIfSet_ : inkIfClear_;
                        read = true;
                        readX = px;
                        readY = py;
                    } else {
                        ink = lookup_->Test(int(px), int(py)) == 1;
                    }
                }
                stepInk = ink;
            }
            if (stepInk && !inRun) runStart = d;
            if (!stepInk && inRun) {
                const double end = d - 0.5, middle = (runStart + end) / 2.0;
                if (std::fabs(middle) < found.best) {
                    found.best = std::fabs(middle);
                    found.middle = middle;
                    found.width = end - runStart;
                }
            }
            inRun = stepInk;
        }
        state_ = {tested, ink, read, testedX, testedY, readX, readY};
        return found;
    }
    // The probe of one radius as Across finds it, looking at the steps from the circle outwards
    // instead (d from -reach to reach in half pixels, the step past reach paper). Runs of ink
    // wholly on one side of the circle lie further from it the further out they lie, so only
    // three can be nearest: the run at the circle's own step, the next one inwards and the
    // next one outwards; each is looked for only as far as it could still be nearer than the
    // nearest so far (the earlier run winning a tie, as in Across). False when the steps do not
    // fit its table; the pixel read last is not the one Across ends on (see Finish).
    [[gnu::noinline]] bool FromCircle(double centreX, double centreY, double radius, double ca, double sa,
                                      double reach, StrokeAcross* result) {
        SetSteps(reach);
        if (steps_ == 0) return false;
        const int last = steps_ - 1, k0 = circleStep_;
        centreX_ = centreX;
        centreY_ = centreY;
        radius_ = radius;
        ca_ = ca;
        sa_ = sa;
        StrokeAcross found;
#ifdef MORVANTA_CURVE_PROBE_AVX2
        if (windowed_ && FromWindow(&found)) {
            *result = found;
            return true;
        }
#endif
        const auto take = [&](int s, int e, bool earlier) { TakeRun(s, e, earlier, &found); };
        int inner = k0 - 1, outer = k0 + 1; // where the runs inwards and outwards are looked for
        if (InkAt(k0)) {
            int s = k0, e = k0;
            while (s > 0 && InkAt(s - 1))
                --s;
            while (e < last && InkAt(e + 1))
                ++e;
            take(s, e, false);
            inner = s - 2;
            outer = e + 2;
        }
        // Inwards: a run ending at step k lies at least |d_k| from the circle, and wins a tie.
        for (int k = inner; k >= 0; --k) {
            if (std::fabs(step_[size_t(k)]) > found.best) break;
            if (!InkAt(k)) continue;
            int s = k;
            // A run starting at s or before has its middle at (d_s + d_k) / 2 or further in.
            while (s > 0 && std::fabs((step_[size_t(s - 1)] + step_[size_t(k)]) / 2.0) <= found.best &&
                   InkAt(s - 1))
                --s;
            if (s > 0 && InkAt(s - 1)) break; // the run goes on further in than could be nearer
            take(s, k, true);
            break;
        }
        // Outwards: a run starting at step k lies at least d_k from the circle, and loses a tie.
        for (int k = outer; k <= last; ++k) {
            if (step_[size_t(k)] >= found.best) break;
            if (!InkAt(k)) continue;
            int e = k;
            while (e < last && (step_[size_t(k)] + step_[size_t(e + 1)]) / 2.0 < found.best && InkAt(e + 1))
                ++e;
            if (e < last && InkAt(e + 1)) break; // the run goes on further out than could be nearer
            take(k, e, false);
            break;
        }
        *result = found;
        return true;
    }
    // Hands the pixel read last to the lookup, as its own test would have left it.
    void Finish() {
        if (state_.read) lookup_->Tested(int(state_.readX), int(state_.readY));
        state_.read = false;
    }
#ifdef MORVANTA_CURVE_PROBE_AVX2
    // Whether ProbeArc may take every probe of an arc for this reach: FromWindow reads them all.
    bool TakesArc(double reach) {
        SetSteps(reach);
        return windowed_ && steps_ != 0 && steps_ <= 64;
    }
    // The stroke points of the radii at a0 + sweep * i / samples, i from 0 to samples, found as
    // FromCircle finds them one radius a call (TakesArc said FromWindow reads them), those of the
    // runs no further than reach and no wider than widest put in `centres`. One loop with the
    // reads in it: the two calls per radius and their set-up were a fifth of a probe's work.
    [[gnu::target("avx2,bmi2")]] void ProbeArc(double centreX, double centreY, double radius, double a0,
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
            centres->push_back(
                {centreX + (radius + found.middle) * ca, centreY + (radius + found.middle) * sa});
        }
    }
#endif

  private:
    // The steps as Across makes them, by adding halves (the same for every radius of a circle,
    // and mostly of a run: they are made again only for another reach); none when they do not
    // fit the table.
    void SetSteps(double reach) {
        if (reach == stepsReach_) return;
        stepsReach_ = reach;
        steps_ = 0;
        for (double d = -reach; d <= reach; d += 0.5) {
            if (steps_ == kMostSteps) {
                steps_ = 0;
                break;
            }
            step_[size_t(steps_++)] = d;
        }
        if (steps_ != 0 && !(step_[size_t(steps_ - 1)] >= 0.0)) steps_ = 0;
        circleStep_ = 0;
        while (circleStep_ < steps_ && step_[size_t(circleStep_)] < 0.0)
            ++circleStep_;
#ifdef MORVANTA_CURVE_PROBE_AVX2
        placeRadius_ = std::numeric_limits<double>::quiet_NaN();
#endif
    }
    // Takes the run of steps s to e into `found` when its middle is nearer the circle than the
    // nearest so far (or as near, when `earlier`).
    void TakeRun(int s, int e, bool earlier, StrokeAcross* found) const {
        const double runStart = step_[size_t(s)], end = step_[size_t(e)];
        const double middle = (runStart + end) / 2.0;
        if (std::fabs(middle) < found->best || (earlier && std::fabs(middle) <= found->best)) {
            found->best = std::fabs(middle);
            found->middle = middle;
            found->width = end - runStart;
        }
    }
    static constexpr long kSpanLimit = 1L << 40;
    static constexpr int kMostSteps = 512;
#ifdef MORVANTA_CURVE_PROBE_AVX2
    // The steps about the circle's whose ink FromWindow reads: from kWindowInwards before it.
    static constexpr int kWindow = 12, kWindowInwards = 6, kWiden = 8;
    // Rounds four places as RoundToPixel does wherever either rounding lies in the view: from 0
    // on, halves away from zero go up, and the whole part below and the fraction left are
    // exact. A place below 0 comes out below 1, as its rounding does, and one beyond the lanes
    // (or not a number) as a lane value outside the view.
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m128i RoundFour(__m256d x) {
        const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d up = _mm256_and_pd(
            _mm256_cmp_pd(_mm256_sub_pd(x, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ), _mm256_set1_pd(1.0));
        return _mm256_cvttpd_epi32(_mm256_add_pd(whole, up));
    }
    // Bit k - from of the answer is whether step k, from `from` on for `count` steps, is ink as
    // InkAt tests it; four steps at a time, without a jump on what a step finds.
    // The bits below bit i (none below 0, all from 64 on), without a jump.
    [[gnu::target("bmi2"), gnu::always_inline]] static inline uint64_t BitsBelow(int i) {
        return _bzhi_u64(~uint64_t(0), unsigned(std::max(i, 0)));
    }
    // The probe in hand's centre and direction in every lane.
    struct ProbeLanes {
        __m256d cx, cy, ca, sa;
    };
    [[gnu::target("avx2"), gnu::always_inline]] inline ProbeLanes Lanes() const {
        return {_mm256_set1_pd(centreX_), _mm256_set1_pd(centreY_), _mm256_set1_pd(ca_), _mm256_set1_pd(sa_)};
    }
    [[gnu::target("avx2"), gnu::always_inline]] inline uint64_t ReadSteps(const ProbeLanes& probe, int from,
                                                                          int count) const {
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
    // FromCircle's finding taken from the bits of the steps about the circle's (ReadSteps): the
    // nearest run is the one at the circle's step, the nearest one wholly inwards or the nearest
    // one wholly outwards (see FromCircle), each read off the bits. Where one of them could
    // reach past the steps read, or a run beyond them could still be as near, the steps read are
    // widened that way and the runs read again. False when the steps do not fit the bits.
    [[gnu::target("avx2,bmi2"), gnu::noinline]] bool FromWindow(StrokeAcross* result) {
        if (steps_ > 64) return false;
        ReadWindow(result);
        return true;
    }
    // Makes place_ for the radius in hand, and the places Prefetch asks for.
    void SetPlaces() {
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
    int WindowLow() const {
        return std::max(0, std::min(circleStep_ - kWindowInwards, steps_ - kWindow));
    }
    // Asks for the rows of the bits a window of the radius (ca, sa) reads: its ends and the
    // first step of each four, taken to whole pixels by truncation (a hint, never read).
    [[gnu::target("avx2"), gnu::always_inline]] inline void Prefetch(double ca, double sa) const {
        const __m256d t = _mm256_loadu_pd(prefetchPlaces_);
        const __m128i px = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_set1_pd(centreX_), _mm256_mul_pd(t, _mm256_set1_pd(ca))));
        const __m128i py = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_set1_pd(centreY_), _mm256_mul_pd(t, _mm256_set1_pd(sa))));
        const __m128i at = _mm_add_epi32(_mm_mullo_epi32(py, rowStride_), _mm_srai_epi32(px, 3));
        alignas(16) int32_t offset[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(offset), at);
        const auto base = reinterpret_cast<uintptr_t>(bits_);
        for (const int32_t o : offset)
            _mm_prefetch(reinterpret_cast<const char*>(base + uintptr_t(int64_t(o))), _MM_HINT_T0);
    }
    // The direction of the radius at a into slot, its window's rows asked for.
    [[gnu::target("avx2"), gnu::always_inline]] inline void Direction(double a, double* slot) {
        slot[0] = std::cos(a);
        slot[1] = std::sin(a);
        Prefetch(slot[0], slot[1]);
    }
    // FromWindow's reading of steps_ up to 64.
    [[gnu::target("avx2,bmi2"), gnu::always_inline]] inline void ReadWindow(StrokeAcross* result) {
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
    double place_[kMostSteps + 4];  // radius_ plus each step, and four lanes past the last
    double prefetchPlaces_[4] = {}; // the places of the steps Prefetch asks for
    double placeRadius_ = std::numeric_limits<double>::quiet_NaN(); // the radius place_ was made for
    bool windowed_ = false;                                         // whether FromWindow may read the steps
    // The view's sides less one for the tests of the lanes, the row stride, and the answers of
    // a clear bit and of a set one against it, in every lane.
    __m128i viewLeft_{}, viewRight_{}, viewTop_{}, viewBottom_{}, rowStride_{}, clearLane_{}, flipLane_{};
#endif
    // Whether step k of the probe in hand is ink, as Across tests it.
    bool InkAt(int k) {
        const double d = step_[size_t(k)];
        const double x = centreX_ + (radius_ + d) * ca_, y = centreY_ + (radius_ + d) * sa_;
        const long px = RoundToPixel(x), py = RoundToPixel(y);
        // A bit is read again rather than asked whether it is the one read last: which of the
        // two a step is is as good as random, and reading it again leaves the same state.
        if (oneBit_ && bits_) {
            const bool in = px >= left_ && px < right_ && py >= top_ && py < bottom_;
            state_.tested = true;
            state_.px = px;
            state_.py = py;
            if (!in) return state_.ink = false;
            const uint8_t byte = bits_[int64_t(py) * stride_ + (px >> 3)];
            state_.ink = (byte & (0x80 >> (px & 7))) != 0 ? inkIfSet_ : inkIfClear_;
            state_.read = true;
            state_.readX = px;
            state_.readY = py;
            return state_.ink;
        }
        if (state_.tested && px == state_.px && py == state_.py) return state_.ink;
        state_.tested = true;
        state_.px = px;
        state_.py = py;
        if (!bits_ || px < left_ || px >= right_ || py < top_ || py >= bottom_) {
            state_.ink = false;
        } else if (oneBit_) {
            const uint8_t byte = bits_[int64_t(py) * stride_ + (px >> 3)];
            state_.ink = (byte & (0x80 >> (px & 7))) != 0 ? inkIfSet_ : inkIfClear_;
            state_.read = true;
            state_.readX = px;
            state_.readY = py;
        } else {
            state_.ink = lookup_->Test(int(px), int(py)) == 1;
        }
        return state_.ink;
    }
    double step_[kMostSteps];                                      // the first steps_ are set
    double stepsReach_ = std::numeric_limits<double>::quiet_NaN(); // the reach step_ holds the steps of
    int steps_ = 0;      // how many, 0 when FromCircle cannot take them
    int circleStep_ = 0; // the first step at or beyond the circle
    double centreX_ = 0, centreY_ = 0, radius_ = 0, ca_ = 0, sa_ = 0;
    struct State {
        bool tested = false, ink = false, read = false;
        long px = 0, py = 0;
        long readX = 0, readY = 0;
    };
    // The span of a pixel k from 1 to 2^40 is [k - 0.5, k + 0.5): every v in it rounds (halves
    // away from zero) to k, and both bounds are exact. Follows v into the span it lies in, that
    // of k or of a neighbour (k - 1 only from 2 on, since -0.5 rounds to -1); false when v lies
    // further off, where it must be rounded.
    static bool Follow(double v, long* k, double* lo, double* hi) {
        if (v >= *lo && v < *hi) return true;
        if (v >= *hi && v < *hi + 1.0 && *k + 1 < kSpanLimit) {
            ++*k;
            *lo = *hi;
            *hi += 1.0;
            return true;
        }
        if (v < *lo && v >= *lo - 1.0 && *k >= 2) {
            --*k;
            *hi = *lo;
            *lo -= 1.0;
            return true;
        }
        return false;
    }

    InkLookup* lookup_;
    const uint8_t* bits_;
    long left_, right_, top_, bottom_;
    bool oneBit_, inkIfSet_, inkIfClear_;
    int64_t stride_;
    State state_;
};

// Tests the last pixel inside the view that the probe across the stroke on every radius, each
// from -reach to reach in half pixels, would test.
void TestLastProbedPixel(double a0, double sweep, int samples, double reach, double cx, double cy, double r,
                         InkLookup* lookup) {
    for (int i = samples; i >= 0; --i) {
        const double a = a0 + sweep * i / samples;
        const double ca = std::cos(a), sa = std::sin(a);
        double last = -reach;
        while (last + 0.5 <= reach)
            last += 0.5;
        for (double d = last; d >= -reach; d -= 0.5)
            if (InkInView(cx + (r + d) * ca, cy + (r + d) * sa)) {
                (void)InkBefore(cx + (r + d) * ca, cy + (r + d) * sa, lookup);
                return;
            }
    }
}

// The stroke points of one arc's radii, as ProbeStroke finds them; `window` lets the probes read
// four steps at a time where the processor allows.
void Probe(double centreX, double centreY, double radius, double a0, double sweep, int samples, double reach,
           double widest, bool window, std::vector<PointD>* centres) {
    InkLookup lookup(VectorizeBuffers.lpEditDib);
    ProbeInk probe(&lookup, window);
    bool cutShort = false;
    bool probed = false;
#ifdef MORVANTA_CURVE_PROBE_AVX2
    if (probe.TakesArc(reach)) {
        probe.ProbeArc(centreX, centreY, radius, a0, sweep, samples, reach, widest, centres);
        cutShort = true; // as FromCircle's probes leave it
        probed = true;
    }
#endif
    for (int i = 0; i <= samples && !probed; ++i) {
        const double a = a0 + sweep * i / samples;
        const double ca = std::cos(a), sa = std::sin(a);
        // The run of ink across the stroke nearest the circle; a crossing line or a blot
        // makes it too wide to tell the stroke's middle.
        StrokeAcross found;
        if (probe.FromCircle(centreX, centreY, radius, ca, sa, reach, &found)) {
            // The pixel read last is another than the whole probe's.
            cutShort = true;
        } else {
            found = probe.Across(centreX, centreY, radius, ca, sa, reach);
            cutShort = cutShort || found.cutShort;
        }
        const double best = found.best, bestMiddle = found.middle, bestWidth = found.width;
        if (best > reach || bestWidth > widest) continue;
        centres->push_back({centreX + (radius + bestMiddle) * ca, centreY + (radius + bestMiddle) * sa});
    }
    // The pixel tested last is the one a test of every step would have ended on.
    probe.Finish();
    if (cutShort) TestLastProbedPixel(a0, sweep, samples, reach, centreX, centreY, radius, &lookup);
}

} // namespace

// Whether InkBefore would test a pixel at (x, y).
bool InkInView(double x, double y) {
    const auto& v = PixelAccess.ViewRect;
    const long px = RoundToPixel(x), py = RoundToPixel(y);
    return VectorizeBuffers.lpEditDib && px >= v.left + 2 && px < v.right && py >= v.top + 2 && py < v.bottom;
}

bool InkBefore(double x, double y, InkLookup* lookup) {
    return InkAtPixel(RoundToPixel(x), RoundToPixel(y), lookup);
}

void ProbeStroke(double centreX, double centreY, double radius, double a0, double sweep, int samples,
                 double reach, double widest, std::vector<PointD>* centres) {
    Probe(centreX, centreY, radius, a0, sweep, samples, reach, widest, true, centres);
}

void ProbeStrokeByWalk(double centreX, double centreY, double radius, double a0, double sweep, int samples,
                       double reach, double widest, std::vector<PointD>* centres) {
    Probe(centreX, centreY, radius, a0, sweep, samples, reach, widest, false, centres);
}

} // namespace curves
