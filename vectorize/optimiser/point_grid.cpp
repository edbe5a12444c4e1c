// The grid of segment-table points by pixel.
#include "vectorize/optimiser/point_grid.h"

#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>

PointGrid::PointGrid(int count) {
    count = std::clamp(count, 0, SegmentTableCapacity);
    // Every point may open a cell of its own and each Move one more; a load of at most a half
    // keeps the probes short.
    size_t slots = 64;
    while (slots < size_t(count) * 2)
        slots *= 2;
    mask_ = slots - 1;
    cellKey_.assign(slots, 0);
    cellHead_.assign(slots, -1);
    next_.assign(size_t(count) + 1, 0);
    keyOf_.assign(size_t(count) + 1, 0);
    for (int p = 1; p <= count; ++p)
        Link(p, Key(SegmentTable.x[p], SegmentTable.y[p]));
}

long long PointGrid::Key(double x, double y) {
    // Far or undefined coordinates share the edge cells rather than overflow the key.
    auto cell = [](double v) {
        if (!(v == v)) return 0ll;
        return static_cast<long long>(std::floor(std::clamp(v, -1e9, 1e9)));
    };
    return (cell(x) << 32) ^ (cell(y) & 0xFFFFFFFFll);
}

size_t PointGrid::Slot(long long key) const {
    uint64_t h = uint64_t(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    for (size_t slot = size_t(h) & mask_;; slot = (slot + 1) & mask_)
        if (cellHead_[slot] < 0 || cellKey_[slot] == key) return slot;
}

void PointGrid::Link(int p, long long key) {
    size_t slot = Slot(key);
    if (cellHead_[slot] < 0) {
        // A table half full (more moves than points) grows before it takes a new cell.
        if (2 * (cells_ + 1) > cellHead_.size()) {
            const std::vector<int> oldHead = cellHead_;
            const std::vector<long long> oldKey = cellKey_;
            mask_ = cellHead_.size() * 2 - 1;
            cellKey_.assign(mask_ + 1, 0);
            cellHead_.assign(mask_ + 1, -1);
            for (size_t s = 0; s < oldHead.size(); ++s) {
                if (oldHead[s] < 0) continue;
                const size_t to = Slot(oldKey[s]);
                cellKey_[to] = oldKey[s];
                cellHead_[to] = oldHead[s];
            }
            slot = Slot(key);
        }
        ++cells_;
        cellKey_[slot] = key;
        cellHead_[slot] = 0;
    }
    keyOf_[size_t(p)] = key;
    next_[size_t(p)] = cellHead_[slot];
    cellHead_[slot] = p;
}

void PointGrid::Unlink(int p) {
    int* link = &cellHead_[Slot(keyOf_[size_t(p)])];
    while (*link > 0 && *link != p)
        link = &next_[size_t(*link)];
    if (*link == p) *link = next_[size_t(p)];
    next_[size_t(p)] = 0;
}

void PointGrid::Move(int p, double x, double y) {
    SegmentTable.x[p] = x;
    SegmentTable.y[p] = y;
    if (p < 1 || size_t(p) >= keyOf_.size()) return;
    const long long key = Key(x, y);
    if (key == keyOf_[size_t(p)]) return;
    Unlink(p);
    Link(p, key);
}

std::vector<int> PointGrid::Near(double x, double y, double within) const {
    std::vector<int> out;
    Near(x, y, within, &out);
    return out;
}

void PointGrid::Near(double x, double y, double within, std::vector<int>* out) const {
    out->clear();
    if (!std::isfinite(x) || !std::isfinite(y) || !(within >= 0.0)) return;
    const auto near = [&](int p) {
        return std::fabs(SegmentTable.x[p] - x) <= within && std::fabs(SegmentTable.y[p] - y) <= within;
    };
    if (within > 64.0) {
        // Far more cells than points: every point is looked at once instead.
        for (int p = 1; p < int(next_.size()); ++p)
            if (near(p)) out->push_back(p);
        return;
    }
    // The cells as Key makes them: far coordinates share the edge cells, each looked at once.
    const auto cell = [](double v) { return static_cast<long long>(std::floor(std::clamp(v, -1e9, 1e9))); };
    const long long x0 = cell(x - within), x1 = cell(x + within);
    const long long y0 = cell(y - within), y1 = cell(y + within);
    for (long long gx = x0; gx <= x1; ++gx)
        for (long long gy = y0; gy <= y1; ++gy)
            for (int p = cellHead_[Slot((gx << 32) ^ (gy & 0xFFFFFFFFll))]; p > 0; p = next_[size_t(p)])
                if (near(p)) out->push_back(p);
    // A handful of distinct points: an insertion sort orders them as any sort would.
    if (out->size() <= 16) {
        int* v = out->data();
        for (size_t i = 1; i < out->size(); ++i)
            for (size_t j = i; j > 0 && v[j] < v[j - 1]; --j)
                std::swap(v[j], v[j - 1]);
    } else {
        std::sort(out->begin(), out->end());
    }
}
