// Simple run-end edges and the Canny detector over the working raster.
#include "filters/edge_detection.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "platform/system/huge_pages.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using platform::gdi::ColorRef;
using platform::gdi::Rect;

namespace {

// One run from `start` along a row (or a column) of the work copy: the pixels of the start's colour,
// ending at `limit` at the latest. Returns the run's last position.
template <typename At>
int RunEnd(int start, int limit, const uint8_t* copy, At at) {
    int end = start;
    while (end + 1 <= limit) {
        const auto [x, y] = at(end + 1);
        if (TestRasterPixel(x, y, copy) != 1) break;
        ++end;
    }
    return end;
}

// Sets ActiveColorIndex (and the 24-bit colours) to the pixel's colour for the run tests.
int TakeRunColour(int x, int y, const uint8_t* copy) {
    const int index = GetRasterPixel(x, y, copy);
    if (index == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.ActiveColor24 = PixelAccess.LastReadColor;
    PixelAccess.ActiveColorIndex = index;
    return index;
}

bool IsDrawColourRun(int index, ColorRef colour) {
    if (Colour.DrawColorIndex == TrueColorIndex || index == TrueColorIndex)
        return index == TrueColorIndex && colour == Colour.CurrentColour;
    return index == Colour.DrawColorIndex;
}

template <typename At>
void MarkRuns(int first, int last, const uint8_t* copy, uint8_t* raster, At at) {
    const bool drawColour = Colour.DrawColorIndex != -1;
    for (int p = first; p <= last;) {
        const auto [x, y] = at(p);
        const int index = TakeRunColour(x, y, copy);
        const ColorRef colour = PixelAccess.LastReadColor;
        // The run never takes in the last position: a pixel there is a run of its own.
        const int end = p == last ? p : RunEnd(p, last - 1, copy, at);
        if (!drawColour) {
            const auto [ex, ey] = at(end);
            filters::PutBlack(ex, ey, raster);
        } else if (IsDrawColourRun(index, colour)) {
            filters::PutBlack(x, y, raster);
            const auto [ex, ey] = at(end);
            filters::PutBlack(ex, ey, raster);
        }
        p = end + 1;
    }
}

void ShowCannyError(const char* text) {
    (void)ShowMessage(text, "Canny Edge Detector Error");
}

template <typename T>
bool Allocate(std::vector<T>& v, size_t n, const char* message) {
    try {
        v.clear();
        platform::system::ReserveLarge(v, n);
        v.assign(n, T{});
        return true;
    } catch (const std::bad_alloc&) {
        v.clear();
        if (message != nullptr) ShowCannyError(message);
        return false;
    }
}

constexpr int FollowStepLimit = 8000;

struct FollowFrame {
    int pos;
    int next;
};

// Once the thresholds are known, each possible edge of the edge map is given its class, so that
// the following reads one byte a neighbour instead of the map and the magnitude: followed (its
// magnitude above the low value), seed (at or above the high threshold), both, or neither (no
// edge at once: it can never be reached nor start an edge).
constexpr uint8_t FollowedOnly = 128, FollowedSeed = 127, SeedOnly = 126;
inline bool Followed(uint8_t e) {
    return uint8_t(e - FollowedSeed) <= 1; // 127 or 128
}
inline bool Seed(uint8_t e) {
    return uint8_t(e - SeedOnly) <= 1; // 126 or 127
}

// Marks the possible edges joined to the strong pixel at `start` whose magnitude exceeds the low
// value: depth first, neighbours right, up-right, up, up-left, left, down-left, down, down-right,
// as a recursion would; a branch started after the step limit marks its pixel but goes no
// further. `stack` is the caller's, kept from seed to seed so a sheet with millions of seeds
// allocates once.
void FollowEdges(uint8_t* edge, int cols, int start, std::vector<FollowFrame>& stack) {
    const int offsets[8] = {1, 1 - cols, -cols, -1 - cols, -1, -1 + cols, cols, 1 + cols};
    stack.clear();
    stack.push_back({start, 0});
    int steps = 0;
    while (!stack.empty()) {
        FollowFrame f = stack.back();
        bool deeper = false;
        while (f.next < 8) {
            const int q = f.pos + offsets[f.next++];
            if (!Followed(edge[q])) continue;
            edge[q] = 0;
            if (++steps <= FollowStepLimit) {
                stack.back().next = f.next;
                stack.push_back({q, 0});
                deeper = true;
                break;
            }
        }
        if (!deeper) stack.pop_back();
    }
}

// The grey levels of one row as the smoothing reads them (the real grey level rounded to a float).
class CannyGreyRow {
  public:
    CannyGreyRow(const uint8_t* bits, int cols) : bits_(bits), cols_(cols) {
        // An 8-bit row is one table look-up a pixel; the other depths go through the common reader.
        table_ = filters::ImageBits() == 8 && WorkingRaster.RasterBits == bits;
        if (table_)
            for (int i = 0; i < 256; ++i)
                lut_[i] = float(filters::GreyOf(filters::EntryColour(i)));
        else
            scratch_.resize(size_t(cols));
    }
    void operator()(int r, float* out) {
        if (table_) {
            const uint8_t* row = bits_ + int64_t(WorkingRaster.RasterStride) * r;
            for (int x = 0; x < cols_; ++x)
                out[x] = lut_[row[x]];
            return;
        }
        filters::GreyRow(bits_, r, scratch_.data());
        for (int x = 0; x < cols_; ++x)
            out[x] = float(scratch_[size_t(x)]);
    }

  private:
    const uint8_t* bits_;
    int cols_;
    bool table_ = false;
    float lut_[256] = {};
    std::vector<double> scratch_;
};

// One row of the horizontal pass: the kernel-weighted mean of the row neighbours on the image.
// Inside, where the whole kernel fits, one multiply-add a weight over the row; each pixel's sum
// still takes its terms in kernel order, so the floats are those of a pixel-by-pixel walk.
void SmoothRow(const float* grey, int cols, const std::vector<float>& kernel, float interiorSum, float* acc,
               float* out) {
    const int window = int(kernel.size()), centre = window / 2;
    const int first = centre, last = cols - centre - 1; // the columns with the whole kernel inside
    if (first <= last) {
        const int n = last - first + 1;
        for (int x = 0; x < n; ++x)
            acc[x] = 0.0f;
        for (int k = 0; k < window; ++k) {
            const float weight = kernel[size_t(k)];
            const float* g = grey + k; // grey[first + x - centre + k]
            for (int x = 0; x < n; ++x)
                acc[x] += g[x] * weight;
        }
        for (int x = 0; x < n; ++x)
            out[first + x] = acc[x] / interiorSum;
    }
    auto edgeColumn = [&](int x) {
        float dot = 0.0f, sum = 0.0f;
        for (int k = -centre; k <= centre; ++k) {
            const int xx = x + k;
            if (xx < 0 || xx >= cols) continue;
            dot += grey[xx] * kernel[size_t(centre + k)];
            sum += kernel[size_t(centre + k)];
        }
        out[x] = dot / sum;
    };
    for (int x = 0; x < std::min(first, cols); ++x)
        edgeColumn(x);
    for (int x = std::max(last + 1, first); x < cols; ++x)
        edgeColumn(x);
}

// Derivatives of one row from the smoothed rows above, at and below it (one-sided at the image's
// first and last rows and columns), and the rounded gradient length.
void DerivativeRow(const int16_t* above, const int16_t* row, const int16_t* below, int cols, int16_t* dx,
                   int16_t* dy, int16_t* mag) {
    if (cols == 1) {
        dx[0] = 0;
    } else {
        dx[0] = int16_t(row[1] - row[0]);
        for (int x = 1; x < cols - 1; ++x)
            dx[x] = int16_t(row[x + 1] - row[x - 1]);
        dx[cols - 1] = int16_t(row[cols - 1] - row[cols - 2]);
    }
    for (int x = 0; x < cols; ++x)
        dy[x] = int16_t(below[x] - above[x]);
    for (int x = 0; x < cols; ++x) {
        // Both squares of 16-bit values fit a 32-bit sum, and that integer is exact as a double.
        const int sq = int(dx[x]) * int(dx[x]) + int(dy[x]) * int(dy[x]);
        mag[x] = int16_t(std::sqrt(double(sq)) + 0.5);
    }
}

// The verdict on one pixel from its magnitude, its gradient and the magnitudes around it: the
// magnitude interpolated behind and ahead along the gradient, between the axis neighbour of the
// larger component and the diagonal on the side of the smaller.
inline uint8_t SuppressPixel(const int16_t* above, const int16_t* row, const int16_t* below, int gx, int gy, int x) {
    const int m = row[x];
    if (m == 0) return 255;
    const int ax = gx < 0 ? -gx : gx, ay = gy < 0 ? -gy : gy;
    const bool xMajor = ax >= ay;
    const int sx = gx >= 0 ? 1 : -1;
    const int16_t* ahead = gy >= 0 ? below : above; // the row the gradient points to
    const int16_t* behind = gy >= 0 ? above : below;
    const int axisA = xMajor ? row[x + sx] : ahead[x], axisB = xMajor ? row[x - sx] : behind[x];
    const int diagA = ahead[x + sx], diagB = behind[x - sx];
    const float major = float(xMajor ? ax : ay) / float(m), minor = float(xMajor ? ay : ax) / float(m);
    const float mag1 = float(axisB - m) * major + float(diagB - axisB) * minor;
    const float mag2 = float(float(axisA - m) * major + float(diagA - axisA) * minor);
    return (mag1 > 0.0f || mag2 >= 0.0f) ? 255 : 128;
}

#if defined(__SSE2__)
// Four 16-bit values widened to 32-bit lanes.
inline __m128i Widen4(const int16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// SuppressPixel for the four pixels from x: every neighbour read, the ones along the gradient
// picked by masks; the same float operations in the same order, so the same verdicts.
inline __m128i SuppressFour(const int16_t* above, const int16_t* row, const int16_t* below, const int16_t* dxRow,
                            const int16_t* dyRow, int x) {
    const __m128i zero = _mm_setzero_si128(), minusOne = _mm_set1_epi32(-1);
    const __m128i m = Widen4(row + x), gx = Widen4(dxRow + x), gy = Widen4(dyRow + x);
    const __m128i gxNeg = _mm_cmplt_epi32(gx, zero), gyNeg = _mm_cmplt_epi32(gy, zero);
    const __m128i ax = _mm_sub_epi32(_mm_xor_si128(gx, gxNeg), gxNeg);
    const __m128i ay = _mm_sub_epi32(_mm_xor_si128(gy, gyNeg), gyNeg);
    const __m128i xMajor = _mm_xor_si128(_mm_cmplt_epi32(ax, ay), minusOne);
    const __m128i left = Widen4(row + x - 1), right = Widen4(row + x + 1);
    const __m128i up = Widen4(above + x), upLeft = Widen4(above + x - 1), upRight = Widen4(above + x + 1);
    const __m128i down = Widen4(below + x), downLeft = Widen4(below + x - 1), downRight = Widen4(below + x + 1);
    // Ahead: towards +x where gx >= 0, towards the next row where gy >= 0.
    const __m128i aheadX = Select(gxNeg, left, right), behindX = Select(gxNeg, right, left);
    const __m128i aheadY = Select(gyNeg, up, down), behindY = Select(gyNeg, down, up);
    const __m128i aheadUp = Select(gxNeg, upLeft, upRight), aheadDown = Select(gxNeg, downLeft, downRight);
    const __m128i behindUp = Select(gxNeg, upRight, upLeft), behindDown = Select(gxNeg, downRight, downLeft);
    const __m128i diagA = Select(gyNeg, aheadUp, aheadDown), diagB = Select(gyNeg, behindDown, behindUp);
    const __m128i axisA = Select(xMajor, aheadX, aheadY), axisB = Select(xMajor, behindX, behindY);
    const __m128i isZero = _mm_cmpeq_epi32(m, zero);
    // A zero magnitude divides by one instead; its verdict is "no edge" whatever the quotient.
    const __m128 fm = _mm_cvtepi32_ps(_mm_or_si128(m, _mm_and_si128(isZero, _mm_set1_epi32(1))));
    const __m128 major = _mm_div_ps(_mm_cvtepi32_ps(Select(xMajor, ax, ay)), fm);
    const __m128 minor = _mm_div_ps(_mm_cvtepi32_ps(Select(xMajor, ay, ax)), fm);
    const __m128 mag1 = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(axisB, m)), major),
                                   _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(diagB, axisB)), minor));
    const __m128 mag2 = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(axisA, m)), major),
                                   _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(diagA, axisA)), minor));
    const __m128 none = _mm_or_ps(_mm_cmpgt_ps(mag1, _mm_setzero_ps()), _mm_cmpge_ps(mag2, _mm_setzero_ps()));
    const __m128i noEdge = _mm_or_si128(_mm_castps_si128(none), isZero);
    // 255 where no edge, 128 where possible.
    return Select(noEdge, _mm_set1_epi32(255), _mm_set1_epi32(128));
}
#endif

// Suppression of one row: columns 1 .. cols - 3 decided, the rest no edge.
void SuppressRow(const int16_t* above, const int16_t* row, const int16_t* below, const int16_t* dxRow,
                 const int16_t* dyRow, int cols, uint8_t* out) {
    out[0] = 255;
    for (int x = std::max(cols - 2, 1); x < cols; ++x)
        out[x] = 255;
    int x = 1;
#if defined(__SSE2__)
    // Eight pixels a step; each reads up to one column on either side, inside columns 0 .. cols - 2.
    for (; x + 7 <= cols - 3; x += 8) {
        const __m128i lo = SuppressFour(above, row, below, dxRow, dyRow, x);
        const __m128i hi = SuppressFour(above, row, below, dxRow, dyRow, x + 4);
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
    }
#endif
    for (; x <= cols - 3; ++x)
        out[x] = SuppressPixel(above, row, below, dxRow[x], dyRow[x], x);
}

} // namespace

int DetectEdgesSimple() {
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr) return 0;
    ShowStatusMessage("Allocating Image Memory ..");
    const uint8_t* copy = filters::RenewRasterWorkCopy();
    if (copy == nullptr) {
        (void)ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -1;
    }
    filters::FillWithWhiteBytes(raster);
    const Rect v = ClippedViewRect();
    ShowStatusMessage("Simple Edge Detection...");
    ShowProgressStep(0);
    ShowProgressStep(1);
    const int stepRows = (2 * (v.bottom - v.top) + 10) / 10;
    int done = 0;
    auto step = [&]() {
        if (stepRows > 0 && ++done % stepRows == 0) ShowProgressStep(1);
    };
    for (int y = v.top; y <= v.bottom - 1; ++y) {
        MarkRuns(v.left, v.right, copy, raster, [y](int p) { return std::pair<int, int>{p, y}; });
        step();
    }
    for (int x = v.left; x <= v.right - 1; ++x) {
        MarkRuns(v.top, v.bottom, copy, raster, [x](int p) { return std::pair<int, int>{x, p}; });
        step();
    }
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    PixelAccess.ActiveColorIndex = -1;
    Colour.DrawColorIndex = -1;
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}

std::vector<float> MakeGaussianKernel(float sigma) {
    const int window = int(1 + 2 * std::ceil(2.5 * double(sigma)));
    const int centre = window / 2;
    std::vector<float> kernel(size_t(std::max(window, 1)));
    const float s2 = sigma * sigma;
    float sum = 0.0f;
    for (int i = 0; i < window; ++i) {
        const double x = double(i - centre);
        const float k = float(std::pow(2.71828, -0.5 * x * x / double(s2)) / (double(sigma) * std::sqrt(6.2831853)));
        kernel[size_t(i)] = k;
        sum += k;
    }
    if (sum > 0.0f)
        for (float& k : kernel)
            k /= sum;
    return kernel;
}

int DetectCannyEdges(const uint8_t* bits, int rows, int cols, float sigma, float low, float high, CannyImages& c) {
    const bool keep = c.keepStages;
    c = CannyImages{};
    c.keepStages = keep;
    c.rows = rows;
    c.cols = cols;
    if (rows <= 0 || cols <= 0) return -1;
    const size_t n = size_t(rows) * size_t(cols), w = size_t(cols);
    ShowProgressStep(0);
    const std::vector<float> kernel = MakeGaussianKernel(sigma);
    const int window = int(kernel.size()), centre = window / 2;
    float interiorSum = 0.0f;
    for (const float k : kernel)
        interiorSum += k;

    // The stages run row by row, each a few rows behind the one before it: the horizontal pass
    // keeps the kernel's window of rows, the smoothed image three, the derivatives one; only the
    // magnitudes and the edge map are whole images, as the hysteresis needs them. With
    // keepStages the smoothed image and the derivatives are whole images too.
    std::vector<float> horizontal, greyRow, acc;
    if (!Allocate(horizontal, size_t(window) * w, "Error allocating the buffer image.\n")) return -1;
    if (!Allocate(greyRow, w, "Error allocating the buffer image.\n")) return -1;
    if (!Allocate(acc, w, "Error allocating the buffer image.\n")) return -1;
    std::vector<int16_t> smoothedRing, dxRing, dyRing;
    std::vector<int16_t>& smoothed = keep ? c.smoothed : smoothedRing;
    std::vector<int16_t>& dx = keep ? c.dx : dxRing;
    std::vector<int16_t>& dy = keep ? c.dy : dyRing;
    if (!Allocate(smoothed, keep ? n : 3 * w, "Error allocating the smoothed image.\n")) return -1;
    if (!Allocate(dx, keep ? n : 2 * w, "Error allocating the delta_x image.\n")) return -1;
    if (!Allocate(dy, keep ? n : 2 * w, nullptr)) {
        ShowCannyError("Error allocating the delta_y image.\n");
        return -1;
    }
    if (!Allocate(c.magnitude, n, "Error allocating the magnitude image.\n")) return -1;
    // The suppression writes its verdicts straight into the edge map, where the hysteresis starts.
    if (!Allocate(c.edge, n, "Error allocating the nms image.\n")) return -1;
    const auto hRow = [&](int r) { return horizontal.data() + size_t(r % window) * w; };
    const auto sRow = [&](int r) { return smoothed.data() + size_t(keep ? r : r % 3) * w; };
    const auto dxRow = [&](int r) { return dx.data() + size_t(keep ? r : r % 2) * w; };
    const auto dyRow = [&](int r) { return dy.data() + size_t(keep ? r : r % 2) * w; };
    const auto mRow = [&](int r) { return c.magnitude.data() + size_t(r) * w; };

    CannyGreyRow grey(bits, cols);
    std::vector<int> histogram(32768, 0);
    int horizontalDone = 0, smoothedDone = 0;
    // One progress step for each of the five row stages, spread over the rows they run along.
    int stepsShown = 0;
    for (int q = 0; q < rows; ++q) {
        while (stepsShown < 5 && int64_t(q) * 5 >= int64_t(stepsShown + 1) * rows - 5) {
            ShowProgressStep(1);
            ++stepsShown;
        }
        const int needSmoothed = std::min(q + 1, rows - 1);
        while (smoothedDone <= needSmoothed) {
            const int r = smoothedDone;
            const int needHorizontal = std::min(r + centre, rows - 1);
            for (; horizontalDone <= needHorizontal; ++horizontalDone) {
                grey(horizontalDone, greyRow.data());
                SmoothRow(greyRow.data(), cols, kernel, interiorSum, acc.data(), hRow(horizontalDone));
            }
            // Down the columns, a row at a time; each column's sum in kernel order.
            std::fill(acc.begin(), acc.end(), 0.0f);
            float sum = 0.0f;
            for (int k = -centre; k <= centre; ++k) {
                const int rr = r + k;
                if (rr < 0 || rr >= rows) continue;
                const float weight = kernel[size_t(centre + k)];
                const float* in = hRow(rr);
                for (int x = 0; x < cols; ++x)
                    acc[size_t(x)] += in[x] * weight;
                sum += weight;
            }
            int16_t* out = sRow(r);
            for (int x = 0; x < cols; ++x)
                out[x] = int16_t(acc[size_t(x)] * 90.0f / sum + 0.5f);
            ++smoothedDone;
        }
        const int above = rows == 1 ? q : q == 0 ? 0 : q == rows - 1 ? rows - 2 : q - 1;
        const int below = rows == 1 ? q : q == 0 ? 1 : q == rows - 1 ? rows - 1 : q + 1;
        DerivativeRow(sRow(above), sRow(q), sRow(below), cols, dxRow(q), dyRow(q), mRow(q));
        const int decided = q - 1; // the row whose three magnitude rows are now at hand
        if (decided >= 1 && decided <= rows - 3) {
            uint8_t* out = c.edge.data() + size_t(decided) * w;
            SuppressRow(mRow(decided - 1), mRow(decided), mRow(decided + 1), dxRow(decided), dyRow(decided), cols,
                        out);
            const int16_t* m = mRow(decided);
            for (int x = 1; x <= cols - 3; ++x)
                if (out[x] == 128) ++histogram[size_t(m[x])];
        }
    }
    // The rows never decided are no edge: the first, the last two.
    for (int r = 0; r < rows; ++r)
        if (r < 1 || r > rows - 3) std::fill_n(c.edge.data() + size_t(r) * w, w, uint8_t(255));
    for (; stepsShown < 5; ++stepsShown)
        ShowProgressStep(1);

    int total = 0, largest = 0;
    for (int b = 1; b < 32768; ++b) {
        total += histogram[size_t(b)];
        if (histogram[size_t(b)] != 0) largest = b;
    }
    int r = 1, running = histogram[1];
    const int highCount = int(double(total) * double(high) + 0.5);
    while (r < largest - 1 && running < highCount)
        running += histogram[size_t(++r)];
    const int highThreshold = r;
    const int lowValue = int(double(highThreshold) * double(low) + 0.5);
    c.highThreshold = highThreshold;
    c.lowValue = lowValue;
    uint8_t* edge = c.edge.data();
    const int16_t* mag = c.magnitude.data();
    for (size_t i = 0; i < n; ++i) {
        const int m = mag[i];
        const uint8_t followed = m > lowValue ? (m >= highThreshold ? FollowedSeed : FollowedOnly)
                                              : (m >= highThreshold ? SeedOnly : uint8_t(255));
        edge[i] = edge[i] == 128 ? followed : uint8_t(255);
    }
    std::vector<FollowFrame> stack;
    for (size_t i = 0; i < n; ++i)
        if (Seed(edge[i])) {
            edge[i] = 0;
            FollowEdges(edge, cols, int(i), stack);
        }
    for (size_t i = 0; i < n; ++i)
        edge[i] = edge[i] == 0 ? 0 : 255;
    ShowProgressStep(1);
    return 0;
}

int RunCannyEdgeDetection(float sigma, float low, float high) {
    uint8_t* raster = WorkingRaster.RasterBits;
    const int rows = filters::ImageHeight(), cols = filters::ImageWidth();
    if (raster == nullptr || rows <= 0 || cols <= 0) return -1;
    ShowStatusMessage("Canny Edge Detection...");
    CannyImages c;
    if (DetectCannyEdges(raster, rows, cols, sigma, low, high, c) != 0) {
        ShowProgressStep(0);
        return -1;
    }
    // No edge is byte 255 in every depth (white, or the highest index), an edge black.
    filters::FillWithWhiteBytes(raster);
    if (filters::ImageBits() == 8) {
        // An 8-bit pixel is its byte: the map's 0 and 255 are the indices themselves.
        for (int y = 0; y < rows; ++y)
            std::memcpy(raster + int64_t(WorkingRaster.RasterStride) * y, c.edge.data() + size_t(y) * size_t(cols),
                        size_t(cols));
    } else {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (c.edge[size_t(y) * size_t(cols) + size_t(x)] == 0) filters::PutBlack(x, y, raster);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
