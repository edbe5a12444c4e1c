// Training characters as a run's recognition sees them: a run thins the working raster before it
// labels and recognises, so the glyphs are thinned by the same standard thinning first.
#pragma once

#include "tools/ocr_data/glyph_shapes.h"

namespace ocr_data {

// The bitmap thinned as RunRecognition thins the raster (passes from the run's line width,
// interior removal after the last), with a margin of paper around it. Replaces the working raster.
InkBitmap ThinAsRunsDo(const InkBitmap& ink);

} // namespace ocr_data
