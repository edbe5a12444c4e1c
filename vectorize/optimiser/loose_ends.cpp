// Removal of short spurs: a short segment with one free end whose other end is a junction of
// at least two other segments, unless it continues one of them through the junction.
#include "vectorize/optimiser/loose_ends.h"

#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kCoincident = 0.1;
constexpr int kWindow = 800;
constexpr int kEndsGathered = 5;
constexpr double kSameDirection = 8.0;

SegmentTableState& T() {
    return SegmentTable;
}

int Partner(int p) {
    return (p & 1) ? p + 1 : p - 1;
}

bool SameDirection(int p, int q) {
    const double delta = std::fabs(std::fabs(T().angle[p]) - std::fabs(T().angle[q]));
    return delta < kSameDirection || delta > 180.0 - kSameDirection;
}

// The live ends other than p that meet p and lie within the window around its sorted position
// s, the first few in position order, into `out`; `near` is room for the grid's look-up. Both keep
// their room from segment to segment.
void EndsAt(const PointGrid& grid, const std::vector<int>& positionOf, int p, int s, std::vector<int>* near,
            std::vector<int>* out) {
    std::vector<int>& ends = *out;
    ends.clear();
    grid.Near(T().x[p], T().y[p], kCoincident, near);
    for (int e : *near) {
        if (e == p || size_t(e) >= positionOf.size() || T().kind[e] >= SegmentKindDropped) continue;
        const int position = positionOf[size_t(e)];
        if (position != 0 && std::abs(position - s) <= kWindow) ends.push_back(e);
    }
    std::sort(ends.begin(), ends.end(),
              [&](int l, int r) { return positionOf[size_t(l)] < positionOf[size_t(r)]; });
    if (ends.size() > size_t(kEndsGathered)) ends.resize(size_t(kEndsGathered));
}

// Whether the spur p-q, free at f, should stay because it carries a line through the junction.
bool Keeps(int p, int f, const std::vector<int>& junction, double* lengthSum) {
    const double length = T().length[p];
    const double limit = VectorizationSettings.LooseEndsLength;
    bool keep = false;
    for (int e : junction) {
        const double le = T().length[e];
        *lengthSum += le;
        if (!SameDirection(p, e) || le + length <= limit) continue;
        const int far = Partner(e);
        const double distance = std::hypot(T().x[f] - T().x[far], T().y[f] - T().y[far]);
        if (distance > length && distance > le) keep = true;
    }
    if (keep) return true;
    for (size_t i = 0; i < junction.size(); ++i)
        for (size_t j = i + 1; j < junction.size(); ++j)
            if (SameDirection(junction[i], junction[j]) &&
                T().length[junction[i]] + T().length[junction[j]] <= limit)
                return true;
    return false;
}

} // namespace

void RemoveLooseEnds() {
    const int n = std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity);
    const int limit = VectorizationSettings.LooseEndsLength;
    if (SegmentTable.LooseEndRemovalActive == 0 || limit <= 0 || n == 0) return;
    std::vector<int> positionOf(size_t(n) + 3, 0);
    for (int s = 1; s <= n; ++s) {
        const int p = PointSort.SortIndexArray[s];
        if (p >= 1 && p <= n && positionOf[size_t(p)] == 0) positionOf[size_t(p)] = s;
    }
    const PointGrid grid(n);
    std::vector<int> near, atP, atQ;
    for (int s = 1; s <= n; ++s) {
        const int p = PointSort.SortIndexArray[s];
        if (p < 1 || p > n || (p & 1) == 0) continue;
        if (T().length[p] > limit || T().kind[p] >= SegmentKindDropped) continue;
        const int q = p + 1;
        const int t = positionOf[size_t(q)];
        if (t == 0) continue;
        EndsAt(grid, positionOf, p, s, &near, &atP);
        EndsAt(grid, positionOf, q, t, &near, &atQ);
        int free = 0;
        const std::vector<int>* junction = nullptr;
        if (atP.empty() && atQ.size() >= 2) {
            free = p;
            junction = &atQ;
        } else if (atQ.empty() && atP.size() >= 2) {
            free = q;
            junction = &atP;
        } else {
            continue;
        }
        double lengthSum = 0.0;
        if (!Keeps(p, free, *junction, &lengthSum) && 3.0 * T().length[p] <= lengthSum)
            T().kind[p] = T().kind[q] = SegmentKindDropped;
    }
}
