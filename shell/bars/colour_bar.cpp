// The colour bar's band, swatches and pick.
#include "shell/bars/colour_bar.h"

#include "core/raster/state.h"
#include "core/vector_store/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "view/display/main_layout.h"
#include "view/display/state.h"
#include "view/painter/colour_swatch.h"

#include <algorithm>

using namespace platform::gdi;
namespace ui = platform::ui;

namespace {

// Both the flag and the laid-out height must say the band is there. SetColourBarShown sets the two
// together, and drawing and hit testing share this check, so a hidden band cannot be clicked.
bool BarOnScreen() {
    return Colour.Swatch.ColourBarShown == 1 && MainLayout.ColourBarHeight > 0;
}

} // namespace

// The raster's own table comes first and segmentation colours are tried only when the raster does
// not qualify. A qualifying raster whose table turns out empty gives None; it does not fall
// through to the segmentation colours. The output vector is cleared first, so None comes with an
// empty list.
ColourBarSource ColourBarColours(std::vector<RgbQuad>* colours) {
    colours->clear();
    const BitmapInfoBlock& info = WorkingRaster.BitMapInfo;
    const int bits = info.bmiHeader.biBitCount;
    if (bits > 0 && (bits <= 8 || WorkingRaster.ColorTable24 == 1)) {
        // The header's count of important colours says how many there are; a table shorter than
        // the count (or a count of 0) shows what the table holds, never more than 256.
        size_t count = info.bmiHeader.biClrImportant;
        if (count == 0) count = info.bmiHeader.biClrUsed;
        // With both header counts at 0 the bit depth decides: 4 bits give 1 << 4 = 16 colours. A
        // 24-bit raster with a table has no such fallback, so two zero counts leave it with none.
        if (count == 0 && bits <= 8) count = size_t(1) << bits;
        count = std::min({count, info.bmiColors.size(), size_t(256)});
        colours->assign(info.bmiColors.begin(), info.bmiColors.begin() + ptrdiff_t(count));
        return colours->empty() ? ColourBarSource::None : ColourBarSource::RasterTable;
    }
    if (SegmentColors.SegmentColorsActive == 1) {
        // The clamp keeps a negative count from turning into a huge size_t and holds the copy to
        // 256 entries.
        const size_t count = size_t(std::clamp(SegmentColors.SegmentColorCount, 0, 256));
        colours->assign(SegmentColors.SegmentColorTable, SegmentColors.SegmentColorTable + count);
        return colours->empty() ? ColourBarSource::None : ColourBarSource::SegmentColours;
    }
    return ColourBarSource::None;
}

Rect ColourBarRect() {
    return MainLayout.ColourBarRect;
}

// Swatches fill rows of 64. Index 65 is column 1, row 1, so its corner lies at bar.left + 19,
// bar.top + 11. 256 colours take four rows, 36 pixels, which with the 2 above them fit the
// 40-pixel band.
Rect ColourBarSwatchRect(int index) {
    const Rect bar = ColourBarRect();
    const int column = index % ColourBarColumns, row = index / ColourBarColumns;
    const int left = bar.left + 10 + ColourBarSwatchStep * column;
    const int top = bar.top + 2 + ColourBarSwatchStep * row;
    return Rect{left, top, left + ColourBarSwatchStep, top + ColourBarSwatchStep};
}

int DrawColourBar(DcHandle dc) {
    if (!dc) return 1;
    PaletteHandle previous;
    const bool palette = bool(WorkingRaster.RasterPalette);
    if (palette) {
        // The raster's palette has to be selected and realized before anything is drawn, so that
        // the colours below map through it on a palette display. The previous palette goes back at
        // the end, after the status swatch is painted.
        previous = SelectPalette(dc, WorkingRaster.RasterPalette, false);
        RealizePalette(dc);
    }
    std::vector<RgbQuad> colours;
    if (BarOnScreen() && ColourBarColours(&colours) != ColourBarSource::None) {
        // The saved state covers mapping, origins and clipping, which are set to plain client
        // pixels for the band; RestoreDC hands the caller's settings back.
        const int saved = SaveDC(dc);
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SelectClipRgn(dc, RegionHandle{});
        const Rect bar = ColourBarRect();
        const PenHandle white = CreatePen(PS_SOLID, 1, Rgb(255, 255, 255));
        const PenHandle light = CreatePen(PS_SOLID, 1, Rgb(192, 192, 192));
        const PenHandle grey = CreatePen(PS_SOLID, 1, Rgb(128, 128, 128));
        const GdiObject oldPen = SelectObject(dc, white);
        const GdiObject oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
        Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
        SelectObject(dc, light);
        for (size_t i = 0; i < colours.size(); ++i) {
            const RgbQuad& q = colours[i];
            const BrushHandle brush = CreateSolidBrush(Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
            SelectObject(dc, brush);
            const Rect r = ColourBarSwatchRect(int(i));
            // One pixel past the swatch's own edge: neighbours share their border pixels.
            Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
            // A brush still selected into a context cannot be deleted, so a stock brush takes its
            // place before each DeleteObject.
            SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
            DeleteObject(brush);
        }
        // The null brush leaves the inside of the two frames unpainted; with a filled brush they
        // would cover the swatches just drawn. The frame width follows from the grid: 10 + 64 * 9
        // = 586.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        SelectObject(dc, grey);
        Rectangle(dc, bar.left + 9, bar.top + 1, bar.left + 586, bar.bottom - 2);
        SelectObject(dc, white);
        Rectangle(dc, bar.left + 10, bar.top + 2, bar.left + 587, bar.bottom - 1);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(white);
        DeleteObject(light);
        DeleteObject(grey);
        RestoreDC(dc, saved);
    }
    PaintColourSwatch(dc);
    if (palette) SelectPalette(dc, previous, false);
    return 1;
}

int HitTestColourBar(int ignored, int x, int y) {
    (void)ignored;
    std::vector<RgbQuad> colours;
    const ColourBarSource source = BarOnScreen() ? ColourBarColours(&colours) : ColourBarSource::None;
    if (source == ColourBarSource::None) return 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        const Rect r = ColourBarSwatchRect(int(i));
        // Edges count as inside on both sides, so neighbours share a line and the lower index
        // wins: 19 pixels from the bar's left, in the first row, is swatch 0, not swatch 1.
        if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
        size_t chosen = i;
        int index = int(i);
        if (source == ColourBarSource::RasterTable) {
            const RgbQuad& q = colours[i];
            // White picks the table's last entry unless it is the last itself.
            if (q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255 && i + 1 < colours.size())
                chosen = colours.size() - 1;
            // Index and colour both come from the chosen entry: in a 16-colour table with white at
            // 3, a click there gives index 15 and entry 15's colour.
            index = int(chosen);
        } else {
            // Segmentation colours are not entries of the raster's table, so each pick gets the
            // same index and only the colour value tells them apart.
            index = 999;
        }
        const RgbQuad& q = colours[chosen];
        const ColorRef colour = Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        // The choice is kept in two records, Colour and DrawColourFilter; both must change
        // together or they would disagree about the drawing colour.
        Colour.DrawColorIndex = index;
        Colour.CurrentColour = colour;
        DrawColourFilter.DrawColorIndex = index;
        DrawColourFilter.DrawColorCustom = colour;
        return 1;
    }
    return 0;
}

// The flag and height are stored before the layout call, and they are stored even when there is no
// window to lay out.
void SetColourBarShown(ui::WindowHandle window, bool shown) {
    Colour.Swatch.ColourBarShown = shown ? 1 : 0;
    MainLayout.ColourBarHeight = shown ? ColourBarShownHeight : 0;
    if (ui::IsWindow(window)) LayoutMainWindow(window);
}
