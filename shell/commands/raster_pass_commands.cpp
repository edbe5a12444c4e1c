// Raster Effects > Thin, OutLine, Thicken > Lines and Smooth.
#include "shell/commands/raster_pass_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"
#include "vectorize/driver/raster_passes.h"
#include "vectorize/driver/state.h"
#include "vectorize/thinning/ortho_thinning.h"
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/thicken_lines.h"

#include <algorithm>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

using ui::DialogUnits;

// One template serves all three kinds. The caption and label given here are only the starting
// texts; InitThinDialog replaces them to suit DialogKind.
const ui::DialogTemplate RasterThinTemplate{
    "RASTERTHIN",
    "Raster Thinning",
    DialogUnits(0, 0, 330, 200),
    resources::WithSliderFilterFace(ThinCountLabel, "Number of Thinnings", ThinCountValue, "(0)", ThinCountSlider,
                                    ThinFullImageCheck, true)};
// Stays below the template: statics of one source file are built in order, and this one reads
// RasterThinTemplate.
const resources::DialogRegistration registerRasterThin{RasterThinTemplate};

enum class ThinKind { Standard, Ortho, Outline };
// DialogKind and DialogCount carry the state between ThinHandler and the dialog. ThinHandler sets
// both before opening it, and hands out the address of DialogCount as the preview's setting.
ThinKind DialogKind = ThinKind::Standard;
int DialogCount = 1;

// True means refused, with the message already shown, so the callers just return -1.
bool RefuseWithoutRaster() {
    if (Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr) return false;
    (void)ShowMessage("No Raster File Loaded", "Raster Error");
    return true;
}

void ShowCount(WindowHandle dialog) {
    (void)ui::SetDlgItemText(dialog, ThinCountValue, FormatMessage("(%d)", DialogCount));
}

// Runs on WM_INITDIALOG before RunPreviewHost gets the same message, so the slider already has its
// range and position by then.
void InitThinDialog(WindowHandle dialog) {
    const bool outline = DialogKind == ThinKind::Outline;
    (void)ui::SetWindowText(dialog, outline ? "Raster OutLining"
                                    : DialogKind == ThinKind::Ortho ? "Raster Thinning - Ortho"
                                                                    : "Raster Thinning - Standard");
    (void)ui::SetDlgItemText(dialog, ThinCountLabel, outline ? "OutLine Thickness" : "Number of Thinnings");
    (void)ui::SetControlRange(dialog, ThinCountSlider, 0, 63);
    (void)ui::SetControlPos(dialog, ThinCountSlider, DialogCount);
    ShowCount(dialog);
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1)
        for (const int id : {2707, 2705, 2334, 2706, 2335})
            (void)ui::ShowDlgItem(dialog, id, false);
}

// A count of 0 or less does nothing for Standard and Outline and leaves their stored setting
// alone; Ortho is called with whatever count it is given.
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

// While a command file runs, the stored count is used at once, with no undo copy, dialog or
// repaint. Otherwise the passes work on the raster itself as a preview, and the answer decides
// whether that result stays.
int ThinHandler(WindowHandle window, ThinKind kind) {
    if (RefuseWithoutRaster()) return -1;
    auto& s = RasterPassSettings;
    // A reference to the live setting, which the passes overwrite on each preview run. That is why
    // the dialog works on DialogCount and the old outline thickness is saved below.
    int& value = kind == ThinKind::Outline ? s.OutlineThickness : s.ThinCount;
    if (Shell.CommandFileRunning == 1) return RunKind(window, kind, value);
    (void)EnterRasterEditMode(window);
    DialogKind = kind;
    // Held to the slider's range: a stored 80 opens as 63, and OK then stores 63.
    DialogCount = std::clamp(value, 0, 63);
    Shell.DialogCancelled = 0;
    const int savedState = Startup.RasterSaved;
    const int savedOutline = s.OutlineThickness;
    // The whole image is filed and kept untouched before the preview changes any pixel.
    if (!SaveWholeRasterForUndo("Thinning not possible.")) return -1;
    if (TakeUntouchedImage() != 0) {
        (void)ShowMessage2("Memory management problem.", "Thinning not possible.", "Put Edit Buffer Warning");
        return -1;
    }
    PreviewHost host;
    host.sliderId = ThinCountSlider;
    host.valueLabelId = ThinCountValue;
    host.setting = &DialogCount;
    host.fullImage = &s.ThinFullImage;
    host.margin = 2; // the passes read two pixels around the rectangle
    host.helpContext = kind == ThinKind::Outline ? 17 : 56;
    // A count of 0 runs no pass, Ortho included. The context comes from the captured main window,
    // not from the dialog passed in.
    host.run = [window, kind](WindowHandle) {
        if (DialogCount <= 0) return;
        // Thinning gets two more pixels on each side, clipped to the image: columns 100 to 200
        // become 98 to 202. The reference r aliases ViewRect, but the new rectangle is complete
        // before it is assigned.
        if (kind != ThinKind::Outline) {
            const platform::gdi::Rect& r = PixelAccess.ViewRect;
            PixelAccess.ViewRect = ClipToImage(platform::gdi::Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2},
                                               WorkingRaster.BitMapInfo.bmiHeader.biWidth, RasterHeight());
        }
        (void)RunKind(window, kind, DialogCount);
    };
    // Saved because the preview run widens ViewRect; put back after either answer.
    PreviewPane.SavedViewRect = PixelAccess.ViewRect;
    const intptr_t answer =
        ui::DialogBox("RASTERTHIN", window, [&host](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            if (message == ui::WM_INITDIALOG) InitThinDialog(dialog);
            return RunPreviewHost(host, dialog, message, w, l);
        });
    // Any answer but OK is a cancel. The saved mark is restored last, so that nothing the undo
    // does to it remains, and ThinCount goes to 0, where the next thinning dialog then opens.
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        (void)DispatchCommand(window, UndoRasterCommand);
        RestoreUntouchedImage();
        Startup.RasterSaved = savedState;
        s.OutlineThickness = savedOutline;
        s.ThinCount = 0;
    } else {
        // Needed even though the passes store their count: after a preview at 5 and a move back to
        // 0, no pass runs and the setting would still say 5.
        value = DialogCount;
        Repaint(window);
    }
    ReleaseUntouchedImage();
    PixelAccess.ViewRect = PreviewPane.SavedViewRect;
    // A cancel also returns 0; only Shell.DialogCancelled tells it from OK.
    return 0;
}

// No dialog, so no untouched copy is needed: the undo step is the way back, and without it no
// pixel is changed.
int ThickenHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (!SaveWholeRasterForUndo("Thickening not possible.")) return -1;
    const int result = ThickenLines(window);
    Repaint(window);
    return result;
}

int SmoothHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (!SaveWholeRasterForUndo("Smoothing not possible.")) return -1;
    const int result = SmoothLines(window);
    Repaint(window);
    return result;
}

} // namespace

// The count is stored before the test, so a call with 0 still resets the setting. Any negative
// result becomes -1 and any other 0.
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

// Unlike standard thinning, 0 is not stopped here; RunKind does that for the menu and the dialog.
int OutlinePasses(WindowHandle window, int thickness) {
    RasterPassSettings.OutlineThickness = thickness;
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    return OutlineShapes(window, dc.get(), thickness);
}

// Like the other pass functions, takes no undo copy and neither marks the raster unsaved nor
// repaints; ThickenHandler does that around it.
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
