// Saving and restoring the colour table around raster changes, and the drawing-colour swatch.
#include "raster_edit/colour_snapshot.h"

#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using platform::gdi::RgbQuad;

void SaveColourTable() {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // A plain 24-bit raster has no table to keep. Valid 0 records that, and RasterUndoCommandStep
    // then clears the raster's table instead of restoring one.
    if (bits == 24 && WorkingRaster.ColorTable24 != 1) {
        ColourTableSnapshot.Valid = 0;
        return;
    }
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // The smallest of three limits: the raster's colour count, the 256 entries of the snapshot,
    // and the entries really in the table, so neither array is overrun when the header and the
    // table disagree.
    const int count = std::min<int>(std::min(RasterColourCount(), 256), static_cast<int>(table.size()));
    ColourTableSnapshot.Count = static_cast<int16_t>(count);
    ColourTableSnapshot.TableFlag = bits == 24 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        // Entries are stored red, green, blue, while RgbQuad lists blue first; RestoreColourTable
        // turns the order round again.
        ColourTableSnapshot.Entries[i][0] = table[i].rgbRed;
        ColourTableSnapshot.Entries[i][1] = table[i].rgbGreen;
        ColourTableSnapshot.Entries[i][2] = table[i].rgbBlue;
    }
    ColourTableSnapshot.Valid = 1;
}

// Valid is not tested here, so the caller must check it first. Both returns of -2 come before the
// header is written and leave Valid set.
int RestoreColourTable(platform::gdi::DcHandle hdc) {
    // A snapshot read back from an undo file may carry any count; only 0..256 entries exist.
    const int count = std::clamp<int>(ColourTableSnapshot.Count, 0, 256);
    auto& info = WorkingRaster.BitMapInfo;
    // A 24-bit raster with a table gets all 256 entries even if the snapshot holds fewer; only the
    // first count of them are overwritten.
    if (ColourTableSnapshot.TableFlag == 1) {
        if (info.bmiColors.size() < 256) {
            if (!platform::system::TryAllocate([&] { info.bmiColors.resize(256); })) {
                return -2;
            }
        }
    } else if (info.bmiColors.size() < static_cast<size_t>(count)) {
        // The table only grows here. Entries past count stay, and RasterUndoCommandStep cuts an
        // indexed raster's table back afterwards.
        if (!platform::system::TryAllocate([&] { info.bmiColors.resize(count); })) {
            return -2;
        }
    }
    info.bmiHeader.biClrUsed = static_cast<uint32_t>(count);
    info.bmiHeader.biClrImportant = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i)
        info.bmiColors[i] = RgbQuad{static_cast<uint8_t>(ColourTableSnapshot.Entries[i][2] & 0xFF),
                                    static_cast<uint8_t>(ColourTableSnapshot.Entries[i][1] & 0xFF),
                                    static_cast<uint8_t>(ColourTableSnapshot.Entries[i][0] & 0xFF), 0};
    if (ColourTableSnapshot.TableFlag != 1) {
        WorkingRaster.ColorTable24 = 0;
        Colour.TitleColourText.clear();
        if (WorkingRaster.RasterDC && count > 0) {
            // GDI draws a DIB section through the colour table held in its device context, so
            // changing bmiColors alone would leave the old colours on screen. Fewer entries set
            // than asked for is reported but does not fail the restore.
            const int set = platform::gdi::SetDibColorTable(
                WorkingRaster.RasterDC, 0, static_cast<uint32_t>(count), info.bmiColors.data());
            if (set < count) {
                FormatMessage("Only %d of %d colors Set in Color Table", set, count);
                ShowMessage(Shell.MessageBuffer, "Limited Colors Assigned");
            }
        }
        CreateRasterPalette(hdc);
        SetIndexedColourTitle(count);
    } else {
        WorkingRaster.ColorTable24 = 1;
        Colour.TitleColourText = "(256)";
        SetTrueColourTitle();
    }
    // A snapshot serves one restore; the next SaveColourTable or a rebuilt undo step makes a new
    // one.
    ColourTableSnapshot.Valid = 0;
    return 0;
}

void DrawColourSwatch(platform::gdi::DcHandle) {
    ColourSwatchState& swatch = Colour.Swatch;
    const int index = Colour.DrawColorIndex;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // A plain 24-bit raster counts every colour, so any index shows the custom colour.
    const bool plain = bits > 8 && WorkingRaster.ColorTable24 != 1;
    const int count = plain ? 16777216 : std::min(RasterColourCount(), static_cast<int>(table.size()));
    const bool custom = index == 999;
    // 999 is tested first because it lies outside every indexed table. With 16 entries, index 15
    // is shown and 16 clears the swatch.
    if (!custom && (index < 0 || index >= count)) {
        swatch.Shown = 0;
        swatch.Label.clear();
        swatch.ColourBarDrawn = 0;
        return;
    }
    platform::gdi::ColorRef colour;
    if (custom || plain)
        colour = Colour.CurrentColour;
    else
        colour = platform::gdi::Rgb(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
    // The longest label, "RGB (255, 255, 255)", takes 19 characters and the terminator.
    char label[33];
    std::snprintf(label, sizeof label, "RGB (%d, %d, %d)", platform::gdi::GetRValue(colour),
                  platform::gdi::GetGValue(colour), platform::gdi::GetBValue(colour));
    swatch.Shown = 1;
    swatch.Colour = colour;
    swatch.Label = label;
    swatch.ColourBarDrawn = swatch.ColourBarShown;
}
