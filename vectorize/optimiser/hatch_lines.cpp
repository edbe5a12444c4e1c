// Hatch lines: candidates confirmed by the T-junctions at both ends, families built along the
// boundary pieces between neighbouring lines, and each family written under a group id of its own.
#include "vectorize/optimiser/hatch_lines.h"

#include "core/geometry/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/optimiser/sorted_positions.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/optimiser/written_region.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double kCoincident = 0.1;
constexpr int kSortWindow = 100;
constexpr int kListed = 5;
// A section hatch: at least this many lines, each gap within this share of the first.
constexpr size_t kLeastHatch = 3;
constexpr double kSpacingSpread = 0.2;
// Offsets across the direction closer than this are pieces of one line, px.
constexpr double kSameLine = 1.5;
// A hatch's lines lie a few millimetres apart; rows of a table or a title block lie further.
constexpr double kWidestSpacing = 80.0;

// Kinds during the pass.
constexpr int16_t kCandidate = 1;
constexpr int16_t kConfirmed = 2;
constexpr int16_t kTouching = 3;
constexpr int16_t kInFamily = 4;

SegmentTableState& T() {
    return SegmentTable;
}

int Partner(int p) {
    return (p % 2 == 1) ? p + 1 : p - 1;
}

bool First(int p) {
    return p % 2 == 1;
}

// The sorted positions of the last pass, kept for the next one over the same order: the two
// directions of a family, and the families after them, run over one sorted table.
struct KeptPositions {
    std::vector<int> order; // SortIndexArray[1..] as far as the positions read it
    std::unique_ptr<SortedPositions> positions;
    int count = -1;
    bool ordered = false; // the order holds every point once
};

const KeptPositions& PositionsFor(int count) {
    thread_local KeptPositions kept;
    // The positions read this much of the order.
    const int read = std::clamp(count, 0, std::min(SegmentTableCapacity, SortIndexCapacity));
    const int* const order = PointSort.SortIndexArray + 1;
    if (kept.positions && kept.count == count && kept.order.size() == size_t(read) &&
        std::equal(kept.order.begin(), kept.order.end(), order))
        return kept;
    kept.positions = std::make_unique<SortedPositions>(count);
    kept.count = count;
    kept.order.assign(order, order + read);
    kept.ordered = kept.positions->HoldsEvery(count);
    return kept;
}

// InHatchBand for one direction and tolerance, its bounds worked out once and its comparisons
// taken together without a jump: the same comparisons of the same numbers, so the same answers.
class Band {
  public:
    Band(int direction, double tolerance) : direction_(direction), tolerance_(tolerance) {
        static constexpr double kReference[8] = {180.0, 90.0, 60.0, 45.0, 30.0, 120.0, 135.0, 150.0};
        if (direction < 1 || direction > 7) return;
        const double r = kReference[direction];
        low_ = -(r + tolerance);
        high_ = -(r - tolerance);
    }
    [[nodiscard]] bool Holds(double angle) const {
        if (direction_ < 0) return false;
        if (direction_ > 7) return true;
        if (direction_ == 0)
            return (angle < -(180.0 - tolerance_)) | (angle > 180.0 - tolerance_) |
                   ((angle > -tolerance_) & (angle < tolerance_));
        return (low_ < angle) & (angle < high_);
    }

  private:
    int direction_;
    double tolerance_;
    double low_ = 0.0, high_ = 0.0;
};

class HatchPass {
  public:
    HatchPass(int direction, double tolerance, PassWarning& warning)
        : count_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)),
          kept_(PositionsFor(count_)), positions_(*kept_.positions), direction_(direction), tolerance_(tolerance),
          warning_(warning),
          link_(size_t(count_) + 2, 0), grid_(count_) {
        ordered_ = kept_.ordered;
    }

    int Run() {
        SeekVectorWorkFileEnd();
        MoveTables.NodeMoveCount = 0;
        for (int p = 1; p <= count_; ++p)
            T().length[p] = 0.0;
        // Phase 2 acts on the lines confirmed in phase 1 that are still confirmed when it comes to
        // them: phase 1 lists where it confirms them, in the order's sequence, and only those
        // places need visiting, unless a line came confirmed or a point is held twice.
        confirmedOnly_ = ordered_;
        for (int p = 1; p < count_ && confirmedOnly_; p += 2)
            confirmedOnly_ = T().kind[p] != kConfirmed;
        confirmedAt_.clear();
        Confirm();
        BuildFamilies();
        const int result = WriteFamilies();
        GiveKindsBack();
        VectorStore.VectorGroupId = 0;
        return result;
    }

  private:
    // The lines the pass took up are candidates again for the next direction. Which they are is as
    // good as random down the table (lines of other kinds, the lines written, dropped ones), so
    // the kinds are chosen by masks rather than jumps.
    void GiveKindsBack() {
        int16_t* const kind = T().kind;
        for (int p = 1; p < count_; p += 2) {
            const int16_t first = kind[p], second = kind[p + 1];
            const auto taken = int16_t(-int16_t((first >= kCandidate) & (first <= kInFamily)));
            kind[p] = int16_t(first ^ ((first ^ kCandidate) & taken));
            kind[p + 1] = int16_t(second ^ ((second ^ kCandidate) & taken));
        }
    }

    // The first point at sorted position k when it is a first point of the wanted kind in the band.
    int Visit(int k, int16_t kind) const {
        const int y = PointSort.SortIndexArray[k];
        if (y < 1 || y >= count_ || !First(y) || T().kind[y] != kind) return 0;
        return InHatchBand(direction_, T().angle[y], tolerance_) ? y : 0;
    }

    // The points other than `self` lying on `self` within the window of sorted position k, in
    // sorted order. When the order holds every point once, the grid finds those lying on `self`
    // and the window is asked only of them.
    template <typename F> void Neighbours(int self, int k, F&& each) const {
        const double x = T().x[self], y = T().y[self];
        const int first = std::max(1, k - kSortWindow), last = std::min(count_, k + kSortWindow);
        if (ordered_) {
            grid_.Near(x, y, kCoincident, &near_);
            found_.clear();
            for (int w : near_) {
                if (w == self) continue;
                if (!(std::fabs(x - T().x[w]) < kCoincident && std::fabs(y - T().y[w]) < kCoincident))
                    continue;
                const int j = positions_.Of(w);
                if (j >= first && j <= last) found_.push_back({j, w});
            }
            std::sort(found_.begin(), found_.end());
            for (const auto& [j, w] : found_)
                if (!each(w)) return;
            return;
        }
        for (int j = first; j <= last; ++j) {
            const int w = PointSort.SortIndexArray[j];
            if (w < 1 || w > count_ || w == self) continue;
            if (std::fabs(x - T().x[w]) < kCoincident && std::fabs(y - T().y[w]) < kCoincident)
                if (!each(w)) return;
        }
    }

    // The sorted position of the partner of y, or 0 after the warning.
    int PartnerPosition(int y) {
        const int position = positions_.Of(y + 1);
        if (position == 0) warning_.Show("MotherEnd Not Found ?");
        return position;
    }

    int MarkTouching(int self, int k) {
        int marked = 0;
        Neighbours(self, k, [&](int w) {
            if (T().kind[w] == kCandidate || T().kind[w] == kConfirmed) {
                T().kind[w] = kTouching;
                link_[size_t(w)] = self;
                ++marked;
            }
            return marked < kListed;
        });
        return marked;
    }

    // Phase 1: a candidate both of whose ends meet at least two other segment ends is confirmed.
    // The walk over every position reads the order's points scattered over the table, and which of
    // them are first points of the band is as good as random to the processor. When the order holds
    // every point once, each candidate lies at one position: the band's candidates are taken from
    // the table in its own order by arithmetic, and only their positions are visited, in the
    // order's sequence. Phase 1 makes no point a candidate and turns no angle, so a position it
    // visits that way is one the walk would act at, tested the same way when reached.
    void Confirm() {
        if (!ordered_) {
            for (int k = 1; k <= count_; ++k)
                ConfirmAt(k);
            return;
        }
        const Band band(direction_, tolerance_);
        std::vector<int>& at = bandAt_;
        at.resize(size_t(count_ / 2) + 1);
        size_t n = 0;
        for (int p = 1; p < count_; p += 2) {
            at[n] = p;
            n += size_t((T().kind[p] == kCandidate) & band.Holds(T().angle[p]));
        }
        at.resize(n);
        for (int& k : at)
            k = positions_.Of(k);
        std::sort(at.begin(), at.end());
        for (const int k : at)
            ConfirmAt(k);
    }
    void ConfirmAt(int k) {
        const int y = Visit(k, kCandidate);
        if (y == 0) return;
        const int atFirst = MarkTouching(y, k);
        if (atFirst == 0) return;
        const int k2 = PartnerPosition(y);
        if (k2 == 0) return;
        const int atSecond = MarkTouching(y + 1, k2);
        if (atFirst >= 2 && atSecond >= 2) {
            T().kind[y] = T().kind[y + 1] = kConfirmed;
            confirmedAt_.push_back(k);
        }
    }

    // The hatch points at the far ends of the boundary pieces that meet `self`. Either end of the
    // neighbouring line counts: nearly horizontal lines of one family are put upper end first by a
    // hair's difference in y, so their first ends need not lie on the same boundary.
    std::vector<int> Across(int self, int k) const {
        std::vector<int> listed;
        Neighbours(self, k, [&](int w) {
            const int p = Partner(w);
            if (T().kind[w] == kTouching && T().kind[p] == kTouching) {
                const int m = link_[size_t(p)];
                if (m >= 1 && m <= count_ && int(listed.size()) < kListed) listed.push_back(m);
            }
            return true;
        });
        return listed;
    }

    // Phase 2: confirmed lines joined through boundary pieces share one family number, kept in the
    // length field.
    void BuildFamilies() {
        if (confirmedOnly_) {
            for (const int k : confirmedAt_)
                BuildFamilyAt(k);
            return;
        }
        for (int k = 1; k <= count_; ++k)
            BuildFamilyAt(k);
    }
    void BuildFamilyAt(int k) {
        const int y = Visit(k, kConfirmed);
        if (y == 0) return;
        const std::vector<int> a = Across(y, k);
        const int k2 = PartnerPosition(y);
        const std::vector<int> b = k2 == 0 ? std::vector<int>{} : Across(y + 1, k2);
        if (a.empty() && b.empty()) return;
        T().kind[y] = T().kind[y + 1] = kInFamily;
        double g = 0.0;
        auto take = [&](int p) {
            if (g == 0.0 && T().length[p] != 0.0) g = T().length[p];
        };
        take(y);
        take(y + 1);
        for (int m : a) {
            take(m);
            take(Partner(m));
        }
        for (int m : b) {
            take(m);
            take(Partner(m));
        }
        if (g == 0.0) {
            // Group ids are 32-bit in the records; past that the line stays an ordinary one.
            if (VectorStore.VectorGroupCounter >= double(std::numeric_limits<int32_t>::max())) {
                T().kind[y] = T().kind[y + 1] = kConfirmed;
                return;
            }
            VectorStore.VectorGroupCounter += 1.0;
            g = VectorStore.VectorGroupCounter;
        }
        auto give = [&](int p) { T().length[p] = T().length[Partner(p)] = g; };
        give(y);
        for (int m : a)
            give(m);
        for (int m : b)
            give(m);
    }

    // The families of this batch, in ascending group order and table order within a group; a
    // family of fewer than three regularly spaced lines is left as it is.
    int WriteFamilies() {
        std::vector<std::pair<double, int>> members;
        for (int p = 1; p < count_; p += 2)
            if (T().kind[p] == kInFamily && T().length[p] > 0.0) members.emplace_back(T().length[p], p);
        std::sort(members.begin(), members.end());
        for (size_t i = 0; i < members.size();) {
            size_t end = i;
            while (end < members.size() && members[end].first == members[i].first)
                ++end;
            const std::vector<int> hatch = SectionHatchLines(members, i, end);
            if (!hatch.empty()) {
                VectorStore.VectorGroupId = int32_t(members[i].first);
                for (const int p : hatch) {
                    // Outside the written region the line would not have been written as a segment
                    // either.
                    if (!InWrittenRegion(T().x[p], T().y[p]) ||
                        !InWrittenRegion(T().x[p + 1], T().y[p + 1])) {
                        T().kind[p] = T().kind[p + 1] = SegmentKindDropped;
                        continue;
                    }
                    if (AppendVectorRecord(kVectorHatchLine, T().x[p] + 0.5, T().y[p] + 0.5,
                                           T().x[p + 1] + 0.5, T().y[p + 1] + 0.5, 1) != 0)
                        return -1;
                    T().kind[p] = T().kind[p + 1] = SegmentKindDropped;
                }
            }
            i = end;
        }
        return 0;
    }

    int count_;
    const KeptPositions& kept_;
    const SortedPositions& positions_;
    int direction_;
    double tolerance_;
    PassWarning& warning_;
    std::vector<int> link_;      // for a touching end, the hatch point it touches
    PointGrid grid_;             // the pass moves no point
    bool ordered_ = false;       // the sorted order holds every point once
    bool confirmedOnly_ = false; // phase 2 visits only the positions phase 1 confirmed lines at
    std::vector<int> confirmedAt_;
    std::vector<int> bandAt_; // the positions of the band's candidates
    mutable std::vector<int> near_;
    mutable std::vector<std::pair<int, int>> found_; // (sorted position, point)
};

} // namespace

std::vector<int> SectionHatchLines(const std::vector<std::pair<double, int>>& members, size_t from, size_t to) {
    if (to - from < kLeastHatch) return {};
    // Across the direction of the family's first line.
    const int first = members[from].second;
    const double dx = T().x[first + 1] - T().x[first], dy = T().y[first + 1] - T().y[first];
    const double length = std::hypot(dx, dy);
    if (length <= 0.0) return {};
    const double nx = -dy / length, ny = dx / length;
    std::vector<std::pair<double, int>> across;
    for (size_t k = from; k < to; ++k) {
        const int p = members[k].second;
        across.emplace_back(((T().x[p] + T().x[p + 1]) * nx + (T().y[p] + T().y[p + 1]) * ny) / 2, p);
    }
    std::sort(across.begin(), across.end());
    // Pieces of one hatch line broken by the drawing lie at the same offset: one place.
    std::vector<std::vector<int>> places;
    std::vector<double> offsets;
    for (const auto& [offset, p] : across) {
        if (!offsets.empty() && offset - offsets.back() < kSameLine) {
            places.back().push_back(p);
            continue;
        }
        offsets.push_back(offset);
        places.push_back({p});
    }
    // The longest run of places whose gaps agree with the run's first gap.
    size_t bestStart = 0, bestEnd = 0;
    for (size_t a = 0; a + 1 < offsets.size(); ++a) {
        const double gap = offsets[a + 1] - offsets[a];
        if (gap > kWidestSpacing) continue;
        size_t b = a + 1;
        while (b + 1 < offsets.size() && std::fabs(offsets[b + 1] - offsets[b] - gap) <= kSpacingSpread * gap)
            ++b;
        if (b - a > bestEnd - bestStart) bestStart = a, bestEnd = b;
    }
    if (bestEnd - bestStart + 1 < kLeastHatch) return {};
    std::vector<int> out;
    for (size_t k = bestStart; k <= bestEnd; ++k)
        out.insert(out.end(), places[k].begin(), places[k].end());
    std::sort(out.begin(), out.end());
    return out;
}

bool InHatchBand(int direction, double angle, double tolerance) {
    static constexpr double kReference[8] = {180.0, 90.0, 60.0, 45.0, 30.0, 120.0, 135.0, 150.0};
    if (direction < 0) return false;
    if (direction > 7) return true;
    // With the upper end first a horizontal line falling to the right lies near +-180 degrees and
    // one rising to the right near 0; both are horizontal.
    if (direction == 0)
        return angle < -(180.0 - tolerance) || angle > 180.0 - tolerance ||
               (angle > -tolerance && angle < tolerance);
    const double r = kReference[direction];
    return -(r + tolerance) < angle && angle < -(r - tolerance);
}

int IdentifyHatchLines(int direction, double tolerance, PassWarning* warning) {
    PassWarning own("IdentifyHatchLines");
    HatchPass pass(direction, tolerance, warning ? *warning : own);
    return pass.Run();
}
