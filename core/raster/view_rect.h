// The working raster's extent and the part of it on show (ViewRect), for every pass that limits
// itself to either: one rule for the height of a raster and one for clipping to it.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// The working raster's height in rows, whichever way its rows run (a top-down raster's header
// holds the height negative).
[[nodiscard]] int64_t RasterHeight();

// An inclusive rectangle, its corners in either order, limited to an image of width x height
// pixels. Empty (right < left or bottom < top) when no part of it lies on the image.
[[nodiscard]] platform::gdi::Rect ClipToImage(const platform::gdi::Rect& r, int64_t width, int64_t height);

// ViewRect limited to the working raster, so a pass over it never reaches outside the pixel block.
[[nodiscard]] platform::gdi::Rect ClippedViewRect();

// The whole working raster as an inclusive rectangle: 0, 0, width - 1, height - 1.
[[nodiscard]] platform::gdi::Rect WholeRasterRect();

// The rows ViewRect spans, bottom - top + 1, as it stands (not clipped).
[[nodiscard]] int64_t ViewRectHeight();

// ViewRect widened to the whole raster while it lives, and put back afterwards: for the passes that
// work inside ViewRect when a caller wants the whole sheet, whatever the view showed.
class WholeImageView {
  public:
    WholeImageView();
    ~WholeImageView();
    WholeImageView(const WholeImageView&) = delete;
    WholeImageView& operator=(const WholeImageView&) = delete;

  private:
    platform::gdi::Rect saved_;
};
