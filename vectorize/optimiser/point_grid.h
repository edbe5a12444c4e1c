// A grid of segment-table points by the two-pixel cell they lie in, so that the passes find the ends
// meeting a point without walking a window of the sorted order point by point.
#pragma once

#include "vectorize/optimiser/state.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class PointGrid {
  public:
    // Holds the table's points 1..count at their current places.
    explicit PointGrid(int count);
    ~PointGrid();
    PointGrid(const PointGrid&) = delete;
    PointGrid& operator=(const PointGrid&) = delete;

    // Moves point p of the table to (x, y), keeping the grid in step.
    void Move(int p, double x, double y);

    // The points lying within `within` (at most one pixel) of (x, y) in x and in y, ascending.
    [[nodiscard]] std::vector<int> Near(double x, double y, double within) const;
    // The same into `out`, whose room is kept from call to call.
    void Near(double x, double y, double within, std::vector<int>* out) const;
    // The same points in no particular order, for callers that order them by something else.
    void NearAnyOrder(double x, double y, double within, std::vector<int>* out) const;
    // visit(p) for each point NearAnyOrder gives, in its order, for callers that test them further
    // before keeping them.
    template <typename Visit> void ForEachNear(double x, double y, double within, Visit visit) const;
    // visit(p) for every point of the cells a look-up within `within` (at most 64) of (x, y) reads:
    // those ForEachNear gives and the others of those cells, for callers whose own tests leave out
    // the points farther off anyway. Nothing for a place or reach that is not finite.
    template <typename Visit> void ForEachInCells(double x, double y, double within, Visit visit) const;

    // Cells in an open-addressed table of at least a slot per point, grown to stay at most half
    // full, each the head of a list of its points through next; a cell once made stays (emptied)
    // until the grid goes. A slot is in use when its stamp is the grid's, so a grid takes over the
    // tables of one gone before without clearing them (the passes make hundreds of grids a run).
    // The tables keep the places each point was filed at, so that a grid over the same points
    // files again only those that moved since (most passes move few).
    // A slot's key, head and stamp lie together: a probe reads one cache line, not three.
    struct Cell {
        long long key = 0;
        int head = 0; // 0 an empty cell, else its first point
        uint32_t stamp = 0;
    };
    // Room for the cells from the start of a cache line, so that a block's four slots share one.
    template <typename T> struct LineAligned {
        using value_type = T;
        LineAligned() = default;
        template <typename U> LineAligned(const LineAligned<U>&) {}
        T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
        void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
        bool operator==(const LineAligned&) const = default;
    };
    struct Tables {
        std::vector<Cell, LineAligned<Cell>> cell;
        std::vector<int> next;
        std::vector<int> prev; // the point before in the cell's list, 0 for its first
        std::vector<long long> keyOf;
        std::vector<uint64_t> filedX, filedY; // the places (as bits) the points were filed at
        uint32_t stamp = 0;
        int count = -1;       // the points filed, -1 when the tables hold no grid to take over
        size_t cells[4] = {}; // slots in use at each place of the lines (see Hash)
        uint64_t used = 0;    // when a grid last had them
    };

  private:
    static long long Key(double x, double y);
    // Key for a place with a coordinate that is not a number, out of the way of the usual one.
    [[gnu::noinline, gnu::cold]] static long long KeyOfUnordered(double x, double y);
    // The cells of two coordinates as CellOf makes them (clamped, moved and halved, the whole part
    // toward zero, below 2^31 after the halving, less one below a negative fraction), two at once.
    static void CellsOf(double a, double b, long long* cellA, long long* cellB) {
#if defined(__SSE2__)
        const __m128d v = _mm_set_pd(b, a);
        const __m128d c = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-1e9)), _mm_set1_pd(1e9));
        const __m128d h = _mm_mul_pd(_mm_add_pd(c, _mm_set1_pd(0.5)), _mm_set1_pd(0.5));
        const __m128i whole = _mm_cvttpd_epi32(h);
        const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(whole), h));
        const __m128i cell = _mm_add_epi32(whole, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
        *cellA = _mm_cvtsi128_si32(cell);
        *cellB = _mm_cvtsi128_si32(_mm_srli_si128(cell, 4));
#else
        *cellA = CellOf(a);
        *cellB = CellOf(b);
#endif
    }
    // The cell of a coordinate: two pixels wide, its edges half a pixel off the whole pixels.
    static long long CellOf(double v);
    // Where the probes for the cell `key` start (before the mask).
    [[nodiscard]] static size_t Hash(long long key) {
        // The four cells of a block two cells a side (the lowest bits of the column, key bit 32,
        // and of the row, bit 0, cleared) start in the four slots of one cache line, each at its
        // own place in it, and probe on line by line at that place: a look-up within a pixel reads
        // two cells a side, in one block half the time each way, so it reads 2.25 lines on
        // average, not four, while each place of the lines is a table of its own whose cells are
        // spread (one of each block).
        uint64_t h = uint64_t(key);
        const uint64_t place = PlaceOf(key);
        h &= ~((1ull << 32) | 1ull);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return size_t(h << 2 | place);
    }
    // The place of the cell `key` in the lines (see Hash).
    [[nodiscard]] static size_t PlaceOf(long long key) {
        return size_t((uint64_t(key) >> 31 & 2) | (uint64_t(key) & 1));
    }
    // The slot of the cell `key`: its own, or the unused one where it would go.
    [[nodiscard]] size_t Slot(long long key) const {
        const Cell* const cell = t_->cell.data();
        const uint32_t stamp = t_->stamp;
        for (size_t slot = Hash(key) & mask_;; slot = (slot + 4) & mask_)
            if (cell[slot].stamp != stamp || cell[slot].key == key) return slot;
    }
    // The same slot, each probe's two ends tested at once (see EndsProbe), for look-ups that meet
    // missing cells about as often as cells.
    [[nodiscard]] size_t SlotInOneTest(long long key) const {
        const Cell* const cell = t_->cell.data();
        const uint32_t stamp = t_->stamp;
        for (size_t slot = Hash(key) & mask_;; slot = (slot + 4) & mask_)
            if (EndsProbe(cell[slot], key, stamp)) return slot;
    }
    // Whether a probe for `key` stops at cell c: c unused or c the cell sought. One test of both:
    // whether the cell sought is there or not is as good as random to the processor (a slot held by
    // another cell is not), and the two tests taken apart are two jumps.
    static bool EndsProbe(const Cell& c, long long key, uint32_t stamp) {
#if defined(__SSE2__)
        static_assert(sizeof(Cell) == 16 && offsetof(Cell, key) == 0 && offsetof(Cell, stamp) == 12);
        // The words of the cell against the key's and the stamp: bits 0 and 1 the key's halves,
        // bit 3 the stamp; the probe stops when bit 3 is clear or bits 0 and 1 are set.
        const __m128i sought =
            _mm_set_epi32(int(stamp), 0, int(uint64_t(key) >> 32), int(uint32_t(uint64_t(key))));
        const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c));
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(held, sought)));
        return ((0x88FF >> same) & 1) != 0;
#else
        return c.stamp != stamp || c.key == key;
#endif
    }
    // The first point of the cell `key`, 0 when it has none.
    [[nodiscard]] int HeadOf(long long key) const {
        const Cell& c = t_->cell[SlotInOneTest(key)];
        return c.head & -int(c.stamp == t_->stamp);
    }
    [[nodiscard]] bool Used(size_t slot) const {
        return t_->cell[slot].stamp == t_->stamp;
    }
    void Link(int p, long long key);
    // Makes the unused slot `slot` the cell `key` (growing the table first when half full) and
    // gives its slot; out of the way of the links into cells already made.
    [[gnu::noinline]] size_t NewCell(long long key, size_t slot);
    void Unlink(int p);

    // Filing the points in tables taken over, filed with the axes exchanged when `across`: only
    // those moved since.
    void TakeOver(bool across);
    // Filing every point afresh in tables of at least `slots` slots.
    void FileEvery(size_t slots);
    void File(int p, double x, double y);
    // Points p and q, each now at the place the other was filed at, take each other's places in
    // the cells' lists.
    void ExchangeFiled(int p, int q);
    // The key of the cell (gx, gy) of the points' axes in the tables' own.
    [[nodiscard]] long long CellKey(long long gx, long long gy) const {
        const long long a = across_ ? gy : gx, b = across_ ? gx : gy;
        return (a << 32) ^ (b & 0xFFFFFFFFll);
    }

    std::unique_ptr<Tables> t_;
    int count_ = 0;
    size_t mask_ = 0;
    // The tables were filed with the axes exchanged (the passes take turns on the two planes): their
    // first coordinate is the points' y.
    bool across_ = false;
};

template <typename Visit> void PointGrid::ForEachNear(double x, double y, double within, Visit visit) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !(within >= 0.0)) return;
    const auto near = [&](int p) {
        return std::fabs(SegmentTable.x[p] - x) <= within && std::fabs(SegmentTable.y[p] - y) <= within;
    };
    if (within > 64.0) {
        // Far more cells than points: every point is looked at once instead.
        for (int p = 1; p <= count_; ++p)
            if (near(p)) visit(p);
        return;
    }
    // The cells as Key makes them: far coordinates share the edge cells, each looked at once.
    const Tables& t = *t_;
    long long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    CellsOf(x - within, x + within, &x0, &x1);
    CellsOf(y - within, y + within, &y0, &y1);
    for (long long gx = x0; gx <= x1; ++gx)
        for (long long gy = y0; gy <= y1; ++gy) {
            const size_t slot = Slot(CellKey(gx, gy));
            if (!Used(slot)) continue;
            for (int p = t.cell[slot].head; p > 0; p = t.next[size_t(p)])
                if (near(p)) visit(p);
        }
}

template <typename Visit>
void PointGrid::ForEachInCells(double x, double y, double within, Visit visit) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !(within >= 0.0 && within <= 64.0)) return;
    long long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    CellsOf(x - within, x + within, &x0, &x1);
    CellsOf(y - within, y + within, &y0, &y1);
    const int* const next = t_->next.data();
    if (x1 - x0 <= 1 && y1 - y0 <= 1) {
        // Within a cell's width the look-up reads two cells a side at most: their heads are taken
        // at once (a repeated column or row as an empty cell) and their lists walked one by one.
        const auto key = [this](long long gx, long long gy) { return CellKey(gx, gy); };
        const int wide = -int(x1 != x0), tall = -int(y1 != y0);
        const int h00 = HeadOf(key(x0, y0)), h01 = HeadOf(key(x0, y1)) & tall;
        const int h10 = HeadOf(key(x1, y0)) & wide, h11 = HeadOf(key(x1, y1)) & wide & tall;
        for (int p = h00; p > 0; p = next[p])
            visit(p);
        for (int p = h01; p > 0; p = next[p])
            visit(p);
        for (int p = h10; p > 0; p = next[p])
            visit(p);
        for (int p = h11; p > 0; p = next[p])
            visit(p);
        return;
    }
    for (long long gx = x0; gx <= x1; ++gx)
        for (long long gy = y0; gy <= y1; ++gy)
            for (int p = HeadOf(CellKey(gx, gy)); p > 0; p = next[p])
                visit(p);
}
