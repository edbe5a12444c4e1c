// Raster Effects > Thicken > Pixels..., Detect Edges, Threshold > Adaptive..., Negate and the
// parallel thinning: the commands, their preview dialogs and their keyword forms.
#include "shell/commands/filter_dialog_commands.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "filters/adaptive_threshold.h"
#include "filters/edge_detection.h"
#include "filters/filter_raster.h"
#include "filters/preview_pane.h"
#include "filters/simple_threshold.h"
#include "filters/speckle_removal.h"
#include "filters/state.h"
#include "filters/thicken_pixels.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/palette_edit.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/segment_colours_commands.h"
#include "shell/commands/tone_dialog_commands.h"
#include "vectorize/thinning/thicken_lines.h"
#include "view/display/main_layout.h"

#include <algorithm>

namespace ui = platform::ui;
using platform::gdi::Rect;
using ui::WindowHandle;

namespace {

// Runs the thickening, edge detection, threshold, negate and thinning commands on the loaded
// raster. The dialog handlers share one frame: PrepareDialog files the undo step and takes the
// untouched copy, the dialog previews on the real raster, and FinishDialog keeps the result or
// puts everything back. Thickening leaves its messages to RunPreviewHost, while Canny and the
// thresholds use WholeImageDialog, which restores the untouched image before each run. The keyword
// functions skip the dialog and run their filter directly on the current raster. PrepareDialog and
// FinishDialog pass state through globals, so they belong together as a pair.
bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

// True means the user has been told and the caller must stop. Handlers that should stay silent
// without a raster, such as NegateHandler, test HaveRaster themselves and return 0.
bool RefuseWithoutRaster() {
    if (HaveRaster()) return false;
    (void)ShowMessage("No Raster File Loaded", "Raster Error");
    return true;
}

// Also marks the raster as unsaved, so it belongs after a change to the pixels. FinishDialog calls
// it for OK only, since Cancel brings the earlier saved state back.
void Repaint(WindowHandle window) {
    Startup.RasterSaved = 0;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
}

// Written by each PrepareDialog and read by FinishDialog on Cancel. The single slot serves one
// dialog at a time, so the two calls must not be interleaved with those of another dialog.
int SavedStateBeforeDialog = 1;

// The help contexts of the dialogs' Help buttons.
constexpr int CannyHelpContext = 6010;
constexpr int AdaptiveHelpContext = 2068;
constexpr int SimpleThresholdHelpContext = 2065;

// The undo step and the untouched copy the preview runs from, both before any pixel changes.
bool PrepareDialog(const char* refusal) {
    // Both values are taken before the undo step is filed and the preview starts, so FinishDialog
    // gets the state the user had when the command began.
    SavedStateBeforeDialog = Startup.RasterSaved;
    PreviewPane.SavedViewRect = PixelAccess.ViewRect;
    if (!SaveWholeRasterForUndo(refusal)) return false;
    // Anything but 0 means there is no copy to preview from, so the user is warned and the dialog
    // must not open.
    if (TakeUntouchedImage() != 0) {
        (void)ShowMessage2("Memory management problem.", refusal, "Put Edit Buffer Warning");
        return false;
    }
    return true;
}

// After the dialog: Cancel takes the filed step back and leaves the raster byte for byte as it was.
int FinishDialog(WindowHandle window, intptr_t answer) {
    // Any answer other than IDOK counts as Cancel, including a failure to open the dialog.
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        (void)DispatchCommand(window, UndoRasterCommand);
        RestoreUntouchedImage();
        // Set after the undo command and the restore, so whatever they leave in RasterSaved is
        // overwritten by the value from before the dialog.
        Startup.RasterSaved = SavedStateBeforeDialog;
    } else {
        Repaint(window);
    }
    // Both answers release the copy, and only here, because the Cancel branch above still reads
    // it.
    ReleaseUntouchedImage();
    PixelAccess.ViewRect = PreviewPane.SavedViewRect;
    return 0;
}

// --- Thickening --------------------------------------------------------------------------------

PreviewHost ThickenHost() {
    // Describes the thickening dialog to RunPreviewHost for both of its faces. ThickenMode must be
    // set first: the help context is fixed here, while the two callbacks look at the mode each
    // time they run.
    PreviewHost host;
    host.sliderId = ThickenSliderId;
    host.valueLabelId = ThickenValueId;
    host.setting = &Thicken.ThickenProximity;
    host.fullImage = &Thicken.ThickenFullImage;
    host.helpContext = Thicken.ThickenMode == 0 ? 2009 : 58;
    // The Lines slider has just two positions, off and on, and on stands for a proximity of 2:
    // position 0 gives 0 and 1 gives 2. On the Pixels face the position is the setting itself, so
    // 5 stays 5.
    host.toSetting = [](int position) { return Thicken.ThickenMode == 0 && position == 1 ? 2 : position; };
    host.run = [](WindowHandle) {
        const ui::WindowDc dc(Shell.MainWindowHandle);
        // Lines run at any setting above 0. Pixels run only from 2 to 8, so slider positions 0 and
        // 1 leave the image unthickened although the slider offers them.
        if (Thicken.ThickenMode == 0) {
            if (Thicken.ThickenProximity > 0) ThickenThinLines(dc.get());
        } else if (Thicken.ThickenProximity >= 2 && Thicken.ThickenProximity <= 8) {
            (void)ThickenPixels(dc.get());
        }
    };
    return host;
}

void InitThickenDialog(WindowHandle dialog) {
    const bool lines = Thicken.ThickenMode == 0;
    if (lines) {
        (void)ui::SetWindowText(dialog, "Raster Thickening - Lines");
        (void)ui::SetControlRange(dialog, ThickenSliderId, 0, 1);
        (void)ui::SetControlPos(dialog, ThickenSliderId, 1);
        // Matches slider position 1 as toSetting translates it, so the label reads (2) from the
        // start. The Pixels face keeps the last proximity and shows that instead.
        Thicken.ThickenProximity = 2;
        (void)ui::SetDlgItemText(dialog, ThickenLabelId, "Line Thickening Pixels");
    } else {
        (void)ui::SetWindowText(dialog, "Raster Thickening - Pixels");
        (void)ui::SetControlRange(dialog, ThickenSliderId, 0, 8);
        (void)ui::SetControlPos(dialog, ThickenSliderId, Thicken.ThickenProximity);
        (void)ui::SetDlgItemText(dialog, ThickenLabelId, "Minimum Proximity Pixels");
    }
    (void)ui::SetDlgItemText(dialog, ThickenValueId, FormatMessage("(%d)", Thicken.ThickenProximity));
    // These two controls are hidden on both faces; the three below disappear only for a 1-bit
    // image.
    for (const int id : {2706, 2335})
        (void)ui::ShowDlgItem(dialog, id, false);
    if (filters::ImageBits() == 1)
        for (const int id : {2707, 2705, 2334})
            (void)ui::ShowDlgItem(dialog, id, false);
}

int ThickenPixelsHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    Thicken.ThickenMode = 1;
    // The keyword form is handed the proximity already stored, so a command file gets the same 2
    // to 8 check as the keyword, and 0 comes back when the value lies outside it.
    if (Shell.CommandFileRunning == 1) return ThickenPixelsKeyword(window, Thicken.ThickenProximity);
    (void)EnterRasterEditMode(window);
    if (!PrepareDialog("Thickening not possible.")) return -1;
    // Built after ThickenMode is set and kept in a local that outlives the dialog, since the
    // callback refers to it.
    PreviewHost host = ThickenHost();
    const intptr_t answer =
        ui::DialogBox("RASTERTHICKEN", window, [&host](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            if (message == ui::WM_INITDIALOG) InitThickenDialog(dialog);
            return RunPreviewHost(host, dialog, message, w, l);
        });
    return FinishDialog(window, answer);
}

// Thicken > Lines opens the same dialog on its Lines face.
int ThickenLinesHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    Thicken.ThickenMode = 0;
    // A command file gets line thickening at once, with no look at ThickenProximity and no undo
    // step filed in this branch.
    if (Shell.CommandFileRunning == 1) {
        const WaitCursorScope wait;
        const ui::WindowDc dc(window);
        ThickenThinLines(dc.get());
        Repaint(window);
        return 0;
    }
    (void)EnterRasterEditMode(window);
    if (!PrepareDialog("Thickening not possible.")) return -1;
    PreviewHost host = ThickenHost();
    const intptr_t answer =
        ui::DialogBox("RASTERTHICKEN", window, [&host](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            if (message == ui::WM_INITDIALOG) InitThickenDialog(dialog);
            return RunPreviewHost(host, dialog, message, w, l);
        });
    // The Lines face forced the shared proximity to 2 when it opened. Cancel clears it, so the
    // Pixels dialog then opens at 0 and not at a value the user turned down.
    if (answer != ui::IDOK) Thicken.ThickenProximity = 0;
    return FinishDialog(window, answer);
}

// --- Whole-image preview dialogs (Canny, adaptive threshold) ----------------------------------

struct SliderSetting {
    int sliderId;
    int labelId;
    // Points straight at the stored setting that the run function reads, so a new slider value
    // takes effect without being passed along. The target must outlive the dialog.
    int* value;
    // When true, a new value clears the caller's current flag until the next run has finished.
    bool marksOutOfDate;
};

// The dialogs whose filter covers the whole raster: every run starts from the untouched image; a
// move of the pane only repaints it, the result being the same everywhere.
// With runOnMove the filter only covers the part the pane shows, so a zoom or pan runs it again.
intptr_t WholeImageDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam,
                          const std::vector<SliderSetting>& sliders, bool& current, void (*run)(),
                          int helpContext, bool runOnMove = false) {
    auto& p = PreviewPane;
    if (message == ui::WM_INITDIALOG) p.SavedViewRect = PixelAccess.ViewRect;
    // Remembered before the pane handles the message; comparing it afterwards shows whether that
    // message zoomed or panned the view.
    const Rect before = p.PreviewRect;
    (void)HandlePreviewMessage(dialog, message, wParam, lParam, runOnMove ? 1 : 0, runOnMove ? 1 : 0, 1, 0);
    // A message that moved the pane is finished here and does not reach the switch. The opening
    // message is let through even if it sets the rectangle, because its case below still has to
    // start the first run.
    if (message != ui::WM_INITDIALOG && !(p.PreviewRect == before)) {
        if (runOnMove) (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRunCommand), 0);
        return 1;
    }
    switch (message) {
    case ui::WM_INITDIALOG:
        // Nothing has been filtered yet, so the flag starts false and the first run is requested
        // by message, along the same path as later runs.
        current = false;
        Shell.DialogCancelled = 0;
        (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRunCommand), 0);
        return 1;
    case ui::WM_HSCROLL:
        for (const SliderSetting& s : sliders) {
            // A horizontal scroll message carries the handle of its slider in lParam, so each
            // slider's handle is compared until one matches; with no match the message is reported
            // as unhandled.
            if (!(ui::GetDlgItem(dialog, s.sliderId) == WindowHandle{uint32_t(lParam)})) continue;
            const int value = ui::GetControlPos(dialog, s.sliderId);
            (void)ui::SetDlgItemText(dialog, s.labelId, FormatMessage("(%d)", value));
            const unsigned code = ui::LoWord(wParam);
            // The label follows every scroll message, but the filter runs only for a page step or
            // when the thumb is let go. A drag still in progress just changes the number, which
            // keeps slow filters from running at each step.
            if (code != ui::TB_PAGEUP && code != ui::TB_PAGEDOWN && code != ui::TB_THUMBPOSITION) return 1;
            // Letting go at the value already used costs no run, as long as the image on show is
            // current: with 40 stored and 40 on the slider nothing happens.
            if (value == *s.value && current) return 1;
            *s.value = value;
            if (s.marksOutOfDate) current = false;
            (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRunCommand), 0);
            return 1;
        }
        return 0;
    case ui::WM_COMMAND:
        switch (int(ui::LoWord(wParam))) {
        case PreviewRunCommand: {
            const WaitCursorScope wait;
            // Each run starts from the untouched image. Without this, moving a slider from 100 to
            // 150 would filter the result of 100 again and the effects would pile up.
            RestoreUntouchedImage();
            run();
            // Put back after each run, so a filter that changes the view rectangle does not affect
            // the next run or the main view. The pane is refreshed last, once the new pixels are
            // in place.
            PixelAccess.ViewRect = p.SavedViewRect;
            current = true;
            (void)HandlePreviewMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 0, 0, 1, 0);
            return 1;
        }
        // OK runs no filter: the raster already holds the last preview. A dialog whose preview
        // covers only part of the image has to complete it after DialogBox returns, as
        // SimpleThresholdHandler does.
        case ui::IDOK:
            PixelAccess.ViewRect = p.SavedViewRect;
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        // Cancel only closes the dialog here. The pixels are put back by FinishDialog, which the
        // handler must call with the answer.
        case ui::IDCANCEL:
            PixelAccess.ViewRect = p.SavedViewRect;
            ShowStatusMessage("");
            Shell.DialogCancelled = 1;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case DialogHelpButtonId:
            ShowDialogHelp(dialog, helpContext);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// The range is set before the position, so that the position is measured against this dialog's
// limits and not against the control's defaults.
void SetSlider(WindowHandle dialog, int id, int label, int min, int max, int value) {
    (void)ui::SetControlRange(dialog, id, min, max);
    (void)ui::SetControlPos(dialog, id, value);
    (void)ui::SetDlgItemText(dialog, label, FormatMessage("(%d)", value));
}

// The sliders hold whole numbers in hundredths: a stored feature definition of 120 is passed as
// 1.2 and a low threshold of 30 as 0.3.
void RunCanny() {
    (void)RunCannyEdgeDetection(float(Canny.CannyFeatureDefinition * 0.01), float(Canny.CannyLowThreshold * 0.01),
                                float(Canny.CannyHighThreshold * 0.01));
}

int CannyHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (!PrepareDialog("Edge Detection not possible.")) return -1;
    SaveColourTable();
    // Lives in the handler because the dialog callback is called anew for each message and needs
    // the flag to last between calls.
    bool current = false;
    // A changed Feature Definition always runs again; the thresholds only when they change.
    const std::vector<SliderSetting> sliders{{CannyFeatureSliderId, CannyFeatureValueId, &Canny.CannyFeatureDefinition, true},
                                             {CannyLowSliderId, CannyLowValueId, &Canny.CannyLowThreshold, true},
                                             {CannyHighSliderId, CannyHighValueId, &Canny.CannyHighThreshold, true}};
    const intptr_t answer = ui::DialogBox(
        "CANNYEDGE", window, [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) -> intptr_t {
            // The sliders are filled before WholeImageDialog sees the same message, since it
            // starts the first run from there.
            if (message == ui::WM_INITDIALOG) {
                SetSlider(dialog, CannyFeatureSliderId, CannyFeatureValueId, 40, 250, Canny.CannyFeatureDefinition);
                // The low range ends at 60, where the high range begins, so the sliders cannot put
                // the low threshold above the high one.
                SetSlider(dialog, CannyLowSliderId, CannyLowValueId, 10, 60, Canny.CannyLowThreshold);
                SetSlider(dialog, CannyHighSliderId, CannyHighValueId, 60, 100, Canny.CannyHighThreshold);
            }
            return WholeImageDialog(dialog, message, w, l, sliders, current, RunCanny, CannyHelpContext);
        });
    return FinishDialog(window, answer);
}

// Covers the whole image with inclusive corners, so a width of 1000 means columns 0 to 999. The
// grey buffer must have been built before and not yet released.
void RunSimpleThreshold() {
    const ui::WindowDc dc(Shell.MainWindowHandle);
    (void)ThresholdGreyBuffer(dc.get(), 0, 0, filters::ImageWidth() - 1, filters::ImageHeight() - 1);
}

// The preview thresholds only what the pane shows: a large scan answers each slider step at once.
void RunSimpleThresholdInPane() {
    const Rect& r = PreviewPane.PreviewRect;
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    // The pane can reach past the image, so each edge is pulled into it: with a width of 800, a
    // right edge of 1023 becomes 799. The corners are inclusive, hence the -1.
    const int left = std::clamp(r.left, 0, width - 1), right = std::clamp(r.right, 0, width - 1);
    const int top = std::clamp(r.top, 0, height - 1), bottom = std::clamp(r.bottom, 0, height - 1);
    const ui::WindowDc dc(Shell.MainWindowHandle);
    // A reversed rectangle is no usable pane, so the whole image is done instead. The test uses
    // the raw edges because clamping could hide the reversal: 900 to 850 in a width of 800 would
    // become 799 to 799.
    if (r.right < r.left || r.bottom < r.top)
        (void)ThresholdGreyBuffer(dc.get(), 0, 0, width - 1, height - 1);
    else
        (void)ThresholdGreyBuffer(dc.get(), left, top, right, bottom);
}

// A threshold dialog opened from the other one: the main window's paint, left behind the closed
// dialog, is done before the new one covers the view.
void TakeOverFromOtherThresholdDialog(WindowHandle window) {
    // The flag is set by the button that leads from one threshold dialog to the other. It is
    // cleared at once, so a later start from the menu does not count as a switch.
    if (PreviewPane.ThresholdDialogSwitch != 1) return;
    PreviewPane.ThresholdDialogSwitch = 0;
    if (ui::IsWindow(window)) FlushPendingPaint(window);
}

// The toolbar's threshold button comes up again once its dialog has ended.
void ReleaseThresholdButton(WindowHandle window) {
    constexpr int ThresholdButton = 20;
    SetToolbarButtonBits(ThresholdButton, ThresholdButton, 0, ButtonChecked, false);
    RedrawToolbarButtons(window, ThresholdButton, ThresholdButton);
}

// The background goes first and the window second. Both are plain integers, so swapping them would
// compile without a warning and give a different result.
void RunAdaptive() {
    (void)ThresholdAdaptive(ApplicationDefaults.AdaptiveThresholdBackground, ApplicationDefaults.AdaptiveThresholdWindow);
}

int AdaptiveThresholdHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    // Checked before the undo step is filed, so a mono image leaves no trace in the undo history;
    // it counts as done and not as a failure.
    if (filters::ImageBits() == 1) {
        (void)ShowMessage("Thresholding is not applicable to a Mono Image.", "Threshold Information");
        return 0;
    }
    TakeOverFromOtherThresholdDialog(window);
    if (!PrepareDialog("Thresholding not possible.")) return -1;
    bool current = false;
    const std::vector<SliderSetting> sliders{
        {AdaptiveWindowSliderId, AdaptiveWindowValueId, &ApplicationDefaults.AdaptiveThresholdWindow, true},
        {AdaptiveBackgroundSliderId, AdaptiveBackgroundValueId, &ApplicationDefaults.AdaptiveThresholdBackground, true}};
    const intptr_t answer = ui::DialogBox(
        "THRESHOLD_ADAPTIVE_INTEGRAL", window,
        [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) -> intptr_t {
            if (message == ui::WM_INITDIALOG) {
                // The clamp keeps the slider position within its range: a stored window of 2 is
                // shown as 4.
                SetSlider(dialog, AdaptiveWindowSliderId, AdaptiveWindowValueId, 4, 200,
                          std::clamp(ApplicationDefaults.AdaptiveThresholdWindow, 4, 200));
                SetSlider(dialog, AdaptiveBackgroundSliderId, AdaptiveBackgroundValueId, 1, 50,
                          std::clamp(ApplicationDefaults.AdaptiveThresholdBackground, 1, 50));
            }
            if (message == ui::WM_COMMAND && int(ui::LoWord(w)) == AdaptiveSimpleButtonId) {
                PreviewPane.ThresholdDialogSwitch = 1;
                // Posted and not sent: a sent command would open the second dialog inside this
                // one, before this one had closed.
                if (ui::IsWindow(Shell.MainWindowHandle))
                    (void)ui::PostMessage(Shell.MainWindowHandle, ui::WM_COMMAND, ui::WPARAM(SimpleThresholdCommand), 0);
                // The switch ends this dialog as a Cancel, so FinishDialog takes its preview back
                // and the other dialog starts from the original pixels.
                return WholeImageDialog(dialog, ui::WM_COMMAND, ui::WPARAM(ui::IDCANCEL), 0, sliders, current, RunAdaptive,
                                        AdaptiveHelpContext);
            }
            return WholeImageDialog(dialog, message, w, l, sliders, current, RunAdaptive, AdaptiveHelpContext);
        });
    return FinishDialog(window, answer);
}

int SimpleThresholdHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (filters::ImageBits() == 1) {
        (void)ShowMessage("Thresholding is not applicable to a Mono Image.", "Threshold Information");
        return 0;
    }
    TakeOverFromOtherThresholdDialog(window);
    if (!PrepareDialog("Thresholding not possible.")) return -1;
    {
        const ui::WindowDc dc(window);
        // The grey buffer must exist before the dialog opens, because the opening message already
        // runs a threshold. If it cannot be built, the undo step just filed is taken back and the
        // copy released, as FinishDialog will not be reached.
        if (BuildGreyBuffer(dc.get()) != 0) {
            (void)DispatchCommand(window, UndoRasterCommand);
            ReleaseUntouchedImage();
            return -1;
        }
    }
    bool current = false;
    const std::vector<SliderSetting> sliders{
        {SimpleThresholdSliderId, SimpleThresholdValueId, &ApplicationDefaults.SimpleThresholdLevel, true}};
    const intptr_t answer = ui::DialogBox(
        "THRESHOLD_SIMPLE", window, [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) -> intptr_t {
            if (message == ui::WM_INITDIALOG)
                SetSlider(dialog, SimpleThresholdSliderId, SimpleThresholdValueId, 1, 255,
                          std::clamp(ApplicationDefaults.SimpleThresholdLevel, 1, 255));
            if (message == ui::WM_COMMAND && int(ui::LoWord(w)) == SimpleAdaptiveButtonId) {
                PreviewPane.ThresholdDialogSwitch = 1;
                if (ui::IsWindow(Shell.MainWindowHandle))
                    (void)ui::PostMessage(Shell.MainWindowHandle, ui::WM_COMMAND, ui::WPARAM(AdaptiveThresholdCommand), 0);
                return WholeImageDialog(dialog, ui::WM_COMMAND, ui::WPARAM(ui::IDCANCEL), 0, sliders, current,
                                        RunSimpleThresholdInPane, SimpleThresholdHelpContext, true);
            }
            // The closing true asks for a new run at each zoom or pan. The run covers only the
            // visible part, so a newly exposed area would otherwise still show untouched pixels.
            return WholeImageDialog(dialog, message, w, l, sliders, current, RunSimpleThresholdInPane,
                                    SimpleThresholdHelpContext, true);
        });
    if (answer == ui::IDOK) {
        // The preview covered the pane's part; the result covers the whole image.
        const WaitCursorScope wait;
        // Clears the partly thresholded preview first, then the whole image is done at the level
        // chosen. The grey buffer is still needed for this, so it is released only afterwards.
        RestoreUntouchedImage();
        RunSimpleThreshold();
    }
    ReleaseGreyBuffer();
    ReleaseThresholdButton(window);
    return FinishDialog(window, answer);
}

// --- Commands without a dialog -----------------------------------------------------------------

int SimpleEdgesHandler(WindowHandle window) {
    if (RefuseWithoutRaster()) return -1;
    if (!SaveWholeRasterForUndo("Edge Detection not possible.")) return -1;
    SaveColourTable();
    // The filter is given the whole raster for this call, whatever part is in view, and the old
    // rectangle is put back even when the result is a failure.
    const Rect saved = PixelAccess.ViewRect;
    PixelAccess.ViewRect = WholeRasterRect();
    const int result = DetectEdgesSimple();
    PixelAccess.ViewRect = saved;
    Repaint(window);
    return result < 0 ? -1 : 0;
}

int NegateHandler(WindowHandle window) {
    if (!HaveRaster()) return 0;
    if (!SaveWholeRasterForUndo("Raster Negate not possible.")) return -1;
    const WaitCursorScope wait;
    uint8_t* bits = WorkingRaster.RasterBits;
    // A 64-bit count, so the loop index cannot overflow on a very large image.
    const int64_t bytes = filters::ImageBytes();
    for (int64_t i = 0; i < bytes; ++i)
        bits[i] = uint8_t(~bits[i]);
    Repaint(window);
    return 0;
}

int ThinParallelHandler(WindowHandle window) {
    if (!HaveRaster()) return 0;
    const ui::WindowDc dc(window);
    const int result = ThinRasterParallel(dc.get());
    Repaint(window);
    // The thinning result is handed on unchanged, not folded into 0 or -1 as in
    // SimpleEdgesHandler.
    return result;
}

} // namespace

int ThickenPixelsKeyword(WindowHandle window, int proximity) {
    // Stored before the check, so the setting changes even when nothing is run: a proximity of 9
    // is remembered, the raster stays as it is and the answer is 0.
    Thicken.ThickenProximity = proximity;
    if (!HaveRaster() || proximity < 2 || proximity > 8) return 0;
    const WaitCursorScope wait;
    const ui::WindowDc dc(window);
    const int result = ThickenPixels(dc.get());
    Repaint(window);
    return result;
}

// Works with the view rectangle as it stands, whereas the menu command widens it to the whole
// raster first.
int DetectEdgesKeyword(WindowHandle window) {
    if (!HaveRaster()) return 0;
    const int result = DetectEdgesSimple();
    Repaint(window);
    return result;
}

int ThresholdAdaptiveKeyword(WindowHandle window, int window_, int background) {
    ApplicationDefaults.AdaptiveThresholdWindow = window_;
    ApplicationDefaults.AdaptiveThresholdBackground = background;
    if (!HaveRaster() || filters::ImageBits() == 1) return 0;
    // The arguments change places here: the keyword takes the window first, the filter takes the
    // background first.
    const int result = ThresholdAdaptive(background, window_);
    Repaint(window);
    return result;
}

int ThresholdSimpleKeyword(WindowHandle window, int level) {
    ApplicationDefaults.SimpleThresholdLevel = level;
    if (!HaveRaster() || filters::ImageBits() == 1) return 0;
    const ui::WindowDc dc(window);
    // The same build, threshold, release sequence as the dialog, done once for the whole image. A
    // failed build returns before the repaint, so the raster is not marked as unsaved.
    if (BuildGreyBuffer(dc.get()) != 0) return -1;
    (void)ThresholdGreyBuffer(dc.get(), 0, 0, filters::ImageWidth() - 1, filters::ImageHeight() - 1);
    ReleaseGreyBuffer();
    Repaint(window);
    return 0;
}

int ForceToWhiteKeyword(WindowHandle window, int percent) {
    ReduceColoursSettings.SelectRangePercent = percent; // the Reduce Colors dialog's range too
    if (!HaveRaster()) return 0;
    const int result = ForceNearWhiteToPaper(percent);
    if (result < 0) return -1;
    // A result of 0 skips the repaint, and with it the unsaved mark, since Repaint sets both.
    if (result > 0) Repaint(window);
    return 0;
}

// Shared with the hole mode of RunFilter, so the edge pass comes before the general one in the
// preview and in a command file alike.
int RemoveHolesWithEdgeHoles(platform::gdi::DcHandle dc) {
    RemoveEdgeHoles(dc);
    return RemoveSpecklesOrHoles(dc);
}

void RegisterFilterDialogCommands() {
    RegisterCommandHandler(ThickenPixelsCommand, ThickenPixelsHandler);
    RegisterCommandHandler(ThickenLinesCommand, ThickenLinesHandler);
    RegisterCommandHandler(SimpleThresholdCommand, SimpleThresholdHandler);
    RegisterCommandHandler(SimpleEdgeDetectionCommand, SimpleEdgesHandler);
    RegisterCommandHandler(CannyEdgeDetectionCommand, CannyHandler);
    RegisterCommandHandler(AdaptiveThresholdCommand, AdaptiveThresholdHandler);
    RegisterCommandHandler(NegateCommand, NegateHandler);
    RegisterCommandHandler(ThinParallelCommand, ThinParallelHandler);
    // The segment colour and tone dialog commands are registered from here too, so a single call
    // at startup covers all three groups.
    RegisterSegmentColoursCommands();
    RegisterToneDialogCommands();
}
