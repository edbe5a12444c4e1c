#include "vectorize/optimiser/square_groups.h"

#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

constexpr double kCoincident = 0.1;
constexpr double kDegreesPerRadian = 57.29577951308232;

struct Sets {
    std::vector<int> parent;
    explicit Sets(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int Find(int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    }
    void Unite(int a, int b) { parent[size_t(Find(a))] = Find(b); }
};

// The points of the table by where they lie, in cells a little wider than the coincidence.
class Nodes {
  public:
    void Add(int p, double x, double y) { cells_[Key(Cell(x), Cell(y))].push_back(p); }
    template <typename F> void ForEachNear(double x, double y, F f) const {
        const long long cx = Cell(x), cy = Cell(y);
        for (long long i = cx - 1; i <= cx + 1; ++i)
            for (long long j = cy - 1; j <= cy + 1; ++j) {
                const auto it = cells_.find(Key(i, j));
                if (it == cells_.end()) continue;
                for (int p : it->second)
                    f(p);
            }
    }

  private:
    static long long Cell(double v) { return (long long)std::floor(v / (2.0 * kCoincident)); }
    static long long Key(long long i, long long j) { return i * 4000003LL + j; }
    std::unordered_map<long long, std::vector<int>> cells_;
};

// The first point of the segment point p belongs to.
int First(int p) {
    return (p - 1) | 1;
}

} // namespace

std::vector<uint8_t> SegmentsKeptOffSquare(double deviation, double tolerance) {
    SegmentTableState& t = SegmentTable;
    const int n = std::clamp(t.SegmentPointCount & ~1, 0, SegmentTableCapacity);
    std::vector<uint8_t> kept(size_t(n) + 2, 0);
    // axis: -1 not near an axis, 0 along x, 1 along y.
    std::vector<int8_t> axis(size_t(n) + 2, -1);
    Nodes nodes;
    for (int p = 1; p < n; p += 2) {
        if (t.kind[p] >= SegmentKindDropped) continue;
        const double dx = std::fabs(t.x[p + 1] - t.x[p]), dy = std::fabs(t.y[p + 1] - t.y[p]);
        if (dx == 0.0 && dy == 0.0) continue;
        const int a = dx >= dy ? 0 : 1;
        const double along = a == 0 ? dx : dy, across = a == 0 ? dy : dx;
        const bool narrow = across <= 2.5 && along >= 5.0;
        if (!narrow && std::atan2(across, along) * kDegreesPerRadian >= tolerance) continue;
        axis[size_t(p)] = axis[size_t(p + 1)] = int8_t(a);
        nodes.Add(p, t.x[p], t.y[p]);
        nodes.Add(p + 1, t.x[p + 1], t.y[p + 1]);
    }
    auto near = [&](int p, int q) {
        return std::fabs(t.x[p] - t.x[q]) <= kCoincident && std::fabs(t.y[p] - t.y[q]) <= kCoincident;
    };
    // Runs: segments along the same axis meeting end to end where a chain could take one on from
    // the other (their common end within the deviation of the line through their far ends),
    // identified by a segment's first point.
    auto partner = [](int p) { return (p & 1) ? p + 1 : p - 1; };
    auto inLine = [&](int p, int q) {
        const int f = partner(p), g = partner(q);
        const double dx = t.x[g] - t.x[f], dy = t.y[g] - t.y[f], length = std::hypot(dx, dy);
        if (length == 0.0) return false;
        return std::fabs((t.x[p] - t.x[f]) * dy - (t.y[p] - t.y[f]) * dx) / length <= deviation;
    };
    Sets runs(size_t(n) + 2);
    for (int p = 1; p <= n; ++p) {
        if (axis[size_t(p)] < 0) continue;
        nodes.ForEachNear(t.x[p], t.y[p], [&](int q) {
            if (q != p && axis[size_t(q)] == axis[size_t(p)] && near(p, q) && inLine(p, q))
                runs.Unite(First(p), First(q));
        });
    }
    // Each run's ends: its least and greatest point along its axis.
    std::vector<int> low(size_t(n) + 2, 0), high(size_t(n) + 2, 0);
    for (int p = 1; p <= n; ++p) {
        if (axis[size_t(p)] < 0) continue;
        const int r = runs.Find(First(p));
        const double* along = axis[size_t(p)] == 0 ? t.x : t.y;
        if (low[size_t(r)] == 0 || along[p] < along[low[size_t(r)]]) low[size_t(r)] = p;
        if (high[size_t(r)] == 0 || along[p] > along[high[size_t(r)]]) high[size_t(r)] = p;
    }
    auto runEnd = [&](int p) {
        const int r = runs.Find(First(p));
        return near(p, low[size_t(r)]) || near(p, high[size_t(r)]);
    };
    // Groups: two runs across each other's axes that alone end at a node (a corner); where more
    // runs end together the node ties none of them.
    Sets groups(size_t(n) + 2);
    std::vector<int> ending;
    for (int p = 1; p <= n; ++p) {
        if (axis[size_t(p)] < 0 || !runEnd(p)) continue;
        ending.clear();
        nodes.ForEachNear(t.x[p], t.y[p], [&](int q) {
            if (axis[size_t(q)] < 0 || !near(p, q) || !runEnd(q)) return;
            const int r = runs.Find(First(q));
            if (std::find(ending.begin(), ending.end(), r) == ending.end()) ending.push_back(r);
        });
        if (ending.size() == 2 && axis[size_t(ending[0])] != axis[size_t(ending[1])])
            groups.Unite(ending[0], ending[1]);
    }
    // Squaring sets a run's cross-axis coordinate to the mean of its ends'.
    std::vector<uint8_t> refused(size_t(n) + 2, 0);
    for (int p = 1; p < n; p += 2) {
        if (axis[size_t(p)] < 0 || runs.Find(p) != p) continue;
        const double* across = axis[size_t(p)] == 0 ? t.y : t.x;
        const double move = std::fabs(across[low[size_t(p)]] - across[high[size_t(p)]]) / 2.0;
        if (move > deviation) refused[size_t(groups.Find(p))] = 1;
    }
    for (int p = 1; p < n; p += 2)
        if (axis[size_t(p)] >= 0 && refused[size_t(groups.Find(runs.Find(p)))])
            kept[size_t(p)] = kept[size_t(p + 1)] = 1;
    return kept;
}
