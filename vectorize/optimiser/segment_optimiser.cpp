// The segment optimiser: appending to the segment table, the fixed order of preparations around
// the recognition passes, the write-out of survivors and the skew measurement.
#include "vectorize/optimiser/segment_optimiser.h"

#include "vectorize/optimiser/arrow_lines.h"
#include "vectorize/optimiser/combine_segments.h"
#include "vectorize/optimiser/dash_segments.h"
#include "vectorize/optimiser/hatch_lines.h"
#include "vectorize/optimiser/loose_ends.h"
#include "vectorize/optimiser/snap_curves.h"
#include "vectorize/optimiser/snap_pass_thros.h"
#include "vectorize/optimiser/sorted_positions.h"
#include "vectorize/optimiser/square_groups.h"
#include "vectorize/optimiser/written_region.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/packed_sort.h"
#include "core/geometry/point_sort.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_PREPARE_AVX2 1
#endif

namespace {

constexpr double kDegreesPerRadian = 57.29577951;

SegmentTableState& T() {
    return SegmentTable;
}
int Points() {
    return std::clamp(SegmentTable.SegmentPointCount, 0, SegmentTableCapacity);
}

bool Live(int p) {
    return T().kind[p] < SegmentKindDropped;
}

// The first test alone holds for every vertical segment, as good as random in the table's order,
// so a jump between the two tests was mostly guessed wrong. The bits of magnitudes order as the
// magnitudes do (a NaN's above every number's), so below a positive threshold both tests are one
// compare of the larger bits (the compiler turns two tests joined by bits back into two jumps).
bool Degenerate(int p, double threshold = 0.1) {
    const double dx = std::fabs(T().x[p] - T().x[p + 1]), dy = std::fabs(T().y[p] - T().y[p + 1]);
    if (!(threshold > 0.0)) return dx < threshold && dy < threshold;
    return std::max(std::bit_cast<uint64_t>(dx), std::bit_cast<uint64_t>(dy)) <
           std::bit_cast<uint64_t>(threshold);
}

void Drop(int p) {
    T().kind[p] = T().kind[p + 1] = SegmentKindDropped;
    T().angle[p] = 0.0;
}

// Which way a segment's ends lie is as good as random in the table's order, so a jump on it is
// guessed wrong about every other segment: the ends are exchanged or not by selects of their bits
// under a mask, all ones where they are exchanged, and written either way.
double Pick(double kept, double taken, uint64_t mask) {
    const uint64_t a = std::bit_cast<uint64_t>(kept), b = std::bit_cast<uint64_t>(taken);
    return std::bit_cast<double>(a ^ ((a ^ b) & mask));
}

// `taken` where `on`, else `kept`, by bits (the compiler turns a choice of two kinds into a jump).
int16_t PickKind(int16_t kept, int16_t taken, bool on) {
    return int16_t(kept ^ ((kept ^ taken) & -int16_t(on)));
}

[[gnu::always_inline]] inline void ExchangeEndsIf(int p, bool exchange, bool arrowAware) {
    SegmentTableState& t = T();
    const uint64_t mask = uint64_t(0) - uint64_t(exchange);
    const double x0 = t.x[p], x1 = t.x[p + 1], y0 = t.y[p], y1 = t.y[p + 1];
    t.x[p] = Pick(x0, x1, mask);
    t.x[p + 1] = Pick(x1, x0, mask);
    t.y[p] = Pick(y0, y1, mask);
    t.y[p + 1] = Pick(y1, y0, mask);
    if (!arrowAware) return;
    // The two arrow ends trade places by their bits: kVectorArrowLine1 ^ kVectorArrowLine2 turns
    // either into the other.
    static_assert((kVectorArrowLine1 ^ kVectorArrowLine2 ^ kVectorArrowLine1) == kVectorArrowLine2);
    for (int q : {p, p + 1}) {
        const uint8_t a = t.arrowType[q];
        const bool arrow = (a == kVectorArrowLine1) | (a == kVectorArrowLine2);
        t.arrowType[q] =
            uint8_t(a ^ (uint8_t(arrow & exchange) * uint8_t(kVectorArrowLine1 ^ kVectorArrowLine2)));
    }
}

// Puts the upper end first (the left one on a tie); never clears swapped.
[[gnu::always_inline]] inline void Order(int p, bool arrowAware = false) {
    const double y0 = T().y[p], y1 = T().y[p + 1];
    const bool exchange = (y0 > y1) | ((y0 == y1) & (T().x[p] > T().x[p + 1]));
    ExchangeEndsIf(p, exchange, arrowAware);
    const uint8_t s = T().swapped[p];
    T().swapped[p] = uint8_t(s ^ ((s ^ 1) & (0 - uint8_t(exchange))));
}

// The preparations measure every segment again before each pass although a pass moves only a
// few. An angle is a function of the two differences of the ends' coordinates alone, and a length
// of the two differences' magnitudes alone, in either order (hypot(x, y), hypot(y, x) and
// hypot(x, -y) are one value), so each segment keeps the differences of its last angle on each
// plane (the axes as they came, or exchanged) and of its last length, bit for bit, with what they
// gave: a measure of the very same differences gives the kept value, which the library's call
// would give again. A memo of the ends themselves, one entry a segment for both planes, missed at
// nearly every measure (the planes take turns). The kept values follow no pass: a pass that writes
// an angle or a length of its own leaves the differences' own measure as it was.
struct KeptMeasure {
    uint64_t first, second; // the bits of the differences (of their magnitudes, lower first)
    double value;           // what they gave
};
// Zero differences give zero either way, so the zeros of the start are kept values too.
struct KeptMeasures {
    KeptMeasure angle[2][SegmentTableCapacity / 2 + 2]; // by plane, by segment
    KeptMeasure length[SegmentTableCapacity / 2 + 2];
    int plane = 0; // 1 while the axes are exchanged
};
KeptMeasures Kept;

// The kept measure's new differences and value, out of line: a measure kept is the common case.
[[gnu::noinline]] double KeepAngle(KeptMeasure& k, uint64_t first, uint64_t second, double dy, double dx) {
    k = {first, second, std::atan2(dy, dx) * kDegreesPerRadian};
    return k.value;
}
[[gnu::noinline]] double KeepLength(KeptMeasure& k, uint64_t first, uint64_t second, double dx, double dy) {
    k = {first, second, std::hypot(dx, dy)};
    return k.value;
}

} // namespace

void KeepSegmentMeasures(int p, double dx, double dy, double angle, double length) {
    if (p < 1 || p >= SegmentTableCapacity) return;
    Kept.angle[Kept.plane][unsigned(p) / 2] = {std::bit_cast<uint64_t>(dy), std::bit_cast<uint64_t>(dx),
                                               angle};
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    const uint64_t a = std::bit_cast<uint64_t>(std::fabs(dx)), b = std::bit_cast<uint64_t>(std::fabs(dy));
    Kept.length[unsigned(p) / 2] = {std::min(a, b), std::max(a, b), length};
}

KeptSegmentMeasure KeptSegmentMeasuresOf(int p) {
    if (p < 1 || p >= SegmentTableCapacity) return {};
    const double dx = T().x[p] - T().x[p + 1], dy = T().y[p] - T().y[p + 1];
    const KeptMeasure& angle = Kept.angle[Kept.plane][unsigned(p) / 2];
    const KeptMeasure& length = Kept.length[unsigned(p) / 2];
    const uint64_t a = std::bit_cast<uint64_t>(std::fabs(dx)), b = std::bit_cast<uint64_t>(std::fabs(dy));
    return {angle.first == std::bit_cast<uint64_t>(dy) && angle.second == std::bit_cast<uint64_t>(dx),
            std::isfinite(dx) && std::isfinite(dy) && length.first == std::min(a, b) &&
                length.second == std::max(a, b),
            angle.value, length.value};
}

namespace {

[[gnu::always_inline]] inline void Measure(int p) {
    const double dy = T().y[p] - T().y[p + 1], dx = T().x[p] - T().x[p + 1];
    KeptMeasure& k = Kept.angle[Kept.plane][unsigned(p) / 2];
    const uint64_t first = std::bit_cast<uint64_t>(dy), second = std::bit_cast<uint64_t>(dx);
    const double a = ((k.first ^ first) | (k.second ^ second)) == 0 ? k.value : KeepAngle(k, first, second, dy, dx);
    T().angle[p] = T().angle[p + 1] = a;
}

[[gnu::always_inline]] inline void MeasureLength(int p) {
    const double dx = T().x[p] - T().x[p + 1], dy = T().y[p] - T().y[p + 1];
    double l;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        l = std::hypot(dx, dy); // an infinity or a NaN is rare, and what it gives need not be symmetric
    } else {
        KeptMeasure& k = Kept.length[unsigned(p) / 2];
        const uint64_t a = std::bit_cast<uint64_t>(std::fabs(dx)), b = std::bit_cast<uint64_t>(std::fabs(dy));
        const uint64_t first = std::min(a, b), second = std::max(a, b);
        l = ((k.first ^ first) | (k.second ^ second)) == 0 ? k.value : KeepLength(k, first, second, dx, dy);
    }
    T().length[p] = T().length[p + 1] = l;
}

void SetKind(int p, int16_t kind) {
    T().kind[p] = T().kind[p + 1] = kind;
}

// Arrow: the arrow step's, every live segment 1, its angle left as it is.
enum class Classes { Deviation, SecondDash, DashOrDeviation, Arrow };

int16_t ClassOf(int p, Classes classes) {
    const double a = T().angle[p];
    // The angles come in no order, so the tests are joined without jumps.
    switch (classes) {
    case Classes::Deviation:
        return int16_t((a > -5.0) | (a < -175.0));
    case Classes::SecondDash:
        return int16_t((T().dashType[p] != 0) | (a > -10.0) | (a < -170.0));
    case Classes::DashOrDeviation:
        return int16_t((T().dashType[p] != 0) | (a > -5.0) | (a < -175.0));
    case Classes::Arrow:
        return 1;
    }
    return 0;
}

// Order(p) where `on`, by selects: nothing changes where it is not.
[[gnu::always_inline]] inline void OrderIf(int p, bool on, bool arrowAware) {
    SegmentTableState& t = T();
    const double y0 = t.y[p], y1 = t.y[p + 1];
    const bool exchange = on & ((y0 > y1) | ((y0 == y1) & (t.x[p] > t.x[p + 1])));
    ExchangeEndsIf(p, exchange, arrowAware);
    const uint8_t s = t.swapped[p];
    t.swapped[p] = uint8_t(s ^ ((s ^ 1) & (0 - uint8_t(exchange))));
}

// Which segments a pass dropped, and which of them it moved since their last measure, are as good
// as random in the table's order, so jumps on them were guessed wrong at every few segments. The
// walks below take every segment through their steps by selects, nothing written where a step
// does not apply, and a segment measured whose kept angle is not that of its differences takes the
// kept one (and what follows from it) for now and is listed: the list's angles, and what follows
// from them, are worked out after the walk. Each segment's steps touch its own entries and its own
// kept measure alone, so they come out as a walk taking each segment in turn leaves them.
class MovedList {
  public:
    explicit MovedList(int points) {
        thread_local std::vector<int> list;
        list.resize(size_t(std::max(points, 0) / 2) + 1);
        list_ = list.data();
    }
    // The kept angle of segment p where `on` (its angle left as it is elsewhere), p listed when
    // that is not the angle of its differences.
    [[gnu::always_inline]] void KeptAngleIf(int p, bool on) {
        SegmentTableState& t = T();
        const double dy = t.y[p] - t.y[p + 1], dx = t.x[p] - t.x[p + 1];
        const KeptMeasure& k = Kept.angle[Kept.plane][unsigned(p) / 2];
        const bool same =
            ((k.first ^ std::bit_cast<uint64_t>(dy)) | (k.second ^ std::bit_cast<uint64_t>(dx))) == 0;
        list_[listed_] = p;
        listed_ += size_t(on & !same);
        const uint64_t mask = uint64_t(0) - uint64_t(on);
        t.angle[p] = Pick(t.angle[p], k.value, mask);
        t.angle[p + 1] = Pick(t.angle[p + 1], k.value, mask);
    }
    // Lists p where `on`.
    [[gnu::always_inline]] void List(int p, bool on) {
        list_[listed_] = p;
        listed_ += size_t(on);
    }
    // Measures each segment listed and gives it to `then`.
    template <typename Then> void Measure(Then then) const {
        for (size_t i = 0; i < listed_; ++i) {
            ::Measure(list_[i]);
            then(list_[i]);
        }
    }

  private:
    int* list_;
    size_t listed_ = 0;
};

// What a preparation's walk does to each segment before its own steps: the pass's end order given
// back (the ends the preparation before exchanged are exchanged again, the arrow ends renamed with
// them where `arrows`), then the axes exchanged. All of it is decided by each segment's own
// entries, so one walk of the table does it.
struct BeforePreparing {
    bool giveBack = false, arrows = false, exchange = false;
};

// What the steps of a walk read of the table and the call.
struct PreparingWalk {
    const KeptMeasure* kept; // the plane's
    double threshold;
    BeforePreparing before;
    MovedList* moved;
};

// The arrow ends of segment p renamed where `on` (kVectorArrowLine1 ^ kVectorArrowLine2 turns either
// into the other).
[[gnu::always_inline]] inline void RenameArrowEndsIf(int p, bool on) {
    SegmentTableState& t = T();
    for (int q : {p, p + 1}) {
        const uint8_t a = t.arrowType[q];
        const bool arrow = (a == kVectorArrowLine1) | (a == kVectorArrowLine2);
        t.arrowType[q] = uint8_t(a ^ (uint8_t(arrow & on) * uint8_t(kVectorArrowLine1 ^ kVectorArrowLine2)));
    }
}

template <Classes C> [[gnu::always_inline]] inline int16_t ClassOfAngle(int p, double a) {
    if constexpr (C == Classes::Deviation)
        return int16_t((a > -5.0) | (a < -175.0));
    else if constexpr (C == Classes::SecondDash)
        return int16_t((T().dashType[p] != 0) | (a > -10.0) | (a < -170.0));
    else if constexpr (C == Classes::DashOrDeviation)
        return int16_t((T().dashType[p] != 0) | (a > -5.0) | (a < -175.0));
    else
        return 1;
}

// One segment's steps of a preparation, after what `before` asks: a live segment of no length
// dropped, the others' upper end put first (the left one on a tie), their kept angle taken (the
// segment listed when it is not that of its differences) and their class set from it.
template <Classes C, bool ArrowAware>
[[gnu::always_inline]] inline void PrepareSegment(int p, const PreparingWalk& w) {
    SegmentTableState& t = T();
    double x0 = t.x[p], x1 = t.x[p + 1], y0 = t.y[p], y1 = t.y[p + 1];
    uint8_t s = t.swapped[p];
    if (w.before.giveBack) {
        const bool back = s == 1;
        const uint64_t mask = uint64_t(0) - uint64_t(back);
        const double gx0 = Pick(x0, x1, mask), gx1 = Pick(x1, x0, mask);
        const double gy0 = Pick(y0, y1, mask), gy1 = Pick(y1, y0, mask);
        x0 = gx0, x1 = gx1, y0 = gy0, y1 = gy1;
        if (w.before.arrows) RenameArrowEndsIf(p, back);
        s = uint8_t(s & (uint8_t(back) - 1));
    }
    if (w.before.exchange) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    const bool live = t.kind[p] < SegmentKindDropped;
    // Below a positive threshold the bits of the magnitudes order as the magnitudes do (a NaN's
    // above every number's), so Degenerate's compare of the larger bits and these two agree.
    const double adx = std::fabs(x0 - x1), ady = std::fabs(y0 - y1);
    const bool degenerate = (adx < w.threshold) & (ady < w.threshold);
    if (live & degenerate) [[unlikely]] {
        t.x[p] = x0, t.x[p + 1] = x1, t.y[p] = y0, t.y[p + 1] = y1;
        t.swapped[p] = s;
        Drop(p);
        return;
    }
    // OrderIf(p, live, ArrowAware)
    const bool exchange = live & ((y0 > y1) | ((y0 == y1) & (x0 > x1)));
    const uint64_t mask = uint64_t(0) - uint64_t(exchange);
    const double ox0 = Pick(x0, x1, mask), ox1 = Pick(x1, x0, mask);
    const double oy0 = Pick(y0, y1, mask), oy1 = Pick(y1, y0, mask);
    t.x[p] = ox0, t.x[p + 1] = ox1, t.y[p] = oy0, t.y[p + 1] = oy1;
    if constexpr (ArrowAware) RenameArrowEndsIf(p, exchange);
    t.swapped[p] = uint8_t(s ^ ((s ^ 1) & (0 - uint8_t(exchange))));
    if constexpr (C == Classes::Arrow) {
        t.kind[p] = PickKind(t.kind[p], 1, live);
        t.kind[p + 1] = PickKind(t.kind[p + 1], 1, live);
        return;
    }
    // moved.KeptAngleIf(p, live)
    const double dy = oy0 - oy1, dx = ox0 - ox1;
    const KeptMeasure& k = w.kept[unsigned(p) / 2];
    const bool same =
        ((k.first ^ std::bit_cast<uint64_t>(dy)) | (k.second ^ std::bit_cast<uint64_t>(dx))) == 0;
    w.moved->List(p, live & !same);
    const uint64_t liveMask = uint64_t(0) - uint64_t(live);
    const double a = Pick(t.angle[p], k.value, liveMask);
    t.angle[p] = a;
    t.angle[p + 1] = Pick(t.angle[p + 1], k.value, liveMask);
    const int16_t kind = ClassOfAngle<C>(p, a);
    t.kind[p] = PickKind(t.kind[p], kind, live);
    t.kind[p + 1] = PickKind(t.kind[p + 1], kind, live);
}

#ifdef MORVANTA_PREPARE_AVX2
// PrepareSegment of two neighbouring segments at once, the four points' places in the lanes of a
// register (p, p + 1, p + 2, p + 3): an end exchanged with the other is the lane beside it, and the
// differences, tests and selects of both segments are one instruction each, in the same arithmetic
// as one segment's. A pair holding a live degenerate segment, which is rare, takes the steps one
// segment at a time. The first segment left is returned.
template <Classes C, bool ArrowAware>
__attribute__((target("avx2"))) int PrepareTwoSegmentsAtATime(int n, const PreparingWalk& w) {
    SegmentTableState& t = T();
    const __m256d threshold = _mm256_set1_pd(w.threshold), sign = _mm256_set1_pd(-0.0);
    // Held apart from w, which the table's byte stores could otherwise change for the compiler.
    const BeforePreparing before = w.before;
    const KeptMeasure* const keptOfPlane = w.kept;
    int p = 1;
    for (; p + 2 < n; p += 4) {
        __m256d x = _mm256_loadu_pd(t.x + p), y = _mm256_loadu_pd(t.y + p);
        const uint8_t sA = t.swapped[p], sB = t.swapped[p + 2];
        const bool backA = sA == 1, backB = sB == 1;
        if (before.giveBack) {
            const __m256d back = _mm256_castsi256_pd(
                _mm256_set_epi64x(-int64_t(backB), -int64_t(backB), -int64_t(backA), -int64_t(backA)));
            x = _mm256_blendv_pd(x, _mm256_permute_pd(x, 0b0101), back);
            y = _mm256_blendv_pd(y, _mm256_permute_pd(y, 0b0101), back);
        }
        if (before.exchange) std::swap(x, y);
        const bool liveA = t.kind[p] < SegmentKindDropped, liveB = t.kind[p + 2] < SegmentKindDropped;
        const __m256d live = _mm256_castsi256_pd(
            _mm256_set_epi64x(-int64_t(liveB), -int64_t(liveB), -int64_t(liveA), -int64_t(liveA)));
        // Lanes p and p + 2 hold the first end's place and the other end's beside it.
        const __m256d xOther = _mm256_permute_pd(x, 0b0101), yOther = _mm256_permute_pd(y, 0b0101);
        const __m256d degenerate = _mm256_and_pd(
            _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(x, xOther)), threshold, _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(y, yOther)), threshold, _CMP_LT_OQ));
        if (_mm256_movemask_pd(_mm256_and_pd(degenerate, live)) & 0b0101) [[unlikely]] {
            PrepareSegment<C, ArrowAware>(p, w);
            PrepareSegment<C, ArrowAware>(p + 2, w);
            continue;
        }
        const __m256d upperLater = _mm256_or_pd(
            _mm256_cmp_pd(y, yOther, _CMP_GT_OQ),
            _mm256_and_pd(_mm256_cmp_pd(y, yOther, _CMP_EQ_OQ), _mm256_cmp_pd(x, xOther, _CMP_GT_OQ)));
        const __m256d exchange = _mm256_and_pd(_mm256_permute_pd(upperLater, 0b0000), live);
        const __m256d ox = _mm256_blendv_pd(x, xOther, exchange), oy = _mm256_blendv_pd(y, yOther, exchange);
        _mm256_storeu_pd(t.x + p, ox);
        _mm256_storeu_pd(t.y + p, oy);
        const int exchanged = _mm256_movemask_pd(exchange);
        const bool exchangeA = exchanged & 1, exchangeB = (exchanged >> 2) & 1;
        uint8_t gA = sA, gB = sB;
        if (before.giveBack) {
            if (before.arrows) {
                RenameArrowEndsIf(p, backA);
                RenameArrowEndsIf(p + 2, backB);
            }
            gA = uint8_t(sA & (uint8_t(backA) - 1));
            gB = uint8_t(sB & (uint8_t(backB) - 1));
        }
        if constexpr (ArrowAware) {
            RenameArrowEndsIf(p, exchangeA);
            RenameArrowEndsIf(p + 2, exchangeB);
        }
        t.swapped[p] = uint8_t(gA ^ ((gA ^ 1) & (0 - uint8_t(exchangeA))));
        t.swapped[p + 2] = uint8_t(gB ^ ((gB ^ 1) & (0 - uint8_t(exchangeB))));
        if constexpr (C == Classes::Arrow) {
            t.kind[p] = PickKind(t.kind[p], 1, liveA);
            t.kind[p + 1] = PickKind(t.kind[p + 1], 1, liveA);
            t.kind[p + 2] = PickKind(t.kind[p + 2], 1, liveB);
            t.kind[p + 3] = PickKind(t.kind[p + 3], 1, liveB);
            continue;
        }
        // The differences dy, dx of both segments beside each other, as their kept measures hold them.
        const __m256d dy = _mm256_sub_pd(oy, _mm256_permute_pd(oy, 0b0101));
        const __m256d dx = _mm256_sub_pd(ox, _mm256_permute_pd(ox, 0b0101));
        const KeptMeasure &kA = keptOfPlane[unsigned(p) / 2], &kB = keptOfPlane[unsigned(p) / 2 + 1];
        const __m256i kept = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(&kB.first),
                                                 reinterpret_cast<const __m128i*>(&kA.first));
        const int same = _mm256_movemask_pd(
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(_mm256_unpacklo_pd(dy, dx)), kept)));
        w.moved->List(p, liveA & ((same & 0b0011) != 0b0011));
        w.moved->List(p + 2, liveB & ((same & 0b1100) != 0b1100));
        const __m256d angle = _mm256_blendv_pd(_mm256_loadu_pd(t.angle + p),
                                               _mm256_set_pd(kB.value, kB.value, kA.value, kA.value), live);
        _mm256_storeu_pd(t.angle + p, angle);
        const __m128d angles =
            _mm_unpacklo_pd(_mm256_castpd256_pd128(angle), _mm256_extractf128_pd(angle, 1));
        const int16_t kindA = ClassOfAngle<C>(p, _mm_cvtsd_f64(angles));
        const int16_t kindB = ClassOfAngle<C>(p + 2, _mm_cvtsd_f64(_mm_unpackhi_pd(angles, angles)));
        t.kind[p] = PickKind(t.kind[p], kindA, liveA);
        t.kind[p + 1] = PickKind(t.kind[p + 1], kindA, liveA);
        t.kind[p + 2] = PickKind(t.kind[p + 2], kindB, liveB);
        t.kind[p + 3] = PickKind(t.kind[p + 3], kindB, liveB);
    }
    return p;
}
#endif

// The preparation of every segment (PrepareSegment) in one walk of the table: each segment's steps
// touch its own entries alone. The class and whether the arrow ends go with the ends are known
// for the whole walk, and the table's count and the plane's kept measures are read once.
template <Classes C, bool ArrowAware> void PrepareInOneWalk(double threshold, BeforePreparing before) {
    SegmentTableState& t = T();
    const int n = Points();
    if (before.exchange) {
        Kept.plane ^= 1;
        if (n % 2 == 1) std::swap(t.x[n], t.y[n]); // no segment's point, but its axes are exchanged too
    }
    MovedList moved(n);
    const PreparingWalk w{Kept.angle[Kept.plane], threshold, before, &moved};
    int p = 1;
#ifdef MORVANTA_PREPARE_AVX2
    if (PackedSortHasAvx2()) p = PrepareTwoSegmentsAtATime<C, ArrowAware>(n, w);
#endif
    for (; p < n; p += 2)
        PrepareSegment<C, ArrowAware>(p, w);
    moved.Measure([](int q) { SetKind(q, ClassOf(q, C)); });
}

template <Classes C> void PrepareInOneWalkOf(double threshold, bool arrowAware, BeforePreparing before) {
    if (arrowAware)
        PrepareInOneWalk<C, true>(threshold, before);
    else
        PrepareInOneWalk<C, false>(threshold, before);
}

// The curve passes' kinds: dash lines 0, vertical segments 2, the others 3 or 4 by the way they
// lean.
int16_t CurveKindOf(int p) {
    const double a = T().angle[p];
    const int16_t kind = PickKind(int16_t(4 - int(a < -90.0)), 2, (a > -90.1) & (a < -89.9));
    return PickKind(kind, 0, T().dashType[p] != 0);
}

#ifdef MORVANTA_PREPARE_AVX2
// GiveBackAndExchange's steps of two neighbouring segments at once, as PrepareTwoSegmentsAtATime
// takes them; the first segment left is returned.
__attribute__((target("avx2"))) int GiveBackTwoSegmentsAtATime(int n, bool arrowAware, bool exchange) {
    SegmentTableState& t = T();
    int p = 1;
    for (; p + 2 < n; p += 4) {
        const uint8_t sA = t.swapped[p], sB = t.swapped[p + 2];
        const bool backA = sA == 1, backB = sB == 1;
        const __m256d back = _mm256_castsi256_pd(
            _mm256_set_epi64x(-int64_t(backB), -int64_t(backB), -int64_t(backA), -int64_t(backA)));
        __m256d x = _mm256_loadu_pd(t.x + p), y = _mm256_loadu_pd(t.y + p);
        x = _mm256_blendv_pd(x, _mm256_permute_pd(x, 0b0101), back);
        y = _mm256_blendv_pd(y, _mm256_permute_pd(y, 0b0101), back);
        if (exchange) std::swap(x, y);
        _mm256_storeu_pd(t.x + p, x);
        _mm256_storeu_pd(t.y + p, y);
        t.swapped[p] = uint8_t(sA & (uint8_t(backA) - 1));
        t.swapped[p + 2] = uint8_t(sB & (uint8_t(backB) - 1));
        if (arrowAware) {
            RenameArrowEndsIf(p, backA);
            RenameArrowEndsIf(p + 2, backB);
        }
    }
    return p;
}
#endif

// The ends the last preparation exchanged given back (the arrow ends renamed with them where
// `arrowAware`), then the axes exchanged where `exchange`, in one walk of the table.
void GiveBackAndExchange(bool arrowAware, bool exchange) {
    SegmentTableState& t = T();
    const int n = Points();
    int p = 1;
#ifdef MORVANTA_PREPARE_AVX2
    if (PackedSortHasAvx2()) p = GiveBackTwoSegmentsAtATime(n, arrowAware, exchange);
#endif
    for (; p < n; p += 2) {
        const bool back = t.swapped[p] == 1;
        ExchangeEndsIf(p, back, arrowAware);
        t.swapped[p] = uint8_t(t.swapped[p] & (uint8_t(back) - 1));
        if (exchange) {
            std::swap(t.x[p], t.y[p]);
            std::swap(t.x[p + 1], t.y[p + 1]);
        }
    }
    if (exchange) {
        if (n % 2 == 1) std::swap(t.x[n], t.y[n]); // no segment's point, but its axes are exchanged too
        Kept.plane ^= 1;
    }
}

void Prepare(double threshold, Classes classes, bool arrowAware = false, BeforePreparing before = {}) {
    switch (classes) {
    case Classes::Deviation:
        return PrepareInOneWalkOf<Classes::Deviation>(threshold, arrowAware, before);
    case Classes::SecondDash:
        return PrepareInOneWalkOf<Classes::SecondDash>(threshold, arrowAware, before);
    case Classes::DashOrDeviation:
        return PrepareInOneWalkOf<Classes::DashOrDeviation>(threshold, arrowAware, before);
    case Classes::Arrow:
        return PrepareInOneWalk<Classes::Arrow, false>(threshold, before);
    }
}

void Sort() {
    (void)SortPointsByRasterOrder(Points(), T().y, T().x);
}

// A segment is dropped when a later one has exactly its length and ends; walking the table
// backwards with the keys seen so far finds that in one pass instead of comparing every pair.
// The keys seen lie in an open-addressed table of at least twice as many slots as segments, kept
// from batch to batch with a stamp per slot instead of clearing it: a set of heap nodes cost a node
// per segment of every batch. Keys compare as numbers (-0 and +0 alike, a NaN like nothing), so a
// key with a NaN never finds another and takes a slot of its own, as it would in a set.
struct DuplicateKey {
    double v[5];
    bool operator==(const DuplicateKey& o) const {
        for (int i = 0; i < 5; ++i)
            if (v[i] != o.v[i]) return false;
        return true;
    }
};
struct DuplicateKeys {
    std::vector<DuplicateKey> key;
    std::vector<uint32_t> stamp;
    uint32_t now = 0;
};
DuplicateKeys& SeenKeys() {
    thread_local DuplicateKeys keys;
    return keys;
}

size_t HashOf(const DuplicateKey& k) {
    size_t h = 1469598103934665603ull;
    for (double d : k.v) {
        uint64_t bits = 0;
        const double z = d + 0.0; // -0 and +0 are one key
        std::memcpy(&bits, &z, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    // The places are mostly whole or half pixels, whose low bits are all zero: the bits are mixed
    // down before the table takes the low ones.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

void DropDuplicates() {
    const int n = Points();
    auto keyOf = [](int p) {
        return DuplicateKey{{T().length[p], T().x[p], T().y[p], T().x[p + 1], T().y[p + 1]}};
    };
    std::vector<uint8_t> liveAtStart(size_t(n) + 2, 0);
    for (int p = 1; p < n; p += 2)
        liveAtStart[size_t(p)] = Live(p) ? 1 : 0;
    DuplicateKeys& seen = SeenKeys();
    size_t slots = 64;
    while (slots < size_t(n) + 2)
        slots *= 2;
    if (seen.key.size() < slots) {
        seen.key.assign(slots, DuplicateKey{});
        seen.stamp.assign(slots, 0);
        seen.now = 0;
    }
    const size_t mask = seen.key.size() - 1;
    if (++seen.now == 0) { // once in 2^32 batches every slot is cleared
        std::fill(seen.stamp.begin(), seen.stamp.end(), 0u);
        seen.now = 1;
    }
    const uint32_t now = seen.now;
    for (int p = (n - 1) | 1; p >= 1; p -= 2) {
        if (p + 1 > n || !liveAtStart[size_t(p)]) continue;
        const DuplicateKey key = keyOf(p);
        size_t slot = HashOf(key) & mask;
        while (seen.stamp[slot] == now && !(seen.key[slot] == key))
            slot = (slot + 1) & mask;
        const bool found = seen.stamp[slot] == now;
        if (Degenerate(p) || found) Drop(p);
        if (!found) {
            seen.key[slot] = key;
            seen.stamp[slot] = now;
        }
    }
    for (int p = 1; p < n; p += 2) {
        if (Degenerate(p))
            Drop(p);
        else
            Measure(p);
    }
}

// The preparation on the other plane after a pass: the pass's end order given back, the axes
// exchanged.
constexpr BeforePreparing kOnTheOtherPlane{.giveBack = true, .arrows = false, .exchange = true};

// Duplicates, then pass-through and turning-point snapping on the raster order
// (SnapPassThrosOrCorners).
void SnapPassThrosStep(const VectorizationSettingsRecord& s) {
    DropDuplicates();
    ShowStatusMessage("Optimize Pass Thros");
    Sort();
    SnapPassThrosOrCorners(s.PassThroSnap, 0, 0);
    SnapPassThrosOrCorners(s.PassThroSnap, 0, 0);
    SnapPassThrosOrCorners(12, 0, 1);
    if (!VectorizationType.ContourMap) {
        ShowStatusMessage("Optimize Turning Points");
        SnapPassThrosOrCorners(0, 3, 0);
    }
}

// Deviations, on both planes (CombineVectors, class 0, DeviationFactor, 34 degrees).
void DeviationsStep(const VectorizationSettingsRecord& s) {
    SegmentTable.LooseEndRemovalActive = s.LooseEndsLength > 0 ? 1 : 0;
    Prepare(0.1, Classes::Deviation);
    ShowStatusMessage("Optimize Deviations - Vert Plane");
    Sort();
    CombineVectors(0, s.DeviationFactor, 0, 34.0, 0);
    Prepare(0.1, Classes::Deviation, false, kOnTheOtherPlane);
    ShowStatusMessage("Optimize Deviations - Horiz Plane");
    Sort();
    CombineVectors(0, s.DeviationFactor, 0, 34.0, 0);
    GiveBackAndExchange(false, true);
}

// Loose ends (RemoveLooseEnds while LooseEndRemovalActive is 1).
void LooseEndsStep(int n) {
    for (int p = 1; p < n; p += 2) {
        T().dashType[p] = T().dashType[p + 1] = 0;
        T().arrowType[p] = T().arrowType[p + 1] = 0;
        if (!Live(p)) continue;
        if (Degenerate(p)) {
            Drop(p);
            continue;
        }
        Order(p);
        Measure(p);
        MeasureLength(p);
        SetKind(p, 0);
    }
    if (SegmentTable.LooseEndRemovalActive == 1) {
        ShowStatusMessage("Removing Loose Ends");
        RemoveLooseEnds();
    }
    SegmentTable.LooseEndRemovalActive = 0;
}

// Dash lines (IdentifyDashSegments on each plane).
// The arrow step's walk gives the ends back, and exchanges the axes after the dash passes.
void DashLinesStep(const VectorizationSettingsRecord& s, int n) {
    if (s.IdentifyDashLine == 0) {
        if (!s.IdentifyArrowLine) GiveBackAndExchange(false, false);
    } else {
        for (int p = 1; p < n; p += 2) {
            const bool live = Live(p);
            const int16_t kind = int16_t((T().angle[p] > -10.0) | (T().angle[p] < -170.0));
            T().kind[p] = PickKind(T().kind[p], kind, live);
            T().kind[p + 1] = PickKind(T().kind[p + 1], kind, live);
        }
        ShowStatusMessage("Identifying Dash Lines");
        Sort();
        IdentifyDashSegments(0);
        Prepare(0.1, Classes::SecondDash, false, kOnTheOtherPlane);
        ShowStatusMessage("Identifying Dash Lines");
        Sort();
        IdentifyDashSegments(0);
        if (!s.IdentifyArrowLine) GiveBackAndExchange(false, true);
    }
}

// Arrow lines (the arrowhead probe and IgnoreArrowLine give arrowType).
void ArrowLinesStep(const VectorizationSettingsRecord& s) {
    ShowStatusMessage("Identifying Arrow Lines");
    Prepare(0.1, Classes::Arrow, false,
            {.giveBack = true, .arrows = false, .exchange = s.IdentifyDashLine != 0});
    Sort();
    MarkArrowLines();
    // The orthogonal step's preparation gives the ends back in its own walk.
    if (s.Orthogonal != 1) GiveBackAndExchange(true, false);
}

// Orthogonal lines (CombineVectors mode 1); the axes stay exchanged and the ends Ordered through
// the angle steps.
void OrthogonalStep(const VectorizationSettingsRecord& s) {
    const double deviation = std::max(s.DeviationFactor, 2.5);
    Prepare(0.25, Classes::Deviation, false,
            {.giveBack = s.IdentifyArrowLine != 0, .arrows = true, .exchange = false});
    // Decided for both planes at once, so that a rectangle's sides go square together or keep
    // their common skew; a kept segment is given a class the passes do not work on.
    const std::vector<uint8_t> kept = SegmentsKeptOffSquare(deviation, s.OrthogonalTolerance);
    auto keep = [&kept] {
        for (int p = 1; p + 1 < int(kept.size()); p += 2)
            if (kept[size_t(p)] && T().kind[p] < SegmentKindDropped) SetKind(p, 1);
    };
    keep();
    ShowStatusMessage("Optimize Vectors - 90 degree");
    Sort();
    // Nothing reads the order these two calls leave: the next plane sorts again, and the
    // corners step sorts again whenever it or an angle mode reads the order.
    CombineVectors(0, deviation, 1, s.OrthogonalTolerance, 0, false);
    Prepare(0.25, Classes::Deviation, false, kOnTheOtherPlane);
    keep();
    ShowStatusMessage("Optimize Vectors - 180 degree");
    Sort();
    CombineVectors(0, deviation, 1, s.OrthogonalTolerance, 0, false);
}

// Corners (SnapPassThrosOrCorners with CornerSnap).
void CornersStep(const VectorizationSettingsRecord& s, int n) {
    for (int p = 1; p < n; p += 2) {
        if (Degenerate(p))
            SetKind(p, SegmentKindDropped);
        else if (Live(p))
            MeasureLength(p);
    }
    ShowStatusMessage("Optimize Corners");
    // Without corner snapping and angle modes nothing reads this order before the next pass sorts
    // again.
    const bool anyAngle = s.Angle30 || s.Angle45 || s.Angle60 || s.Angle120 || s.Angle135 || s.Angle150;
    if (s.CornerSnap != 0 || (s.Orthogonal == 1 && anyAngle)) Sort();
    SnapPassThrosOrCorners(0, s.CornerSnap, 0);
}

// Angles, still on exchanged axes (CombineVectors modes 4, 3, 2, 5, 6, 7).
void AnglesStep(const VectorizationSettingsRecord& s) {
    const struct {
        int on;
        const char* status;
        int mode;
    } angles[] = {
        {s.Angle30, "Optimize Vectors - 30 degree", 4},   {s.Angle45, "Optimize Vectors - 45 degree", 3},
        {s.Angle60, "Optimize Vectors - 60 degree", 2},   {s.Angle120, "Optimize Vectors - 120 degree", 5},
        {s.Angle135, "Optimize Vectors - 135 degree", 6}, {s.Angle150, "Optimize Vectors - 150 degree", 7},
    };
    for (const auto& angle : angles) {
        if (!angle.on) continue;
        ShowStatusMessage(angle.status);
        CombineVectors(0, s.DeviationFactor, angle.mode, s.AngleTolerance, 0);
    }
    GiveBackAndExchange(false, true);
}

// Hatch lines (IdentifyHatchLines, two directions per family).
void HatchLinesStep(const VectorizationSettingsRecord& s, int n) {
    for (int p = 1; p < n; p += 2) {
        if (T().kind[p] >= SegmentKindDropped || Degenerate(p)) {
            Drop(p);
            continue;
        }
        if (T().dashType[p] == 0 && T().arrowType[p] == 0) {
            Order(p);
            SetKind(p, 1);
            Measure(p);
        } else {
            SetKind(p, 0);
        }
    }
    ShowStatusMessage("Identify Hatch Lines");
    Sort();
    const struct {
        int on;
        const char* status;
        int first, second;
    } families[] = {
        {s.Hatch90, "Identify Hatchs - 90/180", 0, 1},
        {s.Hatch30, "Identify Hatchs - 30/150", 4, 7},
        {s.Hatch45, "Identify Hatchs - 45/135", 3, 6},
        {s.Hatch60, "Identify Hatchs - 60/120", 2, 5},
    };
    // One warning for the batch however often the order fails it; a failed write ends the
    // hatch step, leaving the lines not yet written as segments.
    PassWarning warning("IdentifyHatchLines");
    for (const auto& family : families) {
        if (!family.on) continue;
        ShowStatusMessage(family.status);
        if (IdentifyHatchLines(family.first, s.HatchAngleTolerance, &warning) != 0 ||
            IdentifyHatchLines(family.second, s.HatchAngleTolerance, &warning) != 0)
            break;
    }
    GiveBackAndExchange(false, false);
    for (int p = 1; p < n; p += 2)
        MeasureLength(p);
}

// Rectangles, circles and curves (SnapCurves modes 0, 1, then 4 or 5): the raster order by kind,
// and the node moves each of them records.
void CurvesStep(const VectorizationSettingsRecord& s, int n) {
    SegmentTableState& t = T();
    MovedList moved(n);
    for (int p = 1; p < n; p += 2) {
        const bool drop = !Live(p) | Degenerate(p);
        OrderIf(p, !drop, true);
        moved.KeptAngleIf(p, !drop);
        t.angle[p] = Pick(t.angle[p], 0.0, uint64_t(0) - uint64_t(drop));
        const int16_t kind = PickKind(CurveKindOf(p), SegmentKindDropped, drop);
        t.kind[p] = t.kind[p + 1] = kind;
    }
    moved.Measure([](int p) { SetKind(p, CurveKindOf(p)); });
    (void)SortPointsByKindAndRasterOrder(n, T().y, T().kind, T().x);
    MoveTables.NodeMoveCount = 0;
    ShowStatusMessage("Identify Rectangles");
    SnapCurves(SnapRectangles, 1, 0.5);
    SortNodeMoves();
    ApplyNodeMoves(1);
    MoveTables.NodeMoveCount = 0;
    if (s.IdentifyCircle) {
        ShowStatusMessage("Identify Circles");
        SnapCurves(SnapCircles, 1, 0.5);
    }
    SortNodeMoves();
    ApplyNodeMoves(1);
    MoveTables.NodeMoveCount = 0;
    if (s.IdentifyArc)
        SnapCurves(SnapArcs, 1, 0.5);
    else if (s.IdentifyBezier)
        SnapCurves(SnapCurvesToBeziers, 1, 0.5);
    SortNodeMoves();
    ApplyNodeMoves(1);
}

// Connect Thro Nodes (CombineVectors through nodes), which gives the ends back in tracking order.
void ConnectThroNodesStep() {
    for (int plane = 0; plane < 2; ++plane) {
        // The other plane's preparation gives the first plane's ends back in its walk.
        Prepare(0.1, Classes::DashOrDeviation, true,
                {.giveBack = plane == 1, .arrows = true, .exchange = plane == 1});
        ShowStatusMessage(plane == 0 ? "Connect Thro Nodes - Vert Plane"
                                     : "Connect Thro Nodes - Horiz Plane");
        Sort();
        CombineVectors(0, 0.2, 0, 1.0, 1);
        // The first plane's ends are given back by the other plane's preparation.
        if (plane == 1) GiveBackAndExchange(true, true);
    }
}

// The passes' order and the preparations each of them is given; the preparations fix the end order
// that the write-out gives back.
void RunOptimisationSteps() {
    const VectorizationSettingsRecord& s = VectorizationSettings;
    const int n = Points();
    Kept.plane = 0;
    SnapPassThrosStep(s);
    DeviationsStep(s);
    LooseEndsStep(n);
    DashLinesStep(s, n);
    if (s.IdentifyArrowLine) ArrowLinesStep(s);
    if (s.Orthogonal == 1) OrthogonalStep(s);
    CornersStep(s, n);
    if (s.Orthogonal == 1) AnglesStep(s);
    if (s.Hatch90 || s.Hatch30 || s.Hatch45 || s.Hatch60) HatchLinesStep(s, n);
    CurvesStep(s, n);
    if (s.ConnectThroNodes == 1) ConnectThroNodesStep();
}

void MeasureSkew() {
    SkewMeasure.MeasuredSkewAngle = 0.0;
    SkewMeasure.MeasuredSkewLength = 0.0;
    int chosen = 0;
    int best = 0;
    for (int p = 1; p < Points(); p += 2) {
        if (T().length[p] > best) {
            chosen = p;
            best = static_cast<int>(T().length[p]);
        }
    }
    if (chosen != 0 && T().length[chosen] >= WorkingRaster.RasterDpi[0] / 4) {
        Measure(chosen);
        const double a = T().angle[chosen];
        bool fits = false;
        double skew = 0.0;
        if (SkewMeasure.SkewMeasureStrip == 1) {
            if (T().y[chosen] == T().y[chosen + 1]) {
                fits = true;
            } else if (a > -45.0) {
                fits = true;
                skew = -a;
            } else if (a < -135.0) {
                fits = true;
                skew = -(a + 180.0);
            }
        } else if (a >= -135.0 && a <= -45.0) {
            fits = true;
            skew = -(a + 90.0);
        }
        if (fits) {
            SkewMeasure.MeasuredSkewAngle = skew;
            SkewMeasure.MeasuredSkewLength = T().length[chosen];
        }
    }
    SegmentTable.SegmentPointCount = 0;
    SegmentTable.SegmentFlushRequested = 0;
    ShowProgressStep(2);
    ShowProgressStep(0);
}

void WriteOut() {
    const VectorizationSettingsRecord& s = VectorizationSettings;
    SeekVectorWorkFileEnd();
    for (int p = 1; p < Points(); p += 2) {
        if (T().kind[p] >= SegmentKindDropped) continue;
        if (!InWrittenRegion(T().x[p], T().y[p]) || !InWrittenRegion(T().x[p + 1], T().y[p + 1])) continue;
        int16_t type = kVectorLine;
        const int dash = T().dashType[p];
        const int arrow = T().arrowType[p];
        if (s.IdentifyDashLine && (dash == kVectorDashLine || dash == kVectorDashDotLine))
            type = static_cast<int16_t>(dash);
        else if (s.IdentifyArrowLine && arrow >= kVectorArrowLine1 && arrow <= kVectorArrowLine3)
            type = static_cast<int16_t>(arrow);
        // A failed write has been reported; the rest of the batch would only fail the same way.
        if (AppendVectorRecord(type, T().x[p] + 0.5, T().y[p] + 0.5, T().x[p + 1] + 0.5, T().y[p + 1] + 0.5,
                               1) != 0)
            break;
    }
    SegmentTable.SegmentPointCount = 0;
    SegmentTable.SegmentFlushRequested = 0;
    ShowProgressStep(2);
    ShowProgressStep(0);
    ShowStatusMessage("Tracking Paths ..");
}

// What a batch saves of the tracker's tables and gives back.
struct SavedTables {
    PathTrackingState tracking;
    std::vector<PathEndMove> moves; // PathEndMoveTable[1..count]
    int moveCount = 0;
};
// The copies of the outermost batch are kept for the next; a batch inside another's passes (none
// does so now) gets its own.
int BatchDepth = 0;
struct BatchSave {
    std::unique_ptr<SavedTables> own;
    SavedTables* tables;
    BatchSave() {
        static const auto kept = std::make_unique<SavedTables>();
        tables = BatchDepth == 0 ? kept.get() : (own = std::make_unique<SavedTables>()).get();
        ++BatchDepth;
    }
    ~BatchSave() { --BatchDepth; }
    BatchSave(const BatchSave&) = delete;
    BatchSave& operator=(const BatchSave&) = delete;
};

void ProcessTable() {
    if (VectorizationType.Measuring) {
        MeasureSkew();
        return;
    }
    ++SegmentTable.OptimizerBatchCount;
    const bool unchanged = VectorizationType.ScanLine || VectorizationType.Sketch ||
                           VectorizationSettings.DeviationFactor == 0.0;
    if (!unchanged) {
        ShowProgressStep(0);
        ShowProgressStep(1);
        // A batch can start while a tracked path is still being handed over; the passes use the
        // step table and the path-end moves as scratch, so the tracker gets them back untouched.
        // The copies live from batch to batch, and of the path-end moves only those in use
        // (1..count) are kept: every reader of the table stops at its count and an append writes
        // its entry, so the entries above were never read. Copying all of both tables, node
        // moves included, into fresh blocks each batch was mostly copying entries that no one reads.
        const BatchSave save;
        SavedTables& saved = *save.tables;
        saved.tracking = PathTracking;
        const int moves = std::clamp(MoveTables.PathEndMoveCount, 0, MoveTableCapacity);
        saved.moveCount = MoveTables.PathEndMoveCount;
        saved.moves.assign(MoveTables.PathEndMoveTable + 1, MoveTables.PathEndMoveTable + 1 + moves);
        RunOptimisationSteps();
        PathTracking = saved.tracking;
        std::copy(saved.moves.begin(), saved.moves.end(), MoveTables.PathEndMoveTable + 1);
        MoveTables.PathEndMoveCount = saved.moveCount;
        InvalidatePathEndMoveIndex();
    }
    WriteOut();
}

} // namespace

void ResetSegmentOptimiser() {
    SegmentTable.SegmentPointCount = 0;
    SegmentTable.SegmentFlushRequested = 0;
    SegmentTable.OptimizerBatchCount = 0;
    SegmentTable.LooseEndRemovalActive = 0;
}

void OptimizeVectors(int x1, int y1, int x2, int y2) {
    SegmentTableState& t = SegmentTable;
    t.SegmentPointCount = std::clamp(t.SegmentPointCount & ~1, 0, SegmentTableCapacity);
    if (t.SegmentFlushRequested != 1) {
        if (t.SegmentPointCount >= SegmentTableCapacity) ProcessTable();
        uint8_t swapped = 0;
        if (y1 > y2 || (y1 == y2 && x1 > x2)) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            swapped = 1;
        }
        const int p = t.SegmentPointCount + 1;
        const double length = std::hypot(double(x1) - x2, double(y1) - y2);
        t.x[p] = x1;
        t.y[p] = y1;
        t.x[p + 1] = x2;
        t.y[p + 1] = y2;
        for (int q : {p, p + 1}) {
            t.pointNumber[q] = static_cast<int16_t>(q);
            t.kind[q] = 0;
            t.length[q] = length;
            t.angle[q] = 0.0;
            t.dashType[q] = 0;
            t.arrowType[q] = 0;
            t.swapped[q] = 0;
        }
        t.swapped[p] = swapped;
        t.SegmentPointCount += 2;
    }
    if (t.SegmentPointCount >= SegmentTableCapacity || t.SegmentFlushRequested == 1) ProcessTable();
}
