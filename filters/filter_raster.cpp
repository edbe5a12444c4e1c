// The working raster as the neighbourhood filters see it.
#include "filters/filter_raster.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/state.h"
#include "raster_edit/state.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace filters {

using platform::gdi::ColorRef;

int ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}
int ImageHeight() {
    return int(RasterHeight());
}
int ImageBits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}
// An absent or empty raster counts as 0 bytes, which TryAllocate refuses, so RenewRasterWorkCopy
// returns null before it could copy from a null pointer.
int64_t ImageBytes() {
    if (WorkingRaster.RasterBits == nullptr || ImageWidth() <= 0 || ImageHeight() <= 0) return 0;
    return int64_t(WorkingRaster.RasterStride) * int64_t(ImageHeight());
}
bool PlainTrueColour() {
    return ImageBits() == 24 && WorkingRaster.ColorTable24 != 1;
}
ColorRef EntryColour(int index) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    if (index < 0 || size_t(index) >= table.size()) return 0;
    const auto& q = table[size_t(index)];
    return platform::gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

ColorRef DrawColourValue() {
    const int index = Colour.DrawColorIndex;
    // Tested before the table lookup, since EntryColour gives black for an index past the table.
    if (index == TrueColorIndex) return Colour.CurrentColour;
    return EntryColour(index);
}

double GreyOf(ColorRef c) {
    return 0.2989 * platform::gdi::GetRValue(c) + 0.587 * platform::gdi::GetGValue(c) +
           0.114 * platform::gdi::GetBValue(c);
}

void GreyRow(const uint8_t* bits, int y, double* out) {
    const int w = ImageWidth();
    const uint8_t* row = bits + int64_t(WorkingRaster.RasterStride) * y;
    switch (ImageBits()) {
    case 1: {
        const double g0 = GreyOf(EntryColour(0)), g1 = GreyOf(EntryColour(1));
        // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 with mask 0x20.
        for (int x = 0; x < w; ++x)
            out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? g1 : g0;
        return;
    }
    case 4:
    case 8: {
        // Sized for every byte value and filled once per row. Indices past the colour table get
        // grey 0 from EntryColour, so the pixel loops need no range check.
        double grey[256];
        for (int i = 0; i < 256; ++i)
            grey[i] = GreyOf(EntryColour(i));
        if (ImageBits() == 8)
            for (int x = 0; x < w; ++x)
                out[x] = grey[row[x]];
        else
            for (int x = 0; x < w; ++x)
                out[x] = grey[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
        return;
    }
    case 24:
        if (PlainTrueColour()) {
            for (int x = 0; x < w; ++x) {
                // Bytes lie blue, green, red, hence the red weight on p[2].
                const uint8_t* p = row + 3 * int64_t(x);
                out[x] = 0.2989 * p[2] + 0.587 * p[1] + 0.114 * p[0];
            }
        } else {
            // The row pointer is already advanced to y, so the lookup gets y = 0. The colour comes
            // back through the shared PixelAccess.LastReadColor and must be read before the next
            // lookup.
            for (int x = 0; x < w; ++x) {
                (void)GetRasterPixel(x, 0, row);
                out[x] = GreyOf(PixelAccess.LastReadColor);
            }
        }
        return;
    default:
        std::fill(out, out + w, 255.0);
        return;
    }
}

uint8_t* RenewRasterWorkCopy() {
    // The old copy goes first, so two never take up memory together. Pointers from an earlier call
    // die here, even when the new allocation fails.
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    const int64_t bytes = ImageBytes();
    auto copy = TryAllocate<uint8_t>(bytes);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), WorkingRaster.RasterBits, size_t(bytes));
    FilterBuffers.RasterWorkCopy = std::move(copy);
    FilterBuffers.RasterWorkCopyBytes = uint64_t(bytes);
    return FilterBuffers.RasterWorkCopy.get();
}

// All bits set is the paper where the table reaches its last index. A 4- or 8-bit raster with a
// shorter table (16 entries on 8 bits) has no such entry: its brightest entry is the paper there.
void FillWithWhiteBytes(uint8_t* bits) {
    const int depth = ImageBits();
    uint8_t byte = 255;
    if (depth == 4 || depth == 8) {
        const auto& info = WorkingRaster.BitMapInfo;
        // A biClrUsed of 0 means a full table for the depth; the entries really held cap either
        // count.
        const size_t entries = std::min<size_t>(
            info.bmiHeader.biClrUsed != 0 ? info.bmiHeader.biClrUsed : size_t(1) << depth, info.bmiColors.size());
        if (entries > 0 && entries < (size_t(1) << depth)) {
            size_t paper = 0;
            // On equal brightness the lowest index wins.
            for (size_t i = 1; i < entries; ++i)
                if (GreyOf(EntryColour(int(i))) > GreyOf(EntryColour(int(paper)))) paper = i;
            // At 4 bits the index fills both halves of the byte: paper 7 gives 0x77.
            byte = depth == 8 ? uint8_t(paper) : uint8_t(paper << 4 | paper);
        }
    }
    // Covers whole strides, padding included, so the block must hold ImageBytes() bytes.
    std::memset(bits, byte, size_t(ImageBytes()));
}

void PutBlack(int x, int y, uint8_t* bits) {
    // Index 0 is black in a plain 24-bit raster and entry 0 in every other one.
    PutRasterPixel(x, y, 0, bits);
}

} // namespace filters
