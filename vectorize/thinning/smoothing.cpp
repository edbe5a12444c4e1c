// The row rules of line smoothing, applied to the rows and then, through exchanged coordinates,
// to the columns: the turned raster is read in place instead of being rotated into a new block.
#include "vectorize/thinning/smoothing.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int NeighbourOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
constexpr int PaperFill = -2;

// The raster seen along rows (turned false) or along columns (turned true, x and y exchanged).
class Lines {
  public:
    explicit Lines(bool turned) : turned_(turned) {
        const int w = int(WorkingRaster.BitMapInfo.bmiHeader.biWidth);
        const int h = int(RasterHeight());
        right = (turned ? h : w) - 1;
        bottom = (turned ? w : h) - 1;
    }
    int left = 0, top = 0, right = -1, bottom = -1;

    [[nodiscard]] bool Ink(int x, int y) const {
        if (x < 0 || y < 0 || x > right || y > bottom) return false;
        return turned_ ? TestRasterPixel(y, x, WorkingRaster.RasterBits) == 1
                       : TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
    }
    [[nodiscard]] bool Paper(int x, int y) const { return !Ink(x, y); }
    [[nodiscard]] int Colour(int x, int y) const {
        if (x < 0 || y < 0 || x > right || y > bottom) return 0;
        const int c = turned_ ? GetRasterPixel(y, x, WorkingRaster.RasterBits)
                              : GetRasterPixel(x, y, WorkingRaster.RasterBits);
        if (c == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.LastReadColor;
        return c;
    }
    void Put(int x, int y, int index) const {
        if (x < 0 || y < 0 || x > right || y > bottom) return;
        const int px = turned_ ? y : x, py = turned_ ? x : y;
        if (index == PaperFill)
            (void)ClearRasterPixel(px, py, WorkingRaster.RasterBits);
        else
            (void)PutRasterPixelClipped(px, py, index, WorkingRaster.RasterBits);
    }
    [[nodiscard]] int NextInk(int x, int y) const {
        for (; x <= right; ++x)
            if (Ink(x, y)) return x;
        return -1;
    }
    // The run of row y through column c: its first pixel walking left from c (c itself when it is
    // paper), not below left + 1; its last walking right from c + 1 while ink, not beyond right - 1.
    void RunThrough(int c, int y, int* first, int* last) const {
        int a = c;
        if (Ink(c, y))
            while (a - 1 >= left + 1 && Ink(a - 1, y))
                --a;
        int b = c;
        while (b + 1 <= right - 1 && Ink(b + 1, y))
            ++b;
        *first = a;
        *last = b;
    }

  private:
    bool turned_;
};

bool PaletteFill() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const bool palette = h.biBitCount == 4 || h.biBitCount == 8 || (h.biBitCount == 24 && WorkingRaster.ColorTable24 == 1);
    return palette && PixelAccess.ActiveColorIndex != -1;
}

// The colour a removed pixel found at (x, y) takes: the commonest neighbour colour other than the
// one being smoothed, the lowest index on a tie; paper where there is no colour table to choose from.
int FillColour(const Lines& l, int x, int y) {
    if (!PaletteFill()) return PaperFill;
    std::array<int, 256> count{};
    for (const auto& o : NeighbourOffsets) {
        const int nx = x + o[0], ny = y + o[1];
        if (nx < 0 || ny < 0 || nx > l.right || ny > l.bottom) continue;
        const int c = l.Colour(nx, ny);
        if (c >= 0 && c < 256) ++count[size_t(c)];
    }
    const int active = PixelAccess.ActiveColorIndex;
    if (active >= 0 && active < 256) count[size_t(active)] = 0;
    int best = 0;
    for (int i = 1; i < 256; ++i)
        if (count[size_t(i)] > count[size_t(best)]) best = i;
    return best;
}

bool Enclosed(const Lines& l, int x, int y) {
    int ink = 0;
    for (const auto& o : NeighbourOffsets)
        ink += l.Ink(x + o[0], y + o[1]) ? 1 : 0;
    if (ink < 6) return false;
    const bool direct = l.Ink(x, y - 1) && l.Ink(x + 1, y) && l.Ink(x, y + 1) && l.Ink(x - 1, y);
    const bool diagonal = l.Ink(x - 1, y - 1) && l.Ink(x + 1, y - 1) && l.Ink(x + 1, y + 1) && l.Ink(x - 1, y + 1);
    return direct || diagonal;
}

bool RowPaper(const Lines& l, int from, int to, int y) {
    for (int i = from; i <= to; ++i)
        if (l.Ink(i, y)) return false;
    return true;
}
bool RowInk(const Lines& l, int from, int to, int y) {
    for (int i = from; i <= to; ++i)
        if (!l.Ink(i, y)) return false;
    return true;
}

// A run of one to three pixels on the edge of a longer run (side = +1: paper above, the edge
// below; -1 the other way) is removed.
bool ShortRun(const Lines& l, int rs, int re, int y, int side, int fill) {
    const int n = re - rs + 1;
    int a, b;
    l.RunThrough(rs, y + side, &a, &b);
    const int m = b - a + 1;
    const int d = (m == n && l.Paper(rs - 1, y + side) && l.Paper(re + 1, y + side)) ? 2 : 1;
    l.RunThrough(rs, y + side * d, &a, &b);
    const int m2 = b - a + 1;
    if (m2 > n + 2 && a <= rs && re <= b) {
        for (int i = rs; i <= re; ++i)
            l.Put(i, y, fill);
        return true;
    }
    return false;
}

void SmoothingPass(const Lines& l) {
    ShowStatusMessage("Smoothing lines in BitMap ..  ");
    const int step = std::max(1, (l.right - l.left + 10) / 10);
    PathTracking.RowsPerProgressStep = unsigned(step);
    ShowProgressStep(0);
    ShowProgressStep(1);
    for (int y = l.top + 3; y <= l.bottom - 3; ++y) {
        if (y % step == 0) ShowProgressStep(1);
        int x = l.left + 3;
        while (x <= l.right - 3) {
            const int p = l.NextInk(x, y);
            if (p < 0) break;
            int rs = p, re = p;
            while (rs - 1 >= l.left + 1 && l.Ink(rs - 1, y))
                --rs;
            while (re + 1 <= l.right - 1 && l.Ink(re + 1, y))
                ++re;
            const int n = re - rs + 1;
            x = re + 1;
            if (n <= 3) {
                const int fill = FillColour(l, p, y);
                if (n == 1) {
                    const bool ul = l.Ink(p - 1, y - 1), u = l.Ink(p, y - 1), ur = l.Ink(p + 1, y - 1);
                    const bool dl = l.Ink(p - 1, y + 1), dn = l.Ink(p, y + 1), dr = l.Ink(p + 1, y + 1);
                    if ((!ul && !u && !ur && !dn && (dl || dr)) || (!dl && !dn && !dr && !u && (ul || ur)) ||
                        (ul && u && ur && !dn && (dl || dr)) || (dl && dn && dr && !u && (ul || ur))) {
                        l.Put(p, y, fill);
                        continue;
                    }
                    if (Enclosed(l, rs - 1, y) || Enclosed(l, re + 1, y)) {
                        l.Put(p, y, fill);
                        continue;
                    }
                }
                if (RowPaper(l, rs - 1, re + 1, y - 1))
                    (void)ShortRun(l, rs, re, y, +1, fill);
                else if (RowPaper(l, rs - 1, re + 1, y + 1))
                    (void)ShortRun(l, rs, re, y, -1, fill);
                continue;
            }
            // A gap of one to three pixels to the next run, bridged where ink runs under or over it.
            const int next = l.NextInk(re + 1, y);
            if (next < 0) break;
            if (next - re - 1 > 3 || next - re - 1 < 1) continue;
            const int d = (l.Ink(re, y + 1) && l.Ink(next, y + 1) && RowPaper(l, re + 1, next - 1, y + 1)) ? 2 : 1;
            const bool under = RowInk(l, re, next, y + d);
            const bool over = !under && RowInk(l, re, next, y - 1) && l.Paper(re, y + 1 + d) && l.Paper(next, y + 1 + d);
            if (under || over) {
                const int c = l.Colour(re, y);
                for (int i = re + 1; i < next; ++i)
                    l.Put(i, y, c);
            }
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
}

} // namespace

void SmoothColourLines() {
    if (WorkingRaster.RasterBits == nullptr) return;
    const platform::gdi::Rect saved = PixelAccess.ViewRect;
    PixelAccess.ViewRect = WholeRasterRect();
    SmoothingPass(Lines(false));
    // The columns: the same rules over the raster read with x and y exchanged, which the writes
    // honour too, so the whole image stays the area they may reach.
    SmoothingPass(Lines(true));
    PixelAccess.ViewRect = saved;
}
