// A grid of segment-table points by the two-pixel cell they lie in, so that the passes find the ends
// meeting a point without walking a window of the sorted order point by point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
    struct Tables {
        std::vector<Cell> cell;
        std::vector<int> next;
        std::vector<long long> keyOf;
        std::vector<uint64_t> filedX, filedY; // the places (as bits) the points were filed at
        uint32_t stamp = 0;
        int count = -1;    // the points filed, -1 when the tables hold no grid to take over
        size_t cells = 0;  // slots in use
        uint64_t used = 0; // when a grid last had them
    };
    // Set, every grid files all its points afresh; for comparing the two.
    static bool FileAfresh;

  private:
    static long long Key(double x, double y);
    // The slot of the cell `key`: its own, or the unused one where it would go.
    [[nodiscard]] size_t Slot(long long key) const;
    [[nodiscard]] bool Used(size_t slot) const { return t_->cell[slot].stamp == t_->stamp; }
    void Link(int p, long long key);
    void Unlink(int p);

    void File(int p, double x, double y);

    std::unique_ptr<Tables> t_;
    int count_ = 0;
    size_t mask_ = 0;
};
