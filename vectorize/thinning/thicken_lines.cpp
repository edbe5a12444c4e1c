// ThickenThinLines: sweep A widens short runs along the row, sweep B adds rows above or below
// strokes one or two pixels high, sweep C fills the corners of diagonal steps.
#include "vectorize/thinning/thicken_lines.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "services/services.h"
#include "vectorize/thinning/ink_bits.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

int NextInkInOneBitRow(int x, int xEnd, const uint8_t* line, const OneBitInk& k);

// The first column from x up to last (x <= last) whose pixel of a 1-bit row is paper, or
// last + 1 when there is none.
int FirstPaperFrom(const uint8_t* line, int x, int last, const OneBitInk& k) {
    const int64_t rowBytes = WorkingRaster.RasterStride;
    while (x <= last) {
        const int base = x & ~7;
        const int shift = x - base;
        // Column x in the high bit; the bits shifted in at the bottom read as paper.
        const uint64_t ink = k.Word(line, base, rowBytes) << shift;
        const int skip = std::countl_zero(~ink);
        x += skip;
        if (skip < 64 - shift) break;
    }
    return std::min(x, last + 1);
}

// The first column from x down to first (x >= first) whose pixel of a 1-bit row is paper, or
// first - 1 when there is none.
int FirstPaperDownFrom(const uint8_t* line, int x, int first, const OneBitInk& k) {
    const int64_t rowBytes = WorkingRaster.RasterStride;
    while (x >= first) {
        const int64_t base = (int64_t(x) & ~int64_t(7)) - 56; // x in the word's last byte
        const int shift = int(base + 63 - x);
        // Column x in the low bit, x - j at bit j; the bits shifted in at the top read as paper.
        const uint64_t ink = k.Word(line, base, rowBytes) >> shift;
        const int skip = std::countr_zero(~ink);
        x -= skip;
        if (skip < 64 - shift) break;
    }
    return std::max(x, first - 1);
}

struct Sweep {
    int left, top, right, bottom;
    int colour = 0;
    OneBitInk bits = OneBitInk::Now();
    [[nodiscard]] bool Ink(int x, int y) const {
        if (!(x >= left && x <= right && y >= top && y <= bottom)) return false;
        if (bits.oneBit) return bits.At(WorkingRaster.RasterBits, x, y);
        return TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
    }
    [[nodiscard]] bool Paper(int x, int y) const { return !Ink(x, y); }
    void Put(int x, int y) const { (void)PutRasterPixelClipped(x, y, colour, WorkingRaster.RasterBits); }
    // FindNextForegroundPixel with the 1-bit ink values asked once for the whole pass.
    [[nodiscard]] int Next(int x, int y, int xEnd) const {
        if (!bits.oneBit) return FindNextForegroundPixel(x, y, xEnd, WorkingRaster.RasterBits);
        if (y < 0 || y >= RasterHeight()) return -1;
        x = std::max(x, 0);
        xEnd = int(std::min<int64_t>(xEnd, int64_t(WorkingRaster.BitMapInfo.bmiHeader.biWidth) - 1));
        if (x > xEnd) return -1;
        return NextInkInOneBitRow(x, xEnd, WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, bits);
    }
    // The run's colour from the pixel where the scan found it.
    void TakeColour(int x, int y) {
        colour = GetRasterPixel(x, y, WorkingRaster.RasterBits);
        if (colour == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.LastReadColor;
    }
    // The run through ink pixel x of row y: walks left not below left + 1, right not beyond right - 1.
    void Run(int x, int y, int* rs, int* re) const {
        int a = x, b = x;
        if (bits.oneBit && y >= top && y <= bottom) {
            // The ends are found 64 columns at a time.
            const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            if (a - 1 >= left + 1) a = FirstPaperDownFrom(row, a - 1, left + 1, bits) + 1;
            if (b + 1 <= right - 1) b = FirstPaperFrom(row, b + 1, right - 1, bits) - 1;
        } else {
            while (a - 1 >= left + 1 && Ink(a - 1, y))
                --a;
            while (b + 1 <= right - 1 && Ink(b + 1, y))
                ++b;
        }
        *rs = a;
        *re = b;
    }
};

// Tests of whole rows of a 1-bit raster, 64 columns at a time, that tell the sweeps which rows
// they can pass over: each is true whenever its sweep could write anything in the row (and may
// be true when it would not). They look at the row as it stands before the sweep reaches it; a
// row in which no run meets its sweep's first condition is left as it was.
struct RowTests {
    const Sweep& s;
    int64_t rowBytes = WorkingRaster.RasterStride;

    [[nodiscard]] const uint8_t* Line(int y) const {
        return WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
    }
    // Ink of row y in columns first .. last only.
    [[nodiscard]] uint64_t Word(int y, int64_t base, int64_t first, int64_t last) const {
        return s.bits.Word(Line(y), base, rowBytes) & OneBitInk::Columns(base, first, last);
    }
    [[nodiscard]] uint64_t Bit(int y, int64_t x, int64_t first, int64_t last) const {
        return x >= first && x <= last && s.bits.At(WorkingRaster.RasterBits, int(x), y) ? 1 : 0;
    }
    // Sweep A: a run of one or two pixels as the scan finds it (a run is cut at right - 1, and
    // a pixel alone at the right edge is a run of one).
    [[nodiscard]] bool ShortRun(int y, int scanFirst, int scanLast) const {
        const int64_t last = int64_t(s.right) - 1;
        for (int64_t base = scanFirst & ~7; base <= last; base += 64) {
            const uint64_t ink = Word(y, base, scanFirst, last);
            if (!ink) continue;
            const uint64_t n1 = Bit(y, base + 64, scanFirst, last), n2 = Bit(y, base + 65, scanFirst, last);
            const uint64_t before = (ink >> 1) | (Bit(y, base - 1, scanFirst, last) << 63);
            const uint64_t next = (ink << 1) | n1, afterNext = (ink << 2) | (n1 << 1) | n2;
            if (ink & ~before & ~(next & afterNext)) return true;
        }
        return scanLast == s.right && s.Ink(s.right, y) && !(s.right - 1 >= scanFirst && s.Ink(s.right - 1, y));
    }
    // Sweep B: an ink pixel with paper above it.
    [[nodiscard]] bool PaperAbove(int y) const {
        if (y - 1 < s.top) return true;
        for (int64_t base = s.left & ~7; base <= s.right; base += 64)
            if (Word(y, base, s.left, s.right) & ~Word(y - 1, base, s.left, s.right)) return true;
        return false;
    }
    // Sweep C: ink above a column beside a run's end: (c, y - 1) ink, ink beside c in row y, and
    // c itself paper or at the region's edge.
    [[nodiscard]] bool InkAboveARunEnd(int y) const {
        if (y - 1 < s.top) return false;
        for (int64_t base = s.left & ~7; base <= s.right; base += 64) {
            const uint64_t above = Word(y - 1, base, s.left, s.right);
            if (!above) continue;
            const uint64_t row = Word(y, base, s.left, s.right);
            const uint64_t before = (row >> 1) | (Bit(y, base - 1, s.left, s.right) << 63);
            const uint64_t after = (row << 1) | Bit(y, base + 64, s.left, s.right);
            const uint64_t edge = OneBitInk::Columns(base, s.left, s.left) | OneBitInk::Columns(base, s.right, s.right);
            if (above & (before | after) & (~row | edge)) return true;
        }
        return false;
    }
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

// The first ink pixel of a 1-bit row from x to xEnd: bit by bit to a byte boundary, then whole
// bytes (eight at a time) of paper skipped and the first ink bit of the next byte taken.
int NextInkInOneBitRow(int x, int xEnd, const uint8_t* line, const OneBitInk& k) {
    if (!k.inkClear && !k.inkSet) return -1;
    if (k.inkClear && k.inkSet) return x <= xEnd ? x : -1;
    const uint8_t paper = k.inkClear ? 0xFF : 0x00;
    const uint64_t paperWord = k.inkClear ? ~uint64_t(0) : 0;
    for (; x <= xEnd && (x & 7) != 0; ++x)
        if (((line[x >> 3] & (0x80 >> (x & 7))) != 0) == k.inkSet) return x;
    while (x <= xEnd) {
        while (x + 64 <= xEnd + 1) {
            uint64_t w;
            std::memcpy(&w, line + (x >> 3), 8);
            if (w != paperWord) break;
            x += 64;
        }
        while (x + 8 <= xEnd + 1 && line[x >> 3] == paper)
            x += 8;
        if (x > xEnd) break;
        const unsigned inkBits = unsigned(uint8_t(line[x >> 3] ^ paper));
        if (inkBits == 0) {
            // A byte of paper that reaches past xEnd.
            return -1;
        }
        const int at = x + std::countl_zero(uint8_t(inkBits));
        return at <= xEnd ? at : -1;
    }
    return -1;
}

} // namespace

int FindNextForegroundPixel(int x, int y, int xEnd, const uint8_t* bits) {
    const int64_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    if (y < 0 || y >= RasterHeight()) return -1;
    x = std::max(x, 0);
    xEnd = int(std::min<int64_t>(xEnd, width - 1));
    if (x > xEnd) return -1;
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1)
        return NextInkInOneBitRow(x, xEnd, bits + int64_t(y) * WorkingRaster.RasterStride, OneBitInk::Now());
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

    const RowTests rows{s};
    const bool rowTests = s.bits.oneBit;
    // Sweep A: runs of one or two pixels become three wide.
    for (int y = std::max(v.top, 1); y <= std::min(v.bottom, h - 2); ++y) {
        if (y % step == 0) ShowProgressStep(1);
        if (rowTests && !rows.ShortRun(y, scanFirst, scanLast)) continue;
        int x = scanFirst;
        while (x <= scanLast) {
            const int p = s.Next(x, y, scanLast);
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
        if (rowTests && !rows.PaperAbove(y)) continue;
        int x = scanFirst;
        while (x <= scanLast) {
            const int p = s.Next(x, y, scanLast);
            if (p < 0) break;
            int rs, re;
            s.Run(p, y, &rs, &re);
            s.TakeColour(p, y);
            const uint8_t* above = bits + int64_t(y - 1) * WorkingRaster.RasterStride;
            const bool jumps = s.bits.oneBit && y - 1 >= v.top;
            for (int i = rs; i <= re; ++i) {
                // Under ink nothing is added (each pixel writes only its own column): on to the
                // next pixel with paper above.
                if (jumps && (i = FirstPaperFrom(above, i, re, s.bits)) > re) break;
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
        if (rowTests && !rows.InkAboveARunEnd(y)) continue;
        int x = scanFirst;
        while (x <= scanLast) {
            const int p = s.Next(x, y, v.right);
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
