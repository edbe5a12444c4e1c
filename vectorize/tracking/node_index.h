// The tracker's index of its nodes by position, for the nearby-node test of every step: nodes by
// 4 x 4 cells of pixels, so a look-up reads the one to four cells round a pixel. The cells live in
// an open-addressed table of a power-of-two size, the nodes of a cell in a chain.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

class PathNodeIndex {
  public:
    // Forgets every node; the table keeps its size for the next run.
    void Clear() {
        entries_.clear();
        for (Slot& s : slots_)
            s = Slot{};
        used_ = 0;
    }
    // Node k at (x, y). A pixel may hold several nodes.
    void Add(int x, int y, int k) {
        if (2 * (used_ + 1) > slots_.size()) Grow();
        Slot& slot = Place(CellKey(x >> kCellShift, y >> kCellShift));
        if (slot.head < 0) ++used_;
        entries_.push_back({x, y, k, slot.head});
        slot.head = int(entries_.size()) - 1;
    }
    // The indices k, after < k <= count, of the nodes added within one pixel of (x, y) in x and
    // in y, in increasing order (a node added twice, twice).
    void Near(int x, int y, int after, int count, std::vector<int>* out) const {
        out->clear();
        if (used_ == 0) return;
        for (int cy = (y - 1) >> kCellShift; cy <= (y + 1) >> kCellShift; ++cy)
            for (int cx = (x - 1) >> kCellShift; cx <= (x + 1) >> kCellShift; ++cx)
                for (int e = Head(CellKey(cx, cy)); e >= 0; e = entries_[size_t(e)].next) {
                    const Entry& n = entries_[size_t(e)];
                    if (n.k > after && n.k <= count && std::abs(n.x - x) <= 1 && std::abs(n.y - y) <= 1)
                        out->push_back(n.k);
                }
        // A handful at most: each held while the larger ones move up.
        for (size_t i = 1; i < out->size(); ++i) {
            const int k = (*out)[i];
            size_t j = i;
            for (; j > 0 && (*out)[j - 1] > k; --j)
                (*out)[j] = (*out)[j - 1];
            (*out)[j] = k;
        }
    }

    // A key of one pixel (or cell): x in the high half, y in the low.
    static uint64_t PixelKey(int x, int y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }

  private:
    static constexpr int kCellShift = 2;
    struct Entry {
        int x, y, k;
        int next; // the entry added before it to the same cell, -1 none
    };
    struct Slot {
        uint64_t key = 0;
        int head = -1; // the cell's last added entry; -1 an empty slot
    };
    static uint64_t CellKey(int cx, int cy) { return PixelKey(cx, cy); }
    size_t Start(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_)); }
    int Head(uint64_t key) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Start(key);; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.head < 0) return -1;
            if (s.key == key) return s.head;
        }
    }
    // The slot of the cell, or the empty slot where it goes (the caller fills its head).
    Slot& Place(uint64_t key) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Start(key);; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.head < 0) {
                s.key = key;
                return s;
            }
            if (s.key == key) return s;
        }
    }
    // Doubles the table (at most half of it is in use, so a probe ends soon).
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        bits_ = old.empty() ? 10 : bits_ + 1;
        slots_.assign(size_t(1) << bits_, Slot{});
        for (const Slot& s : old)
            if (s.head >= 0) Place(s.key).head = s.head;
    }

    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
    size_t used_ = 0; // cells held
    int bits_ = 0;
};
