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

// The truncated grey levels of the rows of the raster: by table for indexed pixels, so the
// passes that read each row twice pay for the arithmetic once per colour.
class GreyLevels {
  public:
    explicit GreyLevels(int width) : scratch_(static_cast<size_t>(width)) {
        const int bits = filters::ImageBits();
        indexed_ = bits == 8;
        if (indexed_)
            for (int i = 0; i < 256; ++i)
                lut_[i] = uint32_t(filters::GreyOf(filters::EntryColour(i)));
    }
    void operator()(const uint8_t* bits, int y, std::vector<uint32_t>& out) {
        if (indexed_) {
            const uint8_t* row = bits + int64_t(WorkingRaster.RasterStride) * y;
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = lut_[row[x]];
            return;
        }
        filters::GreyRow(bits, y, scratch_.data());
        for (size_t x = 0; x < out.size(); ++x)
            out[x] = uint32_t(scratch_[x]);
    }

  private:
    std::vector<double> scratch_;
    uint32_t lut_[256] = {};
    bool indexed_ = false;
};

// The grey totals of the window rows for one row of the image: D(x) = S(x, newest) - S(x, oldest),
// the total of columns 0 .. x over the rows the window covers (exact modulo 2^32, as is each
// difference of two of them).
void WindowColumns(const uint32_t* newest, const uint32_t* oldest, int W, uint32_t* d) {
    if (oldest == nullptr) {
        std::copy(newest, newest + W, d);
        return;
    }
    for (int x = 0; x < W; ++x)
        d[x] = newest[x] - oldest[x];
}

// Adds a row to the ring: S(x, slot) = S(x, previous) + the grey total of the row's columns 0 .. x.
// The running total along the row is taken four columns at a time (two shifted adds within the
// four, then the total so far); sums modulo 2^32 come out the same in any grouping.
// With `oldest`, also D(x) = S(x, slot) - S(x, oldest) into `d`, the window's totals (WindowColumns).
void AddRowSums(const uint32_t* grey, const uint32_t* previous, int W, uint32_t* slot, const uint32_t* oldest = nullptr,
                uint32_t* d = nullptr) {
    uint32_t rowSum = 0;
    int x = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    for (; x + 4 <= W; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, carry);
        carry = _mm_shuffle_epi32(v, 0xFF);
        if (previous != nullptr) v = _mm_add_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + x), v);
        // Read after the store: with a window of one row the oldest slot is this one.
        if (oldest != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                             _mm_sub_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(oldest + x))));
    }
    rowSum = uint32_t(_mm_cvtsi128_si32(carry));
#endif
    for (; x < W; ++x) {
        rowSum += grey[x];
        slot[x] = (previous == nullptr ? 0u : previous[x]) + rowSum;
        if (oldest != nullptr) d[x] = slot[x] - oldest[x];
    }
}

// The ink test of one row: ink (byte 0) where grey x (x2 - x1) x rows <= (100 - t) x sum / 100,
// with the division truncating, which for whole numbers is 100 x grey x (x2 - x1) x rows <=
// (100 - t) x sum. Every factor is small enough for 32 bits: grey x (x2 - x1) x rows x 100 is at most
// 255 x 200 x 201 x 100 and the sum at most 255 x 201 x 200. `ink` gets inkByte where the pixel is
// ink, paperByte elsewhere.
void InkRow(const uint32_t* grey, const uint32_t* d, int W, int w, uint32_t keep, uint32_t rowFactor, uint8_t* ink,
            uint8_t inkByte, uint8_t paperByte) {
    const int h = w / 2;
    auto edge = [&](int x) {
        const int x1 = std::max(x - h, 1), x2 = std::min(x + h, W - 1);
        if (x2 < x1) { // a one-column image has no window
            ink[x] = paperByte;
            return;
        }
        const uint32_t sum = d[x2] - d[x1 - 1];
        ink[x] = uint64_t(grey[x]) * uint32_t(x2 - x1) * rowFactor * 100u <= uint64_t(keep) * sum ? inkByte : paperByte;
    };
    // Columns h + 1 .. W - 1 - h see the whole window, x2 - x1 = 2h.
    const int first = h + 1, last = W - 1 - h;
    for (int x = 0; x < std::min(first, W); ++x)
        edge(x);
    if (first <= last) {
        const uint32_t factor = uint32_t(2 * h) * rowFactor * 100u;
        for (int x = first; x <= last; ++x) {
            const uint32_t sum = d[x + h] - d[x - h - 1];
            ink[x] = grey[x] * factor <= keep * sum ? inkByte : paperByte;
        }
    }
    for (int x = std::max(last + 1, first); x < W; ++x)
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
    std::vector<uint32_t> grey(static_cast<size_t>(W)), window(static_cast<size_t>(W));
    std::vector<uint8_t> ink(static_cast<size_t>(W));
    // Slot s holds S(x, row of slot s) for every column x: the grey total of columns 0..x over rows
    // 0..that row.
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
            AddRowSums(grey.data(), whole.data(), W, whole.data());
        }
        rowFactor = uint32_t(H + 1);
        WindowColumns(whole.data(), nullptr, W, window.data());
    } else {
        for (int y = 0; y < w; ++y) {
            greyLevels(pixels, y, grey);
            AddRowSums(grey.data(), y == 0 ? nullptr : slotRow(y - 1), W, slotRow(y));
        }
    }

    for (int j = 0; j < H; ++j) {
        greyLevels(pixels, j, grey);
        if (!shortImage) {
            // The first w rows share one window; after that it moves with every row.
            if (j >= w) {
                const int slot = (newest + 1) % w;
                AddRowSums(grey.data(), slotRow(newest), W, slotRow(slot), slotRow((slot + 1) % w), window.data());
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
            InkRow(grey.data(), window.data(), W, w, keep, rowFactor, out, 0, 255);
            std::fill(out + W, out + WorkingRaster.RasterStride, uint8_t(255));
        } else {
            InkRow(grey.data(), window.data(), W, w, keep, rowFactor, ink.data(), 1, 0);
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
