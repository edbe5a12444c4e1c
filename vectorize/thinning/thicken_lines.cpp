// ThickenThinLines: sweep A widens short runs along the row, sweep B adds rows above or below
// strokes one or two pixels high, sweep C fills the corners of diagonal steps.
#include "vectorize/thinning/thicken_lines.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct Sweep {
    int left, top, right, bottom;
    int colour = 0;
    [[nodiscard]] bool Ink(int x, int y) const {
        return x >= left && x <= right && y >= top && y <= bottom &&
               TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
    }
    [[nodiscard]] bool Paper(int x, int y) const { return !Ink(x, y); }
    void Put(int x, int y) const { (void)PutRasterPixelClipped(x, y, colour, WorkingRaster.RasterBits); }
    // The run's colour from the pixel where the scan found it.
    void TakeColour(int x, int y) {
        colour = GetRasterPixel(x, y, WorkingRaster.RasterBits);
        if (colour == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.LastReadColor;
    }
    // The run through ink pixel x of row y: walks left not below left + 1, right not beyond right - 1.
    void Run(int x, int y, int* rs, int* re) const {
        int a = x, b = x;
        if (clearBitsAreInk && y >= top && y <= bottom) {
            // Whole bytes of ink (all bits clear) are stepped over; the ends are found bit by bit.
            const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            auto ink = [&](int c) { return (row[c >> 3] & (0x80 >> (c & 7))) == 0; };
            while (a - 1 >= left + 1) {
                const int n = a - 1;
                if ((n & 7) == 7 && n - 7 >= left + 1 && row[n >> 3] == 0x00) {
                    a = n - 7;
                    continue;
                }
                if (!ink(n)) break;
                a = n;
            }
            while (b + 1 <= right - 1) {
                const int n = b + 1;
                if ((n & 7) == 0 && n + 7 <= right - 1 && row[n >> 3] == 0x00) {
                    b = n + 7;
                    continue;
                }
                if (!ink(n)) break;
                b = n;
            }
        } else {
            while (a - 1 >= left + 1 && Ink(a - 1, y))
                --a;
            while (b + 1 <= right - 1 && Ink(b + 1, y))
                ++b;
        }
        *rs = a;
        *re = b;
    }
    // A 1-bit raster tested for every colour but paper, or for black: ink is a clear bit.
    bool clearBitsAreInk = WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1 && PixelAccess.ActiveColorIndex <= 0;
};

bool PaperIsInk() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (h.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) return false;
    return PixelAccess.ActiveColorIndex >= 0 && PixelAccess.ActiveColorIndex == int(h.biClrImportant) - 1;
}

// Skips paper a byte (1-bit) or four bytes at a time where every bit of them is set: the paper of a
// 1-bit raster and of grey, palette and white 24-bit rows whose paper is the all-ones value.
int SkipPaper(int x, int xEnd, int y, const uint8_t* bits) {
    if (PaperIsInk()) return x;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return x;
    if (bpp != 1) {
        // An all-ones pixel is paper only when the paper entry is the last of a full table or
        // plain white, which holds for a plain 24-bit raster and for tables of 2^bpp entries.
        if (bpp == 24 && WorkingRaster.ColorTable24 == 1) return x;
        if (bpp != 24 && int(h.biClrImportant) != (1 << bpp)) return x;
        if (bpp == 24 && PixelAccess.PaperColor != platform::gdi::Rgb(255, 255, 255)) return x;
    }
    const uint8_t* line = bits + int64_t(y) * WorkingRaster.RasterStride;
    if (bpp == 1) {
        while (x + 8 <= xEnd + 1 && (x & 7) == 0 && line[x >> 3] == 0xFF)
            x += 8;
        return x;
    }
    const int pixelsPerGroup = 32 / bpp; // whole pixels per 4 bytes for 4 and 8 bits
    if (bpp == 24) {
        // 4 pixels in 12 bytes.
        while (x % 4 == 0 && x + 4 <= xEnd + 1) {
            const uint8_t* p = line + int64_t(x) * 3;
            uint32_t a, b, c;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + 4, 4);
            std::memcpy(&c, p + 8, 4);
            if ((a & b & c) != 0xFFFFFFFFu) break;
            x += 4;
        }
        return x;
    }
    while (x % pixelsPerGroup == 0 && x + pixelsPerGroup <= xEnd + 1) {
        uint32_t w;
        std::memcpy(&w, line + int64_t(x) * bpp / 8, 4);
        if (w != 0xFFFFFFFFu) break;
        x += pixelsPerGroup;
    }
    return x;
}

} // namespace

int FindNextForegroundPixel(int x, int y, int xEnd, const uint8_t* bits) {
    const int64_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    if (y < 0 || y >= RasterHeight()) return -1;
    x = std::max(x, 0);
    xEnd = int(std::min<int64_t>(xEnd, width - 1));
    while (x <= xEnd) {
        x = SkipPaper(x, xEnd, y, bits);
        if (x > xEnd) break;
        if (TestRasterPixel(x, y, bits) == 1) return x;
        ++x;
    }
    return -1;
}

void ThickenThinLines(platform::gdi::DcHandle /*hdc*/) {
    const platform::gdi::Rect v = ClippedViewRect();
    const int w = int(WorkingRaster.BitMapInfo.bmiHeader.biWidth);
    const int h = int(RasterHeight());
    Sweep s{v.left, v.top, v.right, v.bottom};
    const int step = std::max(1, int((3 * (int64_t(v.bottom) - v.top) + 10) / 10));
    PathTracking.RowsPerProgressStep = unsigned(step);
    ShowStatusMessage("Thickening thin lines in BitMap ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    if (v.right < v.left || v.bottom < v.top || WorkingRaster.RasterBits == nullptr) {
        ShowProgressStep(2);
        ShowProgressStep(0);
        return;
    }
    uint8_t* bits = WorkingRaster.RasterBits;
    const int scanFirst = std::max(v.left, 1);
    const int scanLast = std::min(v.right, w - 2);

    // Sweep A: runs of one or two pixels become three wide.
    for (int y = std::max(v.top, 1); y <= std::min(v.bottom, h - 2); ++y) {
        if (y % step == 0) ShowProgressStep(1);
        int x = scanFirst;
        while (x <= scanLast) {
            const int p = FindNextForegroundPixel(x, y, scanLast, bits);
            if (p < 0) break;
            int rs, re;
            s.Run(p, y, &rs, &re);
            s.TakeColour(p, y);
            const int n = re - rs + 1;
            if (n == 2) {
                if (s.Paper(rs - 1, y - 1) && s.Paper(rs - 1, y + 1)) {
                    s.Put(re + 1, y);
                    re += 1;
                } else {
                    s.Put(rs - 1, y);
                }
            } else if (n == 1) {
                const int c = rs;
                if ((s.Ink(c - 1, y - 1) || s.Paper(c + 1, y - 1)) && (s.Ink(c - 1, y + 1) || s.Paper(c + 1, y + 1))) {
                    s.Put(c - 1, y);
                    if (s.Paper(c - 2, y)) {
                        s.Put(c + 1, y);
                        re = c + 1;
                    }
                } else {
                    s.Put(c + 1, y);
                    s.Put(c + 2, y);
                    re = c + 2;
                }
            }
            x = re + 1;
        }
    }

    // Sweep B: strokes one or two pixels high gain rows.
    for (int y = std::max(v.top, 2); y <= std::min(v.bottom, h - 3); ++y) {
        if (y % step == 0) ShowProgressStep(1);
        int x = scanFirst;
        while (x <= scanLast) {
            const int p = FindNextForegroundPixel(x, y, scanLast, bits);
            if (p < 0) break;
            int rs, re;
            s.Run(p, y, &rs, &re);
            s.TakeColour(p, y);
            const uint8_t* above = bits + int64_t(y - 1) * WorkingRaster.RasterStride;
            const bool byteSkips = s.clearBitsAreInk && y - 1 >= v.top;
            for (int i = rs; i <= re; ++i) {
                // Under a whole byte of ink nothing is added (each pixel writes only its own column).
                if (byteSkips && (i & 7) == 0 && i + 7 <= re && above[i >> 3] == 0x00) {
                    i += 7;
                    continue;
                }
                if (s.Ink(i, y - 1)) continue;
                if (s.Ink(i, y + 1)) {
                    if (s.Ink(i, y + 2)) continue;
                    if (s.Paper(i - 1, y - 1) && s.Paper(i + 1, y - 1))
                        s.Put(i, y + 2);
                    else
                        s.Put(i, y - 1);
                    continue;
                }
                if ((s.Ink(i - 1, y - 1) || s.Paper(i - 1, y + 1)) && (s.Ink(i + 1, y - 1) || s.Paper(i + 1, y + 1))) {
                    s.Put(i, y - 1);
                    if (s.Paper(i, y - 2)) s.Put(i, y + 1);
                } else {
                    s.Put(i, y + 1);
                    s.Put(i, y + 2);
                }
            }
            x = re + 1;
        }
    }

    // Sweep C: the corners where a run meets ink diagonally above its ends.
    for (int y = std::max(v.top, 2); y <= std::min(v.bottom, h - 1); ++y) {
        if (y % step == 0) ShowProgressStep(1);
        int x = scanFirst;
        while (x <= scanLast) {
            const int p = FindNextForegroundPixel(x, y, v.right, bits);
            if (p < 0) break;
            int rs, re;
            s.Run(p, y, &rs, &re);
            s.colour = GetRasterPixelInView(p, y, bits);
            if (s.colour == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.LastReadColor;
            if (rs - 1 >= v.left && s.Ink(rs - 1, y - 1)) {
                if (s.Paper(rs, y - 1)) {
                    s.Put(rs, y - 1);
                    s.Put(rs + 1, y - 1);
                    s.Put(rs - 1, y);
                } else if (s.Paper(rs + 1, y - 1)) {
                    s.Put(rs + 1, y - 1);
                    s.Put(rs - 1, y);
                } else if (s.Ink(rs - 1, y - 2)) {
                    if (s.Paper(rs, y - 2)) {
                        s.Put(rs, y - 2);
                        s.Put(rs + 1, y - 2);
                        s.Put(rs - 1, y);
                    } else if (s.Paper(rs + 1, y - 2)) {
                        s.Put(rs + 1, y - 2);
                        s.Put(rs - 1, y);
                    }
                }
            }
            if (re + 1 <= v.right && s.Ink(re + 1, y - 1)) {
                bool widened = false;
                if (s.Paper(re, y - 1)) {
                    s.Put(re, y - 1);
                    s.Put(re - 1, y - 1);
                    s.Put(re + 1, y);
                    widened = true;
                } else if (s.Paper(re - 1, y - 1)) {
                    s.Put(re - 1, y - 1);
                    s.Put(re + 1, y);
                    widened = true;
                } else if (s.Ink(re + 1, y - 2)) {
                    if (s.Paper(re, y - 2)) {
                        s.Put(re, y - 2);
                        s.Put(re - 1, y - 2);
                        s.Put(re + 1, y);
                        widened = true;
                    } else if (s.Paper(re - 1, y - 2)) {
                        s.Put(re - 1, y - 2);
                        s.Put(re + 1, y);
                        widened = true;
                    }
                }
                if (widened) re += 1;
            }
            x = re + 1;
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
}
