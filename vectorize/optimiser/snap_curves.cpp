// The curve runs' driver: the order and spots laid out, and a chain traced from every start.
#include "vectorize/optimiser/snap_curves.h"

#include "vectorize/optimiser/curve_snapper.h"
#include "vectorize/optimiser/spot_index.h"
#include "vectorize/optimiser/state.h"

#include "core/geometry/intersections.h"
#include "core/geometry/state.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace curves {

// The order, the places by position and the spots of this run, taken up from the run before where
// its order and places allow; true when its spots were taken up whole.
inline bool CurveSnapper::LayOutOrderAndSpots(SpotMemory& memory) {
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
        spots_ =
            std::make_unique<SpotIndex>(std::move(sortedPoint_), std::move(sortedX_), std::move(sortedY_),
                                        points_, kBranchWindow, kSpotRowReach, kSamePoint);
    }
    memory.spots.reset();
    sortedPointAt_ = spots_->Points().data();
    return spotsKept;
}

void CurveSnapper::Run() {
    PathTracking.PathStepCount = 0;
    SpotMemory& memory = LastSpots();
    const bool spotsKept = LayOutOrderAndSpots(memory);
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

inline void CurveSnapper::AskAhead(size_t s) const {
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

// Appends one entity's records as a whole or not at all; false when the work file refused it
// (its message has been shown).
bool CurveSnapper::WriteEntity(const std::vector<Record>& records) {
    SeekVectorWorkFileEnd();
    BeginVectorAppendRun();
    bool ok = true;
    for (const Record& r : records)
        if (ok && AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part) != 0) ok = false;
    return FinishVectorAppendRun() && ok;
}

bool CurveSnapper::BranchAlive(int keep) const {
    return keep >= 1 && keep <= points_ && T().kind[keep] != SegmentKindDropped;
}

// Room in the node-move table for the moves the links' branches ask for.
bool CurveSnapper::RoomForMoves(const std::vector<Link>& links, size_t first, size_t last) const {
    int needed = 0;
    for (size_t i = first; i <= last; ++i)
        if (BranchAlive(links[i].keep)) ++needed;
    return MoveTables.NodeMoveCount + needed <= MoveTableCapacity;
}

// Moves the end at Q onto the circle, where the branch from Q through its far point crosses it.
void CurveSnapper::AttachBranch(const Link& link, double cx, double cy, double r) const {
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
