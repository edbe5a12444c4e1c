// TestRasterPixel for passes that test millions of pixels of buffers laid out as the working
// raster. In the 1-bit and 8-bit layouts its answer and the index and colour it leaves behind
// depend on the pixel's value alone while the colour state stays as it is, so each value is asked
// of TestRasterPixel once and a test is then a table read, inline. The other layouts call it.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"

#include <cstdint>

class PixelTestTable {
  public:
    // Asks every pixel value of the working raster's layout; what the questions leave in
    // LastTestedIndex and LastTestedColor is put back. Valid while the layout, the palette and the
    // ink rule (ActiveColorIndex, ActiveColor24, PaperColor) stay as they are.
    PixelTestTable() {
        const int depth = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        if (depth == 1)
            layout_ = Layout::OneBit;
        else if (depth == 8)
            layout_ = Layout::Byte;
        else
            return;
        const int index = PixelAccess.LastTestedIndex;
        const platform::gdi::ColorRef colour = PixelAccess.LastTestedColor;
        const int values = layout_ == Layout::OneBit ? 2 : 256;
        for (int v = 0; v < values; ++v) {
            // A first pixel whose value is v: the set bit of a 1-bit pixel is its byte's top bit.
            const uint8_t pixel = layout_ == Layout::OneBit ? uint8_t(v << 7) : uint8_t(v);
            ink_[v] = uint8_t(TestRasterPixel(0, 0, &pixel));
            index_[v] = PixelAccess.LastTestedIndex;
            colour_[v] = PixelAccess.LastTestedColor;
        }
        PixelAccess.LastTestedIndex = index;
        PixelAccess.LastTestedColor = colour;
        stride_ = WorkingRaster.RasterStride;
    }

    // TestRasterPixel(x, y, bits), leaving the same LastTestedIndex and LastTestedColor.
    [[nodiscard]] int Test(int x, int y, const uint8_t* bits) const {
        switch (layout_) {
        case Layout::OneBit:
            return Leave((bits[int64_t(y) * stride_ + (x >> 3)] >> (7 - (x & 7))) & 1);
        case Layout::Byte:
            return Leave(bits[int64_t(y) * stride_ + x]);
        case Layout::Other:
            break;
        }
        return TestRasterPixel(x, y, bits);
    }

    // For walks that read the bits themselves: whether the raster is 1-bit, the answer for each
    // bit value, and the row stride. Leave(v) records a test of a pixel of value v as Test does.
    [[nodiscard]] bool OneBit() const { return layout_ == Layout::OneBit; }
    [[nodiscard]] int InkOf(int value) const { return ink_[value]; }
    [[nodiscard]] int64_t Stride() const { return stride_; }
    int Leave(int value) const {
        PixelAccess.LastTestedIndex = index_[value];
        PixelAccess.LastTestedColor = colour_[value];
        return ink_[value];
    }

  private:
    enum class Layout : uint8_t { Other, OneBit, Byte };
    Layout layout_ = Layout::Other;
    int64_t stride_ = 0;
    uint8_t ink_[256] = {};
    int32_t index_[256] = {};
    platform::gdi::ColorRef colour_[256] = {};
};
