// A grid of segment-table points by the pixel they lie in, so that the passes find the ends
// meeting a point without walking a window of the sorted order point by point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PointGrid {
  public:
    // Holds the table's points 1..count at their current places.
    explicit PointGrid(int count);

    // Moves point p of the table to (x, y), keeping the grid in step.
    void Move(int p, double x, double y);

    // The points lying within `within` (at most one pixel) of (x, y) in x and in y, ascending.
    [[nodiscard]] std::vector<int> Near(double x, double y, double within) const;
    // The same into `out`, whose room is kept from call to call.
    void Near(double x, double y, double within, std::vector<int>* out) const;

  private:
    static long long Key(double x, double y);
    // The slot of the cell `key`: its own, or the empty one where it would go.
    [[nodiscard]] size_t Slot(long long key) const;
    void Link(int p, long long key);
    void Unlink(int p);

    // Cells in an open-addressed table sized at least twice the points, each the head of a list
    // of its points through next_; a cell once made stays (emptied) until the grid goes.
    std::vector<long long> cellKey_;
    std::vector<int> cellHead_; // -1 an unused slot, 0 an empty cell, else its first point
    std::vector<int> next_;
    std::vector<long long> keyOf_;
    size_t mask_ = 0;
    size_t cells_ = 0; // slots in use
};
