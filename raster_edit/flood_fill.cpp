/*
 * Repaints a connected region using an explicit stack, so a large region costs heap memory and not
 * call depth. The area is first clipped to the image, then each pixel popped from the stack has
 * its eight neighbours tested against the seed's colour before it is written itself. A table with
 * one flag per pixel of the clipped area records what was already pushed, which ends the search
 * even when the fill colour equals the seed's.
 */
#include "raster_edit/flood_fill.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct Seed {
    int index;
    platform::gdi::ColorRef colour;
};

// The seed's colour: its index, and for a plain 24-bit pixel the colour itself.
bool SameColour(int x, int y, const Seed& seed, uint8_t* bits) {
    // GetRasterPixel also leaves the colour it read in PixelAccess.LastReadColor, so that field
    // must be compared before another pixel is read.
    const int index = GetRasterPixel(x, y, bits);
    if (index != seed.index) return false;
    return index != TrueColorIndex || PixelAccess.LastReadColor == seed.colour;
}

} // namespace

int64_t FloodRasterRegion(int x, int y, int fillIndex, const platform::gdi::Rect& area,
                          platform::gdi::Rect* changed) {
    uint8_t* bits = WorkingRaster.RasterBits;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (bits == nullptr || h.biWidth <= 0 || RasterHeight() <= 0) return 0;
    const int left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int right = int(std::min<int64_t>(area.right, h.biWidth - 1));
    const int bottom = int(std::min<int64_t>(area.bottom, RasterHeight() - 1));
    if (x < left || x > right || y < top || y > bottom) return 0;
    // The edges are inclusive, hence the + 1: left 10 and right 19 give 10 columns. 64 bits keep w
    // * rows from overflowing.
    const int64_t w = int64_t(right) - left + 1, rows = int64_t(bottom) - top + 1;
    // A pixel is taken once: the fill colour may match the seed's (two entries of one colour, a
    // 1-bit raster), so the written pixels cannot tell by themselves.
    std::vector<bool> seen;
    std::vector<platform::gdi::Point> stack;
    try {
        seen.assign(size_t(w * rows), false);
        stack.reserve(4096);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto taken = [&](int px, int py) { return seen[size_t((int64_t(py) - top) * w + (px - left))]; };
    auto take = [&](int px, int py) { seen[size_t((int64_t(py) - top) * w + (px - left))] = true; };
    // Braces evaluate their values from left to right, so the pixel is read before LastReadColor
    // is taken. Parentheses would not promise that order.
    const Seed seed{GetRasterPixel(x, y, bits), PixelAccess.LastReadColor};
    platform::gdi::Rect box{x, y, x, y};
    int64_t written = 0;
    take(x, y);
    stack.push_back({x, y});
    try {
        while (!stack.empty()) {
            const platform::gdi::Point p = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = p.x + dx, ny = p.y + dy;
                    if ((dx == 0 && dy == 0) || nx < left || nx > right || ny < top || ny > bottom) continue;
                    if (taken(nx, ny) || !SameColour(nx, ny, seed, bits)) continue;
                    // Marked when pushed, not when popped; otherwise several neighbours could push
                    // the same pixel and it would be written and counted more than once.
                    take(nx, ny);
                    stack.push_back({nx, ny});
                }
            }
            (void)PutRasterPixel(p.x, p.y, fillIndex, bits);
            ++written;
            box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
            box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
        }
    } catch (const std::bad_alloc&) {
        // What was written stays written; the caller's undo step takes it back.
    }
    // Reached only after a fill has started; the early returns of 0 and -1 leave the caller's
    // rectangle as it was.
    if (changed) *changed = box;
    return written;
}
