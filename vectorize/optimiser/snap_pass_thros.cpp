// Pass-through and corner snapping over the raster order of the segment table. Every short
// segment is looked at once, in the order of its first end; what an earlier step moved is seen
// by the later ones, while the sorted positions stay those of the last sort.
#include "vectorize/optimiser/snap_pass_thros.h"

#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"
#include "services/services.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kDegreesPerRadian = 57.29577951;
constexpr int kWindow = 100;
constexpr int kListCapacity = 5;
constexpr double kNearCorner = 2.5;
constexpr double kLongNeighbour = 2.5;

SegmentTableState& T() {
    return SegmentTable;
}

int Partner(int p) {
    return (p & 1) ? p + 1 : p - 1;
}

struct PointD2 {
    double x = 0.0;
    double y = 0.0;
};

// The ends found near one end of the short segment, in the order they were met.
struct NeighbourList {
    std::array<int, kListCapacity> point{};
    std::array<bool, kListCapacity> move{};
    int count = 0;
    bool overfull = false; // more ends met there than the list holds

    void Add(int p) {
        if (count == kListCapacity) {
            overfull = true;
            return;
        }
        point[size_t(count)] = p;
        move[size_t(count)] = false;
        ++count;
    }
};

// The measure of a segment moved, handed to the preparations' kept measures: it is the one they
// would take of the very same differences.
void Measure(int p) {
    const int first = std::min(p, Partner(p));
    const double dx = T().x[first] - T().x[first + 1], dy = T().y[first] - T().y[first + 1];
    const double length = std::hypot(dx, dy), angle = std::atan2(dy, dx) * kDegreesPerRadian;
    T().length[first] = T().length[first + 1] = length;
    T().angle[first] = T().angle[first + 1] = angle;
    KeepSegmentMeasures(first, dx, dy, angle, length);
}

// The line through a segment as A x + B y = C over its first and second points.
struct Line {
    double a, b, c;
};
Line LineOf(int p) {
    const int first = std::min(p, Partner(p));
    const double x1 = T().x[first], y1 = T().y[first], x2 = T().x[first + 1], y2 = T().y[first + 1];
    const double a = -(y2 - y1), b = x2 - x1;
    return {a, b, b * y1 + a * x1};
}

// Direction in degrees from (x0, y0) to (x1, y1), in [0, 360).
double DirectionTo(double x0, double y0, double x1, double y1) {
    double d = std::atan2(y1 - y0, x1 - x0) * kDegreesPerRadian;
    if (d < 0.0) d += 360.0;
    return d;
}

// The two turn tests below ask only whether an angle lies on one side of a limit, which the
// cosine of the angle between the two directions tells from a dot product without two atan2
// calls. It is trusted only where it lies clearly on one side (a margin far above what atan2's
// rounding and the product's can move) and where both squared lengths are well inside the range
// of doubles; near a limit, or for a zero, huge or not finite direction, the directions decide as
// before.
constexpr double kCosineMargin = 1e-9;

// The squared lengths of two directions, or false when the dot product cannot be trusted with them.
bool SquaredLengths(double ax, double ay, double bx, double by, double* na, double* nb) {
    *na = ax * ax + ay * ay;
    *nb = bx * bx + by * by;
    return *na > 1e-150 && *na < 1e150 && *nb > 1e-150 && *nb < 1e150;
}

// The sorted positions a call found, for the next call over the same order.
struct KeptPositions {
    std::vector<int> order; // SortIndexArray[1..n] as that call found it
    std::vector<int> positionOf;
    bool inOrder = false;
    int n = -1; // -1 while a call holds them
};
KeptPositions& Kept() {
    thread_local KeptPositions kept;
    return kept;
}

class Snapper {
  public:
    Snapper(int passThroLength, int cornerLength, int relaxed)
        : passThro_(passThroLength), corner_(cornerLength), relaxed_(relaxed),
          n_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)),
          limit_(std::max(passThroLength, cornerLength) + 0.65) {
        // The first sorted position of every point (as a scan from position 1 would find it) and
        // whether a point comes again: those of the call before when the order is the one it
        // walked (the batch's pass-through and turning-point calls follow one sort), else from
        // one walk of the order.
        KeptPositions& kept = Kept();
        const int* const order = &PointSort.SortIndexArray[1];
        if (kept.n == n_ && n_ > 0 &&
            std::memcmp(order, kept.order.data(), size_t(n_) * sizeof(int)) == 0) {
            positionOf_.swap(kept.positionOf);
            inOrder_ = kept.inOrder;
        } else {
            positionOf_.assign(size_t(n_) + 3, 0);
            inOrder_ = true;
            for (int s = 1; s <= n_; ++s) {
                const int p = Sorted(s);
                if (p < 1 || p > n_) continue;
                int& first = positionOf_[size_t(p)];
                if (first != 0)
                    inOrder_ = false;
                else
                    first = s;
            }
            kept.order.assign(order, order + n_);
        }
        kept.n = -1; // the positions are this call's until it ends
        // The positions of the segments short as the walk starts (see Run), from the segments in
        // their own order: each point at most once in the order, a segment's first point has the
        // position of its first end or none (0, never visited).
        pending_.assign(size_t(n_ / 64) + 1, 0);
        if (inOrder_) {
            for (int p = 1; p < n_; p += 2) {
                const int s = positionOf_[size_t(p)];
                pending_[size_t(s / 64)] |= uint64_t(IsShort(p)) << (s % 64);
            }
        } else {
            pending_.clear();
        }
    }

    ~Snapper() {
        KeptPositions& kept = Kept();
        kept.positionOf.swap(positionOf_);
        kept.inOrder = inOrder_;
        kept.n = n_;
    }
    Snapper(const Snapper&) = delete;
    Snapper& operator=(const Snapper&) = delete;

    void Run() {
        partnerMissing_ = false;
        if (!pending_.empty()) {
            // Only the positions of short segments are visited: those short when the walk starts,
            // and those of segments measured again on the way (the only change that can make one
            // short), each tested again when it comes. Which positions hold short segments is as
            // good as random to the processor; the bits of a word at a time are not.
            for (int k = NextPending(0); k != 0; k = NextPending(k))
                Visit(k);
        } else {
            for (int k = 1; k <= n_; ++k)
                Visit(k);
        }
        // A broken order is a fault of the batch, not of one segment: said once.
        if (partnerMissing_)
            (void)platform::ui::MessageBox(Shell.MainWindowHandle, "SnapPassThrosOrCorners",
                                           "MotherEnd Not Found ?",
                                           platform::ui::MB_ICONWARNING | platform::ui::MB_OK);
    }

  private:
    bool IsShort(int y) const {
        const double length = T().length[y];
        return (length > 0.0) & (length <= limit_) & (T().kind[y] < SegmentKindDropped);
    }

    // The first pending position after k, 0 when none is left.
    int NextPending(int k) const {
        size_t word = size_t(k + 1) / 64;
        if (word >= pending_.size()) return 0;
        uint64_t bits = pending_[word] & (~0ull << ((k + 1) % 64));
        while (bits == 0) {
            if (++word == pending_.size()) return 0;
            bits = pending_[word];
        }
        const int next = int(word * 64) + std::countr_zero(bits);
        return next <= n_ ? next : 0;
    }

    // The segment of point p was measured again: its position is visited if the walk is still
    // before it.
    void Remeasured(int p) {
        if (pending_.empty()) return;
        const int position = positionOf_[size_t(std::min(p, Partner(p)))];
        if (position > 0) pending_[size_t(position / 64)] |= 1ull << (position % 64);
    }

    // The short segment (if it is one) at sorted position k.
    void Visit(int k) {
        const int y = Sorted(k);
        if (y < 1 || y > n_ || (y & 1) == 0) return;
        if (!(T().length[y] > 0.0 && T().length[y] <= limit_) || T().kind[y] >= SegmentKindDropped) return;
        const int t = positionOf_[size_t(y + 1)];
        NeighbourList a, b;
        bool unseenAtFirst = false;
        Gather(y, y, k, &a, &unseenAtFirst);
        if (t == 0) {
            partnerMissing_ = true;
            return;
        }
        // A strict step needs ends at both ends: when the first met none, the second is looked
        // at only for the duplicates it would drop. Such a duplicate's far end lies exactly on
        // the first end, where the look-up met every point: none was listed, so each was a
        // duplicate (its segment dropped, the second end's one with it) unless the look-up
        // passed it over unseen (dropped itself, or outside the window).
        if (relaxed_ == 0 && a.count == 0 && !a.overfull && !unseenAtFirst && inOrder_) return;
        // A strict step over a link longer than a pixel cannot move it when its first end met
        // one end in pass-through mode (a collapse takes two or more at each end), or an end that
        // goes straight on from it in corner mode (no corner, and no collapse either). The second
        // end is then looked at only for the duplicates it would drop. Their far ends lie exactly
        // on the first end, so each such far end was dropped there or listed: when no listed end
        // lies there on a segment as long as the link, there are none.
        if (relaxed_ == 0 && !(T().length[y] <= 1.0) && !a.overfull && !unseenAtFirst && inOrder_ &&
            (corner_ == 0 ? a.count == 1 : GoesStraightOn(y, a)) && !AnyDuplicatesFarEnd(y, a))
            return;
        bool unseenAtSecond = false; // not read
        Gather(y, y + 1, t, &b, &unseenAtSecond);
        // Moving some of the ends of a busy node and leaving the others behind would cut it
        // apart; such a link stays as it is.
        if (a.overfull || b.overfull) return;
        Step(y, &a, &b);
    }

    // Whether an end listed near the first end of the short segment y could be the far end of a
    // duplicate of y that the look-up at y's second end would drop: it lies exactly on that first
    // end and its segment is as long as y.
    static bool AnyDuplicatesFarEnd(int y, const NeighbourList& list) {
        bool any = false;
        for (int i = 0; i < list.count; ++i) {
            const int v = list.point[size_t(i)];
            any |= T().x[v] == T().x[y] && T().y[v] == T().y[y] && T().length[Partner(v)] == T().length[y];
        }
        return any;
    }

    // Whether an end of the list continues the segment y straight on, which makes no corner.
    static bool GoesStraightOn(int y, const NeighbourList& list) {
        bool any = false;
        for (int i = 0; i < list.count; ++i)
            any |= std::fabs(T().angle[list.point[size_t(i)]] - T().angle[y]) < 0.1;
        return any;
    }

    int Sorted(int s) const { return PointSort.SortIndexArray[s]; }

    void MovePoint(int p, PointD2 to) { grid_.Move(p, to.x, to.y); }

    void Recompute(int p) {
        Measure(p);
        Remeasured(p);
    }

    // The present ends within a pixel of point e (of the short segment y), found in the sorted
    // window around position s; duplicates of the short segment are dropped on the way. `unseen` is
    // set when a point other than e lying exactly on e may have been passed over unlisted without
    // its being tested (dropped, or outside the window), or e lies nowhere.
    void Gather(int y, int e, int s, NeighbourList* list, bool* unseen) {
        if (inOrder_)
            GatherFromCells(y, e, s, list, unseen);
        else
            GatherFromWindow(y, e, s, list, unseen);
    }

    // Gather by arithmetic: each point of the cells around e is tested without a jump and written
    // to the next place of the room, which is counted only when the point is kept (which of them
    // are kept is as good as random to the processor). A kept point goes as its position and
    // number in one word, so that ordering the words orders the positions.
    void GatherFromCells(int y, int e, int s, NeighbourList* list, bool* unseen) {
        const int other = Partner(e);
        const double ex = T().x[e], ey = T().y[e];
        const int first = std::max(1, s - kWindow), last = std::min(n_, s + kWindow);
        const unsigned span = unsigned(last - first);
        int* const found = found_.data();
        int count = 0;
        bool unseenHere = !std::isfinite(ex) || !std::isfinite(ey);
        const double* const x = T().x;
        const double* const yy = T().y;
        const int16_t* const kind = T().kind;
        const int* const positionOf = positionOf_.data();
#if defined(__SSE2__)
        // Both coordinates at once: the differences' magnitudes below a pixel, and both equal.
        const __m128d at = _mm_set_pd(ey, ex);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        const __m128d pixel = _mm_set1_pd(1.0);
        const auto near = [&](int w, bool* on) {
            const __m128d there = _mm_loadh_pd(_mm_load_sd(&x[w]), &yy[w]);
            *on = _mm_movemask_pd(_mm_cmpeq_pd(at, there)) == 3;
            return _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(_mm_sub_pd(at, there), magnitude), pixel)) == 3;
        };
#else
        const auto near = [&](int w, bool* on) {
            *on = (x[w] == ex) & (yy[w] == ey);
            return (std::fabs(ex - x[w]) < 1.0) & (std::fabs(ey - yy[w]) < 1.0);
        };
#endif
        grid_.ForEachInCells(ex, ey, 1.0, [&](int w) {
            bool on = false;
            const bool close = near(w, &on);
            const int j = positionOf[w];
            const bool taken = (kind[w] < SegmentKindDropped) & (unsigned(j - first) <= span);
            const bool notE = w != e;
            // A point lying exactly on e that is passed over unlisted without its tests (dropped,
            // or outside the window).
            unseenHere |= notE & on & !taken;
            found[count] = j << 16 | w;
            count += notE & close & taken;
        });
        OrderWords(found, count);
        for (int i = 0; i < count; ++i) {
            const int w = found[i] & 0xFFFF;
            // Dropped as a duplicate a step before.
            if (T().kind[w] >= SegmentKindDropped) continue;
            const int wp = Partner(w);
            if ((T().length[w] == T().length[y]) & (T().x[wp] == T().x[other]) &
                (T().y[wp] == T().y[other])) {
                T().kind[w] = T().kind[wp] = SegmentKindDropped;
                continue;
            }
            list->Add(w);
        }
        *unseen = unseenHere;
    }

    // Orders distinct words: up to four (nearly every look-up) by a network of exchanges taken as
    // minimum and maximum, more by the library sort.
    static void OrderWords(int* v, int count) {
        if (count > 4) {
            std::sort(v, v + count);
            return;
        }
        // The room holds four more than the points.
        v[count] = v[count + 1] = v[count + 2] = v[count + 3] = std::numeric_limits<int>::max();
        const auto exchange = [v](int i, int j) {
            const int low = std::min(v[i], v[j]), high = std::max(v[i], v[j]);
            v[i] = low;
            v[j] = high;
        };
        exchange(0, 1);
        exchange(2, 3);
        exchange(0, 2);
        exchange(1, 3);
        exchange(1, 2);
    }

    // Gather where a point may stand at more than one position: each point of the window is tested
    // where it stands, and nothing is known of what the window passed over.
    void GatherFromWindow(int y, int e, int s, NeighbourList* list, bool* unseen) {
        const int other = Partner(e);
        const double ex = T().x[e], ey = T().y[e];
        for (int j = std::max(1, s - kWindow), last = std::min(n_, s + kWindow); j <= last; ++j) {
            const int w = Sorted(j);
            if (w < 1 || w > n_ || w == e || T().kind[w] >= SegmentKindDropped) continue;
            if (!(std::fabs(ex - T().x[w]) < 1.0 && std::fabs(ey - T().y[w]) < 1.0)) continue;
            const int wp = Partner(w);
            if (T().length[w] == T().length[y] && T().x[wp] == T().x[other] && T().y[wp] == T().y[other]) {
                T().kind[w] = T().kind[wp] = SegmentKindDropped;
                continue;
            }
            list->Add(w);
        }
        *unseen = true;
    }

    void Step(int y, NeighbourList* a, NeighbourList* b) {
        const int nA = a->count, nB = b->count;
        if (relaxed_ == 0 ? (nA == 0 || nB == 0) : (nA < 2 && nB < 2)) return;
        const PointD2 p1{T().x[y], T().y[y]}, p2{T().x[y + 1], T().y[y + 1]};
        PointD2 target{};
        const bool cornerBranch = corner_ != 0 && ((nA == 1 && nB >= 1) || (nA >= 1 && nB == 1));
        if (cornerBranch) {
            if (!Corner(y, p1, p2, a, b, &target)) return;
        } else if (!PassThrough(y, p1, p2, a, b, &target)) {
            return;
        }
        if (target.x == 0.0 && target.y == 0.0) return;

        const int16_t kind = T().kind[y];
        T().kind[y] = T().kind[y + 1] = SegmentKindDropped;
        auto keep = [&](int moved) {
            MovePoint(moved, target);
            T().kind[y] = T().kind[y + 1] = kind;
            Recompute(y);
        };
        auto moveFlagged = [&](const NeighbourList& list) {
            for (int i = 0; i < list.count; ++i) {
                if (!list.move[size_t(i)]) continue;
                const int w = list.point[size_t(i)];
                MovePoint(w, target);
                Recompute(w);
            }
        };
        // At a corner next to a junction the short segment stays as the link from the junction
        // to the corner.
        if (corner_ != 0 && nA >= 2 && nB == 1)
            keep(y + 1);
        else
            moveFlagged(*a);
        if (corner_ != 0 && nA == 1 && nB >= 2)
            keep(y);
        else
            moveFlagged(*b);
    }

    bool Corner(int y, PointD2 p1, PointD2 p2, NeighbourList* a, NeighbourList* b, PointD2* target) const {
        const double length = T().length[y];
        bool anyLong = false;
        for (const NeighbourList* list : {a, b})
            for (int i = 0; i < list->count; ++i) {
                const int w = list->point[size_t(i)];
                // A neighbour that continues the short segment straight on makes no corner.
                if (std::fabs(T().angle[w] - T().angle[y]) < 0.1) return false;
                if (T().length[w] >= kLongNeighbour * length) anyLong = true;
            }
        if (corner_ > 3 && !anyLong) return false;
        for (int i = 0; i < a->count; ++i)
            for (int j = 0; j < b->count; ++j) {
                const int wa = a->point[size_t(i)], wb = b->point[size_t(j)];
                const Line la = LineOf(wa), lb = LineOf(wb);
                const double ra = lb.a / (la.a + 1e-7), rb = lb.b / (la.b + 1e-7);
                PointD2 t{(rb * la.c - lb.c) / (rb * la.a - lb.a + 1e-7),
                          (ra * la.c - lb.c) / (ra * la.b - lb.b + 1e-7)};
                bool accepted = std::max(std::fabs(p1.x - t.x), std::fabs(p2.x - t.x)) <= kNearCorner &&
                                std::max(std::fabs(p1.y - t.y), std::fabs(p2.y - t.y)) <= kNearCorner;
                if (!accepted) {
                    const int fa = Partner(wa), fb = Partner(wb);
                    accepted = TurnsSquare(T().x[fa] - t.x, T().y[fa] - t.y, T().x[fb] - t.x, T().y[fb] - t.y,
                                           VectorizationSettings.CornerAngleTolerance);
                }
                if (accepted) {
                    a->move[size_t(i)] = true;
                    b->move[size_t(j)] = true;
                    *target = t;
                    return true;
                }
            }
        return false;
    }

    bool PassThrough(int y, PointD2 p1, PointD2 p2, NeighbourList* a, NeighbourList* b,
                     PointD2* target) const {
        const int nA = a->count, nB = b->count;
        const double length = T().length[y];
        const PointD2 mid{(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0};
        auto flagAll = [&] {
            for (NeighbourList* list : {a, b})
                for (int i = 0; i < list->count; ++i)
                    list->move[size_t(i)] = true;
            *target = mid;
            return true;
        };
        const bool collapse =
            (relaxed_ == 0 && passThro_ > 0 && nA >= 2 && nB >= 2) || (length > 0.0 && length <= 1.0);
        if (collapse) {
            if (length > 2.0) {
                // Lines that leave both ends of the link on the same side run alongside each
                // other: the link is no crossing.
                for (int i = 0; i < nA; ++i)
                    for (int j = 0; j < nB; ++j) {
                        const int wa = a->point[size_t(i)], wb = b->point[size_t(j)];
                        const int fa = Partner(wa), fb = Partner(wb);
                        if (RunAlongside(T().x[fa] - T().x[wa], T().y[fa] - T().y[wa], T().x[fb] - T().x[wb],
                                         T().y[fb] - T().y[wb]))
                            return false;
                    }
            }
            return flagAll();
        }
        if (relaxed_ != 1 || passThro_ <= 0 || (nA < 2 && nB < 2)) return false;
        const bool oneSided = nA == 0 || nB == 0;
        for (const NeighbourList* list :
             {static_cast<const NeighbourList*>(a), static_cast<const NeighbourList*>(b)})
            for (int i = 0; i < list->count; ++i) {
                const int w = list->point[size_t(i)];
                const int f = Partner(w);
                const double reach = std::hypot(T().x[f] - mid.x, T().y[f] - mid.y);
                // Moving its end to the link's middle must not lengthen the neighbour.
                if (reach > T().length[w]) return false;
                const bool exempt = list == a && T().length[w] == 0.0;
                if (oneSided && !exempt && T().length[w] < 2.0 * length) return false;
            }
        return flagAll();
    }

    int passThro_;
    int corner_;
    int relaxed_;
    int n_;
    double limit_;
    std::vector<int> positionOf_;
    bool inOrder_ = false;                                      // each point at most once in the order
    PointGrid grid_{n_};                                        // the table's points where they are now
    std::vector<int> found_ = std::vector<int>(size_t(n_) + 4); // a point of the grid at most once each
    std::vector<uint64_t> pending_; // by position, the segments still to be visited when short
    bool partnerMissing_ = false;
};

} // namespace

// Whether two segments leaving their ends in directions (ax, ay) and (bx, by) run alongside each
// other: their atan2 directions in degrees differ by less than 20.
bool RunAlongside(double ax, double ay, double bx, double by) {
    double na = 0.0, nb = 0.0;
    if (SquaredLengths(ax, ay, bx, by, &na, &nb)) {
        static const double limit = std::cos(20.0 / kDegreesPerRadian);
        const double dot = ax * bx + ay * by, squared = dot * dot, lengths = na * nb;
        if (dot <= 0.0 || squared < (limit * limit - kCosineMargin) * lengths) return false;
        if (squared > (limit * limit + kCosineMargin) * lengths) return true;
    }
    const double delta = std::fabs(DirectionTo(0.0, 0.0, ax, ay) - DirectionTo(0.0, 0.0, bx, by));
    return delta < 20.0 || delta > 340.0;
}

// Whether the turn from direction (ax, ay) to (bx, by) makes a corner of 90 degrees within
// `tolerance`, as the atan2 directions in degrees measure it (the second taken half a turn on when
// it is the lower). Every turn it accepts is within the tolerance of a quarter turn either way, so
// a dot product clearly too large rules a corner out.
bool TurnsSquare(double ax, double ay, double bx, double by, double tolerance) {
    double na = 0.0, nb = 0.0;
    if (tolerance >= 0.0 && tolerance < 89.0 && SquaredLengths(ax, ay, bx, by, &na, &nb)) {
        // One tolerance serves a whole call: its sine is taken again only when it changes.
        thread_local double sineOf = -1.0, sine = 0.0;
        if (tolerance != sineOf) sine = std::sin(tolerance / kDegreesPerRadian), sineOf = tolerance;
        const double dot = ax * bx + ay * by;
        if (dot * dot > (sine * sine + kCosineMargin) * (na * nb)) return false;
    }
    const double alphaA = DirectionTo(0.0, 0.0, ax, ay);
    double alphaB = DirectionTo(0.0, 0.0, bx, by);
    if (alphaB < alphaA) alphaB += 180.0;
    const double turn = std::fabs(alphaB - alphaA);
    return turn >= 90.0 - tolerance && turn <= 90.0 + tolerance;
}

void SnapPassThrosOrCorners(int passThroLength, int cornerLength, int relaxed) {
    if ((passThroLength == 0) == (cornerLength == 0)) return;
    Snapper(passThroLength, cornerLength, relaxed).Run();
}
