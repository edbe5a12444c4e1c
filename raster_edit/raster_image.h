// Inside the colour code: the working raster seen as width, height, depth, rows and colour table.
#pragma once

#include "core/raster/state.h"
#include "core/raster/view_rect.h"

#include <cstdint>

struct RasterImageView {
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    int64_t Stride = 0;
    uint8_t* Rows = nullptr;

    uint8_t* Row(int y) const { return Rows + Stride * y; }
};

// The working raster's geometry over the given pixel rows (the raster's own when null).
inline RasterImageView WorkingImage(uint8_t* pixels) {
    RasterImageView view;
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    view.Width = header.biWidth;
    view.Height = int(RasterHeight());
    view.Bits = header.biBitCount;
    view.Stride = WorkingRaster.RasterStride;
    view.Rows = pixels ? pixels : WorkingRaster.RasterBits;
    if (!view.Rows || view.Width <= 0) view.Height = 0;
    return view;
}

// Number of colour-table entries of the working raster (the used count, else the table size).
inline int RasterColourCount() {
    const auto& info = WorkingRaster.BitMapInfo;
    const int used = static_cast<int>(info.bmiHeader.biClrUsed);
    const int size = static_cast<int>(info.bmiColors.size());
    if (used > 0 && used <= size) return used;
    return size < 256 ? size : 256;
}

// The progress rule of the colour passes: one step whenever the row is a multiple of a tenth.
class RowProgress {
  public:
    explicit RowProgress(int top, int bottom) : every_((bottom - top + 10) / 10) {
        if (every_ <= 0) every_ = 1;
    }
    bool Due(int row) const { return row % every_ == 0; }

  private:
    int every_;
};
