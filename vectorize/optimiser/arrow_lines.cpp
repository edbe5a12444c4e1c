// Arrow lines: the arrowhead probe over the saved pixels and the junction test against the other
// segments of the batch.
#include "vectorize/optimiser/arrow_lines.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/state.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "vectorize/optimiser/ink_lookup.h"
#include "vectorize/optimiser/sorted_positions.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr double kDegreesPerRadian = 57.29577951;
constexpr int kSortWindow = 100;
constexpr double kJunctionReach = 1.0;  // pixels, strictly less
constexpr double kJunctionAngle = 30.0; // degrees, strictly less
constexpr double kShortestArrowLine = 23.0;
constexpr int kWidthTable = 256;
constexpr int kSideSteps = 64;

// Neighbour steps by direction code, clockwise from up-left with y down.
constexpr int kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

using WidthTable = std::array<int, kWidthTable>;

// The ink width through (x, y) across the walk direction d: the centre pixel and the ink pixels
// next to it on both sides, up to 64 a side, inside the view.
int WidthAcrossEachPixel(int x, int y, InkLookup& ink, int d, const platform::gdi::Rect& view) {
    const int sideA = (d + 2) % 8, sideB = (sideA + 4) % 8;
    auto run = [&](int side) {
        int n = 0;
        int px = x, py = y;
        for (int s = 0; s < kSideSteps; ++s) {
            px += kStep[side][0];
            py += kStep[side][1];
            if (px < view.left || px > view.right || py < view.top || py > view.bottom) break;
            if (ink.Test(px, py) != 1) break;
            ++n;
        }
        return n;
    };
    return run(sideA) + run(sideB) + 1;
}

// WidthAcrossEachPixel with the pixels of a one-bit block read straight from their bytes: the
// steps a side can take inside the view are counted first, so a step only reads its bit. The
// pixels tested, their order and the last one tested are the same.
int WidthAcross(int x, int y, InkLookup& ink, int d, const platform::gdi::Rect& view) {
    if (!ink.OneBit()) return WidthAcrossEachPixel(x, y, ink, d, view);
    const int sideA = (d + 2) % 8, sideB = (sideA + 4) % 8;
    const bool inkIfSet = ink.InkIfSet(), inkIfClear = ink.InkIfClear();
    const uint8_t* const bits = ink.Bits();
    const int64_t stride = ink.Stride();
    // The steps from v along `step` that stay in [low, high]: the walk stops at the first one
    // outside, and along an axis the steps leave the range once at most.
    const auto room = [](int v, int step, int low, int high) {
        int64_t steps = kSideSteps;
        if (step > 0)
            steps = int64_t(v) + 1 < low ? 0 : int64_t(high) - v;
        else if (step < 0)
            steps = int64_t(v) - 1 > high ? 0 : int64_t(v) - low;
        else if (v < low || v > high)
            steps = 0;
        return int(std::clamp<int64_t>(steps, 0, kSideSteps));
    };
    // A pixel is ink when its bit is `inkBit` (0x80 set, 0 clear); a block whose every pixel
    // answers the same has no such bit.
    const bool either = inkIfSet == inkIfClear;
    const unsigned inkBit = inkIfSet ? 0x80u : 0u;
    int lastStep = 0, lastSide = sideA;
    // Far enough inside the view every side has all its steps, whichever way it goes.
    const bool inside = int64_t(x) - kSideSteps >= view.left && int64_t(x) + kSideSteps <= view.right &&
                        int64_t(y) - kSideSteps >= view.top && int64_t(y) + kSideSteps <= view.bottom;
    auto run = [&](int side) {
        const int stepX = kStep[side][0], stepY = kStep[side][1];
        const int steps =
            inside ? kSideSteps
                   : std::min(room(x, stepX, view.left, view.right), room(y, stepY, view.top, view.bottom));
        int n = 0;
        if (either) {
            n = inkIfSet ? steps : 0;
        } else {
            int px = x;
            int64_t row = int64_t(y) * stride;
            const int64_t rowStep = stepY * stride;
            for (; n < steps; ++n) {
                px += stepX;
                row += rowStep;
                if (((unsigned(bits[row + (px >> 3)]) << (px & 7)) & 0x80u) != inkBit) break;
            }
        }
        // The pixel tested last: the one that ended the side, or its last step.
        if (steps > 0) {
            lastStep = n < steps ? n + 1 : steps;
            lastSide = side;
        }
        return n;
    };
    const int width = run(sideA) + run(sideB) + 1;
    if (lastStep > 0) ink.Tested(x + lastStep * kStep[lastSide][0], y + lastStep * kStep[lastSide][1]);
    return width;
}

// WidthAcross for the measures of one probe whose every step lies at least 64 pixels inside the
// view, in a one-bit block whose set and clear bits answer apart: each side then takes all its
// steps, so only the bits are read, with the sides' steps worked out once for the probe. The pixel
// the last measure tested last is handed to the lookup by Finish.
class WidthInsideView {
  public:
    WidthInsideView(InkLookup& ink, int d) : ink_(ink), bits_(ink.Bits()), stride_(ink.Stride()) {
        const int sideA = (d + 2) % 8, sideB = (sideA + 4) % 8;
        stepAX_ = kStep[sideA][0];
        rowStepA_ = kStep[sideA][1] * stride_;
        stepBX_ = kStep[sideB][0];
        stepBY_ = kStep[sideB][1];
        rowStepB_ = stepBY_ * stride_;
        inkBit_ = ink.InkIfSet() ? 0x80u : 0u;
    }
    // Whether a probe of the one-bit block `ink` between the two whole-pixel ends can use it: every
    // step at least `margin` pixels inside the view (all a side's steps for Width, the six
    // SevenOrWiderByPixels reads).
    static bool Fits(const InkLookup& ink, int x1, int y1, int x2, int y2, const platform::gdi::Rect& view,
                     int margin = kSideSteps) {
        if (!ink.OneBit() || ink.InkIfSet() == ink.InkIfClear()) return false;
        return int64_t(std::min(x1, x2)) - margin >= view.left &&
               int64_t(std::max(x1, x2)) + margin <= view.right &&
               int64_t(std::min(y1, y2)) - margin >= view.top &&
               int64_t(std::max(y1, y2)) + margin <= view.bottom;
    }
    int Width(int x, int y) {
        const uint8_t* const row = bits_ + int64_t(y) * stride_;
        int a = 0, b = 0;
        if (stepAX_ == 0 && stepBX_ == 0) {
            a = RunUpright(x, row, rowStepA_);
            b = RunUpright(x, row, rowStepB_);
        } else if (rowStepA_ == 0 && rowStepB_ == 0) {
            a = RunAlongRow(x, row, stepAX_);
            b = RunAlongRow(x, row, stepBX_);
        } else {
            a = Run(x, row, stepAX_, rowStepA_);
            b = Run(x, row, stepBX_, rowStepB_);
        }
        lastX_ = x;
        lastY_ = y;
        lastB_ = b;
        measured_ = true;
        return a + b + 1;
    }
    // Whether both sides go straight up and down (a walk along a row).
    [[nodiscard]] bool Upright() const { return stepAX_ == 0 && stepBX_ == 0; }
    // Whether both sides go along the row (a walk down a column).
    [[nodiscard]] bool Level() const { return rowStepA_ == 0 && rowStepB_ == 0; }
    // Width(x0 + i sx, y) into width[i] for i from 0 to count - 1 (count at most kRowColumns), as
    // many calls of Width in turn leave it, for upright sides: each side's runs of all the columns
    // at once, a row of 64 bits a step, a column's run ending where its bit first fails.
    void RowWidths(int x0, int sx, int count, int y, int* width) {
        const int lo = sx > 0 ? x0 : x0 - (count - 1);
        const int base = lo & ~7; // the first column of the 64 read each row
        int runA[kRowColumns + 7], runB[kRowColumns + 7];
        const uint8_t* const row = bits_ + int64_t(y) * stride_ + (base >> 3);
        SideRuns(row, rowStepA_, lo - base, count, runA);
        SideRuns(row, rowStepB_, lo - base, count, runB);
        for (int i = 0; i < count; ++i) {
            const int c = (sx > 0 ? i : count - 1 - i) + (lo - base);
            width[i] = runA[c] + runB[c] + 1;
        }
        const int lastColumn = (sx > 0 ? count - 1 : 0) + (lo - base);
        lastX_ = x0 + (count - 1) * sx;
        lastY_ = y;
        lastB_ = runB[lastColumn];
        measured_ = true;
    }
    static constexpr int kRowColumns = 56;

    // Whether Width(x, y) would be 7 or more: six ink pixels next to (x, y) across the walk, in a
    // run on each side meeting there. No side is read further than that takes.
    [[nodiscard]] bool SevenOrWider(int x, int y) const {
        if (rowStepA_ == 0 && rowStepB_ == 0) {
            // The 13 pixels x - 6 .. x + 6 of the row, x itself counted as ink: a run of seven
            // through x.
            const int first = x - 6;
            return SevenOrWiderInRow(bits_ + int64_t(y) * stride_ + (first >> 3), 19 - (first & 7),
                                     inkBit_ != 0 ? 0u : ~0u);
        }
        // Six across take three ink pixels on one side at least: most places have neither.
        return SevenOrWiderByPixels(x, y);
    }
    // SevenOrWider reading only the pixels a side's steps test, one at a time: the width's runs
    // of up to six a side stay among them, as near the view's edge as six pixels.
    [[nodiscard]] bool SevenOrWiderByPixels(int x, int y) const {
        const uint8_t* const row = bits_ + int64_t(y) * stride_;
        const auto ink = [&](int px, const uint8_t* r) {
            return ((unsigned(r[px >> 3]) << (px & 7)) & 0x80u) == inkBit_;
        };
        if (!ink(x + 3 * stepAX_, row + 3 * rowStepA_) && !ink(x + 3 * stepBX_, row + 3 * rowStepB_))
            return false;
        const int a = Run(x, row, stepAX_, rowStepA_, 6);
        return a + Run(x, row, stepBX_, rowStepB_, 6 - a) >= 6;
    }
    // SevenOrWider for a level side at x, from the row's bytes holding columns x - 6 .. x + 6 (at,
    // and the shift that brings x - 6 to bit 12).
    [[nodiscard]] static bool SevenOrWiderInRow(const uint8_t* at, int shift, uint32_t flip) {
        const uint32_t word =
            (uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]) ^ flip;
        const uint32_t v = (word >> shift & 0x1FFFu) | 1u << 6;
        uint32_t seven = v & v >> 1;
        seven &= seven >> 2;
        return (seven & seven >> 3 & 0x7Fu) != 0;
    }
    // SevenOrWider for level sides, at (x, y + i dy) for i from 0 to count - 1: whether any is.
    [[nodiscard]] bool AnySevenOrWiderInColumn(int x, int y, int dy, int count) const {
        const int first = x - 6, shift = 19 - (first & 7);
        const uint32_t flip = inkBit_ != 0 ? 0u : ~0u;
        const uint8_t* at = bits_ + int64_t(y) * stride_ + (first >> 3);
        const int64_t rowStep = dy * stride_;
        bool any = false;
        for (int i = 0; i < count; ++i, at += rowStep)
            any |= SevenOrWiderInRow(at, shift, flip);
        return any;
    }
    // SevenOrWider for level sides, at (x, y + i dy) for i from 0 to count - 1 (at most 64): each
    // in bit 63 - i.
    [[nodiscard]] uint64_t SevenOrWiderInColumn(int x, int y, int dy, int count) const {
        const int first = x - 6, shift = 19 - (first & 7);
        const uint32_t flip = inkBit_ != 0 ? 0u : ~0u;
        const uint8_t* at = bits_ + int64_t(y) * stride_ + (first >> 3);
        const int64_t rowStep = dy * stride_;
        uint64_t wide = 0;
        for (int i = 0; i < count; ++i, at += rowStep)
            wide |= uint64_t(SevenOrWiderInRow(at, shift, flip)) << (63 - i);
        return wide;
    }
    // SevenOrWider for upright sides, of the 64 columns from `first` in row y at once: the column
    // first + i in bit 63 - i. A column is wide enough when for some t the t rows above it and the
    // 6 - t rows below are ink there.
    [[nodiscard]] uint64_t SevenOrWiderColumns(int first, int y) const {
        const uint8_t* const row = bits_ + int64_t(y) * stride_;
        uint64_t above[7], below[7];
        above[0] = below[0] = ~0ull;
        for (int t = 1; t <= 6; ++t) {
            above[t] = above[t - 1] & InkBits(row - t * stride_, first);
            below[t] = below[t - 1] & InkBits(row + t * stride_, first);
        }
        uint64_t wide = 0;
        for (int t = 0; t <= 6; ++t)
            wide |= above[t] & below[6 - t];
        return wide;
    }

    // The second side is the one tested last: the pixel that ended it, or its last step.
    void Finish() {
        if (!measured_) return;
        const int step = lastB_ < kSideSteps ? lastB_ + 1 : kSideSteps;
        ink_.Tested(lastX_ + step * stepBX_, lastY_ + step * stepBY_);
    }

  private:
    // The runs of ink from the row at `row` along rowStep, up to kSideSteps rows, of the columns
    // first .. first + count - 1 of the 64 starting at the row's byte: run[first + i].
    void SideRuns(const uint8_t* row, int64_t rowStep, int first, int count, int* run) const {
        const uint64_t columns = (count == 64 ? ~0ull : ((1ull << count) - 1)) << (64 - first - count);
        uint64_t alive = columns;
        const uint64_t flip = inkBit_ != 0 ? 0 : ~0ull;
        for (int step = 1; step <= kSideSteps && alive != 0; ++step) {
            row += rowStep;
            uint64_t word = 0;
            for (int b = 0; b < 8; ++b)
                word = word << 8 | row[b];
            const uint64_t kept = alive & (word ^ flip);
            for (uint64_t ended = alive & ~kept; ended != 0; ended &= ended - 1)
                run[63 - std::countr_zero(ended)] = step - 1;
            alive = kept;
        }
        for (; alive != 0; alive &= alive - 1)
            run[63 - std::countr_zero(alive)] = kSideSteps;
    }

    // Run for a side going straight up or down: one column, one bit of each row.
    int RunUpright(int x, const uint8_t* row, int64_t rowStep) const {
        const uint8_t* at = row + (x >> 3);
        const unsigned bit = 0x80u >> (x & 7), ink = inkBit_ != 0 ? bit : 0u;
        int n = 0;
        for (; n < kSideSteps; ++n) {
            at += rowStep;
            if ((*at & bit) != ink) break;
        }
        return n;
    }
    // The 64 pixels of a row from column `first` on, the first in the top bit, ink as 1.
    uint64_t InkBits(const uint8_t* row, int first) const {
        const uint8_t* at = row + (first >> 3);
        const int shift = first & 7;
        uint64_t word = 0;
        for (int b = 0; b < 8; ++b)
            word = word << 8 | at[b];
        // The ninth byte only when the 64 pixels start inside a byte: it holds the last of them.
        if (shift != 0) word = word << shift | at[8] >> (8 - shift);
        return inkBit_ != 0 ? word : ~word;
    }
    // Run for a side along the row: the pixels it would step over, read as one word.
    int RunAlongRow(int x, const uint8_t* row, int stepX) const {
        if (stepX > 0) { // x + 1 .. x + 64, the nearest in the top bit
            const uint64_t paper = ~InkBits(row, x + 1);
            return paper == 0 ? kSideSteps : std::countl_zero(paper);
        }
        const uint64_t paper = ~InkBits(row, x - kSideSteps); // x - 64 .. x - 1, the nearest in the low bit
        return paper == 0 ? kSideSteps : std::countr_zero(paper);
    }

    int Run(int x, const uint8_t* row, int stepX, int64_t rowStep, int steps = kSideSteps) const {
        int n = 0;
        for (; n < steps; ++n) {
            x += stepX;
            row += rowStep;
            if (((unsigned(row[x >> 3]) << (x & 7)) & 0x80u) != inkBit_) break;
        }
        return n;
    }

    InkLookup& ink_;
    const uint8_t* bits_;
    int64_t stride_;
    int stepAX_ = 0, stepBX_ = 0, stepBY_ = 0;
    int64_t rowStepA_ = 0, rowStepB_ = 0;
    unsigned inkBit_ = 0;
    bool measured_ = false;
    int lastX_ = 0, lastY_ = 0, lastB_ = 0;
};

} // namespace

int ArrowWalkDirectionByAngle(int x1, int y1, int x2, int y2) {
    const double a = std::atan2(double(y1) - y2, double(x1) - x2) * kDegreesPerRadian;
    if (a > -22.5) return 7;
    if (a > -67.5) return 6;
    if (a > -122.5) return 5;
    if (a > -157.5) return 4;
    return 3;
}

int ArrowWalkDirection(int x1, int y1, int x2, int y2) {
    const double u = double(x1) - x2, w = double(y2) - y1;
    // Not below the upper end: an angle from 0 to 180 degrees.
    if (!(w > 0.0)) return 7;
    // The angle below the row, from 0 to 180 degrees, lies past a bound when the walk turns
    // from the bound's direction towards it: by the sign of their cross product, sure unless it
    // lies within 1e-9 of zero for the walk's size (no whole-pixel walk lies on a bound, but the
    // arctangent's rounding may put one on its other side), which the angle itself decides.
    struct Bound {
        double cos, sin;
    };
    static const std::array<Bound, 4> bounds = [] {
        std::array<Bound, 4> b{};
        const double degrees[4] = {22.5, 67.5, 122.5, 157.5};
        for (size_t k = 0; k < 4; ++k)
            b[k] = {std::cos(degrees[k] / kDegreesPerRadian), std::sin(degrees[k] / kDegreesPerRadian)};
        return b;
    }();
    const double margin = 1e-9 * (std::fabs(u) + w);
    int past = 0;
    bool sure = true;
    for (const Bound& b : bounds) {
        const double cross = w * b.cos - u * b.sin;
        past += cross > 0.0 ? 1 : 0;
        sure = sure && std::fabs(cross) > margin;
    }
    return sure ? 7 - past : ArrowWalkDirectionByAngle(x1, y1, x2, y2);
}

namespace {

// Where a head's widening may start, and how far on its widest point may lie, follow the largest
// head the setting allows: a long head keeps narrower than the line for more than its first ten
// widths (and a line's round cap past the tip adds one or two), and its widest point lies further
// than 30 widths on.
int RiseStartLimit(int maxHeadLength) {
    return std::max(9, maxHeadLength / 4);
}
// Wider than this, the ink across is a line the walk crosses rather than a head.
constexpr int kWidestHeadWidth = 30;
int HeadSearchLength(int maxHeadLength) {
    return std::max(30, maxHeadLength);
}
// The widths an end's test reads besides counting the usual width: w[0 .. HeadWidths - 1].
int HeadWidths(int maxHeadLength) {
    return std::min(RiseStartLimit(maxHeadLength) + 2 + HeadSearchLength(maxHeadLength), kWidthTable - 1);
}

// The test of WidensLikeArrowhead once the usual width m is known.
bool WidensWithUsualWidth(const WidthTable& w, int major, int maxHeadLength, int m) {
    int j = -1;
    for (int k = 0; k <= RiseStartLimit(maxHeadLength); ++k) {
        if (w[size_t(k)] < 10 && w[size_t(k + 1)] < 10 && w[size_t(k + 1)] > m &&
            w[size_t(k + 1)] >= w[size_t(k)]) {
            j = k;
            break;
        }
    }
    if (j < 0) return false;

    int widest = 0, idx = -1;
    const int search = HeadSearchLength(maxHeadLength);
    for (int k = j; k <= std::min({j + search, major, kWidthTable - 1}); ++k) {
        const int v = w[size_t(k)];
        if (v < kWidestHeadWidth && v > widest) {
            widest = v;
            idx = k;
        }
    }
    if (idx < 0) return false;

    const int len = idx - j + 1;
    const int m2 = std::max(m, 2);
    if (len <= 5 || widest <= 5) return false;

    int rises = 0, record = 1;
    for (int k = j + 1; k <= idx; ++k) {
        if (w[size_t(k)] > w[size_t(k - 1)] && w[size_t(k)] > record) {
            record = w[size_t(k)];
            ++rises;
        }
    }
    return rises >= std::max(4, len / 5) && widest > 3 * m2 && idx <= 0.66 * major && len > 4 * m2 &&
           len <= maxHeadLength;
}

// Whether the widths measured from one end, w[0] at the end itself, rise like a filled arrowhead
// from its tip to its base and fall back to the line's own width.
// `measured` is one past the last entry the probe filled; the entries after it are 0.
bool WidensLikeArrowhead(const WidthTable& w, int major, int maxHeadLength, int measured) {
    int counts[11] = {};
    for (int k = 0; k < measured; ++k)
        if (const int v = w[size_t(k)]; v >= 1 && v <= 10) ++counts[v];
    int m = 0;
    for (int v = 1; v <= 10; ++v)
        if (counts[v] > (m == 0 ? 0 : counts[m])) m = v;
    return WidensWithUsualWidth(w, major, maxHeadLength, m);
}

// Whether the widths w[0 .. HeadWidths - 1] can make an arrowhead whatever the usual width (0 to
// 10) the widths further along would give: when none can, those need not be measured.
bool MayWidenLikeArrowhead(const WidthTable& w, int major, int maxHeadLength) {
    for (int m = 0; m <= 10; ++m)
        if (WidensWithUsualWidth(w, major, maxHeadLength, m)) return true;
    return false;
}

SegmentTableState& T() {
    return SegmentTable;
}

int Partner(int p) {
    return (p % 2 == 1) ? p + 1 : p - 1;
}

bool Present(int p) {
    return T().kind[p] >= 1 && T().kind[p] <= 4;
}

// Whether another present segment ends within a pixel of `end` and arrives there within 30
// degrees of the direction from the candidate's other end out through `end`.
bool JunctionAt(int end, int position, int count) {
    const int other = Partner(end);
    const double px = T().x[end], py = T().y[end];
    const double outward = std::atan2(py - T().y[other], px - T().x[other]) * kDegreesPerRadian;
    const int first = std::max(1, position - kSortWindow), last = std::min(count, position + kSortWindow);
    for (int j = first; j <= last; ++j) {
        const int w = PointSort.SortIndexArray[j];
        if (w < 1 || w > count || w == end || !Present(w)) continue;
        if (!(std::fabs(px - T().x[w]) < kJunctionReach && std::fabs(py - T().y[w]) < kJunctionReach))
            continue;
        const int wp = Partner(w);
        const double arriving = std::atan2(T().y[w] - T().y[wp], T().x[w] - T().x[wp]) * kDegreesPerRadian;
        double difference = std::fabs(arriving - outward);
        if (difference > 180.0) difference = 360.0 - difference;
        if (difference < kJunctionAngle) return true;
    }
    return false;
}

int Confirm(int n, int code, const SortedPositions& positions, PassWarning* warning) {
    const int count = positions.Count();
    const int start = positions.Of(n);
    if (start == 0) {
        if (warning) warning->Show("MotherStartIndex Not Found ?");
        return code;
    }
    if (!Present(n)) return 0;
    if (code <= 0) return code;
    int kept = code & 3;
    if ((kept & 1) && JunctionAt(n, start, count)) kept &= ~1;
    if (kept & 2) {
        const int end = positions.Of(n + 1);
        if (end == 0) {
            if (warning) warning->Show("MotherEnd Not Found ?");
        } else if (JunctionAt(n + 1, end, count)) {
            kept &= ~2;
        }
    }
    return kept;
}

int TablePoints() {
    return std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity);
}

// std::hypot(dx, dy) <= length, by the squared length where that is far enough from the limit to
// tell (as it is for nearly every segment) and by hypot itself otherwise.
bool NoLongerThan(double dx, double dy, double length) {
    const double squared = dx * dx + dy * dy, limit = length * length;
    if (squared < limit * (1.0 - 1e-9)) return true;
    if (squared > limit * (1.0 + 1e-9)) return false;
    return std::hypot(dx, dy) <= length;
}

int WholePixel(double v) {
    // RoundPixelPlace rounds as RoundHalfAway does without the library call, four a segment; the
    // places it leaves to the library are those it would.
    if (std::fabs(v) < 1.0e15) return int(std::clamp<long>(RoundPixelPlace(v), -1000000000L, 1000000000L));
    return int(std::clamp(RoundHalfAway(v), -1.0e9, 1.0e9));
}

// What the probes of one arrow step share: the view, a lookup that only reads bits (to pass
// narrow ends over; it never tests a pixel the usual way), and the last step of the latest probe
// passed over. A probe leaves the pixel it tested last behind; one passed over would measure its
// last step for that alone, so the step is measured only when a later probe measures or the arrow
// step ends, which leaves the same pixel tested last.
class ArrowPass {
  public:
    const platform::gdi::Rect view = ClippedViewRect();

    InkLookup& Reader(const uint8_t* bits) {
        if (!reader_ || reader_->Bits() != bits) reader_.emplace(bits);
        return *reader_;
    }
    void PassedOver(const uint8_t* bits, int x, int y, int d, bool nearEdge) {
        last_ = Last{bits, x, y, d, nearEdge};
    }
    void MeasureLastPassedOver() {
        if (!last_) return;
        InkLookup ink(last_->bits);
        if (last_->nearEdge) {
            (void)WidthAcross(last_->x, last_->y, ink, last_->d, view);
        } else {
            WidthInsideView step(ink, last_->d);
            (void)step.Width(last_->x, last_->y);
            step.Finish();
        }
        last_.reset();
    }

  private:
    struct Last {
        const uint8_t* bits;
        int x, y, d;
        bool nearEdge; // its last step is measured as one near the view's edge
    };
    std::optional<InkLookup> reader_;
    std::optional<Last> last_;
};

// The walk of one probe between its whole-pixel ends, upper end first: direction code d, `reach`
// steps measured from each end, `major` steps along the major axis and `minor` along the other.
struct ProbeWalk {
    int x1, y1, x2, y2, d, reach, sx, sy;
    bool xMajor;
    int64_t major, minor;
    platform::gdi::Rect view;
    struct Place {
        int64_t x, y, err;
    };
    // The walk's place at step i: before it the walk has made (2 minor i + major) / (2 major) steps
    // along the minor axis (rounded down), which fixes its place and error term there.
    [[nodiscard]] Place At(int64_t i) const {
        const int64_t k = (2 * minor * i + major) / (2 * major);
        return Place{x1 + (xMajor ? i : k) * sx, y1 + (xMajor ? k : i) * sy,
                     2 * minor - major + 2 * minor * i - 2 * major * k};
    }
    void Advance(Place& at) const {
        if (at.err < 0) {
            if (xMajor)
                at.x += sx;
            else
                at.y += sy;
            at.err += 2 * minor;
        } else {
            at.x += sx;
            at.y += sy;
            at.err += 2 * (minor - major);
        }
    }
};

// A head's base is at least 7 wide (more than three times a usual width of 2 or more) and lies
// from the 8th width of its end (a head is 9 or more widths long from its rise) to the last
// width the head test reads, no further than two thirds of the walk and within reach. Most
// ends have no
// width of 7 there, which their pixels tell far more cheaply than measuring them: those ends
// are no heads whatever the usual width. Whether both ends are, for a probe well inside the
// view; which of them may be heads goes to firstMayBe and farMayBe, and whether some step lies
// within 64 pixels of the view's edge to nearEdge.
constexpr int64_t kFirstBase = 8;

bool BothEndsNarrow(const ProbeWalk& walk, InkLookup& lookup, bool& firstMayBe, bool& farMayBe,
                    bool& nearEdge) {
    const int x1 = walk.x1, y1 = walk.y1, x2 = walk.x2, y2 = walk.y2, d = walk.d, reach = walk.reach;
    const int sx = walk.sx, sy = walk.sy;
    const bool xMajor = walk.xMajor;
    const int64_t major = walk.major, minor = walk.minor;
    const int m = int(std::min<int64_t>(major, 1 << 20));
    const platform::gdi::Rect& view = walk.view;
    using Place = ProbeWalk::Place;
    const auto placeAt = [&](int64_t i) { return walk.At(i); };
    const auto advance = [&](Place& at) { walk.Advance(at); };
    nearEdge = !WidthInsideView::Fits(lookup, x1, y1, x2, y2, view);
    if (nearEdge && !WidthInsideView::Fits(lookup, x1, y1, x2, y2, view, 6)) return false;
    WidthInsideView look(lookup, d);
    int64_t base =
        std::min<int64_t>({HeadWidths(VectorizationSettings.MaxArrowheadLength) - 1, reach, major});
    if (!(double(base) <= 0.66 * m)) base = int64_t(0.66 * m); // the last step within two thirds
    // Near the view's edge each place is read pixel by pixel, no further out than six.
    if (nearEdge) {
        const auto anyWideByPixels = [&](int64_t from, int64_t to) {
            Place at = placeAt(from);
            for (int64_t i = from; i <= to; ++i, advance(at))
                if (look.SevenOrWiderByPixels(int(at.x), int(at.y))) return true;
            return false;
        };
        firstMayBe = base >= kFirstBase && anyWideByPixels(kFirstBase, base);
        farMayBe = base >= kFirstBase && anyWideByPixels(major - base, major - kFirstBase);
        return !firstMayBe && !farMayBe;
    }
    // Whether a width of 7 or more lies between steps from and to (at most 64 of them).
    const auto anyWideIn64 = [&](int64_t from, int64_t to) {
        if (minor == 0 && look.Upright()) { // along a row: its columns at once
            const int64_t lo = sx > 0 ? x1 + from : x1 - to;
            return look.SevenOrWiderColumns(int(lo), y1) >> (63 - (to - from)) != 0;
        }
        if (minor == 0 && !xMajor && look.Level()) // down a column, its sides along the rows
            return look.AnySevenOrWiderInColumn(x1, int(y1 + from * sy), sy, int(to - from + 1));
        // Along a row that steps up or down seldom, its columns a stretch at a time.
        const bool byRows = look.Upright() && 8 * minor <= major;
        Place at = placeAt(from);
        uint64_t columns = 0;
        int64_t first = 0, row = 0;
        bool read = false;
        for (int64_t i = from; i <= to; ++i) {
            if (byRows) {
                if (!read || at.y != row || at.x < first || at.x > first + 63) {
                    first = sx > 0 ? at.x : at.x - 63;
                    row = at.y;
                    read = true;
                    columns = look.SevenOrWiderColumns(int(first), int(row));
                }
                if ((columns >> (63 - (at.x - first)) & 1) != 0) return true;
            } else if (look.SevenOrWider(int(at.x), int(at.y))) {
                return true;
            }
            advance(at);
        }
        return false;
    };
    const auto anyWide = [&](int64_t from, int64_t to) {
        for (int64_t at = from; at <= to; at += 64)
            if (anyWideIn64(at, std::min(to, at + 63))) return true;
        return false;
    };
    // A walk of no more than 2 base + 1 steps: the two ends' steps meet or overlap, and one
    // look at all of them (at most 64) answers both.
    if (base >= kFirstBase && major - base <= base + 1 &&
        std::max<int64_t>(base, major - kFirstBase) - std::min<int64_t>(kFirstBase, major - base) < 64) {
        const int64_t from = std::min<int64_t>(kFirstBase, major - base),
                      to = std::max<int64_t>(base, major - kFirstBase);
        // Step i in bit 63 - (i - from), or bit 63 - (to - i) when `reversed`.
        uint64_t wide = 0;
        bool reversed = false;
        if (minor == 0 && look.Upright()) { // along a row: its columns at once
            wide = look.SevenOrWiderColumns(int(sx > 0 ? x1 + from : x1 - to), y1);
            reversed = sx < 0;
        } else if (minor == 0 && !xMajor && look.Level()) { // down a column
            wide = look.SevenOrWiderInColumn(x1, int(y1 + from * sy), sy, int(to - from + 1));
        } else {
            Place at = placeAt(from);
            for (int64_t i = from; i <= to; ++i) {
                wide |= uint64_t(look.SevenOrWider(int(at.x), int(at.y))) << (63 - (i - from));
                advance(at);
            }
        }
        const auto anyIn = [&](int64_t a, int64_t b) {
            const int64_t c0 = reversed ? to - b : a - from, c1 = reversed ? to - a : b - from;
            return (wide << c0) >> (63 - (c1 - c0)) != 0;
        };
        firstMayBe = anyIn(kFirstBase, base);
        farMayBe = anyIn(major - base, major - kFirstBase);
        return !firstMayBe && !farMayBe;
    }
    firstMayBe = base >= kFirstBase && anyWide(kFirstBase, base);
    farMayBe = base >= kFirstBase && anyWide(major - base, major - kFirstBase);
    return !firstMayBe && !farMayBe;
}

// ProbeArrowheads, as one of the probes of `pass` when given.
int Probe(int x1, int y1, int x2, int y2, ArrowPass* pass) {
    const uint8_t* bits = VectorizeBuffers.lpEditDib ? VectorizeBuffers.lpEditDib : WorkingRaster.RasterBits;
    if (bits == nullptr) return 0;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int d = ArrowWalkDirection(x1, y1, x2, y2);
    const int setting = VectorizationSettings.MaxArrowheadLength;
    const int t = std::clamp(setting, 0, 160);
    const int reach = t + t / 2;

    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t major = std::max(std::llabs(dx), std::llabs(dy));
    const int64_t minor = std::min(std::llabs(dx), std::llabs(dy));
    if (major < 6) return 0;

    const platform::gdi::Rect view = pass ? pass->view : ClippedViewRect();
    const ProbeWalk walk{x1, y1, x2, y2, d, reach, sx, sy, xMajor, major, minor, view};
    using Place = ProbeWalk::Place;
    const auto placeAt = [&](int64_t i) { return walk.At(i); };
    const auto advance = [&](Place& at) { walk.Advance(at); };
    const int m = int(std::min<int64_t>(major, 1 << 20));
    // The ends that may still be heads.
    bool firstMayBe = true, farMayBe = true;
    // Whether some step lies within 64 pixels of the view's edge, as bothNarrow finds.
    bool nearEdge = false;
    const auto bothNarrow = [&](InkLookup& lookup) {
        return BothEndsNarrow(walk, lookup, firstMayBe, farMayBe, nearEdge);
    };
    // A probe of a pass tells its narrow ends with the pass's reader, before a lookup of its own.
    if (pass) {
        if (bothNarrow(pass->Reader(bits))) {
            pass->PassedOver(bits, x2, y2, d, nearEdge);
            return 0;
        }
        pass->MeasureLastPassedOver();
    }
    InkLookup ink(bits);
    // Filled with zeros once the probe is sure to measure.
    WidthTable nearFirst, nearFar;
    WidthInsideView inside(ink, d);
    const bool allInside = WidthInsideView::Fits(ink, x1, y1, x2, y2, view);
    // A walk along a row whose sides go up and down measures its columns a stretch at a time.
    const bool alongRow = allInside && minor == 0 && xMajor && inside.Upright();
    // Measures steps from..to of the walk into the tables of the ends they lie near.
    const auto measure = [&](int64_t from, int64_t to) {
        if (alongRow) {
            int widths[WidthInsideView::kRowColumns];
            for (int64_t i = from; i <= to;) {
                const int count = int(std::min<int64_t>(to - i + 1, WidthInsideView::kRowColumns));
                inside.RowWidths(int(x1 + i * sx), sx, count, y1, widths);
                for (int k = 0; k < count; ++k, ++i) {
                    if (i <= reach) nearFirst[size_t(i)] = widths[k];
                    if (major - i <= reach) nearFar[size_t(major - i)] = widths[k];
                }
            }
            return;
        }
        Place at = placeAt(from);
        for (int64_t i = from; i <= to; ++i) {
            const int width = allInside ? inside.Width(int(at.x), int(at.y))
                                        : WidthAcross(int(at.x), int(at.y), ink, d, view);
            if (i <= reach) nearFirst[size_t(i)] = width;
            if (major - i <= reach) nearFar[size_t(major - i)] = width;
            advance(at);
        }
    };
    const int measured = int(std::min<int64_t>(major, reach)) + 1;
    const auto judge = [&](bool first, bool far) {
        int flags = 0;
        if (first && firstMayBe && WidensLikeArrowhead(nearFirst, m, setting, measured)) flags |= 1;
        if (far && farMayBe && WidensLikeArrowhead(nearFar, m, setting, measured)) flags |= 2;
        return flags;
    };
    // A probe left with neither end measures only its last step, for the pixel tested last.
    if (!pass && bothNarrow(ink)) {
        if (nearEdge) {
            (void)WidthAcross(x2, y2, ink, d, view);
            return 0;
        }
        (void)inside.Width(x2, y2);
        inside.Finish();
        return 0;
    }
    nearFirst.fill(0);
    nearFar.fill(0);
    // Only the steps within reach of an end are measured, and the steps between passed over. Most
    // ends show within their first widths that no usual width can make them a head; the widths
    // further in, which only count towards that usual width, are then left unmeasured. The last
    // step is measured last all the same, so that the pixel tested last is the one the whole walk
    // ends on (when that step tests none, the ends are measured whole after all).
    const int64_t head = HeadWidths(setting) - 1;
    if (ink.OneBit() && reach > head && major > 2 * head + 1) {
        // An end that cannot be a head needs no widths of its own: of its first ones only those
        // the other end's usual width counts are measured.
        if (firstMayBe)
            measure(0, head);
        else if (major - reach <= head)
            measure(std::max<int64_t>(0, major - reach), head);
        // The far end's own width too (w[0] of its table), though it is measured again last.
        if (farMayBe)
            measure(major - head, major);
        else if (reach >= major - head)
            measure(major - head, std::min<int64_t>(reach, major));
        const bool firstMay = firstMayBe && MayWidenLikeArrowhead(nearFirst, m, setting);
        const bool farMay = farMayBe && MayWidenLikeArrowhead(nearFar, m, setting);
        // The steps still unmeasured that each end's usual width counts.
        const int64_t firstFrom = head + 1, firstTo = std::min<int64_t>(reach, major - head - 1);
        const int64_t farFrom = std::max<int64_t>(major - reach, head + 1), farTo = major - head - 1;
        if (firstMay && farMay && farFrom <= firstTo + 1) {
            measure(firstFrom, farTo);
        } else {
            if (firstMay) measure(firstFrom, firstTo);
            if (farMay) measure(farFrom, farTo);
        }
        ink.ForgetTested();
        measure(major, major);
        if (allInside) {
            inside.Finish();
            return judge(firstMay, farMay);
        }
        if (ink.WasTested()) return judge(firstMay, farMay);
    }
    if (major <= 2 * int64_t(reach) + 1) {
        measure(0, major);
    } else {
        measure(0, reach);
        measure(major - reach, major);
    }
    if (allInside) inside.Finish();
    return judge(true, true);
}

} // namespace

int ProbeArrowheads(int x1, int y1, int x2, int y2) {
    return Probe(x1, y1, x2, y2, nullptr);
}

int ConfirmArrowheads(int point, int code, PassWarning* warning) {
    const SortedPositions positions(TablePoints());
    return Confirm(point, code, positions, warning);
}

int IgnoreArrowLine(int point, int code) {
    PassWarning warning("IgnoreArrowLine");
    const SortedPositions positions(TablePoints());
    if (positions.Of(point) != 0 && !Present(point)) return 1;
    if (code <= 0) return 0;
    return Confirm(point, code, positions, &warning) == 0 ? 1 : 0;
}

namespace {

// The thinning of a filled head leaves a node where its barbs branch off, so a drawn arrow may
// reach this step as its shaft and a head piece (or more pieces) in a straight row: probed one by
// one, the shaft's end lies at the head's base and the head piece is too short for a line of its
// own. Pieces carry on one another when an end lies within this reach of the last one's and runs
// on within this angle.
constexpr double kRowReach = 1.5;
constexpr double kRowAngle = 8.0;
constexpr int kRowPieces = 4;
// A head's node may keep the barbs that run from it back to its base's corners (shorter than the
// largest head, and back along the row by at least this cosine) and spurs of a few pixels.
constexpr double kBarbBack = 0.2;
constexpr double kSpur = 6.0;
// A head's base is more than three line widths wide: its node has ink this far out on both sides.
constexpr double kWideReach = 3.0;

// The point of a present segment that lies at `end` and from which that segment runs straight on
// out through `end`, when no other segment meets them there but barbs (a joint where lines cross
// or branch is a node of the drawing, not a piece of a thinned head); 0 otherwise.
int StraightOn(int end, const SortedPositions& positions, std::vector<int>* pieces) {
    const int count = positions.Count();
    const int at = positions.Of(end);
    if (at == 0) return 0;
    const int other = Partner(end);
    const double px = T().x[end], py = T().y[end];
    const double ox = px - T().x[other], oy = py - T().y[other], ol = std::hypot(ox, oy);
    if (ol == 0) return 0;
    const double least = std::cos(kRowAngle / kDegreesPerRadian);
    const double sharp = std::cos(kJunctionAngle / kDegreesPerRadian);
    int straight = 0, others = 0;
    // The points lie in raster order, row by row: those near `end` lie on either side of it.
    const auto look = [&](int j) {
        const int w = PointSort.SortIndexArray[j];
        if (w < 1 || w > count || w == end || w == other || !Present(w)) return true;
        if (std::fabs(py - T().y[w]) > kRowReach + 1) return false;
        if (!(std::fabs(px - T().x[w]) < kRowReach && std::fabs(py - T().y[w]) < kRowReach)) return true;
        const int wp = Partner(w);
        const double dx = T().x[wp] - T().x[w], dy = T().y[wp] - T().y[w], dl = std::hypot(dx, dy);
        // A step of a pixel or so the tracker left between two pieces goes with the row.
        if (std::fabs(px - T().x[wp]) < kRowReach && std::fabs(py - T().y[wp]) < kRowReach) {
            const int segment = w % 2 == 1 ? w : w - 1;
            if (std::find(pieces->begin(), pieces->end(), segment) == pieces->end()) pieces->push_back(segment);
            return true;
        }
        if (dl == 0) return true;
        const double along = (ox * dx + oy * dy) / (ol * dl);
        // A segment arriving here along the row's way out makes this a sharp junction's blob.
        if (-along >= sharp && std::fabs(px - T().x[w]) < kJunctionReach && std::fabs(py - T().y[w]) < kJunctionReach)
            others += 2;
        else if (straight == 0 && along >= least)
            straight = w;
        else if (dl > kSpur && !(along <= -kBarbBack && dl <= VectorizationSettings.MaxArrowheadLength))
            ++others; // neither a barb back from a head's node to a corner of its base nor a spur
        return true;
    };
    for (int j = at - 1; j >= 1 && look(j); --j) {
    }
    for (int j = at + 1; j <= count && look(j); ++j) {
    }
    return others == 0 ? straight : 0;
}

// Whether the ink at `end` reaches kWideReach pixels out on both sides of its segment, as within a
// head's base (or where lines cross): only there can a row carry a head on. Read from the bits
// alone, so that the pixel tested last stays the probes'; any other raster is asked every time.
bool WideAt(int end, InkLookup& ink, const platform::gdi::Rect& view) {
    if (!ink.OneBit()) return true;
    const int other = Partner(end);
    const double dx = T().x[end] - T().x[other], dy = T().y[end] - T().y[other], length = std::hypot(dx, dy);
    if (length == 0) return false;
    for (const int side : {-1, 1}) {
        const int x = WholePixel(T().x[end] - side * kWideReach * dy / length);
        const int y = WholePixel(T().y[end] + side * kWideReach * dx / length);
        if (x < view.left || x > view.right || y < view.top || y > view.bottom) return false;
        const bool set = (ink.Bits()[int64_t(y) * ink.Stride() + (x >> 3)] & (0x80 >> (x & 7))) != 0;
        if (!(set ? ink.InkIfSet() : ink.InkIfClear())) return false;
    }
    return true;
}

// The far end of the straight row of pieces that carries on from `end`, the pieces' segments
// (first points) added to `pieces`. A row ends at a joint that another segment reaches running back
// along it: that makes the joint's blob a sharp junction's.
int RowEnd(int end, const SortedPositions& positions, std::vector<int>* pieces, InkLookup& ink,
           const platform::gdi::Rect& view) {
    for (int k = 0; k < kRowPieces && WideAt(end, ink, view); ++k) {
        const int w = StraightOn(end, positions, pieces);
        if (w == 0 || std::find(pieces->begin(), pieces->end(), w - (w % 2 == 0 ? 1 : 0)) != pieces->end())
            break;
        pieces->push_back(w % 2 == 1 ? w : w - 1);
        end = Partner(w);
    }
    return end;
}

// Whether a present segment other than the row's pieces ends inside the head at `tip` (within
// `reach` of it, back along the row within 30 degrees) running on towards the tip within 30
// degrees: a line leaving the head back along the arrow, whose junction the thinning has moved
// into the head.
bool LineRunsIntoHead(int tip, int tail, double reach, const std::vector<int>& pieces) {
    const double tx = T().x[tip], ty = T().y[tip];
    const double ox = tx - T().x[tail], oy = ty - T().y[tail], ol = std::hypot(ox, oy);
    if (ol == 0) return false;
    const double least = std::cos(kJunctionAngle / kDegreesPerRadian);
    const int n = TablePoints();
    for (int w = 1; w <= n; ++w) {
        if (!Present(w)) continue;
        const int segment = w % 2 == 1 ? w : w - 1;
        if (std::find(pieces.begin(), pieces.end(), segment) != pieces.end()) continue;
        const double bx = tx - T().x[w], by = ty - T().y[w], bl = std::hypot(bx, by);
        if (bl == 0 || bl > reach || (bx * ox + by * oy) / (bl * ol) < least) continue;
        const int wp = Partner(w);
        const double dx = T().x[w] - T().x[wp], dy = T().y[w] - T().y[wp], dl = std::hypot(dx, dy);
        if (dl > 0 && (dx * ox + dy * oy) / (dl * ol) >= least) return true;
    }
    return false;
}

} // namespace

void MarkArrowLines() {
    const int n = TablePoints();
    // Taken at the first head found, or the first segment with a piece beside it: most batches
    // have neither.
    std::optional<SortedPositions> positions;
    PassWarning warning("IgnoreArrowLine");
    ArrowPass pass;
    std::vector<int> pieces;
    for (int p = 1; p < n; p += 2) {
        if (T().kind[p] >= SegmentKindDropped) continue;
        // The straight row this segment lies in, when pieces carry it on at either end.
        if (!positions) positions.emplace(n);
        pieces.assign(1, p);
        InkLookup& bitsOnly = pass.Reader(VectorizeBuffers.lpEditDib ? VectorizeBuffers.lpEditDib : WorkingRaster.RasterBits);
        const int from = RowEnd(p, *positions, &pieces, bitsOnly, pass.view);
        const int to = RowEnd(p + 1, *positions, &pieces, bitsOnly, pass.view);
        if (NoLongerThan(T().x[from] - T().x[to], T().y[from] - T().y[to], kShortestArrowLine)) continue;
        // The probe walks from the upper end (the left one on a row), as a segment's ends lie.
        const bool fromFirst =
            T().y[from] < T().y[to] || (T().y[from] == T().y[to] && T().x[from] <= T().x[to]);
        const int upper = fromFirst ? from : to, lower = fromFirst ? to : from;
        const int code = Probe(WholePixel(T().x[upper]), WholePixel(T().y[upper]), WholePixel(T().x[lower]),
                               WholePixel(T().y[lower]), &pass) &
                         0xFFFF;
        if (code == 0) continue;
        if (pieces.size() == 1) {
            const int kept = Confirm(p, code, *positions, &warning);
            if (kept < 1 || kept > 3) continue;
            T().arrowType[p] = T().arrowType[p + 1] = uint8_t(kVectorArrowLine1 - 1 + kept);
            continue;
        }
        // Each head is judged on the piece it lies on; the row then becomes this one segment from
        // end to end, the other pieces dropped (their ends lay on it).
        int heads = 0;
        for (const int end : {from, to}) {
            if (!(code & (end == upper ? 1 : 2))) continue;
            const int segment = end % 2 == 1 ? end : end - 1;
            const int bit = end == segment ? 1 : 2;
            const double reach =
                std::min<double>(VectorizationSettings.MaxArrowheadLength,
                                 0.66 * std::hypot(T().x[from] - T().x[to], T().y[from] - T().y[to]));
            if (Confirm(segment, bit, *positions, &warning) == bit &&
                !LineRunsIntoHead(end, end == from ? to : from, reach, pieces))
                heads |= end == from ? 1 : 2;
        }
        if (heads == 0) continue;
        const double fx = T().x[from], fy = T().y[from], tx = T().x[to], ty = T().y[to];
        T().x[p] = fx, T().y[p] = fy, T().x[p + 1] = tx, T().y[p + 1] = ty;
        for (const int piece : pieces)
            if (piece != p) T().kind[piece] = T().kind[piece + 1] = SegmentKindDropped;
        T().arrowType[p] = T().arrowType[p + 1] = uint8_t(kVectorArrowLine1 - 1 + heads);
    }
    pass.MeasureLastPassedOver();
}
