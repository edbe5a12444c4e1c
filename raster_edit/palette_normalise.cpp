// Black first and white last in a loaded colour table, merged duplicates, the logical palette and
// the grey-level form of grey images.
#include "raster_edit/palette_normalise.h"

#include "core/colour/palette_sort.h"
#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <vector>

using platform::gdi::RgbQuad;

namespace {

bool IsBlack(const RgbQuad& c) {
    return c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0;
}
bool IsWhite(const RgbQuad& c) {
    return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
}

// The weights add up to 1000, giving 0 to 255000 without division. The result serves for comparing
// two colours: pure green gives 149685, pure red 76245.
int Lightness(const RgbQuad& c) {
    return 299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue;
}

// A 24-bit raster has a table just when ColorTable24 is 1; every other depth is taken to have one.
bool HasTable() {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    return bits != 24 || WorkingRaster.ColorTable24 == 1;
}

// Rewrites every 8- or 4-bit pixel index through the map; other depths are left alone.
void RenumberPixels(const uint8_t* map) {
    const RasterImageView image = WorkingImage(nullptr);
    if (image.Bits != 8 && image.Bits != 4) return;
    // At 4 bits an odd width needs one more half byte, so 5 pixels take 3 bytes. Row padding
    // beyond that is not touched.
    const int64_t bytes = image.Bits == 8 ? image.Width : (int64_t(image.Width) + 1) / 2;
    for (int y = 0; y < image.Height; ++y) {
        uint8_t* row = image.Row(y);
        for (int64_t i = 0; i < bytes; ++i) {
            if (image.Bits == 8) {
                row[i] = map[row[i]];
            } else {
                // Both halves are looked up separately and masked, so a map value above 15 cannot
                // spill into the neighbouring pixel.
                const uint8_t v =
                    static_cast<uint8_t>(((map[row[i] >> 4] & 0x0F) << 4) | (map[row[i] & 0x0F] & 0x0F));
                if (v != row[i]) row[i] = v;
            }
        }
    }
}

} // namespace

// The order matters: the merges take entry 0 as black and the last as white, so the ends are
// settled first. The logical palette copies the table and so follows the merges, and the grey test
// comes last, on the final colours.
void NormaliseLoadedPalette(platform::gdi::DcHandle hdc) {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // Gives 2 for 1 bit, 16 for 4 bits and 256 from 8 bits up. This and the snapshot reset apply
    // to every depth, before the return for rasters that are not indexed.
    Colour.PaletteCapacity = bits >= 8 ? 256 : (1 << std::max(bits, 1));
    ColourTableSnapshot.Valid = 0;
    if (bits != 1 && bits != 4 && bits != 8) return;
    NormaliseBlackWhiteEntries(hdc);
    // The count is read afresh for each step, since settling the ends can change the number of
    // entries.
    MergeBlackEntries(RasterColourCount());
    MergeWhiteEntries(RasterColourCount());
    Colour.RasterLogicalPalette.clear();
    Colour.RasterLogicalPaletteValid = 0;
    CreateRasterPalette(hdc);
    if (IsGreyPalette(WorkingRaster.BitMapInfo.bmiColors.data(), RasterColourCount()) == 1)
        ConvertToGreyLevels(hdc);
}

// Takes the mildest route that fits: nothing when the ends are right, a possible inversion at 1
// bit, a sort when black and white both exist elsewhere, and otherwise a call that supplies the
// missing one.
void NormaliseBlackWhiteEntries(platform::gdi::DcHandle hdc) {
    if (!HasTable()) return;
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int n = RasterColourCount();
    if (n <= 0) return;
    if (IsBlack(table[0]) && IsWhite(table[n - 1])) return;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    if (bits == 1) {
        // The darker entry is ink, wherever it stands and whatever its exact colour: only a table
        // with its paper first is turned round.
        const bool paperFirst = Lightness(table[0]) > Lightness(table[n - 1]);
        // Both ends become pure whatever they were, which is why paperFirst is worked out
        // beforehand. Dark blue ink on yellow paper becomes black on white.
        table[0].rgbRed = table[0].rgbGreen = table[0].rgbBlue = 0;
        table[n - 1].rgbRed = table[n - 1].rgbGreen = table[n - 1].rgbBlue = 255;
        const RasterImageView image = WorkingImage(nullptr);
        for (int y = 0; paperFirst && y < image.Height; ++y) {
            uint8_t* row = image.Row(y);
            // Swapping the two entries means flipping every bit, so 0xF0 becomes 0x0F. Whole
            // strides are flipped, padding included.
            for (int64_t i = 0; i < image.Stride; ++i)
                row[i] = static_cast<uint8_t>(~row[i]);
        }
        // Passed as a copy so that the source is not the very table being replaced.
        const std::vector<RgbQuad> copy(table.begin(), table.begin() + n);
        ApplyRasterColourTable(hdc, copy.data(), n);
        return;
    }
    bool black = false, white = false;
    for (int i = 0; i < n; ++i) {
        black = black || IsBlack(table[i]);
        white = white || IsWhite(table[i]);
    }
    if (black && white) {
        // Pixels here hold colours, not indices, so the table is left in its order.
        if (bits == 24) return;
        std::vector<RgbQuad> sorted(table.begin(), table.begin() + n);
        std::vector<int> values(n, 0);
        SortPaletteByHsl(sorted.data(), values.data(), n, 0);
        // Pixels are remapped before the sorted table is applied, because their present indices
        // have meaning only through the old table.
        MapImageToPalette(WorkingRaster.RasterBits, sorted.data(), n);
        ApplyRasterColourTable(hdc, sorted.data(), n);
        return;
    }
    // Sized for 256 entries because count is passed by address and may come back changed; the zero
    // counts just fill the parameter.
    std::vector<RgbQuad> palette(256);
    std::copy(table.begin(), table.begin() + n, palette.begin());
    std::vector<uint32_t> counts(256, 0);
    int count = n;
    EnsureBlackFirstWhiteLast(WorkingRaster.RasterBits, palette.data(), counts.data(), &count);
    if (bits != 24) {
        ApplyRasterColourTable(hdc, palette.data(), count);
    } else {
        // The table keeps its size, so the copy is capped at the slots it has.
        std::copy(palette.begin(), palette.begin() + std::min<int>(count, static_cast<int>(table.size())),
                  table.begin());
    }
}

// Entry 0 is taken to be black without a check, so the ends must be settled first. With blacks at
// 0 and 7, pixels of 7 move to 0 and entry 7 turns white.
void MergeBlackEntries(int count) {
    if (!HasTable()) return;
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    count = std::min(count, static_cast<int>(table.size()));
    uint8_t map[256];
    bool any = false;
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i);
    for (int i = 1; i < count; ++i)
        if (IsBlack(table[i])) {
            map[i] = 0;
            any = true;
        }
    if (!any) return;
    WaitCursorScope wait;
    RenumberPixels(map);
    // Beyond entry 0, a map value of 0 marks just the merged entries. They turn white so that no
    // second black remains for a colour search to find.
    for (int i = 1; i < count; ++i)
        if (map[i] == 0) table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = 255;
    if (WorkingRaster.RasterDC && count > 0)
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, static_cast<uint32_t>(count),
                                              table.data());
}

// The last entry is taken to be white without a check. The table itself stays as it is, so the
// spare whites remain as entries without pixels and the bitmap's table needs no update.
void MergeWhiteEntries(int count) {
    if (!HasTable()) return;
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    count = std::min(count, static_cast<int>(table.size()));
    if (count < 2) return;
    uint8_t map[256];
    bool any = false;
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i);
    // Stops short of the last entry, the goal of the merge. With 16 entries and whites at 3 and
    // 15, a 4-bit byte 0x3A becomes 0xFA.
    for (int i = 0; i < count - 1; ++i)
        if (IsWhite(table[i])) {
            map[i] = static_cast<uint8_t>(count - 1);
            any = true;
        }
    if (!any) return;
    WaitCursorScope wait;
    RenumberPixels(map);
}

// Returns 1 when a logical palette was made, else 0. The old one is dropped first and the valid
// flag is set last, so every failure leaves the flag at 0.
int CreateRasterPalette(platform::gdi::DcHandle hdc) {
    Colour.RasterLogicalPalette.clear();
    Colour.RasterLogicalPaletteValid = 0;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    const bool plainTrueColour = bits > 8 && WorkingRaster.ColorTable24 != 1;
    // Without a table there is nothing to copy, so the raster is first reduced to 256 colours, but
    // just when the display's colour count is known and at most 256.
    if (plainTrueColour) {
        if (Colour.DisplayColourCount == -1 || Colour.DisplayColourCount > 256) return 0;
        if (ReduceColours(hdc, 256, 1, 1, WorkingRaster.RasterBits) != 0) return 0;
    }
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // Read after the possible reduction, which can change the number of entries.
    const int n = std::min(RasterColourCount(), static_cast<int>(table.size()));
    if (!platform::system::TryAllocate([&] {
            Colour.RasterLogicalPalette.assign(table.begin(), table.begin() + n);
            for (RgbQuad& e : Colour.RasterLogicalPalette)
                e.rgbReserved = 0;
        })) {
        ShowMessage("", "Allocate LOGPALETTE Error");
        return 0;
    }
    Colour.RasterLogicalPaletteValid = 1;
    return 1;
}

// Returns 0 after a conversion and 1 otherwise. It reads red alone as the grey level, so the
// caller must first make sure that the palette is grey.
int ConvertToGreyLevels(platform::gdi::DcHandle hdc) {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    if (bits != 4 && bits != 8) return 1;
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int n = std::min(RasterColourCount(), static_cast<int>(table.size()));
    bool inOrder = true;
    // In order means that entry i has level i, so an index already is its grey value. An empty
    // table passes too.
    for (int i = 0; i < n; ++i)
        inOrder = inOrder && table[i].rgbRed == i;
    if (inOrder) return 1;
    uint8_t level[256];
    for (int i = 0; i < 256; ++i) {
        // At 8 bits the level becomes the index, so pixels of an entry with grey 120 become 120.
        // At 4 bits grey 100 gives 108 / 17 = 6, shown as 102. Indices past the table become
        // white.
        const int grey = i < n ? table[i].rgbRed : 255;
        // Levels that are not multiples of 17 take the nearest of the sixteen ramp levels.
        level[i] = static_cast<uint8_t>(bits == 8 ? grey : (grey + 8) / 17);
    }
    ShowProgressStep(0);
    ShowStatusMessage("Finding used Colors in Palette");
    {
        WaitCursorScope wait;
        const RasterImageView image = WorkingImage(nullptr);
        const RowProgress progress(0, image.Height - 1);
        const int64_t bytes = bits == 8 ? image.Width : (int64_t(image.Width) + 1) / 2;
        for (int y = 0; y < image.Height; ++y) {
            if (progress.Due(y)) ShowProgressStep(1);
            uint8_t* row = image.Row(y);
            for (int64_t i = 0; i < bytes; ++i) {
                if (bits == 8)
                    row[i] = level[row[i]];
                else
                    row[i] = static_cast<uint8_t>((level[row[i] >> 4] << 4) | level[row[i] & 0x0F]);
            }
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    const int entries = bits == 8 ? 256 : 16;
    std::vector<RgbQuad> ramp(entries);
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = static_cast<uint8_t>(bits == 8 ? i : 17 * i);
        ramp[i] = RgbQuad{v, v, v, 0};
    }
    if (!platform::system::TryAllocate([&] { table = ramp; })) {
        return 1;
    }
    // The header must follow the new size, since a table of 40 greys has now grown to 256 and
    // readers take the count from here.
    WorkingRaster.BitMapInfo.bmiHeader.biClrUsed = static_cast<uint32_t>(entries);
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = static_cast<uint32_t>(entries);
    if (WorkingRaster.RasterDC) {
        const int set = platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0,
                                                        static_cast<uint32_t>(entries), ramp.data());
        if (set < entries) {
            FormatMessage("Only %d of %d colors Set in Color Table", set, entries);
            ShowMessage(Shell.MessageBuffer, "Limited Colors Assigned");
        }
    }
    // The logical palette still holds the colours from before the ramp. At these depths the call
    // just copies the table and starts no colour reduction.
    CreateRasterPalette(hdc);
    return 0;
}
