// The Palette menu handlers: they frame the colour operations of raster editing with the edit
// mode, the saved flag, the pick, the title and the repaint.
#include "shell/commands/palette_commands.h"

#include "core/raster/state.h"
#include "filters/state.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_commands.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/palette_files.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/bars/status_bar.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <utility>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

// The colour commands below refuse (with their own message) on exactly this condition.
bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

int Bits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

// A change that cannot be undone: the raster now differs from its file.
void MarkRasterChanged() {
    Startup.RasterSaved = 0;
}

// The view work after the colours of the raster changed. The colour operations drop the pick
// themselves; the Unpick command (when registered) also resets its tool and toolbar state.
void AfterColourChange(WindowHandle window, platform::gdi::DcHandle dc, bool hadPick) {
    DrawColourSwatch(dc);
    if (hadPick) (void)DispatchCommand(window, UnpickCommand);
    UpdateWindowTitle();
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
}

bool HasPick() {
    return PixelAccess.ActiveColorIndex != -1;
}

} // namespace

int ReduceColoursAutoHandler(WindowHandle window, int n) {
    // A raster that already has no more than n colours is left as it is, undo and all.
    if (HaveRaster() && n >= RasterColourTotal()) return 0;
    const bool hadPick = HasPick();
    if (HaveRaster()) {
        (void)EnterRasterEditMode(window);
        if (!SaveWholeRasterForUndo("Color reduction not possible.")) return -1;
    }
    const ui::WindowDc dc(window);
    const int result = ReduceColoursAutoCommand(dc.get(), n);
    if (result < 0) return -1;
    AfterColourChange(window, dc.get(), hadPick);
    return 0;
}

int ReduceColourDepthHandler(WindowHandle window, int bits) {
    // Only a deeper raster changes: a shallower one keeps its title and its undo steps.
    if (HaveRaster() && Bits() <= bits) return 0;
    const bool hadPick = HasPick();
    const ui::WindowDc dc(window);
    const int result = ReduceColourDepthCommand(dc.get(), bits);
    if (result < 0) return -1;
    // The conversion cannot be undone (its undo files are gone), but it is an unsaved change.
    MarkRasterChanged();
    AfterColourChange(window, dc.get(), hadPick);
    return 0;
}

int SelectPaletteHandler(WindowHandle window, int commandId) {
    const ui::WindowDc dc(window);
    if (!HaveRaster()) {
        // Only a drawing: the palette becomes the table of its colours; the colour bar that shows
        // the old table is hidden first.
        if (Shell.VectorOpen == 1 && Colour.Swatch.ColourBarShown == 1)
            (void)DispatchCommand(window, ViewPaletteCommand);
        return SelectPaletteCommand(dc.get(), commandId) < 0 ? -1 : 0;
    }
    if (Bits() == 1) return 0;
    const bool hadPick = HasPick();
    (void)EnterRasterEditMode(window);
    if (!SaveWholeRasterForUndo("Palette change not possible.") && Bits() >= 9) {
        FormatMessage(" %s\n %s\n\n %s", "To reduce the amount of memory required for this image do you",
                      "wish to automatically reduce the image depth to 8bit and continue",
                      "Note - No undo will be available for this image depth reduction.");
        if (AskQuestion(Shell.MessageBuffer, "Insufficient Memory Action",
                        ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
            (void)DispatchCommand(window, ReduceColourDepth8BitCommand);
            (void)SaveWholeRasterForUndo("Palette change not possible.");
        }
    }
    if (ImageBuffers.EditBufferFailed == 1) return -1;
    if (SelectPaletteCommand(dc.get(), commandId) < 0) return -1;
    AfterColourChange(window, dc.get(), hadPick);
    return 0;
}

int LoadPaletteHandler(WindowHandle window) {
    // Nothing to map to: refused before the user is asked for a file.
    if (!HaveRaster() && Shell.VectorOpen != 1) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    // A command file has set the path already (LOADPALETTE).
    if (Shell.CommandFileRunning != 1 && BrowsePaletteFile(window, "Load Palette File") != 0) return -1;
    if (LoadUserPalette(FileDialogs.PaletteFile.Path) != 0) return -1;
    return SelectPaletteHandler(window, LoadPaletteCommand);
}

int SaveCurrentPaletteHandler(WindowHandle window) {
    if (!CheckPaletteToSave()) return -1;
    if (BrowsePaletteFile(window, "Save As Palette File") != 0) return -1;
    return WritePaletteFile(FileDialogs.PaletteFile.Path, CurrentPaletteText(Segmentation.ReducedColourCount));
}

namespace {

// U and Raster Edit > UnPick are the Vector Edit menu's UnPick: one handler for the three.
int Unpick(WindowHandle window) {
    int result = 0;
    (void)DispatchCommand(window, VectorUnpickCommand, &result);
    return result;
}

// S: colour separation, which needs at least one colour layer chosen to go on.
int ToggleColourSelect(WindowHandle) {
    int& on = VectorizeBuffers.ColourSelectOn;
    if (on == 1) {
        on = 0;
    } else {
        const auto& layers = RunDriver.ColourLayerTable;
        if (std::any_of(layers.begin(), layers.end(), [](int entry) { return entry < 0; })) on = 1;
    }
    ShowColourSelectState();
    return 0;
}

} // namespace

void RegisterPaletteCommands() {
    for (int i = 0; i < 8; ++i) {
        const int colours = 256 >> i;
        RegisterCommandHandler(ReduceColoursAuto256Command + i, [colours](WindowHandle window) {
            return ReduceColoursAutoHandler(window, colours);
        });
    }
    for (const auto& [id, bits] :
         {std::pair{ReduceColourDepth8BitCommand, 8}, std::pair{ReduceColourDepth4BitCommand, 4},
          std::pair{ReduceColourDepth1BitCommand, 1}}) {
        RegisterCommandHandler(
            id, [bits = bits](WindowHandle window) { return ReduceColourDepthHandler(window, bits); });
    }
    for (const int id : {AutoCadPaletteCommand, GrayScalePaletteCommand})
        RegisterCommandHandler(id, [id](WindowHandle window) { return SelectPaletteHandler(window, id); });
    RegisterCommandHandler(LoadPaletteCommand, LoadPaletteHandler);
    RegisterCommandHandler(SaveCurrentPaletteCommand, SaveCurrentPaletteHandler);
    for (const int id : {UnpickCommand, RasterUnpickCommand})
        RegisterCommandHandler(id, Unpick);
    RegisterCommandHandler(ToggleColourSelectCommand, ToggleColourSelect);
}
