// The simple threshold on a grey copy of the working raster, and the near-white merge.
#include "filters/simple_threshold.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>
#include <vector>

using platform::gdi::RgbQuad;

// Turns the working raster into a two-level image from a grey copy, and separately folds
// near-white palette entries together. BuildGreyBuffer must run first: it stores the grey levels
// and their size in FilterBuffers, where ThresholdGreyBuffer reads them. Since the threshold
// overwrites the raster but not the grey copy, it can be repeated with another level.
// ForceNearWhiteToPaper works on the colour table alone and needs no grey copy.
int BuildGreyBuffer(platform::gdi::DcHandle /*dc*/) {
    ReleaseGreyBuffer();
    ShowStatusMessage("Allocating Image Memory ..");
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    if (WorkingRaster.RasterBits == nullptr || width <= 0 || height <= 0) return -1;
    auto grey = filters::TryAllocate<uint8_t>(int64_t(width) * height);
    auto row = filters::TryAllocate<double>(width);
    if (!grey || !row) {
        (void)ShowMessage("Simple Thresholdings", "Unable to allocate Image memory");
        return -1;
    }
    for (int y = 0; y < height; ++y) {
        filters::GreyRow(WorkingRaster.RasterBits, y, row.get());
        uint8_t* out = grey.get() + int64_t(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = uint8_t(std::clamp(row[size_t(x)], 0.0, 255.0));
    }
    // Stored only once every row is filled, together with the dimensions that ThresholdGreyBuffer
    // compares before it indexes the buffer.
    FilterBuffers.GreyBuffer = std::move(grey);
    FilterBuffers.GreyWidth = width;
    FilterBuffers.GreyHeight = height;
    return 0;
}

void ReleaseGreyBuffer() {
    FilterBuffers.GreyBuffer.reset();
    FilterBuffers.GreyWidth = FilterBuffers.GreyHeight = 0;
}

int ThresholdGreyBuffer(platform::gdi::DcHandle /*dc*/, int left, int top, int right, int bottom) {
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    const uint8_t* grey = FilterBuffers.GreyBuffer.get();
    // A grey copy of another size would be indexed with the wrong row width, so it is refused
    // before the raster is whitened.
    if (top > bottom || grey == nullptr || FilterBuffers.GreyWidth != width ||
        FilterBuffers.GreyHeight != height || WorkingRaster.RasterBits == nullptr)
        return -1;
    filters::FillWithWhiteBytes(WorkingRaster.RasterBits);
    const int x0 = std::max(left, 0), x1 = std::min(right, width - 1);
    const int y0 = std::max(top, 0), y1 = std::min(bottom, height - 1);
    const int level = ApplicationDefaults.SimpleThresholdLevel;
    const int bits = filters::ImageBits();
    const int index = Colour.DrawColorIndex;
    const int64_t stride = WorkingRaster.RasterStride;
    // The bytes one drawn pixel takes: the drawing colour's, or index 0 without one.
    const int d = std::max(index, 0);
    uint8_t bgr[3] = {0, 0, 0};
    if (index >= 0 && bits == 24) {
        platform::gdi::ColorRef c = 0;
        // With a colour table the index names an entry. Without one, TrueColorIndex means the
        // current colour, any other positive index white, and 0 black.
        if (WorkingRaster.ColorTable24 == 1)
            c = filters::EntryColour(d);
        else
            c = d == TrueColorIndex ? Colour.CurrentColour : d > 0 ? platform::gdi::Rgb(255, 255, 255) : 0;
        bgr[0] = platform::gdi::GetBValue(c);
        bgr[1] = platform::gdi::GetGValue(c);
        bgr[2] = platform::gdi::GetRValue(c);
    }
    if (index >= 0) PixelAccess.DrawColor24 = Colour.CurrentColour;
    const uint8_t value = uint8_t(d < 256 ? d : 0);
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* g = grey + int64_t(y) * width;
        uint8_t* row = WorkingRaster.RasterBits + stride * y;
        for (int x = x0; x <= x1; ++x) {
            // The level itself stays white: at level 128 a grey of 127 is drawn and 128 is not,
            // and level 0 draws nothing.
            if (g[x] >= level) continue;
            if (index < 0) {
                PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
                continue;
            }
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under mask 0x20.
                if (d > 0)
                    row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
                else
                    row[x >> 3] = uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
                break;
            case 4:
                // Even x uses the high half of the byte and odd x the low half, and the other half
                // must survive: x = 5 changes the low half of byte 2.
                row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (value & 0x0F))
                                      : uint8_t((row[x >> 1] & 0x0F) | (value << 4));
                break;
            case 8:
                row[x] = value;
                break;
            case 24:
                std::memcpy(row + 3 * int64_t(x), bgr, 3);
                break;
            default:
                break;
            }
        }
    }
    return bottom;
}

int ForceNearWhiteToPaper(int percent) {
    auto& info = WorkingRaster.BitMapInfo;
    const int bits = info.bmiHeader.biBitCount;
    if (WorkingRaster.RasterBits == nullptr || (bits == 24 && WorkingRaster.ColorTable24 != 1) || bits > 24 ||
        info.bmiColors.empty())
        return -1;
    // A biClrUsed of 0 means a full table for the depth; the cap of 8 bits gives 256 entries for a
    // 24-bit raster with a table.
    uint64_t used =
        info.bmiHeader.biClrUsed != 0 ? info.bmiHeader.biClrUsed : (uint64_t(1) << std::min(bits, 8));
    const int count = int(std::min<uint64_t>({used, info.bmiColors.size(), 256}));
    auto& snapshot = ColourTableSnapshot;
    for (int i = 0; i < count; ++i) {
        snapshot.Entries[i][0] = info.bmiColors[size_t(i)].rgbRed;
        snapshot.Entries[i][1] = info.bmiColors[size_t(i)].rgbGreen;
        snapshot.Entries[i][2] = info.bmiColors[size_t(i)].rgbBlue;
    }
    // For 10 percent d is 25, so an entry qualifies when all three components are 230 or more.
    const int d = int(percent / 100.0 * 255);
    const std::vector<RgbQuad> kept(info.bmiColors.begin(), info.bmiColors.begin() + count);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        RgbQuad& q = info.bmiColors[size_t(i)];
        if (q.rgbRed >= 255 - d && q.rgbGreen >= 255 - d && q.rgbBlue >= 255 - d) {
            // Entries that are already pure white do not count, so a table with no other
            // near-white entry skips the merge and returns 0.
            changed = changed || !(q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255);
            q = RgbQuad{255, 255, 255, q.rgbReserved};
        }
    }
    // The merge has to run while the near-white entries are white in the table; the original
    // colours are put back only afterwards.
    if (changed) MergeWhiteEntries(count);
    std::copy(kept.begin(), kept.end(), info.bmiColors.begin());
    return changed ? 1 : 0;
}
