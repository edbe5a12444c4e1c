// SmoothRasterLines and OutlineShapes.
#include "vectorize/driver/raster_passes.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "vectorize/driver/state.h"
#include "vectorize/outline/outline.h"
#include "vectorize/templates/run_templates.h"
#include "vectorize/thinning/smoothing.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Gives the number of colour table entries that can be walked as layers. A 24-bit raster without a
// table gives 0, which sends SmoothRasterLines down its single-colour path. A biClrUsed of 0
// counts as the whole of bmiColors, and the result never exceeds that array or 256, so it is a
// valid bound for both bmiColors and whiteDeselected.
int TableEntries() {
    const auto& info = WorkingRaster.BitMapInfo;
    if (info.bmiHeader.biBitCount == 24 && !WorkingRaster.ColorTable24) return 0;
    int64_t used = info.bmiHeader.biClrUsed;
    if (used <= 0) used = int64_t(info.bmiColors.size());
    return int(std::clamp<int64_t>(used, 0, std::min<int64_t>(256, int64_t(info.bmiColors.size()))));
}

} // namespace

int SmoothRasterLines(platform::gdi::DcHandle /*hdc*/) {
    if (WorkingRaster.RasterBits == nullptr) return -1;
    auto& px = PixelAccess;
    // These three are overwritten below and put back at the end. The refusals return before
    // anything is changed, so they need no restoring.
    const int savedActive = px.ActiveColorIndex;
    const platform::gdi::ColorRef savedActive24 = px.ActiveColor24;
    const int savedDraw = Colour.DrawColorIndex;
    const int entries = TableEntries();
    const bool separate = VectorizeBuffers.ColourSelectOn == 1 && entries > 0;
    if (!separate) {
        if (Colour.DrawColorIndex != -1 && CurrentDrawColourValue() == px.PaperColor) {
            (void)ShowMessage("Morvanta does not Smooth White color", "Color Selection");
            return -1;
        }
        if (Colour.DrawColorIndex == -1) {
            px.ActiveColorIndex = -1;
        } else {
            px.ActiveColorIndex = Colour.DrawColorIndex;
            px.ActiveColor24 = CurrentDrawColourValue();
        }
        // Escape here skips the smoothing, but the result is still 0.
        if (PollEscapeKey() != 1) SmoothColourLines();
    } else {
        auto& layers = RunDriver.ColourLayerTable;
        std::array<bool, 256> whiteDeselected{};
        int selected = 0;
        for (int k = 0; k < entries; ++k) {
            // A negative entry marks a selected layer.
            if (layers[size_t(k)] >= 0) continue;
            const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(k)];
            if (q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255) {
                // Flipping the sign deselects the layer and keeps its number: -3 becomes 3 here
                // and -3 again after the loop. This is done before the smoothing so that selected
                // counts just the layers to be worked.
                layers[size_t(k)] = -layers[size_t(k)];
                whiteDeselected[size_t(k)] = true;
            } else {
                ++selected;
            }
        }
        int counted = 0;
        for (int k = 0; k < entries; ++k) {
            if (layers[size_t(k)] >= 0) continue;
            // Leaves the loop rather than the function, because the white layers and the saved
            // colours must still be put back.
            if (PollEscapeKey() == 1) break;
            Colour.DrawColorIndex = k;
            px.ActiveColorIndex = k;
            FormatMessage("Color %d %s %d", ++counted, "of", selected);
            ShowStatusCounter(Shell.MessageBuffer);
            SmoothColourLines();
        }
        for (int k = 0; k < entries; ++k)
            if (whiteDeselected[size_t(k)]) layers[size_t(k)] = -layers[size_t(k)];
        ShowStatusCounter("");
    }
    px.ActiveColorIndex = savedActive;
    px.ActiveColor24 = savedActive24;
    Colour.DrawColorIndex = savedDraw;
    return 0;
}

int OutlineShapes(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc, int thickness) {
    if (thickness == 1) return OutlineByThinning(window, hdc);
    // Any result that is not negative becomes 0, while the thinning branch passes its result on
    // unchanged.
    return OutlineRaster(window, hdc, thickness) < 0 ? -1 : 0;
}
