// The standard thinning of a run, applied to one rendered character on a raster of its own.
#include "tools/ocr_data/thinned_glyphs.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "vectorize/thinning/standard_thinning.h"

namespace ocr_data {

InkBitmap ThinAsRunsDo(const InkBitmap& ink) {
    if (ink.width <= 0 || ink.height <= 0) return ink;
    // The thinning leaves the two rows at a band's edges alone, so the glyph gets a paper margin.
    constexpr int kMargin = 4;
    const int width = ink.width + 2 * kMargin, height = ink.height + 2 * kMargin;
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, width, height, 1, 0) != 0) return {};
    PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
    PixelAccess.ActiveColorIndex = -1;
    uint8_t* bits = WorkingRaster.RasterBits;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.At(x, y)) (void)PutRasterPixel(x + kMargin, y + kMargin, 0, bits);
    if (ThinRasterStandard({}, {}, (VectorizationSettings.LineWidth + 1) / 2, 2, 0) < 0) return {};
    InkBitmap out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.pixels[static_cast<size_t>(y) * width + x] = TestRasterPixel(x, y, bits) == 1 ? 1 : 0;
    return out;
}

} // namespace ocr_data
