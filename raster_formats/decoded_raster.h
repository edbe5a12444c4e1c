// A raster being decoded: its header, colour table and a section of its own, which replaces the
// working raster only when the whole file has been read, so a refused file leaves the old one.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <cstdint>

class DecodedRaster {
  public:
    DecodedRaster() = default;
    ~DecodedRaster(); // deletes the section unless it was adopted
    DecodedRaster(const DecodedRaster&) = delete;
    DecodedRaster& operator=(const DecodedRaster&) = delete;

    // Fills the header for width x height at the depth with `colours` table entries (their values
    // are set by the caller). False when the sizes are not positive, the depth is not 1, 4, 8 or
    // 24, or the pixels would not fit a bitmap (computed in 64 bits).
    [[nodiscard]] bool Describe(int64_t width, int64_t height, int bits, size_t colours);
    // Makes the section for the header as it now stands (after the tile choice). -3 on failure.
    [[nodiscard]] int Allocate(platform::gdi::DcHandle dc);

    uint8_t* Row(int64_t y) { return bits_ + y * stride_; }
    int32_t Stride() const { return stride_; }
    void SetStride(int32_t stride) { stride_ = stride; }
    platform::gdi::BitmapInfoBlock& Info() { return info_; }
    platform::gdi::BitmapInfoHeader& Header() { return info_.bmiHeader; }
    uint8_t* Bits() { return bits_; }

    // Puts the decoded raster in place of the working raster; RasterRowBytes and DecodedBuffer
    // follow. -2 when the work row cannot be had.
    [[nodiscard]] int Adopt(platform::gdi::DcHandle dc, int32_t rowBytes);

  private:
    platform::gdi::BitmapInfoBlock info_;
    platform::gdi::BitmapHandle section_;
    uint8_t* bits_ = nullptr;
    int32_t stride_ = 0;
};

// Largest number of rows or columns an image may have here before the extent limit applies.
int64_t DrawingExtentPixels();

// The inclusive columns and rows of the image to keep. For an image beyond the extent limit asks
// whether to load one tile and which (the TILE dialog), then cuts the header (and stride) down to
// it. 0 go on, -5 declined.
[[nodiscard]] int PromptTiledLoad(DecodedRaster& raster, int* x0, int* x1, int* y0, int* y1);

// Procedure of TILE: the column (1000) and row (1004) of the tile; OK takes them (a number
// outside 1..count gives the count), Cancel keeps TileColumn and TileRow.
intptr_t TileDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                     platform::ui::LPARAM lParam);

// Replaces every byte by its complement; returns the length.
int InvertBytes(uint8_t* buffer, int64_t length);
