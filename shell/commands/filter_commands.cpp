// The Raster Effects > Clean handlers: speckle and hole removal.
#include "shell/commands/filter_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/speckle_removal.h"
#include "filters/state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <string>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

constexpr int SizeLabelId = 110;
constexpr int SizeSliderId = 2689;
constexpr int SizeValueId = 2690;
constexpr int FullImageId = 2691;
constexpr int ColourControlIds[] = {2707, 2705, 2334, 2706, 2335};

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

int PaperEntry() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (h.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) return 1;
    const int entries =
        int(h.biClrImportant != 0 ? h.biClrImportant : WorkingRaster.BitMapInfo.bmiColors.size());
    return entries - 1;
}

// One filter call as the settings stand; hole removal and per-colour speckles as the mode asks.
int RunFilter(ui::WindowHandle window) {
    const ui::WindowDc dc(window);
    int result = 0;
    if (Speckle.SpeckleMode == 1) {
        Speckle.SpecklePerColour = VectorizeBuffers.ColourSelectOn == 1 ? 1 : 0;
        result = RemoveSpecklesOrHoles(dc.get());
        Speckle.SpecklePerColour = 0;
    } else {
        result = RemoveSpecklesOrHoles(dc.get());
    }
    if (result > 0) Startup.RasterSaved = 0;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    ShowStatusMessage("");
    return result < 0 ? -1 : 0;
}

void ShowSize(WindowHandle dialog) {
    (void)ui::SetDlgItemText(dialog, SizeValueId, FormatMessage("(%d)", Speckle.SpeckleHoleSize));
}

intptr_t SpeckleHoleDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG: {
        const bool speckles = Speckle.SpeckleMode == 1;
        (void)ui::SetWindowText(dialog, speckles ? "Raster Speckle Setting" : "Raster Hole Setting");
        (void)ui::SetDlgItemText(dialog, SizeLabelId, speckles ? "Pixels Speckle Size" : "Pixels Hole Size");
        (void)ui::SetControlRange(dialog, SizeSliderId, 0, 63);
        (void)ui::SetControlPos(dialog, SizeSliderId, Speckle.SpeckleHoleSize);
        ShowSize(dialog);
        (void)ui::CheckDlgButton(dialog, FullImageId, Speckle.SpeckleFullImage == 1 ? 1 : 0);
        if (!speckles || WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1)
            for (const int id : ColourControlIds)
                (void)ui::ShowDlgItem(dialog, id, false);
        return 1;
    }
    case ui::WM_HSCROLL:
        Speckle.SpeckleHoleSize = ui::GetControlPos(dialog, SizeSliderId);
        ShowSize(dialog);
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case FullImageId:
            Speckle.SpeckleFullImage = ui::IsDlgButtonChecked(dialog, FullImageId) == 1 ? 1 : 0;
            return 1;
        case ui::IDOK:
            Speckle.SpeckleHoleSize = ui::GetControlPos(dialog, SizeSliderId);
            Speckle.SpeckleFullImage = ui::IsDlgButtonChecked(dialog, FullImageId) == 1 ? 1 : 0;
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            Speckle.SpeckleHoleSize = 0;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// The dialog, then (on OK) one filter call over the view or the whole image. With no preview the
// raster changes only on OK, so Cancel leaves it as it was.
int RunDialog(WindowHandle window) {
    (void)EnterRasterEditMode(window);
    Shell.DialogCancelled = 0;
    const intptr_t answer = ui::DialogBox("SPECKLE_HOLE", window, SpeckleHoleDlgProc);
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        return 0;
    }
    if (Speckle.SpeckleHoleSize <= 0) return 0;
    const platform::gdi::Rect savedView = PixelAccess.ViewRect;
    if (Speckle.SpeckleFullImage == 1) PixelAccess.ViewRect = WholeRasterRect();
    const int result = RunFilter(window);
    PixelAccess.ViewRect = savedView;
    return result;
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
    if (VectorizeBuffers.ColourSelectOn == 1) (void)DispatchCommand(window, ToggleColourSelectCommand);
    Speckle.SpeckleMode = 0;
    return RunDialog(window);
}

void RegisterFilterCommands() {
    RegisterCommandHandler(RemoveSpecklesCommand, RemoveSpecklesHandler);
    RegisterCommandHandler(RemoveHolesCommand, RemoveHolesHandler);
}
