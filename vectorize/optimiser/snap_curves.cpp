// Chain tracing over the segment table and the entities made of whole chains: solid rectangles,
// circles, solid dots, arcs and fitted curves.
#include "vectorize/optimiser/snap_curves.h"

#include "vectorize/optimiser/arc_limits.h"
#include "vectorize/optimiser/circle_gaps.h"
#include "vectorize/optimiser/curve_circle_fit.h"
#include "vectorize/optimiser/curve_ink_probe.h"
#include "vectorize/optimiser/spot_index.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/optimiser/written_region.h"

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/geometry_types.h"
#include "core/geometry/intersections.h"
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



namespace curves {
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
        const bool orderKept = SameOrder(memory);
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
        const bool placesKept = orderKept && (moved < 0 ? SamePlaces(*memory.spots) : moved == 0);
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
        const bool sameOrder = orderKept || (memory.spots && memory.spots->Points() == sortedPoint_);
        const bool spotsKept = placesKept || (sameOrder && SameBits(memory.spots->Xs(), sortedX_) &&
                                              SameBits(memory.spots->Ys(), sortedY_));
        // After the node moves between two runs of a batch the order is the same and a few points
        // moved: the index takes their new places, and only the spots a moved point left or joins
        // are found again (see ForgetMovedSpots).
        const bool spotsMoved = sameOrder && !spotsKept && MoveSpots(memory);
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
        const bool askAhead = !chainsBefore_;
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
    // The turn sense a chain's first segment sets, by the segment's near end.
    struct KeptSense {
        uint32_t run = 0;
        int sense = 0;
    };
    struct KeptTurns {
        std::vector<TurnsAt> slot;   // by point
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
        // Its ranges in the pool: what it read (the points themselves, one entry each, so that a
        // take-up reads one list in turn); the segments set live before the second direction;
        // its links.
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
    // taken up when it was one of these runs over the same places, whose spots (the points a chain
    // notes it read are theirs) this run took up.
    void StartKeptChains(bool spotsKept) {
        KeptChains& c = Chains();
        const size_t n = size_t(points_) + 2;
        const uint32_t run = Kept().run;
        const bool before = spotsKept && c.points == points_ && c.recordedIn != 0 && c.recordedIn + 1 == run;
        // Only the rectangle run keeps them, and only when the circle run is to follow it: that is
        // the one run that can take them up (no run of these rules follows the circle run). A run
        // that keeps chains takes up none, so that what it reads is not what it writes.
        recordChains_ = mode_ == SnapRectangles && VectorizationSettings.IdentifyCircle != 0;
        chainsBefore_ = before && !recordChains_ && mode_ <= SnapCirclesAsCurves;
        if (recordChains_) {
            // The entries of other runs are stale by their run; the room is not cleared.
            if (c.chain.size() < n) c.chain.resize(n);
            c.pool.clear();
            c.recordedIn = run;
        } else if (!chainsBefore_) {
            c.recordedIn = 0;
        }
        chainPool_ = &c.pool;
        if (c.points != points_) {
            c.points = points_;
            c.kindClass.assign(n, 0);
            c.changed.assign(n, 0);
            c.blockChanged.assign((n >> kChangeBlockBits) + 1, 0);
            for (int p = 1; p <= points_; ++p)
                c.kindClass[size_t(p)] = KindClass(T().kind[p]);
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
        if (c.clock != until) {
            // The clock counts every class change: when it has not moved since the chain, none of
            // its points changed (a third of the take-ups on the A1 sheet). Otherwise its points'
            // blocks are read without a jump on each, and only a block changed since (a chain in
            // thirty) sends them to the points' own.
            bool blockChanged = false;
            for (int i = k.reads; i < k.path; ++i)
                blockChanged |= block[unsigned(pool[i]) >> kChangeBlockBits] > until;
            if (blockChanged)
                for (int i = k.reads; i < k.path; ++i)
                    if (changed[pool[i]] > until) return false;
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
            std::fill(kept.sense.begin(), kept.sense.end(), KeptSense{});
            std::fill(Chains().chain.begin(), Chains().chain.end(), KeptChain{});
            Chains().recordedIn = 0;
            std::fill(kept.moved.begin(), kept.moved.end(), 0u);
            kept.points = -1;
            kept.run = 1;
        }
        if (kept.slot.size() < n) kept.slot.resize(n);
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
        if (current < 1 || current > points_ || branch < 1 || branch > points_)
            return 180.0 - GetAngleAtVertex(p.x, p.y, q.x, q.y, f.x, f.y);
        KeptTurns& kept = Kept();
        KeptTurn* const way = kept.slot[size_t(current)].way;
        const uint32_t* const moved = kept.moved.data();
        const uint32_t since = std::max({moved[current], moved[Partner(current)], moved[Partner(branch)]});
        // Which of the four holds the turn is as good as random: the first that does is found from a
        // mask of the four, and only whether one does is a jump.
        const uint32_t least = std::max(kept.valid, since);
        unsigned holds = 0;
        for (int w = 0; w < 4; ++w)
            holds |= unsigned((way[w].branch == branch) & (way[w].run >= least)) << w;
        if (holds != 0) return way[std::countr_zero(holds)].deflection;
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
        if (recordChains_)
            for (int j = first; j < last; ++j)
                chainPool_->push_back(spotPool_[size_t(j)]);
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
        spots_->Find(k, at.x, at.y, &spotPositions_, &shared);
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
        if (current < 1 || current > points_) return FreshSense(p, q);
        KeptTurns& kept = Kept();
        KeptSense& e = kept.sense[size_t(current)];
        const uint32_t since = std::max(kept.moved[size_t(current)], kept.moved[size_t(Partner(current))]);
        if (e.run != 0 && e.run >= kept.valid && e.run >= since) return e.sense;
        e = {kept.run, FreshSense(p, q)};
        return e.sense;
    }

    // The branch the chain takes on from segment `current` (p its near end, q its far end), -1 when
    // it ends there; *keep the end kept for a later node move. Decided afresh at every step: the
    // arc and curve runs hardly ever step from the same segment end twice (the chains they trace
    // are left at kind 0 and start no trace again), and of the rectangle run's decisions only the
    // circle run could read any, for the few chains it traces (most it takes up), while a look-up
    // at each step in a table of 160 bytes a point was a miss (two fifths of the traces' time on
    // the A1 sheet).
    int Decide(int current, bool firstStep, PointD p, PointD q, const BranchSlots<int>& qList, int qExtra,
               int* keep) const {
        BranchSlots<Branch> branches;
        for (int b : qList) {
            const PointD f = At(Partner(b));
            Branch br;
            br.point = b;
            br.deflection = Deflection(current, b, p, q, f);
            br.removed = false;
            const double across = (p.y - f.y) * (p.x - q.x) - (p.x - f.x) * (p.y - q.y);
            // The side and whether the turn sense stands in for it are as good as random.
            const int side = SignOf(across);
            const int byTurn = int(!firstStep) & (int(br.deflection < 1.0) | int(side == 0));
            br.side = side + byTurn * (turn_ - side);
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
            if (recordChains_ && step == 1) chainPool_->push_back(current);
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
        (void)AddNodeMove(link.q.x, link.q.y, firstNearer ? x1 : x2, firstNearer ? y1 : y2);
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
        Shape r;
        MeasureRound(poly, &r);
        if (!round(r) || output_ != 1) return KeepUnshaped(links);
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

    static size_t Middle(size_t first, size_t last) { return first + (last - first + 1) / 2; }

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
        ProbeStroke(*cx, *cy, *r, a0, sweep, samples, reach, widest, &centres);
        const size_t enough = size_t((samples + 1) * 3 / 5);
        double fx = 0, fy = 0, fr = 0;
        if (centres.size() < std::max<size_t>(enough, 3) || !FitCircle(centres, &fx, &fy, &fr)) return false;
        // Once more without the stroke points the first fit leaves more than a pixel away (when it
        // leaves none, the fit of the same points is the one in hand).
        // The gaps are only compared with bounds, which hypot's distances decide only where the
        // roots of the summed squares come too near them (CircleGapHolds).
        for (const PointD& p : centres)
            if (CircleGapHolds({fx, fy}, p, fr, 1.0, false)) kept.push_back(p);
        if (kept.size() < std::max<size_t>(enough, 3)) return false;
        if (kept.size() != centres.size() && !FitCircle(kept, &fx, &fy, &fr)) return false;
        if (CircleGapSpreadBeyond(kept.data(), kept.size(), {fx, fy}, fr, 0.75))
            return false;
        // A sanity bound: the chain that was traced along the stroke still lies near the circle.
        const PointD c{fx, fy};
        for (size_t m = first; m <= last; ++m)
            if (CircleGapHolds(c, links[m].p, fr, 2.0 * allowed, true)) return false;
        if (CircleGapHolds(c, links[last].q, fr, 2.0 * allowed, true)) return false;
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
                if (std::fabs(distance - r) > allowed || CircleGapHolds(c, mid, r, allowed, true)) return false;
                if (m == j && CircleGapHolds(c, l.q, r, allowed, true)) return false;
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

    // Closes the run from first to last, of more than two records, whose last fit (by JudgeArcs)
    // found the circle (centre, radius).
    void CloseArcRun(const std::vector<Link>& links, size_t first, size_t last, PointD centre,
                     double radius) {
        if (stopped_ || last - first + 1 <= 2) return;
        const double o = offset_;
        const Link& a = links[first];
        const Link& b = links[last];
        double cx = centre.x, cy = centre.y, r = radius;
        RefineCircleOnInk(links, first, last, &cx, &cy, &r);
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
        if (!WriteEntity({{kVectorArc, cx, cy, r, 0.0, 1}, {kVectorArc, s.x, s.y, e.x, e.y, 2}}))
            return StopWith(nullptr);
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
} // namespace curves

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
    curves::CurveSnapper(mode, output, offset).Run();
}
