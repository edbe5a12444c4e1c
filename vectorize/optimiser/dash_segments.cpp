// Dash and dash-dot rows. A row grows from a short free segment down the sorted order, taking
// each next dash that lies within a gap of the row's end and keeps its direction, and dots on the
// way; the row's far ends are laid out as path steps and reduced like a tracked path, and the
// reduced pieces replace the row.
#include "vectorize/optimiser/dash_segments.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/path_reduction.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kDegreesPerRadian = 57.29577951;
constexpr double kCoincident = 0.1;
constexpr double kDotLength = 3.0;      // an added segment this short counts as a dot
constexpr double kLooseDotLength = 2.0; // a dot that need not point along the row
constexpr int kRowStepLimit = 3996;     // below the step table's own limit, so it never hands a path on

SegmentTableState& T() {
    return SegmentTable;
}

int Partner(int p) {
    return (p & 1) ? p + 1 : p - 1;
}

bool InLine(double delta) {
    return delta < 10.0 || delta > 170.0;
}

// `yes` ? a : b by masks, which no compiler turns back into a jump.
double SelectDouble(bool yes, double a, double b) {
    const uint64_t mask = uint64_t(0) - uint64_t(yes);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) | (std::bit_cast<uint64_t>(b) & ~mask));
}

// atan(t) for t from 0 to 1 within 1.7e-6 (an odd polynomial; its error, sampled every 1e-8 with
// a slope below 3e-4, is at most 1.665e-6), for a direction's size in degrees within 1e-4.
double ApproximateAtan(double t) {
    const double t2 = t * t;
    return t * (0.99997726 +
                t2 * (-0.33262347 +
                      t2 * (0.19354346 + t2 * (-0.11643287 + t2 * (0.05265332 + t2 * -0.01172120)))));
}

// Farther from the bounds of InLine (10 and 170) than this, a difference of directions known within
// 1e-4 degrees and its own rounding is on the same side of each bound as the exact one.
constexpr double kInLineMargin = 1e-3;
// DashOffTheLine's bound on the sine of a direction's difference from the row's line.
const double kOffTheLineBound = std::sin(10.0 / kDegreesPerRadian) + 1e-6;
bool ClearOfInLineBounds(double delta) {
    return std::fabs(delta - 10.0) > kInLineMargin && std::fabs(delta - 170.0) > kInLineMargin;
}

// What the walk down the sorted order reads of the point at one position, kept in the order of the
// walk: a row's walk passes every point of a band of rows across the sheet, and reading them from
// the table's separate arrays in point order is a cache miss per field.
// The point's kind and length are read only through the tests they give, so a visit holds the
// tests beside the point's number, and 24 bytes hold all the walk reads of it.
struct Visit {
    double x = 0.0, y = 0.0;
    uint32_t pointAndTests = 0; // the point (0: the position holds none) above four bits of tests
    int row = 0;                // the last row the point was taken into
    [[nodiscard]] int point() const { return int(pointAndTests >> 4); }
    // What the walk over passed points asks of the point, from its kind and length.
    [[nodiscard]] uint8_t tests() const { return uint8_t(pointAndTests & 15u); }
};
static_assert(sizeof(Visit) == 24);
static_assert(SegmentTableCapacity < (1 << 28));

// A coordinate's place in the raster order, as the sort rounds it from 0 to 65534 (a half up;
// the rest, and a place that is no number, at the nearer end): never smaller for a larger
// coordinate, which is all the look-ups by key need of it, and the sort's own order wherever the
// rows and columns lie in that range.
uint32_t RasterPlace(double v) {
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
uint32_t RasterKey(double x, double y) {
    return (RasterPlace(y) << 16 | RasterPlace(x)) + 1;
}

// Visit::tests: a first point of the row's class, a dash's length, a dot's length, a loose dot's.
constexpr uint8_t kClassFirst = 1, kDashLength = 2, kDot = 4, kLooseDot = 8;

struct Member {
    int point = 0; // the end the row reached first
    int partner = 0;
    int16_t kind = 0; // as it was before the row took it
};

class DashFinder {
  public:
    explicit DashFinder(int klass)
        : klass_(static_cast<int16_t>(klass)),
          n_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)),
          maxDash_(VectorizationSettings.MaxDashLength), maxGap_(VectorizationSettings.MaxGapLength) {
        // One walk of the order gives each position its visit, each point its first position and
        // the later positions of a point that comes again: the visits are laid down in the walk's
        // own order, none zeroed first.
        positionOf_.assign(size_t(n_) + 3, 0);
        repeated_.clear();
        blocks_.clear();
        bool allNear = true;
        // Each position's raster key as the sort makes it, and whether they ascend.
        keys_.resize(size_t(n_) + 2);
        keys_[0] = 0;
        keys_[size_t(n_) + 1] = std::numeric_limits<uint32_t>::max();
        bool ascending = true, every = true;
        WalkTheOrderOnce(&allNear, &ascending, &every);
        moved_.clear();
        movedPositions_.clear();
        hasMoved_.assign(size_t(n_) + 1, 0);
        ordered_ = every && ascending && repeated_.empty();
        // The freedom tests read the order while it holds every point once by ascending keys;
        // the grid is made only when one cannot.
        byKeys_ = ordered_;
        if (!byKeys_) grid_.emplace(n_);
        // A point held at two positions would need both kept in step in the look-ups below, and
        // a row's end far off or no number finds every dash within its gap; such tables go
        // through the band instead, over the blocks' record.
        lookUp_ = repeated_.empty() && allNear;
        if (lookUp_) {
            PrepareLookUps();
            return;
        }
        // The columns of the table's width, for the blocks' record of where their dashes lie (only
        // the walk through the band reads them). A position without a point counts at x = 0, as
        // its empty visit stands.
        double least = std::numeric_limits<double>::infinity(), most = -least;
        for (int s = 1; s <= n_; ++s)
            if (const double x = visits_[size_t(s)].x; std::fabs(x) < kFarCoordinate) {
                least = std::min(least, x);
                most = std::max(most, x);
            }
        if (least < most) {
            columnsLeft_ = least;
            columnWidth_ = (most - least) / 64.0;
        }
        blocks_.resize(size_t(n_ >> kBlockShift) + 1);
        for (size_t b = 0; b < blocks_.size(); ++b)
            Summarize(b);
    }

    void Run() {
        // A row starts at a first point of the class with a dash's length, which its visit's tests
        // tell as they stand (every change of a kind or length reaches the visits). Which
        // positions start a row is as good as random: a word's starts are the bits the set-up's
        // walk made (positions 0 to 63 in the first), which every change of a visit's tests keeps,
        // read again past a row's start when the row changed a kind or a place (only such a change
        // reaches a visit's tests).
        for (int word = 0; word <= n_; word += 64)
            for (uint64_t left = startBits_[size_t(word) >> 6]; left != 0;) {
                const int s = word + std::countr_zero(left);
                left &= left - 1;
                PathTracking.PathStepCount = 0;
                const uint64_t changes = changes_;
                Row(visits_[size_t(s)].point());
                if (changes_ != changes)
                    left = (s & 63) < 63 ? startBits_[size_t(word) >> 6] & (~0ull << ((s & 63) + 1)) : 0;
            }
        PathTracking.PathStepCount = 0;
        if (lookUp_) GiveThePaintedAngles();
    }

  private:
    // Every change of a point the walk reads goes through here, into the table and every position
    // holding the point.
    // What a change touches of the blocks' records: nothing (the row a visit was taken into),
    // the first points of the class (a kind), or everything (a place and length).
    enum class Touches { Nothing, Kind, Place };
    template <typename Change> void Update(int p, Change change, Touches touches) {
        if (p < 1 || p > n_) return;
        if (touches != Touches::Nothing) ++changes_;
        const auto changed = [&](int position) {
            Visit& v = visits_[size_t(position)];
            const uint8_t before = v.tests();
            change(v);
            constexpr uint32_t kStarts = kClassFirst | kDashLength;
            uint64_t& bits = startBits_[size_t(position) >> 6];
            const uint64_t bit = 1ull << (position & 63);
            bits = (v.pointAndTests & kStarts) == kStarts ? bits | bit : bits & ~bit;
            if (lookUp_) {
                if (touches != Touches::Nothing) Relook(position, before, touches == Touches::Place);
                return;
            }
            Block& block = blocks_[size_t(position) >> kBlockShift];
            // A kind changes no dash or dot; a first point that stops being one leaves its block's
            // lowest first point as it was, which only looks at the block more closely.
            if (touches == Touches::Kind && (v.tests() & kClassFirst) != 0 && v.y > block.lowestFirst)
                block.lowestFirst = v.y;
            if (touches == Touches::Place) Summarize(size_t(position) >> kBlockShift);
        };
        const int s = positionOf_[size_t(p)];
        if (s != 0) changed(s);
        for (const auto& [point, position] : repeated_)
            if (point == p) changed(position);
    }
    // The column of x among the 64 across the table, the edge ones for anything beyond them: a
    // larger x never lies in a column further left.
    [[nodiscard]] int ColumnOf(double x) const {
        if (!(columnWidth_ > 0.0)) return 0;
        const double c = (x - columnsLeft_) / columnWidth_;
        if (!(c >= 0.0)) return 0;
        return c >= 63.0 ? 63 : int(c);
    }
    // What the walk over passed points can find in one block of positions, from the visits as
    // they are now (a visit's row does not count: a member of the row is only skipped).
    void Summarize(size_t b) {
        Block block;
        const int from = std::max(1, int(b << kBlockShift)),
                  to = std::min(n_, int(b << kBlockShift) + kBlock - 1);
        for (int s = from; s <= to; ++s) {
            const Visit& v = visits_[size_t(s)];
            const uint8_t tests = v.tests();
            if (tests == 0) continue;
            if ((tests & kClassFirst) != 0 && v.y > block.lowestFirst) block.lowestFirst = v.y;
            if ((tests & kDashLength) != 0) {
                if (!(std::fabs(v.x) < kFarCoordinate)) block.far = true;
                block.dashColumns |= 1ull << ColumnOf(v.x);
            }
            if ((tests & kDot) != 0) block.dots |= 1u << unsigned(s & (kBlock - 1));
        }
        blocks_[b] = block;
    }
    // From the table, which every change writes before it reaches the visits.
    void Retest(Visit& v) const {
        const int p = v.point();
        const double length = T().length[p];
        const unsigned tests = ((p & 1) != 0 && T().kind[p] == klass_ ? kClassFirst : 0) |
                               (length >= 1.0 && length <= maxDash_ ? kDashLength : 0) |
                               (length <= kDotLength ? kDot : 0) |
                               (length <= kLooseDotLength ? kLooseDot : 0);
        v.pointAndTests = uint32_t(p) << 4 | tests;
    }
    // The set-up's one walk of the order: each visit laid down with its tests (by arithmetic: a
    // kind, length and point's side are as good as random down the sorted order), key and place
    // among the points, and at once its block's leaf of the tree of Beyond, its place among the
    // dots and the listed dashes, and its bit among the rows' starts, while the point's kind and
    // length are in hand. The lists serve only the look-ups, made when the table allows them.
    [[gnu::noinline]] void WalkTheOrderOnce(bool* allNear, bool* ascending, bool* every) {
        const int n = n_;
        // Room for every position and a block past the last, taken without filling what a
        // finder before left (each entry is written below).
        visits_.resize(size_t(n) + 1 + (1 << kBeyondShift));
        Visit* const visits = visits_.data();
        visits[0] = Visit{};
        for (size_t k = size_t(n) + 1; k < visits_.size(); ++k)
            visits[k] = Visit{};
        BeginLists();
        dotPositions_.resize(size_t(n));
        dashPositions_.resize(size_t(n));
        startBits_.resize(size_t(n) / 64 + 1);
        double* const leaf = beyond_.data() + beyondLeaves_;
        int* const dots = dotPositions_.data();
        int* const dashes = dashPositions_.data();
        int* const before = dotsBefore_.data();
        uint32_t* const keys = keys_.data();
        int* const positionOf = positionOf_.data();
        const int* const sorted = PointSort.SortIndexArray;
        const int16_t klass = klass_;
        const double maxDash = maxDash_;
        constexpr double kNone = -std::numeric_limits<double>::infinity();
        constexpr uint32_t kStarts = kClassFirst | kDashLength;
        // What a position adds to the lists and the starts, by its tests and whether its kind is
        // not dropped (16): bit 0 a dot, 1 a listed dash (as Listed), 2 a row's start.
        uint8_t adds[32];
        for (unsigned i = 0; i < 32; ++i) {
            const unsigned tests = i & 15, live = i >> 4;
            const unsigned listed = (tests >> 1) & (tests | ((tests >> 3) & live)) & 1u;
            adds[i] =
                uint8_t(((tests >> 2) & 1u) | listed << 1 | unsigned((tests & kStarts) == kStarts) << 2);
        }
        size_t dotCount = 0, dashCount = 0;
        bool all = true;
        uint32_t lastKey = 0;
        unsigned up = 1;
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128d absolute = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128d far = _mm_set1_pd(kFarCoordinate), zero = _mm_setzero_pd(), edge = _mm_set1_pd(65534.0),
                      half = _mm_set1_pd(0.5), shortest = _mm_set_pd(kLooseDotLength, kDotLength);
        __m128d near = _mm_castsi128_pd(_mm_set1_epi64x(-1));
#else
        bool near = true;
#endif
        // By words of 64 positions, each of blocks of 1 << kBeyondShift.
        for (int word = 0; word <= n; word += 64) {
            uint64_t starts = 0;
            for (int block = word; block < word + 64 && block <= n; block += 1 << kBeyondShift) {
                double most = kNone;
                for (int s = std::max(block, 1), to = std::min(n, block + (1 << kBeyondShift) - 1); s <= to;
                     ++s) {
                    const int p = sorted[s];
                    unsigned add = 0;
                    if (unsigned(p - 1) < unsigned(n)) [[likely]] {
                        const double x = T().x[p], y = T().y[p], length = T().length[p];
                        const int16_t kind = T().kind[p];
#if defined(__SSE2__) && defined(__x86_64__)
                        // The four tests of the length at once, the bounds of a place and its
                        // key in both axes at once (as RasterPlace rounds each).
                        const __m128d along = _mm_set1_pd(length);
                        const unsigned dotBits = unsigned(_mm_movemask_pd(_mm_cmple_pd(along, shortest)));
                        const unsigned dashBits = unsigned(_mm_movemask_pd(
                            _mm_cmple_pd(_mm_set_pd(length, 1.0), _mm_set_pd(maxDash, length))));
                        const unsigned tests = (unsigned(p & 1) & unsigned(kind == klass)) |
                                               unsigned(dashBits == 3) << 1 | dotBits << 2;
                        const __m128d place = _mm_set_pd(y, x);
                        near = _mm_and_pd(near, _mm_cmplt_pd(_mm_and_pd(place, absolute), far));
                        const uint64_t rounded = uint64_t(_mm_cvtsi128_si64(
                            _mm_cvttpd_epi32(_mm_add_pd(_mm_min_pd(_mm_max_pd(place, zero), edge), half))));
                        const uint32_t key = (uint32_t(rounded) | uint32_t(rounded >> 16)) + 1;
#else
                        const unsigned tests = (unsigned(p & 1) & unsigned(kind == klass)) |
                                               (unsigned(length >= 1.0) & unsigned(length <= maxDash)) << 1 |
                                               unsigned(length <= kDotLength) << 2 |
                                               unsigned(length <= kLooseDotLength) << 3;
                        near &= (std::fabs(x) < kFarCoordinate) & (std::fabs(y) < kFarCoordinate);
                        const uint32_t key = RasterKey(x, y);
#endif
                        visits[s] = {x, y, uint32_t(p) << 4 | tests, 0};
                        keys[s] = key;
                        up &= unsigned(key >= lastKey);
                        lastKey = key;
                        if (int& first = positionOf[p]; first == 0)
                            first = s;
                        else
                            repeated_.push_back({p, s});
                        most = std::max(most, Select((tests & kClassFirst) & unsigned(y == y), y, kNone));
                        add = adds[tests | unsigned(kind < SegmentKindDropped) << 4];
                    } else {
                        all = false;
                        visits[s] = Visit{};
                    }
                    before[s] = int(dotCount);
                    dots[dotCount] = s;
                    dotCount += add & 1u;
                    dashes[dashCount] = s;
                    dashCount += (add >> 1) & 1u;
                    starts |= uint64_t(add >> 2) << (s & 63);
                }
                leaf[block >> kBeyondShift] = most;
            }
            startBits_[size_t(word) >> 6] = starts;
        }
        dotPositions_.resize(dotCount);
        dashPositions_.resize(dashCount);
#if defined(__SSE2__) && defined(__x86_64__)
        *allNear = _mm_movemask_pd(near) == 3;
#else
        *allNear = near;
#endif
        *ascending = up != 0;
        *every = all;
    }
    void SetKind(int p, int16_t kind) {
        T().kind[p] = kind;
        Update(
            p, [this](Visit& v) { Retest(v); }, Touches::Kind);
    }
    void TakeIntoRow(int p) {
        Update(
            p, [this](Visit& v) { v.row = rowId_; }, Touches::Nothing);
    }
    void SetPlace(int p, double x, double y, double length) {
        if (grid_) {
            grid_->Move(p, x, y);
        } else {
            T().x[p] = x;
            T().y[p] = y;
        }
        if (p >= 1 && p <= n_ && hasMoved_[size_t(p)] == 0) {
            hasMoved_[size_t(p)] = 1;
            moved_.push_back(p);
            if (const int s = positionOf_[size_t(p)]; s != 0) Insert(movedPositions_, s);
        }
        movedRows_ |= RowBits(RasterKey(x, y) >> 16, RasterKey(x, y) >> 16);
        // The cells keep each dash's partner's place, which the gathering reads: the dash at the
        // other end is looked at always from then on.
        if (lookUp_)
            if (const int partner = positionOf_[size_t(Partner(p))];
                partner != 0 && listed_[size_t(partner)] != 0)
                Insert(alwaysLook_, partner);
        T().length[p] = length;
        Update(
            p,
            [&](Visit& v) {
                v.x = T().x[p];
                v.y = T().y[p];
                Retest(v);
            },
            Touches::Place);
    }

    // No other present end lies within 0.1 of p. Every such end lies within the rows around p
    // that a walk of the sorted order would look at.
    bool Free(int p) {
        // Nine in ten ends that are not free on the A1 sheet meet a live end held beside them in
        // the sorted order, which answers before any search.
        if (const int s = positionOf_[size_t(p)]; s != 0) {
            // The position's visit holds p's place as the table does; the visits run one
            // empty past each end of the order.
            const double x = visits_[size_t(s)].x, y = visits_[size_t(s)].y;
            for (const int k : {s - 1, s + 1}) {
                const Visit& v = visits_[size_t(k)];
                const int q = v.point();
                if (q != 0 && q != p && std::fabs(v.x - x) <= kCoincident &&
                    std::fabs(v.y - y) <= kCoincident && T().kind[q] < SegmentKindDropped)
                    return false;
            }
        }
        if (byKeys_)
            if (const int free = FreeByKeys(p); free >= 0) return free != 0;
        // Most ends that are not free meet another at the very same place, which the sorted order
        // holds beside them: one found there answers without the grid.
        if (const int s = positionOf_[size_t(p)]; s != 0) {
            const double x = T().x[p], y = T().y[p];
            // The grid has no point near a place that is not a number or infinite.
            if (std::isfinite(x) && std::isfinite(y)) {
                const auto same = [&](int k, bool* taken) {
                    const Visit& v = visits_[size_t(k)];
                    const int q = v.point();
                    if (q == 0 || v.x != x || v.y != y) return false;
                    *taken = *taken || (q != p && T().kind[q] < SegmentKindDropped);
                    return true;
                };
                bool taken = false;
                for (int k = s - 1; k >= 1 && !taken && same(k, &taken); --k) {
                }
                for (int k = s + 1; k <= n_ && !taken && same(k, &taken); ++k) {
                }
                if (taken) return false;
            }
        }
        // Whether one is there needs no order of them.
        if (!grid_) grid_.emplace(n_);
        grid_->NearAnyOrder(T().x[p], T().y[p], kCoincident, &near_);
        for (int q : near_)
            if (q != p && T().kind[q] < SegmentKindDropped) return false;
        return true;
    }
    // Free(p) from the positions' raster keys, while the order holds every point once by
    // ascending keys: a point within 0.1 of p has its rows and columns within those of p's place
    // widened by kRim, so it lies (unless it moved since the keys were taken) in the runs of those
    // keys, one range of the order a row; the points moved since are few and asked each. 1 free,
    // 0 not, -1 when this cannot tell (too many moved).
    [[nodiscard]] int FreeByKeys(int p) const {
        if (moved_.size() > kMovedLimit) return -1;
        const double x = T().x[p], y = T().y[p];
        constexpr double kRim = 0.125;
        const auto near = [&](double qx, double qy) {
            return std::fabs(qx - x) <= kCoincident && std::fabs(qy - y) <= kCoincident;
        };
        const uint32_t least = RasterKey(x - kRim, y - kRim), most = RasterKey(x + kRim, y + kRim);
        // The moved points are asked only when one of them lies on a row of that place's (as the
        // rows' bits tell, by their low six bits).
        if ((movedRows_ & RowBits(least >> 16, most >> 16)) != 0)
            for (const int q : moved_)
                if (q != p && near(T().x[q], T().y[q]) && T().kind[q] < SegmentKindDropped) return 0;
        const bool moved = hasMoved_[size_t(p)] != 0;
        const auto taken = [&](int k) {
            const Visit& v = visits_[size_t(k)];
            const int q = v.point();
            return q != p && near(v.x, v.y) && T().kind[q] < SegmentKindDropped;
        };
        // The keys below position 1 and past n_ lie outside every run.
        const uint32_t* const keys = keys_.data();
        const int s = positionOf_[size_t(p)];
        for (uint32_t row = least >> 16; row <= most >> 16; ++row) {
            const uint32_t lo = row << 16 | (least & 0xFFFF), hi = row << 16 | (most & 0xFFFF);
            if (!moved && keys[s] >= lo && keys[s] <= hi) {
                // p's own run: around its position.
                for (int k = s - 1; keys[k] >= lo; --k)
                    if (taken(k)) return 0;
                for (int k = s + 1; keys[k] <= hi; ++k)
                    if (taken(k)) return 0;
                continue;
            }
            for (int k = FirstKeyFrom(lo); keys[k] <= hi; ++k)
                if (taken(k)) return 0;
        }
        return 1;
    }
    // Bit r % 64 for each row r from `from` to `to` (one or two rows).
    static uint64_t RowBits(uint32_t from, uint32_t to) {
        return (1ull << (from & 63)) | (1ull << (to & 63));
    }
    // The first position from 1 on whose key is at least `key` (n_ + 1 when none is).
    [[nodiscard]] int FirstKeyFrom(uint32_t key) const {
        const uint32_t* base = keys_.data() + 1;
        if (n_ == 0) return 1;
        for (int n = n_; n > 1;) {
            const int half = n / 2;
            base = base[half] < key ? base + half : base;
            n -= half;
        }
        return int(base - keys_.data()) + (*base < key ? 1 : 0);
    }

    void AppendStep(int from, int to) {
        int& count = PathTracking.PathStepCount;
        ++count;
        SetPathRecord(count, static_cast<int>(RoundHalfAway(T().x[from])),
                      static_cast<int>(RoundHalfAway(T().y[from])),
                      static_cast<int>(RoundHalfAway(T().x[to])), static_cast<int>(RoundHalfAway(T().y[to])));
        PathTracking.PathStepTable[count].keep = 0;
    }

    // What a row's walk keeps of the row in hand.
    struct Walk {
        int end = 0, last = 0;
        double endX = 0.0, endY = 0.0, lastAngle = 0.0;
        int isolated = 0;
        bool secondIsolated = false;
        int dots = 0;
        int q = 0; // the start's far end while its freedom is not yet asked (0 once counted)
        // The sine and cosine of the size of lastAngle in radians, for DashOffTheLine.
        double lineSin = 0.0, lineCos = 1.0;
        void SetLastAngle(double angle) {
            lastAngle = angle;
            DashLineOf(angle, &lineSin, &lineCos);
        }
    };
    enum class Outcome { Passed, Joined, Ended };
    // What the walk decides at a point, before anything changes.
    struct Decision {
        Outcome outcome = Outcome::Passed;
        bool counted = false; // the dash's freedom counts for the row
        bool freeE = false, freeF = false;
        int e = 0, f = 0;
        double length = 0.0, angle = 0.0;
    };

    void Row(int a) {
        const int q = a + 1;
        const int tq = positionOf_[size_t(q)];
        if (tq == 0) return;
        // A free start walks whatever its far end, and that end's freedom counts only for a row
        // that reaches three members: it is asked then, as the kinds still stand as they do now.
        // A start whose first end is not free walks only with a free far end, and counts for
        // none of the row's free dashes.
        const bool freeA = Free(a);
        if (!freeA && !Free(q)) return;
        Walk w;
        if (freeA) w.q = q;
        const double startX = T().x[a], startY = T().y[a];
        std::vector<Member>& row = row_;
        row.assign(1, Member{a, q, T().kind[a]});
        ++rowId_;
        TakeIntoRow(a);
        TakeIntoRow(q);
        AppendStep(a, q);
        // The walk writes only the angles of the points it passes, never those of the row's own
        // members, and moves no point: the row's end and its last angle change only as it grows.
        w.end = q;
        w.last = a;
        w.endX = T().x[w.end];
        w.endY = T().y[w.end];
        if (lookUp_)
            w.SetLastAngle(PaintedAngle(positionOf_[size_t(a)]));
        else
            w.lastAngle = T().angle[w.last];

        if (lookUp_) LookUpWalk(tq + 1, w, positionOf_[size_t(a)]);
        for (int pos = tq + 1; !lookUp_ && pos <= n_; ++pos) {
            pos = PassOver(pos, w.endX, w.endY, w.lastAngle);
            if (pos > n_) break;
            const Visit& visit = visits_[size_t(pos)];
            if (visit.point() == 0) continue;
            if (visit.row == rowId_) continue; // a segment joins a row once
            if (Look(pos, w) == Outcome::Ended) break;
        }
        Close(row, w.isolated, w.secondIsolated, w.dots, startX, startY, w.end);
    }

    // A row that is to reach three members counts its start's far end, before the kinds change.
    void CountStart(Walk& w) {
        if (w.q == 0) return;
        w.isolated += Free(w.q) ? 1 : 0;
        w.q = 0;
    }

    // What the walk through the band does at a position holding a point not of the row: the row
    // ends there, or takes the point, or passes it (a dot takes the row's last angle).
    Outcome Look(int pos, Walk& w) {
        return Take(Decide(pos, w), w);
    }
    Decision Decide(int pos, const Walk& w) {
        Decision d;
        const Visit& visit = visits_[size_t(pos)];
        const int e = visit.point();
        const uint8_t tests = visit.tests();
        const double maxGap = maxGap_;
        const bool classFirst = (tests & kClassFirst) != 0;
        if (classFirst && visit.y > w.endY + maxGap) {
            d.outcome = Outcome::Ended;
            return d;
        }
        const bool dot = (tests & kDot) != 0;
        if (dot) T().angle[e] = w.lastAngle;
        if ((tests & kDashLength) == 0) return d;
        const int last = w.last;
        const double angleLast = T().angle[last];
        const double angleE = T().angle[e];
        const double length = T().length[e];
        const double gapX = std::fabs(visit.x - w.endX), gapY = std::fabs(visit.y - w.endY);
        const bool touching = gapX <= kCoincident && gapY <= kCoincident;
        // The walk passes most of a row band's points; a distance is never below its larger
        // component, so those beyond the gap on one axis need no square root.
        if (!touching && std::max(gapX, gapY) > maxGap) return d;
        // A dash that turns away from the row joins it only as a loose dot.
        const auto fits = [&] {
            const double turn = std::fabs(std::fabs(angleLast) - std::fabs(angleE));
            const bool shaped = classFirst && (turn < 15.0 || turn > 165.0);
            return shaped || (T().kind[e] < SegmentKindDropped && length <= kLooseDotLength);
        };
        // The tests that skip a dash have no effect, so the cheap one goes first (most dashes
        // near the row's end turn away from it and need neither distance nor direction).
        if (!fits()) return d;
        if (!touching && DashBeyondGap(gapX, gapY, maxGap)) return d;
        const int f = Partner(e);
        if (touching && T().length[last] + length > maxDash_) return d;
        if (!DashInLine(T().x[last] - T().x[f], T().y[last] - T().y[f], angleLast, angleE)) return d;
        return Joins(d, e, f, length, angleE);
    }
    // Decide for the look-ups, changing nothing, so that the points near the row's end can be
    // asked in any order and only the first to end or take the row acts (a dot's angle is given
    // with the walk's paint: the row's last angle, which is the angle of the row's last member).
    // By arithmetic: which of a candidate's tests refuse it is as good as random, and each was a
    // jump mispredicted as often; all of them are worked out and one jump taken on their outcome.
    Decision DecideBySelects(int pos, const Walk& w) {
        Decision d;
        const Visit& visit = visits_[size_t(pos)];
        const int e = visit.point();
        const uint8_t tests = visit.tests();
        const double maxGap = maxGap_;
        const bool classFirst = (tests & kClassFirst) != 0;
        if (classFirst & (visit.y > w.endY + maxGap)) {
            d.outcome = Outcome::Ended;
            return d;
        }
        const bool dot = (tests & kDot) != 0;
        const int last = w.last;
        const double angleLast = w.lastAngle;
        const double angleE = Select(dot, w.lastAngle, T().angle[e]);
        const double length = T().length[e];
        const double gapX = std::fabs(visit.x - w.endX), gapY = std::fabs(visit.y - w.endY);
        const bool touching = (gapX <= kCoincident) & (gapY <= kCoincident);
        const double turn = std::fabs(std::fabs(angleLast) - std::fabs(angleE));
        const bool shaped = classFirst & ((turn < 15.0) | (turn > 165.0));
        const bool fits = shaped | ((T().kind[e] < SegmentKindDropped) & (length <= kLooseDotLength));
        // DashBeyondGap's bounds on the sum of squares; what they leave it decides.
        const double squares = gapX * gapX + gapY * gapY, gap = maxGap * maxGap;
        const bool bounded = maxGap >= 0.0;
        const bool beyond = bounded & (squares > gap * (1.0 + 1e-9)),
                   within = bounded & (squares < gap * (1.0 - 1e-9));
        const int f = Partner(e);
        const bool refused = ((tests & kDashLength) == 0) | (!fits) |
                             ((!touching) & ((std::max(gapX, gapY) > maxGap) | beyond)) |
                             (touching & (T().length[last] + length > maxDash_));
        if (refused) return d;
        if (!touching && !within && DashBeyondGap(gapX, gapY, maxGap)) return d;
        const double dx = T().x[last] - T().x[f], dy = T().y[last] - T().y[f];
        // Nine in ten dashes that get this far on the A1 sheet lie beside the row's line, not
        // along it, which the row's last angle alone tells.
        if (DashOffTheLine(dx, dy, w.lineSin, w.lineCos)) return d;
        if (!DashInLine(dx, dy, angleLast, angleE)) return d;
        return Joins(d, e, f, length, angleE);
    }
    // The rest of a decision on a dash that fits the row: its far end held, and its ends' freedom.
    Decision Joins(Decision d, int e, int f, double length, double angleE) {
        if (positionOf_[size_t(f)] == 0) return d;
        d.freeE = Free(e);
        d.freeF = Free(f);
        // A dash joined to other lines at both ends belongs to a drawing, not to this row.
        if (!d.freeE && !d.freeF) {
            d.outcome = Outcome::Ended;
            return d;
        }
        d.counted = true;
        d.outcome = PathTracking.PathStepCount >= kRowStepLimit ? Outcome::Ended : Outcome::Joined;
        d.e = e;
        d.f = f;
        d.length = length;
        d.angle = angleE;
        return d;
    }
    Outcome Take(const Decision& d, Walk& w) {
        std::vector<Member>& row = row_;
        if (d.counted) {
            if (d.freeE && d.freeF) ++w.isolated;
            if (row.size() == 1) w.secondIsolated = d.freeE && d.freeF;
        }
        if (d.outcome != Outcome::Joined) return d.outcome;
        const int e = d.e, f = d.f;
        const double length = d.length;
        AppendStep(w.end, f);
        row.push_back({e, f, T().kind[e]});
        TakeIntoRow(e);
        TakeIntoRow(f);
        if (length <= kDotLength) ++w.dots;
        if (row.size() >= 3) {
            CountStart(w);
            for (const Member* m : {&row[row.size() - 2], &row.back()}) {
                SetKind(m->point, SegmentKindDropped);
                SetKind(m->partner, SegmentKindDropped);
            }
        }
        w.last = e;
        w.end = f;
        w.endX = T().x[f];
        w.endY = T().y[f];
        if (lookUp_)
            w.SetLastAngle(d.angle);
        else
            w.lastAngle = d.angle;
        return Outcome::Joined;
    }

    // The row's walk from `pos` on without going through its band, to the row's end: the position
    // where the row would end on a first point beyond the gap below its end is found in the tree
    // of those points' rows, and the dashes within the gap of the end in the cells they lie in;
    // only those are asked, in any order (asking changes nothing), and the first of them in the
    // walk's order that ends or takes the row acts. The dots passed on the way are painted with
    // the row's angle by ranges of positions, the row's members left out. `start` is the position
    // of the row's first point.
    void LookUpWalk(int pos, Walk& w, int start) {
        std::vector<int>& ahead = ahead_; // the members' positions the walk has still to pass
        ahead.clear();
        if (start >= pos) ahead.push_back(start);
        while (pos <= n_) {
            const double below = w.endY + double(maxGap_);
            int stop = FirstBeyond(pos, below);
            while (stop <= n_ && visits_[size_t(stop)].row == rowId_)
                stop = FirstBeyond(stop + 1, below);
            // The first point from `pos` up to `stop` that ends or takes the row.
            int first = stop;
            Decision decision;
            const auto ask = [&](int c) {
                const Visit& visit = visits_[size_t(c)];
                if (visit.point() == 0 || visit.row == rowId_) return false;
                Decision d = DecideBySelects(c, w);
                if (d.outcome == Outcome::Passed) return false;
                first = c;
                decision = d;
                return true;
            };
            const double x = w.endX, y = w.endY, reach = reach_, lastTurn = std::fabs(w.lastAngle);
            // In whole columns, a dash lying below this (and within the rows the keys round
            // alike) has every later one of its column lying further below than the reach.
            const double beneath = columnsOnly_ ? y + reach + 2.0 : std::numeric_limits<double>::infinity();
            const auto above = [beneath](const CellDash* d) {
                return !(d->y > beneath && d->y >= 1.0 && d->y < 65000.0);
            };
            int* const candidates = candidates_.data();
            // What the walk's tests of distance and direction read of the row, for the gathering.
            const double maxGap = maxGap_, gapSquare = maxGap * maxGap;
            const bool bounded = maxGap >= 0.0;
            const double lastX = T().x[w.last], lastY = T().y[w.last],
                         bound = kOffTheLineBound * kOffTheLineBound;
            const int left = CellAlong(x - reach, cellsLeft_, perCell_, columns_),
                      right = CellAlong(x + reach, cellsLeft_, perCell_, columns_);
            const int top = CellAlong(y - reach, cellsTop_, perCell_, rows_),
                      bottom = CellAlong(y + reach, cellsTop_, perCell_, rows_);
            for (int cy = top; cy <= bottom; ++cy)
                for (int cx = left; cx <= right; ++cx) {
                    const size_t c = size_t(cy) * size_t(columns_) + size_t(cx);
                    const int begin = cellStart_[c], count = cellStart_[c + 1] - begin;
                    const CellDash* const end = cellDashes_.data() + begin + count;
                    const int* const positions = cellPositions_.data() + begin;
                    const CellDash* d =
                        cellDashes_.data() + begin +
                        (columnsOnly_ ? FromCursor(c, positions, count, pos) : Before(positions, count, pos));
                    // Each cell's dashes ascend: past the first found, none can come before it.
                    // A dash that is not a dot keeps its angle through the pass, and one turning
                    // away from the row is passed as the walk's own test would pass it. Which of
                    // them lie out of reach or turn away is as good as random: the rest are
                    // gathered by counting, then asked in turn.
                    int* const asked = candidates;
                    int gathered = 0;
                    const CellDash* const dashes = cellDashes_.data();
                    for (; d != end && d->position < first && above(d); ++d) {
                        const double turn = std::fabs(lastTurn - d->turn);
                        const bool near = (std::fabs(d->x - x) <= reach) & (std::fabs(d->y - y) <= reach);
                        const bool along = d->dot | (turn < 15.0) | (turn > 165.0);
                        asked[gathered] = int(d - dashes);
                        gathered += int(near & along);
                    }
                    // The walk's own tests of a dash's distance and of its direction off the
                    // row's line, on the places the cell keeps: a dash whose place or
                    // partner's moved since is looked at always (Relook, SetPlace), so only
                    // dashes the walk would pass are left out, most of those gathered (five in
                    // six on the A1 sheet), and none of them ends the row (it lies before
                    // `stop`). Their positions are kept in the gathered's room.
                    int kept = 0;
                    for (int i = 0; i < gathered; ++i) {
                        const CellDash& c = dashes[asked[i]];
                        const double gapX = std::fabs(c.x - x), gapY = std::fabs(c.y - y);
                        const bool touching = (gapX <= kCoincident) & (gapY <= kCoincident);
                        const bool beyond = bounded & (gapX * gapX + gapY * gapY > gapSquare * (1.0 + 1e-9));
                        const bool far = (!touching) & ((std::max(gapX, gapY) > maxGap) | beyond);
                        // DashOffTheLine of the direction from the partner to the row's last.
                        const double dx = lastX - c.partnerX, dy = lastY - c.partnerY;
                        const double across = w.lineSin * dx - w.lineCos * std::fabs(dy);
                        const bool off = across * across > bound * (dx * dx + dy * dy);
                        asked[kept] = c.position;
                        kept += int(!far & !off);
                    }
                    gathered = kept;
                    for (int i = 0; i < gathered; ++i)
                        if (ask(asked[i])) break;
                }
            for (auto it = std::lower_bound(alwaysLook_.begin(), alwaysLook_.end(), pos);
                 it != alwaysLook_.end() && *it < first; ++it)
                if (ask(*it)) break;
            const int end = first < stop ? first + 1 : stop;
            Paint(pos, end, w.lastAngle, ahead);
            if (first == stop) return;
            const int joined = decision.e;
            if (Take(decision, w) != Outcome::Joined) return;
            const int partner = positionOf_[size_t(Partner(joined))];
            if (partner >= end) ahead.push_back(partner);
            pos = end;
        }
    }

    // The walk of a row over the points it only passes, from `position` on: at each of them it
    // does what the row's walk does (a dot takes the row's last angle), up to the first point the
    // walk has to look at more closely (a dash within the gap on both axes) or that ends the row,
    // which it leaves untouched and returns (n_ + 1 past the table). Kept apart, and small, so
    // that its loop keeps what it reads in registers.
    int PassOver(int position, double endX, double endY, double lastAngle) const {
        const double maxGap = maxGap_, below = endY + maxGap;
        const int rowId = rowId_;
        const Visit* const visits = visits_.data();
        double* const angle = T().angle;
        // A whole block whose dashes all lie further than the gap (and two pixels more, so that no
        // rounding of the walk's own difference can bring one in) to the side of the row's end,
        // and whose first points of the class all lie above the end of the walk, only gives its
        // dots the angle: the walk looks at none of its points more closely and ends at none.
        const bool blocksSkip = std::fabs(endX) < kFarCoordinate && columnWidth_ > 0.0 && !blocks_.empty();
        // The columns the gap (and the two pixels more) either side of the row's end touches.
        const int leftColumn = ColumnOf(endX - maxGap - 2.0), rightColumn = ColumnOf(endX + maxGap + 2.0);
        const uint64_t nearColumns =
            (rightColumn == 63 ? ~0ull : (1ull << (rightColumn + 1)) - 1) & ~((1ull << leftColumn) - 1);
        for (int pos = position; pos <= n_; ++pos) {
            if ((pos & (kBlock - 1)) == 0 && blocksSkip) {
                const Block& block = blocks_[size_t(pos) >> kBlockShift];
                if (!block.far && !(block.lowestFirst > below) && (block.dashColumns & nearColumns) == 0) {
                    for (uint32_t dots = block.dots; dots != 0; dots &= dots - 1) {
                        const Visit& visit = visits[pos + std::countr_zero(dots)];
                        if (visit.row != rowId) angle[visit.point()] = lastAngle;
                    }
                    pos += kBlock - 1;
                    continue;
                }
            }
            const Visit& visit = visits[pos];
            // A position without a point asks nothing (its tests are 0).
            const uint8_t tests = visit.tests();
            if (tests == 0 || visit.row == rowId) continue;
            const int e = visit.point();
            if ((tests & kClassFirst) != 0 && visit.y > below) return pos;
            if ((tests & kDashLength) != 0) {
                // Across a band of rows most dashes lie beyond the gap along it, which the walk's
                // test below would find from that side alone.
                const double gapX = std::fabs(visit.x - endX);
                // Touching ends join under any gap, the gap of none too.
                if (!(gapX > maxGap) || gapX <= kCoincident) {
                    const double gapY = std::fabs(visit.y - endY);
                    const bool touching = gapX <= kCoincident && gapY <= kCoincident;
                    if (!(!touching && std::max(gapX, gapY) > maxGap)) return pos; // the walk's own test
                }
            }
            if ((tests & kDot) != 0) angle[e] = lastAngle;
        }
        return n_ + 1;
    }

    // The look-ups of the walk that does not go through the band: the first points of the class
    // in a tree of their largest row by blocks of positions, the dashes by the cell they lie in,
    // the dots' paint in a tree over the dots. A position whose point moves, or stops or starts
    // being a dash or dot, is looked at always from then on (the cell it was listed under keeps
    // it: a position looked at more than it needs costs time only, the walk's own tests decide).
    // The tree of Beyond's most by blocks, all of them below everything, and room for the dots and
    // dashes by position.
    void BeginLists() {
        const int blocks = (n_ >> kBeyondShift) + 1;
        beyondLeaves_ = 1;
        while (beyondLeaves_ < blocks)
            beyondLeaves_ *= 2;
        beyond_.assign(size_t(2 * beyondLeaves_), -std::numeric_limits<double>::infinity());
        dotsBefore_.resize(size_t(n_) + 2);
        dotsBefore_[0] = 0;
    }
    // The set-up's walk of the order made the dots' and dashes' lists and the blocks' leaves
    // already.
    void PrepareLookUps() {
        double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
        for (const int position : dashPositions_) {
            const Visit& v = visits_[size_t(position)];
            left = std::min(left, v.x);
            right = std::max(right, v.x);
            top = std::min(top, v.y);
            bottom = std::max(bottom, v.y);
        }
        dotsBefore_[size_t(n_) + 1] = int(dotPositions_.size());
        // While the order ascends by keys, for each group of rows of keys (from the first
        // position's row), the first block of positions whose last lies in that group or later:
        // each block written at its last position's group from the last block back, and a group
        // without one given the next group's, by a mask (which blocks start a group is as good as
        // random). Groups of as many rows as keep them no more than the blocks.
        blockOfRows_.clear();
        if (ordered_ && n_ > 0) {
            const uint32_t* const keys = keys_.data();
            firstRow_ = keys[1] >> 16;
            const uint32_t rows = (keys[n_] >> 16) - firstRow_ + 1;
            const int lastBlock = n_ >> kBeyondShift;
            rowShift_ = 0;
            while ((rows >> rowShift_) > uint32_t(lastBlock) + 1)
                ++rowShift_;
            const size_t groups = size_t(((rows - 1) >> rowShift_) + 1);
            blockOfRows_.assign(groups + 1, 0);
            int* const first = blockOfRows_.data();
            for (int b = lastBlock; b >= 0; --b)
                first[((keys[std::min(n_, (b << kBeyondShift) + (1 << kBeyondShift) - 1)] >> 16) -
                       firstRow_) >>
                      rowShift_] = b + 1;
            first[groups] = lastBlock + 2;
            for (size_t g = groups; g-- > 0;)
                first[g] |= first[g + 1] & -int(first[g] == 0);
        }
        for (int i = beyondLeaves_ - 1; i >= 1; --i)
            beyond_[size_t(i)] = std::max(beyond_[size_t(2 * i)], beyond_[size_t(2 * i + 1)]);
        dotLeaves_ = 1;
        while (dotLeaves_ < int(dotPositions_.size()) + 1)
            dotLeaves_ *= 2;
        laid_.assign(size_t(2 * dotLeaves_), 0);
        given_.assign(dotPositions_.size() + 1, 0);
        paints_.assign(1, 0.0);
        eager_.clear();
        alwaysLook_.clear();
        // Cells twice the reach of a look-up wide, so that one touches at most two a side; wider
        // where the dashes are spread so thin that the cells would outnumber them.
        const int dashes = int(dashPositions_.size());
        reach_ = std::max(double(maxGap_), kCoincident) + 1.0;
        cellsLeft_ = dashes > 0 ? left : 0.0;
        cellsTop_ = dashes > 0 ? top : 0.0;
        cellWidth_ = 2.0 * reach_;
        const double wide = dashes > 0 ? right - left : 0.0, high = dashes > 0 ? bottom - top : 0.0;
        const double most = 4.0 * dashes + 64.0;
        // While the order ascends by keys, a column's dashes ascend by rows as well: a look-up
        // ends in one at the first lying further below than it can take, and needs no rows of
        // cells (two cells for a look-up instead of four).
        columnsOnly_ = ordered_;
        const auto rowsOf = [&](double width) { return columnsOnly_ ? 1.0 : std::floor(high / width) + 1.0; };
        while ((std::floor(wide / cellWidth_) + 1.0) * rowsOf(cellWidth_) > most)
            cellWidth_ *= 2.0;
        perCell_ = 1.0 / cellWidth_;
        columns_ = int(std::floor(wide / cellWidth_)) + 1;
        rows_ = int(rowsOf(cellWidth_));
        cellStart_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
        cursor_.assign(size_t(columns_) * size_t(rows_), 0);
        std::vector<int>& cellOf = cellFilled_;
        cellOf.resize(size_t(dashes));
        for (int i = 0; i < dashes; ++i) {
            const Visit& v = visits_[size_t(dashPositions_[size_t(i)])];
            cellOf[size_t(i)] = CellOf(v.x, v.y);
            ++cellStart_[size_t(cellOf[size_t(i)]) + 1];
        }
        for (size_t c = 1; c < cellStart_.size(); ++c)
            cellStart_[c] += cellStart_[c - 1];
        listed_.assign(size_t(n_) + 1, 0);
        cellDashes_.resize(size_t(dashes));
        cellPositions_.resize(size_t(dashes));
        candidates_.resize(size_t(dashes));
        for (int i = 0; i < dashes; ++i) {
            const int position = dashPositions_[size_t(i)];
            const Visit& v = visits_[size_t(position)];
            const bool dot = (v.tests() & kDot) != 0;
            const int at = cellStart_[size_t(cellOf[size_t(i)])]++;
            const double turn = std::fabs(T().angle[v.point()]);
            const int partner = Partner(v.point());
            cellDashes_[size_t(at)] = {v.x,      v.y, Select(dot, 0.0, turn), T().x[partner], T().y[partner],
                                       position, dot};
            cellPositions_[size_t(at)] = position;
            listed_[size_t(position)] = 1;
        }
        // The starts moved on to the ends while filling; each cell now starts where the one
        // before it ends.
        for (size_t c = cellStart_.size() - 1; c >= 1; --c)
            cellStart_[c] = cellStart_[c - 1];
        cellStart_[0] = 0;
    }
    // Before(positions, count, pos) for the whole column c, from where the column's last look-up
    // left off: the walks move down the order, mostly by a few of a column's dashes if any, where
    // a halving over the column was a chain of loads each waiting on the last.
    [[nodiscard]] int FromCursor(size_t c, const int* positions, int count, int pos) {
        int i = cursor_[c];
        while (i > 0 && positions[i - 1] >= pos)
            --i;
        while (i + 8 <= count && positions[i + 7] < pos)
            i += 8;
        while (i < count && positions[i] < pos)
            ++i;
        cursor_[c] = i;
        return i;
    }
    // How many of the ascending positions lie before `pos`, by halving the span with selects: a
    // handful of steps, each without a jump (where a cell's dozen or so positions are as likely
    // to end the search at one place as another).
    [[nodiscard]] static int Before(const int* positions, int count, int pos) {
        if (count == 0) return 0;
        const int* base = positions;
        for (int n = count; n > 1;) {
            const int half = n / 2;
            base = base[half] < pos ? base + half : base;
            n -= half;
        }
        return int(base - positions) + (*base < pos ? 1 : 0);
    }
    // What ends a walk at the position: a first point of the class lying below the row it may
    // reach (never a position whose row is no number).
    static double Beyond(const Visit& v) {
        return (v.tests() & kClassFirst) != 0 && v.y == v.y ? v.y : -std::numeric_limits<double>::infinity();
    }
    static double Select(bool yes, double a, double b) {
        return SelectDouble(yes, a, b);
    }
    // The column or row of the cells a coordinate lies in, the edge ones for any beyond them.
    // A larger coordinate never lies in an earlier cell, which is all the look-ups need of them.
    [[nodiscard]] static int CellAlong(double v, double from, double perWidth, int cells) {
        const double c = (v - from) * perWidth;
        return !(c >= 0.0) ? 0 : c >= double(cells - 1) ? cells - 1 : int(c);
    }
    [[nodiscard]] int CellOf(double x, double y) const {
        return CellAlong(y, cellsTop_, perCell_, rows_) * columns_ +
               CellAlong(x, cellsLeft_, perCell_, columns_);
    }
    static void Insert(std::vector<int>& sorted, int position) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), position);
        if (at == sorted.end() || *at != position) sorted.insert(at, position);
    }
    static bool Holds(const std::vector<int>& sorted, int position) {
        return std::binary_search(sorted.begin(), sorted.end(), position);
    }
    // The index of the position among the dots listed first, or -1.
    [[nodiscard]] int DotIndex(int position) const {
        const int d = dotsBefore_[size_t(position)];
        return size_t(d) < dotPositions_.size() && dotPositions_[size_t(d)] == position ? d : -1;
    }
    void Relook(int position, uint8_t before, bool moved) {
        const Visit& v = visits_[size_t(position)];
        // A point left out of the cells that can now fit a row (a dropped dot given a kind again)
        // is looked at always from then on.
        if (!listed_[size_t(position)] && Listed(v)) {
            listed_[size_t(position)] = 1;
            Insert(alwaysLook_, position);
        }
        const int b = position >> kBeyondShift;
        double most = -std::numeric_limits<double>::infinity();
        for (int k = std::max(1, b << kBeyondShift),
                 to = std::min(n_, (b << kBeyondShift) + (1 << kBeyondShift) - 1);
             k <= to; ++k)
            most = std::max(most, Beyond(visits_[size_t(k)]));
        size_t i = size_t(beyondLeaves_ + b);
        beyond_[i] = most;
        for (i /= 2; i >= 1; i /= 2)
            beyond_[i] = std::max(beyond_[2 * i], beyond_[2 * i + 1]);
        const uint8_t shape = kDashLength | kDot;
        if (((before ^ v.tests()) & shape) == 0 && !(moved && (v.tests() & shape) != 0)) return;
        Insert(alwaysLook_, position);
        // A dot no more keeps the paint laid on it so far; from then on the point is painted as
        // the walks pass it, whatever it is.
        if (((before ^ v.tests()) & kDot) != 0 && !Holds(eager_, position)) {
            if (const int d = DotIndex(position); d >= 0) {
                GivePaint(d);
                given_[size_t(d)] = std::numeric_limits<uint32_t>::max();
            }
            Insert(eager_, position);
        }
    }
    // The first position from `from` on whose first point of the class lies below `below`
    // (n_ + 1 when none does).
    [[nodiscard]] int FirstBeyond(int from, double below) const {
        if (from > n_) return n_ + 1;
        // A point whose row of keys lies above that of `below` lies above it, the keys rounding
        // the rows as they come: the search starts at the first block reaching the group of rows
        // of `below`, or at the first moved point before it, whose key no longer tells its row.
        if (!blockOfRows_.empty()) {
            const uint32_t row = RasterPlace(below);
            if (row > firstRow_) {
                const size_t g = std::min(size_t((row - firstRow_) >> rowShift_), blockOfRows_.size() - 1);
                int start = (blockOfRows_[g] - 1) << kBeyondShift;
                if (start > from) {
                    const auto moved = std::lower_bound(movedPositions_.begin(), movedPositions_.end(), from);
                    if (moved != movedPositions_.end()) start = std::min(start, *moved);
                    from = std::max(from, start);
                    if (from > n_) return n_ + 1;
                }
            }
        }
        const auto found = [&](int first) {
            // The whole block's tests at once, those before `first` and past the table left out
            // (the visits run a block past the table).
            const int block = first & ~((1 << kBeyondShift) - 1);
            const Visit* const v = visits_.data() + block;
            // Beyond(v) > below: a first point whose row, a number, lies below.
            unsigned beyond = 0;
            for (int i = 0; i < (1 << kBeyondShift); ++i)
                beyond |= (v[i].pointAndTests & kClassFirst & unsigned(v[i].y > below)) << i;
            beyond &= ~0u << (first - block);
            beyond &= n_ - block >= (1 << kBeyondShift) - 1 ? ~0u : (2u << (n_ - block)) - 1;
            return beyond != 0 ? block + std::countr_zero(beyond) : 0;
        };
        const double* const tree = beyond_.data();
        // A block whose leaf lies above `below` holds no point ending the walk (the leaf is the
        // block's most, its points as they are now): its tests need not be read.
        if (tree[beyondLeaves_ + (from >> kBeyondShift)] > below)
            if (const int k = found(from); k != 0) return k;
        // The blocks after the one `from` lies in: the first few in turn (a row's end usually lies
        // a few blocks on, and a run of leaves read in order costs less than a climb and descent
        // of the tree whose every step may go either way), the rest through the tree.
        const double* const leaf = tree + beyondLeaves_;
        const int last = n_ >> kBeyondShift;
        int b = (from >> kBeyondShift) + 1;
        for (const int near = std::min(last, b + kBlocksInTurn - 1); b <= near; ++b)
            if (leaf[b] > below) {
                const int k = found(b << kBeyondShift);
                return k != 0 ? k : n_ + 1;
            }
        if (b > last) return n_ + 1;
        size_t i = size_t(beyondLeaves_ + b - 1);
        for (;;) {
            while ((i & 1) != 0)
                i >>= 1;
            if (i == 0) return n_ + 1;
            ++i;
            if (tree[i] > below) break;
        }
        while (i < size_t(beyondLeaves_)) {
            i *= 2;
            if (!(tree[i] > below)) ++i;
        }
        const int k = found(int(i - size_t(beyondLeaves_)) << kBeyondShift);
        return k != 0 ? k : n_ + 1;
    }
    // The dots at the positions from `from` up to `to` (not included) that the walk passes take
    // the row's angle, as the walk through the band gives it, the positions in `skip` (the row's
    // members) left as they are. The paint is laid on the fewest ranges of the tree of the dots
    // that cover them; a dot's angle is the latest paint over it, given when it is read or stops
    // being a dot, and at the end.
    void Paint(int from, int to, double angle, const std::vector<int>& skip) {
        if (from >= to) return;
        paints_.push_back(angle);
        const uint32_t paint = uint32_t(paints_.size() - 1);
        const int* const dotsBefore = dotsBefore_.data();
        const auto index = [dotsBefore](int position) { return dotsBefore[position]; };
        int l = from;
        // The members' positions are few and out of order.
        for (;;) {
            int next = to;
            for (const int s : skip)
                if (s >= l && s < next) next = s;
            if (l < next) Lay(index(l), index(next), paint);
            if (next >= to) break;
            l = next + 1;
        }
        double* const angles = T().angle;
        for (auto it = std::lower_bound(eager_.begin(), eager_.end(), from); it != eager_.end() && *it < to;
             ++it) {
            const Visit& v = visits_[size_t(*it)];
            if ((v.tests() & kDot) != 0 && std::find(skip.begin(), skip.end(), *it) == skip.end())
                angles[v.point()] = angle;
        }
    }
    void Lay(int from, int to, uint32_t paint) {
        uint32_t* const laid = laid_.data();
        // Whether a range's edge is a right or left child is as good as random: the paint is laid
        // on it or its own kept, by a mask (the right edge stays within the tree: it lies below
        // the dots' count past the leaves).
        for (size_t l = size_t(from + dotLeaves_), r = size_t(to + dotLeaves_); l < r; l >>= 1, r >>= 1) {
            const uint32_t left = uint32_t(l & 1), right = uint32_t(r & 1);
            laid[l] ^= (laid[l] ^ paint) & (0u - left);
            l += left;
            r -= right;
            laid[r] ^= (laid[r] ^ paint) & (0u - right);
        }
    }
    // The angle of the point at the position as the walks through the band would have left it.
    double PaintedAngle(int position) {
        if (const int d = DotIndex(position); d >= 0) GivePaint(d);
        return T().angle[visits_[size_t(position)].point()];
    }
    // The latest paint over the dot since its point was last given one, given.
    void GivePaint(int d) {
        uint32_t latest = 0;
        for (size_t i = size_t(d + dotLeaves_); i >= 1; i >>= 1)
            latest = std::max(latest, laid_[i]);
        if (latest > given_[size_t(d)]) {
            T().angle[visits_[size_t(dotPositions_[size_t(d)])].point()] = paints_[latest];
            given_[size_t(d)] = latest;
        }
    }
    void GiveThePaintedAngles() {
        // Each range's paint handed down to the dots under it, the latest kept.
        uint32_t* const laid = laid_.data();
        for (size_t i = 2; i < size_t(dotLeaves_) + dotPositions_.size(); ++i)
            laid[i] = std::max(laid[i], laid[i >> 1]);
        for (size_t d = 0; d < dotPositions_.size(); ++d) {
            const uint32_t paint = laid[d + size_t(dotLeaves_)];
            if (paint > given_[d]) T().angle[visits_[size_t(dotPositions_[d])].point()] = paints_[paint];
        }
    }

    void Close(const std::vector<Member>& row, int isolated, bool secondIsolated, int dots, double startX,
               double startY, int end) {
        PathStep& after = PathTracking.PathStepTable[PathTracking.PathStepCount + 1];
        after.x1 = after.y1 = after.x2 = after.y2 = 0;
        after.runX = after.runY = 0;
        const int n = int(row.size());
        if (n <= 2) return;
        // A refused row leaves its segments as they were.
        auto refuse = [&] {
            for (const Member& m : row) {
                SetKind(m.point, m.kind);
                SetKind(m.partner, m.kind);
            }
        };
        if ((n == 3 && !secondIsolated) || isolated < n * 0.33333334) {
            refuse();
            return;
        }
        MoveTables.PathEndMoveCount = 0;
        InvalidatePathEndMoveIndex();
        if (PathTracking.PathStepCount > 1) FinishTrackedPath(0, 0);
        const int m = PathTracking.PathStepCount;
        if (m < 1 || m > n - 2) {
            refuse();
            return;
        }
        const double endX = T().x[end], endY = T().y[end];
        const uint8_t type = dots >= n / 4.0 ? 11 : 10;
        for (int k = 1; k <= m; ++k) {
            const PathStep& step = PathTracking.PathStepTable[k];
            const Member& member = row[size_t(k - 1)];
            const double x1 = k == 1 ? startX : step.x1, y1 = k == 1 ? startY : step.y1;
            const double x2 = k == m ? endX : step.x2, y2 = k == m ? endY : step.y2;
            const double length = std::hypot(x2 - x1, y2 - y1);
            SetPlace(member.point, x1, y1, length);
            SetPlace(member.partner, x2, y2, length);
            for (int p : {member.point, member.partner}) {
                SetKind(p, 0);
                T().dashType[p] = type;
            }
        }
    }

    // The positions in blocks of kBlock, block b holding positions b * kBlock onwards.
    static constexpr int kBlockShift = 3, kBlock = 1 << kBlockShift;
    // Coordinates beyond this are left to the walk itself.
    static constexpr double kFarCoordinate = 1e9;
    struct Block {
        uint64_t dashColumns = 0;                                      // bit c: a dash lies in column c
        double lowestFirst = -std::numeric_limits<double>::infinity(); // the largest y of a first point
        bool far = false;                                              // a dash's x is far off or no number
        uint32_t dots = 0; // bit i: the position b * kBlock + i is a dot
    };
    // A dash the walk may take: a first point of the class, or a loose dot of a dash's length
    // whose kind is not dropped. No other fits a row, so none joins one and changes its kind or
    // length: the walk passes it whenever it asks. Most of the dots the look-ups would ask are
    // dropped ones the passes before left in the table; one given a kind again, as a refused
    // row's partner end may be, is looked at always from then on (Relook).
    [[nodiscard]] static bool Listed(const Visit& v) {
        const uint8_t tests = v.tests();
        return (tests & kDashLength) != 0 &&
               ((tests & kClassFirst) != 0 || ((tests & kLooseDot) != 0 && Live(v.point())));
    }
    [[nodiscard]] static bool Live(int p) {
        return T().kind[p] < SegmentKindDropped;
    }
    struct CellDash {
        double x, y;
        double turn;               // the size of a longer dash's angle
        double partnerX, partnerY; // the place of the dash's other end
        int position;
        bool dot;
    };
    // The finders' tables, kept from one finder to the next (the optimiser makes two a batch):
    // taken afresh they were pages of the heap to be had and touched anew each time. Each finder
    // fills or clears every one it reads.
    struct Rooms {
        std::vector<int> positionOf;
        std::vector<Member> row;
        std::vector<Visit> visits;
        std::vector<std::pair<int, int>> repeated;
        std::vector<Block> blocks;
        std::vector<int> near;
        std::vector<double> beyond;
        std::vector<int> cellStart, cellPositions, cellFilled, dotPositions, dotsBefore, dashPositions, eager,
            ahead, alwaysLook, candidates, cursor;
        std::vector<CellDash> cellDashes;
        std::vector<uint32_t> laid, given, keys;
        std::vector<int> moved, blockOfRows, movedPositions;
        std::vector<uint8_t> hasMoved, listed;
        std::vector<uint64_t> startBits;
        std::vector<double> paints;
    };
    static Rooms& TheRooms() {
        thread_local Rooms rooms;
        return rooms;
    }

    int16_t klass_;
    int n_;
    int maxDash_;
    int maxGap_;
    Rooms& rooms_ = TheRooms();
    std::vector<int>& positionOf_ = rooms_.positionOf;
    std::vector<Member>& row_ = rooms_.row;      // the row in hand
    std::vector<Visit>& visits_ = rooms_.visits; // by sorted position
    std::vector<std::pair<int, int>>& repeated_ =
        rooms_.repeated; // (point, position) of a point's later positions
    int rowId_ = 0;
    uint64_t changes_ = 0; // the changes of a kind or a place so far
    std::vector<Block>& blocks_ = rooms_.blocks;
    double columnsLeft_ = 0.0, columnWidth_ = 0.0; // 0 wide: no columns, no block passed whole
    std::optional<PointGrid> grid_;                // made when a freedom test needs it
    std::vector<uint32_t>& keys_ = rooms_.keys;    // by position: rows above columns, as the sort rounds them
    std::vector<int>& moved_ = rooms_.moved;       // the points moved since the keys were taken
    std::vector<uint8_t>& hasMoved_ = rooms_.hasMoved; // by point: 1 when in moved_
    uint64_t movedRows_ = 0;                           // bit r % 64 for each row a moved point was moved to
    bool ordered_ = false;                             // the order holds every point once, by ascending keys
    bool byKeys_ = false;                              // the freedom tests read the keys
    bool columnsOnly_ = false; // the cells are whole columns, their dashes by ascending rows
    static constexpr size_t kMovedLimit = 32;
    std::vector<int>& near_ = rooms_.near; // room for the points a freedom test finds
    bool lookUp_ = false;                  // the walks look their points up instead of going through the band
    static constexpr int kBeyondShift = 3, kBlocksInTurn = 32;
    int beyondLeaves_ = 1, dotLeaves_ = 1;
    std::vector<double>& beyond_ =
        rooms_.beyond; // the tree of Beyond's most by blocks, block b at beyondLeaves_ + b
    double reach_ = 1.0, cellsLeft_ = 0.0, cellsTop_ = 0.0, cellWidth_ = 2.0, perCell_ = 0.5;
    int columns_ = 1, rows_ = 1;
    std::vector<int>& cellStart_ = rooms_.cellStart; // cell c's dashes at cellStart_[c] .. cellStart_[c + 1]
    std::vector<CellDash>& cellDashes_ = rooms_.cellDashes;  // by cell, ascending positions within one
    std::vector<int>& cellPositions_ = rooms_.cellPositions; // their positions, side by side
    std::vector<int>& cellFilled_ = rooms_.cellFilled;
    std::vector<int>& dotPositions_ = rooms_.dotPositions; // the dots when the finder began, ascending
    std::vector<int>& dotsBefore_ = rooms_.dotsBefore; // by position: how many of those dots lie before it
    std::vector<int>& dashPositions_ = rooms_.dashPositions;
    std::vector<int>& eager_ = rooms_.eager;      // ascending: points painted as the walks pass them
    std::vector<uint32_t>& laid_ = rooms_.laid;   // the latest paint laid on each range of the tree of dots
    std::vector<uint32_t>& given_ = rooms_.given; // by dot: the latest paint its point was given
    std::vector<double>& paints_ = rooms_.paints; // the angles painted, 0 none
    std::vector<int>& ahead_ = rooms_.ahead;
    std::vector<int>& alwaysLook_ = rooms_.alwaysLook; // ascending: moved or changed shape
    std::vector<int>& candidates_ = rooms_.candidates; // room for a cell's dashes the walk asks
    std::vector<int>& cursor_ = rooms_.cursor;         // by cell: where its last look-up left off
    std::vector<uint8_t>& listed_ = rooms_.listed;     // by position: 1 in a cell or always looked at
    // By group of 1 << rowShift_ rows of keys from firstRow_: 1 + the first block whose last
    // position lies in the group or later.
    std::vector<int>& blockOfRows_ = rooms_.blockOfRows;
    uint32_t firstRow_ = 0;
    int rowShift_ = 0;
    std::vector<int>& movedPositions_ = rooms_.movedPositions; // ascending: the positions of moved_
    // Bit s % 64 of word s / 64: the position s starts a row (with the one walk).
    std::vector<uint64_t>& startBits_ = rooms_.startBits;
};

} // namespace

bool DashBeyondGap(double gapX, double gapY, double maxGap) {
    // hypot is within an ulp of the exact distance, and the sum of squares within two of its
    // square: a sum clear of the gap's square by a part in 1e9 settles which side the distance
    // lies; hypot decides the rest (a sum that is no number, a gap below 0).
    if (maxGap >= 0.0) {
        const double squares = gapX * gapX + gapY * gapY, gap = maxGap * maxGap;
        if (squares > gap * (1.0 + 1e-9)) return true;
        if (squares < gap * (1.0 - 1e-9)) return false;
    }
    return std::hypot(gapX, gapY) > maxGap;
}

void DashLineOf(double angleLast, double* sine, double* cosine) {
    // Of the size t less a right angle, within a quarter turn either side: odd and even
    // polynomials (the sine's and cosine's series to the 13th and 14th powers, their remainders
    // below 7e-10), without the library's jumps on the quarter a size lies in.
    constexpr double kHalfPi = 1.5707963267948966;
    const double size = std::fabs(angleLast);
    const double t = size / kDegreesPerRadian - kHalfPi, t2 = t * t;
    double sinT = 1.0 / 6227020800.0, cosT = -1.0 / 87178291200.0;
    for (const double c : {-1.0 / 39916800, 1.0 / 362880, -1.0 / 5040, 1.0 / 120, -1.0 / 6, 1.0})
        sinT = sinT * t2 + c;
    for (const double c : {1.0 / 479001600, -1.0 / 3628800, 1.0 / 40320, -1.0 / 720, 1.0 / 24, -0.5, 1.0})
        cosT = cosT * t2 + c;
    sinT *= t;
    // Beyond half a turn (or no number) the line is none: nothing lies off it.
    const bool within = size <= 180.001;
    *sine = SelectDouble(within, cosT, 0.0);
    *cosine = SelectDouble(within, -sinT, 0.0);
}

bool DashOffTheLine(double dx, double dy, double sine, double cosine) {
    // The sine of the direction's size less the line's, times the direction's length, against
    // InLine's bound of 10 degrees (and 170, the same sine) with a margin far above the errors
    // of the sine and cosine given (1e-9) and of these products (a few parts in 1e16 of the
    // length): a sine beyond it leaves the difference and its exact measure within 10 and 170 by
    // 5e-5 degrees. A direction of no length, or not finite, is never off.
    const double across = sine * dx - cosine * std::fabs(dy);
    return across * across > kOffTheLineBound * kOffTheLineBound * (dx * dx + dy * dy);
}

bool DashInLine(double dx, double dy, double angleLast, double angleE) {
    const double last = std::fabs(angleLast), e = std::fabs(angleE);
    // The direction's size, 0 to 180 degrees, from the approximation: when both differences lie
    // clear of InLine's bounds, the exact direction's differences lie on the same sides.
    const double ax = std::fabs(dx), ay = std::fabs(dy), most = std::max(ax, ay);
    if (most > 0.0 && most < std::numeric_limits<double>::infinity()) {
        constexpr double kHalfPi = 1.5707963267948966, kPi = 3.141592653589793;
        double size = ApproximateAtan(std::min(ax, ay) / most);
        // Which octant a candidate's direction lies in is as good as random.
        size = SelectDouble(ay > ax, kHalfPi - size, size);
        size = SelectDouble(dx < 0.0, kPi - size, size);
        size *= kDegreesPerRadian;
        const double fromLast = std::fabs(last - size), fromE = std::fabs(size - e);
        if (ClearOfInLineBounds(fromLast) && ClearOfInLineBounds(fromE))
            return ((fromLast < 10.0) | (fromLast > 170.0)) & ((fromE < 10.0) | (fromE > 170.0));
    }
    const double theta = std::atan2(dy, dx) * kDegreesPerRadian;
    return InLine(std::fabs(last - std::fabs(theta))) && InLine(std::fabs(std::fabs(theta) - e));
}

void IdentifyDashSegments(int kind) {
    if (VectorizationSettings.IdentifyDashLine == 0 || VectorizationSettings.MaxDashLength == 0) return;
    DashFinder(kind).Run();
}
