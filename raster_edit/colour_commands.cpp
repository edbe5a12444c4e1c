// The colour menu commands: automatic reduction, depth reduction and change, palette selection.
#include "raster_edit/colour_commands.h"

#include "core/colour/aci_colour_table.h"
#include "core/raster/state.h"
#include "platform/system/memory.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"

namespace {

// Tests the pixels as well as the open flag, since the commands work on RasterBits directly. The
// message is shown here, so callers only return -1.
bool RequireRaster() {
    if (Shell.RasterOpen && WorkingRaster.RasterBits) return true;
    ShowMessage("No Raster File Loaded", "Raster Error");
    return false;
}

int Bits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

void SetBothCounts(int count) {
    WorkingRaster.BitMapInfo.bmiHeader.biClrUsed = static_cast<uint32_t>(count);
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = static_cast<uint32_t>(count);
}

} // namespace

int RasterColourTotal() {
    // ReduceColours sets ColorTable24 once it has given a 24-bit raster a table. From then on the
    // table's count is the answer, not 2^24.
    if (Bits() == 24 && WorkingRaster.ColorTable24 != 1) return 16777216;
    return RasterColourCount();
}

int ReduceColoursAutoCommand(platform::gdi::DcHandle hdc, int n) {
    if (!RequireRaster()) return -1;
    // Asking for 256 colours goes ahead on a plain 24-bit raster (256 < 16777216), but 16 on a
    // 16-colour raster stops here.
    if (n >= RasterColourTotal()) return 1;
    Colour.DrawColorIndex = -1;
    // Mode 1 builds the palette from the image itself, and apply 1 installs it in the raster.
    const int result = ReduceColours(hdc, n, 1, 1, WorkingRaster.RasterBits);
    if (result != 0) return result;
    // ReduceColours left the counts at the colours it used. They are widened here to take in its
    // white filler: n = 100 with a capacity of 256 fills entries 100 to 255 with white and counts
    // 256.
    SetBothCounts(Colour.PaletteCapacity);
    if (Bits() < 24) MergeWhiteEntries(RasterColourCount());
    if (PixelAccess.ActiveColorIndex != -1) PixelAccess.ActiveColorIndex = -1;
    return 0;
}

int ReduceColourDepthCommand(platform::gdi::DcHandle hdc, int bits) {
    if (!RequireRaster()) return -1;
    // Equal depths stop here too, so this command only ever lowers the depth.
    if (Bits() <= bits) return 1;
    const int result = ChangeColourDepth(hdc, bits);
    if (result != 0) return result;
    ColourTableSnapshot.Valid = 0;
    SetIndexedColourTitle(bits == 8 ? 256 : bits == 4 ? 16 : 2);
    return 0;
}

int ChangeColourDepthCommand(platform::gdi::DcHandle hdc, int bits) {
    if (!RequireRaster()) return -1;
    return ChangeColourDepth(hdc, bits);
}

int SelectPaletteCommand(platform::gdi::DcHandle hdc, int commandId) {
    auto paletteEntry = [&](int i, int16_t out[3]) {
        if (commandId == GrayScalePaletteCommand) {
            out[0] = out[1] = out[2] = static_cast<int16_t>(i);
        } else {
            // Any command id other than the grey and AutoCAD ones selects the user palette.
            const int16_t(*source)[3] =
                commandId == AutoCadPaletteCommand ? AciColourTable : Colour.UserPalette;
            out[0] = source[i][0], out[1] = source[i][1], out[2] = source[i][2];
        }
    };
    const bool haveRaster = Shell.RasterOpen && WorkingRaster.RasterBits;
    if (!haveRaster && !Shell.VectorOpen) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    if (!haveRaster) {
        // The drawing's colours: the table becomes the chosen 256-entry palette.
        if (!platform::system::TryAllocate([&] { WorkingRaster.BitMapInfo.bmiColors.resize(256); })) {
            ShowMessage("Unable to allocate new Palette", "Palette Error");
            return -2;
        }
        SetBothCounts(256);
        for (int i = 0; i < 256; ++i) {
            int16_t c[3];
            paletteEntry(i, c);
            // RgbQuad is laid out blue, green, red, while the palettes hold red first, hence the
            // reversed indices.
            WorkingRaster.BitMapInfo.bmiColors[i] =
                platform::gdi::RgbQuad{uint8_t(c[2] & 0xFF), uint8_t(c[1] & 0xFF), uint8_t(c[0] & 0xFF), 0};
        }
        return 0;
    }
    // A two-colour raster is left as it is, and 1 tells the caller that nothing was done.
    if (Bits() == 1) return 1;
    const bool fourBit = Bits() == 4;
    const int count = fourBit ? 16 : 256;
    for (int i = 0; i < count; ++i) {
        if (fourBit && commandId == GrayScalePaletteCommand) {
            // Seventeen spreads 16 steps evenly over the byte range: entry 0 is 0, entry 8 is 136
            // and entry 15 is 255.
            Colour.TargetPalette[i][0] = Colour.TargetPalette[i][1] = Colour.TargetPalette[i][2] =
                int16_t(17 * i);
        } else if (fourBit && i == 15) {
            // Only the first 16 entries of a larger palette are used here, so the last is made
            // white to be sure that white is among them.
            Colour.TargetPalette[i][0] = Colour.TargetPalette[i][1] = Colour.TargetPalette[i][2] = 255;
        } else {
            paletteEntry(i, Colour.TargetPalette[i]);
        }
    }
    // Mode 0 takes the TargetPalette just filled in place of one built from the image.
    const int result = ReduceColours(hdc, count, 0, 1, WorkingRaster.RasterBits);
    if (result != 0) return result;
    MergeWhiteEntries(RasterColourCount());
    if (PixelAccess.ActiveColorIndex != -1) PixelAccess.ActiveColorIndex = -1;
    // A 24-bit raster keeps the "(256)" title that ReduceColours gave it.
    if (Bits() < 24) SetIndexedColourTitle(count);
    return 0;
}
