// Pixel helpers shared by the tracker and node refinement: the clipped view, ink tests within a
// region, and erasing to paper.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/pixel_test_table.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "vectorize/tracking/path_tracking.h"

#include <algorithm>
#include <cstdint>

namespace tracking_detail {

struct Region {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive
    [[nodiscard]] bool Contains(int x, int y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
};

// ViewRect limited to the image, so no test ever reads outside the pixel block.
inline Region ClippedView() {
    const platform::gdi::Rect v = ClippedViewRect();
    return Region{v.left, v.top, v.right, v.bottom};
}

inline bool InkIn(const Region& region, int x, int y, const uint8_t* bits) {
    return region.Contains(x, y) && TestRasterPixel(x, y, bits) == 1;
}
// The same with the answers of a table asked while the ink rule stands.
inline bool InkIn(const Region& region, int x, int y, const uint8_t* bits, const PixelTestTable& test) {
    return region.Contains(x, y) && test.Test(x, y, bits) == 1;
}

// The eight InkIn tests of the neighbours of (x, y), in direction-code order: their flags into
// flags and their number. In a 1-bit raster, when all eight lie in the region, each of the three
// rows is read as one pair of bytes; the index and colour left behind are those the last of the
// eight tests leaves, the left neighbour's.
inline int NeighbourInk(const Region& region, int x, int y, const uint8_t* bits, const PixelTestTable& test,
                        int flags[kDirectionCount]) {
    if (test.OneBit() && x - 1 >= region.left && x + 1 <= region.right && y - 1 >= region.top &&
        y + 1 <= region.bottom) {
        const int64_t stride = test.Stride();
        const uint8_t* row = bits + int64_t(y - 1) * stride;
        const int64_t first = (x - 1) >> 3, last = (x + 1) >> 3; // the same byte or the next
        const int shift = 13 - ((x - 1) & 7);
        // Bit 2 the pixel at x - 1, bit 1 at x, bit 0 at x + 1.
        auto three = [&](const uint8_t* r) { return ((unsigned(r[first]) << 8 | r[last]) >> shift) & 7u; };
        const unsigned above = three(row), level = three(row + stride), below = three(row + 2 * stride);
        const unsigned values[kDirectionCount] = {above >> 2, (above >> 1) & 1u, above & 1u, level & 1u,
                                                  below & 1u, (below >> 1) & 1u, below >> 2, level >> 2};
        int count = 0;
        for (int d = 0; d < kDirectionCount; ++d) {
            flags[d] = test.InkOf(int(values[d]));
            count += flags[d];
        }
        (void)test.Leave(int(values[kDirLeft]));
        return count;
    }
    int count = 0;
    for (int d = 0; d < kDirectionCount; ++d) {
        flags[d] = InkIn(region, x + NeighbourOffsets[d][0], y + NeighbourOffsets[d][1], bits, test);
        count += flags[d];
    }
    return count;
}

// Ink pixels of the region in bits. bytewise: the raster is 1-bit with the set bit paper and the
// clear bit ink for the run, so whole words are counted at a time; the other pixels are tested.
unsigned CountInkPixels(const Region& region, const uint8_t* bits, const PixelTestTable& test, bool bytewise);

// The index that erases a pixel: 1 in a plain 24-bit raster (written white), else the last entry
// of the colour table.
inline int PaperIndex() {
    const auto& info = WorkingRaster.BitMapInfo;
    if (info.bmiHeader.biBitCount == 24 && !WorkingRaster.ColorTable24) return 1;
    int64_t used = info.bmiHeader.biClrUsed;
    if (used <= 0) used = static_cast<int64_t>(info.bmiColors.size());
    if (used <= 0 && info.bmiHeader.biBitCount <= 8) used = int64_t(1) << info.bmiHeader.biBitCount;
    return static_cast<int>(std::max<int64_t>(used - 1, 0));
}

} // namespace tracking_detail
