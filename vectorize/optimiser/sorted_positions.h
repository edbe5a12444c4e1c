// The place of every segment-table point in the sorted order, and the warning a pass gives when
// that order is broken: once per batch, however many segments the broken order touches.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// Orders distinct numbers (points or sorted positions a look-up found), most often a handful: up
// to 16 by an insertion sort that holds each while the larger ones before it move up (a grid cell
// lists its points latest first, so they mostly come in falling order; swapping neighbours
// instead is compiled into reads of the pair just written, which wait on the writes), more by the
// library sort. Distinct, they come out as any sort would give them.
inline void SortDistinct(std::vector<int>* numbers) {
    if (numbers->size() > 16) {
        std::sort(numbers->begin(), numbers->end());
        return;
    }
    int* const v = numbers->data();
    for (size_t i = 1; i < numbers->size(); ++i) {
        const int held = v[i];
        size_t k = i;
        for (; k > 0 && v[k - 1] > held; --k)
            v[k] = v[k - 1];
        v[k] = held;
    }
}

// Positions in SortIndexArray[1..count] of the points 1..count, taken once so that a pass finds a
// point's sorted position at once instead of searching the order for it.
class SortedPositions {
  public:
    explicit SortedPositions(int count);

    // The sorted position of point p, or 0 when the order does not hold it.
    [[nodiscard]] int Of(int p) const;
    [[nodiscard]] int Count() const { return count_; }
    // Whether Of(p) is a position for every point p from 1 to count (count 0 or less: none asked);
    // of all the points taken, from the number of them the order held, counted as they were taken.
    [[nodiscard]] bool HoldsEvery(int count) const;

  private:
    int count_ = 0;
    int held_ = 0; // the points given a position
    std::vector<int> position_;
};

// A warning box owned by the main window, shown the first time Show is called and never again for
// the same object; a batch keeps one per pass.
class PassWarning {
  public:
    explicit PassWarning(std::string text) : text_(std::move(text)) {}

    void Show(const char* caption);
    [[nodiscard]] bool Shown() const { return shown_; }

  private:
    std::string text_;
    bool shown_ = false;
};
