// Training shapes from fonts: a character rendered with FreeType, thresholded to ink and paper as a
// scan would be, and sampled into the 12 x 16 grid the way recognition samples an upright object.
#pragma once

#include "recognition/training/training_set.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ocr_data {

// A one-bit picture, row after row: 1 ink, 0 paper.
struct InkBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct RenderStyle {
    int pixelHeight = 40; // the font's em in pixels
    int threshold = 128;  // grey level from which a pixel is ink
    int thicken = 0;      // pixels of ink added around every stroke (heavier pens, blurred scans)
};

// Styles given as "EM" or "EMtPEN" (em size and pen in pixels), comma-separated ("32,60t2"); empty
// when the text is empty or an item is not such a style (an em under 4 pixels, a pen without
// its width).
std::vector<RenderStyle> ParseRenderStyles(const std::string& text);

// The character c of the font at path, trimmed to its ink; empty (width 0) when the font has no
// glyph for it or it has no ink.
InkBitmap RenderCharacter(const std::string& fontPath, uint8_t c, const RenderStyle& style);

// The largest 8-connected piece of ink, trimmed; *share gets its part of all the ink (1 when the
// character is one piece).
InkBitmap LargestInkObject(const InkBitmap& ink, double* share);

// The grid of an upright object whose box is the whole bitmap (column after column: byte
// c * 16 + r), sampled as recognition samples: stretched to the grid, but centred without
// stretching where the object is less than half the grid's width or height.
void SampleInkGrid(const InkBitmap& ink, uint8_t* grid /* 192 bytes */);

// One training shape per font, style and character (characters without a glyph are left out), in
// that order. treat, when given, changes each rendered character before it is sampled (the
// thinning a run applies before it recognises).
std::vector<TrainingShape> MakeFontShapes(const std::vector<std::string>& fonts, const std::string& characters,
                                          const std::vector<RenderStyle>& styles,
                                          const std::function<InkBitmap(const InkBitmap&)>& treat = {});

} // namespace ocr_data
