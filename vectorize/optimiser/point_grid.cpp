// The grid of segment-table points by pixel.
#include "vectorize/optimiser/point_grid.h"

#include "vectorize/optimiser/sorted_positions.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The tables of the grids gone, for the next ones (per thread, as the grids are), the least
// recently used given up beyond kSpareTables.
struct Spare {
    std::vector<std::unique_ptr<PointGrid::Tables>> tables;
    uint64_t clock = 0;
};
Spare& SpareTables() {
    thread_local Spare spare;
    return spare;
}
constexpr size_t kSpareTables = 4;
// The first points compared to choose the tables to take over.
constexpr int kSample = 16;
// Points whose places a grid taking over tables compares at once.
constexpr int kBlock = 32;

uint64_t Bits(double v) {
    return std::bit_cast<uint64_t>(v);
}

} // namespace

namespace {

// The spare table most of whose first points lie where it filed them, of those filed for a grid
// over `count` points and at most four times `slots`, with the axes as filed or exchanged; -1
// when there is none.
struct SpareChoice {
    int table = -1;
    int matches = -1; // of the first points, those in place
    bool across = false;
};
SpareChoice BestSpare(const Spare& spare, int count, size_t slots) {
    const int sample = std::min(count, kSample);
    // A point of the sample counts as in place also where its segment's other end was filed: the
    // preparations exchange the ends of segments by the plane's order, and the take-over exchanges
    // them back in the lists. Tables filed with the axes exchanged are compared so too, and of
    // tables as good the latest is taken (it holds the latest moves).
    SpareChoice best;
    uint64_t bestUsed = 0;
    for (size_t i = 0; i < spare.tables.size(); ++i) {
        const PointGrid::Tables& t = *spare.tables[i];
        if (t.count != count || t.cell.size() > 4 * slots) continue;
        for (int way = 0; way < 2; ++way) {
            const double* const a = way == 0 ? SegmentTable.x : SegmentTable.y;
            const double* const b = way == 0 ? SegmentTable.y : SegmentTable.x;
            int matches = 0;
            for (int p = 1; p <= sample; ++p) {
                const size_t other = size_t(((p - 1) ^ 1) + 1);
                const bool own = Bits(a[p]) == t.filedX[size_t(p)] && Bits(b[p]) == t.filedY[size_t(p)];
                const bool others =
                    int(other) <= count && Bits(a[p]) == t.filedX[other] && Bits(b[p]) == t.filedY[other];
                matches += own || others;
            }
            if (matches > best.matches || (matches == best.matches && t.used > bestUsed)) {
                best = {int(i), matches, way == 1};
                bestUsed = t.used;
            }
        }
    }
    return best;
}

} // namespace

PointGrid::PointGrid(int count) {
    count = std::clamp(count, 0, SegmentTableCapacity);
    count_ = count;
    // A slot per point to begin with: the ends of a batch meet at nodes, several to a two-pixel
    // cell, so the cells are far fewer than the points, and a table grows once half full (a load
    // of at most a half keeps the probes short). The smaller table keeps more of itself in the
    // cache. Tables taken over may be larger (up to four times), which only shortens the probes.
    size_t slots = 64;
    while (slots < size_t(count))
        slots *= 2;
    Spare& spare = SpareTables();
    // The spare tables of a grid over as many points, most of the first of them filed where they
    // are now, are taken over; else the least recent spare ones are filled afresh.
    const SpareChoice best = BestSpare(spare, count, slots);
    // The first points are no fair sample of the rest: on the A1 sheet, tables whose first sixteen
    // matched five to seven held 45-80% of all the points where they were filed. Filing the moved
    // ones (none of which costs a link while it stays in its cell) costs less than filing every
    // point afresh, so a quarter of the sample in place is enough.
    const bool takeOver = best.table >= 0 && 4 * best.matches >= std::min(count, kSample);
    // Until as many tables as are kept are about, new ones are made, so that the tables of the
    // passes' usual plane and end orders stay to be taken over.
    int choice = takeOver ? best.table : -1;
    if (!takeOver && spare.tables.size() >= kSpareTables) {
        choice = 0;
        for (size_t i = 1; i < spare.tables.size(); ++i)
            if (spare.tables[i]->used < spare.tables[size_t(choice)]->used) choice = int(i);
    }
    if (choice >= 0) {
        t_ = std::move(spare.tables[size_t(choice)]);
        spare.tables.erase(spare.tables.begin() + choice);
    } else {
        t_ = std::make_unique<Tables>();
    }
    t_->used = ++spare.clock;
    t_->count = -1; // the grid's own while it lasts
    if (takeOver)
        TakeOver(best.across);
    else
        FileEvery(slots);
}

void PointGrid::TakeOver(bool across) {
    Tables& t = *t_;
    const int count = count_;
    mask_ = t.cell.size() - 1;
    across_ = across;
    const double* const a = across ? SegmentTable.y : SegmentTable.x;
    const double* const b = across ? SegmentTable.x : SegmentTable.y;
    const auto filedAt = [&](int p, int at) {
        return Bits(a[p]) == t.filedX[size_t(at)] && Bits(b[p]) == t.filedY[size_t(at)];
    };
    // Most points lie where they were filed: runs of them are passed over by comparing their bits
    // a block at a time (the library's compare reads them many bytes at once). The blocks start at
    // a segment's first point, so a segment's two ends lie in one block.
    const auto fileMoved = [&](int from, int to) {
        for (int p = from; p <= to; ++p) {
            if (filedAt(p, p)) continue;
            if ((p & 1) == 1 && p < to && filedAt(p, p + 1) && filedAt(p + 1, p)) {
                ExchangeFiled(p, p + 1);
                ++p;
                continue;
            }
            File(p, SegmentTable.x[p], SegmentTable.y[p]);
        }
    };
    int p = 1;
    for (; p + kBlock - 1 <= count; p += kBlock)
        if (std::memcmp(&a[p], &t.filedX[size_t(p)], kBlock * sizeof(double)) != 0 ||
            std::memcmp(&b[p], &t.filedY[size_t(p)], kBlock * sizeof(double)) != 0)
            fileMoved(p, p + kBlock - 1);
    fileMoved(p, count);
}

void PointGrid::FileEvery(size_t slots) {
    Tables& t = *t_;
    const int count = count_;
    if (t.cell.size() < slots || t.cell.size() > 4 * slots) {
        t.cell.assign(slots, Cell{});
    }
    mask_ = t.cell.size() - 1;
    if (++t.stamp == 0) { // once in 2^32 fillings every slot is cleared
        for (Cell& c : t.cell)
            c.stamp = 0;
        t.stamp = 1;
    }
    std::fill(std::begin(t.cells), std::end(t.cells), 0);
    if (t.next.size() < size_t(count) + 1) {
        t.next.resize(size_t(count) + 1);
        t.prev.resize(size_t(count) + 1);
        t.keyOf.resize(size_t(count) + 1);
        t.filedX.resize(size_t(count) + 1);
        t.filedY.resize(size_t(count) + 1);
    }
    // The links below read and write the slots in the cells' scattered order, and tables taken
    // from the spare ones have mostly left the cache since they were last used: the slots are
    // fetched first in their own order (a stream, which the processor reads ahead), not one wait
    // a slot.
    const char* const bytes = reinterpret_cast<const char*>(t.cell.data());
    const size_t size = t.cell.size() * sizeof(Cell);
    for (size_t at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at, 1);
    for (int p = 1; p <= count; ++p) {
        t.filedX[size_t(p)] = Bits(SegmentTable.x[p]);
        t.filedY[size_t(p)] = Bits(SegmentTable.y[p]);
        Link(p, Key(SegmentTable.x[p], SegmentTable.y[p]));
    }
}

PointGrid::~PointGrid() {
    if (!t_) return;
    Spare& spare = SpareTables();
    t_->count = count_;
    spare.tables.push_back(std::move(t_));
    if (spare.tables.size() > kSpareTables) {
        size_t oldest = 0;
        for (size_t i = 1; i < spare.tables.size(); ++i)
            if (spare.tables[i]->used < spare.tables[oldest]->used) oldest = i;
        spare.tables.erase(spare.tables.begin() + long(oldest));
    }
}

namespace {

// std::floor of a number no larger than 1e9 either way, without the library call: the whole part
// toward zero, less one below a negative fraction.
long long FloorOf(double v) {
    const auto whole = static_cast<long long>(v);
    return double(whole) > v ? whole - 1 : whole;
}

} // namespace

// Cells two pixels wide, their edges half a pixel off the whole pixels: most ends lie on whole
// pixels, so a look-up within a tenth of a pixel stays in one cell and one within a pixel spans two
// a side (instead of two and three with cells on the whole pixels), fewer scattered probes of the
// table. Far coordinates share the edge cells rather than overflow the key.
long long PointGrid::CellOf(double v) {
    return FloorOf((std::clamp(v, -1e9, 1e9) + 0.5) * 0.5);
}

long long PointGrid::Key(double x, double y) {
    if (x == x && y == y) [[likely]] {
        long long cx = 0, cy = 0;
        CellsOf(x, y, &cx, &cy);
        return (cx << 32) ^ (cy & 0xFFFFFFFFll);
    }
    return KeyOfUnordered(x, y);
}

long long PointGrid::KeyOfUnordered(double x, double y) {
    auto cell = [](double v) {
        if (!(v == v)) return 0ll;
        return CellOf(v);
    };
    return (cell(x) << 32) ^ (cell(y) & 0xFFFFFFFFll);
}

void PointGrid::Link(int p, long long key) {
    Tables& t = *t_;
    size_t slot = Slot(key);
    if (!Used(slot)) [[unlikely]]
        slot = NewCell(key, slot);
    const int head = t.cell[slot].head;
    t.keyOf[size_t(p)] = key;
    t.next[size_t(p)] = head;
    t.prev[size_t(p)] = 0;
    t.prev[size_t(head)] = p; // the room of point 0 takes it when the cell was empty
    t.cell[slot].head = p;
}

size_t PointGrid::NewCell(long long key, size_t slot) {
    Tables& t = *t_;
    // A table half full (more moves than points) grows before it takes a new cell; laid out by
    // blocks, each place of the lines is a table of its own, a quarter of the slots.
    size_t& cells = t.cells[PlaceOf(key)];
    if (2 * (cells + 1) > t.cell.size() / 4) {
        const auto old = std::move(t.cell);
        mask_ = old.size() * 2 - 1;
        t.cell.assign(mask_ + 1, Cell{});
        for (const Cell& c : old) {
            if (c.stamp != t.stamp) continue;
            t.cell[Slot(c.key)] = c;
        }
        slot = Slot(key);
    }
    ++cells;
    t.cell[slot] = Cell{key, 0, t.stamp};
    return slot;
}

void PointGrid::Unlink(int p) {
    Tables& t = *t_;
    const int after = t.next[size_t(p)];
    if (const int before = t.prev[size_t(p)]; before > 0) {
        // The point before p in its cell's list is known: no walk down the list (a chain of
        // scattered reads, each waiting on the one before), and no look-up of the cell.
        t.next[size_t(before)] = after;
    } else {
        t.cell[Slot(t.keyOf[size_t(p)])].head = after;
    }
    t.prev[size_t(after)] = t.prev[size_t(p)];
    t.next[size_t(p)] = 0;
    t.prev[size_t(p)] = 0;
}

void PointGrid::File(int p, double x, double y) {
    Tables& t = *t_;
    const double a = across_ ? y : x, b = across_ ? x : y;
    t.filedX[size_t(p)] = Bits(a);
    t.filedY[size_t(p)] = Bits(b);
    const long long key = Key(a, b);
    if (key == t.keyOf[size_t(p)]) return;
    Unlink(p);
    Link(p, key);
}

void PointGrid::ExchangeFiled(int p, int q) {
    Tables& t = *t_;
    std::swap(t.filedX[size_t(p)], t.filedX[size_t(q)]);
    std::swap(t.filedY[size_t(p)], t.filedY[size_t(q)]);
    const long long keyP = t.keyOf[size_t(p)], keyQ = t.keyOf[size_t(q)];
    if (keyP == keyQ) return; // one cell holds both either way
    // In two lists, so none of the neighbours is p or q (an end of a list is 0, whose room takes
    // what is written to it).
    const int beforeP = t.prev[size_t(p)], afterP = t.next[size_t(p)];
    const int beforeQ = t.prev[size_t(q)], afterQ = t.next[size_t(q)];
    if (beforeP > 0)
        t.next[size_t(beforeP)] = q;
    else
        t.cell[Slot(keyP)].head = q;
    t.prev[size_t(afterP)] = q;
    if (beforeQ > 0)
        t.next[size_t(beforeQ)] = p;
    else
        t.cell[Slot(keyQ)].head = p;
    t.prev[size_t(afterQ)] = p;
    t.prev[size_t(p)] = beforeQ;
    t.next[size_t(p)] = afterQ;
    t.prev[size_t(q)] = beforeP;
    t.next[size_t(q)] = afterP;
    t.keyOf[size_t(p)] = keyQ;
    t.keyOf[size_t(q)] = keyP;
}

void PointGrid::Move(int p, double x, double y) {
    SegmentTable.x[p] = x;
    SegmentTable.y[p] = y;
    if (p < 1 || p > count_) return;
    File(p, x, y);
}

std::vector<int> PointGrid::Near(double x, double y, double within) const {
    std::vector<int> out;
    Near(x, y, within, &out);
    return out;
}

void PointGrid::Near(double x, double y, double within, std::vector<int>* out) const {
    NearAnyOrder(x, y, within, out);
    SortDistinct(out);
}

void PointGrid::NearAnyOrder(double x, double y, double within, std::vector<int>* out) const {
    out->clear();
    ForEachNear(x, y, within, [out](int p) { out->push_back(p); });
}
