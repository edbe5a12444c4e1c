// The Raster Effects > Clean handlers: speckle and hole removal.
#include "shell/commands/filter_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/preview_pane.h"
#include "filters/speckle_removal.h"
#include "filters/state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <string>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

// Runs speckle or hole removal on the loaded raster, at once while a command file runs and
// otherwise through a dialog with a live preview. Both handlers refuse without a raster, set
// Speckle.SpeckleMode (1 for speckles, 0 for holes) and go on to RunFilter or RunDialog, which
// read the mode from that shared state. RunDialog files the undo step, takes the untouched copy
// and lets RunPreviewHost drive the dialog, whose run callback leads back to RunFilter. The mode
// must therefore be set before either is called: captions, help context and the choice of filter
// follow from it.
constexpr int SizeLabelId = 110;
constexpr int SizeSliderId = 2689;
constexpr int SizeValueId = 2690;
constexpr int ColourControlIds[] = {2707, 2705, 2334, 2706, 2335};

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

// The colour index taken as paper: the last palette entry, or 1 for a 24-bit image unless
// ColorTable24 is 1. With biClrImportant 16 the answer is 15; with biClrImportant 0 the size of
// bmiColors counts instead, so 256 entries give 255.
int PaperEntry() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (h.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) return 1;
    const int entries =
        int(h.biClrImportant != 0 ? h.biClrImportant : WorkingRaster.BitMapInfo.bmiColors.size());
    return entries - 1;
}

// One filter call as the settings stand; hole removal (after the edge notches) and per-colour
// speckles as the mode asks.
int RunFilter(ui::WindowHandle window) {
    const ui::WindowDc dc(window);
    int result = 0;
    if (Speckle.SpeckleMode == 1) {
        // Raised for this one call and back at 0 right after it, so a later run in hole mode does
        // not find it set.
        Speckle.SpecklePerColour = VectorizeBuffers.ColourSelectOn == 1 ? 1 : 0;
        result = RemoveSpecklesOrHoles(dc.get());
        Speckle.SpecklePerColour = 0;
    } else {
        result = RemoveHolesWithEdgeHoles(dc.get());
    }
    // Only a positive result marks the raster as unsaved; 0 leaves the saved state alone.
    if (result > 0) Startup.RasterSaved = 0;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    ShowStatusMessage("");
    // A positive result is folded into 0, so callers see just 0 or -1.
    return result < 0 ? -1 : 0;
}

PreviewHost SpeckleHost(WindowHandle window) {
    PreviewHost host;
    host.sliderId = SizeSliderId;
    host.valueLabelId = SizeValueId;
    host.setting = &Speckle.SpeckleHoleSize;
    host.fullImage = &Speckle.SpeckleFullImage;
    host.helpContext = Speckle.SpeckleMode == 1 ? 54 : 55;
    // The window is captured by value and the callback's own argument ignored, so the repaint goes
    // to the window the command came from, not to the dialog. Size 0 means no filtering.
    host.run = [window](WindowHandle) {
        if (Speckle.SpeckleHoleSize > 0) (void)RunFilter(window);
    };
    // Speckles of the paper colour would be holes: such a pick is ignored.
    host.refusePick = [] { return Speckle.SpeckleMode == 1 && PreviewPane.PickedColour24 == PixelAccess.PaperColor; };
    return host;
}

void InitSpeckleDialog(WindowHandle dialog) {
    const bool speckles = Speckle.SpeckleMode == 1;
    (void)ui::SetWindowText(dialog, speckles ? "Raster Speckle Setting" : "Raster Hole Setting");
    (void)ui::SetDlgItemText(dialog, SizeLabelId, speckles ? "Pixels Speckle Size" : "Pixels Hole Size");
    (void)ui::SetControlRange(dialog, SizeSliderId, 0, 63);
    (void)ui::SetControlPos(dialog, SizeSliderId, Speckle.SpeckleHoleSize);
    (void)ui::SetDlgItemText(dialog, SizeValueId, FormatMessage("(%d)", Speckle.SpeckleHoleSize));
    // The colour controls stay visible only for speckles on an image of more than one bit per
    // pixel.
    if (!speckles || WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1)
        for (const int id : ColourControlIds)
            (void)ui::ShowDlgItem(dialog, id, false);
}

// The dialog with its live preview. The whole image is filed as the undo step and kept untouched
// for the preview before any pixel changes; Cancel takes the step back and puts the untouched
// image back byte for byte.
int RunDialog(WindowHandle window) {
    (void)EnterRasterEditMode(window);
    // Kept from before the preview, because RunFilter clears RasterSaved during it and Cancel has
    // to bring the old state back.
    const int savedState = Startup.RasterSaved;
    const char* refusal = Speckle.SpeckleMode == 1 ? "De-Speckle not possible." : "De-Hole not possible.";
    if (!SaveWholeRasterForUndo(refusal)) return -1;
    if (TakeUntouchedImage() != 0) {
        (void)ShowMessage2("Memory management problem.", refusal, "Put Edit Buffer Warning");
        return -1;
    }
    PreviewHost host = SpeckleHost(window);
    PreviewPane.SavedViewRect = PixelAccess.ViewRect;
    // The callback holds host by reference, which works because DialogBox returns only once the
    // dialog has ended. The controls are set up before RunPreviewHost gets the same opening
    // message.
    const intptr_t answer =
        ui::DialogBox("SPECKLE_HOLE", window, [&host](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            if (message == ui::WM_INITDIALOG) InitSpeckleDialog(dialog);
            return RunPreviewHost(host, dialog, message, w, l);
        });
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        Speckle.SpeckleHoleSize = 0;
        (void)DispatchCommand(window, UndoRasterCommand);
        RestoreUntouchedImage();
        Startup.RasterSaved = savedState;
    }
    // Released only after the Cancel branch, which still restores from this copy. OK and Cancel
    // both end here with 0; Cancel is told apart by Shell.DialogCancelled.
    ReleaseUntouchedImage();
    PixelAccess.ViewRect = PreviewPane.SavedViewRect;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

bool RefuseWithoutRaster() {
    if (HaveRaster()) return false;
    (void)ShowMessage("No Raster File Loaded", "Raster Error");
    return true;
}

} // namespace

int RemoveSpecklesHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (Shell.CommandFileRunning == 1) {
        const WaitCursorScope wait;
        Speckle.SpeckleMode = 1;
        return RunFilter(window);
    }
    // With the paper colour picked, the command turns into hole removal: in a palette of 256
    // entries, draw colour 255 takes this path. The other handler's result comes back through the
    // pointer.
    if (Colour.DrawColorIndex == PaperEntry()) {
        int result = 0;
        (void)DispatchCommand(window, RemoveHolesCommand, &result);
        return result;
    }
    Speckle.SpeckleMode = 1;
    return RunDialog(window);
}

int RemoveHolesHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (Shell.CommandFileRunning == 1) {
        const WaitCursorScope wait;
        Speckle.SpeckleMode = 0;
        return RunFilter(window);
    }
    if (Colour.DrawColorIndex != -1 || PixelAccess.ActiveColorIndex != -1)
        (void)DispatchCommand(window, UnpickCommand);
    // The command is a toggle, so it is sent only while the selection is on; sent otherwise it
    // would switch it on.
    if (VectorizeBuffers.ColourSelectOn == 1) (void)DispatchCommand(window, ToggleColourSelectCommand);
    Speckle.SpeckleMode = 0;
    return RunDialog(window);
}

void RegisterFilterCommands() {
    RegisterCommandHandler(RemoveSpecklesCommand, RemoveSpecklesHandler);
    RegisterCommandHandler(RemoveHolesCommand, RemoveHolesHandler);
}
