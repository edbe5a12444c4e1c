// The spot index over the sorted order.
#include "vectorize/optimiser/spot_index.h"

#include "vectorize/optimiser/sorted_positions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Coordinates beyond this leave the cells to the walk (their cell numbers would not fit).
constexpr double kLargestIndexed = 1.0e9;

bool Indexable(double v) {
    return std::isfinite(v) && std::fabs(v) <= kLargestIndexed;
}

// std::floor of a number no larger than 2e9 either way, without the library call: the whole part
// toward zero, less one below a negative fraction.
int64_t Floor(double v) {
    const auto whole = int64_t(v);
    return double(whole) > v ? whole - 1 : whole;
}

// std::round of such a number (halves away from zero), without the library call: below 2^52 its
// fraction is exact. Only compared, so a -0 coming out as +0 changes nothing.
double Round(double v) {
    const auto whole = int64_t(v);
    const double fraction = v - double(whole);
    return double(fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole);
}

// Cells a pixel wide, their edges half a pixel off the whole pixels: most spots lie on whole pixels,
// so a look-up within a tenth (widened to two tenths for the rounding) stays in one cell a side
// instead of two.
int64_t Cell(double v) {
    return Floor(v + 0.5);
}

} // namespace

SpotIndex::SpotIndex(std::vector<int> point, std::vector<double> x, std::vector<double> y, int count,
                     int window, double rowReach, double within)
    : point_(std::move(point)), x_(std::move(x)), y_(std::move(y)), window_(std::max(window, 0)),
      rowReach_(rowReach), within_(within) {
    count_ = std::clamp(count, 0, int(std::min({point_.size(), x_.size(), y_.size()})) - 1);
    if (count_ < 1 || !(within_ >= 0.0 && within_ < 0.5) || !std::isfinite(rowReach_)) return;
    bool rise = true;
    double row = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= count_; ++i) {
        if (point_[size_t(i)] == 0) continue;
        if (!Indexable(x_[size_t(i)]) || !Indexable(y_[size_t(i)])) return;
        const double r = Round(y_[size_t(i)]);
        if (r < row) rise = false;
        row = r;
    }
    // Rows that never fall keep every point on a spot within reach of a walk from it (see Find)
    // when the reach is wide enough.
    rowsRise_ = rise && rowReach_ >= 1.25 + within_;
    if (!rowsRise_) BuildRowExtremes();
    // The cells: each point's cell found or opened, its positions counted, then laid out in rising
    // order of position.
    size_t slots = 64;
    while (slots < size_t(count_) * 2)
        slots *= 2;
    cellMask_ = slots - 1;
    cellKey_.assign(slots, 0);
    cellFirst_.assign(slots, -1);
    cellEnd_.assign(slots, 0);
    std::vector<int> slotOf(size_t(count_) + 1, -1);
    for (int i = 1; i <= count_; ++i) {
        if (point_[size_t(i)] == 0) continue;
        const int64_t key = CellKey(Cell(x_[size_t(i)]), Cell(y_[size_t(i)]));
        const size_t slot = Slot(key);
        if (cellFirst_[slot] < 0) cellKey_[slot] = key, cellFirst_[slot] = 0, ++cellsUsed_;
        ++cellEnd_[slot];
        slotOf[size_t(i)] = int(slot);
    }
    int start = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
        if (cellFirst_[slot] < 0) continue;
        cellFirst_[slot] = start;
        start += cellEnd_[slot];
        cellEnd_[slot] = cellFirst_[slot];
    }
    cellPositions_.assign(size_t(start), 0);
    for (int i = 1; i <= count_; ++i)
        if (slotOf[size_t(i)] >= 0) cellPositions_[size_t(cellEnd_[size_t(slotOf[size_t(i)])]++)] = i;
    indexed_ = true;
}

// A walk's range is at most `window` positions long, so no longer extremes are needed; with rising
// rows none are read at all.
void SpotIndex::BuildRowExtremes() {
    lowest_.clear();
    highest_.clear();
    const double none = std::numeric_limits<double>::infinity();
    lowest_.emplace_back(size_t(count_) + 2, none);
    highest_.emplace_back(size_t(count_) + 2, -none);
    for (int i = 1; i <= count_; ++i)
        if (point_[size_t(i)] != 0) lowest_[0][size_t(i)] = highest_[0][size_t(i)] = y_[size_t(i)];
    for (int level = 1; (1 << level) <= std::min(window_, count_); ++level) {
        const std::vector<double>&lowBelow = lowest_.back(), &highBelow = highest_.back();
        std::vector<double> low(size_t(count_) + 2, none), high(size_t(count_) + 2, -none);
        const int half = 1 << (level - 1);
        for (int i = 1; i + 2 * half - 1 <= count_; ++i) {
            low[size_t(i)] = std::min(lowBelow[size_t(i)], lowBelow[size_t(i + half)]);
            high[size_t(i)] = std::max(highBelow[size_t(i)], highBelow[size_t(i + half)]);
        }
        lowest_.push_back(std::move(low));
        highest_.push_back(std::move(high));
    }
}

bool SpotIndex::Move(const std::vector<int>& moved, std::vector<double>* x, std::vector<double>* y) {
    if (!indexed_ || x->size() != x_.size() || y->size() != y_.size()) return false;
    // The cells keep room for the slots already taken and one more per moved position.
    if ((cellsUsed_ + moved.size()) * 4 > (cellMask_ + 1) * 3) return false;
    for (const int i : moved)
        if (i < 1 || i > count_ || !Indexable((*x)[size_t(i)]) || !Indexable((*y)[size_t(i)])) return false;
    // Whether the rows rise, as the constructor finds it.
    bool rise = true;
    double row = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= count_; ++i) {
        if (point_[size_t(i)] == 0) continue;
        const double r = Round((*y)[size_t(i)]);
        if (r < row) rise = false;
        row = r;
    }
    for (const int i : moved) {
        if (point_[size_t(i)] == 0) continue;
        const int64_t from = CellKey(Cell(x_[size_t(i)]), Cell(y_[size_t(i)]));
        const int64_t to = CellKey(Cell((*x)[size_t(i)]), Cell((*y)[size_t(i)]));
        if (from == to) continue;
        // Out of its old cell: the last of the run takes its place (Find orders what it finds).
        const size_t old = Slot(from);
        for (int j = cellFirst_[old]; j < cellEnd_[old]; ++j)
            if (cellPositions_[size_t(j)] == i) {
                cellPositions_[size_t(j)] = cellPositions_[size_t(cellEnd_[old] - 1)];
                --cellEnd_[old];
                break;
            }
        // Into its new one: the run, with it, goes to the end of the room (the old run's room is
        // left unused); a cell not yet taken opens there.
        const size_t slot = Slot(to);
        const int start = int(cellPositions_.size());
        if (cellFirst_[slot] < 0) {
            cellKey_[slot] = to;
            ++cellsUsed_;
        } else {
            for (int j = cellFirst_[slot]; j < cellEnd_[slot]; ++j)
                cellPositions_.push_back(cellPositions_[size_t(j)]);
        }
        cellPositions_.push_back(i);
        cellFirst_[slot] = start;
        cellEnd_[slot] = int(cellPositions_.size());
    }
    x_.swap(*x);
    y_.swap(*y);
    rowsRise_ = rise && rowReach_ >= 1.25 + within_;
    if (rowsRise_) {
        lowest_.clear();
        highest_.clear();
    } else {
        BuildRowExtremes();
    }
    return true;
}

int64_t SpotIndex::CellKey(int64_t cx, int64_t cy) {
    return int64_t(uint64_t(cx) << 32 | uint32_t(int32_t(cy)));
}

size_t SpotIndex::Slot(int64_t key) const {
    uint64_t h = uint64_t(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    for (size_t slot = size_t(h) & cellMask_;; slot = (slot + 1) & cellMask_)
        if (cellFirst_[slot] < 0 || cellKey_[slot] == key) return slot;
}

bool SpotIndex::RowMayHold(int i, double y) const {
    return point_[size_t(i)] == 0 || std::fabs(y_[size_t(i)] - y) <= rowReach_;
}

// |Y - y| <= reach for every Y of the range exactly when it holds for the range's highest and
// lowest Y: the rounded difference grows with Y, and -(Y - y) rounds as y - Y does.
bool SpotIndex::RangeMayHold(int a, int b, double y) const {
    if (a > b) return true;
    const int level = std::min(int(std::bit_width(unsigned(b - a + 1))) - 1, int(lowest_.size()) - 1);
    const int other = b - (1 << level) + 1;
    const double high = std::max(highest_[size_t(level)][size_t(a)], highest_[size_t(level)][size_t(other)]);
    const double low = std::min(lowest_[size_t(level)][size_t(a)], lowest_[size_t(level)][size_t(other)]);
    return high - y <= rowReach_ && y - low <= rowReach_;
}

void SpotIndex::Walk(int k, double x, double y, std::vector<int>* out) const {
    out->clear();
    int lo = k, hi = k;
    while (lo > std::max(1, k - window_) && lo - 1 <= count_ && RowMayHold(lo - 1, y))
        --lo;
    while (hi < std::min(count_, k + window_) && hi + 1 >= 1 && RowMayHold(hi + 1, y))
        ++hi;
    for (int i = std::max(lo, 1); i <= std::min(hi, count_); ++i) {
        if (point_[size_t(i)] == 0) continue;
        if (std::fabs(x_[size_t(i)] - x) < within_ && std::fabs(y_[size_t(i)] - y) < within_)
            out->push_back(i);
    }
}

void SpotIndex::Find(int k, double x, double y, std::vector<int>* out, bool* shared) const {
    if (shared) *shared = false;
    if (!indexed_ || k < 1 || k > count_ || !Indexable(x) || !Indexable(y)) return Walk(k, x, y, out);
    out->clear();
    const int first = std::max(1, k - window_), last = std::min(count_, k + window_);
    // With rows that never fall and the walk starting on the spot's own row, every position between
    // a point on the spot and the start rounds to a row between theirs, so its y lies within
    // 1 + within of the spot's, inside the reach: the walk meets every point on the spot in the
    // window. Otherwise each is met when no row beyond reach lies between it and the start.
    const bool direct = rowsRise_ && point_[size_t(k)] != 0 && Round(y_[size_t(k)]) == Round(y);
    if (!direct && lowest_.empty()) return Walk(k, x, y, out); // no row extremes were kept
    // Whether every point on the spot was met, and every one met lies exactly on (x, y).
    bool all = true, same = true;
    // A point strictly within `within` lies in a cell that x and y +-2 within reach (the rounded
    // bounds cannot pass it), at most two cells a side, mostly one.
    const int64_t cx0 = Cell(x - 2 * within_), cx1 = Cell(x + 2 * within_);
    const int64_t cy0 = Cell(y - 2 * within_), cy1 = Cell(y + 2 * within_);
    for (int64_t cx = cx0; cx <= cx1; ++cx)
        for (int64_t cy = cy0; cy <= cy1; ++cy) {
            const size_t slot = Slot(CellKey(cx, cy));
            if (cellFirst_[slot] < 0) continue;
            for (int j = cellFirst_[slot]; j < cellEnd_[slot]; ++j) {
                const int i = cellPositions_[size_t(j)];
                if (!(std::fabs(x_[size_t(i)] - x) < within_ && std::fabs(y_[size_t(i)] - y) < within_))
                    continue;
                if (i < first || i > last ||
                    (!direct && !(i < k ? RangeMayHold(i, k - 1, y) : RangeMayHold(k + 1, i, y)))) {
                    all = false;
                    continue;
                }
                same = same && x_[size_t(i)] == x && y_[size_t(i)] == y;
                out->push_back(i);
            }
        }
    SortDistinct(out);
    // From another of them, j, the points on the spot are the same (the same place), each within
    // j's window (they lie within one), and every position between the first and the last of them
    // lies within reach of the row (each lies between k and one of them, or is k, exactly on it):
    // the same are met. Its walk is direct exactly when k's is (the same row).
    if (shared)
        *shared = all && same && !out->empty() && out->back() - out->front() <= window_ &&
                  std::binary_search(out->begin(), out->end(), k);
}
