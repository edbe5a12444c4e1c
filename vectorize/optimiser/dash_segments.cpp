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
#include <utility>
#include <vector>

bool DashWalkLooksAtEveryPoint = false;
bool DashWalkSkipsNoBlocks = false;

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

// What the walk down the sorted order reads of the point at one position, kept in the order of the
// walk: a row's walk passes every point of a band of rows across the sheet, and reading them from
// the table's separate arrays in point order is a cache miss per field.
// The point's kind and length are read only through the tests they give, so a visit holds the
// tests beside the point's number, and 24 bytes hold all the walk reads of it.
struct Visit {
    double x = 0.0, y = 0.0;
    uint32_t pointAndTests = 0; // the point (0: the position holds none) above three bits of tests
    int row = 0;                // the last row the point was taken into
    [[nodiscard]] int point() const { return int(pointAndTests >> 3); }
    // What the walk over passed points asks of the point, from its kind and length.
    [[nodiscard]] uint8_t tests() const { return uint8_t(pointAndTests & 7u); }
};
static_assert(sizeof(Visit) == 24);
static_assert(SegmentTableCapacity < (1 << 28));

// Visit::tests: a first point of the row's class, a dash's length, a dot's length.
constexpr uint8_t kClassFirst = 1, kDashLength = 2, kDot = 4;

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
        // One walk of the order gives each position its visit, each point its first position,
        // the later positions of a point that comes again, and the span of the visits' columns:
        // the visits are laid down in the walk's own order, none zeroed first.
        positionOf_.assign(size_t(n_) + 3, 0);
        visits_.clear();
        visits_.reserve(size_t(n_) + 1);
        visits_.push_back(Visit{});
        double least = std::numeric_limits<double>::infinity(), most = -least;
        for (int s = 1; s <= n_; ++s) {
            const int p = Sorted(s);
            Visit& v = visits_.emplace_back();
            if (p >= 1 && p <= n_) {
                v = {T().x[p], T().y[p], uint32_t(p) << 3, 0};
                Retest(v);
                if (int& first = positionOf_[size_t(p)]; first == 0)
                    first = s;
                else
                    repeated_.push_back({p, s});
            }
            // A position without a point counts at x = 0, as its empty visit stands.
            if (const double x = v.x; std::fabs(x) < kFarCoordinate) {
                least = std::min(least, x);
                most = std::max(most, x);
            }
        }
        // The columns of the table's width, for the blocks' record of where their dashes lie.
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
        // tell as they stand (every change of a kind or length reaches the visits), read in
        // sequence instead of from the table in point order; the walk that looks at every point
        // asks the table.
        constexpr uint8_t kStarts = kClassFirst | kDashLength;
        const bool fromVisits = !DashWalkLooksAtEveryPoint;
        for (int s = 1; s <= n_; ++s) {
            PathTracking.PathStepCount = 0;
            if (fromVisits) {
                const Visit& visit = visits_[size_t(s)];
                if ((visit.tests() & kStarts) != kStarts) continue;
                Row(visit.point());
                continue;
            }
            const int a = Sorted(s);
            if (a < 1 || a > n_ || (a & 1) == 0 || T().kind[a] != klass_ || !DashLength(a)) continue;
            Row(a);
        }
        PathTracking.PathStepCount = 0;
    }

  private:
    int Sorted(int s) const { return PointSort.SortIndexArray[s]; }

    // Every change of a point the walk reads goes through here, into the table and every position
    // holding the point.
    // What a change touches of the blocks' records: nothing (the row a visit was taken into),
    // the first points of the class (a kind), or everything (a place and length).
    enum class Touches { Nothing, Kind, Place };
    template <typename Change> void Update(int p, Change change, Touches touches) {
        if (p < 1 || p > n_) return;
        const auto changed = [&](int position) {
            Visit& v = visits_[size_t(position)];
            change(v);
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
        const int from = std::max(1, int(b << kBlockShift)), to = std::min(n_, int(b << kBlockShift) + kBlock - 1);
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
                               (length <= kDotLength ? kDot : 0);
        v.pointAndTests = uint32_t(p) << 3 | tests;
    }
    void SetKind(int p, int16_t kind) {
        T().kind[p] = kind;
        Update(
            p,
            [this](Visit& v) { Retest(v); },
            Touches::Kind);
    }
    void TakeIntoRow(int p) {
        Update(p, [this](Visit& v) { v.row = rowId_; }, Touches::Nothing);
    }
    void SetPlace(int p, double x, double y, double length) {
        grid_.Move(p, x, y);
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

    bool DashLength(int p) const { return T().length[p] >= 1.0 && T().length[p] <= maxDash_; }

    // No other present end lies within 0.1 of p. Every such end lies within the rows around p
    // that a walk of the sorted order would look at.
    bool Free(int p) const {
        grid_.Near(T().x[p], T().y[p], kCoincident, &near_);
        for (int q : near_)
            if (q != p && T().kind[q] < SegmentKindDropped) return false;
        return true;
    }

    void AppendStep(int from, int to) {
        int& count = PathTracking.PathStepCount;
        ++count;
        SetPathRecord(count, static_cast<int>(RoundHalfAway(T().x[from])),
                      static_cast<int>(RoundHalfAway(T().y[from])),
                      static_cast<int>(RoundHalfAway(T().x[to])), static_cast<int>(RoundHalfAway(T().y[to])));
        PathTracking.PathStepTable[count].keep = 0;
    }

    void Row(int a) {
        const int q = a + 1;
        const int tq = positionOf_[size_t(q)];
        if (tq == 0) return;
        const bool freeA = Free(a), freeQ = Free(q);
        if (!freeA && !freeQ) return;
        int isolated = freeA && freeQ ? 1 : 0;
        bool secondIsolated = false;
        int dots = 0;
        const double startX = T().x[a], startY = T().y[a];
        std::vector<Member>& row = row_;
        row.assign(1, Member{a, q, T().kind[a]});
        ++rowId_;
        TakeIntoRow(a);
        TakeIntoRow(q);
        AppendStep(a, q);
        int end = q, last = a;
        // The walk writes only the angles of the points it passes, never those of the row's own
        // members, and moves no point: the row's end and its last angle change only as it grows.
        const double maxGap = maxGap_;
        double endX = T().x[end], endY = T().y[end], lastAngle = T().angle[last];

        for (int pos = tq + 1; pos <= n_; ++pos) {
            pos = PassOver(pos, endX, endY, lastAngle);
            if (pos > n_) break;
            const Visit& visit = visits_[size_t(pos)];
            const int e = visit.point();
            if (e == 0) continue;
            if (visit.row == rowId_) continue; // a segment joins a row once
            const uint8_t tests = visit.tests();
            const bool classFirst = (tests & kClassFirst) != 0;
            if (classFirst && visit.y > endY + maxGap) break;
            if ((tests & kDot) != 0) T().angle[e] = lastAngle;
            if ((tests & kDashLength) == 0) continue;
            const double length = T().length[e];
            const double gapX = std::fabs(visit.x - endX), gapY = std::fabs(visit.y - endY);
            const bool touching = gapX <= kCoincident && gapY <= kCoincident;
            // The walk passes most of a row band's points; a distance is never below its larger
            // component, so those beyond the gap on one axis need no square root.
            if (!touching && std::max(gapX, gapY) > maxGap) continue;
            // A dash that turns away from the row joins it only as a loose dot.
            const auto fits = [&] {
                const double turn = std::fabs(std::fabs(T().angle[last]) - std::fabs(T().angle[e]));
                const bool shaped = classFirst && (turn < 15.0 || turn > 165.0);
                return shaped || (T().kind[e] < SegmentKindDropped && length <= kLooseDotLength);
            };
            // The tests that skip a dash have no effect, so the cheap one goes first (most dashes
            // near the row's end turn away from it and need neither distance nor direction); the
            // walk that looks at every point keeps the first order.
            const bool firstOrder = DashWalkLooksAtEveryPoint;
            if (!firstOrder && !fits()) continue;
            if (!touching && std::hypot(gapX, gapY) > maxGap) continue;
            const int f = Partner(e);
            if (touching && T().length[last] + length > maxDash_) continue;
            const double theta =
                std::atan2(T().y[last] - T().y[f], T().x[last] - T().x[f]) * kDegreesPerRadian;
            if (!InLine(std::fabs(std::fabs(T().angle[last]) - std::fabs(theta))) ||
                !InLine(std::fabs(std::fabs(theta) - std::fabs(T().angle[e]))))
                continue;
            if (firstOrder && !fits()) continue;
            if (positionOf_[size_t(f)] == 0) continue;
            const bool freeE = Free(e), freeF = Free(f);
            // A dash joined to other lines at both ends belongs to a drawing, not to this row.
            if (!freeE && !freeF) break;
            if (freeE && freeF) ++isolated;
            if (row.size() == 1) secondIsolated = freeE && freeF;
            if (PathTracking.PathStepCount >= kRowStepLimit) break;

            AppendStep(end, f);
            row.push_back({e, f, T().kind[e]});
            TakeIntoRow(e);
            TakeIntoRow(f);
            if (length <= kDotLength) ++dots;
            if (row.size() >= 3) {
                for (const Member* m : {&row[row.size() - 2], &row.back()}) {
                    SetKind(m->point, SegmentKindDropped);
                    SetKind(m->partner, SegmentKindDropped);
                }
            }
            last = e;
            end = f;
            endX = T().x[end];
            endY = T().y[end];
            lastAngle = T().angle[last];
        }
        Close(row, isolated, secondIsolated, dots, startX, startY, end);
    }

    // The walk of a row over the points it only passes, from `position` on: at each of them it
    // does what the row's walk does (a dot takes the row's last angle), up to the first point the
    // walk has to look at more closely (a dash within the gap on both axes) or that ends the row,
    // which it leaves untouched and returns (n_ + 1 past the table). Kept apart, and small, so
    // that its loop keeps what it reads in registers.
    int PassOver(int position, double endX, double endY, double lastAngle) const {
        if (DashWalkLooksAtEveryPoint) return position;
        const double maxGap = maxGap_, below = endY + maxGap;
        const int rowId = rowId_;
        const Visit* const visits = visits_.data();
        double* const angle = T().angle;
        // A whole block whose dashes all lie further than the gap (and two pixels more, so that no
        // rounding of the walk's own difference can bring one in) to the side of the row's end,
        // and whose first points of the class all lie above the end of the walk, only gives its
        // dots the angle: the walk looks at none of its points more closely and ends at none.
        const bool blocksSkip = std::fabs(endX) < kFarCoordinate && columnWidth_ > 0.0 && !DashWalkSkipsNoBlocks;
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
                if (!(gapX > maxGap)) {
                    const double gapY = std::fabs(visit.y - endY);
                    const bool touching = gapX <= kCoincident && gapY <= kCoincident;
                    if (!(!touching && std::max(gapX, gapY) > maxGap)) return pos; // the walk's own test
                }
            }
            if ((tests & kDot) != 0) angle[e] = lastAngle;
        }
        return n_ + 1;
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

    int16_t klass_;
    int n_;
    int maxDash_;
    int maxGap_;
    std::vector<int> positionOf_;
    std::vector<Member> row_; // the row in hand, its room kept from row to row
    std::vector<Visit> visits_;                   // by sorted position
    std::vector<std::pair<int, int>> repeated_;   // (point, position) of a point's later positions
    int rowId_ = 0;
    // The positions in blocks of kBlock, block b holding positions b * kBlock onwards.
    static constexpr int kBlockShift = 3, kBlock = 1 << kBlockShift;
    // Coordinates beyond this are left to the walk itself.
    static constexpr double kFarCoordinate = 1e9;
    struct Block {
        uint64_t dashColumns = 0; // bit c: a dash lies in column c
        double lowestFirst = -std::numeric_limits<double>::infinity(); // the largest y of a first point
        bool far = false; // a dash's x is far off or no number
        uint32_t dots = 0; // bit i: the position b * kBlock + i is a dot
    };
    std::vector<Block> blocks_;
    double columnsLeft_ = 0.0, columnWidth_ = 0.0; // 0 wide: no columns, no block passed whole
    PointGrid grid_{n_};
    mutable std::vector<int> near_; // room for the points a freedom test finds
};

} // namespace

void IdentifyDashSegments(int kind) {
    if (VectorizationSettings.IdentifyDashLine == 0 || VectorizationSettings.MaxDashLength == 0) return;
    DashFinder(kind).Run();
}
