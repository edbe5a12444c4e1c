// The Reduce Colors dialog. Each Preview Change files one raster undo step, so Restore, OK and
// Cancel know how many steps to take back out of the undo ring: after OK one UnDo leads back to
// the image the dialog opened with, after Cancel the image, its table and the ring are as before.
#include "shell/commands/reduce_colours_commands.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/raster_undo.h"
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/palette_edit.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/bars/colour_bar.h"
#include "shell/bars/status_bar.h"
#include "shell/commands/raster_edit_commands.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::ColorRef;
using gdi::RgbQuad;
using ui::WindowHandle;

namespace {

constexpr int ReduceColoursHelpContext = 211;
constexpr ColorRef ButtonFace = gdi::Rgb(192, 192, 192);

// None means that no target has been chosen yet; PreviewChange then finds no target entry and
// leaves the image alone.
enum class ChangeTo { None, White, Black, Pick };

// State of one run of the dialog, shared by the procedure and its helpers. The sign of a count
// carries the selection: usage[e] = -1200 is a selected entry with 1200 pixels, 1200 the same
// entry unselected, and 0 an unused entry, which cannot be selected. Code that needs the size of a
// count must take its absolute value.
struct ReduceDialog {
    WindowHandle dialog;
    // Entries shown in the grid, set once by Open. Drawing, clicks and target checks are bounded
    // by it.
    int n = 0;
    // Entries 0 to 255 hold the signed counts; element 256 is the figure that DrawDiscStack
    // divides by to get an entry's share.
    PaletteUsageCounts usage{};
    // 1 where the disc stack of an entry is shown. It is independent of the selection.
    std::array<int, 257> marks{};
    int picked = 0;
    // Undo steps filed by PreviewChange and not yet taken back. It must match what is in the undo
    // ring, or Restore, OK and Cancel would take out steps that belong to earlier edits, or leave
    // some behind.
    int previewSteps = 0;
    bool fromUnselected = false;
    ChangeTo to = ChangeTo::None;
    // One-shot mode: the next click on a grid entry selects the range of colours around it instead
    // of toggling that entry.
    bool referenceMode = false;
    int sortModesAtOpening[3] = {1, 0, 0};
    int used = 0;
};

// A 24-bit raster can also carry a colour table, flagged by ColorTable24 == 1. Without one there
// are no entries for the grid to show, so the command reduces such a raster first.
bool PlainTrueColour() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 != 1;
}

// An index outside the table, such as -1 for no colour, reads as white instead of reaching past
// the table's end.
RgbQuad Entry(int i) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    if (i < 0 || size_t(i) >= table.size()) return RgbQuad{255, 255, 255, 0};
    return table[size_t(i)];
}

ColorRef EntryColour(int i) {
    const RgbQuad q = Entry(i);
    return gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

bool IsWhite(const RgbQuad& q) {
    return q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255;
}

bool IsBlack(const RgbQuad& q) {
    return q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0;
}

// The count comes from biClrImportant, held within the table's size and 256 so that it can index
// usage and marks. A result of 0 gives an empty grid, in which PreviewChange finds no valid
// target.
int GridSize() {
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 == 1) return 256;
    return std::clamp(int(WorkingRaster.BitMapInfo.bmiHeader.biClrImportant), 0,
                      int(std::min<size_t>(WorkingRaster.BitMapInfo.bmiColors.size(), 256)));
}

// Counts the pixels of the raster as it is now. It has to run after each change of pixels or
// table, and a selection that should survive it must be noted beforehand, as Sort does.
void Count(ReduceDialog& d) {
    const ui::WindowDc dc(Shell.MainWindowHandle);
    CountPaletteUsage(dc.get(), d.usage, d.n);
    d.used = RecountPaletteUsage(d.usage);
}

// ---- painting ----------------------------------------------------------------------------------

class Pen {
  public:
    // Creates a pen one pixel wide and keeps it selected into dc for the object's lifetime. Nested
    // Pens on one DC work because they are destroyed in reverse order, each putting back the pen
    // it found.
    Pen(gdi::DcHandle dc, uint32_t style, ColorRef colour) : dc_(dc), pen_(gdi::CreatePen(style, 1, colour)) {
        old_ = gdi::SelectObject(dc_, pen_);
    }
    // The old pen goes back first, because GDI does not let go of an object that is still selected
    // into a DC.
    ~Pen() {
        (void)gdi::SelectObject(dc_, old_);
        (void)gdi::DeleteObject(pen_);
    }
    // A copy would select the old pen and delete the same handle a second time.
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

  private:
    gdi::DcHandle dc_;
    gdi::PenHandle pen_;
    gdi::GdiObject old_;
};

void Box(gdi::DcHandle dc, int left, int top, int right, int bottom, ColorRef pen, const ColorRef* fill,
         uint32_t style = gdi::PS_SOLID) {
    const Pen p(dc, style, pen);
    const gdi::BrushHandle b = fill ? gdi::CreateSolidBrush(*fill) : gdi::BrushHandle{};
    // With no fill the stock null brush leaves the inside untouched, so a frame can be drawn
    // around a cell without wiping its colour.
    const gdi::GdiObject oldBrush =
        gdi::SelectObject(dc, fill ? gdi::GdiObject(b) : gdi::GetStockObject(gdi::NULL_BRUSH));
    (void)gdi::Rectangle(dc, left, top, right, bottom);
    (void)gdi::SelectObject(dc, oldBrush);
    // Only a brush made here is deleted; the null brush is a stock object.
    if (fill) (void)gdi::DeleteObject(b);
}

// One grid cell, with positions inside it given in design units of which a cell has 20 each way.
// At sx = 1.5, X(19) is cx + 28. It holds a reference to the grid, so it must not outlive it.
struct Cell {
    const ReduceColoursGrid& g;
    int cx, cy;
    int X(double units) const { return cx + int(units * g.sx); }
    int Y(double units) const { return cy + int(units * g.sy); }
};

// Entries run row by row, 16 to a row: entry 37 sits in column 5 of row 2.
Cell CellOf(const ReduceColoursGrid& g, int entry) {
    return Cell{g, g.x0 + (entry % 16) * g.cw, g.y0 + (entry / 16) * g.ch};
}

void DrawFrame(gdi::DcHandle dc, const ReduceColoursGrid& g, const ReduceDialog& d, int entry) {
    const Cell c = CellOf(g, entry);
    // The selection frame wins over the dotted frame of the drawing colour. An entry with neither
    // gets a frame in the face colour, which wipes an earlier one, so a toggle can be shown
    // without repainting the grid.
    if (d.usage[size_t(entry)] < 0)
        Box(dc, c.X(1), c.Y(1), c.X(19), c.Y(19), gdi::Rgb(0, 0, 0), nullptr);
    else if (entry == Colour.DrawColorIndex)
        Box(dc, c.X(1), c.Y(1), c.X(19), c.Y(19), gdi::Rgb(255, 128, 128), nullptr, gdi::PS_DOT);
    else
        Box(dc, c.X(1), c.Y(1), c.X(19), c.Y(19), ButtonFace, nullptr);
}

// The stack of discs that shows how many pixels use an entry, growing up and to the left.
void DrawDiscStack(gdi::DcHandle dc, const ReduceColoursGrid& g, const ReduceDialog& d, int entry) {
    const RgbQuad q = Entry(entry);
    // The outline is the inverse of the entry's mean brightness. An inverse near the middle would
    // hardly show against the colour itself, so it is pushed outwards: a mean of 128 gives 127,
    // drawn as 64, and a mean of 100 gives 155, drawn as 192.
    int grey = 255 - (q.rgbRed + q.rgbGreen + q.rgbBlue) / 3;
    if (grey >= 65 && grey <= 127) grey = 64;
    if (grey >= 128 && grey <= 191) grey = 192;
    const Cell c = CellOf(g, entry);
    // The entry's share of usage[256], times the scale, in vertical design units. A share of 0.25
    // at scale 200 and sy = 1 gives 50, so discs 1 to 49 are drawn. The count is made positive
    // because a selected entry is negative, and the tiny divisor avoids dividing by zero.
    const double height = std::abs(double(d.usage[size_t(entry)])) /
                          (d.usage[256] == 0 ? 1e-300 : double(d.usage[256])) * ReduceColoursSettings.HistogramScale *
                          g.sy;
    const ColorRef colour = EntryColour(entry);
    const gdi::BrushHandle brush = gdi::CreateSolidBrush(colour);
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, brush);
    {
        const Pen pen(dc, gdi::PS_SOLID, gdi::Rgb(uint8_t(grey), uint8_t(grey), uint8_t(grey)));
        // Every second disc moves one pixel further up and left (r is 1, 1, 2, 2, 3 and so on),
        // which makes the stack look solid. The loop ends at the height or, past 85 design units,
        // at the plus mark, so a huge height costs little time.
        for (int k = 1; height > k && k < 100000; ++k) {
            const int r = int(k / 2.0 + 0.5);
            if (k <= 85 * g.sy) {
                (void)gdi::Ellipse(dc, c.cx + int(2 * g.sx) + 2 - r, c.cy + int(2 * g.sy) + 2 - r,
                                   c.cx + int(18 * g.sx) - 2 - r, c.cy + int(18 * g.sy) - 2 - r);
                continue;
            }
            // Too many to show: a plus mark ends the stack.
            const bool light = q.rgbRed > 127 && q.rgbGreen > 127 && q.rgbBlue > 127;
            // Selected on top of the outline pen, and gone again before that one is put back.
            const Pen mark(dc, gdi::PS_SOLID, light ? gdi::Rgb(0, 0, 0) : PixelAccess.PaperColor);
            (void)gdi::MoveToEx(dc, c.cx + int(8 * g.sx) - r, c.cy + int(10 * g.sy) - r, nullptr);
            (void)gdi::LineTo(dc, c.cx + int(13 * g.sx - r + 0.5), c.cy + int(10 * g.sy) - r);
            (void)gdi::MoveToEx(dc, c.cx + int(10 * g.sx) - r, c.cy + int(8 * g.sy) - r, nullptr);
            (void)gdi::LineTo(dc, c.cx + int(10 * g.sx) - r, c.cy + int(13 * g.sy - r + 0.5));
            break;
        }
    }
    (void)gdi::SelectObject(dc, oldBrush);
    (void)gdi::DeleteObject(brush);
}

// The face behind what the dialog paints beside its controls, as behind the grid.
void FillAreaWithFace(WindowHandle dialog, gdi::DcHandle dc, int id) {
    gdi::Rect r{};
    if (!ui::GetWindowRect(ui::GetDlgItem(dialog, id), &r)) return;
    // The control's rectangle comes in screen coordinates, while the DC draws in the dialog's
    // client coordinates.
    gdi::Point a{r.left, r.top};
    (void)ui::ScreenToClient(dialog, &a);
    const gdi::BrushHandle face = gdi::CreateSolidBrush(ButtonFace);
    (void)gdi::FillRect(dc, gdi::Rect{a.x, a.y, a.x + r.Width(), a.y + r.Height()}, face);
    (void)gdi::DeleteObject(face);
}

// Only a text that changed is set: setting one repaints its control, and this runs from paints.
void SetText(WindowHandle dialog, int id, const std::string& text) {
    if (ui::GetDlgItemText(dialog, id) != text) (void)ui::SetDlgItemText(dialog, id, text);
}

void DrawTexts(const ReduceDialog& d) {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // For the other depths the colour count is worked out from the bits: 8 gives "8 Bit [256]".
    const std::string depth = bits == 1    ? std::string("1 Bit [Mono]")
                              : bits == 24 ? std::string("24 Bit [16.7M]")
                                           : std::string(FormatMessage("%d Bit [%d]", bits, 1 << bits));
    SetText(d.dialog, ReduceDepthTextId, depth);
    SetText(d.dialog, ReduceColoursTextId, std::string(FormatMessage("%d", d.n)));
    SetText(d.dialog, ReduceUsedTextId, std::string(FormatMessage("%d", d.used)));
    const RgbQuad q = Entry(d.picked);
    SetText(d.dialog, ReducePickedTextId, std::string(FormatMessage("%d, %d, %d", q.rgbRed, q.rgbGreen, q.rgbBlue)));
}

// Repaints the grid, the swatches and the texts from the state in d. It takes its own DC because
// clicks and commands call it as well as WM_PAINT; a caller that holds a DC releases it first.
void DrawPalettePart(const ReduceDialog& d) {
    const ReduceColoursGrid g = ReduceColoursGridOf(d.dialog);
    const gdi::DcHandle dc = ui::GetDC(d.dialog);
    if (!dc) return;
    FillAreaWithFace(d.dialog, dc, 2703);
    const gdi::BrushHandle face = gdi::CreateSolidBrush(ButtonFace);
    (void)gdi::FillRect(dc,
                        gdi::Rect{g.x0 - int(12 * g.sx), g.y0 - int(12 * g.sy), g.x0 + 17 * g.cw + int(12 * g.sx),
                                  g.y0 + 17 * g.ch + int(12 * g.sy)},
                        face);
    (void)gdi::DeleteObject(face);
    // Two frames one design unit apart, grey and then paper colour, give the grid an etched edge.
    Box(dc, g.x0 - int(10 * g.sx), g.y0 - int(10 * g.sy), g.x0 + 16 * g.cw + int(8 * g.sx),
        g.y0 + 16 * g.ch + int(8 * g.sy), gdi::Rgb(96, 96, 96), nullptr);
    Box(dc, g.x0 - int(9 * g.sx), g.y0 - int(9 * g.sy), g.x0 + 16 * g.cw + int(9 * g.sx),
        g.y0 + 16 * g.ch + int(9 * g.sy), PixelAccess.PaperColor, nullptr);
    const ColorRef outline = gdi::Rgb(176, 176, 176);
    for (int e = 0; e < d.n; ++e) {
        const Cell c = CellOf(g, e);
        const ColorRef colour = EntryColour(e);
        // A used entry fills 16 of the cell's 20 units, an unused one only 8, so the two can be
        // told apart whatever their colours.
        if (d.usage[size_t(e)] != 0)
            Box(dc, c.X(2), c.Y(2), c.X(18), c.Y(18), outline, &colour);
        else
            Box(dc, c.X(6), c.Y(6), c.X(14), c.Y(14), outline, &colour);
        DrawFrame(dc, g, d, e);
    }
    // The stacks need a second pass: they reach over the cells above and to the left, and cells
    // drawn later would cover them.
    for (int e = 0; e < d.n; ++e)
        if (d.usage[size_t(e)] != 0 && d.marks[size_t(e)] == 1) DrawDiscStack(dc, g, d, e);
    FillAreaWithFace(d.dialog, dc, ReduceSwatchAreaId);
    // White, black and the picked colour, top to bottom, 22 design units apart: their tops lie at
    // 175, 197 and 219.
    const ColorRef swatches[3] = {gdi::Rgb(255, 255, 255), gdi::Rgb(0, 0, 0), EntryColour(d.picked)};
    for (int i = 0; i < 3; ++i)
        Box(dc, g.ox + int(408 * g.sx), g.oy + int((175 + 22 * i) * g.sy), g.ox + int(424 * g.sx),
            g.oy + int((191 + 22 * i) * g.sy), gdi::Rgb(0, 0, 0), &swatches[i]);
    (void)ui::ReleaseDC(d.dialog, dc);
    DrawTexts(d);
}

void DrawScaleBar(const ReduceDialog& d) {
    const ReduceColoursGrid g = ReduceColoursGridOf(d.dialog);
    const gdi::DcHandle dc = ui::GetDC(d.dialog);
    if (!dc) return;
    FillAreaWithFace(d.dialog, dc, ReduceLevelAreaId);
    const int left = g.x0 + int(3 * g.sx), right = g.x0 + int(8 * g.sx);
    const int top = g.y0 + 16 * g.ch + int(44 * g.sy), bottom = g.y0 + 16 * g.ch + int(64 * g.sy);
    const ColorRef paper = PixelAccess.PaperColor;
    Box(dc, left, top, right, bottom, gdi::Rgb(0, 0, 0), &paper);
    const gdi::BrushHandle level = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 128));
    // The largest scale, 1000, gives 20 design units, the height of the whole box; the smallest,
    // 20, gives less than one. The top is clamped below so that a full level does not paint over
    // the frame.
    const int h = int(ReduceColoursSettings.HistogramScale / 50.0 * g.sy);
    // The frame's bottom side is its last row inside: the level stands on it.
    (void)gdi::FillRect(dc, gdi::Rect{left + 1, std::max(bottom - 1 - h, top + 1), right - 1, bottom - 1}, level);
    (void)gdi::DeleteObject(level);
    (void)ui::ReleaseDC(d.dialog, dc);
}

// ---- choices -----------------------------------------------------------------------------------

void SetChangeTo(ReduceDialog& d, ChangeTo to) {
    // The buttons are set here as well as by the user's click, since a pick in the grid or in the
    // preview also changes the target. At most one stays checked, and None clears the three.
    d.to = to;
    (void)ui::CheckDlgButton(d.dialog, ReduceToWhiteId, to == ChangeTo::White ? 1u : 0u);
    (void)ui::CheckDlgButton(d.dialog, ReduceToBlackId, to == ChangeTo::Black ? 1u : 0u);
    (void)ui::CheckDlgButton(d.dialog, ReduceToPickId, to == ChangeTo::Pick ? 1u : 0u);
}

// After a Restore no mode is 1, so no button is checked.
void CheckSortRadios(const ReduceDialog& d) {
    const int ids[3] = {ReduceSortPaletteId, ReduceSortHueId, ReduceSortLuminanceId};
    for (int i = 0; i < 3; ++i)
        (void)ui::CheckDlgButton(d.dialog, ids[i], ReduceColoursSettings.SortModes[i] == 1 ? 1u : 0u);
}

// The drawing colour is the last used entry of its colour again, after a sort or a restore.
void FindDrawColourAgain(const ReduceDialog& d) {
    // -1 means that there is no drawing entry to find.
    if (Colour.DrawColorIndex == -1) return;
    // Searching downwards lets the highest entry win when a colour occurs twice: with the colour
    // in use at 3 and at 200, 200 is taken. Unused and selected entries are passed over, and with
    // no match the index stays as it was.
    for (int e = 255; e >= 0; --e)
        if (d.usage[size_t(e)] > 0 && EntryColour(e) == Colour.CurrentColour) {
            Colour.DrawColorIndex = e;
            return;
        }
}

// The picked entry becomes the drawing colour and the active colour.
void TakePick(ReduceDialog& d, int index, ColorRef colour) {
    // The mask keeps picked within 0 to 255: an index of -1 becomes 255.
    d.picked = index & 0xFF;
    Colour.DrawColorIndex = index;
    Colour.CurrentColour = colour;
    // The pick is kept in three places, the drawing colour, the preview pane and the active
    // colour, and they are set together so that they agree.
    PreviewPane.PickedColourIndex = index;
    PreviewPane.PickedColour24 = colour;
    if (ApplicationDefaults.ShowTypeColours != 1) (void)DispatchCommand(Shell.MainWindowHandle, ViewTypeColoursCommand);
    PixelAccess.ActiveColorIndex = index;
    PixelAccess.ActiveColor24 = colour;
    ShowStatusMessage("");
    {
        const ui::WindowDc dc(Shell.MainWindowHandle);
        DrawColourSwatch(dc.get());
    }
    // A pick also makes the picked colour the target of the next Preview Change.
    SetChangeTo(d, ChangeTo::Pick);
    (void)ui::InvalidateRect(d.dialog, nullptr, false);
    DrawPalettePart(d);
}

void EndPickMode() {
    PreviewPane.PreviewPickMode = 0;
    (void)ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
}

// ---- the image changes -------------------------------------------------------------------------

// Replaces the chosen colours by the target entry, filing one undo step first.
void PreviewChange(ReduceDialog& d) {
    int target = -1;
    // White is taken to be the last entry and black entry 0. Open enables these two choices only
    // when the table really has those colours there.
    if (d.to == ChangeTo::White) target = d.n - 1;
    if (d.to == ChangeTo::Black) target = 0;
    if (d.to == ChangeTo::Pick) target = d.picked;
    // Catches no choice at all, an empty grid, where White gives -1, and a picked entry beyond the
    // grid.
    if (target < 0 || target >= d.n) return;
    const WaitCursorScope wait;
    // Negating the counts swaps selected and unselected entries, while unused ones stay 0. Element
    // 256 lies outside the loop and keeps its value.
    if (d.fromUnselected)
        for (int e = 0; e < 256; ++e)
            d.usage[size_t(e)] = -d.usage[size_t(e)];
    int selected = 0;
    bool onlyTarget = true;
    for (int e = 0; e < d.n; ++e)
        if (d.usage[size_t(e)] < 0) {
            ++selected;
            onlyTarget = onlyTarget && e == target;
        }
    // With nothing selected, or just the target itself, the image would not change. Returning here
    // keeps an empty step out of the undo ring.
    if (selected == 0 || (selected == 1 && onlyTarget)) return;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    // The whole raster is filed before any pixel changes; the corners are inclusive, hence the -
    // 1. Only a step that was really filed is counted.
    if (SaveRasterEdit(0, 0, h.biWidth - 1, int(RasterHeight()) - 1) == 0) ++d.previewSteps;
    (void)ReplaceSelectedColours(d.usage, d.n, target);
    Startup.RasterSaved = 0;
    for (int e = 0; e < d.n; ++e)
        RunDriver.ColourLayerTable[size_t(e)] = 0;
    VectorizeBuffers.ColourSelectOn = 0;
    ShowColourSelectState();
    // Pixels have moved to the target entry, so the old counts and the used total no longer hold.
    Count(d);
    (void)ui::InvalidateRect(d.dialog, nullptr, false);
    (void)HandlePreviewMessage(d.dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 0, 1, 1, 0);
    DrawPalettePart(d);
}

// Mode 0 is palette order, 1 hue and 2 luminance. It indexes the buttons and SortModes and is also
// the sort key, so the three orders must stay the same.
void Sort(ReduceDialog& d, int mode) {
    const int ids[3] = {ReduceSortPaletteId, ReduceSortHueId, ReduceSortLuminanceId};
    (void)ui::CheckDlgButton(d.dialog, ids[mode], 1u);
    auto& modes = ReduceColoursSettings.SortModes;
    // The order already in force is not sorted again. Restore clears the modes, which lets any of
    // the three run afterwards.
    if (modes[mode] == 1) return;
    for (int i = 0; i < 3; ++i)
        modes[i] = i == mode ? 1 : 0;
    CheckSortRadios(d);
    const WaitCursorScope wait;
    // Colours and selection are noted before the sort moves the entries; afterwards a colour is
    // the only link between an old place and a new one.
    std::array<RgbQuad, 256> colours{};
    std::array<bool, 256> wasSelected{};
    for (int e = 0; e < 256; ++e) {
        colours[size_t(e)] = Entry(e);
        wasSelected[size_t(e)] = d.usage[size_t(e)] < 0;
    }
    {
        const ui::WindowDc dc(Shell.MainWindowHandle);
        (void)SortRasterColourTable(dc.get(), PaletteSortKey(mode), d.n);
    }
    Startup.RasterSaved = 0;
    Count(d);
    // The selection follows the colours to their new places.
    for (int e = 0; e < d.n; ++e) {
        // Unused entries cannot carry a selection.
        if (d.usage[size_t(e)] <= 0) continue;
        const RgbQuad q = Entry(e);
        // The first old entry with the same colour decides. If red was selected at entry 5 and now
        // stands at 40 with 1200 pixels, usage[40] becomes -1200.
        for (int s = 0; s < 256; ++s)
            if (colours[size_t(s)].rgbRed == q.rgbRed && colours[size_t(s)].rgbGreen == q.rgbGreen &&
                colours[size_t(s)].rgbBlue == q.rgbBlue) {
                if (wasSelected[size_t(s)]) d.usage[size_t(e)] = -d.usage[size_t(e)];
                break;
            }
    }
    d.used = RecountPaletteUsage(d.usage);
    FindDrawColourAgain(d);
    (void)ui::InvalidateRect(d.dialog, nullptr, false);
    (void)HandlePreviewMessage(d.dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 0, 1, 1, 0);
    DrawPalettePart(d);
}

void Restore(ReduceDialog& d) {
    const WaitCursorScope wait;
    (void)RestoreColourTable(WorkingRaster.RasterDC);
    (void)UndoRasterEdit(Shell.MainWindowHandle);
    // With no preview step left, the newest step is the one the command filed before opening the
    // dialog. It must stay in the ring, because Cancel goes back through it, so there is just a
    // beep.
    if (d.previewSteps == 0) {
        (void)ui::MessageBeep(0);
    } else {
        (void)RestoreRasterUndo(Shell.MainWindowHandle);
        --d.previewSteps;
    }
    d.marks.fill(0);
    Count(d);
    // The restored table need not be in any of the sort orders, so none is marked as in force.
    for (int& m : ReduceColoursSettings.SortModes)
        m = 0;
    CheckSortRadios(d);
    FindDrawColourAgain(d);
    (void)ui::InvalidateRect(d.dialog, nullptr, false);
    (void)HandlePreviewMessage(d.dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 0, 1, 1, 0);
    DrawPalettePart(d);
}

// ---- clicks ------------------------------------------------------------------------------------

void ToggleAndFrame(ReduceDialog& d, gdi::DcHandle dc, const ReduceColoursGrid& g, int entry) {
    // Redraws the frame only if the selection changed.
    if (ToggleUsageSelection(d.usage, d.n, entry)) DrawFrame(dc, g, d, entry);
}

// Sorts a click by its place: the grid itself, the strips to the left and above, which switch disc
// stacks, or the strips to the right and below, which switch the selection. Each strip is one cell
// wide.
void Click(ReduceDialog& d, gdi::Point pt) {
    const ReduceColoursGrid g = ReduceColoursGridOf(d.dialog);
    if (!(pt.x > g.x0 - g.cw && pt.x < g.x0 + 17 * g.cw && pt.y > g.y0 - g.ch && pt.y < g.y0 + 17 * g.ch)) return;
    // The bottom left and top right corners belong to no strip. The other two act on the whole
    // grid: top left on the stacks, bottom right on the selection.
    if ((pt.x < g.x0 && pt.y > g.y0 + 16 * g.ch) || (pt.y < g.y0 && pt.x > g.x0 + 16 * g.cw)) return;
    // Division rounds towards zero, so a point 5 pixels left of the grid would give column 0; the
    // strip therefore gets its -1 explicitly.
    const int column = pt.x < g.x0 ? -1 : (pt.x - g.x0) / g.cw;
    const int row = pt.y < g.y0 ? -1 : (pt.y - g.y0) / g.ch;
    const gdi::DcHandle dc = ui::GetDC(d.dialog);
    if (row == -1 || column == -1) {
        // The histogram strips: left and top.
        for (int e = 0; e < 256; ++e) {
            // A strip cell acts on its whole line: the left one beside row 2 covers entries 32 to
            // 47, the top one above column 5 covers 5, 21, 37 and so on. Each entry is switched on
            // its own, so a mixed line stays mixed.
            const bool hit = (row == -1 && column == -1) || (column == -1 && row >= 0 && row <= 15 && e / 16 == row) ||
                             (row == -1 && column >= 0 && column <= 15 && e % 16 == column);
            if (hit) d.marks[size_t(e)] = d.marks[size_t(e)] == 1 ? 0 : 1;
        }
        // Released before the repaint, which gets a DC of its own.
        if (dc) (void)ui::ReleaseDC(d.dialog, dc);
        DrawPalettePart(d);
        return;
    }
    if (row == 16 || column == 16) {
        // The selection strips: right and bottom.
        for (int e = 0; e < d.n; ++e) {
            const bool hit = (row == 16 && column == 16) || (row == 16 && column <= 15 && e % 16 == column) ||
                             (column == 16 && row <= 15 && e / 16 == row);
            if (hit) ToggleAndFrame(d, dc, g, e);
        }
        if (dc) (void)ui::ReleaseDC(d.dialog, dc);
        return;
    }
    const int e = row * 16 + column;
    // The last rows may be partly or wholly empty: with 16 entries only row 0 answers.
    if (row > 15 || column > 15 || e >= d.n) {
        if (dc) (void)ui::ReleaseDC(d.dialog, dc);
        return;
    }
    // Picking comes before the reference mode, and both before the plain toggle.
    if (PreviewPane.PreviewPickMode == 1) {
        if (dc) (void)ui::ReleaseDC(d.dialog, dc);
        // A white entry before the last one is exchanged for the last: with 256 entries, a click
        // on a white entry 12 picks 255, and the colour is read from there.
        const int entry = e != d.n - 1 && IsWhite(Entry(e)) ? d.n - 1 : e;
        EndPickMode();
        TakePick(d, entry, EntryColour(entry));
        return;
    }
    if (d.referenceMode) {
        // Cleared at once, so the click after this one toggles again.
        d.referenceMode = false;
        (void)SelectColourRange(d.usage, d.n, e, ReduceColoursSettings.SelectRangePercent);
        for (int j = 0; j < d.n; ++j)
            if (d.usage[size_t(j)] < 0) DrawFrame(dc, g, d, j);
        ShowStatusMessage("");
        if (dc) (void)ui::ReleaseDC(d.dialog, dc);
        return;
    }
    ToggleAndFrame(d, dc, g, e);
    if (dc) (void)ui::ReleaseDC(d.dialog, dc);
}

// The thumb's position holds no value; the scale itself is in HistogramScale. That is why the
// thumb goes back to the middle after each scroll message, which leaves both arrows room to step.
void CentreScaleBar(WindowHandle dialog) {
    const WindowHandle bar = ui::GetDlgItem(dialog, ReduceScaleBarId);
    if (!ui::IsWindow(bar)) return;
    (void)ui::SetScrollRange(bar, ui::SB_CTL, 0, 2, false);
    (void)ui::SetScrollPos(bar, ui::SB_CTL, 1, true);
}

void Open(ReduceDialog& d) {
    auto& pane = PreviewPane;
    // Kept for Cancel, which brings back the table and must bring back the matching sort mode.
    std::copy(std::begin(ReduceColoursSettings.SortModes), std::end(ReduceColoursSettings.SortModes),
              d.sortModesAtOpening);
    d.previewSteps = 0;
    pane.PreviewPickMode = 0;
    pane.ColourDialogPickMode = 1;
    // Comes first because the picked entry, the target buttons and the counting below depend on
    // it.
    d.n = GridSize();
    // With no drawing colour, -1 becomes 255, which falls back to entry 0 in a smaller grid.
    d.picked = Colour.DrawColorIndex & 0xFF;
    if (d.picked >= d.n) d.picked = 0;
    (void)ui::EnableWindow(ui::GetDlgItem(d.dialog, ReduceToWhiteId), d.n > 0 && IsWhite(Entry(d.n - 1)));
    (void)ui::EnableWindow(ui::GetDlgItem(d.dialog, ReduceToBlackId), IsBlack(Entry(0)));
    (void)ui::CheckDlgButton(d.dialog, ReduceFromSelectedId, 1u);
    d.fromUnselected = false;
    SetChangeTo(d, ChangeTo::None);
    CheckSortRadios(d);
    d.marks.fill(0);
    Count(d);
    d.referenceMode = false;
    (void)ui::SetDlgItemInt(d.dialog, ReduceRangePercentId, unsigned(ReduceColoursSettings.SelectRangePercent), false);
    // Noted only while palette order is in force; under another mode the table has already been
    // rearranged.
    if (ReduceColoursSettings.SortModes[0] == 1) {
        ReduceColoursSettings.PaletteOrder.assign(WorkingRaster.BitMapInfo.bmiColors.begin(),
                                                  WorkingRaster.BitMapInfo.bmiColors.begin() + d.n);
    }
    // The scale's bar has only its arrows: its thumb sits in the middle so that both step.
    CentreScaleBar(d.dialog);
    (void)ui::SetButtonPicture(d.dialog, ReducePickButtonId, "DIALOG_PICK_COLOR",
                               ui::LR_LOADMAP3DCOLORS | ui::LR_LOADTRANSPARENT);
    Shell.DialogCancelled = 0;
}

void LeaveModes() {
    auto& p = PreviewPane;
    p.PreviewPanMode = p.PreviewPickMode = p.ColourDialogPickMode = 0;
    (void)ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
}

intptr_t ReduceDialogProc(ReduceDialog& d, WindowHandle dialog, unsigned message, ui::WPARAM wParam,
                          ui::LPARAM lParam) {
    // Set on each message, because the helpers find their controls through it.
    d.dialog = dialog;
    auto& pane = PreviewPane;
    // Taken before the preview sees the message, since the preview works with ViewRect; OK and
    // Cancel put this copy back.
    if (message == ui::WM_INITDIALOG) pane.SavedViewRect = PixelAccess.ViewRect;
    // The preview handles each message first. Its answer is passed on for whatever the dialog does
    // not deal with itself.
    const int handled = HandlePreviewMessage(dialog, message, wParam, lParam, 0, 1, 1, 0);
    switch (message) {
    case ui::WM_INITDIALOG:
        Open(d);
        // The preview shows the raster from the start, not only after the first change.
        (void)HandlePreviewMessage(d.dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 0, 1, 1, 0);
        DrawPalettePart(d);
        DrawScaleBar(d);
        return 1;
    case ui::WM_PAINT:
        DrawPalettePart(d);
        DrawScaleBar(d);
        return 1;
    case ui::WM_LBUTTONDOWN:
        // The click was in the preview, not on the grid.
        if (handled == 1) return 1;
        Click(d, gdi::Point{ui::GetXLParam(lParam), ui::GetYLParam(lParam)});
        return 1;
    case ui::WM_VSCROLL: {
        // The message's lParam is the handle of the bar; other scroll bars keep the preview's
        // answer.
        if (ui::GetDlgCtrlID(ui::WindowHandle{uint32_t(lParam)}) != ReduceScaleBarId) return handled;
        int& scale = ReduceColoursSettings.HistogramScale;
        const unsigned code = ui::LoWord(wParam);
        // Steps of 20 that wrap round: up from 1000 gives 20, and down from 20 gives 1000.
        if (code == ui::SB_LINEUP) {
            scale += 20;
            if (scale > 1000) scale = 20;
        } else if (code == ui::SB_LINEDOWN) {
            scale -= 20;
            if (scale < 20) scale = 1000;
        } else {
            // Dragging the thumb or clicking the shaft changes nothing; the thumb just goes back.
            CentreScaleBar(dialog);
            return 1;
        }
        CentreScaleBar(dialog);
        DrawPalettePart(d);
        DrawScaleBar(d);
        return 1;
    }
    case ui::WM_COMMAND:
        switch (int(ui::LoWord(wParam))) {
        case ReduceFromSelectedId: d.fromUnselected = false; return 1;
        case ReduceFromUnselectedId: d.fromUnselected = true; return 1;
        case ReduceToWhiteId: SetChangeTo(d, ChangeTo::White); return 1;
        case ReduceToBlackId: SetChangeTo(d, ChangeTo::Black); return 1;
        case ReduceToPickId: SetChangeTo(d, ChangeTo::Pick); return 1;
        case ReducePickButtonId:
            ShowStatusPrompt("Select User Color from Palette or Preview Window");
            // Panning and picking both use clicks in the preview, so only one may be on. A second
            // press of the button ends picking.
            pane.PreviewPanMode = 0;
            pane.PreviewPickMode = pane.PreviewPickMode == 1 ? 0 : 1;
            (void)ui::SetCursor(pane.PreviewPickMode == 1 ? ui::LoadCursor(std::string("67_PICK_CURSOR"))
                                                          : ui::LoadCursor(ui::IDC_ARROW));
            return 1;
        case ReduceRangeButtonId:
            ShowStatusPrompt("Select Reference Color from Palette");
            d.referenceMode = true;
            return 1;
        case ReduceRangePercentId: {
            bool ok = false;
            const unsigned v = ui::GetDlgItemInt(dialog, ReduceRangePercentId, &ok, false);
            // An empty or unreadable field counts as 0, and the cap keeps the unsigned value
            // within int.
            ReduceColoursSettings.SelectRangePercent = ok ? int(std::min(v, 100000u)) : 0;
            return 1;
        }
        case ReduceClearHistogramId:
            d.marks.fill(0);
            DrawPalettePart(d);
            return 1;
        case ReduceClearSelectionId:
            for (int e = 0; e < 256; ++e)
                d.usage[size_t(e)] = std::abs(d.usage[size_t(e)]);
            DrawPalettePart(d);
            return 1;
        case ReduceSortPaletteId: Sort(d, 0); return 1;
        case ReduceSortHueId: Sort(d, 1); return 1;
        case ReduceSortLuminanceId: Sort(d, 2); return 1;
        case ReducePreviewChangeId: PreviewChange(d); return 1;
        // A colour clicked in the preview: in pick mode it becomes the target, otherwise its entry
        // is selected or unselected, as by a click on the grid. An index outside the grid or an
        // unused entry does nothing.
        case PreviewPickedCommand: {
            if (pane.PreviewPickMode == 1) {
                EndPickMode();
                const int index = pane.PickedColourIndex;
                TakePick(d, index, pane.PickedColour24);
                return 1;
            }
            const int e = pane.PickedColourIndex;
            if (e >= 0 && e < d.n && d.usage[size_t(e)] != 0) {
                d.usage[size_t(e)] = -d.usage[size_t(e)];
                DrawPalettePart(d);
            }
            return 1;
        }
        case ReduceRestoreId: Restore(d); return 1;
        case ui::IDOK: {
            for (; d.previewSteps > 0; --d.previewSteps)
                (void)RestoreRasterUndo(Shell.MainWindowHandle);
            // A selection made since the last preview is applied too.
            PreviewChange(d);
            // The main window gets back the view it had before the preview used ViewRect.
            PixelAccess.ViewRect = pane.SavedViewRect;
            LeaveModes();
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        case ui::IDCANCEL:
            // The steps of the previews go; the command's UnDo then gives back the image.
            for (; d.previewSteps > 0; --d.previewSteps)
                (void)RestoreRasterUndo(Shell.MainWindowHandle);
            PixelAccess.ViewRect = pane.SavedViewRect;
            std::copy(std::begin(d.sortModesAtOpening), std::end(d.sortModesAtOpening),
                      ReduceColoursSettings.SortModes);
            LeaveModes();
            Shell.DialogCancelled = 1;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case DialogHelpButtonId:
            ShowDialogHelp(dialog, ReduceColoursHelpContext);
            return 1;
        default:
            return handled;
        }
    default:
        return handled;
    }
}

// Opens the dialog over an undo step of the whole raster, after giving a plain true-colour raster
// a table. On that path there are two steps, one before the reduction and one after, and Cancel
// has to take back both. Cancelling also returns 0; it shows in Shell.DialogCancelled.
int ViewEditPaletteHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount > 8 && WorkingRaster.ColorTable24 != 1 &&
        Colour.SegmentedPaletteValid == 0 && PixelAccess.ActiveColorIndex != -1)
        (void)DispatchCommand(window, UnpickCommand);
    (void)EnterRasterEditMode(window);
    // Noted before the reduction changes them, so that Cancel can put them back.
    const int colourTable24 = WorkingRaster.ColorTable24;
    const gdi::BitmapInfoBlock infoBefore = WorkingRaster.BitMapInfo;
    const int savedState = Startup.RasterSaved;
    bool autoReduced = false;
    {
        const WaitCursorScope wait;
        if (PlainTrueColour()) {
            // The dialog edits a colour table: a true-colour raster gets its 256 colours first.
            if (!SaveWholeRasterForUndo("Color reduction not possible.")) return -1;
            const ui::WindowDc dc(window);
            // The undo step was filed just above, so a reduction that fails halfway can be taken
            // back.
            if (ReduceColours(dc.get(), 256, 1, 1, WorkingRaster.RasterBits) != 0) {
                (void)DispatchCommand(window, UndoRasterCommand);
                return -1;
            }
            autoReduced = true;
        }
    }
    // While a command file runs there is nobody to choose: the automatic reduction stays, as the
    // Reduce Colors Auto command would leave it, and nothing else changes.
    if (Shell.CommandFileRunning == 1) {
        if (autoReduced) Startup.RasterSaved = 0;
        if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
        return 0;
    }
    // This step holds the image as the dialog first shows it. If it cannot be filed, an automatic
    // reduction is undone too, and the raster is as it was before the command.
    if (!SaveWholeRasterForUndo("Color reduction not possible.")) {
        if (autoReduced) (void)DispatchCommand(window, UndoRasterCommand);
        return -1;
    }
    // Set here as well as at WM_INITDIALOG, so that the assignment after the dialog has a valid
    // rectangle even if the dialog fails to open.
    PreviewPane.SavedViewRect = PixelAccess.ViewRect;
    ReduceDialog d;
    const intptr_t answer =
        ui::DialogBox("VIEWPALETTE", window, [&d](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            return ReduceDialogProc(d, dialog, message, w, l);
        });
    PixelAccess.ViewRect = PreviewPane.SavedViewRect;
    // A dialog that could not be opened is treated like Cancel.
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        (void)DispatchCommand(window, UndoRasterCommand);
        // The first UnDo leads back to the reduced image, this second one to the true-colour
        // pixels. The header and table flag are put back only if it was carried out, so that they
        // match the pixels.
        if (autoReduced && DispatchCommand(window, UndoRasterCommand)) {
            // The pixels are back; the raster is plain true colour again, as it was.
            WorkingRaster.ColorTable24 = colourTable24;
            WorkingRaster.BitMapInfo = infoBefore;
        }
        // Comes after the UnDo commands, so that the flag ends as it was found whatever they did
        // to it.
        Startup.RasterSaved = savedState;
    } else {
        Startup.RasterSaved = 0;
        SetMenuEnabled(window, UndoRasterCommand, true);
        const ui::WindowDc dc(window);
        DrawColourBar(dc.get());
    }
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

} // namespace

// Works out the grid from the frame control's present place and size, so it follows the dialog's
// scaling. Painting and clicks both use it and so agree on where a cell lies. Without the control
// it returns the grid's default values.
ReduceColoursGrid ReduceColoursGridOf(WindowHandle dialog) {
    ReduceColoursGrid g;
    gdi::Rect r{};
    const WindowHandle frame = ui::GetDlgItem(dialog, 2702);
    if (!ui::IsWindow(frame) || !ui::GetWindowRect(frame, &r)) return g;
    gdi::Point a{r.left, r.top};
    (void)ui::ScreenToClient(dialog, &a);
    g.ox = a.x;
    g.oy = a.y;
    // The frame is 538 by 552 design units. If it is 807 pixels wide, sx is 1.5, the grid starts
    // 60 pixels in from the frame's left side and a cell is 30 pixels wide.
    g.sx = double(r.right - r.left) / 538.0;
    g.sy = double(r.bottom - r.top) / 552.0;
    g.x0 = g.ox + int(40 * g.sx);
    g.y0 = g.oy + int(40 * g.sy);
    // At least one pixel, because Click divides by the cell's width and height.
    g.cw = std::max(int(20 * g.sx), 1);
    g.ch = std::max(int(20 * g.sy), 1);
    return g;
}

void RegisterReduceColoursCommands() {
    RegisterCommandHandler(ViewEditPaletteCommand, ViewEditPaletteHandler);
}
