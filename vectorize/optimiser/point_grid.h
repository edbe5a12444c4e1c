// A grid of segment-table points by the pixel they lie in, so that the passes find the ends
// meeting a point without walking a window of the sorted order point by point.
#pragma once

#include <unordered_map>
#include <vector>

class PointGrid {
  public:
    // Holds the table's points 1..count at their current places.
    explicit PointGrid(int count);

    // Moves point p of the table to (x, y), keeping the grid in step.
    void Move(int p, double x, double y);

    // The points lying within `within` (at most one pixel) of (x, y) in x and in y, ascending.
    [[nodiscard]] std::vector<int> Near(double x, double y, double within) const;

  private:
    static long long Key(double x, double y);

    std::unordered_map<long long, std::vector<int>> cells_;
    std::vector<long long> keyOf_;
};
