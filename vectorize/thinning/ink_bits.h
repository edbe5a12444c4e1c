// Which bit value is ink in a 1-bit raster under the current pixel test, asked of the test once
// per value, so that the raster passes can read ink straight from the rows.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"

#include <bit>
#include <cstdint>
#include <cstring>

struct OneBitInk {
    bool oneBit = false;   // the raster is 1-bit
    bool inkClear = false; // a clear bit is ink
    bool inkSet = false;   // a set bit is ink

    static OneBitInk Now() {
        OneBitInk k;
        k.oneBit = WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1;
        if (!k.oneBit) return k;
        const uint8_t clearByte = 0x00, setByte = 0x80;
        k.inkClear = TestRasterPixel(0, 0, &clearByte) == 1;
        k.inkSet = TestRasterPixel(0, 0, &setByte) == 1;
        return k;
    }
    // Ink only where a bit is clear: an all-set byte is eight pixels of paper, an all-clear byte
    // eight of ink.
    [[nodiscard]] bool ClearIsInk() const { return oneBit && inkClear && !inkSet; }
    // The pixel (x, y) of a 1-bit block with the raster's stride.
    [[nodiscard]] bool At(const uint8_t* bits, int x, int y) const {
        const bool set = (bits[int64_t(y) * WorkingRaster.RasterStride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
        return set ? inkSet : inkClear;
    }
    // 64 pixels of a row of rowBytes bytes from column base (a multiple of 8) as ink bits, pixel
    // base + k at bit 63 - k; bytes past the row's end count as paper.
    [[nodiscard]] uint64_t Word(const uint8_t* line, int64_t base, int64_t rowBytes) const {
        const int64_t at = base >> 3;
        uint64_t w = 0;
        if (at >= 0 && at + 8 <= rowBytes) {
            std::memcpy(&w, line + at, 8);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        } else {
            for (int64_t i = 0; i < 8; ++i)
                w = (w << 8) | (at + i >= 0 && at + i < rowBytes ? line[at + i] : (inkSet ? 0x00 : 0xFF));
        }
        if (inkClear && inkSet) return ~uint64_t(0);
        if (inkSet) return w;
        return inkClear ? ~w : 0;
    }
    // Bits 63 - k for the columns base + k that lie in [first, last].
    [[nodiscard]] static uint64_t Columns(int64_t base, int64_t first, int64_t last) {
        if (last < base || first > base + 63 || last < first) return 0;
        uint64_t m = ~uint64_t(0);
        if (first > base) m &= ~uint64_t(0) >> (first - base);
        if (last < base + 63) m &= ~(~uint64_t(0) >> (last - base + 1));
        return m;
    }
};
