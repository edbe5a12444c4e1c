// Adaptive threshold from a ring of cumulative row sums.
#include "filters/adaptive_threshold.h"

#include "core/raster/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void ShowError(const char* text) {
    (void)ShowMessage(text, "Adaptive Thresholding Error");
}

// The truncated grey levels of the rows of the work copy: by table for indexed pixels, so the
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
    void operator()(const uint8_t* copy, int y, std::vector<uint32_t>& out) {
        if (indexed_) {
            const uint8_t* row = copy + int64_t(WorkingRaster.RasterStride) * y;
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = lut_[row[x]];
            return;
        }
        filters::GreyRow(copy, y, scratch_.data());
        for (size_t x = 0; x < out.size(); ++x)
            out[x] = uint32_t(scratch_[x]);
    }

  private:
    std::vector<double> scratch_;
    uint32_t lut_[256] = {};
    bool indexed_ = false;
};

} // namespace

int ThresholdAdaptive(int t, int w) {
    uint8_t* raster = WorkingRaster.RasterBits;
    const int W = filters::ImageWidth(), H = filters::ImageHeight();
    if (raster == nullptr || W <= 0 || H <= 0) return -1;
    // The running sums stay exact only up to a window of 200 pixels; a percentage beyond 0..100
    // would wrap the unsigned test.
    w = std::clamp(w, 1, 200);
    t = std::clamp(t, 0, 100);
    ShowStatusMessage("Allocating Image Memory ..");
    const uint8_t* copy = filters::RenewRasterWorkCopy();
    if (copy == nullptr) {
        ShowError("Unable to allocate Image memory");
        return -1;
    }
    auto ring = filters::TryAllocate<uint32_t>(int64_t(W) * int64_t(w));
    if (!ring) {
        ShowError("Unable to allocate Integer Image Height memory");
        return -1;
    }
    GreyLevels greyLevels(W);
    std::vector<uint32_t> grey(static_cast<size_t>(W));
    // Slot s of column x: S(x, row of slot s) = the grey total of columns 0..x over rows 0..that row.
    const auto S = [&](int x, int slot) -> uint32_t& { return ring[size_t(slot) * size_t(W) + size_t(x)]; };
    auto addRow = [&](int y, int slot, int previousSlot) {
        greyLevels(copy, y, grey);
        uint32_t rowSum = 0;
        for (int x = 0; x < W; ++x) {
            rowSum += grey[size_t(x)];
            S(x, slot) = (previousSlot < 0 ? 0u : S(x, previousSlot)) + rowSum;
        }
    };

    filters::FillWithWhiteBytes(raster);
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
            greyLevels(copy, y, grey);
            uint32_t rowSum = 0;
            for (int x = 0; x < W; ++x) {
                rowSum += grey[size_t(x)];
                whole[size_t(x)] += rowSum;
            }
        }
        rowFactor = uint32_t(H + 1);
    } else {
        for (int y = 0; y < w; ++y)
            addRow(y, y, y - 1);
    }

    for (int j = 0; j < H; ++j) {
        if (!shortImage && j >= w) {
            const int slot = (newest + 1) % w;
            addRow(j, slot, newest);
            newest = slot;
        }
        const int oldest = (newest + 1) % w;
        greyLevels(copy, j, grey);
        const uint32_t* newRow = shortImage ? whole.data() : &S(0, newest);
        const uint32_t* oldRow = shortImage ? nullptr : &S(0, oldest);
        uint8_t* out = raster + int64_t(WorkingRaster.RasterStride) * j;
        for (int x = 0; x < W; ++x) {
            const int x1 = std::max(x - w / 2, 1), x2 = std::min(x + w / 2, W - 1);
            if (x2 < x1) continue; // a one-column image has no window
            uint32_t sum = newRow[x2] - newRow[x1 - 1];
            if (!shortImage) sum = sum - oldRow[x2] + oldRow[x1 - 1];
            // trunc(keep x sum / 100) >= g exactly when keep x sum >= 100 g: no division a pixel.
            if (uint64_t(grey[size_t(x)]) * uint32_t(x2 - x1) * rowFactor * 100u > uint64_t(keep) * sum) continue;
            if (eightBit)
                out[x] = 0;
            else
                filters::PutBlack(x, j, raster);
        }
        if ((stepRows > 0 && j % stepRows == 0) || j == H - 1) ShowProgressStep(1);
    }
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
