// The drawing colour's swatch and label in the status area and the colour bar.
#include "view/painter/colour_swatch.h"

#include "core/raster/state.h"
#include "platform/gdi/gdi.h"
#include "platform/text/text.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/state.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

namespace gdi = platform::gdi;

namespace {

constexpr gdi::ColorRef kBarGrey = gdi::Rgb(192, 192, 192);

// Right and bottom are exclusive edges, so a box with equal or reversed edges has no pixels.
bool Empty(const gdi::Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

void PaintBoxes(gdi::DcHandle dc, const gdi::Rect& swatch, const gdi::Rect& label) {
    const ColourSwatchState& s = Colour.Swatch;
    if (Empty(swatch)) return;
    if (s.Shown != 1) {
        gdi::BrushHandle grey = gdi::CreateSolidBrush(kBarGrey);
        // Grown by two pixels so that the frame goes too: a swatch across 10..30 is cleared across
        // 8..32, which is what the outer rectangle covers.
        gdi::FillRect(dc, {swatch.left - 2, swatch.top - 2, swatch.right + 2, swatch.bottom + 2}, grey);
        if (!Empty(label)) gdi::FillRect(dc, label, grey);
        gdi::DeleteObject(grey);
        return;
    }
    gdi::BrushHandle fill = gdi::CreateSolidBrush(s.Colour);
    gdi::FillRect(dc, swatch, fill);
    gdi::DeleteObject(fill);
    // The inner frame in the shadow grey, the outer one in white, as the bar's fields are framed.
    gdi::PenHandle inner = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(128, 128, 128));
    gdi::PenHandle outer = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(255, 255, 255));
    // The hollow brush keeps Rectangle from filling over the colour just painted.
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
    const gdi::GdiObject oldPen = gdi::SelectObject(dc, inner);
    gdi::Rectangle(dc, swatch.left - 1, swatch.top - 1, swatch.right + 1, swatch.bottom + 1);
    gdi::SelectObject(dc, outer);
    gdi::Rectangle(dc, swatch.left - 2, swatch.top - 2, swatch.right + 2, swatch.bottom + 2);
    // The old pen and brush go back first, because GDI does not delete a pen that is still
    // selected.
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(inner);
    gdi::DeleteObject(outer);
    if (Empty(label)) return;
    // The label, opaque on the bar's grey and clipped to its box.
    gdi::RegionHandle clip = gdi::CreateRectRgn(label.left, label.top, label.right, label.bottom);
    gdi::SelectClipRgn(dc, clip);
    // SelectClipRgn works on a copy, so the region can be deleted at once.
    gdi::DeleteObject(clip);
    gdi::BrushHandle grey = gdi::CreateSolidBrush(kBarGrey);
    gdi::FillRect(dc, label, grey);
    gdi::DeleteObject(grey);
    // Without a label font the context's own font is used, and the empty oldFont then skips the
    // restore below.
    const gdi::GdiObject oldFont =
        SwatchLayout.LabelFont ? gdi::SelectObject(dc, SwatchLayout.LabelFont) : gdi::GdiObject{};
    const gdi::ColorRef oldText = gdi::SetTextColor(dc, gdi::Rgb(0, 0, 0));
    const gdi::ColorRef oldBk = gdi::SetBkColor(dc, kBarGrey);
    const int oldMode = gdi::SetBkMode(dc, gdi::OPAQUE);
    platform::text::TextOut(dc, label.left + 3, label.top + 1, s.Label);
    gdi::SetBkMode(dc, oldMode);
    gdi::SetBkColor(dc, oldBk);
    gdi::SetTextColor(dc, oldText);
    if (oldFont) gdi::SelectObject(dc, oldFont);
    gdi::SelectClipRgn(dc, gdi::RegionHandle{});
}

} // namespace

void PaintColourSwatch(gdi::DcHandle dc) {
    // Called before the null check, so it runs even when there is no context to paint on.
    DrawColourSwatch(dc);
    if (!dc) return;
    gdi::PaletteHandle oldPalette;
    if (WorkingRaster.RasterPalette) {
        oldPalette = gdi::SelectPalette(dc, WorkingRaster.RasterPalette, false);
        gdi::RealizePalette(dc);
    }
    // Must be read before SetDeviceMapping replaces the mapping it records.
    const view::DeviceMapping mapping = view::DeviceMapping::Of(dc);
    view::SetDeviceMapping(dc);
    gdi::SelectClipRgn(dc, gdi::RegionHandle{});
    PaintBoxes(dc, SwatchLayout.StatusSwatch, SwatchLayout.StatusLabel);
    if (Colour.Swatch.ColourBarShown == 1) PaintBoxes(dc, SwatchLayout.BarSwatch, SwatchLayout.BarLabel);
    mapping.Apply(dc);
    if (oldPalette) gdi::SelectPalette(dc, oldPalette, false);
}
