// Ink tests of many pixels of one pixel block, as TestRasterPixel answers them. In a one-bit raster
// the answer depends on the pixel's bit alone (the colour and paper settings do not change while a
// pass probes), so both answers are asked of TestRasterPixel once and each pixel is then read as a
// bit. The probes of the arrow and curve passes test millions of pixels a run.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"

#include <cmath>
#include <cstdint>

// std::lround (halves away from zero) of a pixel place. Below 2^50 the fraction x - trunc(x) is
// exact, so the rounding is decided without the library call the ring probes would make millions
// of times. The step up or down is added as a number, not branched on: which way a probe's places
// round is as good as random, and a branch on it was mispredicted about half the time.
inline long RoundPixelPlace(double x) {
    if (!(std::fabs(x) < 1.0e15)) return std::lround(x);
    const auto whole = static_cast<long long>(x);
    const double fraction = x - static_cast<double>(whole);
    return long(whole + static_cast<long long>(fraction >= 0.5) - static_cast<long long>(fraction <= -0.5));
}

class InkLookup {
  public:
    explicit InkLookup(const uint8_t* bits) : bits_(bits) {
        if (!bits_ || WorkingRaster.BitMapInfo.bmiHeader.biBitCount != 1) return;
        // The two answers, asked of one byte of each kind; what a test leaves behind is put back.
        const int index = PixelAccess.LastTestedIndex;
        const platform::gdi::ColorRef colour = PixelAccess.LastTestedColor;
        const uint8_t set = 0xFF, clear = 0x00;
        ifSet_ = TestRasterPixel(0, 0, &set);
        ifClear_ = TestRasterPixel(0, 0, &clear);
        PixelAccess.LastTestedIndex = index;
        PixelAccess.LastTestedColor = colour;
        stride_ = WorkingRaster.RasterStride;
        oneBit_ = true;
    }
    // The last pixel is tested once more the usual way, so the tested index and colour are those a
    // test of every pixel in turn leaves.
    ~InkLookup() {
        if (oneBit_ && tested_) (void)TestRasterPixel(lastX_, lastY_, bits_);
    }
    InkLookup(const InkLookup&) = delete;
    InkLookup& operator=(const InkLookup&) = delete;

    // TestRasterPixel(x, y, bits) for a pixel of the block.
    int Test(int x, int y) {
        if (!oneBit_) return TestRasterPixel(x, y, bits_);
        tested_ = true;
        lastX_ = x;
        lastY_ = y;
        const uint8_t byte = bits_[int64_t(y) * stride_ + (x >> 3)];
        return (byte & (0x80 >> (x & 7))) != 0 ? ifSet_ : ifClear_;
    }

    // For walks that read the bits themselves: whether the block is read bit by bit, the answer
    // for a set and for a clear bit, the row stride; Tested records the pixel a walk tested last.
    [[nodiscard]] bool OneBit() const { return oneBit_; }
    [[nodiscard]] bool InkIfSet() const { return ifSet_ == 1; }
    [[nodiscard]] bool InkIfClear() const { return ifClear_ == 1; }
    [[nodiscard]] const uint8_t* Bits() const { return bits_; }
    [[nodiscard]] int64_t Stride() const { return stride_; }
    void Tested(int x, int y) {
        tested_ = true;
        lastX_ = x;
        lastY_ = y;
    }
    // For walks that measure out of order: whether a pixel was read since ForgetTested.
    void ForgetTested() { tested_ = false; }
    [[nodiscard]] bool WasTested() const { return tested_; }

  private:
    const uint8_t* bits_;
    bool oneBit_ = false;
    int ifSet_ = 0, ifClear_ = 0;
    int64_t stride_ = 0;
    bool tested_ = false;
    int lastX_ = 0, lastY_ = 0;
};
