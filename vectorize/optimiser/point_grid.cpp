// The grid of segment-table points by pixel.
#include "vectorize/optimiser/point_grid.h"

#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>

PointGrid::PointGrid(int count) {
    count = std::clamp(count, 0, SegmentTableCapacity);
    keyOf_.assign(size_t(count) + 1, 0);
    cells_.reserve(size_t(count));
    for (int p = 1; p <= count; ++p) {
        keyOf_[size_t(p)] = Key(SegmentTable.x[p], SegmentTable.y[p]);
        cells_[keyOf_[size_t(p)]].push_back(p);
    }
}

long long PointGrid::Key(double x, double y) {
    // Far or undefined coordinates share the edge cells rather than overflow the key.
    auto cell = [](double v) {
        if (!(v == v)) return 0ll;
        return static_cast<long long>(std::floor(std::clamp(v, -1e9, 1e9)));
    };
    return (cell(x) << 32) ^ (cell(y) & 0xFFFFFFFFll);
}

void PointGrid::Move(int p, double x, double y) {
    SegmentTable.x[p] = x;
    SegmentTable.y[p] = y;
    if (p < 1 || size_t(p) >= keyOf_.size()) return;
    const long long key = Key(x, y);
    if (key == keyOf_[size_t(p)]) return;
    std::vector<int>& from = cells_[keyOf_[size_t(p)]];
    const auto it = std::find(from.begin(), from.end(), p);
    if (it != from.end()) {
        *it = from.back();
        from.pop_back();
    }
    keyOf_[size_t(p)] = key;
    cells_[key].push_back(p);
}

std::vector<int> PointGrid::Near(double x, double y, double within) const {
    std::vector<int> out;
    if (!std::isfinite(x) || !std::isfinite(y)) return out;
    const double cx[] = {std::floor(x - within), std::floor(x + within)};
    const double cy[] = {std::floor(y - within), std::floor(y + within)};
    for (double gx = cx[0]; gx <= cx[1]; ++gx)
        for (double gy = cy[0]; gy <= cy[1]; ++gy) {
            const auto it = cells_.find(Key(gx, gy));
            if (it == cells_.end()) continue;
            for (int p : it->second)
                if (std::fabs(SegmentTable.x[p] - x) <= within && std::fabs(SegmentTable.y[p] - y) <= within)
                    out.push_back(p);
        }
    std::sort(out.begin(), out.end());
    return out;
}
