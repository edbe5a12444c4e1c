// What a curve run keeps for the next over the same order and places: spots, turns, chains.
#include "vectorize/optimiser/curve_snapper.h"

#include "vectorize/optimiser/spot_index.h"

#include "core/geometry/state.h"
#include "core/settings/state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace curves {

constexpr bool ClassesAgree() {
    for (int k = INT16_MIN; k <= INT16_MAX; ++k)
        if (ClassOfKind(int16_t(k)) != ClassOfKindBySums(int16_t(k))) return false;
    return true;
}
static_assert(ClassesAgree());

// Whether the sorted order is the one the index of the last run holds, whose positions and
// starts are kept: every position holds the same point (a position outside the table holds
// point 0 in the index, which the order holds there only as 0).
bool CurveSnapper::SameOrder(const SpotMemory& memory) const {
    if (!memory.spots || memory.position.size() != size_t(points_) + 2) return false;
    const std::vector<int>& held = memory.spots->Points();
    return held.size() == size_t(points_) + 2 &&
           (points_ == 0 ||
            std::memcmp(held.data() + 1, PointSort.SortIndexArray + 1, size_t(points_) * sizeof(int)) == 0);
}

// Whether every point lies, to the bit, where the index holds its position's place.
bool CurveSnapper::SamePlaces(const SpotIndex& index) const {
    const int* const point = index.Points().data();
    const double *const x = index.Xs().data(), *const y = index.Ys().data();
    if (index.Xs().size() != size_t(points_) + 2 || index.Ys().size() != size_t(points_) + 2) return false;
    uint64_t differ = 0;
    for (int k = 1; k <= points_; ++k) {
        const int b = point[k];
        if (b == 0) continue;
        differ |= (Bits(T().x[b]) ^ Bits(x[k])) | (Bits(T().y[b]) ^ Bits(y[k]));
    }
    return differ == 0;
}

bool CurveSnapper::SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The positions whose places differ from those the index of the last run holds, when they
// are few enough for the index to take them (see Run); false when it is to be built anew.
bool CurveSnapper::MoveSpots(SpotMemory& memory) {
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
void CurveSnapper::ForgetMovedSpots() {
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

// A new run: the kind changes made since the last are noted; the chains of the run before are
// taken up when it was one of these runs over the same places, whose spots (the points a chain
// notes it read are theirs) this run took up.
void CurveSnapper::StartKeptChains(bool spotsKept) {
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
bool CurveSnapper::TakeUpChain() {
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
void CurveSnapper::KeepChain([[maybe_unused]] int first, const std::vector<Link>& links) {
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
int CurveSnapper::StartKeptTurns() {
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

} // namespace curves
