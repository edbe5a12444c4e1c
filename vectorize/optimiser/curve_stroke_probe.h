// The probe across a stroke on one radius of a circle: step by step, or four steps at a time.
#pragma once

#include "vectorize/optimiser/ink_lookup.h"

#include "core/geometry/geometry_types.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_CURVE_PROBE_AVX2 1
#endif

namespace curves {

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
    ProbeInk(InkLookup* lookup, bool window);

    // The probe of one radius from -reach to reach in half pixels, stopping once no run of
    // ink can lie nearer the circle than the nearest found: a run that starts at or beyond the
    // nearest middle so far cannot be nearer, its middle lying past its start (the steps are
    // whole halves, so this is exact). Kept apart, and small, so that its loop keeps what it
    // reads in registers.
    [[gnu::noinline]] StrokeAcross Across(double centreX, double centreY, double radius, double ca, double sa,
                                          double reach);
    // The probe of one radius as Across finds it, looking at the steps from the circle outwards
    // instead (d from -reach to reach in half pixels, the step past reach paper). Runs of ink
    // wholly on one side of the circle lie further from it the further out they lie, so only
    // three can be nearest: the run at the circle's own step, the next one inwards and the
    // next one outwards; each is looked for only as far as it could still be nearer than the
    // nearest so far (the earlier run winning a tie, as in Across). False when the steps do not
    // fit its table; the pixel read last is not the one Across ends on (see Finish).
    [[gnu::noinline]] bool FromCircle(double centreX, double centreY, double radius, double ca, double sa,
                                      double reach, StrokeAcross* result);
    // Hands the pixel read last to the lookup, as its own test would have left it.
    void Finish() {
        if (state_.read) lookup_->Tested(int(state_.readX), int(state_.readY));
        state_.read = false;
    }
#ifdef MORVANTA_CURVE_PROBE_AVX2
    // Whether ProbeArc may take every probe of an arc for this reach: FromWindow reads them all.
    bool TakesArc(double reach);
    // The stroke points of the radii at a0 + sweep * i / samples, i from 0 to samples, found as
    // FromCircle finds them one radius a call (TakesArc said FromWindow reads them), those of the
    // runs no further than reach and no wider than widest put in `centres`. One loop with the
    // reads in it: the two calls per radius and their set-up were a fifth of a probe's work.
    [[gnu::target("avx2,bmi2")]] void ProbeArc(double centreX, double centreY, double radius, double a0,
                                               double sweep, int samples, double reach, double widest,
                                               std::vector<PointD>* centres);
#endif

  private:
    // The steps as Across makes them, by adding halves (the same for every radius of a circle,
    // and mostly of a run: they are made again only for another reach); none when they do not
    // fit the table.
    void SetSteps(double reach);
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
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m128i RoundFour(__m256d x);
    // Bit k - from of the answer is whether step k, from `from` on for `count` steps, is ink as
    // InkAt tests it; four steps at a time, without a jump on what a step finds.
    // The bits below bit i (none below 0, all from 64 on), without a jump.
    [[gnu::target("bmi2"), gnu::always_inline]] static inline uint64_t BitsBelow(int i);
    // The probe in hand's centre and direction in every lane.
    struct ProbeLanes {
        __m256d cx, cy, ca, sa;
    };
    [[gnu::target("avx2"), gnu::always_inline]] inline ProbeLanes Lanes() const;
    [[gnu::target("avx2"), gnu::always_inline]] inline uint64_t ReadSteps(const ProbeLanes& probe, int from,
                                                                          int count) const;
    // FromCircle's finding taken from the bits of the steps about the circle's (ReadSteps): the
    // nearest run is the one at the circle's step, the nearest one wholly inwards or the nearest
    // one wholly outwards (see FromCircle), each read off the bits. Where one of them could
    // reach past the steps read, or a run beyond them could still be as near, the steps read are
    // widened that way and the runs read again. False when the steps do not fit the bits.
    [[gnu::target("avx2,bmi2"), gnu::noinline]] bool FromWindow(StrokeAcross* result);
    // Makes place_ for the radius in hand, and the places Prefetch asks for.
    void SetPlaces();
    int WindowLow() const;
    // Asks for the rows of the bits a window of the radius (ca, sa) reads: its ends and the
    // first step of each four, taken to whole pixels by truncation (a hint, never read).
    [[gnu::target("avx2"), gnu::always_inline]] inline void Prefetch(double ca, double sa) const;
    // The direction of the radius at a into slot, its window's rows asked for.
    [[gnu::target("avx2"), gnu::always_inline]] inline void Direction(double a, double* slot);
    // FromWindow's reading of steps_ up to 64.
    [[gnu::target("avx2,bmi2"), gnu::always_inline]] inline void ReadWindow(StrokeAcross* result);
    double place_[kMostSteps + 4];  // radius_ plus each step, and four lanes past the last
    double prefetchPlaces_[4] = {}; // the places of the steps Prefetch asks for
    double placeRadius_ = std::numeric_limits<double>::quiet_NaN(); // the radius place_ was made for
    bool windowed_ = false;                                         // whether FromWindow may read the steps
    // The view's sides less one for the tests of the lanes, the row stride, and the answers of
    // a clear bit and of a set one against it, in every lane.
    __m128i viewLeft_{}, viewRight_{}, viewTop_{}, viewBottom_{}, rowStride_{}, clearLane_{}, flipLane_{};
#endif
    // Whether step k of the probe in hand is ink, as Across tests it.
    inline bool InkAt(int k);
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
    static inline bool Follow(double v, long* k, double* lo, double* hi);

    InkLookup* lookup_;
    const uint8_t* bits_;
    long left_, right_, top_, bottom_;
    bool oneBit_, inkIfSet_, inkIfClear_;
    int64_t stride_;
    State state_;
};

} // namespace curves
