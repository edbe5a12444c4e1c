// The chain tracer of the curve runs: one class, whose stages lie in files of their own.
#pragma once

#include "vectorize/optimiser/snap_curves.h"
#include "vectorize/optimiser/spot_index.h"
#include "vectorize/optimiser/state.h"

#include "core/geometry/geometry_types.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace curves {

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

inline constexpr const char* kFullMovesText =
    "The node move table is full.\nCurve identification stops here; the remaining segments stay as "
    "they were.";
inline constexpr const char* kCaption = "SnapCurves";

inline SegmentTableState& T() {
    return SegmentTable;
}

inline int Partner(int p) {
    return (p & 1) != 0 ? p + 1 : p - 1;
}
inline int FirstOf(int p) {
    return (p & 1) != 0 ? p : p - 1;
}
inline PointD At(int p) {
    return {T().x[p], T().y[p]};
}
// FirstOf without a test of the point's parity: an odd p is p, an even one p - 1.
inline int FirstOfByBits(int p) {
    return (p - 1) | 1;
}
// The sign of x as -1, 0 or 1 (0 for a zero and for no number), without a test that jumps.
inline int SignOf(double x) {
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

inline bool Near(PointD a, PointD b) {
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
template <> struct SlotRoom<Branch> { Branch items[CurveBranchLimit]; };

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

    void Run();

  private:
    // The run's own steps (snap_curves.cpp): asking ahead for what the starts read, and laying
    // out the order and spots (below, after what they are kept in).
    //
    // The starts lie in sorted order, their points' numbers as good as random: what the start
    // 2 * kAhead further on reads first (its kind, whether it was judged, its ends' places and
    // positions, the turn sense, turns and moves kept for it, and the turns kept at its other end,
    // where the second direction of a chain of one segment starts) is asked of the memory now, the
    // spots of its ends kAhead starts later, once their positions have come, and the points on
    // them kAhead / 2 starts later still. Only loads: nothing read or decided changes.
    static constexpr size_t kAhead = 8;
    inline void AskAhead(size_t s) const;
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
    inline bool LayOutOrderAndSpots(SpotMemory& memory);

    // What a run keeps for the next over the same order and places (curve_run_memory.cpp).
    bool SameOrder(const SpotMemory& memory) const;
    bool SamePlaces(const SpotIndex& index) const;
    static bool SameBits(const std::vector<double>& a, const std::vector<double>& b);
    bool MoveSpots(SpotMemory& memory);
    void ForgetMovedSpots();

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
        std::vector<TurnsAt> slot;    // by point
        std::vector<KeptSense> sense; // by point
        std::vector<uint64_t> x, y;   // the places of the points during the last run, as bits
        std::vector<uint32_t> moved;  // per point: the last run that found it moved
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
    static uint8_t KindClass(int16_t kind) { return ClassOfKind(kind); }
    // An open chain of the rectangle or circle run (one that JudgeClosed leaves as lines) changes no
    // kind class of what it read: its segments end as live ones, as they began. The next run over
    // the same places, when none of the points it read has changed class since, would trace it
    // again the same way and end it the same way, so that run sets its segments live and marks
    // them judged as the trace would, without tracing it. A clock counts the class changes between
    // one chain and the next; every point notes when its class last changed (changes made outside
    // the runs, and by the end of a run, are found at the start of the next).
    struct KeptChain {
        uint32_t run = 0;   // the run that traced it; 0 none
        uint64_t until = 0; // the clock when it was done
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
        std::vector<int> pool;   // their ranges (see KeptChain)
        uint32_t recordedIn = 0; // the run that kept them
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
    void StartKeptChains(bool spotsKept);
    bool TakeUpChain();
    void KeepChain([[maybe_unused]] int first, const std::vector<Link>& links);
    int StartKeptTurns();

    static void SetKind(int p, int16_t kind) {
        const int f = FirstOf(p);
        T().kind[f] = T().kind[f + 1] = kind;
    }

    // Chain tracing (curve_trace.cpp). What a trace calls at every step is inline there, so that
    // the trace's loop holds it.
    inline double Deflection(int current, int branch, PointD p, PointD q, PointD f) const;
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
    void RestoreChainKinds();
    void StopWith(const char* text);
    void ReportMissingPartner();
    [[gnu::always_inline]] inline void Collect(int p, int k, BranchSlots<int>* list, int* extra);
    [[gnu::always_inline]] inline std::pair<int, int> SpotAt(int p, int k);
    inline void Append(int near, int keep);
    inline void Mark(int near, bool junction);
    static inline int FreshSense(PointD p, PointD q);
    inline int FirstSense(int current, PointD p, PointD q) const;
    [[gnu::always_inline]] inline int Decide(int current, bool firstStep, PointD p, PointD q,
                                             const BranchSlots<int>& qList, int qExtra, int* keep) const;
    bool TraceDirection(int near, bool firstDirection);
    inline void FillLinks(std::vector<Link>* links) const;
    void TraceAndJudge(int first);

    // What the judgements write with (snap_curves.cpp).
    static bool WriteEntity(const std::vector<Record>& records);
    bool BranchAlive(int keep) const;
    bool RoomForMoves(const std::vector<Link>& links, size_t first, size_t last) const;
    void AttachBranch(const Link& link, double cx, double cy, double r) const;

    // The closed chains (curve_closed_shapes.cpp).
    // The measures of a closed chain.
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

    static Shape MeasureClosed(const std::vector<PointD>& poly);
    static void MeasureRound(const std::vector<PointD>& poly, Shape* shape);
    static std::vector<PointD> SquareCutCorners(std::vector<PointD> poly);
    static double InkShare(PointD a, PointD b);
    static int GrowthLimit();
    static bool GrowRectangleToInk(PointD* e1, PointD* e2, PointD* v);
    static double GrowDiscToInk(PointD c, double r);
    void JudgeClosed(const std::vector<Link>& links, int first);
    void TakeShape(const std::vector<Link>& links, bool attach, PointD centre, double radius);
    void NoShape(const std::vector<Link>& links);
    void KeepUnshaped(const std::vector<Link>& links);
    static double Gap(PointD c, PointD p, double r);

    // The arc runs of an open chain (curve_arcs.cpp).
    static size_t Middle(size_t first, size_t last) { return first + (last - first + 1) / 2; }
    static bool FitRunCircle(const std::vector<Link>& links, size_t first, size_t last, double o, double* cx,
                             double* cy, double* r);
    static void RefineCircleOnInk(const std::vector<Link>& links, size_t first, size_t last, double* cx,
                                  double* cy, double* r);
    static bool RefineCircleOnInkOnce(const std::vector<Link>& links, size_t first, size_t last, double* cx,
                                      double* cy, double* r);
    [[gnu::noinline]] void JudgeArcs(const std::vector<Link>& links);
    void CloseArcRun(const std::vector<Link>& links, size_t first, size_t last, PointD centre, double radius);

    // An open chain through the curve fitter (curve_beziers.cpp).
    void JudgeBeziers(const std::vector<Link>& links);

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
    bool chainsBefore_ = false;             // the chains the run before kept may be taken up
    bool recordChains_ = false;             // this run keeps its open chains
    bool chainReported_ = false;            // the chain in hand met a missing partner
    int readsFrom_ = 0;                     // where the points the chain in hand read start in the pool
    std::vector<int>* chainPool_ = nullptr; // the pool of the chains this run keeps
    bool kept_ = false;                     // the chain in hand was kept
    std::vector<int> firstPath_;            // its first direction's segments, set live before the second
    std::vector<int> changedInChain_;       // the segments whose kinds the chain in hand changed
    std::vector<int> starts_;               // the first ends of segments, in sorted order
    size_t start_ = 0;                      // the start of the chain in hand
    std::vector<int> movedPositions_;       // the sorted positions that moved since the last run's index
    struct MovedSpot {
        int position;
        PointD from, to;
    };
    std::vector<MovedSpot> moved_;   // the same with their places before and after
    bool movedOnRisingRows_ = false; // the rows rose before the moves and after
};

} // namespace curves
