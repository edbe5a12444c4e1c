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
#include "vectorize/optimiser/sorted_positions.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

void Recompute(int p) {
    const int first = std::min(p, Partner(p));
    const double dx = T().x[first] - T().x[first + 1], dy = T().y[first] - T().y[first + 1];
    T().length[first] = T().length[first + 1] = std::hypot(dx, dy);
    T().angle[first] = T().angle[first + 1] = std::atan2(dy, dx) * kDegreesPerRadian;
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

class Snapper {
  public:
    Snapper(int passThroLength, int cornerLength, int relaxed)
        : passThro_(passThroLength), corner_(cornerLength), relaxed_(relaxed),
          n_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)),
          limit_(std::max(passThroLength, cornerLength) + 0.65) {
        // One walk of the order: the first sorted position of every point (as a scan from
        // position 1 would find it) and whether a point comes again.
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
    }

    void Run() {
        bool partnerMissing = false;
        for (int k = 1; k <= n_; ++k) {
            const int y = Sorted(k);
            if (y < 1 || y > n_ || (y & 1) == 0) continue;
            if (!(T().length[y] > 0.0 && T().length[y] <= limit_) || T().kind[y] >= SegmentKindDropped)
                continue;
            const int t = positionOf_[size_t(y + 1)];
            NeighbourList a, b;
            bool unseenAtFirst = false;
            Gather(y, y, k, &a, &unseenAtFirst);
            if (t == 0) {
                partnerMissing = true;
                continue;
            }
            // A strict step needs ends at both ends: when the first met none, the second is looked
            // at only for the duplicates it would drop. Such a duplicate's far end lies exactly on
            // the first end, where the look-up met every point: none was listed, so each was a
            // duplicate (its segment dropped, the second end's one with it) unless the look-up
            // passed it over unseen (dropped itself, or outside the window).
            if (relaxed_ == 0 && a.count == 0 && !a.overfull && !unseenAtFirst && inOrder_ &&
                !SnapOrdersEveryNearEnd && !SnapGathersLoneSecondEnds)
                continue;
            Gather(y, y + 1, t, &b);
            // Moving some of the ends of a busy node and leaving the others behind would cut it
            // apart; such a link stays as it is.
            if (a.overfull || b.overfull) continue;
            Step(y, &a, &b);
        }
        // A broken order is a fault of the batch, not of one segment: said once.
        if (partnerMissing)
            (void)platform::ui::MessageBox(Shell.MainWindowHandle, "SnapPassThrosOrCorners",
                                           "MotherEnd Not Found ?",
                                           platform::ui::MB_ICONWARNING | platform::ui::MB_OK);
    }

  private:
    int Sorted(int s) const { return PointSort.SortIndexArray[s]; }

    void MovePoint(int p, PointD2 to) { grid_.Move(p, to.x, to.y); }

    // The present ends within a pixel of point e (of the short segment y), found in the sorted
    // window around position s; duplicates of the short segment are dropped on the way. `unseen`,
    // when given, is set when a point other than e lying exactly on e was passed over unlisted
    // without its being tested (dropped, or outside the window), or e lies nowhere.
    void Gather(int y, int e, int s, NeighbourList* list, bool* unseen = nullptr) {
        const int other = Partner(e);
        const double ex = T().x[e], ey = T().y[e];
        bool unseenHere = !std::isfinite(ex) || !std::isfinite(ey) || !inOrder_;
        const auto onE = [&](int w) { return w != e && T().x[w] == ex && T().y[w] == ey; };
        const int first = std::max(1, s - kWindow), last = std::min(n_, s + kWindow);
        // With each point once in the order, the window's points within a pixel are those of the
        // grid whose positions lie in the window, taken in position order.
        window_.clear();
        if (inOrder_) {
            // The walk below passes over the end itself, ends dropped before it starts and ends a
            // whole pixel or more away; none of that changes on the way, so they are left out here
            // and the rest are ordered (what the walk drops on the way it still tests).
            grid_.ForEachNear(ex, ey, 1.0, [&](int w) {
                if (!SnapOrdersEveryNearEnd &&
                    (w == e || T().kind[w] >= SegmentKindDropped ||
                     !(std::fabs(ex - T().x[w]) < 1.0 && std::fabs(ey - T().y[w]) < 1.0))) {
                    if (T().kind[w] >= SegmentKindDropped && onE(w)) unseenHere = true;
                    return;
                }
                const int j = positionOf_[size_t(w)];
                if (j >= first && j <= last)
                    window_.push_back(j);
                else if (onE(w))
                    unseenHere = true;
            });
            // Distinct positions: each point has its own.
            SortDistinct(&window_);
        } else {
            for (int j = first; j <= last; ++j)
                window_.push_back(j);
        }
        for (int j : window_) {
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
        if (unseen) *unseen = unseenHere;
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
                    const double alphaA = DirectionTo(t.x, t.y, T().x[fa], T().y[fa]);
                    double alphaB = DirectionTo(t.x, t.y, T().x[fb], T().y[fb]);
                    if (alphaB < alphaA) alphaB += 180.0;
                    const double turn = std::fabs(alphaB - alphaA);
                    const double tolerance = VectorizationSettings.CornerAngleTolerance;
                    accepted = turn >= 90.0 - tolerance && turn <= 90.0 + tolerance;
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
                        const double da = DirectionTo(T().x[wa], T().y[wa], T().x[fa], T().y[fa]);
                        const double db = DirectionTo(T().x[wb], T().y[wb], T().x[fb], T().y[fb]);
                        const double delta = std::fabs(da - db);
                        if (delta < 20.0 || delta > 340.0) return false;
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
    bool inOrder_ = false;    // each point at most once in the order
    PointGrid grid_{n_};      // the table's points where they are now
    std::vector<int> window_; // room for the searches
};

} // namespace

bool SnapOrdersEveryNearEnd = false;
bool SnapGathersLoneSecondEnds = false;

void SnapPassThrosOrCorners(int passThroLength, int cornerLength, int relaxed) {
    if ((passThroLength == 0) == (cornerLength == 0)) return;
    Snapper(passThroLength, cornerLength, relaxed).Run();
}
