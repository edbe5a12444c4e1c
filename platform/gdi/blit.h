// Block transfers between contexts: BitBlt, StretchBlt, StretchDIBits and PatBlt with ternary
// raster operations and the stretch modes.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

namespace platform::gdi {

// Ternary raster operations: bits 16..23 are the truth table over pattern, source and target.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGECOPY = 0x00C000CA;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATPAINT = 0x00FB0A09;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// How rows and columns are merged when a transfer shrinks: AND (black wins), OR (white wins),
// dropped, or averaged.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
int SetStretchBltMode(DcHandle dc, int mode);

// How HALFTONE transfers adjust the colours: gammas in ten-thousandths (10000 is linear), source
// levels below the reference black (0..4000) become black and above the reference white
// (6000..10000) white. Contrast, brightness, colourfulness and tint are kept but must be 0.
struct ColorAdjustment {
    uint16_t caSize = 24;
    uint16_t caFlags = 0;
    uint16_t caIlluminantIndex = 0;
    uint16_t caRedGamma = 10000;
    uint16_t caGreenGamma = 10000;
    uint16_t caBlueGamma = 10000;
    uint16_t caReferenceBlack = 0;
    uint16_t caReferenceWhite = 10000;
    int16_t caContrast = 0;
    int16_t caBrightness = 0;
    int16_t caColorfulness = 0;
    int16_t caRedGreenTint = 0;
};
// False for values out of their ranges (the adjustment stays as it was).
bool SetColorAdjustment(DcHandle dc, const ColorAdjustment& adjustment);
int GetStretchBltMode(DcHandle dc);

// Coordinates are logical in each context. Source pixels are converted to the target's format
// (nearest table entry for indexed targets) before the operation. A null source is allowed only
// for operations that do not use it.
bool BitBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle src, int32_t xSrc,
            int32_t ySrc, uint32_t rop);
// Negative widths or heights mirror; such a rectangle runs left (or up) from its origin pixel,
// which it includes.
bool StretchBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle src,
                int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t rop);
bool PatBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);

// Transfers from pixels in memory described by info (row 0 of bits is the top row, as in every
// section; bits hold the whole image, stride times rows). When biHeight is positive the source rectangle
// counts its rows from the bottom of the image, as bottom-up bitmaps do: ySrc is the lowest row of the
// rectangle. Returns the number of rows transferred, 0 on failure.
constexpr uint32_t DIB_RGB_COLORS = 0;
int StretchDIBits(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t xSrc,
                  int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const uint8_t* bits,
                  const BitmapInfoBlock& info, uint32_t usage, uint32_t rop);

} // namespace platform::gdi
