// Brightness and contrast: an indexed raster changes only its colour table, a 24-bit one its
// pixels, both from the untouched image the preview pane keeps.
#include "shell/commands/tone_dialog_commands.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "filters/filter_raster.h"
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui = platform::ui;
using platform::gdi::RgbQuad;
using ui::WindowHandle;

namespace {

// All that differs between the two dialogs. ToneHandler and ApplyTone take one of these and hold
// no test for which tone they are serving.
struct Tone {
    const char* templateName;
    const char* monoRefusal;
    const char* refusalCaption;
    // The slider's range and its starting position. At the neutral position the function below has
    // to return each component unchanged, because OK applies the tone even if the slider was not
    // moved.
    int minimum, maximum, neutral;
    int (*of)(int component, int position);
    int helpContext;
};

constexpr Tone Brightness{
    "BRIGHTNESS", "Brightness is not applicable to a Mono Image", "Brightness Information", 0, 510, 255,
    BrightnessOf, 51};
constexpr Tone Contrast{
    "CONTRAST", "Contrast is not applicable to a Mono Image", "Contrast Information", -100, 100, 0,
    ContrastOf, 52};

// Clamped before the narrowing: a tone result of 300 becomes 255, where a bare cast would wrap it
// to 44.
uint8_t Apply(const Tone& tone, uint8_t c, int position) {
    return uint8_t(std::clamp(tone.of(c, position), 0, 255));
}

// Every colour again from the untouched image: the table of an indexed raster, the pixels of a
// 24-bit one.
void ApplyTone(const Tone& tone, int position) {
    const WaitCursorScope wait;
    const auto& p = PreviewPane;
    // The tone is worked out once for each of the 256 component values, so the loops below just
    // look values up. As the source is the untouched image, steps don't add up, and moving back to
    // neutral gives the first colours again.
    uint8_t lut[256];
    for (int c = 0; c < 256; ++c)
        lut[c] = Apply(tone, uint8_t(c), position);
    if (filters::ImageBits() == 24) {
        const int width = filters::ImageWidth(), height = filters::ImageHeight();
        const int64_t stride = WorkingRaster.RasterStride;
        // The row offsets below are valid only if the kept copy has the size of the present image;
        // with any other size nothing is changed.
        if (p.UntouchedPixels.size() != size_t(filters::ImageBytes())) return;
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = p.UntouchedPixels.data() + stride * y;
            uint8_t* to = WorkingRaster.RasterBits + stride * y;
            // All three components go through the same table, so their order in the pixel doesn't
            // matter. The loop stops at 3 * width and leaves the padding at the end of the row
            // alone.
            for (int b = 0; b < 3 * width; ++b)
                to[b] = lut[from[b]];
        }
        return;
    }
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // The smallest of the three sizes, so neither table is read or written past its end.
    const int count = std::min({RasterColourCount(), int(table.size()), int(p.UntouchedTable.size())});
    for (int i = 0; i < count; ++i) {
        const RgbQuad& q = p.UntouchedTable[size_t(i)];
        table[size_t(i)] = RgbQuad{lut[q.rgbBlue], lut[q.rgbGreen], lut[q.rgbRed], 0};
    }
    // The bitmap selected in the device context has a colour table of its own, so changing the
    // header's table is not enough for drawing. The call returns how many entries were set, and
    // fewer than asked for is reported.
    if (WorkingRaster.RasterDC && count > 0) {
        const int set =
            int(platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(count), table.data()));
        if (set < count) {
            FormatMessage("Only %d of %d colors Set in Color Table", set, count);
            (void)ShowMessage(Shell.MessageBuffer, "Limited Colors Assigned");
        }
    }
    const ui::WindowDc dc(Shell.MainWindowHandle);
    (void)CreateRasterPalette(dc.get());
}

// Runs either dialog from start to end: checks, undo copy, untouched copy, live preview, then keep
// or put back. A mono image is refused with 0, while a missing raster or a failed copy gives -1.
int ToneHandler(WindowHandle window, const Tone& tone) {
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    if (filters::ImageBits() == 1) {
        (void)ShowMessage(tone.monoRefusal, tone.refusalCaption);
        return 0;
    }
    (void)EnterRasterEditMode(window);
    // Read before anything is changed, so that a cancel can bring back the same saved state.
    const int savedState = Startup.RasterSaved;
    PreviewPane.SavedViewRect = PixelAccess.ViewRect;
    if (!SaveWholeRasterForUndo("Raster Edit not possible.")) return -1;
    // UnDo after OK brings the table back too (an indexed raster changes only its table).
    SaveColourTable();
    if (TakeUntouchedImage() != 0) {
        (void)ShowMessage2("Memory management problem.", "Raster Edit not possible.",
                           "Put Edit Buffer Warning");
        return -1;
    }
    // Copied by value, because a cancel writes it back after the raster has been restored.
    const platform::gdi::BitmapInfoHeader header = WorkingRaster.BitMapInfo.bmiHeader;
    // Lives outside the dialog procedure, so the value survives from one message to the next and
    // OK can use the last one.
    int position = tone.neutral;
    bool changed = false;
    const bool indexed = filters::ImageBits() != 24;
    const intptr_t answer =
        ui::DialogBox(tone.templateName, window,
                      [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) -> intptr_t {
                          auto& pane = PreviewPane;
                          if (message == ui::WM_INITDIALOG) pane.SavedViewRect = PixelAccess.ViewRect;
                          // The preview pane may get scroll messages too. The message's lParam
                          // carries the control's handle, which tells the tone slider from the
                          // rest.
                          const bool ours = message == ui::WM_HSCROLL &&
                                            ui::GetDlgItem(dialog, ToneSliderId) == WindowHandle{uint32_t(l)};
                          // The pane sees each message that isn't the tone slider's before the
                          // switch does. Its answer is ignored, so the switch still runs for the
                          // same message.
                          if (!ours) (void)HandlePreviewMessage(dialog, message, w, l, 0, 0, 1, 0);
                          switch (message) {
                          case ui::WM_INITDIALOG:
                              (void)ui::SetControlRange(dialog, ToneSliderId, tone.minimum, tone.maximum);
                              (void)ui::SetControlPos(dialog, ToneSliderId, tone.neutral);
                              Shell.DialogCancelled = 0;
                              return 1;
                          case ui::WM_HSCROLL: {
                              if (!ours) return 0;
                              // Recorded before the test for the end of a step, so OK knows the
                              // position even when a 24-bit image has not been redrawn for it.
                              position = ui::GetControlPos(dialog, ToneSliderId);
                              changed = true;
                              const unsigned code = ui::LoWord(w);
                              // A 24-bit image follows only the end of a step; a colour table follows the
                              // drag.
                              if (!indexed && code != ui::TB_PAGEUP && code != ui::TB_PAGEDOWN &&
                                  code != ui::TB_THUMBPOSITION)
                                  return 1;
                              ApplyTone(tone, position);
                              (void)HandlePreviewMessage(dialog, ui::WM_COMMAND,
                                                         ui::WPARAM(PreviewRefreshCommand), 0, 0, 0, 1, 0);
                              return 1;
                          }
                          case ui::WM_COMMAND:
                              switch (int(ui::LoWord(w))) {
                              case ui::IDOK:
                                  // Applied once more because a 24-bit image may still show an
                                  // earlier step than the slider's last position.
                                  ApplyTone(tone, position);
                                  if (indexed && changed) {
                                      // Colours that became equal are merged; black first and white last
                                      // again.
                                      const ui::WindowDc dc(Shell.MainWindowHandle);
                                      // Counted before the reduction, and the same number is then
                                      // used for merging the white entries.
                                      const int count = RasterColourCount();
                                      (void)ReduceColours(dc.get(), count, 1, 1, WorkingRaster.RasterBits);
                                      MergeWhiteEntries(count);
                                  }
                                  PixelAccess.ViewRect = pane.SavedViewRect;
                                  (void)ui::EndDialog(dialog, ui::IDOK);
                                  return 1;
                              case ui::IDCANCEL:
                                  PixelAccess.ViewRect = pane.SavedViewRect;
                                  Shell.DialogCancelled = 1;
                                  (void)ui::EndDialog(dialog, ui::IDCANCEL);
                                  return 1;
                              case DialogHelpButtonId:
                                  ShowDialogHelp(dialog, tone.helpContext);
                                  return 1;
                              default:
                                  return 0;
                              }
                          default:
                              return 0;
                          }
                      });
    // Anything but OK lands here, including a dialog that could not be opened. The saved flag is
    // set last, after the undo command and the restoring have run.
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        (void)DispatchCommand(window, UndoRasterCommand);
        RestoreUntouchedImage();
        WorkingRaster.BitMapInfo.bmiHeader = header;
        Startup.RasterSaved = savedState;
    } else {
        // The picked index may point to another colour once equal entries have been merged, so the
        // pick is dropped.
        if (PixelAccess.ActiveColorIndex != -1) (void)DispatchCommand(window, UnpickCommand);
        Startup.RasterSaved = 0;
        if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    }
    ReleaseUntouchedImage();
    PixelAccess.ViewRect = PreviewPane.SavedViewRect;
    return 0;
}

} // namespace

// Below 255 the component shrinks towards 0, above it grows towards 255. With c = 100, position
// 383 gives f = 128 / 255 and 100 + 77.8, cut to 177. Position 0 turns every component into 0.
int BrightnessOf(int c, int e) {
    // A flat zone around the middle, so there is a small jump at its edges: c = 100 stays 100 at
    // 264 and becomes 106 at 265.
    if (e >= 246 && e <= 264) return c;
    if (e < 255) {
        const double f = (255 - e) / 255.0;
        return int(std::trunc(c - f * c));
    }
    const double f = (e - 255) / 255.0;
    return int(std::trunc(c + f * (255 - c)));
}

// Stretches the distance from 128 by a factor from 0 to 2. At v = 100 the factor is 2: c = 100
// gives 72.5, cut to 72, and c = 200 gives 272.5, clamped to 255. At v = -100 everything becomes
// 128.
int ContrastOf(int c, int v) {
    const float x = float((v + 100) * 0.01);
    return std::clamp(int(std::trunc(x * float(c - 128) + 128.5)), 0, 255);
}

void RegisterToneDialogCommands() {
    RegisterCommandHandler(BrightnessCommand, [](WindowHandle w) { return ToneHandler(w, Brightness); });
    RegisterCommandHandler(ContrastCommand, [](WindowHandle w) { return ToneHandler(w, Contrast); });
}
