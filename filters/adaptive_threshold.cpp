// Adaptive threshold from a ring of cumulative row sums.
#include "filters/adaptive_threshold.h"

#include "core/raster/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void ShowError(const char* text) {
    (void)ShowMessage(text, "Adaptive Thresholding Error");
}

// The truncated grey levels (0 .. 255, in 16 bits) of the rows of the raster: by table for indexed
// pixels, so the passes that read each row twice pay for the arithmetic once per colour.
class GreyLevels {
  public:
    explicit GreyLevels(int width) : scratch_(static_cast<size_t>(width)) {
        const int bits = filters::ImageBits();
        indexed_ = bits == 8;
        if (indexed_)
            for (int i = 0; i < 256; ++i)
                lut_[i] = uint16_t(filters::GreyOf(filters::EntryColour(i)));
    }
    void operator()(const uint8_t* bits, int y, std::vector<uint16_t>& out) {
        if (indexed_) {
            const uint8_t* row = bits + int64_t(WorkingRaster.RasterStride) * y;
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = lut_[row[x]];
            return;
        }
        filters::GreyRow(bits, y, scratch_.data());
        for (size_t x = 0; x < out.size(); ++x)
            out[x] = uint16_t(scratch_[x]);
    }

  private:
    std::vector<double> scratch_;
    uint16_t lut_[256] = {};
    bool indexed_ = false;
};

// The totals of the window rows for one row of the image: D(x) = S(x, newest) - S(x, oldest), the
// (scaled) total of columns 0 .. x over the rows the window covers (exact modulo 2^32, as is each
// difference of two of them).
void WindowColumns(const uint32_t* newest, const uint32_t* oldest, int W, uint32_t* d) {
    if (oldest == nullptr) {
        std::copy(newest, newest + W, d);
        return;
    }
    for (int x = 0; x < W; ++x)
        d[x] = newest[x] - oldest[x];
}

#if defined(__SSE2__)
// Four 32-bit running totals from `carry` on: v's lanes summed within the four, plus carry.
inline __m128i RunningTotals(__m128i v, __m128i& carry) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    carry = _mm_shuffle_epi32(v, 0xFF);
    return v;
}
#endif

// Adds a row to the ring: S(x, slot) = S(x, previous) + (100 - t) x the grey total of the row's
// columns 0 .. x. The sums are taken of keep x grey (keep = 100 - t), so the difference of two is
// the right side of the ink test, keep x the window's grey total, at once: that product is at most
// 100 x 255 x 201 x 200, below 2^31, so the difference modulo 2^32 is it exactly. keep x grey
// itself is at most 100 x 255, below 2^16. The running total along the row is taken four columns
// at a time; sums modulo 2^32 come out the same in any grouping. With `oldest`, also
// D(x) = S(x, slot) - S(x, oldest) into `d`, the window's totals (WindowColumns).
void AddRowSums(const uint16_t* grey, uint32_t keep, const uint32_t* previous, int W, uint32_t* slot,
                const uint32_t* oldest = nullptr, uint32_t* d = nullptr) {
    uint32_t rowSum = 0;
    int x = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    const __m128i keep16 = _mm_set1_epi16(int16_t(keep)), zero = _mm_setzero_si128();
    const auto put = [&](int at, __m128i v) {
        if (previous != nullptr) v = _mm_add_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + at)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + at), v);
        // Read after the store: with a window of one row the oldest slot is this one.
        if (oldest != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at),
                             _mm_sub_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(oldest + at))));
    };
    for (; x + 8 <= W; x += 8) {
        const __m128i scaled = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x)), keep16);
        put(x, RunningTotals(_mm_unpacklo_epi16(scaled, zero), carry));
        put(x + 4, RunningTotals(_mm_unpackhi_epi16(scaled, zero), carry));
    }
    rowSum = uint32_t(_mm_cvtsi128_si32(carry));
#endif
    for (; x < W; ++x) {
        rowSum += keep * grey[x];
        slot[x] = (previous == nullptr ? 0u : previous[x]) + rowSum;
        if (oldest != nullptr) d[x] = slot[x] - oldest[x];
    }
}

// The ink test of one row: ink where grey x (x2 - x1) x rows <= (100 - t) x sum / 100, with the
// division truncating, which for whole numbers is 100 x grey x (x2 - x1) x rows <= (100 - t) x sum.
// `d` holds the window totals already times (100 - t). Both sides stay below 2^31 (at most
// 255 x 200 x 201 x 100 and 100 x 255 x 201 x 200), so a signed compare is exact. `ink` gets
// inkByte where the pixel is ink, paperByte elsewhere.
void InkRow(const uint16_t* grey, const uint32_t* d, int W, int w, uint32_t rowFactor, uint8_t* ink, uint8_t inkByte,
            uint8_t paperByte) {
    const int h = w / 2;
    auto edge = [&](int x) {
        const int x1 = std::max(x - h, 1), x2 = std::min(x + h, W - 1);
        if (x2 < x1) { // a one-column image has no window
            ink[x] = paperByte;
            return;
        }
        const uint32_t sum = d[x2] - d[x1 - 1];
        ink[x] = uint64_t(grey[x]) * uint32_t(x2 - x1) * rowFactor * 100u <= sum ? inkByte : paperByte;
    };
    // Columns h + 1 .. W - 1 - h see the whole window, x2 - x1 = 2h.
    const int first = h + 1, last = W - 1 - h;
    for (int x = 0; x < std::min(first, W); ++x)
        edge(x);
    const uint32_t factor = uint32_t(2 * h) * rowFactor * 100u; // below 2^22
    int x = first;
#if defined(__SSE2__)
    {
        // grey x factor from 16-bit products: factor = high x 2^16 + low, and grey x low is the
        // 32-bit number whose halves the low and high 16-bit products give.
        const __m128i low = _mm_set1_epi16(int16_t(factor & 0xFFFFu)), high = _mm_set1_epi16(int16_t(factor >> 16));
        const __m128i zero = _mm_setzero_si128();
        const __m128i inkBytes = _mm_set1_epi8(char(inkByte)), paperBytes = _mm_set1_epi8(char(paperByte));
        for (; x + 15 <= last; x += 16) {
            __m128i paper[2];
            for (int half = 0; half < 2; ++half) {
                const int at = x + 8 * half;
                const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + at));
                const __m128i lo = _mm_mullo_epi16(g, low), hi = _mm_mulhi_epu16(g, low), top = _mm_mullo_epi16(g, high);
                __m128i left[2] = {_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpacklo_epi16(zero, top)),
                                   _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), _mm_unpackhi_epi16(zero, top))};
                __m128i more[2];
                for (int q = 0; q < 2; ++q) {
                    const int c = at + 4 * q;
                    const __m128i sum =
                        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + c + h)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + c - h - 1)));
                    more[q] = _mm_cmpgt_epi32(left[q], sum); // paper where grey x factor > sum
                }
                paper[half] = _mm_packs_epi32(more[0], more[1]);
            }
            const __m128i mask = _mm_packs_epi16(paper[0], paper[1]);
            const __m128i bytes = _mm_or_si128(_mm_and_si128(mask, paperBytes), _mm_andnot_si128(mask, inkBytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ink + x), bytes);
        }
    }
#endif
    for (; x <= last; ++x) {
        const uint32_t sum = d[x + h] - d[x - h - 1];
        ink[x] = grey[x] * factor <= sum ? inkByte : paperByte;
    }
    for (x = std::max(last + 1, first); x < W; ++x)
        edge(x);
}

} // namespace

int ThresholdAdaptive(int t, int w) {
    uint8_t* raster = WorkingRaster.RasterBits;
    const int W = filters::ImageWidth(), H = filters::ImageHeight();
    if (raster == nullptr || W <= 0 || H <= 0) return -1;
    // The running sums stay exact only up to a window of 200 pixels; a percentage beyond 0..100
    // would wrap the unsigned test.
    w = std::clamp(w, 1, 200);
    t = std::clamp(t, 0, 100);
    // No copy of the raster: row j is read when it enters the ring (the first w rows before any
    // row is written) and when it is tested, and written only after that, so every read sees
    // the untouched pixels a work copy would hold, without a second image in memory.
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    ShowStatusMessage("Allocating Image Memory ..");
    auto ring = filters::TryAllocate<uint32_t>(int64_t(W) * int64_t(w));
    if (!ring) {
        ShowError("Unable to allocate Integer Image Height memory");
        return -1;
    }
    const uint8_t* pixels = raster;
    GreyLevels greyLevels(W);
    std::vector<uint16_t> grey(static_cast<size_t>(W));
    std::vector<uint32_t> window(static_cast<size_t>(W));
    std::vector<uint8_t> ink(static_cast<size_t>(W));
    // Slot s holds S(x, row of slot s) for every column x: (100 - t) x the grey total of columns
    // 0..x over rows 0..that row.
    const auto slotRow = [&](int slot) { return ring.get() + size_t(slot) * size_t(W); };

    ShowStatusMessage("Adaptive Thresholding...");
    ShowProgressStep(0);
    const int stepRows = (H + 10) / 10;
    const uint32_t keep = uint32_t(100 - t);
    const bool eightBit = filters::ImageBits() == 8;

    // Taller than the window: the ring of the last w rows, the window the w - 1 rows after the
    // oldest. Not taller: every row of the image, counted as one row more, as the window would be.
    const bool shortImage = H <= w;
    std::vector<uint32_t> whole;
    int newest = w - 1;
    uint32_t rowFactor = uint32_t(w);
    if (shortImage) {
        whole.assign(size_t(W), 0);
        for (int y = 0; y < H; ++y) {
            greyLevels(pixels, y, grey);
            AddRowSums(grey.data(), keep, whole.data(), W, whole.data());
        }
        rowFactor = uint32_t(H + 1);
        WindowColumns(whole.data(), nullptr, W, window.data());
    } else {
        for (int y = 0; y < w; ++y) {
            greyLevels(pixels, y, grey);
            AddRowSums(grey.data(), keep, y == 0 ? nullptr : slotRow(y - 1), W, slotRow(y));
        }
    }

    for (int j = 0; j < H; ++j) {
        greyLevels(pixels, j, grey);
        if (!shortImage) {
            // The first w rows share one window; after that it moves with every row.
            if (j >= w) {
                const int slot = (newest + 1) % w;
                AddRowSums(grey.data(), keep, slotRow(newest), W, slotRow(slot), slotRow((slot + 1) % w),
                           window.data());
                newest = slot;
            } else if (j == 0) {
                WindowColumns(slotRow(newest), slotRow((newest + 1) % w), W, window.data());
            }
        }
        // The row's bytes all 255 (its padding too, as a fill of the whole raster would leave
        // them), then the ink.
        uint8_t* out = raster + int64_t(WorkingRaster.RasterStride) * j;
        if (eightBit) {
            // An 8-bit pixel is its byte: 0 for ink, 255 for the background, written in place.
            InkRow(grey.data(), window.data(), W, w, rowFactor, out, 0, 255);
            std::fill(out + W, out + WorkingRaster.RasterStride, uint8_t(255));
        } else {
            InkRow(grey.data(), window.data(), W, w, rowFactor, ink.data(), 1, 0);
            std::fill(out, out + WorkingRaster.RasterStride, uint8_t(255));
            for (int x = 0; x < W; ++x)
                if (ink[size_t(x)] != 0) filters::PutBlack(x, j, raster);
        }
        if ((stepRows > 0 && j % stepRows == 0) || j == H - 1) ShowProgressStep(1);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
