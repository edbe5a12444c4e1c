// Pixel thickening, edge holes and the parallel thinning over ViewRect.
#include "filters/thicken_pixels.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <array>
#include <cstring>

using platform::gdi::ColorRef;
using platform::gdi::Rect;

namespace {

// Neighbour offsets clockwise from up-left, with y growing downward, so even indexes are corners
// and odd ones sides. CodeWeight, the pairs in AcceptedPaperPair and the corner count in
// RemoveEdgeHoles all rely on this order.
constexpr int Dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int Dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

void ShowNoMemory() {
    (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory",
                       "Raster File Error");
}

bool IsPaper(ColorRef c) {
    return c == PixelAccess.PaperColor;
}

// The pixel's index and colour in a row buffer (row 0 of `row`).
int ReadRow(const uint8_t* row, int x, ColorRef* colour) {
    // The read leaves its colour in the shared PixelAccess.LastReadColor, so it has to be fetched
    // before another pixel is read.
    const int index = GetRasterPixel(x, 0, row);
    *colour = PixelAccess.LastReadColor;
    return index;
}

// Sums of CodeWeight over the ink neighbours that allow a deletion. 0, the single weights and 255
// are absent, so isolated pixels, line ends with one neighbour and pixels wholly surrounded by ink
// stay.
constexpr int DeletableCodes[50] = {192, 96,  48,  24,  12,  6,   3,   129, 224, 112, 56,  28,  14,
                                    7,   131, 193, 67,  88,  208, 97,  240, 120, 60,  30,  15,  135,
                                    195, 225, 216, 99,  248, 124, 62,  31,  143, 199, 227, 241, 252,
                                    126, 63,  159, 207, 231, 243, 249, 251, 254, 191, 239};
// The code weights in the neighbour order up-left, up, up-right, right, down-right, down, down-left, left.
constexpr int CodeWeight[8] = {128, 64, 32, 16, 8, 4, 2, 1};

// The paper neighbour pairs (d1 < d2) that still let RemoveEdgeHoles fill a six-ink pixel.
bool AcceptedPaperPair(int a, int b) {
    // Only the ascending order is listed, because the caller's scan records paper neighbours by
    // rising index. No pair is adjacent on the ring: {0, 2}, both upper corners, is accepted,
    // while {0, 1} is not.
    static constexpr int Pairs[12][2] = {{0, 2}, {0, 3}, {0, 5}, {0, 6}, {1, 4}, {1, 6},
                                         {2, 4}, {2, 5}, {2, 7}, {3, 6}, {4, 6}, {4, 7}};
    for (const auto& p : Pairs)
        if (p[0] == a && p[1] == b) return true;
    return false;
}

bool AllPaperAround(const uint8_t* upper, const uint8_t* current, const uint8_t* below, int b, int64_t stride) {
    // The bytes on both sides are needed because the outer pixels of byte b have neighbours in
    // them. The first and last byte of a row therefore go through the pixel loop.
    if (b < 1 || b + 1 >= stride) return false;
    for (const uint8_t* row : {upper, current, below})
        if (row[b - 1] != 0xFF || row[b] != 0xFF || row[b + 1] != 0xFF) return false;
    return true;
}

} // namespace

int ThickenPixels(platform::gdi::DcHandle) {
    const Rect v = ClippedViewRect();
    const int w = filters::ImageWidth(), h = filters::ImageHeight();
    const int64_t stride = WorkingRaster.RasterStride;
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr || w <= 0 || h <= 0) return 0;
    auto upper = filters::TryAllocate<uint8_t>(stride);
    auto current = filters::TryAllocate<uint8_t>(stride);
    if (!upper || !current) {
        ShowNoMemory();
        return -1;
    }
    // About a tenth of the rows, for the progress steps: rows 0 to 99 give 109 / 10 = 10. An empty
    // rectangle can give 0, hence the test before the modulo.
    const int stepRows = (v.bottom - v.top + 10) / 10;
    ShowStatusMessage("Thickening pixels");
    // Rows and columns on the image border are left out, so all eight neighbours of a visited
    // pixel lie inside the image and need no bounds check.
    const int y0 = std::max<int>(v.top, 1), y1 = std::min<int>(v.bottom, h - 2);
    const int x0 = std::max<int>(v.left, 1), x1 = std::min<int>(v.right, w - 2);
    if (v.right >= v.left && v.bottom >= v.top)
        std::memcpy(upper.get(), filters::RowOf(raster, stride, std::clamp<int>(y0 - 1, 0, h - 1)), size_t(stride));
    ShowProgressStep(0);
    ShowProgressStep(1);
    Shell.CancelRequested = 0;
    PixelAccess.ActiveColorIndex = -1;
    const bool onlyDrawColour = Colour.DrawColorIndex != -1;
    const ColorRef drawColour = filters::DrawColourValue();
    const int proximity = Thicken.ThickenProximity;
    // A 1-bit byte of paper whose neighbouring bytes above, beside and below are paper too cannot
    // change: eight pixels are passed at once.
    const bool skipBytes = filters::ImageBits() == 1 && !onlyDrawColour &&
                           filters::EntryColour(1) == PixelAccess.PaperColor && filters::EntryColour(0) != PixelAccess.PaperColor;

    for (int y = y0; y <= y1 && v.right >= v.left; ++y) {
        if (PollEscapeKey() == 1) break;
        const uint8_t* below = filters::RowOf(raster, stride, y + 1);
        // Row y is copied before it is written to, so a pixel filled at x - 1 still reads as paper
        // at x. Row y + 1 needs no copy, since nothing has been written there yet.
        std::memcpy(current.get(), filters::RowOf(raster, stride, y), size_t(stride));
        if ((stepRows > 0 && y % stepRows == 0) || y == v.bottom) ShowProgressStep(1);
        for (int x = x0; x <= x1; ++x) {
            if (skipBytes && (x & 7) == 0 && x + 7 <= x1 && AllPaperAround(upper.get(), current.get(), below, x >> 3, stride)) {
                // Together with the loop's own increment this moves on eight pixels, to the start
                // of the next byte.
                x += 7;
                continue;
            }
            ColorRef c = 0;
            (void)ReadRow(current.get(), x, &c);
            if (!IsPaper(c)) continue;
            int count = 0, index = 0;
            ColorRef colour = 0;
            for (int n = 0; n < 8; ++n) {
                const uint8_t* row = Dy[n] < 0 ? upper.get() : Dy[n] == 0 ? current.get() : below;
                ColorRef nc = 0;
                const int ni = ReadRow(row, x + Dx[n], &nc);
                if (onlyDrawColour ? nc != drawColour : IsPaper(nc)) continue;
                ++count;
                // Later neighbours overwrite earlier ones, so when several colours touch the
                // pixel, the highest index wins; the left neighbour (7) beats the others.
                index = ni;
                colour = nc;
            }
            if (count >= proximity) {
                PixelAccess.DrawColor24 = colour;
                (void)PutRasterPixelClipped(x, y, index, raster);
            }
        }
        // The unmodified copy of row y becomes the upper row for y + 1, and the older buffer is
        // refilled on the next turn.
        std::swap(upper, current);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}

// Works directly in the raster without row copies, so each fill can influence the pixels to its
// right and in the next row.
void RemoveEdgeHoles(platform::gdi::DcHandle) {
    // Limited to the image: a neighbour outside the rectangle reads as black ink.
    const Rect v = ClippedViewRect();
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr || v.right < v.left || v.bottom < v.top) return;
    const int stepRows = (v.bottom - v.top + 10) / 10;
    ShowStatusMessage("Removing Edge Holes ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    Shell.CancelRequested = 0;
    PixelAccess.ActiveColorIndex = -1;
    auto read = [&](int x, int y, ColorRef* c) {
        if (x < v.left || x > v.right || y < v.top || y > v.bottom) {
            *c = 0;
            return 0;
        }
        const int index = GetRasterPixel(x, y, raster);
        *c = PixelAccess.LastReadColor;
        return index;
    };
    // The outermost rows and columns of the rectangle are only read as neighbours, not filled.
    for (int y = v.top + 1; y <= v.bottom - 1; ++y) {
        if (PollEscapeKey() == 1) break;
        if (stepRows > 0 && y % stepRows == 0) ShowProgressStep(1);
        for (int x = v.left + 1; x <= v.right - 1; ++x) {
            ColorRef own = 0;
            (void)read(x, y, &own);
            if (!IsPaper(own)) continue;
            int paper = 0, ink = 0, corners = 0, fillIndex = 0;
            int paperAt[3] = {-1, -1, -1};
            ColorRef fillColour = 0;
            // A third paper neighbour leaves at most five ink ones, which neither case below
            // accepts, so the scan can stop; this also keeps paperAt within its three entries.
            for (int n = 0; n < 8 && paper < 3; ++n) {
                ColorRef c = 0;
                const int index = read(x + Dx[n], y + Dy[n], &c);
                if (IsPaper(c)) {
                    paperAt[paper++] = n;
                } else {
                    ++ink;
                    if ((n & 1) == 0) ++corners;
                    fillIndex = index;
                    fillColour = c;
                }
            }
            bool fill = false;
            // With seven ink neighbours, three ink corners mean the paper one is a corner: paper
            // at 2 leaves corners 0, 4 and 6, and the pixel is filled. Paper at 1 leaves four
            // corners, and the pixel stays.
            if (ink == 7)
                fill = corners == 3;
            else if (ink == 6)
                fill = AcceptedPaperPair(paperAt[0], paperAt[1]);
            if (!fill) continue;
            PixelAccess.DrawColor24 = fillColour;
            PutRasterPixel(x, y, fillIndex, raster);
        }
    }
}

int ThinRasterParallel(platform::gdi::DcHandle) {
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr) return 0;
    // The pass limit rounds up: a line width of 5 gives 3 passes, a width of 4 gives 2.
    const int limit = (VectorizationSettings.LineWidth + 1) / 2;
    auto& table = ParallelThinning.ThinDeleteTable;
    table.fill(0);
    for (const int code : DeletableCodes)
        table[size_t(code)] = uint8_t(code);
    const int64_t stride = WorkingRaster.RasterStride;
    auto above = filters::TryAllocate<uint8_t>(stride);
    auto current = filters::TryAllocate<uint8_t>(stride);
    auto spare = filters::TryAllocate<uint8_t>(stride);
    if (!above || !current || !spare) {
        ShowNoMemory();
        return -1;
    }
    const Rect v = ClippedViewRect();
    const int h = filters::ImageHeight();
    const int stepRows = (v.bottom - v.top + 10) / 10;
    ShowStatusMessage("Torvane_Huang_Wan_Liu Thinning");
    Shell.CancelRequested = 0;
    ParallelThinning.RowActive.assign(size_t(std::max(h, 0)), 0);
    // The two outer rows on each side are not thinned, which also keeps the rows above and below a
    // visited row inside the rectangle.
    for (int y = v.top + 2; y <= v.bottom - 2; ++y)
        ParallelThinning.RowActive[size_t(y)] = 1;

    // 1-bit paper can be skipped a byte at a time when a set bit is not ink.
    const uint8_t allSet = 0xFF;
    // Tests a pixel in a byte of set bits: 0 means such a byte holds no ink. Since only ink can be
    // deleted, the neighbouring bytes need no check here, unlike in ThickenPixels.
    const bool skipBytes = filters::ImageBits() == 1 && TestRasterPixel(0, 0, &allSet) == 0;
    bool cancelled = false;
    for (int pass = 1; pass <= limit && !cancelled && v.bottom - v.top >= 4; ++pass) {
        ShowProgressStep(0);
        ShowProgressStep(1);
        int deletions = 0;
        // Each pass starts again from the raster as the previous one left it; this row is the
        // upper neighbour of the first row visited.
        std::memcpy(above.get(), filters::RowOf(raster, stride, v.top + 1), size_t(stride));
        for (int y = v.top + 2; y <= v.bottom - 2; ++y) {
            if (PollEscapeKey() == 1) {
                // Ends the remaining passes as well; deletions already made stay in the raster,
                // and the result is still 0.
                cancelled = true;
                break;
            }
            // Copied even for an inactive row, because the swap below makes it the row above the
            // next one. The copy also hides this pass's deletions from later decisions.
            std::memcpy(current.get(), filters::RowOf(raster, stride, y), size_t(stride));
            if (ParallelThinning.RowActive[size_t(y)] == 1) {
                if ((stepRows > 0 && y % stepRows == 0) || y == v.bottom) ShowProgressStep(1);
                const uint8_t* below = filters::RowOf(raster, stride, y + 1);
                int rowDeletions = 0;
                for (int x = v.left + 2; x <= v.right - 2; ++x) {
                    if (skipBytes && (x & 7) == 0 && x + 7 <= v.right - 2 && current[size_t(x >> 3)] == 0xFF) {
                        x += 7;
                        continue;
                    }
                    if (TestRasterPixel(x, 0, current.get()) != 1) continue;
                    int code = 0;
                    // Builds the neighbourhood code: ink only at up and up-right gives 64 + 32 =
                    // 96, which is in the table, so the pixel goes. Ink only at up gives 64, which
                    // is not, so it stays.
                    for (int n = 0; n < 8; ++n) {
                        const uint8_t* row = Dy[n] < 0 ? above.get() : Dy[n] == 0 ? current.get() : below;
                        if (TestRasterPixel(x + Dx[n], 0, row) == 1) code += CodeWeight[n];
                    }
                    if (table[size_t(code)] != 0) {
                        (void)ClearRasterPixel(x, y, raster);
                        ++rowDeletions;
                    }
                }
                // A row that loses nothing in one pass is not examined again in this run.
                if (rowDeletions == 0) ParallelThinning.RowActive[size_t(y)] = 0;
                deletions += rowDeletions;
            }
            std::swap(above, current);
        }
        // Without deletions the raster is unchanged, so another pass would find nothing either.
        if (deletions == 0) break;
    }
    (void)ShowMessage(FormatMessage("Passes = %d", limit), "Development Code - Number of Passes");
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
