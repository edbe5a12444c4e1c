// Chain tracing: the branches on a node's spot, the turn on to each and the branch taken.
#include "vectorize/optimiser/curve_snapper.h"

#include "core/geometry/intersections.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace curves {

inline double CurveSnapper::Deflection(int current, int branch, PointD p, PointD q, PointD f) const {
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

// Tracing never drops a segment, so a dropped one here was taken by an entity already written.
void CurveSnapper::RestoreChainKinds() {
    for (const auto& [p, kind] : touched_)
        if (T().kind[p] != SegmentKindDropped) SetKind(p, kind);
    touched_.clear();
}

void CurveSnapper::StopWith(const char* text) {
    RestoreChainKinds();
    if (text) ShowMessage(text, kCaption);
    stopped_ = true;
}

void CurveSnapper::ReportMissingPartner() {
    chainReported_ = true;
    // One box per call: a damaged sort order would otherwise ask once per segment.
    if (!motherReported_) ShowMessage(kCaption, "MotherEnd Not Found ?");
    motherReported_ = true;
}

// Branch points at point p (sorted position k): other segments' live ends on the same spot.
// Kept in the trace: as a call of its own it costs more than its work.
inline void CurveSnapper::Collect(int p, int k, BranchSlots<int>* list, int* extra) {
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
inline std::pair<int, int> CurveSnapper::SpotAt(int p, int k) {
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

inline void CurveSnapper::Append(int near, int keep) {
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

inline void CurveSnapper::Mark(int near, bool junction) {
    const int16_t kind = T().kind[near];
    if (mode_ <= SnapCirclesAsCurves && junction) {
        if (kind < kJunction) ChangeKind(near, int16_t(kind + kJunction));
    } else if (kind < kWrittenJunction) {
        ChangeKind(near, 0);
    }
}

// The turn sense of a chain's first segment, p-q: which side of it the chain's branches lie on.
inline int CurveSnapper::FreshSense(PointD p, PointD q) {
    const double a = std::atan2(p.y - q.y, p.x - q.x) * RadiansToDegrees;
    return (a <= -90.1 || a > 179.9) ? 1 : -1;
}

inline int CurveSnapper::FirstSense(int current, PointD p, PointD q) const {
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
inline int CurveSnapper::Decide(int current, bool firstStep, PointD p, PointD q,
                                const BranchSlots<int>& qList, int qExtra, int* keep) const {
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
        return std::all_of(branches.begin(), branches.end(), [](const Branch& b) { return b.removed; });
    };
    if (mode_ >= SnapArcs && branches.size() >= 2) {
        for (Branch& a : branches)
            for (Branch& b : branches)
                if (&a != &b && !a.removed && !b.removed && a.deflection == 0.0 && b.deflection > 179.0 &&
                    b.deflection < 181.0)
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
bool CurveSnapper::TraceDirection(int near, bool firstDirection) {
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
inline void CurveSnapper::FillLinks(std::vector<Link>* links) const {
    links->clear();
    for (int i = 1; i <= PathTracking.PathStepCount; ++i) {
        const PathStepRecord& r = PathTracking.RegionStepTable[i];
        links->push_back({{r.startX, r.startY}, {r.endX, r.endY}, int(r.spare2), int(r.mark)});
    }
}

void CurveSnapper::TraceAndJudge(int first) {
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

} // namespace curves
