// Merging chains of nearly collinear segments: chains are built along the sorted order, then
// split again at their branch points, with the branch ends moved onto the straight line; in the
// angle modes lone segments are straightened onto the reference direction.
#include "vectorize/optimiser/combine_segments.h"

#include "core/geometry/intersections.h"
#include "core/geometry/packed_sort.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"
#include "services/services.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/optimiser/sorted_positions.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/move_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <queue>
#include <vector>

namespace {

constexpr double kDegreesPerRadian = 57.29577951;
constexpr double kHalfTurn = 3.141592653589793; // pi as atan2 gives it
constexpr double kCoincident = 0.1;
constexpr int kWindow = 400;
constexpr int kMeetingEnds = 15;
// The reference direction of each mode in degrees; mode 0 has none.
constexpr double kReference[8] = {0.0, -90.0, -60.0, -45.0, -30.0, -120.0, -135.0, -150.0};

struct Chain {
    int head = 0; // negative: not to be straightened
    double startX = 0.0;
    double startY = 0.0;
    int origin = 0;
    int worstJunction = 0;
    // Its junction entries in the order recorded, a list through nextEntry_; -1 none.
    int firstEntry = -1, lastEntry = -1;
};

struct JunctionEntry {
    int chain = 0; // index into the chain list
    bool marker = false;
    int point = 0; // the junction point of a marker, the branch end otherwise
    bool alreadyAbsorbed = false;
    bool laterMerged = false;
};

SegmentTableState& T() {
    return SegmentTable;
}

bool Near(int p, double x, double y, double within) {
    return std::fabs(T().x[p] - x) <= within && std::fabs(T().y[p] - y) <= within;
}

// A segment along an axis, most of a drawing's, is measured without the library: with one part of
// the difference 0 (of either sign) and the other not, hypot gives the other's magnitude and atan2
// its quarter or half turn, 0 of the sign of dy, or pi of that sign, exactly.
void Remeasure(int p) {
    const double dx = T().x[p] - T().x[p + 1], dy = T().y[p] - T().y[p + 1];
    double length = 0.0, theta = 0.0;
    if (dx == 0.0 && (dy > 0.0 || dy < 0.0)) {
        length = std::fabs(dy);
        theta = dy > 0.0 ? kHalfTurn / 2.0 : -kHalfTurn / 2.0;
    } else if (dy == 0.0 && (dx > 0.0 || dx < 0.0)) {
        length = std::fabs(dx);
        theta = dx > 0.0 ? dy : std::copysign(kHalfTurn, dy);
    } else {
        length = std::hypot(dx, dy);
        theta = std::atan2(dy, dx);
    }
    T().length[p] = T().length[p + 1] = length;
    T().angle[p] = T().angle[p + 1] = theta * kDegreesPerRadian;
    KeepSegmentMeasures(p, dx, dy, T().angle[p], length);
}

void SetKind(int p, int16_t kind) {
    T().kind[p] = T().kind[p + 1] = kind;
}

// Distance of point j from the line through the first point of a and the point d, with j lying
// at distance `along` from a's first point.
double JunctionDistance(int a, int d, int j, double along) {
    const double thetaLine = std::atan2(T().y[a] - T().y[d], T().x[a] - T().x[d]);
    const double thetaJ = std::atan2(T().y[a] - T().y[j], T().x[a] - T().x[j]);
    return std::fabs(along * std::sin(thetaLine - thetaJ));
}

// The distance JunctionDistance gives, worked out by the library only where an estimate cannot tell
// how it lies against a bound (most do not lie near one, and the distance is only ever compared).
// along |cross(u, v)| / (|u| |v|) is along |sin| of the angle from u to v; the library's two atan2,
// their difference and sin stray from it by a few units in the last place of pi times along, and
// the estimate's own rounding by less, far inside the margin of 1e-12 of along. An estimate that is
// not finite, or whose directions are too short or too long to square, tells nothing.
class Junction {
  public:
    // The distance of j from the line through a's first point and d, j lying `along` from a.
    Junction(int a, int d, int j, double along) : Junction(a, d, j, along, false) {}
    // The same with `along` the reach from a to j, which the library takes from hypot.
    static Junction Reaching(int a, int d, int j) { return Junction(a, d, j, 0.0, true); }

    double Value() {
        if (!known_) {
            const double along =
                reaching_ ? std::hypot(T().x[a_] - T().x[j_], T().y[a_] - T().y[j_]) : along_;
            value_ = JunctionDistance(a_, d_, j_, along);
            known_ = true;
        }
        return value_;
    }
    // Whether the distance exceeds `bound`.
    bool Exceeds(double bound) {
        if (estimated_ && estimate_ - margin_ > bound) return true;
        if (estimated_ && estimate_ + margin_ < bound) return false;
        return Value() > bound;
    }
    // Whether the distance exceeds other's.
    bool Exceeds(Junction& other) {
        if (estimated_ && other.estimated_ &&
            std::fabs(estimate_ - other.estimate_) > margin_ + other.margin_)
            return estimate_ > other.estimate_;
        return Value() > other.Value();
    }

  private:
    Junction(int a, int d, int j, double along, bool reaching)
        : a_(a), d_(d), j_(j), along_(along), reaching_(reaching) {
        const double ux = T().x[a] - T().x[d], uy = T().y[a] - T().y[d];
        const double vx = T().x[a] - T().x[j], vy = T().y[a] - T().y[j];
        const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy, product = uu * vv;
        if (!(uu > 1e-100 && vv > 1e-100 && product < 1e200)) return;
        const double reach = reaching ? std::sqrt(vv) : std::fabs(along);
        estimate_ = reach * std::fabs(ux * vy - uy * vx) / std::sqrt(product);
        margin_ = 1e-12 * reach;
        estimated_ = std::isfinite(estimate_) && std::isfinite(margin_);
    }

    int a_, d_, j_;
    double along_;
    bool reaching_;
    bool estimated_ = false, known_ = false;
    double estimate_ = 0.0, margin_ = 0.0, value_ = 0.0;
};

bool Parallel(double angle1, double angle2, double tolerance) {
    const double delta = std::fabs(std::fabs(angle1) - std::fabs(angle2));
    return delta <= tolerance || 180.0 - delta <= tolerance;
}

// The crossing of the line (x1, y1)-(x2, y2) with (x3, y3)-(x4, y4). The small additions move
// nearly parallel lines' crossing far away, where the tolerance test rejects it; lines whose
// determinant still comes to 0 get a point that no tolerance accepts.
PointD CrossLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    const double a1 = -(y2 - y1) + 1e-7, b1 = (x2 - x1) + 1e-7, c1 = b1 * y1 + a1 * x1;
    const double a2 = -(y4 - y3) + 1e-7, b2 = (x4 - x3) + 1e-7, c2 = b2 * y3 + a2 * x3;
    const double det = a1 * b2 - a2 * b1 + 1e-7;
    if (det == 0.0) return {HUGE_VAL, HUGE_VAL};
    return {(c1 * b2 - c2 * b1) / det, (a1 * c2 - a2 * c1) / det};
}

// Below 2^50 either way the whole part toward zero, less one where it lies above v, is the floor:
// no call to the library's (which is not compiled inline here).
long long FloorPixel(double v) {
    if (std::fabs(v) < 1.0e15) {
        const long long whole = static_cast<long long>(v);
        return whole - static_cast<long long>(static_cast<double>(whole) > v);
    }
    return static_cast<long long>(std::floor(v));
}

// The sources of the moves added during a call, by the pixel they lie in. A pixel's sources are
// only asked whether any lies near, so their order does not matter. The pixels are told apart in a
// table of 32 x 32 lists by the low 5 bits of the column and the row, each source keeping its
// pixel, so that the pixels sharing the bits share a list. A map of one bit per pixel by the low 8
// bits of the column and the row (8 KB) answers the look-ups of pixels no source lies in, nearly
// all of them (a call's few hundred sources mark a hundredth of it, where a bit per list marked
// close to half of the lists by a call's end, and the processor could not guess which look-ups
// went on to a list). The list heads take 4 KB: the passes between
// two calls leave few of the table's lines in the cache, and a call's few hundred sources met a
// line of their own in a table of 128 x 128 lists (64 KB), nearly each a wait for the memory; the
// lists a call's sources share are short. The table is kept from call to call, and a call's lists
// are emptied by its own sources at the next.
class MoveSources {
  public:
    MoveSources() : room_(Kept()) {
        Room& r = room_;
        for (const Source& source : r.sources) {
            r.head[List(source.cx, source.cy)] = -1;
            r.marked[Mark(source.cx, source.cy) >> 6] = 0;
        }
        r.sources.clear();
    }
    MoveSources(const MoveSources&) = delete;
    MoveSources& operator=(const MoveSources&) = delete;

    void Add(long long cx, long long cy, PointD p) {
        Room& r = room_;
        const size_t list = List(cx, cy);
        r.sources.push_back({p, cx, cy, r.head[list]});
        r.head[list] = int(r.sources.size()) - 1;
        const size_t mark = Mark(cx, cy);
        r.marked[mark >> 6] |= uint64_t(1) << (mark & 63);
    }
    template <typename Near> bool Any(long long cx, long long cy, Near near) const {
        const Room& r = room_;
        if (r.sources.empty()) return false;
        const size_t mark = Mark(cx, cy);
        if ((r.marked[mark >> 6] >> (mark & 63) & 1) == 0) return false;
        for (int s = r.head[List(cx, cy)]; s >= 0; s = r.sources[size_t(s)].next) {
            const Source& source = r.sources[size_t(s)];
            if (source.cx == cx && source.cy == cy && near(source.p)) return true;
        }
        return false;
    }

  private:
    struct Source {
        PointD p;
        long long cx, cy; // its pixel
        int next;         // the next source of its list, -1 none
    };
    static constexpr int kSide = 32;      // lists a side of the table, a power of two
    static constexpr int kMarkSide = 256; // bits a side of the map of pixels, a power of two
    struct Room {
        std::vector<int> head = std::vector<int>(size_t(kSide) * kSide, -1);
        std::vector<uint64_t> marked = std::vector<uint64_t>(size_t(kMarkSide) * kMarkSide / 64, 0);
        std::vector<Source> sources;
    };
    static Room& Kept() {
        thread_local Room room;
        return room;
    }
    static size_t List(long long cx, long long cy) {
        return size_t(cy & (kSide - 1)) * kSide + size_t(cx & (kSide - 1));
    }
    static size_t Mark(long long cx, long long cy) {
        return size_t(cy & (kMarkSide - 1)) * kMarkSide + size_t(cx & (kMarkSide - 1));
    }
    Room& room_;
};

// SortNodeMoves on packed words, as the raster sort sorts points: each move's source row and column
// (the low 16 bits of each rounded, which RasterOrderKey weighs) above its number. The diminishing-
// gap sort of the words by their upper halves makes the exchanges the key sort makes over the keys
// and the order, moving one word where the key sort moves a key and an order entry.
void SortNodeMovesAsWords() {
    MoveTablesState& m = MoveTables;
    const int count = std::clamp(m.NodeMoveCount, 0, MoveTableCapacity);
    thread_local std::vector<uint64_t> words;
    const size_t zeros = PackedSortZerosBelow(count);
    words.assign(zeros + size_t(count) + 1, 0);
    uint64_t* const word = words.data() + zeros;
    for (int k = 1; k <= count; ++k) {
        const PathEndMove& move = m.NodeMoveTable[k];
        word[k] = uint64_t(RasterLow16Bits(move.fromY)) << 48 | uint64_t(RasterLow16Bits(move.fromX)) << 32 |
                  uint32_t(k);
    }
    ShellSortPacked(word, count, 32);
    // The keys end sorted, as the key sort leaves them.
    constexpr double kRowWeight = 1e10;
    for (int k = 1; k <= count; ++k) {
        m.NodeMoveOrder[k] = int(uint32_t(word[k]));
        PointSort.SortKeyArray[k] = double(word[k] >> 48) * kRowWeight + double((word[k] >> 32) & 0xFFFF);
    }
}

class Combiner {
  public:
    Combiner(int klass, double deviation, int mode, double tolerance, int connect, bool orderRead)
        : klass_(static_cast<int16_t>(klass)), deviation_(deviation), mode_(mode), tolerance_(tolerance),
          connect_(connect), orderRead_(orderRead),
          n_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)) {
        // The sorted order is not updated while chains grow, so each point keeps the position
        // it was sorted to; the inverse index finds it without scanning.
        positionOf_.assign(size_t(n_) + 3, 0);
        for (int s = 1; s <= n_; ++s) {
            const int p = Sorted(s);
            if (p >= 1 && p <= n_) {
                repeated_ |= positionOf_[size_t(p)] != 0;
                positionOf_[size_t(p)] = s;
            }
        }
        byPoint_.assign(size_t(n_) + 3, ByPoint{});
    }

    void Run() {
        if (mode_ > 0) MoveTables.NodeMoveCount = 0;
        if (!BuildChains()) return;
        FinishChains();
        if (mode_ > 0) {
            // Every other end that sat on a moved end follows it. Where nothing reads the order
            // before the caller sorts again, the sort is needed only for the walk of the moves,
            // which can mostly be shown to come out the same without it.
            if (!orderRead_) {
                SortNodeMovesAsWords();
                if (ApplyNodeMovesWithoutSorting(n_, PointsNearMoveSources())) return;
            }
            (void)SortPointsByRasterOrder(n_, T().y, T().x);
            SortNodeMovesAsWords();
            ApplyNodeMoves(1);
        }
    }

  private:
    int Sorted(int s) const { return PointSort.SortIndexArray[s]; }
    int Lo(int t) const { return std::max(1, t - kWindow); }
    int Hi(int t) const { return std::min(n_, t + kWindow); }

    // The points lying within 0.1 of the node moves' sources, from the grid, which holds every
    // point where it lies now: the only ones the moves can take.
    const std::vector<int>& PointsNearMoveSources() {
        std::vector<int>& near = nearSources_;
        near.clear();
        const int moves = std::clamp(MoveTables.NodeMoveCount, 0, MoveTableCapacity);
        for (int i = 1; i <= moves; ++i) {
            const PathEndMove& move = MoveTables.NodeMoveTable[i];
            grid_.ForEachNear(move.fromX, move.fromY, kCoincident, [&](int p) { near.push_back(p); });
        }
        return near;
    }

    // Phase 1; false when a list overflowed and the call ends at once.
    bool BuildChains() {
        if (!TakeWalk()) {
            walk_.resize(size_t(n_));
            std::iota(walk_.begin(), walk_.end(), 1);
            visit_.clear();
        }
        // The positions of the segments that take part, and of any segment a merge made a head
        // since (pending, least first), in rising order; or every position.
        size_t next = 0;
        for (;;) {
            int s = 0;
            if (!pending_.empty() && (next == walk_.size() || -pending_.top() < walk_[next])) {
                s = -pending_.top();
                pending_.pop();
            } else if (next < walk_.size()) {
                s = walk_[next++];
            } else {
                return true;
            }
            walking_ = s;
            if (!WalkPosition(s)) return false;
        }
    }

    // The walk of phase 1 leaves a segment's first point alone, as if it had no position, unless
    // it is of the class and takes part in the mode, or carries a chain. Until the walk reaches
    // it, nothing changes a segment but a merge, which makes its candidate the chain's head: so
    // the walk need only visit the positions of the segments that take part as the call begins
    // and of the heads merges make before the walk reaches them. Where the order holds a point
    // twice, every position is walked.
    bool TakeWalk() {
        if (repeated_) return false;
        visit_.assign(size_t(n_) + 2, 0);
        // Read through locals: the byte stores could otherwise alias every array of the table.
        uint8_t* const visit = visit_.data();
        const int16_t* const kind = T().kind;
        const int16_t klass = klass_;
        const int n = n_;
        if (mode_ == 0) {
            for (int p = 1; p < n; p += 2)
                visit[p] = kind[p] == klass;
        } else {
            const double* const x = T().x;
            const double* const y = T().y;
            const double* const angle = T().angle;
            const double low = kReference[mode_] - tolerance_, high = kReference[mode_] + tolerance_;
            const bool orthogonal = mode_ == 1;
            for (int p = 1; p < n; p += 2) {
                const bool near = (angle[p] > low) & (angle[p] < high);
                const bool narrow = (std::fabs(x[p] - x[p + 1]) <= 2.5) & (std::fabs(y[p] - y[p + 1]) >= 5.0);
                visit[p] = (kind[p] == klass) & (near | (orthogonal & narrow));
            }
        }
        walk_.resize(size_t(n));
        int* const walk = walk_.data();
        const int* const order = PointSort.SortIndexArray;
        size_t count = 0;
        for (int s = 1; s <= n; ++s) {
            const int p = order[s];
            walk[count] = s;
            count += visit[unsigned(p) - 1u < unsigned(n) ? p : 0]; // visit[0] is 0
        }
        walk_.resize(count);
        walking_ = 0;
        return true;
    }

    // Phase 1 at sorted position s; false when a list overflowed and the call ends at once.
    bool WalkPosition(int s) {
        const int a = Sorted(s);
        if (a < 1 || a > n_ || (a & 1) == 0 || T().kind[a] != klass_) return true;
        const int q = a + 1;
        const bool takesPart = TakesPart(a);
        const int t = positionOf_[size_t(q)];
        if (t < s) return true;
        Outcome outcome = Outcome::None;
        candidates_.clear();
        if (takesPart) InWindow(T().x[q], T().y[q], t, &candidates_);
        // Where several segments go on from q (a curve touching a line there), a takes the one
        // that goes on straightest: the first that fits could be the curve, and the chain would
        // then pull the line's node onto the curve.
        int best = -1;
        std::optional<Junction> bestJunction;
        for (int c : candidates_) {
            if (c == a || c < 1 || c > n_ || (c & 1) == 0 || T().kind[c] != klass_) continue;
            if (!Near(c, T().x[q], T().y[q], kCoincident)) continue;
            const int d = c + 1;
            if (connect_ == 1 && VectorizationSettings.IdentifyArrowLine && ArrowRefused(a, c)) continue;
            if (!CandidateFits(a, c, d)) continue;
            if (!Parallel(T().angle[a], T().angle[c], tolerance_)) continue;
            Junction junction(a, d, q, T().length[a]);
            if (junction.Exceeds(deviation_)) continue;
            // Most nodes have one candidate, and most pairs tell apart by their estimates.
            if (best < 0 || bestJunction->Exceeds(junction)) best = c, bestJunction = junction;
        }
        if (best >= 0) outcome = Merge(a, q, best, best + 1, *bestJunction, candidates_);
        if (outcome == Outcome::Overflow) return false;
        if (mode_ > 0 && outcome == Outcome::None)
            StraightenAlone(a, q, s, t, takesPart ? &candidates_ : nullptr);
        return true;
    }

    // Whether angle lies strictly within the tolerance of the mode's reference direction.
    bool NearReference(double angle) const {
        const double reference = kReference[mode_];
        return angle > reference - tolerance_ && angle < reference + tolerance_;
    }

    bool TakesPart(int p) const {
        if (mode_ == 0) return true;
        if (NearReference(T().angle[p])) return true;
        return mode_ == 1 && std::fabs(T().x[p] - T().x[p + 1]) <= 2.5 &&
               std::fabs(T().y[p] - T().y[p + 1]) >= 5.0;
    }

    bool CandidateFits(int a, int c, int d) const {
        if (mode_ == 0 || NearReference(T().angle[c])) return true;
        return mode_ == 1 && std::fabs(T().x[a] - T().x[d]) <= 2.5 && std::fabs(T().y[a] - T().y[d]) >= 5.0;
    }

    static bool ArrowRefused(int a, int c) {
        const int arrowA = T().arrowType[a], arrowC = T().arrowType[c];
        if ((arrowA == 8 || arrowA == 9) && arrowC == 0) return true;
        return (arrowC == 7 || arrowC == 9) && arrowA == 0;
    }

    enum class Outcome { None, Merged, PassedOver, Overflow };

    // `window` is what InWindow gave for q before the merge: only c moves on the way to the
    // branches, and they are taken from the window by where the points lie then.
    Outcome Merge(int a, int q, int c, int d, Junction& junction, const std::vector<int>& window) {
        // The latest chain that a carries, if any.
        int chain = -1;
        for (int i = byPoint_[size_t(a)].carried; i >= 0; i = nextCarried_[size_t(i)])
            if (chains_[size_t(i)].startX == T().x[a] && chains_[size_t(i)].startY == T().y[a])
                chain = std::max(chain, i);
        if (chain >= 0) {
            Chain& ch = chains_[size_t(chain)];
            const int w = ch.worstJunction;
            Junction worst = Junction::Reaching(a, d, w);
            if (worst.Exceeds(deviation_)) return Outcome::PassedOver;
            ch.head = c;
            for (int* link = &byPoint_[size_t(a)].carried; *link >= 0; link = &nextCarried_[size_t(*link)])
                if (*link == chain) {
                    *link = nextCarried_[size_t(chain)];
                    break;
                }
            Carry(c, chain);
            if (junction.Exceeds(worst)) ch.worstJunction = q;
        } else {
            if (int(chains_.size()) >= CombinedVectorCapacity) {
                platform::ui::MessageBox(Shell.MainWindowHandle, "Array Error",
                                         "ResultantCombinedVectorsCount > 2000",
                                         platform::ui::MB_ICONWARNING);
                return Outcome::Overflow;
            }
            chains_.push_back({c, T().x[a], T().y[a], a, q});
            chain = int(chains_.size()) - 1;
            nextCarried_.push_back(-1);
            if (byPoint_[size_t(a)].origin < 0) byPoint_[size_t(a)].origin = chain;
            Carry(c, chain);
            const int named = byPoint_[size_t(c)].firstNaming;
            if (named >= 0) junctions_[size_t(named)].laterMerged = true;
        }

        MovePoint(c, {T().x[a], T().y[a]});
        Remeasure(c);
        SetKind(c, klass_);
        T().kind[a] = static_cast<int16_t>(T().kind[a] + 10);
        T().kind[q] = static_cast<int16_t>(T().kind[q] + 10);
        if (connect_ == 1 && VectorizationSettings.IdentifyArrowLine) {
            uint8_t& arrowA = T().arrowType[a];
            if (arrowA == 7 && T().arrowType[c] == 8) {
                T().arrowType[c] = T().arrowType[d] = 9;
                arrowA = T().arrowType[q] = 0;
            } else if (arrowA != 0) {
                T().arrowType[c] = T().arrowType[d] = arrowA;
                arrowA = T().arrowType[q] = 0;
            }
        }
        return RecordBranches(chain, q, window) ? Outcome::Merged : Outcome::Overflow;
    }

    // The other ends that meet the junction q, behind a marker for q; false when the list is full.
    // `window` holds InWindow's points for q from before the merge moved the candidate: every point
    // near q now was near it then, as the candidate is the only one moved since, so the test of
    // where each lies now leaves what a fresh look-up would give.
    bool RecordBranches(int chain, int q, const std::vector<int>& window) {
        std::vector<JunctionEntry>& found = found_;
        found.clear();
        for (int v : window) {
            if (v == q || v < 1 || v > n_ || T().kind[v] == SegmentKindDropped) continue;
            if (!Near(v, T().x[q], T().y[q], kCoincident)) continue;
            found.push_back({chain, false, v, T().kind[v] >= SegmentKindDropped, false});
        }
        if (found.empty()) return true;
        if (junctions_.size() + 1 + found.size() > size_t(CombineJunctionCapacity)) return false;
        AddEntry(chain, {chain, true, q, false, false});
        for (const JunctionEntry& e : found) {
            int& naming = byPoint_[size_t(e.point)].firstNaming;
            if (naming < 0) naming = int(junctions_.size());
            AddEntry(chain, e);
        }
        return true;
    }

    // Appends a junction entry to the list of the chain's entries.
    void AddEntry(int chain, const JunctionEntry& e) {
        const int entry = int(junctions_.size());
        junctions_.push_back(e);
        nextEntry_.push_back(-1);
        Chain& ch = chains_[size_t(chain)];
        if (ch.lastEntry >= 0)
            nextEntry_[size_t(ch.lastEntry)] = entry;
        else
            ch.firstEntry = entry;
        ch.lastEntry = entry;
    }

    static int Partner(int p) { return (p & 1) ? p + 1 : p - 1; }

    // Head point p carries the chain from now on (a head's chains in no particular order: only
    // their least and latest are asked for).
    void Carry(int p, int chain) {
        nextCarried_[size_t(chain)] = byPoint_[size_t(p)].carried;
        byPoint_[size_t(p)].carried = chain;
        // A head the walk would pass over is visited where the order holds it, if still to come.
        if (!visit_.empty() && visit_[size_t(p)] == 0) {
            visit_[size_t(p)] = 1;
            if (positionOf_[size_t(p)] > walking_) pending_.push(-positionOf_[size_t(p)]);
        }
    }

    // ---- Straightening a segment that merged nothing (the angle modes) ----

    // Whether (x, y) lies within 0.1 of the source of a move added during this call (the table
    // was emptied at its start). The pixels of the coordinate less 0.1, itself and plus 0.1 rise
    // with them, so the distinct ones are neighbours: each is asked once (most coordinates lie on
    // whole pixels, two pixels a side instead of three). Below 2^50 either way the coordinate less
    // 0.1 lies in its own pixel or the one before, and plus 0.1 in its own or the next, which one
    // comparison each tells, with one floor instead of three.
    bool NearMoveSource(double x, double y) const {
        const auto pixels = [](double v, long long* cells) {
            if (std::fabs(v) < 1.0e15) {
                const long long own = FloorPixel(v);
                const double edge = static_cast<double>(own);
                int n = 0;
                if (v + -kCoincident < edge) cells[n++] = own - 1;
                cells[n++] = own;
                if (v + kCoincident >= edge + 1.0) cells[n++] = own + 1;
                return n;
            }
            int n = 0;
            for (double d : {-kCoincident, 0.0, kCoincident}) {
                const long long c = FloorPixel(v + d);
                if (n == 0 || c != cells[n - 1]) cells[n++] = c;
            }
            return n;
        };
        long long cx[3], cy[3];
        const int nx = pixels(x, cx), ny = pixels(y, cy);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                if (moveSources_.Any(cx[i], cy[j], [&](PointD m) {
                        return std::fabs(m.x - x) <= kCoincident && std::fabs(m.y - y) <= kCoincident;
                    }))
                    return true;
        return false;
    }

    // An end that stays where it is still holds its node for this call, but takes no room in
    // the move table: a batch of vertical segments would otherwise fill it halfway through.
    void AddMove(PointD from, PointD to) {
        if ((from.x != to.x || from.y != to.y) && AddNodeMove(from.x, from.y, to.x, to.y) != 0) return;
        moveSources_.Add(FloorPixel(from.x), FloorPixel(from.y), from);
    }

    // The live ends other than the segment's own that meet point p, around sorted position s;
    // `window`, when given, is InWindow's answer for p and s already.
    void EndsMeeting(int p, int s, const std::vector<int>* window, std::vector<int>* out) const {
        std::vector<int>& ends = *out;
        ends.clear();
        if (!window) {
            InWindow(T().x[p], T().y[p], s, &meetingWindow_);
            window = &meetingWindow_;
        }
        for (int e : *window) {
            if (e < 1 || e > n_ || e == p || e == Partner(p) || T().kind[e] >= SegmentKindDropped) continue;
            if (!Near(e, T().x[p], T().y[p], kCoincident)) continue;
            // A node met by more ends than the list holds is complex whatever they are.
            if (int(ends.size()) == kMeetingEnds) return;
            ends.push_back(e);
        }
    }

    static bool Collinear(int e1, int e2) {
        const double delta = std::fabs(std::fabs(T().angle[e1]) - std::fabs(T().angle[e2]));
        return delta <= 2.5 || delta >= 177.5;
    }

    static bool Complex(const std::vector<int>& ends) {
        return ends.size() > 1 && !(ends.size() == 2 && Collinear(ends[0], ends[1]));
    }

    static PointD FirstOf(int e) { return {T().x[std::min(e, Partner(e))], T().y[std::min(e, Partner(e))]}; }
    static PointD SecondOf(int e) { return {T().x[std::max(e, Partner(e))], T().y[std::max(e, Partner(e))]}; }

    // Where a new end goes on the new line n1-n2, given the ends meeting its old place.
    static PointD FitEnd(PointD newEnd, PointD meeting, PointD n1, PointD n2, const std::vector<int>& ends) {
        if (ends.empty()) return newEnd;
        for (size_t i = 0; i < ends.size(); ++i)
            for (size_t j = i + 1; j < ends.size(); ++j)
                if (Collinear(ends[i], ends[j])) {
                    PointD x{};
                    if (IntersectLineWithSegment(n1, n2, FirstOf(ends[i]), SecondOf(ends[i]), &x, -1.0) ==
                        kIntersectionInfiniteLines)
                        return x;
                    return newEnd;
                }
        const double low = std::min(n1.y, n2.y), high = std::max(n1.y, n2.y);
        double best = HUGE_VAL;
        PointD chosen = newEnd;
        for (int e : ends) {
            PointD x{};
            if (IntersectLineWithSegment(n1, n2, FirstOf(e), SecondOf(e), &x, -1.0) !=
                kIntersectionInfiniteLines)
                continue;
            const double distance = std::hypot(x.x - meeting.x, x.y - meeting.y);
            if (distance > T().length[e] || x.y < low || x.y > high) continue;
            if (distance < best) {
                best = distance;
                chosen = x;
            }
        }
        return chosen;
    }

    void SetEnds(int a, PointD n1, PointD n2) {
        AddMove({T().x[a], T().y[a]}, n1);
        AddMove({T().x[a + 1], T().y[a + 1]}, n2);
        MovePoint(a, n1);
        MovePoint(a + 1, n2);
        Remeasure(a);
    }

    // `atQ`, when given, is InWindow's answer for q from before, with nothing moved since.
    void StraightenAlone(int a, int q, int s, int t, const std::vector<int>* atQ) {
        int r = -1;
        for (int i = byPoint_[size_t(a)].carried; i >= 0; i = nextCarried_[size_t(i)])
            r = r < 0 ? i : std::min(r, i);
        auto markChain = [&] {
            if (r >= 0) chains_[size_t(r)].head = -std::abs(chains_[size_t(r)].head);
        };
        const PointD old1{T().x[a], T().y[a]}, old2{T().x[q], T().y[q]};
        // The direction first: most segments of an angle mode are not near it, and it costs no look-ups.
        if (!TakesPart(a) || NearMoveSource(old1.x, old1.y) || NearMoveSource(old2.x, old2.y)) {
            markChain();
            return;
        }
        PointD n1 = old1, n2 = old2;
        if (mode_ == 1) {
            n1.x = n2.x = (old1.x + old2.x) / 2.0;
        } else {
            const double radians = kReference[mode_] / kDegreesPerRadian;
            const double half = T().length[a] / 2.0;
            const PointD mid{(old1.x + old2.x) / 2.0, (old1.y + old2.y) / 2.0};
            n1 = {mid.x + half * std::cos(radians), mid.y + half * std::sin(radians)};
            n2 = {mid.x - half * std::cos(radians), mid.y - half * std::sin(radians)};
        }
        if (GetPointDistance(&old1, &n1) > deviation_ + 1.0 ||
            GetPointDistance(&old2, &n2) > deviation_ + 1.0 ||
            MoveTables.NodeMoveCount + 2 > MoveTableCapacity) {
            markChain();
            return;
        }
        EndsMeeting(a, s, nullptr, &at1_);
        EndsMeeting(q, t, atQ, &at2_);
        const std::vector<int>& at1 = at1_;
        const std::vector<int>& at2 = at2_;
        // The ends are fitted only where they are taken: a complex node keeps the straight line's.
        if (!Complex(at1) && !Complex(at2)) {
            SetEnds(a, FitEnd(n1, old1, n1, n2, at1), FitEnd(n2, old2, n1, n2, at2));
            return;
        }
        if (mode_ >= 2) {
            markChain();
            return;
        }
        if (r < 0) {
            for (const std::vector<int>* ends : {&at1, &at2})
                for (int e : *ends)
                    if (std::fabs(std::fabs(T().angle[e]) - std::fabs(T().angle[a])) <= 0.1) return;
        }
        SetEnds(a, n1, n2);
    }

    // Whether no other end lies at f among the point numbers around it.
    bool FreeEnd(int f, int v) const {
        grid_.Near(T().x[f], T().y[f], kCoincident, &near_);
        for (int p : near_)
            if (p != f && p != v && std::abs(p - f) <= kWindow && T().kind[p] != SegmentKindDropped)
                return false;
        return true;
    }

    // The points within 0.1 of (x, y) whose sorted positions lie in the window around position t,
    // in position order: what walking that window would meet.
    // A point's position holds the point itself in the order (positionOf_ keeps one that does), and
    // points have positions of their own: the positions are sorted as numbers and read back.
    void InWindow(double x, double y, int t, std::vector<int>* out) const {
        out->clear();
        const int lo = Lo(t), hi = Hi(t);
        grid_.ForEachNear(x, y, kCoincident, [&](int p) {
            const int position = p >= 1 && p <= n_ ? positionOf_[size_t(p)] : 0;
            if (position != 0 && position >= lo && position <= hi) out->push_back(position);
        });
        SortFew(out);
        for (int& position : *out)
            position = Sorted(position);
    }

    // Orders a look-up's positions, most often one to four: up to four by exchanges of the lesser
    // and the greater of a pair, which the processor takes without guessing (the jumps of an
    // insertion sort over a handful are as good as random to it), more by SortDistinct.
    static void SortFew(std::vector<int>* numbers) {
        int* const v = numbers->data();
        // Positions lie within 1 .. the table's capacity: their difference does not overflow, and
        // its sign masks it.
        const auto exchange = [v](int i, int j) {
            const int d = v[j] - v[i], less = d & (d >> 31);
            v[i] += less;
            v[j] -= less;
        };
        switch (numbers->size()) {
        case 0:
        case 1:
            return;
        case 2:
            exchange(0, 1);
            return;
        case 3:
            exchange(0, 1);
            exchange(1, 2);
            exchange(0, 1);
            return;
        case 4:
            exchange(0, 1);
            exchange(2, 3);
            exchange(0, 2);
            exchange(1, 3);
            exchange(1, 2);
            return;
        default:
            SortDistinct(numbers);
        }
    }

    // A point moved to where it lies, to the bit, changes nothing: the grid holds every point where
    // it lies until the node moves end the call, and the grid files a point again only when it
    // moves. Most straightened segments already lie on the line, and their ends stay.
    void MovePoint(int p, PointD to) {
        if (SameBits(T().x[p], to.x) && SameBits(T().y[p], to.y)) return;
        grid_.Move(p, to.x, to.y);
    }
    static bool SameBits(double a, double b) {
        uint64_t l = 0, r = 0;
        std::memcpy(&l, &a, sizeof l);
        std::memcpy(&r, &b, sizeof r);
        return l == r;
    }

    // Phase 2: the branch points of every chain, in the order the chains were started.
    void FinishChains() {
        double junctionTolerance = std::floor(std::max(deviation_, 5.0)) + 1.0;
        const int looseEndsLength = VectorizationSettings.LooseEndsLength;
        const bool looseEndsActive = SegmentTable.LooseEndRemovalActive == 1 && looseEndsLength > 0;
        for (size_t i = 0; i < chains_.size(); ++i) {
            Chain& ch = chains_[i];
            const bool straighten = ch.head > 0;
            ch.head = std::abs(ch.head);
            const int c = ch.head, d = c + 1;
            if (mode_ == 1 && straighten) {
                // The tolerance follows the widest chain made vertical so far.
                const double dx = T().x[d] - T().x[c];
                junctionTolerance = std::floor(std::max(std::fabs(dx), 5.0)) + 1.0;
                if (dx != 0.0) {
                    const double meanX = (T().x[c] + T().x[d]) / 2.0;
                    SetEnds(c, {meanX, T().y[c]}, {meanX, T().y[d]});
                }
            }
            const PointD start{T().x[c], T().y[c]};
            const PointD end{T().x[d], T().y[d]};
            const double chainLength = std::hypot(end.x - start.x, end.y - start.y);
            PointD pieceStart = start;
            int junction = 0, junctionFirst = 0;
            int splitJunction = 0, splitFirst = 0;
            PointD previousEnd{-999.0, -999.0};
            PointD previousCross{};
            bool previousAccepted = false;
            bool hadBranches = false;
            for (int entry = ch.firstEntry; entry >= 0; entry = nextEntry_[size_t(entry)]) {
                const JunctionEntry& e = junctions_[size_t(entry)];
                if (e.marker) {
                    junction = e.point;
                    junctionFirst = e.point - 1;
                    continue;
                }
                hadBranches = true;
                const int v = e.point, f = Partner(v);
                const int first = std::min(v, f);
                if (looseEndsActive && chainLength > 2.5 * looseEndsLength &&
                    T().length[first] <= looseEndsLength && FreeEnd(f, v)) {
                    SetKind(first, SegmentKindDropped);
                    continue;
                }
                if (e.laterMerged) continue;
                PointD cross = previousCross;
                bool accepted = previousAccepted;
                if (std::fabs(T().x[v] - previousEnd.x) >= 1.0 ||
                    std::fabs(T().y[v] - previousEnd.y) >= 1.0) {
                    cross = CrossLines(start.x, start.y, end.x, end.y, T().x[first], T().y[first],
                                       T().x[first + 1], T().y[first + 1]);
                    accepted = Takes(v, cross, junctionTolerance);
                    if (!accepted) {
                        const PointD q{T().x[junction], T().y[junction]};
                        const double full = chainLength;
                        const double part = std::hypot(q.x - start.x, q.y - start.y);
                        InterpolatePoints(&start, &end, full > 0.0 ? part / full : 0.0, &cross);
                        accepted = Takes(v, cross, junctionTolerance);
                    }
                    if (accepted && connect_ == 0 && junction != 0 &&
                        (junction != splitJunction || junctionFirst != splitFirst)) {
                        MovePoint(junctionFirst, pieceStart);
                        MovePoint(junction, cross);
                        Restore(junctionFirst);
                        pieceStart = cross;
                        splitJunction = junction;
                        splitFirst = junctionFirst;
                    }
                    previousEnd = {T().x[v], T().y[v]};
                    previousCross = cross;
                    previousAccepted = accepted;
                }
                if (!accepted) continue;
                if (connect_ == 0 && e.alreadyAbsorbed) {
                    std::vector<int>& near = absorbed_;
                    near.clear();
                    grid_.Near(T().x[v], T().y[v], 1.0, &near_);
                    for (int p : near_)
                        if (std::abs(p - v) <= kWindow && T().kind[p] < SegmentKindDropped) near.push_back(p);
                    for (int p : near)
                        MovePoint(p, cross);
                } else if ((v & 1) != 0 && T().kind[v] >= SegmentKindAbsorbed) {
                    const int other = byPoint_[size_t(v)].origin;
                    if (other >= 0 && size_t(other) != i) {
                        const int head = std::abs(chains_[size_t(other)].head);
                        MovePoint(head, cross);
                        Remeasure(head);
                    }
                }
                MovePoint(v, cross);
                Remeasure(first);
            }
            if (connect_ == 0 && hadBranches) {
                MovePoint(c, pieceStart);
                Remeasure(c);
            }
        }
    }

    // Whether the branch end v goes to the chain's crossing p. Straightening a chain (no squaring)
    // moves the ends it meets by little; a crossing further than the deviation and a pixel away
    // is where a line crossing at a slant would be dragged along the chain (an arrow through the
    // node of a line and a hatch line took the hatch line's end 5 px off its ink).
    bool Takes(int v, PointD p, double tolerance) const {
        if (!Within(v, p, tolerance)) return false;
        return mode_ != 0 || connect_ != 0 || std::hypot(T().x[v] - p.x, T().y[v] - p.y) <= deviation_ + 1.0;
    }

    static bool Within(int v, PointD p, double tolerance) {
        return std::fabs(T().x[v] - p.x) <= tolerance && std::fabs(T().y[v] - p.y) <= tolerance;
    }

    // A piece of a split chain becomes a live segment of the class again.
    void Restore(int first) {
        for (int p : {first, first + 1})
            if (T().kind[p] >= SegmentKindAbsorbed) T().kind[p] = static_cast<int16_t>(T().kind[p] - 10);
        Remeasure(first);
    }

    int16_t klass_;
    double deviation_;
    int mode_;
    double tolerance_;
    int connect_;
    bool orderRead_; // false: nothing reads the order before the caller sorts again
    int n_;
    PointGrid grid_{n_};
    mutable std::vector<int> near_; // room for the points a grid search finds
    // Room for the windows of a chain's candidates, a junction's branches and the ends at a node,
    // kept apart as a merge looks for branches while the candidates are still being walked.
    std::vector<int> candidates_;
    mutable std::vector<int> meetingWindow_;
    std::vector<int> at1_, at2_; // the ends meeting a straightened segment's two ends
    std::vector<int> absorbed_;  // the live points following an absorbed branch end
    std::vector<JunctionEntry> found_;
    std::vector<int> nearSources_; // the points near the node moves' sources
    std::vector<int> positionOf_;
    bool repeated_ = false; // the order holds some point more than once
    // The walk of phase 1: the positions to visit as the call begins, whether a segment's first
    // point is visited (empty: every position is), the position in hand and the heads' positions
    // still to visit (negated, so the least comes first).
    std::vector<int> walk_;
    std::vector<uint8_t> visit_;
    int walking_ = 0;
    std::priority_queue<int> pending_;
    std::vector<Chain> chains_;
    std::vector<JunctionEntry> junctions_;
    MoveSources moveSources_;
    std::vector<int> nextEntry_; // per junction entry: the chain's next one, -1 none
    // Per point of the table, kept together as a merge reads them together: the first of the chains
    // it carries as their head (the rest through nextCarried_), the first chain starting at it
    // and its first junction entry as a branch end; -1 none. Flat instead of maps from point to
    // chain, which cost a node from the heap at every merge.
    struct ByPoint {
        int carried = -1, origin = -1, firstNaming = -1;
    };
    std::vector<ByPoint> byPoint_;
    std::vector<int> nextCarried_; // per chain: the next chain of its head
};

} // namespace

void CombineVectors(int kind, double deviation, int mode, double tolerance, int connect, bool orderRead) {
    if (mode < 0 || mode > 7) return;
    Combiner(kind, deviation, mode, tolerance, connect, orderRead).Run();
}
