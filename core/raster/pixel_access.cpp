// Single-pixel reads, tests and writes over the four pixel layouts of the working raster.
#include "core/raster/pixel_access.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"

using platform::gdi::ColorRef;
using platform::gdi::RgbQuad;

namespace {

// Gives 0, which is black, for an index past the end of the table, so a table shorter than the bit
// depth allows is never read beyond its last entry.
inline ColorRef EntryColour(size_t index) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    if (index >= table.size()) return 0;
    const RgbQuad& q = table[index];
    return platform::gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// A 24-bit pixel is stored blue, green, red, so red comes from the third byte.
inline ColorRef PixelColour(const uint8_t* p) {
    return platform::gdi::Rgb(p[2], p[1], p[0]);
}

// The row offset is widened to 64 bits before the multiplication, so a large raster does not
// overflow an int. The stride is the working raster's whatever buffer is passed, so bits must
// share its layout.
inline const uint8_t* PixelByte(int y, const uint8_t* bits, int offset) {
    return bits + int64_t(y) * WorkingRaster.RasterStride + offset;
}

// The highest entry of the 24-bit raster's table that holds the pixel's colour; 0 when none does.
inline int MatchTableEntry(const uint8_t* p) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // biClrImportant limits the search but may exceed the table, so the smaller of the two counts.
    // An empty range starts at -1, skips the loop and returns 0.
    uint64_t important = WorkingRaster.BitMapInfo.bmiHeader.biClrImportant;
    int i = int(important < table.size() ? important : table.size()) - 1;
    for (; i >= 0; --i) {
        const RgbQuad& q = table[size_t(i)];
        if (p[0] == q.rgbBlue && p[1] == q.rgbGreen && p[2] == q.rgbRed) return i;
    }
    return 0;
}

inline bool OutsideView(int x, int y) {
    const platform::gdi::Rect& v = PixelAccess.ViewRect;
    return x < v.left || x > v.right || y < v.top || y > v.bottom;
}

} // namespace

// Works in two steps: the switch reduces the pixel to an index d and a colour and leaves both in
// PixelAccess, then the last three lines decide from them whether it is ink.
int TestRasterPixel(int x, int y, const uint8_t* bits) {
    PixelAccessState& s = PixelAccess;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    int d = 0;
    switch (h.biBitCount) {
    case 1: {
        // The leftmost pixel is the top bit: x = 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
        const bool set = (*PixelByte(y, bits, x >> 3) & (0x80 >> (x & 7))) != 0;
        d = set ? 1 : 0;
        s.LastTestedIndex = d;
        s.LastTestedColor = set ? s.PaperColor : 0;
        break;
    }
    case 4: {
        const uint8_t b = *PixelByte(y, bits, x >> 1);
        // The even pixel sits in the high half of the byte: 0x3A gives 3 for even x and 10 for odd
        // x.
        d = (x & 1) ? (b & 0x0F) : (b >> 4);
        s.LastTestedIndex = d;
        s.LastTestedColor = EntryColour(size_t(d));
        break;
    }
    case 8:
        d = *PixelByte(y, bits, x);
        s.LastTestedIndex = d;
        s.LastTestedColor = EntryColour(size_t(d));
        break;
    case 24: {
        const uint8_t* p = PixelByte(y, bits, 3 * x);
        if (WorkingRaster.ColorTable24 == 1) {
            d = MatchTableEntry(p);
            s.LastTestedColor = EntryColour(size_t(d));
        } else {
            const ColorRef c = PixelColour(p);
            if (s.ActiveColorIndex == TrueColorIndex && c == s.ActiveColor24)
                d = TrueColorIndex;
            else
                d = c == s.PaperColor ? 1 : 0;
            s.LastTestedColor = c;
        }
        s.LastTestedIndex = d;
        break;
    }
    default:
        break;
    }
    // An active index decides alone, so the paper colour plays no part here.
    if (s.ActiveColorIndex >= 0) return d == s.ActiveColorIndex ? 1 : 0;
    // With a counted palette the colours are compared, not the indexes, so every entry that holds
    // the paper colour counts as paper.
    if (h.biClrUsed >= 1 && h.biClrUsed <= 256) return s.LastTestedColor != s.PaperColor ? 1 : 0;
    return d != 1 ? 1 : 0;
}

int TestRasterPixelInView(int x, int y, const uint8_t* bits) {
    if (OutsideView(x, y)) return 0;
    return TestRasterPixel(x, y, bits);
}

// Leaves the LastTested fields alone. Unlike TestRasterPixel, it takes a 1-bit pixel's colour from
// the table.
int GetRasterPixel(int x, int y, const uint8_t* bits) {
    PixelAccessState& s = PixelAccess;
    int d = 0;
    switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
    case 1:
        d = (*PixelByte(y, bits, x >> 3) & (0x80 >> (x & 7))) ? 1 : 0;
        break;
    case 4: {
        const uint8_t b = *PixelByte(y, bits, x >> 1);
        d = (x & 1) ? (b & 0x0F) : (b >> 4);
        break;
    }
    case 8:
        d = *PixelByte(y, bits, x);
        break;
    case 24: {
        const uint8_t* p = PixelByte(y, bits, 3 * x);
        if (WorkingRaster.ColorTable24 != 1) {
            // Returns from here because 999 is no table entry: the lookup after the switch would
            // replace this colour with 0.
            s.LastReadColor = PixelColour(p);
            return TrueColorIndex;
        }
        d = MatchTableEntry(p);
        break;
    }
    default:
        break;
    }
    s.LastReadColor = EntryColour(size_t(d));
    return d;
}

int GetRasterPixelInView(int x, int y, const uint8_t* bits) {
    if (OutsideView(x, y)) {
        PixelAccess.LastReadColor = 0;
        return 0;
    }
    return GetRasterPixel(x, y, bits);
}

int PutRasterPixel(int x, int y, int index, uint8_t* bits) {
    switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
    case 1: {
        uint8_t* b = bits + int64_t(y) * WorkingRaster.RasterStride + (x >> 3);
        // Packed layouts change just their own bits of the byte, so the neighbouring pixels
        // survive.
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        *b = index != 0 ? uint8_t(*b | mask) : uint8_t(*b & ~mask);
        break;
    }
    case 4: {
        uint8_t* b = bits + int64_t(y) * WorkingRaster.RasterStride + (x >> 1);
        // The index is cut to four bits, so 18 is written as 2.
        const uint8_t v = uint8_t(index & 0x0F);
        *b = (x & 1) ? uint8_t((*b & 0xF0) | v) : uint8_t((*b & 0x0F) | (v << 4));
        break;
    }
    case 8:
        bits[int64_t(y) * WorkingRaster.RasterStride + x] = uint8_t(index);
        break;
    case 24: {
        uint8_t* p = bits + int64_t(y) * WorkingRaster.RasterStride + 3 * int64_t(x);
        if (WorkingRaster.ColorTable24 == 1) {
            const auto& table = WorkingRaster.BitMapInfo.bmiColors;
            // An index beyond the table writes nothing rather than reading past it.
            if (index >= 0 && size_t(index) < table.size()) {
                const RgbQuad& q = table[size_t(index)];
                p[0] = q.rgbBlue;
                p[1] = q.rgbGreen;
                p[2] = q.rgbRed;
            }
        } else if (index == TrueColorIndex) {
            // The index 999 carries no colour itself; DrawColor24 must be set before the call.
            const ColorRef c = PixelAccess.DrawColor24;
            p[0] = platform::gdi::GetBValue(c);
            p[1] = platform::gdi::GetGValue(c);
            p[2] = platform::gdi::GetRValue(c);
        } else {
            // Without a table, index 0 writes black and any other index except 999 writes white.
            const uint8_t v = index == 0 ? 0 : 255;
            p[0] = p[1] = p[2] = v;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

int PutRasterPixelClipped(int x, int y, int index, uint8_t* bits) {
    const int mode = PixelAccess.ProcessViewOnly;
    if (mode != 0 && mode != 1) return 0;
    if (mode == 1 && OutsideView(x, y)) return 0;
    // The image bounds hold in view mode too: a view rectangle reaching past the image edge must
    // not let a write land outside the pixel rows.
    const int64_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    // RasterHeight drops the sign of the header's height, so a top-down raster passes the same
    // test.
    if (x < 0 || x > width - 1 || y < 0 || y > RasterHeight() - 1) return 0;
    return PutRasterPixel(x, y, index, bits);
}

int ClearRasterPixel(int x, int y, uint8_t* bits) {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (h.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) {
        uint8_t* p = bits + int64_t(y) * WorkingRaster.RasterStride + 3 * int64_t(x);
        p[0] = p[1] = p[2] = 255;
        return 0;
    }
    // Paper is taken to be the last important entry: 1 of 2, 15 of 16 or 255 of 256.
    return PutRasterPixel(x, y, int(h.biClrImportant) - 1, bits);
}
