// Reading the working raster's ink a pixel or a byte at a time, for the passes that walk the ink
// as it was before the run.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"

#include <cstdint>

class RasterInk {
  public:
    RasterInk() : bits_(WorkingRaster.RasterBits), stride_(WorkingRaster.RasterStride) {
        oneBit_ = WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1;
        // What TestRasterPixel tells of a set and of a clear bit of a 1-bit raster (the paper's bit
        // depends on the palette and the colour selected), asked once of a byte of our own, so that
        // rows are read a byte at a time and bytes of paper alone are passed over.
        const uint8_t setProbe[1] = {0xFF}, clearProbe[1] = {0x00};
        setInks_ = oneBit_ && TestRasterPixel(0, 0, setProbe) == 1;
        clearInks_ = oneBit_ && TestRasterPixel(0, 0, clearProbe) == 1;
        paperByte_ = !oneBit_ ? -1 : !setInks_ ? 0xFF : !clearInks_ ? 0x00 : -1;
    }
    bool Open() const { return bits_ != nullptr; }
    bool OneBit() const { return oneBit_; }
    bool operator()(int x, int y) const {
        if (oneBit_)
            return ((bits_[int64_t(y) * stride_ + (x >> 3)] >> (7 - (x & 7))) & 1) != 0 ? setInks_
                                                                                        : clearInks_;
        return TestRasterPixel(x, y, bits_) == 1;
    }
    // Whether the 1-bit raster's byte holding x (a multiple of 8) holds paper alone.
    bool PaperByte(int x, int y) const {
        return oneBit_ && bits_[int64_t(y) * stride_ + (x >> 3)] == paperByte_;
    }

  private:
    const uint8_t* bits_;
    int64_t stride_;
    bool oneBit_ = false, setInks_ = false, clearInks_ = false;
    int paperByte_ = -1;
};
