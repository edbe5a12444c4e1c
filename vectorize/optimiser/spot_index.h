// The points lying on one spot, found in the sorted order the way a walk of its window finds them:
// outwards from a position while the rows can still hold the spot, at most a fixed number of
// positions each way. The walk reads hundreds of positions per spot in a dense batch; the index
// gives the same positions from the pixel cells and the rows' extremes instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class SpotIndex {
  public:
    // Positions 1..count of the sorted order: the point at each (0 for none, which never ends a
    // walk and is never found) and its coordinates. A walk goes at most `window` positions each
    // way while the positions' rows lie within `rowReach` of the spot's (|y - spot| <= rowReach);
    // a point is on the spot when it lies strictly within `within` of it in x and in y.
    SpotIndex(std::vector<int> point, std::vector<double> x, std::vector<double> y, int count, int window,
              double rowReach, double within);

    // The positions on the spot (x, y) that a walk from position k meets, ascending. *shared (when
    // asked) tells whether a walk from each of them, for its own point's place, meets the same
    // positions: they all lie exactly at (x, y), k among them, within one window, and no point on
    // the spot was left out for the window or the rows (so that none is met from one and not
    // another). Without the cells, false.
    void Find(int k, double x, double y, std::vector<int>* out, bool* shared = nullptr) const;

    // Takes the coordinates x and y (of every position, as the constructor would) where only the
    // positions `moved` differ from those held, so that Find answers as an index built over them
    // would: each moved position leaves its cell for its new one, and the row extremes are built
    // again where the rows do not rise. False, and nothing changed, where the cells would not hold
    // the new places: the index has to be built anew. The coordinates held before go to x and y.
    bool Move(const std::vector<int>& moved, std::vector<double>* x, std::vector<double>* y);

    // The walk itself, position by position: what Find gives.
    void Walk(int k, double x, double y, std::vector<int>* out) const;

    // The positions' points and coordinates, as given.
    [[nodiscard]] const std::vector<int>& Points() const { return point_; }
    [[nodiscard]] const std::vector<double>& Xs() const { return x_; }
    [[nodiscard]] const std::vector<double>& Ys() const { return y_; }

    // Whether the order's rounded rows never fall, so that Find needs no row extremes.
    [[nodiscard]] bool RowsRise() const { return rowsRise_; }

  private:
    [[nodiscard]] bool RowMayHold(int i, double y) const;
    void BuildRowExtremes();
    // Whether every position of [a, b] may hold a spot at row y (true for an empty range).
    [[nodiscard]] bool RangeMayHold(int a, int b, double y) const;
    [[nodiscard]] static int64_t CellKey(int64_t cx, int64_t cy);
    // The slot of cell `key` in the cell table: its own, or the empty one where it would go.
    [[nodiscard]] size_t Slot(int64_t key) const;

    std::vector<int> point_;
    std::vector<double> x_, y_;
    int count_ = 0;
    int window_ = 0;
    double rowReach_ = 0.0;
    double within_ = 0.0;
    bool indexed_ = false;  // the cells and the row extremes hold (finite, bounded coordinates)
    bool rowsRise_ = false; // the positions' rounded rows never fall (and the reach allows for it)
    // Row extremes of ranges of 2^level positions from each position (points only).
    std::vector<std::vector<double>> lowest_, highest_;
    // The cells: an open-addressed table of keys, each with its run of positions (ascending) in
    // cellPositions_ from cellFirst_ up to cellEnd_.
    std::vector<int64_t> cellKey_;
    std::vector<int> cellFirst_, cellEnd_; // -1 first: an unused slot
    std::vector<int> cellPositions_;
    size_t cellMask_ = 0;
    size_t cellsUsed_ = 0; // the slots taken
};
