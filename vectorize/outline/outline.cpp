// SeparateEdges and OutlineRaster.
#include "vectorize/outline/outline.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "services/services.h"
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/ink_bits.h"
#include "vectorize/thinning/thicken_lines.h"
#include "vectorize/thinning/work_buffer.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Both ends of each range are inclusive, and the bounds are tested before the pixel is read, so a
// neighbour outside r counts as paper.
bool InkIn(const platform::gdi::Rect& r, int x, int y, const uint8_t* bits) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom && TestRasterPixel(x, y, bits) == 1;
}

// A row copy is tested as row 0 of a block that starts at it.
bool RowInk(const platform::gdi::Rect& r, int x, const uint8_t* row) {
    return x >= r.left && x <= r.right && TestRasterPixel(x, 0, row) == 1;
}

// A negative stride or height counts as zero, so neither can wrap into a huge size_t.
size_t PixelBytes() {
    return size_t(std::max(WorkingRaster.RasterStride, 0)) * size_t(std::max<int64_t>(RasterHeight(), 0));
}

void ReportNoMemory() {
    ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory", "Raster File Error");
}

} // namespace

// Interior pixels are visited row by row, left to right, and each is judged on the raster as
// earlier moves left it; the work copy is only read.
void SeparateEdges(platform::gdi::DcHandle /*hdc*/) {
    const platform::gdi::Rect v = ClippedViewRect();
    // About ten progress steps however tall the view: rows 0 to 99 give (99 + 10) / 10 = 10, a
    // step every ten rows.
    const int step = std::max(1, int((int64_t(v.bottom) - v.top + 10) / 10));
    PathTracking.RowsPerProgressStep = unsigned(step);
    ShowStatusMessage("Separating edges in BitMap ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    uint8_t* raster = WorkingRaster.RasterBits;
    const uint8_t* work = VectorizeBuffers.RasterWorkCopy;
    if (raster != nullptr && work != nullptr) {
        auto ink = [&](int x, int y) { return InkIn(v, x, y, raster); };
        // A corner must be paper in both buffers, so a junction never lands on ink or on an
        // interior pixel.
        auto freeCorner = [&](int x, int y) { return !ink(x, y) && !InkIn(v, x, y, work); };
        const int64_t stride = WorkingRaster.RasterStride;
        // Moves a junction pixel (x, y) of the boundaries off the interior, as the four cases say.
        auto separate = [&](int x, int y) -> bool {
            const bool up = ink(x, y - 1), left = ink(x - 1, y), right = ink(x + 1, y), down = ink(x, y + 1);
            // Every case needs three boundary pixels beside this one; most interior pixels have none.
            if (int(up) + int(left) + int(right) + int(down) < 3) return false;
            // The moved pixel takes the colour of the interior pixel, not its own. A 24-bit colour
            // comes beside the index and is copied at once, before another read can replace it.
            const int c = GetRasterPixel(x, y, work);
            if (c == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.LastReadColor;
            // Corners, like the four sides, are read once before any move, so when several cases
            // hold, the later ones still act on the neighbours as they were found.
            const bool ul = freeCorner(x - 1, y - 1), ur = freeCorner(x + 1, y - 1);
            const bool dl = freeCorner(x - 1, y + 1), dr = freeCorner(x + 1, y + 1);
            bool changed = false;
            auto move = [&](bool corner, int cx, int cy, int jx, int jy) {
                if (!corner) return;
                (void)PutRasterPixelClipped(cx, cy, c, raster);
                (void)ClearRasterPixel(jx, jy, raster);
                changed = true;
            };
            // With the interior pixel at (5, 5), ink at (4, 5), (6, 5) and (5, 3) makes (5, 4) a
            // junction. If (4, 4) and (6, 4) are free, both are set and (5, 4) is cleared: each
            // side still meets (5, 3) diagonally, but no longer through one shared pixel. The
            // other three cases are this one turned.
            if (up && left && right && ink(x, y - 2)) {
                move(ul, x - 1, y - 1, x, y - 1);
                move(ur, x + 1, y - 1, x, y - 1);
            }
            if (left && up && down && ink(x - 2, y)) {
                move(ul, x - 1, y - 1, x - 1, y);
                move(dl, x - 1, y + 1, x - 1, y);
            }
            if (down && left && right && ink(x, y + 2)) {
                move(dl, x - 1, y + 1, x, y + 1);
                move(dr, x + 1, y + 1, x, y + 1);
            }
            if (right && up && down && ink(x + 2, y)) {
                move(dr, x + 1, y + 1, x + 1, y);
                move(ur, x + 1, y - 1, x + 1, y);
            }
            return changed;
        };
        const OneBitInk bitInk = OneBitInk::Now();
        // Cases read two pixels away and write one away, so the margin keeps them in the view:
        // with left at 0, the first x is 2, which reads back to column 0 and writes back to column
        // 1.
        const int xFirst = v.left + 2, xLast = v.right - 2;
        if (bitInk.oneBit && xFirst <= xLast) {
            // Sixty-four columns at a time: only interior pixels with three boundary pixels beside
            // them can move anything; the others are passed over without a look. After a move
            // the word's remaining candidates are found again on the changed rows.
            const int64_t rowBytes = stride;
            // A column beside the word, paper off the row (it then belongs to no candidate).
            auto inkBit = [&](const uint8_t* line, int64_t x) -> uint64_t {
                if (x < 0 || (x >> 3) >= rowBytes) return 0;
                return bitInk.At(line, int(x), 0) ? 1 : 0;
            };
            for (int y = v.top + 2; y <= v.bottom - 2; ++y) {
                if (y % step == 0) ShowProgressStep(1);
                const uint8_t* workLine = work + int64_t(y) * stride;
                const uint8_t* above = raster + int64_t(y - 1) * stride;
                const uint8_t* line = raster + int64_t(y) * stride;
                const uint8_t* below = raster + int64_t(y + 1) * stride;
                // Words start on a whole byte, which may lie before xFirst: 13 is rounded down to
                // 8, and the range mask then drops columns 8 to 12.
                for (int64_t base = int64_t(xFirst) & ~int64_t(7); base <= xLast; base += 64) {
                    const uint64_t range = OneBitInk::Columns(base, xFirst, xLast);
                    // Moves write only to the raster, so this mask holds for the whole word while
                    // the candidates are found again.
                    const uint64_t interior = bitInk.Word(workLine, base, rowBytes) & range;
                    if (!interior) continue;
                    auto candidates = [&]() {
                        const uint64_t u = bitInk.Word(above, base, rowBytes);
                        const uint64_t d = bitInk.Word(below, base, rowBytes);
                        const uint64_t c = bitInk.Word(line, base, rowBytes);
                        // Bit 63 - k is column base + k: its left neighbour is one bit up.
                        const uint64_t l = (c >> 1) | (inkBit(line, base - 1) << 63);
                        const uint64_t r = (c << 1) | inkBit(line, base + 64);
                        // True for at least three sides of four: up, down and left pass by the
                        // first half, while up and down alone fail both.
                        return interior & ((u & d & (l | r)) | (l & r & (u | d)));
                    };
                    uint64_t pending = candidates();
                    while (pending) {
                        // The highest set bit is the leftmost column, which keeps the order of the
                        // pixel loop below. With base 8 and k 5 the column is 13.
                        const int k = std::countl_zero(pending);
                        // For k = 5 the mask drops the top six bits. At k = 63 it would need a
                        // shift by 64, which is undefined, so that case is answered with 0.
                        if (separate(int(base + k), y)) {
                            // Columns after k, judged on the rows as the move left them.
                            pending = k == 63 ? 0 : candidates() & (~uint64_t(0) >> (k + 1));
                        } else {
                            // Without a move the raster is unchanged, so the other candidates
                            // still hold.
                            pending &= ~(uint64_t(1) << (63 - k));
                        }
                    }
                }
            }
        } else {
            for (int y = v.top + 2; y <= v.bottom - 2; ++y) {
                if (y % step == 0) ShowProgressStep(1);
                for (int x = xFirst; x <= xLast; ++x) {
                    // A negative answer means no interior pixel is left in the row.
                    x = FindNextForegroundPixel(x, y, xLast, work); // skips paper a word at a time
                    if (x < 0) break;
                    (void)separate(x, y);
                }
            }
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
}

// Boundary pixels are taken off the raster and gathered in work, which replaces the raster at the
// end and so drops any interior left. A solid 5 by 5 block clear of the edges loses 16 pixels in
// the first pass, 8 in the second and 1 in the third.
int OutlineRaster(platform::ui::WindowHandle /*window*/, platform::gdi::DcHandle /*hdc*/, int passes) {
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr) return 0;
    const platform::gdi::Rect v = ClippedViewRect();
    const int w = int(WorkingRaster.BitMapInfo.bmiHeader.biWidth);
    const int h = int(RasterHeight());
    const int step = std::max(1, int((int64_t(v.bottom) - v.top + 10) / 10));
    PathTracking.RowsPerProgressStep = unsigned(step);
    // Keeps one pixel from the image border so that each neighbour exists: in an image 100 wide, x
    // ends at 98 and x + 1 at 99.
    const int x0 = std::max(v.left, 1), y0 = std::max(v.top, 1);
    const int x1 = std::min(v.right, w - 2), y1 = std::min(v.bottom, h - 2);

    ShowStatusMessage("Allocating Image Memory ..");
    const size_t bytes = PixelBytes();
    const size_t stride = size_t(std::max(WorkingRaster.RasterStride, 0));
    WorkBuffer<uint8_t> work, above, current;
    if (!work.Allocate(bytes) || !above.Allocate(stride) || !current.Allocate(stride)) {
        ReportNoMemory();
        return -1;
    }
    // Work starts as the raster with only the peeling area blank, so the final copy returns
    // everything outside that area unchanged.
    std::memcpy(work.data(), raster, bytes);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            (void)ClearRasterPixel(x, y, work.data());
    uint8_t* const savedWork = VectorizeBuffers.RasterWorkCopy;
    VectorizeBuffers.RasterWorkCopy = work.data();

    int count = 0;
    for (int pass = 1; passes > 0 && y0 <= y1 && x0 <= x1; ++pass) {
        // Polled only between passes, so a layer once begun is peeled completely.
        if (PollEscapeKey() == 1) break;
        FormatMessage("%s %2d %s %2d ..  ", "Image Pass", pass, "of", passes);
        ShowStatusMessage(Shell.MessageBuffer);
        count = 0;
        ShowProgressStep(0);
        ShowProgressStep(1);
        std::memcpy(above.data(), raster + size_t(y0) * stride, stride);
        for (int y = y0; y <= y1; ++y) {
            if (y % step == 0) ShowProgressStep(1);
            // Row y - 1 of the raster has already lost its peeled pixels; tested there, a solid
            // block would seem to have paper above every row and would vanish in one pass. The row
            // below is still untouched and is read directly.
            if (y > y0) std::swap(above, current); // the previous row, as it was before this pass
            std::memcpy(current.data(), raster + size_t(y) * stride, stride);
            for (int x = x0; x <= x1; ++x) {
                if (!InkIn(v, x, y, raster)) continue;
                const int c = GetRasterPixel(x, y, raster);
                if (c == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.LastReadColor;
                // Ink on all four sides keeps a pixel; a gap at a diagonal alone does not make it
                // boundary.
                if (RowInk(v, x, above.data()) && RowInk(v, x - 1, current.data()) &&
                    RowInk(v, x + 1, current.data()) && InkIn(v, x, y + 1, raster))
                    continue;
                (void)PutRasterPixelClipped(x, y, c, work.data());
                (void)ClearRasterPixel(x, y, raster);
                ++count;
            }
        }
        if (count == 0 || pass >= passes) break;
    }
    if (Shell.CancelRequested != 1) std::memcpy(raster, work.data(), bytes);
    // The saved pointer can equal the new block only if it was already stale and its address was
    // reused; putting it back would leave it dangling.
    VectorizeBuffers.RasterWorkCopy = savedWork == work.data() ? nullptr : savedWork;
    ShowProgressStep(2);
    ShowProgressStep(0);
    return count;
}

int OutlineByThinning(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc) {
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr) return 0;
    ShowStatusMessage("Allocating Image Memory ..");
    const size_t bytes = PixelBytes();
    WorkBuffer<uint8_t> work;
    if (!work.Allocate(bytes)) {
        ReportNoMemory();
        return -1;
    }
    uint8_t* const savedWork = VectorizeBuffers.RasterWorkCopy;
    VectorizeBuffers.RasterWorkCopy = work.data();
    ThickenThinLines(hdc);
    // Copied after thickening, so that work also holds the pixels thickening added to the raster.
    std::memcpy(work.data(), raster, bytes);
    const int thinned = ThinRasterStandard(window, hdc, 1, 4, 1);
    if (thinned >= 0 && Shell.CancelRequested == 0) SeparateEdges(hdc);
    // Restored after failure and cancel too, because work lives only for this call. A cancelled
    // run that did not fail still returns 0.
    VectorizeBuffers.RasterWorkCopy = savedWork;
    return thinned < 0 ? -1 : 0;
}
