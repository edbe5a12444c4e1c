// The probe across an arc's stroke: on each radius, the run of ink nearest the circle.
#include "vectorize/optimiser/curve_ink_probe.h"

#include "vectorize/optimiser/curve_stroke_probe.h"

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

namespace curves {

ProbeInk::ProbeInk(InkLookup* lookup, bool window)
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

[[gnu::noinline]] StrokeAcross ProbeInk::Across(double centreX, double centreY, double radius, double ca,
                                                double sa, double reach) {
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

[[gnu::noinline]] bool ProbeInk::FromCircle(double centreX, double centreY, double radius, double ca,
                                            double sa, double reach, StrokeAcross* result) {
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

void ProbeInk::SetSteps(double reach) {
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

inline bool ProbeInk::InkAt(int k) {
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

inline bool ProbeInk::Follow(double v, long* k, double* lo, double* hi) {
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

namespace {

bool InkAtPixel(long px, long py, InkLookup* lookup) {
    const uint8_t* bits = VectorizeBuffers.lpEditDib;
    const auto& v = PixelAccess.ViewRect;
    // The region the optimiser writes: a solid grown into the margin would reach where no
    // segment is written.
    if (!bits || px < v.left + 2 || px >= v.right || py < v.top + 2 || py >= v.bottom) return false;
    return (lookup ? lookup->Test(int(px), int(py)) : TestRasterPixel(int(px), int(py), bits)) == 1;
}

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
