// Reducing the working raster's colours and converting it to another colour depth.
#include "raster_edit/colour_reduction.h"

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/undo/undo_files.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

using platform::gdi::BitmapInfoBlock;
using platform::gdi::RgbQuad;

namespace {

// Makes sure the raster's table has at least count entries; new entries are white.
bool GrowTable(size_t count) {
    // Only ever grows the table: a longer one keeps its extra entries. False means that the memory
    // could not be had.
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    if (table.size() >= count) return true;
    return platform::system::TryAllocate([&] { table.resize(count, RgbQuad{255, 255, 255, 0}); });
}

// Gives a pixel's table index at any of the four depths. A 24-bit pixel has none, so its exact
// colour is looked up: the bytes 10 20 30 (hex) are blue, green, red and make the key 0x302010. A
// colour missing from the map gets index 0.
int PixelIndex(const uint8_t* row, int x, int bits,
               const std::unordered_map<uint32_t, uint8_t>& colourIndex) {
    switch (bits) {
    case 24: {
        const uint8_t* p = row + int64_t(x) * 3;
        const auto it = colourIndex.find((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        return it == colourIndex.end() ? 0 : it->second;
    }
    default:
        return int(platform::gdi::ReadRowPixel(row, x, bits));
    }
}

// Writes one pixel at the new depth. The 1-bit case only sets bits and never clears them, so the
// row must start out as zeros.
void PutIndex(uint8_t* row, int x, int bits, int index, const std::vector<RgbQuad>& table) {
    switch (bits) {
    case 24: {
        // An index past the end of the table gets a default colour instead of a read outside it.
        const RgbQuad c = index < static_cast<int>(table.size()) ? table[index] : RgbQuad{};
        uint8_t* p = row + int64_t(x) * 3;
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
        break;
    }
    case 8:
        row[x] = static_cast<uint8_t>(index);
        break;
    case 4:
        // Two pixels share a byte, the even x in the high half. x = 5 goes to the low half of byte
        // 2 and leaves pixel 4 as it was.
        if (x & 1)
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
        else
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
        break;
    default:
        // The leftmost pixel is the top bit: x = 10 is byte 1, mask 0x20.
        if (index != 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
    }
}

} // namespace

// Gets a palette into Colour.QuantisedPalette, maps the pixels to it and, unless apply is 0,
// installs it as the raster's table. Mode 1 builds it from the image, mode 0 copies TargetPalette,
// and another mode uses QuantisedPalette as it stands. Returns 0, or -2 when the table can't grow.
int ReduceColours(platform::gdi::DcHandle hdc, int colours, int mode, int apply, uint8_t* pixels) {
    WaitCursorScope wait;
    colours = std::clamp(colours, 0, 256);
    Colour.SegmentedPaletteValid = 0;
    WorkingRaster.ColorTable24 = 0;
    Colour.TitleColourText.clear();
    const RasterImageView image = WorkingImage(pixels);
    // An indexed pixel cannot hold an index beyond its depth: more colours would wrap around.
    if (image.Bits == 1 || image.Bits == 4) colours = std::min(colours, 1 << image.Bits);
    if (mode == 1) {
        ShowStatusMessage("Building New Color Map");
        // Widened to the whole image and not put back here. ChangeColourDepth, which needs the old
        // view again, saves it before calling.
        PixelAccess.ViewRect = platform::gdi::Rect{0, 0, image.Width - 1, image.Height - 1};
        // The tree may hold at least OctreeLeafFloor leaves even when fewer colours are wanted;
        // the wanted number is passed to BuildOctreePalette afterwards.
        InitOctree(std::max(colours, OctreeLeafFloor), 8);
        (void)AddImageToOctree(pixels);
        BuildOctreePalette(Colour.QuantisedPalette, Colour.QuantisedCounts, colours);
        DeleteOctree();
    } else if (mode == 0 && colours > 0) {
        for (int i = 0; i < colours; ++i) {
            Colour.QuantisedCounts[i] = 0;
            // TargetPalette holds red, green, blue, while RgbQuad starts with blue.
            Colour.QuantisedPalette[i] = RgbQuad{static_cast<uint8_t>(Colour.TargetPalette[i][2] & 0xFF),
                                                 static_cast<uint8_t>(Colour.TargetPalette[i][1] & 0xFF),
                                                 static_cast<uint8_t>(Colour.TargetPalette[i][0] & 0xFF), 0};
        }
    }
    FormatMessage("Mapping Colors to Palette(%d)", colours);
    ShowStatusMessage(Shell.MessageBuffer);
    MapImageToPalette(pixels, Colour.QuantisedPalette, colours);
    if (apply == 0) return 0;

    const bool trueColour = image.Bits == 24;
    // At least the colours just made and at most a byte's range. With 10 colours and a
    // PaletteCapacity of 16, entries 10 to 15 become white filler below, while the header counts
    // only 10.
    const int capacity = std::clamp(Colour.PaletteCapacity, colours, 256);
    if (!GrowTable(trueColour ? 256 : static_cast<size_t>(capacity))) return -2;
    if (trueColour) {
        // The pixels stay three bytes wide, but the raster now has a table as well. This flag
        // makes RasterColourTotal count the table.
        WorkingRaster.ColorTable24 = 1;
        Colour.TitleColourText = "(256)";
        SetTrueColourTitle();
    }
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    for (int i = 0; i < colours; ++i) {
        table[i] = Colour.QuantisedPalette[i];
        table[i].rgbReserved = 0;
    }
    for (int i = colours; i < capacity && i < static_cast<int>(table.size()); ++i)
        table[i] = RgbQuad{255, 255, 255, 0};
    WorkingRaster.BitMapInfo.bmiHeader.biClrUsed = static_cast<uint32_t>(colours);
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = static_cast<uint32_t>(colours);
    if (!trueColour) {
        // A copy is passed so that the argument stays as it is whatever the call does to the
        // raster's own table.
        const std::vector<RgbQuad> copy(table.begin(), table.begin() + colours);
        ApplyRasterColourTable(hdc, copy.data(), colours);
    }
    return 0;
}

// Converts into a separate buffer, creates a bitmap of the new depth, then swaps it in and frees
// the old one. Returns 0 when done and also when there is nothing to convert, -2 when memory runs
// short and -3 when the bitmap can't be created. From the point where ViewRect is widened, each
// way out has to restore it.
int ChangeColourDepth(platform::gdi::DcHandle hdc, int bits) {
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || bits == header.biBitCount) return 0;
    if (!WorkingRaster.RasterBits || header.biWidth <= 0) return 0;
    // Copied because `header` refers to the live raster and will show the new depth once the new
    // header is installed.
    const int oldBits = header.biBitCount;
    if (oldBits != 1 && oldBits != 4 && oldBits != 8 && oldBits != 24) return 0;
    if (PixelAccess.ActiveColorIndex != -1) PixelAccess.ActiveColorIndex = -1;
    WaitCursorScope wait;
    const platform::gdi::Rect savedView = PixelAccess.ViewRect;
    const RasterImageView before = WorkingImage(nullptr);
    PixelAccess.ViewRect = platform::gdi::Rect{0, 0, before.Width - 1, before.Height - 1};

    // DIB rows are padded to four bytes: a width of 10 takes 32 bytes at 24 bits (30 used) and 4
    // bytes at 1 bit (2 used).
    const uint64_t newStride = platform::gdi::DibStride(uint64_t(before.Width), uint64_t(bits));
    const uint64_t imageBytes = newStride * uint64_t(before.Height);
    // The sizes are worked out in 64 bits and tested here, before they are narrowed for the buffer
    // and for RasterStride.
    if (newStride > uint64_t(INT32_MAX) || imageBytes > platform::gdi::MaxDibImageBytes) {
        ShowMessage("Unable to allocate Reduced Depth Buffer", "Allocate Error");
        PixelAccess.ViewRect = savedView;
        return -2;
    }
    std::vector<uint8_t> converted;
    // The zeros are needed: PutIndex relies on them for 1-bit rows, and they also fill the row
    // padding.
    if (!platform::system::TryAllocate([&] { converted.assign(static_cast<size_t>(imageBytes), 0); })) {
        ShowMessage("Unable to allocate Reduced Depth Buffer", "Allocate Error");
        PixelAccess.ViewRect = savedView;
        return -2;
    }

    // Has to be set before ReduceColours, which pads the table up to it: 2 for 1 bit, 16 for 4
    // bits, 256 for 8 and 24.
    Colour.PaletteCapacity = bits >= 8 ? 256 : (1 << bits);
    // Going down, the colours are first reduced at the old depth, so the indices fit the new one.
    // From 24 to 4 bits, the pixels are mapped to 16 table colours, which the lookup below turns
    // into indices.
    if (bits < oldBits) {
        if (ReduceColours(hdc, Colour.PaletteCapacity, 1, 1, WorkingRaster.RasterBits) != 0) {
            ShowMessage("Unable to allocate new color table", "Allocate Error");
            PixelAccess.ViewRect = savedView;
            return -2;
        }
    } else if (bits < 24) {
        // Going up to an indexed depth keeps each index and only lengthens the table: from 1 to 4
        // bits, two entries become 16, the new ones white. A 24-bit target needs no table.
        if (!GrowTable(size_t(1) << bits)) {
            ShowMessage("Unable to allocate new color table", "Allocate Error");
            PixelAccess.ViewRect = savedView;
            return -2;
        }
    }
    if (PixelAccess.ActiveColorIndex != -1) PixelAccess.ActiveColorIndex = -1;

    // The source table: exact colour to first entry, for a 24-bit source that now carries one.
    const std::vector<RgbQuad> table = WorkingRaster.BitMapInfo.bmiColors;
    std::unordered_map<uint32_t, uint8_t> colourIndex;
    if (oldBits == 24) {
        // Runs downwards so that the lowest of several equal entries wins: if 3 and 7 are the same
        // colour, 7 is stored first and then overwritten by 3. The limit of 256 keeps the index
        // within a byte.
        for (int i = static_cast<int>(std::min<size_t>(table.size(), 256)) - 1; i >= 0; --i)
            colourIndex[(uint32_t(table[i].rgbRed) << 16) | (uint32_t(table[i].rgbGreen) << 8) |
                        table[i].rgbBlue] = static_cast<uint8_t>(i);
    }
    ShowProgressStep(0);
    ShowStatusMessage("Changing Image Color Depth");
    const RowProgress progress(0, before.Height - 1);
    const RasterImageView source = WorkingImage(nullptr);
    for (int y = source.Height - 1; y >= 0; --y) {
        if (progress.Due(y)) ShowProgressStep(1);
        const uint8_t* from = source.Row(y);
        uint8_t* to = converted.data() + newStride * uint64_t(y);
        for (int x = 0; x < source.Width; ++x)
            PutIndex(to, x, bits, PixelIndex(from, x, oldBits, colourIndex), table);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);

    // The new bitmap is made while the old one is still held, so a failure leaves the raster whole.
    const WorkingRasterState oldRaster = WorkingRaster;
    BitmapInfoBlock newInfo;
    // Starting from the old header carries over the width, the height and the other fields not set
    // below.
    newInfo.bmiHeader = oldRaster.BitMapInfo.bmiHeader;
    const uint32_t entries = bits < 24 ? (1u << bits) : 0u;
    if (!newInfo.ResizeColors(entries)) {
        PixelAccess.ViewRect = savedView;
        return -2;
    }
    for (uint32_t i = 0; i < entries && i < table.size(); ++i) {
        newInfo.bmiColors[i] = table[i];
        newInfo.bmiColors[i].rgbReserved = 0;
    }
    for (uint32_t i = static_cast<uint32_t>(table.size()); i < entries; ++i)
        newInfo.bmiColors[i] = RgbQuad{255, 255, 255, 0};
    newInfo.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
    newInfo.bmiHeader.biCompression = 0;
    newInfo.bmiHeader.biClrUsed = entries % 65536;
    newInfo.bmiHeader.biClrImportant = entries % 65536;
    newInfo.bmiHeader.biSizeImage = static_cast<uint32_t>(imageBytes);

    // Cleared so that creation starts without the old objects, which from here on are held by
    // oldRaster alone.
    WorkingRaster.RasterImageHandle = {};
    WorkingRaster.RasterDC = {};
    WorkingRaster.PreviousRasterObject = {};
    WorkingRaster.BitMapInfo = newInfo;
    if (CreateRasterImageHandle(hdc) != 0) {
        // Puts back the handles, the pixel pointer and the table together, since the old objects
        // have not been freed yet.
        WorkingRaster = oldRaster;
        ShowMessage2("increasedcolours.bmp", "Could not read raster file", "Raster File Error");
        PixelAccess.ViewRect = savedView;
        return -3;
    }
    // Only now does RasterBits point at the new bitmap, whose rows have the same padded length as
    // those of the buffer.
    std::copy(converted.begin(), converted.end(), WorkingRaster.RasterBits);
    WorkingRaster.RasterStride = static_cast<int32_t>(newStride);
    // The bytes in use without the padding: a width of 10 at 4 bits gives (40 + 7) / 8 = 5,
    // against a stride of 8.
    WorkingRaster.RasterRowBytes = static_cast<int32_t>((uint64_t(bits) * uint64_t(before.Width) + 7) / 8);
    // The new bitmap is already in place, so a failure here is not reported; the buffer is just
    // left empty.
    if (!platform::system::TryAllocate([&] { WorkingRaster.DecodedBuffer.assign(newStride, 0); })) {
        WorkingRaster.DecodedBuffer.clear();
    }
    // Release the old bitmap and its context.
    if (oldRaster.RasterDC) {
        // GDI won't delete a bitmap that is selected into a context, so the former object goes
        // back first, then the context is deleted and the bitmap last.
        if (oldRaster.PreviousRasterObject)
            platform::gdi::SelectObject(oldRaster.RasterDC, oldRaster.PreviousRasterObject);
        platform::gdi::DeleteDc(oldRaster.RasterDC);
    }
    if (oldRaster.RasterImageHandle) platform::gdi::DeleteObject(oldRaster.RasterImageHandle);

    // The reduction may have set this for the 24-bit source. The converted raster either has a
    // real table or is plain 24-bit, so the flag and its title text no longer apply.
    WorkingRaster.ColorTable24 = 0;
    Colour.TitleColourText.clear();
    if (bits < 24) {
        Colour.PaletteCapacity = 1 << bits;
        if (Colour.PaletteCapacity > 256) Colour.PaletteCapacity = 256;
        CreateRasterPalette(hdc);
        MergeWhiteEntries(RasterColourCount());
    } else {
        CreateRasterPalette(hdc);
    }
    // The snapshot was taken of a table that has now been replaced.
    ColourTableSnapshot.Valid = 0;
    // The undo steps describe pixels of the old depth: they cannot be put back.
    DeleteUndoFiles(Shell.MainWindowHandle, kUndoRaster);
    if (bits == 24)
        SetTrueColourTitle();
    else
        SetIndexedColourTitle(1 << bits);
    // The saved view still fits, as the conversion changes neither width nor height.
    PixelAccess.ViewRect = savedView;
    DrawColourSwatch(hdc);
    return 0;
}
