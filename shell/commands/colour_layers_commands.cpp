// Palette > Select Color Layers...: a 16 x 16 grid of the colour table; a click selects a used
// colour (or a whole row or column from the strips right and below), and OK makes the selection
// the colour layers of colour separation.
#include "shell/commands/colour_layers_commands.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_hooks.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/bars/status_bar.h"
#include "shell/commands/raster_edit_commands.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using ui::WindowHandle;

namespace {

// Lets the user choose entries of the raster's colour table as layers for colour separation, in a
// dialog or by marking them from the pixels. The sign of a number carries the selection: in the
// dialog's usage array 0 is an unused colour, a positive count a used one and a negative count a
// selected one. Open merges fresh counts with RunDriver.ColourLayerTable, clicks flip signs, and
// OK writes the array back. VectorizeBuffers.ColourSelectOn changes at once during the dialog, so
// Cancel has to restore it. A true-colour raster is reduced to a table before the dialog and put
// back if the dialog is not confirmed.
constexpr int LayersHelpContext = 6016;
constexpr gdi::ColorRef ButtonFace = gdi::Rgb(192, 192, 192);

// State of one run of the dialog, kept on the stack of SelectColourLayersHandler. The two
// AtOpening fields are the snapshot that Cancel restores.
struct LayerDialog {
    WindowHandle dialog;
    int n = 0;                      // entries of the grid
    std::array<int, 256> usage{};   // pixels of each entry; negative: selected
    std::array<int, 256> layersAtOpening{};
    int selectOnAtOpening = 0;
};

bool PlainTrueColour() {
    // Such a raster has no table to choose from. A 24-bit raster whose ColorTable24 is 1 counts as
    // having one and goes to the grid as it is.
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 != 1;
}

gdi::ColorRef EntryColour(int i) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // An index beyond the table yields white instead of reading past its end.
    if (i < 0 || size_t(i) >= table.size()) return gdi::Rgb(255, 255, 255);
    return gdi::Rgb(table[size_t(i)].rgbRed, table[size_t(i)].rgbGreen, table[size_t(i)].rgbBlue);
}

bool AnySelected(const LayerDialog& d) {
    // Only the first n entries belong to the grid.
    return std::any_of(d.usage.begin(), d.usage.begin() + d.n, [](int c) { return c < 0; });
}

void Box(gdi::DcHandle dc, int left, int top, int right, int bottom, gdi::ColorRef pen, const gdi::ColorRef* fill) {
    const gdi::PenHandle p = gdi::CreatePen(gdi::PS_SOLID, 1, pen);
    const gdi::BrushHandle b = fill ? gdi::CreateSolidBrush(*fill) : gdi::BrushHandle{};
    const gdi::GdiObject oldPen = gdi::SelectObject(dc, p);
    // Without a fill the hollow stock brush is selected, so the box draws its outline and leaves
    // the inside as it was.
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, fill ? gdi::GdiObject(b) : gdi::GetStockObject(gdi::NULL_BRUSH));
    (void)gdi::Rectangle(dc, left, top, right, bottom);
    (void)gdi::SelectObject(dc, oldBrush);
    (void)gdi::SelectObject(dc, oldPen);
    // Both objects are deleted only after the old ones are back in the DC. The stock brush is not
    // ours to delete, hence the test.
    if (fill) (void)gdi::DeleteObject(b);
    (void)gdi::DeleteObject(p);
}

// A cell's rectangle in units of its own (20 x 20 to a cell) to client pixels.
struct CellMap {
    // With a scale of 2 a cell is 40 pixels wide, and units 2 and 18 fall 4 and 36 pixels right of
    // its left edge.
    ColourLayerGrid g;
    int cx, cy;
    int X(double units) const { return cx + int(units * g.sx); }
    int Y(double units) const { return cy + int(units * g.sy); }
};

CellMap CellOf(const ColourLayerGrid& g, int entry) {
    // Sixteen entries to a row: entry 35 lies in column 3 of row 2.
    return CellMap{g, g.x0 + (entry % 16) * g.cw, g.y0 + (entry / 16) * g.ch};
}

// The frame round a cell: black when selected, the face colour when not.
void DrawFrame(gdi::DcHandle dc, const ColourLayerGrid& g, const LayerDialog& d, int entry) {
    const CellMap c = CellOf(g, entry);
    // The frame runs at units 1 to 19, around the colour box at 2 to 18, so a toggle can redraw it
    // without painting the colour again.
    Box(dc, c.X(1), c.Y(1), c.X(19), c.Y(19), d.usage[size_t(entry)] < 0 ? gdi::Rgb(0, 0, 0) : ButtonFace, nullptr);
}

void DrawCell(gdi::DcHandle dc, const ColourLayerGrid& g, const LayerDialog& d, int entry) {
    const CellMap c = CellOf(g, entry);
    const gdi::ColorRef colour = EntryColour(entry);
    const gdi::ColorRef outline = gdi::Rgb(176, 176, 176);
    // Used colours get a large box; unused ones get a small one, which shows that they cannot be
    // selected.
    if (d.usage[size_t(entry)] != 0)
        Box(dc, c.X(2), c.Y(2), c.X(18), c.Y(18), outline, &colour);
    else
        Box(dc, c.X(6), c.Y(6), c.X(14), c.Y(14), outline, &colour);
    if (d.usage[size_t(entry)] < 0) DrawFrame(dc, g, d, entry);
}

void DrawGrid(const LayerDialog& d) {
    const ColourLayerGrid g = ColourLayerGridOf(d.dialog);
    const gdi::DcHandle dc = ui::GetDC(d.dialog);
    if (!dc) return;
    // The background covers 17 x 17 cells, the strips included, and wipes old frames. That is why
    // DrawCell draws a frame for selected entries only.
    const gdi::BrushHandle face = gdi::CreateSolidBrush(ButtonFace);
    (void)gdi::FillRect(dc, gdi::Rect{g.x0, g.y0, g.x0 + 17 * g.cw, g.y0 + 17 * g.ch}, face);
    (void)gdi::DeleteObject(face);
    for (int e = 0; e < d.n; ++e)
        DrawCell(dc, g, d, e);
    (void)ui::ReleaseDC(d.dialog, dc);
}

void Toggle(LayerDialog& d, gdi::DcHandle dc, const ColourLayerGrid& g, int entry) {
    // The range test also lets Click pass whole rows and columns without checking them against n.
    if (entry < 0 || entry >= d.n || d.usage[size_t(entry)] == 0) return; // an unused colour has no layer
    // Negating keeps the pixel count: 120 becomes -120 when selected and 120 again when not.
    d.usage[size_t(entry)] = -d.usage[size_t(entry)];
    DrawFrame(dc, g, d, entry);
}

void SetSelectOn(LayerDialog& d, int on) {
    // The shared switch changes immediately, not at OK, and the check box follows it.
    VectorizeBuffers.ColourSelectOn = on;
    (void)ui::CheckDlgButton(d.dialog, ColourLayersActivatedId, on == 1 ? 1u : 0u);
}

void Click(LayerDialog& d, gdi::Point pt) {
    const ColourLayerGrid g = ColourLayerGridOf(d.dialog);
    // The right and bottom edges are included, so a click exactly on them gives column or row 17,
    // which matches none of the branches below.
    if (pt.x >= g.x0 && pt.x <= g.x0 + 17 * g.cw && pt.y >= g.y0 && pt.y <= g.y0 + 17 * g.ch) {
        // Index 16 is a strip. With x0 = 40 and cells 20 wide, a click at 365 gives (365 - 40) /
        // 20 = 16, the strip to the right.
        const int column = (pt.x - g.x0) / g.cw, row = (pt.y - g.y0) / g.ch;
        const gdi::DcHandle dc = ui::GetDC(d.dialog);
        if (row == 16 && column == 16) {
            // The corner where the strips meet inverts every used entry. Like the strips it
            // toggles each one separately, so a mixed selection is swapped, not made uniform.
            for (int e = 0; e < d.n; ++e)
                Toggle(d, dc, g, e);
        } else if (row == 16 && column < 16) {
            for (int r = 0; r < 16; ++r)
                Toggle(d, dc, g, r * 16 + column);
        } else if (column == 16 && row < 16) {
            for (int c = 0; c < 16; ++c)
                Toggle(d, dc, g, row * 16 + c);
        } else if (row < 16 && column < 16) {
            Toggle(d, dc, g, row * 16 + column);
        }
        if (dc) (void)ui::ReleaseDC(d.dialog, dc);
    }
    // Runs after every click, even one outside the grid: separation goes on if anything is
    // selected and off if nothing is, whatever the check box said before.
    SetSelectOn(d, AnySelected(d) ? 1 : 0);
}

void Open(LayerDialog& d) {
    // The snapshot is taken before anything in the dialog can change the shared values.
    d.layersAtOpening = RunDriver.ColourLayerTable;
    d.selectOnAtOpening = VectorizeBuffers.ColourSelectOn;
    // Clamped to 256, the size of the usage array and of the layer table.
    d.n = std::clamp(int(WorkingRaster.BitMapInfo.bmiHeader.biClrImportant), 0, 256);
    d.usage.fill(0);
    {
        const ui::WindowDc dc(Shell.MainWindowHandle);
        CountUsedPaletteColors(dc.get(), d.usage.data(), d.n);
    }
    // An earlier selection survives only for colours that still occur: a table entry of -5 with
    // 300 pixels counted now becomes -300, with none it stays 0.
    for (int e = 0; e < d.n; ++e)
        if (RunDriver.ColourLayerTable[size_t(e)] < 0 && d.usage[size_t(e)] > 0) d.usage[size_t(e)] = -d.usage[size_t(e)];
    (void)ui::CheckDlgButton(d.dialog, ColourLayersActivatedId, VectorizeBuffers.ColourSelectOn == 1 ? 1u : 0u);
    Shell.DialogCancelled = 0;
}

intptr_t LayerDialogProc(LayerDialog& d, WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Stored before the switch, since Open and DrawGrid reach the window through it.
    d.dialog = dialog;
    switch (message) {
    case ui::WM_INITDIALOG:
        // Closes without passing through the Cancel branch below, which would restore a snapshot
        // that Open has not yet taken.
        if (PlainTrueColour()) {
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        }
        Open(d);
        DrawGrid(d);
        return 1;
    case ui::WM_PAINT: {
        ui::PaintStruct ps;
        (void)ui::BeginPaint(dialog, &ps);
        (void)ui::EndPaint(dialog, &ps);
        DrawGrid(d);
        return 1;
    }
    case ui::WM_LBUTTONDOWN:
        Click(d, gdi::Point{ui::GetXLParam(lParam), ui::GetYLParam(lParam)});
        return 1;
    case ui::WM_COMMAND:
        switch (int(ui::LoWord(wParam))) {
        case ColourLayersActivatedId:
            // Separation can only be switched on with a colour chosen.
            SetSelectOn(d, VectorizeBuffers.ColourSelectOn == 1 ? 0 : (AnySelected(d) ? 1 : 0));
            return 1;
        case ui::IDOK:
            // The signed counts are stored as they are; a negative one marks a layer.
            for (int e = 0; e < d.n; ++e)
                RunDriver.ColourLayerTable[size_t(e)] = d.usage[size_t(e)];
            ShowColourSelectState();
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            // The layers and the separation switch as they were before the dialog.
            RunDriver.ColourLayerTable = d.layersAtOpening;
            VectorizeBuffers.ColourSelectOn = d.selectOnAtOpening;
            // Called after the restore, so that what is shown matches the old switch again.
            ShowColourSelectState();
            Shell.DialogCancelled = 1;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case 3:
            if (SettingsHooks().ShowHelp) SettingsHooks().ShowHelp(dialog, LayersHelpContext);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int SelectColourLayersHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    bool autoReduced = false;
    // These three values are taken before the reduction, which can change them, and are needed if
    // it has to be taken back.
    const int colourTable24 = WorkingRaster.ColorTable24;
    const gdi::BitmapInfoBlock infoBefore = WorkingRaster.BitMapInfo;
    const int savedState = Startup.RasterSaved;
    if (PlainTrueColour()) {
        // Layers are colours of a table: a true-colour raster gets its 256 first, undoably.
        if (!SaveWholeRasterForUndo("Color reduction not possible.")) return -1;
        const ui::WindowDc dc(window);
        if (ReduceColours(dc.get(), 256, 1, 1, WorkingRaster.RasterBits) != 0) return -1;
        MergeWhiteEntries(RasterColourCount());
        // The reduction has changed the raster, so it counts as unsaved from here on.
        Startup.RasterSaved = 0;
        autoReduced = true;
    }
    if (PixelAccess.ActiveColorIndex != -1) (void)DispatchCommand(window, UnpickCommand);
    LayerDialog d;
    const intptr_t answer =
        ui::DialogBox("SELECTCOLOURLAYERS", window, [&d](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            return LayerDialogProc(d, dialog, message, w, l);
        });
    // Any answer but OK takes the reduction back. The old header is restored only once the undo
    // has succeeded; otherwise it would describe pixels that are no longer there.
    if (answer != ui::IDOK && autoReduced && RasterUndoHandler(window) == 0) {
        // The undo gives back the pixels; the raster is plain true colour again, as it was.
        WorkingRaster.ColorTable24 = colourTable24;
        WorkingRaster.BitMapInfo = infoBefore;
        Startup.RasterSaved = savedState;
    }
    // The window may have gone while the dialog ran its own message loop.
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

} // namespace

ColourLayerGrid ColourLayerGridOf(WindowHandle dialog) {
    ColourLayerGrid g;
    gdi::Rect client{};
    if (!ui::GetClientRect(dialog, &client)) return g;
    // The layout is designed for a client of 536 x 400 units. A client 804 x 600 scales by 1.5, so
    // the grid starts at 60, 60 and its cells are 30 x 30.
    g.sx = double(client.right - client.left) / 536.0;
    g.sy = double(client.bottom - client.top) / 400.0;
    g.x0 = int(40 * g.sx);
    g.y0 = int(40 * g.sy);
    // At least one pixel, because Click divides by the cell size.
    g.cw = std::max(int(20 * g.sx), 1);
    g.ch = std::max(int(20 * g.sy), 1);
    return g;
}

int MarkEveryColourLayer(ui::WindowHandle window) {
    // The old selection is dropped first and stays dropped if the colour reduction below fails;
    // the switch is left alone in that case.
    RunDriver.ColourLayerTable.fill(0);
    std::array<long, 256> histogram{};
    const bool raster = Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
    if (raster && WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24) {
        int result = 0;
        (void)DispatchCommand(window, ReduceColourDepth8BitCommand, &result);
        // Checked by result and by depth, since the counting below relies on one byte per pixel.
        if (result < 0 || WorkingRaster.BitMapInfo.bmiHeader.biBitCount != 8) return -1;
    }
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    // A top-down raster has a negative height, so -600 counts as 600 rows. Widening to 64 bits
    // first keeps the negation from overflowing.
    const size_t rows = size_t(h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight));
    // Whole stored rows are counted, their padding bytes included, as the layer grid shows them.
    const size_t bytes = rows * size_t(WorkingRaster.RasterStride);
    const uint8_t* bits = WorkingRaster.RasterBits;
    if (!raster) {
        // No pixels to count: separation is on with no layer chosen.
    } else if (h.biBitCount == 8) {
        for (size_t i = 0; i < bytes; ++i)
            ++histogram[bits[i]];
        // Only the sign of -1 matters; the dialog puts the real pixel count in its place when it
        // opens.
        for (int v = 0; v < 255; ++v)
            if (histogram[size_t(v)] > 0) RunDriver.ColourLayerTable[size_t(v)] = -1;
    } else if (h.biBitCount == 4) {
        // Each byte holds two pixels: 0x3A counts one for entry 3 and one for entry 10.
        for (size_t i = 0; i < bytes; ++i) {
            ++histogram[bits[i] >> 4];
            ++histogram[bits[i] & 0x0F];
        }
        for (int v = 0; v < 15; ++v)
            if (histogram[size_t(v)] > 0) RunDriver.ColourLayerTable[size_t(v)] = -1;
    } else if (h.biBitCount == 1) {
        // In a two-colour raster entry 0 becomes the layer without any counting.
        RunDriver.ColourLayerTable[0] = -1;
    }
    VectorizeBuffers.ColourSelectOn = 1;
    ShowColourSelectState();
    return 0;
}

void SwitchColourLayersOff() {
    // The layer table stays as it is, so the dialog still finds the earlier selection when it
    // opens next.
    VectorizeBuffers.ColourSelectOn = 0;
    ShowColourSelectState();
}

void RegisterColourLayersCommands() {
    RegisterCommandHandler(SelectColourLayersCommand, SelectColourLayersHandler);
}
