// Chain tracing over the segment table and the entities made of whole chains: solid rectangles,
// circles, solid dots, arcs and fitted curves.
#include "vectorize/optimiser/snap_curves.h"

#include "vectorize/optimiser/arc_limits.h"
#include "vectorize/optimiser/circle_gaps.h"
#include "vectorize/optimiser/ink_lookup.h"
#include "vectorize/optimiser/spot_index.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/optimiser/written_region.h"

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/geometry_types.h"
#include "core/geometry/intersections.h"
#include "core/geometry/packed_sort.h" // PackedSortHasAvx2
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"
#include "core/raster/pixel_access.h"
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
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_CURVE_PROBE_AVX2 1
#endif

bool CurveProbesEveryStep = false;
bool CurveProbesForward = false;
bool CurveProbesWalkStepByStep = false;
bool CurveProbesOneCallPerRadius = false;
bool CurveProbesWithoutPrefetch = false;
bool CurveGapsTakenInFull = false;
bool CurveRunsFindSpotsAfresh = false;
bool CurveFitsEveryTime = false;
bool CurveTraceJumpsOnBranches = false;
bool CurveSpotsFoundOneByOne = false;
bool CurveArcRunsKeepDecisions = false;
bool CurveRunsKeepDecisions = false;
bool CurveTakeUpReadsEveryPoint = false;
bool CurveTakeUpsReadSpotRanges = false;
bool CurveStartsReadInTurn = false;
bool CurveTakeUpsTestParity = false;
bool CurveSpotIndexBuiltAfterMoves = false;
bool CurvePlacesComparedWithIndex = false;
bool CurveClassChangesFoundPointByPoint = false;
bool CircleDistancesOneByOne = false;
bool CurveFitSlopesOneByOne = false;
bool CurveCirclesMeasuredInFull = false;
bool CurveRunsLayOutOrderAfresh = false;
bool CurveTakeUpRunsAskAhead = false;

namespace {

constexpr double kSamePoint = 0.1;
// The points of a block of the class changes' summary (see KeptChains): 32.
constexpr unsigned kChangeBlockBits = 5;
constexpr int kBranchWindow = 200;
// The rows a walk of the branch window goes on through: a point on the spot rounds to a row next
// to the spot's.
constexpr double kSpotRowReach = 2.0;
constexpr int16_t kJunction = 10;
constexpr int16_t kWrittenJunction = 20;
constexpr double kLargestSolidSide = 100.0;
// An arc run bowing less than this off its chord is left the straight line it is, px.
constexpr double kLeastArcBow = 1.0;
constexpr double kFillRatio = 0.72;
constexpr double kSquarenessLimit = 0.83;
constexpr double kLeastOutlierTolerance = 3.0;
constexpr double kQuarterCircleHandle = 0.5522847498;

const char* const kFullMovesText =
    "The node move table is full.\nCurve identification stops here; the remaining segments stay as "
    "they were.";
const char* const kCaption = "SnapCurves";

SegmentTableState& T() {
    return SegmentTable;
}

int Partner(int p) {
    return (p & 1) != 0 ? p + 1 : p - 1;
}
int FirstOf(int p) {
    return (p & 1) != 0 ? p : p - 1;
}
PointD At(int p) {
    return {T().x[p], T().y[p]};
}
// FirstOf without a test of the point's parity: an odd p is p, an even one p - 1.
int FirstOfByBits(int p) {
    return (p - 1) | 1;
}
// The sign of x as -1, 0 or 1 (0 for a zero and for no number), without a test that jumps.
int SignOf(double x) {
    return int(x > 0.0) - int(x < 0.0);
}
// What a trace reads of a segment kind (see CurveSnapper::KindClass).
constexpr uint8_t ClassOfKind(int16_t kind) {
    if (kind == SegmentKindDropped) return 0;
    if (kind < 0) return 1;
    if (kind == 0) return 2;
    return kind < kWrittenJunction ? 3 : 4;
}
// The same by arithmetic: which class the kinds of the table's points are in is as good as random
// from one to the next (dropped and live segments lie mixed).
constexpr uint8_t ClassOfKindBySums(int16_t kind) {
    return uint8_t(int(kind != SegmentKindDropped) *
                   (1 + int(kind >= 0) + int(kind > 0) + int(kind >= kWrittenJunction)));
}
constexpr bool ClassesAgree() {
    for (int k = INT16_MIN; k <= INT16_MAX; ++k)
        if (ClassOfKind(int16_t(k)) != ClassOfKindBySums(int16_t(k))) return false;
    return true;
}
static_assert(ClassesAgree());

bool Near(PointD a, PointD b) {
    return std::fabs(a.x - b.x) < kSamePoint && std::fabs(a.y - b.y) < kSamePoint;
}

// Every field is set where a branch is made (left unset here, so that a list of them starts
// without clearing its room).
struct Branch {
    int point;
    double deflection;
    int side;
    bool removed;
};

// The room of a list: cleared for the point lists, which are copied whole from step to step (a few
// stores); left as it is for the branches, which are never copied and only read up to their count
// (clearing them was a string store at every step of every chain).
template <typename T> struct SlotRoom {
    T items[CurveBranchLimit] = {};
};
template <> struct SlotRoom<Branch> {
    Branch items[CurveBranchLimit];
};

// At most CurveBranchLimit entries without touching the heap: the lists are rebuilt at every
// step of every chain.
template <typename T> struct BranchSlots : SlotRoom<T> {
    using SlotRoom<T>::items;
    int count = 0;
    void clear() { count = 0; }
    size_t size() const { return size_t(count); }
    bool empty() const { return count == 0; }
    void push_back(const T& v) {
        if (count < CurveBranchLimit) items[count++] = v;
    }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    const T& back() const { return items[count - 1]; }
};

// One chain record as the closed-shape and arc judgements read it.
struct Link {
    PointD p, q;
    int pointAtP = 0;
    int keep = -1;
};

struct Record {
    int16_t type;
    double x1, y1, x2, y2;
    int16_t part;
};

class CurveSnapper {
  public:
    CurveSnapper(int mode, int output, double offset)
        : mode_(mode), output_(output), offset_(offset),
          points_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)) {}

    void Run() {
        PathTracking.PathStepCount = 0;
        SpotMemory& memory = LastSpots();
        // The positions and starts depend on the sorted order alone, and the places by position on
        // the order and the places: a run over the order of the run before (the circle and arc runs
        // of a batch) takes up its positions and starts, and lays out the places only when one of
        // them moved since.
        const bool orderKept = !CurveRunsLayOutOrderAfresh && !CurveRunsFindSpotsAfresh && SameOrder(memory);
        if (orderKept) {
            position_.swap(memory.position);
            starts_.swap(memory.starts);
        } else {
            // Sorted position of every point: the partner and restart look-ups are then direct.
            position_.assign(size_t(points_) + 2, 0);
            for (int k = 1; k <= points_; ++k) {
                const int p = PointSort.SortIndexArray[k];
                if (p >= 1 && p <= points_) position_[size_t(p)] = k;
            }
        }
        // Every run compares the places with those of the run before, by point number in turn, for
        // the turns it keeps (see StartKeptTurns); the index holds the places of the run before at
        // its positions, so when none moved, each position's place is the index's without a look
        // through the order.
        const int moved = StartKeptTurns();
        const bool placesKept = orderKept && (moved < 0 || CurvePlacesComparedWithIndex
                                                  ? SamePlaces(*memory.spots)
                                                  : moved == 0);
        if (!placesKept) {
            // The window walk of Collect reads the points in sorted order; laid out by position
            // they are read in sequence instead of through the index. Positions outside the table
            // hold point 0 and stop nothing.
            sortedPoint_.assign(size_t(points_) + 2, 0);
            sortedX_.assign(size_t(points_) + 2, 0.0);
            sortedY_.assign(size_t(points_) + 2, 0.0);
            // The chains start from the first ends of segments, in sorted order: whether a position
            // holds one is as good as random, so each is written to the next slot and counted only
            // when it is one.
            if (!orderKept) starts_.resize(size_t(points_) + 1);
            int starts = 0;
            for (int k = 1; k <= points_; ++k) {
                const int b = PointSort.SortIndexArray[k];
                if (b < 1 || b > points_) continue;
                sortedPoint_[size_t(k)] = b;
                sortedX_[size_t(k)] = T().x[b];
                sortedY_[size_t(k)] = T().y[b];
                if (!orderKept) starts_[size_t(starts)] = b;
                starts += b & 1;
            }
            if (!orderKept) starts_.resize(size_t(starts));
        }
        // The spots depend on the sorted order and the places alone: a run over the same order and
        // the same places to the bit (the rectangle, circle and arc runs of a batch whose runs
        // moved nothing) takes up the spots the last run found.
        const bool sameOrder = orderKept || (!CurveRunsFindSpotsAfresh && memory.spots &&
                                             memory.spots->Points() == sortedPoint_);
        const bool spotsKept = placesKept || (sameOrder && SameBits(memory.spots->Xs(), sortedX_) &&
                                              SameBits(memory.spots->Ys(), sortedY_));
        // After the node moves between two runs of a batch the order is the same and a few points
        // moved: the index takes their new places, and only the spots a moved point left or joins
        // are found again (see ForgetMovedSpots).
        const bool spotsMoved =
            sameOrder && !spotsKept && !CurveSpotIndexBuiltAfterMoves && MoveSpots(memory);
        if (spotsKept || spotsMoved) {
            spots_ = std::move(memory.spots);
            spot_.swap(memory.spot);
            spotPool_.swap(memory.pool);
            ForgetMovedSpots();
        } else {
            spot_.assign(size_t(points_) + 2, Spot{});
            spotPool_.clear();
            // The index keeps the order as laid out (and the next run compares its own with it).
            spots_ = std::make_unique<SpotIndex>(std::move(sortedPoint_), std::move(sortedX_),
                                                 std::move(sortedY_), points_, kBranchWindow,
                                                 kSpotRowReach, kSamePoint);
        }
        memory.spots.reset();
        sortedPointAt_ = spots_->Points().data();
        touchedStamp_.assign(size_t(points_) + 2, 0);
        judged_.assign(size_t(points_) + 2, 0);
        StartKeptChains(spotsKept);
        SeekVectorWorkFileEnd();
        // A run that takes up the chains of the run before traces hardly any (on the A1 sheet 112
        // of 3,900 starts a run): what a start would read first for its trace is not asked ahead.
        const bool askAhead = !CurveStartsReadInTurn && (!chainsBefore_ || CurveTakeUpRunsAskAhead);
        for (size_t s = 0; s < starts_.size() && !stopped_; ++s) {
            if (askAhead) AskAhead(s);
            const int p = starts_[s];
            if (judged_[size_t(p)] != 0) continue;
            changedInChain_.clear();
            kept_ = false;
            readsFrom_ = -1;
            start_ = s;
            TraceAndJudge(p);
            if (recordChains_ && !kept_ && readsFrom_ >= 0) Chains().pool.resize(size_t(readsFrom_));
            // A chain's own passing changes (segments marked while it is traced, then set live
            // again) are not changes of what a later chain reads. Runs that neither keep chains nor
            // take them up leave theirs to the next run's start.
            if (recordChains_ || chainsBefore_)
                for (int f : changedInChain_) {
                    NoteKind(f);
                    NoteKind(f + 1);
                }
        }
        if (mode_ <= SnapCirclesAsCurves) {
            for (int p = 1; p < points_; p += 2) {
                const int16_t kind = T().kind[p];
                if (kind >= kWrittenJunction && output_ == 1)
                    SetKind(p, SegmentKindDropped);
                else if (kind == 0 || (kind >= kJunction && kind < kWrittenJunction))
                    SetKind(p, 1);
            }
        }
        PathTracking.PathStepCount = 0;
        // What this run found of the spots is kept for the next run over the same places, and its
        // positions and starts for the next over the same order.
        memory.spot.swap(spot_);
        memory.pool.swap(spotPool_);
        memory.spots = std::move(spots_);
        memory.position.swap(position_);
        memory.starts.swap(starts_);
    }

  private:
    // The starts lie in sorted order, their points' numbers as good as random: what the start
    // 2 * kAhead further on reads first (its kind, whether it was judged, its ends' places and
    // positions, the turn sense, turns and moves kept for it, and the turns kept at its other end,
    // where the second direction of a chain of one segment starts) is asked of the memory now, the
    // spots of its ends kAhead starts later, once their positions have come, and the points on
    // them kAhead / 2 starts later still. Only loads: nothing read or decided changes.
    static constexpr size_t kAhead = 8;
    void AskAhead(size_t s) const {
        if (s + 2 * kAhead < starts_.size()) {
            const int a = starts_[s + 2 * kAhead];
            const KeptTurns& kept = Kept();
            __builtin_prefetch(&T().kind[a]);
            __builtin_prefetch(&judged_[size_t(a)]);
            __builtin_prefetch(&position_[size_t(a)]);
            __builtin_prefetch(&T().x[a]);
            __builtin_prefetch(&T().y[a]);
            __builtin_prefetch(&kept.sense[size_t(a)]);
            __builtin_prefetch(&kept.slot[size_t(a)]);
            __builtin_prefetch(&kept.slot[size_t(a) + 1]);
            __builtin_prefetch(&kept.moved[size_t(a)]);
        }
        if (s + kAhead < starts_.size()) {
            const int a = starts_[s + kAhead];
            __builtin_prefetch(&spot_[size_t(position_[size_t(a)])]);
            __builtin_prefetch(&spot_[size_t(position_[size_t(a) + 1])]);
        }
        if (s + kAhead / 2 < starts_.size()) {
            const int a = starts_[s + kAhead / 2];
            for (const int k : {position_[size_t(a)], position_[size_t(a) + 1]}) {
                const Spot& spot = spot_[size_t(k)];
                if (spot.start >= 0 && size_t(spot.start) < spotPool_.size())
                    __builtin_prefetch(&spotPool_[size_t(spot.start)]);
            }
        }
    }
    // The points on the spot of a sorted position, spotPool_[start, end), found for point `point`
    // (start -1 until found); the three together, as a look-up reads them all.
    struct Spot {
        int start = -1, end = 0, point = 0;
    };
    struct SpotMemory {
        std::vector<Spot> spot;
        std::vector<int> pool;
        std::unique_ptr<SpotIndex> spots;
        std::vector<int> position, starts; // of the order the index holds
    };
    static SpotMemory& LastSpots() {
        static SpotMemory memory;
        return memory;
    }
    // Whether the sorted order is the one the index of the last run holds, whose positions and
    // starts are kept: every position holds the same point (a position outside the table holds
    // point 0 in the index, which the order holds there only as 0).
    bool SameOrder(const SpotMemory& memory) const {
        if (!memory.spots || memory.position.size() != size_t(points_) + 2) return false;
        const std::vector<int>& held = memory.spots->Points();
        return held.size() == size_t(points_) + 2 &&
               (points_ == 0 || std::memcmp(held.data() + 1, PointSort.SortIndexArray + 1,
                                            size_t(points_) * sizeof(int)) == 0);
    }
    // Whether every point lies, to the bit, where the index holds its position's place.
    bool SamePlaces(const SpotIndex& index) const {
        const int* const point = index.Points().data();
        const double *const x = index.Xs().data(), *const y = index.Ys().data();
        if (index.Xs().size() != size_t(points_) + 2 || index.Ys().size() != size_t(points_) + 2)
            return false;
        uint64_t differ = 0;
        for (int k = 1; k <= points_; ++k) {
            const int b = point[k];
            if (b == 0) continue;
            differ |= (Bits(T().x[b]) ^ Bits(x[k])) | (Bits(T().y[b]) ^ Bits(y[k]));
        }
        return differ == 0;
    }
    static bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    }
    // The positions whose places differ from those the index of the last run holds, when they
    // are few enough for the index to take them (see Run); false when it is to be built anew.
    bool MoveSpots(SpotMemory& memory) {
        movedPositions_.clear();
        moved_.clear();
        const std::vector<double>&x = memory.spots->Xs(), &y = memory.spots->Ys();
        if (x.size() != sortedX_.size() || y.size() != sortedY_.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (Bits(x[i]) != Bits(sortedX_[i]) || Bits(y[i]) != Bits(sortedY_[i])) {
                movedPositions_.push_back(int(i));
                moved_.push_back({int(i), {x[i], y[i]}, {sortedX_[i], sortedY_[i]}});
            }
        // Each moved position looks at the spots of a window each way: while that is less work than
        // a few looks at every position, they are fewer than the spots found again otherwise.
        if (movedPositions_.size() * size_t(std::min(2 * kBranchWindow + 1, points_)) > 8 * size_t(points_))
            return false;
        const bool rose = memory.spots->RowsRise();
        if (!memory.spots->Move(movedPositions_, &sortedX_, &sortedY_)) return false;
        movedOnRisingRows_ = rose && memory.spots->RowsRise();
        return true;
    }
    // Only the walks from the positions within a window of a moved point can meet it. While the
    // rows rise, before the moves and after, the spot of a position is every point within its
    // window lying on its place: it changed only where a moved point lay on that place before or
    // lies on it now, or where the position itself moved (a spot taken from another position's
    // look-up lies on its own place as well). Otherwise a moved row can also end or lengthen the
    // walks that pass it, and every spot of those positions is found again.
    void ForgetMovedSpots() {
        const std::vector<double>&x = spots_->Xs(), &y = spots_->Ys();
        const auto on = [](PointD a, double bx, double by) {
            return std::fabs(a.x - bx) < kSamePoint && std::fabs(a.y - by) < kSamePoint;
        };
        for (const MovedSpot& m : moved_) {
            spot_[size_t(m.position)].start = -1;
            const int last = std::min(points_, m.position + kBranchWindow);
            for (int k = std::max(1, m.position - kBranchWindow); k <= last; ++k)
                if (!movedOnRisingRows_ || on(m.from, x[size_t(k)], y[size_t(k)]) ||
                    on(m.to, x[size_t(k)], y[size_t(k)]))
                    spot_[size_t(k)].start = -1;
        }
        moved_.clear();
    }

    // The turn from the segment p-q on to q-f, 180 - GetAngleAtVertex(p, q, f), where p and q are
    // the ends of segment `current` and f the far end of segment `branch`. The rectangle, circle
    // and arc runs of a batch trace mostly the same chains over points that stayed put, so the last
    // turns measured are kept (the acos of a turn costs more than looking it up). The places do not
    // change during a run, so a turn holds while none of its three points has moved since the run
    // that measured it: each run notes the points it finds moved. Four turns are kept per segment
    // end, in one cache line by point number: a chain's steps look up neighbouring lines of a table
    // that stays in the cache, instead of scattered slots of a table that holds each turn's places.
    struct KeptTurn {
        int branch = 0;
        uint32_t run = 0; // the run that measured it; 0 none
        double deflection = 0.0;
    };
    struct alignas(64) TurnsAt {
        KeptTurn way[4]; // the latest first
    };
    // The branch a chain takes on from segment `current` (the point of its near end) and the end it
    // keeps, as the branch list at the far end, the turn sense, whether it is the chain's first step
    // and the rules of the run decide them (kind changes show in the list). Decided again only when
    // one of these differs or a point the decision measured (the segment's two ends, the far end of
    // each branch) moved since: the rectangle and circle runs of a batch take the same ways.
    struct KeptStep {
        uint32_t run = 0; // the run that decided it; 0 none
        int8_t rules = 0, count = 0;
        int branch[CurveBranchLimit] = {};
        int extra = 0, accepted = 0, keep = 0;
    };
    // The turn sense a chain's first segment sets, by the segment's near end.
    struct KeptSense {
        uint32_t run = 0;
        int sense = 0;
    };
    struct KeptTurns {
        std::vector<TurnsAt> slot;   // by point
        std::vector<KeptStep> step;  // by point, four each: the decisions last taken from it, one for
                                     // each turn sense on the first step and on later ones
        std::vector<KeptSense> sense; // by point
        std::vector<uint64_t> x, y;  // the places of the points during the last run, as bits
        std::vector<uint32_t> moved; // per point: the last run that found it moved
        int points = -1;
        uint32_t run = 0;   // this run
        uint32_t valid = 0; // the earliest run whose turns may still hold
    };
    static KeptTurns& Kept() {
        static KeptTurns kept;
        return kept;
    }
    static uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

    // What a trace reads of a segment kind: dropped, below zero, zero, a live segment (with or
    // without the junction mark: a trace treats both alike), or a written junction.
    static uint8_t KindClass(int16_t kind) {
        return ClassOfKind(kind);
    }
    // An open chain of the rectangle or circle run (one that JudgeClosed leaves as lines) changes no
    // kind class of what it read: its segments end as live ones, as they began. The next run over
    // the same places, when none of the points it read has changed class since, would trace it
    // again the same way and end it the same way, so that run sets its segments live and marks
    // them judged as the trace would, without tracing it. A clock counts the class changes between
    // one chain and the next; every point notes when its class last changed (changes made outside
    // the runs, and by the end of a run, are found at the start of the next).
    struct KeptChain {
        uint32_t run = 0;    // the run that traced it; 0 none
        uint64_t until = 0;  // the clock when it was done
        // Its ranges in the pool: what it read, as pairs (a spot's range in the spot pool, or a
        // segment end p as -p, -p) or as the points themselves (see KeptChains); the segments set
        // live before the second direction; its links.
        int reads = 0, path = 0, links = 0, end = 0;
        bool junction = false; // it met a junction (then its segments are not marked judged)
    };
    struct KeptChains {
        std::vector<uint8_t> kindClass; // by point: its class as last seen
        std::vector<uint64_t> changed;  // by point: the clock when its class last changed
        // By block of 2^kChangeBlockBits points in number order: the clock when a class of one of
        // them last changed. Few points change class, and a chain's points are mostly numbered
        // near one another (they were tracked along it), so a take-up reads this small table,
        // which stays in the cache, and the large one above only for a block changed since.
        std::vector<uint64_t> blockChanged;
        uint64_t clock = 0;
        int points = -1;
        // By start, in the run's order of starts (the run that takes them up has the same sorted
        // order, so the same starts, and reads them in turn): those of run `recordedIn` (others
        // stale).
        std::vector<KeptChain> chain;
        std::vector<int> pool;        // their ranges (see KeptChain)
        uint32_t recordedIn = 0;      // the run that kept them
        // What they read is noted as the points themselves, one entry each, rather than as pairs
        // (see KeptChain): a take-up then reads one list in turn without a loop in a loop.
        bool pointsRead = false;
    };
    static KeptChains& Chains() {
        static KeptChains chains;
        return chains;
    }
    void NoteKind(int p) const {
        KeptChains& c = Chains();
        if (p < 1 || size_t(p) >= c.kindClass.size()) return;
        const uint8_t k = KindClass(T().kind[p]);
        if (c.kindClass[size_t(p)] == k) return;
        c.kindClass[size_t(p)] = k;
        c.changed[size_t(p)] = ++c.clock;
        c.blockChanged[size_t(p) >> kChangeBlockBits] = c.clock;
    }
    // A new run: the kind changes made since the last are noted; the chains of the run before are
    // taken up when it was one of these runs over the same places, whose spots (which the chains
    // name by their ranges in the spot pool) this run took up.
    void StartKeptChains(bool spotsKept) {
        KeptChains& c = Chains();
        const size_t n = size_t(points_) + 2;
        const uint32_t run = Kept().run;
        const bool before = spotsKept && c.points == points_ && c.recordedIn != 0 && c.recordedIn + 1 == run;
        // Only the rectangle run keeps them, and only when the circle run is to follow it: that is
        // the one run that can take them up (no run of these rules follows the circle run). A run
        // that keeps chains takes up none, so that what it reads is not what it writes.
        recordChains_ =
            !CurveRunsFindSpotsAfresh && mode_ == SnapRectangles && VectorizationSettings.IdentifyCircle != 0;
        chainsBefore_ = before && !recordChains_ && !CurveRunsFindSpotsAfresh && mode_ <= SnapCirclesAsCurves;
        if (recordChains_) {
            // The entries of other runs are stale by their run; the room is not cleared.
            if (c.chain.size() < n) c.chain.resize(n);
            c.pool.clear();
            c.recordedIn = run;
            c.pointsRead = !CurveTakeUpsReadSpotRanges;
        } else if (!chainsBefore_) {
            c.recordedIn = 0;
        }
        chainPool_ = &c.pool;
        pointsRead_ = c.pointsRead;
        if (c.points != points_) {
            c.points = points_;
            c.kindClass.assign(n, 0);
            c.changed.assign(n, 0);
            c.blockChanged.assign((n >> kChangeBlockBits) + 1, 0);
            for (int p = 1; p <= points_; ++p)
                c.kindClass[size_t(p)] = KindClass(T().kind[p]);
            return;
        }
        if (CurveClassChangesFoundPointByPoint) {
            for (int p = 1; p <= points_; ++p)
                NoteKind(p);
            return;
        }
        // Few points change class between runs: a block of them is gone through one by one (in
        // the same order, so with the same clock) only where some class differs from the one noted.
        const int16_t* const kind = T().kind;
        const uint8_t* const noted = c.kindClass.data();
        for (int from = 1; from <= points_; from += 64) {
            const int to = std::min(points_, from + 63);
            bool differ = false;
            for (int p = from; p <= to; ++p)
                differ |= ClassOfKindBySums(kind[p]) != noted[p];
            if (differ)
                for (int p = from; p <= to; ++p)
                    NoteKind(p);
        }
    }
    // Takes up the chain the run before traced from this start when it still holds; true when done.
    bool TakeUpChain() {
        if (!chainsBefore_) return false;
        KeptChains& c = Chains();
        const KeptChain& k = c.chain[start_];
        if (k.run != c.recordedIn) return false;
        const int* const pool = c.pool.data();
        const uint64_t* const changed = c.changed.data();
        const uint64_t* const block = c.blockChanged.data();
        const uint64_t until = k.until;
        const bool everyPoint = CurveTakeUpReadsEveryPoint;
        const auto changedSince = [&](int p) {
            return (everyPoint || block[unsigned(p) >> kChangeBlockBits] > until) && changed[p] > until;
        };
        if (!c.pointsRead) {
            for (int i = k.reads; i < k.path; i += 2) {
                if (pool[i] < 0) {
                    if (changedSince(-pool[i])) return false;
                    continue;
                }
                for (int j = pool[i]; j < pool[i + 1]; ++j)
                    if (changedSince(spotPool_[size_t(j)])) return false;
            }
        } else if (c.clock != until) {
            // The clock counts every class change: when it has not moved since the chain, none of
            // its points changed (a third of the take-ups on the A1 sheet). Otherwise its points'
            // blocks are read without a jump on each, and only a block changed since (a chain in
            // thirty) sends them to the points' own.
            bool blockChanged = everyPoint;
            for (int i = k.reads; i < k.path; ++i)
                blockChanged |= block[unsigned(pool[i]) >> kChangeBlockBits] > until;
            if (blockChanged)
                for (int i = k.reads; i < k.path; ++i)
                    if (changed[pool[i]] > until) return false;
        }
        if (CurveTakeUpsTestParity) {
            for (int i = k.path; i < k.end; ++i)
                if (T().kind[pool[i]] < kWrittenJunction) SetKind(pool[i], 1);
            if (!k.junction)
                for (int i = k.links; i < k.end; ++i)
                    judged_[size_t(FirstOf(pool[i]))] = 1;
            return true;
        }
        // Which end of its segment each point is, is as good as random: the first end is worked
        // out rather than tested for.
        int16_t* const kind = T().kind;
        for (int i = k.path; i < k.end; ++i) {
            const int p = pool[i], f = FirstOfByBits(p);
            if (kind[p] < kWrittenJunction) kind[f] = kind[f + 1] = 1;
        }
        if (!k.junction)
            for (int i = k.links; i < k.end; ++i)
                judged_[size_t(FirstOfByBits(pool[i]))] = 1;
        return true;
    }
    // Notes the open chain just judged, traced from point `first` of the start in hand.
    void KeepChain([[maybe_unused]] int first, const std::vector<Link>& links) {
        if (!recordChains_ || chainReported_) return;
        KeptChains& c = Chains();
        kept_ = true;
        KeptChain& k = c.chain[start_];
        k.run = Kept().run;
        k.until = c.clock;
        k.junction = sawJunction_;
        k.reads = readsFrom_;
        k.path = int(c.pool.size());
        c.pool.insert(c.pool.end(), firstPath_.begin(), firstPath_.end());
        k.links = int(c.pool.size());
        for (const Link& l : links)
            c.pool.push_back(l.pointAtP);
        k.end = int(c.pool.size());
    }
    // A new run: the points moved since the last one are noted; a table of another size holds none
    // of the turns kept. Gives whether any point moved since the last run (0 none, 1 some), or -1
    // when the places of the last run are not known.
    int StartKeptTurns() {
        KeptTurns& kept = Kept();
        const size_t n = size_t(points_) + 2;
        if (++kept.run == 0) { // once in 2^32 runs the stamps start again
            std::fill(kept.slot.begin(), kept.slot.end(), TurnsAt{});
            std::fill(kept.step.begin(), kept.step.end(), KeptStep{});
            std::fill(kept.sense.begin(), kept.sense.end(), KeptSense{});
            std::fill(Chains().chain.begin(), Chains().chain.end(), KeptChain{});
            Chains().recordedIn = 0;
            std::fill(kept.moved.begin(), kept.moved.end(), 0u);
            kept.points = -1;
            kept.run = 1;
        }
        if (kept.slot.size() < n) kept.slot.resize(n);
        if ((CurveRunsKeepDecisions || CurveArcRunsKeepDecisions) && kept.step.size() < 4 * n)
            kept.step.resize(4 * n);
        if (kept.sense.size() < n) kept.sense.resize(n);
        if (kept.points != points_) {
            kept.valid = kept.run;
            kept.points = points_;
            kept.x.assign(n, 0);
            kept.y.assign(n, 0);
            kept.moved.assign(n, 0);
            for (int p = 1; p <= points_; ++p) {
                kept.x[size_t(p)] = Bits(T().x[p]);
                kept.y[size_t(p)] = Bits(T().y[p]);
            }
            return -1;
        }
        int moved = 0;
        for (int p = 1; p <= points_; ++p) {
            const uint64_t x = Bits(T().x[p]), y = Bits(T().y[p]);
            if (x == kept.x[size_t(p)] && y == kept.y[size_t(p)]) continue;
            kept.x[size_t(p)] = x;
            kept.y[size_t(p)] = y;
            kept.moved[size_t(p)] = kept.run;
            moved = 1;
        }
        return moved;
    }
    double Deflection(int current, int branch, PointD p, PointD q, PointD f) const {
        if (CurveRunsFindSpotsAfresh || current < 1 || current > points_ || branch < 1 || branch > points_)
            return 180.0 - GetAngleAtVertex(p.x, p.y, q.x, q.y, f.x, f.y);
        KeptTurns& kept = Kept();
        KeptTurn* const way = kept.slot[size_t(current)].way;
        const uint32_t* const moved = kept.moved.data();
        const uint32_t since = std::max({moved[current], moved[Partner(current)], moved[Partner(branch)]});
        if (CurveTraceJumpsOnBranches) {
            for (int w = 0; w < 4; ++w)
                if (way[w].branch == branch && way[w].run >= kept.valid && way[w].run >= since)
                    return way[w].deflection;
        } else {
            // Which of the four holds the turn is as good as random: the first that does is found
            // from a mask of the four, and only whether one does is a jump.
            const uint32_t least = std::max(kept.valid, since);
            unsigned holds = 0;
            for (int w = 0; w < 4; ++w)
                holds |= unsigned((way[w].branch == branch) & (way[w].run >= least)) << w;
            if (holds != 0) return way[std::countr_zero(holds)].deflection;
        }
        const double deflection = 180.0 - GetAngleAtVertex(p.x, p.y, q.x, q.y, f.x, f.y);
        std::copy_backward(way, way + 3, way + 4);
        way[0] = {branch, kept.run, deflection};
        return deflection;
    }

    static void SetKind(int p, int16_t kind) {
        const int f = FirstOf(p);
        T().kind[f] = T().kind[f + 1] = kind;
    }

    // Every kind change of the chain in hand goes through here, so that a chain that cannot be
    // written can be put back exactly.
    void ChangeKind(int p, int16_t kind) {
        const int f = FirstOf(p);
        if (touchedStamp_[size_t(f)] != chainNumber_) {
            touchedStamp_[size_t(f)] = chainNumber_;
            touched_.push_back({f, T().kind[f]});
            changedInChain_.push_back(f);
        }
        SetKind(f, kind);
    }
    // Tracing never drops a segment, so a dropped one here was taken by an entity already written.
    void RestoreChainKinds() {
        for (const auto& [p, kind] : touched_)
            if (T().kind[p] != SegmentKindDropped) SetKind(p, kind);
        touched_.clear();
    }

    void StopWith(const char* text) {
        RestoreChainKinds();
        if (text) ShowMessage(text, kCaption);
        stopped_ = true;
    }

    void ReportMissingPartner() {
        chainReported_ = true;
        // One box per call: a damaged sort order would otherwise ask once per segment.
        if (!motherReported_) ShowMessage(kCaption, "MotherEnd Not Found ?");
        motherReported_ = true;
    }

    // Branch points at point p (sorted position k): other segments' live ends on the same spot.
    // Kept in the trace: as a call of its own it costs more than its work.
    [[gnu::always_inline]] void Collect(int p, int k, BranchSlots<int>* list, int* extra) {
        list->clear();
        *extra = -1;
        const int self = FirstOf(p);
        const auto [first, last] = SpotAt(p, k);
        if (recordChains_) {
            if (pointsRead_) {
                for (int j = first; j < last; ++j)
                    chainPool_->push_back(spotPool_[size_t(j)]);
            } else {
                chainPool_->push_back(first);
                chainPool_->push_back(last);
            }
        }
        if (CurveTraceJumpsOnBranches) {
            CollectWithJumps(first, last, self, list, extra);
            return;
        }
        // Whether a point on the spot is a branch, and which kind, is as good as random from one
        // to the next: each is written to the list's next slot and counted only when it is one,
        // and the extra slot is chosen by a select. The room past the count is never read.
        const int16_t* const kind = T().kind;
        int count = 0, lastZero = -1;
        for (int j = first; j < last; ++j) {
            const int b = spotPool_[size_t(j)];
            const int16_t k = kind[b];
            const bool other = (k != SegmentKindDropped) & (FirstOfByBits(b) != self);
            const bool zero = k == 0;
            lastZero = other & zero ? b : lastZero;
            if (count < CurveBranchLimit) {
                list->items[count] = b;
                count += int(other & !zero);
            }
        }
        list->count = count;
        *extra = lastZero;
    }
    void CollectWithJumps(int first, int last, int self, BranchSlots<int>* list, int* extra) const {
        for (int j = first; j < last; ++j) {
            const int b = spotPool_[size_t(j)];
            if (T().kind[b] == SegmentKindDropped || FirstOf(b) == self) continue;
            if (T().kind[b] == 0)
                *extra = b;
            else if (int(list->size()) < CurveBranchLimit)
                list->push_back(b);
        }
    }
    // The points on the spot of point p (sorted position k), in sorted order, whatever their kind.
    // The coordinates do not change during a run, so each position's window is walked once.
    std::pair<int, int> SpotAt(int p, int k) {
        if (k >= 0 && k < int(spot_.size())) {
            const Spot& known = spot_[size_t(k)];
            if (known.start >= 0 && known.point == p) return {known.start, known.end};
        }
        const int first = int(spotPool_.size());
        const PointD at = At(p);
        // The order is by rows first, so the window is walked outwards from k only as far as the
        // rows can still hold the spot; the branches found and their order are those of the whole
        // window.
        bool shared = false;
        spots_->Find(k, at.x, at.y, &spotPositions_, CurveSpotsFoundOneByOne ? nullptr : &shared);
        for (int i : spotPositions_)
            spotPool_.push_back(sortedPointAt_[i]);
        const int last = int(spotPool_.size());
        if (k >= 0 && k < int(spot_.size())) spot_[size_t(k)] = {first, last, p};
        // The points lying exactly together have one spot: theirs is this one too, without a
        // look-up of its own (most nodes are the ends of two segments or more at one place).
        if (shared)
            for (int i : spotPositions_) {
                Spot& other = spot_[size_t(i)];
                if (other.start < 0) other = {first, last, sortedPointAt_[i]};
            }
        return {first, last};
    }

    void Append(int near, int keep) {
        int& n = PathTracking.PathStepCount;
        if (n >= CurveChainLimit + 1) return;
        ++n;
        PathStepRecord& r = PathTracking.RegionStepTable[n];
        r = {};
        r.mark = keep;
        r.startX = T().x[near];
        r.startY = T().y[near];
        r.endX = T().x[Partner(near)];
        r.endY = T().y[Partner(near)];
        r.spare1 = 0.0;
        r.spare2 = near;
    }

    void Mark(int near, bool junction) {
        const int16_t kind = T().kind[near];
        if (mode_ <= SnapCirclesAsCurves && junction) {
            if (kind < kJunction) ChangeKind(near, int16_t(kind + kJunction));
        } else if (kind < kWrittenJunction) {
            ChangeKind(near, 0);
        }
    }

    // The turn sense of a chain's first segment, p-q: which side of it the chain's branches lie on.
    static int FreshSense(PointD p, PointD q) {
        const double a = std::atan2(p.y - q.y, p.x - q.x) * RadiansToDegrees;
        return (a <= -90.1 || a > 179.9) ? 1 : -1;
    }
    int FirstSense(int current, PointD p, PointD q) const {
        if (CurveRunsFindSpotsAfresh || current < 1 || current > points_) return FreshSense(p, q);
        KeptTurns& kept = Kept();
        KeptSense& e = kept.sense[size_t(current)];
        const uint32_t since = std::max(kept.moved[size_t(current)], kept.moved[size_t(Partner(current))]);
        if (e.run != 0 && e.run >= kept.valid && e.run >= since) return e.sense;
        e = {kept.run, FreshSense(p, q)};
        return e.sense;
    }

    // The branch the chain takes on from segment `current` (p its near end, q its far end), -1 when
    // it ends there; *keep the end kept for a later node move. Taken from the last decision at
    // `current` when nothing it depends on changed (see KeptStep).
    int Decide(int current, bool firstStep, PointD p, PointD q, const BranchSlots<int>& qList, int qExtra,
               int* keep) {
        const int8_t rules = mode_ <= SnapCirclesAsCurves ? 0 : mode_ == SnapArcs ? 1 : 2;
        // The branches come from the spots, which hold points of the table only. The runs decide
        // afresh and keep nothing. The arc and curve runs: no other run reads their rules'
        // decisions, and a run of theirs hardly ever steps from the same segment end twice (the
        // chains it traces are left at kind 0 and start no trace again). The rectangle and circle
        // runs: only the circle run reads the rectangle run's, for the few chains it traces (most it
        // takes up), while the look-up at each step of the rectangle run, in a table of 160 bytes a
        // point, was a miss (two fifths of the traces' time on the A1 sheet).
        const bool keeps = mode_ >= SnapArcs ? CurveArcRunsKeepDecisions : CurveRunsKeepDecisions;
        if (CurveRunsFindSpotsAfresh || !keeps || current < 1 || current > points_)
            return DecideAfresh(current, firstStep, p, q, qList, qExtra, keep);
        KeptTurns& kept = Kept();
        KeptStep& e = kept.step[4 * size_t(current) + (firstStep ? 2 : 0) + (turn_ > 0 ? 1 : 0)];
        if (e.run != 0 && e.run >= kept.valid && e.rules == rules && e.count == int8_t(qList.count) &&
            e.extra == qExtra &&
            std::equal(qList.begin(), qList.end(), e.branch)) {
            const uint32_t* const moved = kept.moved.data();
            uint32_t since = std::max(moved[current], moved[Partner(current)]);
            for (int b : qList)
                since = std::max(since, moved[Partner(b)]);
            if (e.run >= since) {
                *keep = e.keep;
                return e.accepted;
            }
        }
        const int accepted = DecideAfresh(current, firstStep, p, q, qList, qExtra, keep);
        e.run = kept.run;
        e.rules = rules;
        e.count = int8_t(qList.count);
        std::copy(qList.begin(), qList.end(), e.branch);
        e.extra = qExtra;
        e.accepted = accepted;
        e.keep = *keep;
        return accepted;
    }
    int DecideAfresh(int current, bool firstStep, PointD p, PointD q, const BranchSlots<int>& qList,
                     int qExtra, int* keep) const {
        BranchSlots<Branch> branches;
        for (int b : qList) {
            const PointD f = At(Partner(b));
            Branch br;
            br.point = b;
            br.deflection = Deflection(current, b, p, q, f);
            br.removed = false;
            const double across = (p.y - f.y) * (p.x - q.x) - (p.x - f.x) * (p.y - q.y);
            if (CurveTraceJumpsOnBranches) {
                br.side = GetRealSign(across);
                if (!firstStep && (br.deflection < 1.0 || br.side == 0)) br.side = turn_;
            } else {
                // The side and whether the turn sense stands in for it are as good as random.
                const int side = SignOf(across);
                const int byTurn = int(!firstStep) & (int(br.deflection < 1.0) | int(side == 0));
                br.side = side + byTurn * (turn_ - side);
            }
            branches.push_back(br);
        }
        const auto keepOf = [&]() {
            if (branches.size() >= 2) return branches.back().point;
            return qExtra;
        };
        const auto ended = [&]() {
            *keep = keepOf();
            return -1;
        };
        const auto allRemoved = [&]() {
            return std::all_of(branches.begin(), branches.end(),
                               [](const Branch& b) { return b.removed; });
        };
        if (mode_ >= SnapArcs && branches.size() >= 2) {
            for (Branch& a : branches)
                for (Branch& b : branches)
                    if (&a != &b && !a.removed && !b.removed && a.deflection == 0.0 &&
                        b.deflection > 179.0 && b.deflection < 181.0)
                        a.removed = b.removed = true;
            if (allRemoved()) return ended();
        }
        if (branches.size() >= 2) {
            for (Branch& b : branches)
                b.removed = b.removed | (b.side != turn_);
            if (allRemoved()) return ended();
            // At most five branches: an insertion sort orders them as the library's stable sort
            // does, without its buffer from the heap (a deflection that is no number, which
            // orders nothing, is left to the library).
            const auto key = [](const Branch& b) { return b.removed ? 1e300 : b.deflection; };
            if (std::any_of(branches.begin(), branches.end(),
                            [&](const Branch& b) { return std::isnan(key(b)); })) {
                std::stable_sort(branches.begin(), branches.end(),
                                 [&](const Branch& a, const Branch& b) { return key(a) < key(b); });
            } else {
                for (Branch* i = branches.begin() + 1; i < branches.end(); ++i)
                    for (Branch* j = i; j > branches.begin() && key(*j) < key(*(j - 1)); --j)
                        std::swap(*j, *(j - 1));
            }
        }
        int accepted = -1;
        for (const Branch& b : branches) {
            if (b.removed) break;
            if (mode_ >= SnapArcs && (b.deflection <= 1.0 || b.deflection >= 179.0)) break;
            if (mode_ <= SnapCirclesAsCurves && b.deflection > 120.0) continue;
            if (mode_ == SnapArcs && b.deflection > 70.0) continue;
            accepted = b.point;
            break;
        }
        *keep = keepOf();
        return accepted;
    }

    // Traces one direction from the segment whose near end is point `near`. False when the call
    // has to end.
    bool TraceDirection(int near, bool firstDirection) {
        PathTracking.PathStepCount = 0;
        int step = 1;
        bool haveStart = false;
        PointD start{-1.0, -1.0};
        // Of the near end's branches only their number is read past the first step, whose own list
        // is kept for the closing step: nothing is copied from step to step (a copy read back the
        // list's room just written slot by slot, which the processor cannot forward).
        BranchSlots<int> qList;
        int pCount = 0, qExtra = -1;
        int current = near;
        while (true) {
            const int far = Partner(current);
            const int16_t kind = T().kind[current];
            // Past the first step the segment is a branch of the spot the step before read, whose
            // points the chain notes already.
            if (recordChains_ && (step == 1 || CurveTakeUpReadsEveryPoint)) {
                if (pointsRead_) {
                    chainPool_->push_back(current);
                } else {
                    chainPool_->push_back(-current);
                    chainPool_->push_back(-current);
                }
            }
            if (kind <= 0 || kind == SegmentKindDropped) return true;
            if (haveStart && Near(At(far), start)) {
                int keep = -1;
                if (firstBranches_.size() >= 2)
                    for (int b : firstBranches_)
                        if (b != far) keep = b;
                Append(current, keep);
                Mark(current, false);
                closed_ = true;
                return true;
            }
            const int farPos = position_[size_t(far)];
            if (farPos == 0) {
                ReportMissingPartner();
                return true;
            }
            if (step == 1) {
                int pExtra = -1;
                Collect(current, position_[size_t(current)], &firstBranches_, &pExtra);
                pCount = firstBranches_.count;
                if (mode_ <= SnapCirclesAsCurves && pCount == 0) return true;
                if (firstDirection) firstPointBranchCount_ = pCount;
            }
            Collect(far, farPos, &qList, &qExtra);
            if (pCount >= 2 || qList.size() >= 2) sawJunction_ = true;
            const PointD p = At(current), q = At(far);
            const bool firstStep = step == 1 && firstDirection;
            if (firstStep) turn_ = FirstSense(current, p, q);
            int keep = -1;
            const int accepted = Decide(current, firstStep, p, q, qList, qExtra, &keep);
            if (accepted < 0) {
                if (step > 1) {
                    Append(current, keep);
                    Mark(current, pCount >= 2 && qList.size() >= 2);
                }
                return true;
            }

            Append(current, keep);
            if (step == 1) {
                start = p;
                haveStart = true;
            }
            Mark(current, pCount >= 2 && qList.size() >= 2);
            if (Near(q, start)) {
                closed_ = true;
                return true;
            }
            if (step >= CurveChainLimit) return true;
            ++step;
            pCount = qList.count;
            current = accepted;
        }
    }

    // The chain traced, into the room kept from chain to chain.
    void FillLinks(std::vector<Link>* links) const {
        links->clear();
        for (int i = 1; i <= PathTracking.PathStepCount; ++i) {
            const PathStepRecord& r = PathTracking.RegionStepTable[i];
            links->push_back({{r.startX, r.startY}, {r.endX, r.endY}, int(r.spare2), int(r.mark)});
        }
    }

    void TraceAndJudge(int first) {
        ++chainNumber_;
        if (TakeUpChain()) return;
        // The points this chain reads go to the pool as it reads them; they stay only if it is kept.
        readsFrom_ = int(Chains().pool.size());
        firstPath_.clear();
        chainReported_ = false;
        touched_.clear();
        closed_ = false;
        sawJunction_ = false;
        firstPointBranchCount_ = 0;
        firstBranches_.clear();
        if (!TraceDirection(first, true)) return;
        if (!closed_ && firstPointBranchCount_ > 0) {
            const int n = PathTracking.PathStepCount;
            for (int i = 1; i <= n; ++i) {
                const int p = int(PathTracking.RegionStepTable[i].spare2);
                if (T().kind[p] < kWrittenJunction) ChangeKind(p, 1);
                if (recordChains_) firstPath_.push_back(p);
            }
            const int last = n > 0 ? int(PathTracking.RegionStepTable[n].spare2) : first;
            const int restart = Partner(last);
            if (position_[size_t(restart)] == 0) {
                ReportMissingPartner();
                stopped_ = true;
                return;
            }
            turn_ = -turn_;
            if (!TraceDirection(restart, false)) return;
        }
        FillLinks(&links_);
        const std::vector<Link>& links = links_;
        if (mode_ >= SnapArcs) {
            if (links.size() > 2) {
                if (mode_ == SnapArcs)
                    JudgeArcs(links);
                else
                    JudgeBeziers(links);
            }
            return;
        }
        JudgeClosed(links, first);
    }

    // Appends one entity's records as a whole or not at all; false when the work file refused it
    // (its message has been shown).
    static bool WriteEntity(const std::vector<Record>& records) {
        SeekVectorWorkFileEnd();
        BeginVectorAppendRun();
        bool ok = true;
        for (const Record& r : records)
            if (ok && AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part) != 0) ok = false;
        return FinishVectorAppendRun() && ok;
    }

    bool BranchAlive(int keep) const {
        return keep >= 1 && keep <= points_ && T().kind[keep] != SegmentKindDropped;
    }

    // Room in the node-move table for the moves the links' branches ask for.
    bool RoomForMoves(const std::vector<Link>& links, size_t first, size_t last) const {
        int needed = 0;
        for (size_t i = first; i <= last; ++i)
            if (BranchAlive(links[i].keep)) ++needed;
        return MoveTables.NodeMoveCount + needed <= MoveTableCapacity;
    }

    // Moves the end at Q onto the circle, where the branch from Q through its far point crosses it.
    void AttachBranch(const Link& link, double cx, double cy, double r) const {
        if (!BranchAlive(link.keep)) return;
        const PointD f = At(Partner(link.keep));
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        const IntersectionCode code =
            IntersectLineWithCircle(link.q.x, link.q.y, f.x, f.y, cx, cy, r, &x1, &y1, &x2, &y2, 0.0);
        if (code != kIntersectionTouch && code != kIntersectionCross) return;
        const bool firstNearer =
            std::hypot(x1 - link.q.x, y1 - link.q.y) <= std::hypot(x2 - link.q.x, y2 - link.q.y);
        const double tx = firstNearer ? x1 : x2, ty = firstNearer ? y1 : y2;
        // The move takes every segment ending at Q with it, not only this branch: one far from Q
        // (a branch that meets the curve at a slant, a line passing through the junction) would
        // pull those segments off their ink, so the branch then keeps its junction where it was.
        if (std::hypot(tx - link.q.x, ty - link.q.y) > VectorizationSettings.DeviationFactor + 1.0) return;
        (void)AddNodeMove(link.q.x, link.q.y, tx, ty);
    }

    struct Shape {
        bool simple = true;
        int rightAngles = 0;
        double perimeter = 0.0, squareness = 0.0, w = 0.0, h = 0.0;
        PointD e1, e2, v; // the smallest bounding rectangle: e1, e2, e2 + v, e1 + v
        bool hasArea = false;
        PointD centre;
        double area = 0.0, radius = 0.0;
        int vertexOutliers = 0, midpointOutliers = 0;
    };

    // The measures of a closed polygon (each vertex the near end of one chain record).
    static Shape MeasureClosed(const std::vector<PointD>& poly) {
        Shape m;
        const size_t n = poly.size();
        for (size_t i = 0; i < n && m.simple; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (poly[i].x == poly[j].x && poly[i].y == poly[j].y) {
                    m.simple = false;
                    break;
                }
        if (m.simple) {
            double bestArea = -1.0;
            for (size_t r = 0; r < n; ++r) {
                const PointD a = poly[r], b = poly[(r + 1) % n], c = poly[(r + 2) % n];
                const double corner = 180.0 - GetAngleAtVertex(a.x, a.y, b.x, b.y, c.x, c.y);
                if (corner > 89.9 && corner < 90.1) ++m.rightAngles;
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                m.perimeter += len;
                if (len == 0.0) continue;
                const PointD u{(b.x - a.x) / len, (b.y - a.y) / len};
                double lo = 0.0, hi = len, farthest = -1.0;
                PointD height{0.0, 0.0};
                for (size_t j = 0; j < n; ++j) {
                    if (j == r) continue;
                    PointD foot;
                    const double d = ProjectPointOnLine(poly[j], a, b, &foot);
                    const double t = (foot.x - a.x) * u.x + (foot.y - a.y) * u.y;
                    lo = std::min(lo, t);
                    hi = std::max(hi, t);
                    if (d >= farthest) {
                        farthest = d;
                        height = SubtractPoints(poly[j], foot);
                    }
                }
                const double rw = hi - lo, rh = std::hypot(height.x, height.y);
                if (bestArea < 0.0 || rw * rh < bestArea) {
                    bestArea = rw * rh;
                    m.w = rw;
                    m.h = rh;
                    m.e1 = {a.x + u.x * lo, a.y + u.y * lo};
                    m.e2 = {a.x + u.x * hi, a.y + u.y * hi};
                    m.v = height;
                    m.squareness = std::max(rw, rh) > 0.0 ? std::min(rw, rh) / std::max(rw, rh) : 0.0;
                }
            }
        }
        MeasureRound(poly, &m);
        return m;
    }
    // The measures of a closed polygon that take one pass over it: its area, centre, mean radius
    // and the outliers from that circle (the rest of MeasureClosed takes a pass per side).
    static void MeasureRound(const std::vector<PointD>& poly, Shape* shape) {
        Shape& m = *shape;
        const size_t n = poly.size();
        double sum = 0.0, sx = 0.0, sy = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const PointD a = poly[i], b = poly[(i + 1) % n];
            const double c = a.x * b.y - a.y * b.x;
            sum += c;
            sx += (a.x + b.x) * c;
            sy += (a.y + b.y) * c;
        }
        m.hasArea = sum != 0.0;
        if (m.hasArea) m.centre = {sx / (3.0 * sum), sy / (3.0 * sum)};
        m.area = std::fabs(sum / 2.0);
        for (const PointD& p : poly)
            m.radius += std::hypot(p.x - m.centre.x, p.y - m.centre.y);
        m.radius /= double(n);
        const double tolerance =
            std::max(kLeastOutlierTolerance, std::floor(VectorizationSettings.DeviationFactor + 0.99));
        for (size_t i = 0; i < n; ++i) {
            const PointD p = poly[i], q = poly[(i + 1) % n];
            if (Gap(m.centre, p, m.radius) > tolerance) ++m.vertexOutliers;
            if (Gap(m.centre, {(p.x + q.x) / 2.0, (p.y + q.y) / 2.0}, m.radius) > tolerance)
                ++m.midpointOutliers;
        }
    }

    // Thinning eats the corners of a filled block first, so its outline comes back with one-pixel
    // diagonal cuts between long sides; the corner they cut is put back where the sides meet.
    static std::vector<PointD> SquareCutCorners(std::vector<PointD> poly) {
        bool changed = true;
        while (changed && poly.size() > 4) {
            changed = false;
            const size_t n = poly.size();
            for (size_t i = 0; i < n; ++i) {
                const PointD a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n],
                             d = poly[(i + 2) % n];
                const double cut = std::hypot(c.x - b.x, c.y - b.y);
                const double before = std::hypot(b.x - a.x, b.y - a.y),
                             after = std::hypot(d.x - c.x, d.y - c.y);
                if (cut > 1.5 || before < 2.0 * cut || after < 2.0 * cut) continue;
                const double between = GetAngleAtVertex(a.x - b.x, a.y - b.y, 0.0, 0.0, d.x - c.x, d.y - c.y);
                if (std::fabs(between - 90.0) >= 0.1) continue;
                double x = 0, y = 0;
                if (IntersectLineWithSegmentXY(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &x, &y, -1.0) !=
                    kIntersectionInfiniteLines)
                    continue;
                poly[i] = {x, y};
                poly.erase(poly.begin() + long((i + 1) % n));
                changed = true;
                break;
            }
        }
        return poly;
    }

    static long RoundToPixel(double x) { return RoundPixelPlace(x); }
    // Whether InkBefore would test a pixel at (x, y).
    static bool InkInView(double x, double y) {
        const auto& v = PixelAccess.ViewRect;
        const long px = RoundToPixel(x), py = RoundToPixel(y);
        return VectorizeBuffers.lpEditDib && px >= v.left + 2 && px < v.right && py >= v.top + 2 &&
               py < v.bottom;
    }
    static bool InkAtPixel(long px, long py, InkLookup* lookup) {
        const uint8_t* bits = VectorizeBuffers.lpEditDib;
        const auto& v = PixelAccess.ViewRect;
        // The region the optimiser writes: a solid grown into the margin would reach where no
        // segment is written.
        if (!bits || px < v.left + 2 || px >= v.right || py < v.top + 2 || py >= v.bottom) return false;
        return (lookup ? lookup->Test(int(px), int(py)) : TestRasterPixel(int(px), int(py), bits)) == 1;
    }
    static bool InkBefore(double x, double y, InkLookup* lookup = nullptr) {
        return InkAtPixel(RoundToPixel(x), RoundToPixel(y), lookup);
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
        explicit ProbeInk(InkLookup* lookup)
            : lookup_(lookup), bits_(VectorizeBuffers.lpEditDib), left_(PixelAccess.ViewRect.left + 2),
              right_(PixelAccess.ViewRect.right), top_(PixelAccess.ViewRect.top + 2),
              bottom_(PixelAccess.ViewRect.bottom), oneBit_(lookup->OneBit() && lookup->Bits() == bits_),
              inkIfSet_(lookup->InkIfSet()), inkIfClear_(lookup->InkIfClear()), stride_(lookup->Stride()) {
#ifdef MORVANTA_CURVE_PROBE_AVX2
            // The window's lanes hold columns, rows and byte offsets of the view as 32-bit numbers.
            constexpr long kLanes = 1L << 30;
            windowed_ = !CurveProbesWalkStepByStep && PackedSortHasAvx2() && oneBit_ && bits_ && left_ >= 1 &&
                        top_ >= 1 && right_ < kLanes && bottom_ < kLanes && stride_ > 0 && stride_ < kLanes &&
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
            const bool prefetch = !CurveProbesWithoutPrefetch;
            for (int i = 0; i <= std::min(samples, kAhead - 1); ++i)
                Direction(a0 + sweep * i / samples, prefetch, ahead[i % (kAhead + 1)]);
            for (int i = 0; i <= samples; ++i) {
                if (i + kAhead <= samples)
                    Direction(a0 + sweep * (i + kAhead) / samples, prefetch,
                              ahead[(i + kAhead) % (kAhead + 1)]);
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
                const __m128i bit = _mm_and_si128(
                    _mm_srlv_epi32(bytes, _mm_sub_epi32(seven, _mm_and_si128(px, seven))), oneBit);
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
        // The direction of the radius at a into slot, its window's rows asked for when `prefetch`.
        [[gnu::target("avx2"), gnu::always_inline]] inline void Direction(double a, bool prefetch,
                                                                          double* slot) {
            slot[0] = std::cos(a);
            slot[1] = std::sin(a);
            if (prefetch) Prefetch(slot[0], slot[1]);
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
                    if (inner == 0 && lo > 0 && innerEnd >= lo &&
                        std::fabs(step_[size_t(lo - 1)]) <= found.best)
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
        double place_[kMostSteps + 4]; // radius_ plus each step, and four lanes past the last
        double prefetchPlaces_[4] = {}; // the places of the steps Prefetch asks for
        double placeRadius_ = std::numeric_limits<double>::quiet_NaN(); // the radius place_ was made for
        bool windowed_ = false; // whether FromWindow may read the steps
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
        double step_[kMostSteps]; // the first steps_ are set
        double stepsReach_ = std::numeric_limits<double>::quiet_NaN(); // the reach step_ holds the steps of
        int steps_ = 0;       // how many, 0 when FromCircle cannot take them
        int circleStep_ = 0;  // the first step at or beyond the circle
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
    // The share of ink along the segment a-b, sampled every pixel.
    static double InkShare(PointD a, PointD b) {
        const int steps = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y))));
        int ink = 0;
        for (int i = 0; i <= steps; ++i)
            ink += InkBefore(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps) ? 1 : 0;
        return double(ink) / (steps + 1);
    }
    static int GrowthLimit() { return std::max(VectorizationSettings.LineWidth, 1) + 2; }

    // Thinning shrinks a solid by its passes before it is traced: the rectangle is widened side by
    // side while the pixels before the run are ink all along the next row out. False when a side
    // does not end at paper, which a filled dot or a solid corner of thick lines shows.
    static bool GrowRectangleToInk(PointD* e1, PointD* e2, PointD* v) {
        const double w = std::hypot(e2->x - e1->x, e2->y - e1->y), h = std::hypot(v->x, v->y);
        if (w == 0.0 || h == 0.0) return false;
        const PointD u{(e2->x - e1->x) / w, (e2->y - e1->y) / w}, n{v->x / h, v->y / h};
        double lo[2] = {0.0, 0.0}, hi[2] = {w, h};
        const auto corner = [&](double s, double t) {
            return PointD{e1->x + u.x * s + n.x * t, e1->y + u.y * s + n.y * t};
        };
        const auto side = [&](int axis, double at, double* share) {
            const PointD a = axis == 0 ? corner(at, lo[1]) : corner(lo[0], at);
            const PointD b = axis == 0 ? corner(at, hi[1]) : corner(hi[0], at);
            *share = InkShare(a, b);
        };
        for (int axis = 0; axis < 2; ++axis) {
            for (int dir = 0; dir < 2; ++dir) {
                double* edge = dir == 0 ? &lo[axis] : &hi[axis];
                const double step = dir == 0 ? -1.0 : 1.0;
                double share = 0.0;
                int grown = 0;
                for (; grown < GrowthLimit(); ++grown) {
                    side(axis, *edge + step, &share);
                    if (share < 1.0) break;
                    *edge += step;
                }
                if (grown == GrowthLimit()) side(axis, *edge + step, &share);
                if (share > 0.5) return false;
            }
        }
        const PointD first = corner(lo[0], lo[1]), second = corner(hi[0], lo[1]);
        *e1 = first;
        *e2 = second;
        *v = {n.x * (hi[1] - lo[1]), n.y * (hi[1] - lo[1])};
        return true;
    }

    // The same for a filled dot: the radius grows in quarter pixels while most of the ring a
    // quarter pixel further is ink (rounding the ring to pixels puts some samples across a true
    // edge either way, so the half-way share marks where the ink ends).
    static double GrowDiscToInk(PointD c, double r) {
        const double start = r;
        while (r < start + GrowthLimit()) {
            const double next = r + 0.25;
            const int samples = std::max(8, int(std::ceil(2.0 * kProgramPi * next)));
            int ink = 0;
            for (int i = 0; i < samples; ++i) {
                const double a = 2.0 * kProgramPi * i / samples;
                ink += InkBefore(c.x + next * std::cos(a), c.y + next * std::sin(a)) ? 1 : 0;
            }
            if (2 * ink < samples) break;
            r = next;
        }
        return r;
    }

    void JudgeClosed(const std::vector<Link>& links, int first) {
        const size_t n = links.size();
        if (n < 3 || !Near(links[n - 1].q, links[0].p)) {
            NoShape(links);
            for (const Link& l : links)
                if (T().kind[l.pointAtP] < kWrittenJunction) ChangeKind(l.pointAtP, 1);
            KeepChain(first, links);
            return;
        }
        std::vector<PointD> poly;
        for (const Link& l : links)
            poly.push_back(l.p);
        // A chain that ends where it began may still visit a spot twice on the way (a figure eight).
        const auto visitsTwice = [&]() {
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    if (links[i].q.x == links[j].q.x && links[i].q.y == links[j].q.y) return true;
            return false;
        };
        const bool plainType = VectorizationType.Outline == 0 && VectorizationType.Sketch == 0;
        const double o = offset_;

        if (mode_ == SnapRectangles) {
            const bool twice = visitsTwice();
            const Shape m = MeasureClosed(SquareCutCorners(poly));
            const bool rectangle = m.simple && !twice && m.hasArea && std::floor(m.w) <= kLargestSolidSide &&
                                   std::floor(m.h) <= kLargestSolidSide &&
                                   std::fabs(m.perimeter - 2.0 * (m.w + m.h)) <= 0.1 && m.rightAngles == 4;
            PointD e1 = m.e1, e2 = m.e2, v = m.v;
            if (rectangle && output_ == 1 && plainType &&
                IsSquareAllInk(int(m.centre.x + 0.5), int(m.centre.y + 0.5),
                               int(std::min(m.w, m.h) * 0.5 + 0.5)) == 1 &&
                GrowRectangleToInk(&e1, &e2, &v)) {
                const PointD e3 = AddPoints(e2, v), e4 = AddPoints(e1, v);
                const std::vector<Record> records{
                    {kVectorPolygonSolid, e1.x + o, e1.y + o, e2.x + o, e2.y + o, 1},
                    {kVectorPolygonSolid, e2.x + o, e2.y + o, e3.x + o, e3.y + o, 2},
                    {kVectorPolygonSolid, e3.x + o, e3.y + o, e4.x + o, e4.y + o, 2},
                    {kVectorPolygonSolid, e4.x + o, e4.y + o, e1.x + o, e1.y + o, 2},
                };
                if (!WriteEntity(records)) return StopWith(nullptr);
                TakeShape(links, false, m.centre, m.radius);
                return;
            }
            return KeepUnshaped(links);
        }

        const int limit = std::max(3, int(n + 1) / 3);
        const auto round = [&](const Shape& s) {
            return s.hasArea && s.midpointOutliers < limit && s.vertexOutliers < limit &&
                   s.radius >= VectorizationSettings.CircleMinRadius &&
                   s.area > kFillRatio * kProgramPi * s.radius * s.radius;
        };
        // Most closed chains are no circle by the measures of one pass (a rectangle's area is too
        // small for its radius): the passes per side and the searches for a repeated vertex and for
        // a spot visited twice are left to the chains that pass those.
        if (!CurveCirclesMeasuredInFull) {
            Shape r;
            MeasureRound(poly, &r);
            if (!round(r) || output_ != 1) return KeepUnshaped(links);
        }
        const Shape m = MeasureClosed(poly);
        const bool circle = m.simple && !visitsTwice() && m.squareness > kSquarenessLimit && round(m);
        if (!circle || output_ != 1) return KeepUnshaped(links);
        if (!RoomForMoves(links, 0, n - 1)) return StopWith(kFullMovesText);
        const PointD centre = m.centre;
        double radius = m.radius;
        const double x1 = centre.x - radius + o, y1 = centre.y - radius + o;
        const double x2 = centre.x + radius + o, y2 = centre.y + radius + o;
        const double cx = centre.x + o, cy = centre.y + o;
        std::vector<Record> records;
        if (mode_ == SnapCircles) {
            const bool solid =
                plainType && x2 - x1 < kLargestSolidSide &&
                IsSquareAllInk(int(centre.x), int(centre.y), int(std::sqrt(radius * radius / 2.0))) == 1;
            if (solid) {
                const double r = GrowDiscToInk(centre, radius);
                records.push_back({kVectorCircleSolid, cx - r, cy - r, cx + r, cy + r, 1});
            } else {
                records.push_back({kVectorCircle, x1, y1, x2, y2, 1});
            }
        } else if (mode_ == SnapCirclesAsArcs) {
            records = {{kVectorArc, cx, cy, radius, 0.0, 1},
                       {kVectorArc, cx, y1, cx, y2, 2},
                       {kVectorArc, cx, cy, radius, 0.0, 1},
                       {kVectorArc, cx, y2, cx, y1, 2}};
        } else {
            const double k = kQuarterCircleHandle * radius;
            const PointD quarters[4][4] = {
                {{cx, y1}, {cx + k, y1}, {x2, cy - k}, {x2, cy}},
                {{x2, cy}, {x2, cy + k}, {cx + k, y2}, {cx, y2}},
                {{cx, y2}, {cx - k, y2}, {x1, cy + k}, {x1, cy}},
                {{x1, cy}, {x1, cy - k}, {cx - k, y1}, {cx, y1}},
            };
            for (const auto& c : quarters) {
                records.push_back({kVectorBezier, c[0].x, c[0].y, c[1].x, c[1].y, 1});
                records.push_back({kVectorBezier, c[2].x, c[2].y, c[3].x, c[3].y, 2});
            }
        }
        if (!WriteEntity(records)) return StopWith(nullptr);
        TakeShape(links, true, centre, radius);
    }

    // The chain became an entity: its own segments go, junction segments are marked as used.
    void TakeShape(const std::vector<Link>& links, bool attach, PointD centre, double radius) {
        for (const Link& l : links) {
            const int16_t kind = T().kind[l.pointAtP];
            if (kind >= kJunction && kind < kWrittenJunction)
                ChangeKind(l.pointAtP, int16_t(kind + kJunction));
            else if (kind == 0 && output_ == 1)
                ChangeKind(l.pointAtP, SegmentKindDropped);
            if (attach) AttachBranch(l, centre.x, centre.y, radius);
        }
        touched_.clear();
    }

    // A chain that made no shape would be traced the same from each of its segments: they start
    // no chain of their own later in the call, which keeps a long open chain from being walked
    // once per segment.
    void NoShape(const std::vector<Link>& links) {
        if (sawJunction_) return; // from a junction another start may take another way
        for (const Link& l : links)
            judged_[size_t(FirstOf(l.pointAtP))] = 1;
    }

    void KeepUnshaped(const std::vector<Link>& links) {
        NoShape(links);
        bool connected = false;
        for (const Link& l : links)
            if (l.keep != -1 || T().kind[l.pointAtP] >= kJunction) connected = true;
        if (connected)
            for (const Link& l : links)
                if (T().kind[l.pointAtP] < kWrittenJunction) ChangeKind(l.pointAtP, 1);
    }

    static double Gap(PointD c, PointD p, double r) {
        return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r);
    }

    // Gap(c, p, r) > limit when `beyond`, Gap(c, p, r) <= limit otherwise (see CircleGapHolds).
    static bool GapHolds(PointD c, PointD p, double r, double limit, bool beyond) {
        return CurveGapsTakenInFull ? (beyond ? Gap(c, p, r) > limit : Gap(c, p, r) <= limit)
                                    : CircleGapHolds(c, p, r, limit, beyond);
    }

    static size_t Middle(size_t first, size_t last) { return first + (last - first + 1) / 2; }

    // The normal equations of one Gauss-Newton step of the circle (a, b, rr) over points, as the
    // products of the Jacobian rows {-dx / d, -dy / d, -1} summed entry by entry would give them,
    // with each distinct sum taken once: a product and its mirror are the same number, a product
    // with -1 only turns the sign (exactly), and the corner sums the point count's ones, which a
    // double holds exactly. Each sum still takes its terms in the points' order, so every entry has
    // the bits of the sum written out. The distances of a block of points are taken first, so that
    // the library call does not make the sums leave their registers at every point; the calls are
    // the same, ending at the first point on the centre (CircleDistances takes them four at a time
    // with the library's steps). False when a point lies on the centre.
#ifdef MORVANTA_CURVE_PROBE_AVX2
    // The Jacobian's first two entries -dx / d and -dy / d of a block's points, four at a time: a
    // division of four lanes gives each lane the quotient of its own, and the divisions one by one
    // were the most of the sums' time, the divider taking one at a time.
    [[gnu::target("avx2")]] static void SlopesFour(const PointD* block, size_t count, double a, double b,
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
    static bool SumNormalEquations(const std::vector<PointD>& points, double a, double b, double rr,
                                   double m[3][3], double g[3]) {
        constexpr size_t kBlock = 64;
        double distance[kBlock];
#ifdef MORVANTA_CURVE_PROBE_AVX2
        double slope0[kBlock], slope1[kBlock];
        static const bool hasAvx2 = PackedSortHasAvx2();
        const bool slopesFour = hasAvx2 && !CurveFitSlopesOneByOne;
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
#ifdef MORVANTA_CURVE_PROBE_AVX2
            if (slopesFour) {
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

    // The least-squares circle through points (the algebraic fit, about their mean).
    static bool FitCircle(const std::vector<PointD>& points, double* cx, double* cy, double* r) {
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
        double a = mx + uc, b = my + vc,
               rr = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(points.size()));
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(rr)) return false;
        // The algebraic fit draws short arcs too tight; a few Gauss-Newton steps on the distances
        // themselves take that out.
        for (int step = 0; step < 12; ++step) {
            double m[3][3] = {}, g[3] = {};
            if (CurveFitsEveryTime) {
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
            } else if (!SumNormalEquations(points, a, b, rr, m, g)) {
                return false;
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

    // The circle of a run: fitted to all its chain points, since three of them would let one point
    // moved by an earlier pass (a stretch snapped square) tilt the whole arc.
    static bool FitRunCircle(const std::vector<Link>& links, size_t first, size_t last, double o, double* cx,
                             double* cy, double* r) {
        std::vector<PointD> points;
        points.reserve(last - first + 2);
        for (size_t m = first; m <= last; ++m)
            points.push_back({links[m].p.x + o, links[m].p.y + o});
        points.push_back({links[last].q.x + o, links[last].q.y + o});
        return FitCircle(points, cx, cy, r);
    }

    // During a run the pixels before the raster passes are at hand: the circle is fitted again to
    // the middle of the stroke along the arc, found across the stroke on each radius. Kept only
    // when most radii find ink and the circle moves by less than the deviation allowed.
    static void RefineCircleOnInk(const std::vector<Link>& links, size_t first, size_t last, double* cx,
                                  double* cy, double* r) {
        for (int round = 0; round < 4; ++round) {
            const double x = *cx, y = *cy, radius = *r;
            if (!RefineCircleOnInkOnce(links, first, last, cx, cy, r)) return;
            if (std::hypot(*cx - x, *cy - y) + std::fabs(*r - radius) < 0.05) return;
        }
    }
    // Tests the last pixel inside the view that the probe across the stroke on every radius, each
    // from -reach to reach in half pixels, would test.
    static void TestLastProbedPixel(double a0, double sweep, int samples, double reach, double cx, double cy,
                                    double r, InkLookup* lookup) {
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
    static bool RefineCircleOnInkOnce(const std::vector<Link>& links, size_t first, size_t last, double* cx,
                                      double* cy, double* r) {
        const PointD from = links[first].p, middle = links[Middle(first, last)].p, to = links[last].q;
        if (!VectorizeBuffers.lpEditDib || *r <= 0.0) return false;
        const double reach = std::max(VectorizationSettings.LineWidth, 2) / 2.0 + 3.0;
        const double allowed = VectorizationSettings.DeviationFactor + 1.0;
        const auto angleOf = [&](PointD p) { return std::atan2(p.y - *cy, p.x - *cx); };
        double a0 = angleOf(from), am = angleOf(middle), a1 = angleOf(to);
        // The sweep from `from` through `middle` to `to`, either way round.
        const auto wrap = [](double a) {
            while (a < 0)
                a += 2.0 * kProgramPi;
            while (a >= 2.0 * kProgramPi)
                a -= 2.0 * kProgramPi;
            return a;
        };
        double sweep = wrap(a1 - a0);
        if (wrap(am - a0) > sweep) sweep -= 2.0 * kProgramPi;
        const int samples = std::clamp(int(std::fabs(sweep) * *r / 3.0), 3, 1000);
        const double widest = std::max(VectorizationSettings.LineWidth, 2) + 2.0;
        // Room kept from call to call (the calls do not nest): a few blocks from the heap per probe
        // of every circle and arc otherwise.
        thread_local std::vector<PointD> centres, kept;
        centres.clear();
        kept.clear();
        InkLookup lookup(VectorizeBuffers.lpEditDib);
        ProbeInk probe(&lookup);
        bool cutShort = false;
        const bool everyStep = CurveProbesEveryStep;
        const double centreX = *cx, centreY = *cy, radius = *r;
        bool probed = false;
#ifdef MORVANTA_CURVE_PROBE_AVX2
        if (!everyStep && !CurveProbesForward && !CurveProbesOneCallPerRadius && probe.TakesArc(reach)) {
            probe.ProbeArc(centreX, centreY, radius, a0, sweep, samples, reach, widest, &centres);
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
            if (everyStep) {
                double runStart = 0.0;
                bool inRun = false;
                for (double d = -reach; d <= reach + 0.5; d += 0.5) {
                    const double x = centreX + (radius + d) * ca, y = centreY + (radius + d) * sa;
                    const bool ink = d <= reach && InkBefore(x, y, &lookup);
                    if (ink && !inRun) runStart = d;
                    if (!ink && inRun) {
                        const double end = d - 0.5, middle = (runStart + end) / 2.0;
                        if (std::fabs(middle) < found.best) {
                            found.best = std::fabs(middle);
                            found.middle = middle;
                            found.width = end - runStart;
                        }
                    }
                    inRun = ink;
                }
            } else if (!CurveProbesForward && probe.FromCircle(centreX, centreY, radius, ca, sa, reach, &found)) {
                // The pixel read last is another than the whole probe's.
                cutShort = true;
            } else {
                found = probe.Across(centreX, centreY, radius, ca, sa, reach);
                cutShort = cutShort || found.cutShort;
            }
            const double best = found.best, bestMiddle = found.middle, bestWidth = found.width;
            if (best > reach || bestWidth > widest) continue;
            centres.push_back({centreX + (radius + bestMiddle) * ca, centreY + (radius + bestMiddle) * sa});
        }
        // The pixel tested last is the one a test of every step would have ended on.
        probe.Finish();
        if (cutShort) TestLastProbedPixel(a0, sweep, samples, reach, *cx, *cy, *r, &lookup);
        const size_t enough = size_t((samples + 1) * 3 / 5);
        double fx = 0, fy = 0, fr = 0;
        if (centres.size() < std::max<size_t>(enough, 3) || !FitCircle(centres, &fx, &fy, &fr)) return false;
        // Once more without the stroke points the first fit leaves more than a pixel away (when it
        // leaves none, the fit of the same points is the one in hand).
        // The gaps are only compared with bounds, which hypot's distances decide only where the
        // roots of the summed squares come too near them (CircleGapHolds).
        for (const PointD& p : centres)
            if (GapHolds({fx, fy}, p, fr, 1.0, false)) kept.push_back(p);
        if (kept.size() < std::max<size_t>(enough, 3)) return false;
        if ((kept.size() != centres.size() || CurveProbesEveryStep) && !FitCircle(kept, &fx, &fy, &fr))
            return false;
        if (CircleGapSpreadBeyond(kept.data(), kept.size(), {fx, fy}, fr, 0.75, CurveGapsTakenInFull))
            return false;
        // A sanity bound: the chain that was traced along the stroke still lies near the circle.
        const PointD c{fx, fy};
        for (size_t m = first; m <= last; ++m)
            if (GapHolds(c, links[m].p, fr, 2.0 * allowed, true)) return false;
        if (GapHolds(c, links[last].q, fr, 2.0 * allowed, true)) return false;
        *cx = fx;
        *cy = fy;
        *r = fr;
        return true;
    }

    // Kept out of the run's loop, which the compiler otherwise lays out worse.
    [[gnu::noinline]] void JudgeArcs(const std::vector<Link>& links) {
        const size_t n = links.size();
        const double allowed = VectorizationSettings.DeviationFactor + 1.0;
        size_t first = 0, last = 0;
        // The circle of the run from first to last as fits found it: the circle closing the run is
        // fitted to the same points.
        PointD runCentre{0.0, 0.0};
        double runRadius = 0.0;
        const auto fits = [&](size_t j) {
            double cx = 0, cy = 0, r = 0;
            if (!FitRunCircle(links, first, j, 0.0, &cx, &cy, &r)) return false;
            if (!IsArcRadiusAllowed(r)) return false;
            const PointD c{cx, cy};
            for (size_t m = first; m <= j; ++m) {
                const Link& l = links[m];
                const PointD mid{(l.p.x + l.q.x) / 2.0, (l.p.y + l.q.y) / 2.0};
                // The distance kept is the one the point's gap is taken of.
                const double distance = std::hypot(l.p.x - cx, l.p.y - cy);
                PathTracking.RegionStepTable[m + 1].spare1 = distance;
                if ((CurveGapsTakenInFull ? Gap(c, l.p, r) : std::fabs(distance - r)) > allowed ||
                    GapHolds(c, mid, r, allowed, true))
                    return false;
                if (m == j && GapHolds(c, l.q, r, allowed, true)) return false;
            }
            runCentre = c;
            runRadius = r;
            return true;
        };
        for (size_t j = 1; j < n && !stopped_; ++j) {
            if (fits(j)) {
                last = j;
                if (j == n - 1) CloseArcRun(links, first, last, runCentre, runRadius);
            } else {
                CloseArcRun(links, first, last, runCentre, runRadius);
                first = last = j;
            }
        }
    }

    // How far the run's points lie from the line through its two ends at most, px.
    static double MostOffChord(const std::vector<Link>& links, size_t first, size_t last) {
        const PointD a = links[first].p, b = links[last].q;
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        if (length <= 0.0) return std::numeric_limits<double>::infinity();
        double most = 0.0;
        for (size_t i = first; i <= last; ++i)
            for (const PointD& p : {links[i].p, links[i].q})
                most = std::max(most, std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length);
        return most;
    }

    // Closes the run from first to last, of more than two records, whose last fit (by JudgeArcs)
    // found the circle (centre, radius).
    void CloseArcRun(const std::vector<Link>& links, size_t first, size_t last, PointD centre,
                     double radius) {
        if (stopped_ || last - first + 1 <= 2) return;
        const double o = offset_;
        const Link& a = links[first];
        const Link& b = links[last];
        // A run that keeps within a pixel of its chord is a straight line however well a wide
        // circle fits it: as an arc it would bow off the ink by up to the deviation allowed.
        if (MostOffChord(links, first, last) < kLeastArcBow) return;
        double cx = centre.x, cy = centre.y, r = radius;
        if (CurveFitsEveryTime && !FitRunCircle(links, first, last, 0.0, &cx, &cy, &r)) return;
        RefineCircleOnInk(links, first, last, &cx, &cy, &r);
        // The run's segments are dropped for the arc: each must lie along it, its middle too (a
        // straight stroke whose ink merges with the curve's passes the ink tests of its ends).
        for (size_t i = first; i <= last; ++i) {
            const PointD mid{(links[i].p.x + links[i].q.x) / 2.0, (links[i].p.y + links[i].q.y) / 2.0};
            if (std::fabs(std::hypot(mid.x - cx, mid.y - cy) - r) > VectorizationSettings.DeviationFactor + 1.0)
                return;
        }
        cx += o;
        cy += o;
        if (!IsArcRadiusWritable(r)) return;
        const PointD middle = links[Middle(first, last)].p;
        if (!RoomForMoves(links, first, last)) return StopWith(kFullMovesText);
        // The ends go onto the circle along their radii, so that the arc's ends and its circle agree.
        const auto onCircle = [&](PointD p) {
            const double d = std::hypot(p.x + o - cx, p.y + o - cy);
            return d > 0.0 ? PointD{cx + (p.x + o - cx) * r / d, cy + (p.y + o - cy) * r / d}
                           : PointD{p.x + o, p.y + o};
        };
        const PointD from = onCircle(a.p), to = onCircle(b.q);
        // Like the segments it replaces, an arc is written only inside the optimiser's region.
        if (!InWrittenRegion(from.x - o, from.y - o) || !InWrittenRegion(to.x - o, to.y - o)) return;
        // The writers run an arc from its first end the way the angle (y downwards) falls to its
        // second end; the ends are ordered so that this way passes the middle of the chain, on the
        // circle that is written (a fitted circle may lie on the other side of a flat chain than
        // any three of its points say).
        const auto angle = [&](PointD p) { return std::atan2(p.y - cy, p.x - cx); };
        const auto fall = [](double from, double to) {
            double d = from - to;
            while (d < 0.0)
                d += 2.0 * kProgramPi;
            while (d >= 2.0 * kProgramPi)
                d -= 2.0 * kProgramPi;
            return d;
        };
        const PointD mid{middle.x + o, middle.y + o};
        const bool forward = fall(angle(from), angle(mid)) <= fall(angle(from), angle(to));
        const PointD s = forward ? from : to, e = forward ? to : from;
        // A run that comes back to where it began (a circle entered and left at one junction) is
        // the whole circle: an arc whose ends meet would be read as no arc at all.
        // Where circles are not to be made (switched off, or below their smallest radius) it is
        // the two halves.
        const bool whole = std::hypot(to.x - from.x, to.y - from.y) <= 1.0;
        const bool circle = VectorizationSettings.IdentifyCircle == 1 &&
                            r > double(VectorizationSettings.CircleMinRadius);
        const PointD opposite{2.0 * cx - s.x, 2.0 * cy - s.y};
        const std::vector<Record> records =
            !whole ? std::vector<Record>{{kVectorArc, cx, cy, r, 0.0, 1}, {kVectorArc, s.x, s.y, e.x, e.y, 2}}
            : circle
                ? std::vector<Record>{{kVectorCircle, cx - r, cy - r, cx + r, cy + r, 1}}
                : std::vector<Record>{{kVectorArc, cx, cy, r, 0.0, 1},
                                      {kVectorArc, s.x, s.y, opposite.x, opposite.y, 2},
                                      {kVectorArc, cx, cy, r, 0.0, 1},
                                      {kVectorArc, opposite.x, opposite.y, s.x, s.y, 2}};
        if (!WriteEntity(records)) return StopWith(nullptr);
        for (size_t i = first; i <= last; ++i) {
            AttachBranch(links[i], cx - o, cy - o, r);
            ChangeKind(links[i].pointAtP, SegmentKindDropped);
        }
    }

    void JudgeBeziers(const std::vector<Link>& links) {
        const int n = PathTracking.PathStepCount;
        for (int i = 1; i <= n; ++i) {
            PathStepRecord& r = PathTracking.RegionStepTable[i];
            r.startX += offset_;
            r.startY += offset_;
            r.endX += offset_;
            r.endY += offset_;
        }
        const bool outlined = VectorizationType.ContourMap != 0 || VectorizationType.Outline != 0;
        Geometry.BezCurveFittedCount = 0;
        const int savedOutput = Geometry.BezierOutputToFile;
        Geometry.BezierOutputToFile = 0;
        Geometry.SmoothFittedJoins = 1;
        FitContext context;
        context.pathSteps = PathStepsRef();
        context.joins.BiasOrthogonal = VectorizationSettings.Orthogonal == 1 ? 1 : 0;
        context.joins.DeviationFactor = VectorizationSettings.DeviationFactor;
        // An outline's straight sides and corners are the ink's: its curves keep to the chain.
        context.holdTolerance = VectorizationType.Outline != 0;
        const int fitted = FitBeziersToPathSteps(0.04, 1, outlined ? 1 : 0, context);
        Geometry.BezierOutputToFile = savedOutput;
        if (fitted != 0) return;
        std::vector<Record> records;
        for (int i = 0; i < Geometry.BezCurveFittedCount; ++i) {
            const BezierD& c = Geometry.BezCurveFitted[i];
            if (!outlined && IsBezierStraight(&c, 0.01) == 1) {
                records.push_back({kVectorLine, c.p[0].x, c.p[0].y, c.p[3].x, c.p[3].y, 1});
            } else {
                records.push_back({kVectorBezier, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, 1});
                records.push_back({kVectorBezier, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y, 2});
            }
        }
        Geometry.BezCurveFittedCount = 0;
        if (!WriteEntity(records)) return StopWith(nullptr);
        for (const Link& l : links)
            ChangeKind(l.pointAtP, SegmentKindDropped);
        touched_.clear();
    }

    const int mode_;
    const int output_;
    const double offset_;
    const int points_;
    std::vector<int> position_;
    std::vector<Spot> spot_; // by sorted position: its spot in spotPool_
    std::vector<int> spotPool_;
    std::vector<int> sortedPoint_;          // by sorted position: the point, 0 outside the table
    std::vector<double> sortedX_, sortedY_; // by sorted position: its coordinates (the index takes
                                            // the three when it is made)
    const int* sortedPointAt_ = nullptr;    // the points by sorted position, as the index holds them
    std::unique_ptr<SpotIndex> spots_;      // the spots of the sorted positions
    std::vector<int> spotPositions_;
    std::vector<int> touchedStamp_;
    std::vector<uint8_t> judged_;
    std::vector<std::pair<int, int16_t>> touched_;
    std::vector<Link> links_; // the chain in hand, as the judgements read it
    int chainNumber_ = 0;
    int turn_ = 1;
    bool closed_ = false;
    bool sawJunction_ = false;
    int firstPointBranchCount_ = 0;
    BranchSlots<int> firstBranches_;
    bool stopped_ = false;
    bool motherReported_ = false;
    bool chainsBefore_ = false; // the chains the run before kept may be taken up
    bool recordChains_ = false; // this run keeps its open chains
    bool chainReported_ = false; // the chain in hand met a missing partner
    int readsFrom_ = 0;          // where the points the chain in hand read start in the pool
    std::vector<int>* chainPool_ = nullptr; // the pool of the chains this run keeps
    bool pointsRead_ = false; // the chains note the points they read themselves (see KeptChains)
    bool kept_ = false;          // the chain in hand was kept
    std::vector<int> firstPath_; // its first direction's segments, set live before the second
    std::vector<int> changedInChain_; // the segments whose kinds the chain in hand changed
    std::vector<int> starts_;         // the first ends of segments, in sorted order
    size_t start_ = 0;                // the start of the chain in hand
    std::vector<int> movedPositions_; // the sorted positions that moved since the last run's index
    struct MovedSpot {
        int position;
        PointD from, to;
    };
    std::vector<MovedSpot> moved_;   // the same with their places before and after
    bool movedOnRisingRows_ = false; // the rows rose before the moves and after
};

} // namespace

int IsSquareAllInk(int x, int y, int half) {
    const uint8_t* bits = VectorizeBuffers.lpEditDib;
    if (!bits || !WorkingRaster.RasterBits) return 0;
    const auto& v = PixelAccess.ViewRect;
    if (int64_t(x) - half < v.left || int64_t(x) + half > v.right || int64_t(y) - half < v.top ||
        int64_t(y) + half > v.bottom)
        return 0;
    for (int py = y - half; py <= y + half; ++py)
        for (int px = x - half; px <= x + half; ++px)
            if (TestRasterPixel(px, py, bits) != 1) return 0;
    return 1;
}

void SnapCurves(int mode, int output, double offset) {
    if (mode < SnapRectangles || mode > SnapCurvesToBeziers) return;
    CurveSnapper(mode, output, offset).Run();
}
