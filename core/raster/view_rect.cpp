// Raster height and view clipping.
#include "core/raster/view_rect.h"

#include "core/raster/state.h"

#include <algorithm>

// Measures the working raster and limits rectangles to it, with inclusive edges throughout, so a
// width of 100 ends at column 99.
int64_t RasterHeight() {
    const int64_t h = WorkingRaster.BitMapInfo.bmiHeader.biHeight;
    return h < 0 ? -h : h;
}

// Sorting each pair of corners first lets a rectangle dragged backwards work: left 50, right -10
// on a 40-pixel width becomes 0 to 39.
platform::gdi::Rect ClipToImage(const platform::gdi::Rect& r, int64_t width, int64_t height) {
    platform::gdi::Rect c;
    c.left = int32_t(std::max<int64_t>(0, std::min(r.left, r.right)));
    c.right = int32_t(std::min<int64_t>(width - 1, std::max(r.left, r.right)));
    c.top = int32_t(std::max<int64_t>(0, std::min(r.top, r.bottom)));
    c.bottom = int32_t(std::min<int64_t>(height - 1, std::max(r.top, r.bottom)));
    return c;
}

platform::gdi::Rect ClippedViewRect() {
    return ClipToImage(PixelAccess.ViewRect, WorkingRaster.BitMapInfo.bmiHeader.biWidth, RasterHeight());
}

platform::gdi::Rect WholeRasterRect() {
    return {0, 0, WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1, int32_t(RasterHeight() - 1)};
}

int64_t ViewRectHeight() {
    const platform::gdi::Rect& v = PixelAccess.ViewRect;
    return int64_t(v.bottom) - v.top + 1;
}

// Nested instances must end in reverse order, since each restores what it found.
WholeImageView::WholeImageView() : saved_(PixelAccess.ViewRect) { PixelAccess.ViewRect = WholeRasterRect(); }

WholeImageView::~WholeImageView() { PixelAccess.ViewRect = saved_; }
