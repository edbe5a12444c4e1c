// Raster Effects > Thin, OutLine, Thicken > Lines and Smooth.
#include "shell/commands/raster_pass_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "vectorize/driver/raster_passes.h"
#include "vectorize/driver/state.h"
#include "vectorize/thinning/ortho_thinning.h"
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/thicken_lines.h"

#include <algorithm>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

using ui::ControlKind;
using ui::DialogUnits;
using ui::WS_TABSTOP;

const ui::DialogTemplate RasterThinTemplate{
    "RASTERTHIN",
    "Raster Thinning",
    DialogUnits(0, 0, 220, 92),
    {
        {ThinCountLabel, ControlKind::Static, "Number of Thinnings", DialogUnits(10, 10, 90, 10)},
        {ThinCountValue, ControlKind::Static, "(0)", DialogUnits(105, 10, 30, 10)},
        {ThinCountSlider, ControlKind::Trackbar, "", DialogUnits(10, 24, 200, 16), WS_TABSTOP},
        {ThinFullImageCheck, ControlKind::CheckBox, "Apply changes to Full Image", DialogUnits(10, 46, 140, 10),
         WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(10, 70, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(85, 70, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerRasterThin{RasterThinTemplate};

enum class ThinKind { Standard, Ortho, Outline };
ThinKind DialogKind = ThinKind::Standard;
int DialogCount = 1;

bool RefuseWithoutRaster() {
    if (Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr) return false;
    (void)ShowMessage("No Raster File Loaded", "Raster Error");
    return true;
}

void ShowCount(WindowHandle dialog) {
    (void)ui::SetDlgItemText(dialog, ThinCountValue, FormatMessage("(%d)", DialogCount));
}

intptr_t RasterThinDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG: {
        const bool outline = DialogKind == ThinKind::Outline;
        (void)ui::SetWindowText(dialog, outline ? "Raster OutLining"
                                        : DialogKind == ThinKind::Ortho ? "Raster Thinning - Ortho"
                                                                        : "Raster Thinning - Standard");
        (void)ui::SetDlgItemText(dialog, ThinCountLabel, outline ? "OutLine Thickness" : "Number of Thinnings");
        (void)ui::SetControlRange(dialog, ThinCountSlider, 0, 63);
        (void)ui::SetControlPos(dialog, ThinCountSlider, DialogCount);
        ShowCount(dialog);
        (void)ui::CheckDlgButton(dialog, ThinFullImageCheck, RasterPassSettings.ThinFullImage == 1 ? 1 : 0);
        return 1;
    }
    case ui::WM_HSCROLL:
        DialogCount = ui::GetControlPos(dialog, ThinCountSlider);
        ShowCount(dialog);
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ThinFullImageCheck:
            RasterPassSettings.ThinFullImage = ui::IsDlgButtonChecked(dialog, ThinFullImageCheck) == 1 ? 1 : 0;
            return 1;
        case ui::IDOK:
            DialogCount = ui::GetControlPos(dialog, ThinCountSlider);
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int RunKind(WindowHandle window, ThinKind kind, int count) {
    switch (kind) {
    case ThinKind::Standard:
        return count > 0 ? ThinStandardPasses(window, count) : 0;
    case ThinKind::Ortho:
        return ThinOrthoPasses(window, count);
    default:
        return count > 0 ? OutlinePasses(window, count) : 0;
    }
}

void Repaint(WindowHandle window) {
    Startup.RasterSaved = 0;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
}

int ThinHandler(WindowHandle window, ThinKind kind) {
    if (RefuseWithoutRaster()) return -1;
    auto& s = RasterPassSettings;
    int& value = kind == ThinKind::Outline ? s.OutlineThickness : s.ThinCount;
    if (Shell.CommandFileRunning == 1) return RunKind(window, kind, value);
    (void)EnterRasterEditMode(window);
    DialogKind = kind;
    DialogCount = std::clamp(value, 0, 63);
    Shell.DialogCancelled = 0;
    if (ui::DialogBox("RASTERTHIN", window, RasterThinDlgProc) != ui::IDOK) {
        Shell.DialogCancelled = 1;
        return 0;
    }
    value = DialogCount;
    const platform::gdi::Rect savedView = PixelAccess.ViewRect;
    if (s.ThinFullImage == 1) PixelAccess.ViewRect = WholeRasterRect();
    const int result = RunKind(window, kind, value);
    PixelAccess.ViewRect = savedView;
    Repaint(window);
    return result;
}

int ThickenHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    const int result = ThickenLines(window);
    Repaint(window);
    return result;
}

int SmoothHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    const int result = SmoothLines(window);
    Repaint(window);
    return result;
}

} // namespace

int ThinStandardPasses(WindowHandle window, int passes) {
    RasterPassSettings.ThinCount = passes;
    if (passes <= 0) return 0;
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    return ThinRasterStandard(window, dc.get(), passes, 1, 0) < 0 ? -1 : 0;
}

int ThinOrthoPasses(WindowHandle window, int passes) {
    RasterPassSettings.ThinCount = passes;
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    ThinRasterOrtho(window, dc.get(), passes, 2);
    return 0;
}

int OutlinePasses(WindowHandle window, int thickness) {
    RasterPassSettings.OutlineThickness = thickness;
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    return OutlineShapes(window, dc.get(), thickness);
}

int ThickenLines(WindowHandle window) {
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    ThickenThinLines(dc.get());
    return 0;
}

int SmoothLines(WindowHandle window) {
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    return SmoothRasterLines(dc.get());
}

void RegisterRasterPassCommands() {
    RegisterCommandHandler(ThinStandardCommand, [](WindowHandle w) { return ThinHandler(w, ThinKind::Standard); });
    RegisterCommandHandler(ThinOrthoCommand, [](WindowHandle w) { return ThinHandler(w, ThinKind::Ortho); });
    RegisterCommandHandler(OutlineCommand, [](WindowHandle w) { return ThinHandler(w, ThinKind::Outline); });
    RegisterCommandHandler(ThickenLinesCommand, ThickenHandler);
    RegisterCommandHandler(SmoothCommand, SmoothHandler);
}
