// The SmartLF and HP Designjet scan commands: the raster and the drawing closed as for a new raster,
// the dialog run, and the scanned image adopted and finished from the scan settings.
#include "shell/commands/large_format_scan_commands.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "filters/adaptive_threshold.h"
#include "filters/simple_threshold.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/raster_transform.h"
#include "scanning/hp_scan.h"
#include "scanning/scanner_dialogs.h"
#include "scanning/smartlf_scan.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/commands/about_help_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/raster_effects_commands.h"

#include <cmath>

namespace ui = platform::ui;
using platform::ui::WindowHandle;

namespace {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// As for a new raster: the raster on show closed with its question, the drawing offered.
bool MakeRoomForScan(WindowHandle window) {
    // A nonzero return from the raster's closing gives the scan up before the drawing is even
    // asked about.
    if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != 0) return false;
    if (Shell.VectorOpen == 1) {
        const int answer = AskQuestion(FormatMessage("%s\n%s", "Do you wish to close the current Vector file",
                                                     "before creating a new Raster file"),
                                       "Vector File Warning", ui::MB_YESNO | ui::MB_ICONQUESTION);
        // Answering No leaves the drawing open and the scan goes on. A Yes whose closing returns
        // nonzero ends the command instead.
        if (answer == ui::IDYES && CloseVectorDocument(window) != 0) return false;
    }
    return true;
}

// Both scan handlers come through here once their dialog has left an image in WorkingRaster. The
// undo files of both kinds go first, as they belong to the work before the scan.
int AdoptScan(WindowHandle window) {
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    RasterDocumentNames.RasterTypeTag = "SMARTLF";
    const ui::WindowDc dc(window);
    return OpenRasterDocument(window, dc.get()) == 0 ? 0 : -1;
}

// The rotation chosen in the dialog (1 clockwise, 2 anticlockwise, 3 half turn) plus the skew.
void TurnScan(WindowHandle window, int rotation, double skew) {
    static constexpr double Turns[] = {0.0, 90.0, -90.0, 180.0};
    // A rotation outside 1..3 counts as no turn, which also keeps the index inside the four
    // entries of the table.
    const double turn = rotation >= 1 && rotation <= 3 ? Turns[rotation] : 0.0;
    const double angle = turn + (std::isfinite(skew) ? skew : 0.0);
    // The shortcut applies only when no turn was chosen. Rotation 0 with a skew of 0.004 leaves
    // the raster alone, while rotation 1 with the same skew turns it by 90.004.
    if (turn == 0.0 && (std::fabs(angle) < 0.01 || RoundHalfAway(angle) == -180)) return;
    (void)RotateRasterAndRepaint(window, angle);
}

// Black and white from a grey scan, as the scan type asks.
void ThresholdScan(WindowHandle window, const SmartLfSettingsRecord& s) {
    // Both branches end in the reduction to two colours and the change to one bit, because
    // SmartLfScanHandler measures the skew on a 1-bit raster only.
    const ui::WindowDc dc(window);
    if (s.ScanType == 2) {
        ShowStatusMessage("Simple Thresholding");
        // ThresholdGreyBuffer is handed no level, so the scan's own threshold stands in the shared
        // setting for the length of the call. The user's level goes back below whether or not the
        // grey buffer could be built.
        const int level = ApplicationDefaults.SimpleThresholdLevel;
        ApplicationDefaults.SimpleThresholdLevel = s.Threshold;
        if (BuildGreyBuffer(dc.get()) == 0) {
            (void)ThresholdGreyBuffer(dc.get(), 0, 0, WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1,
                                      std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight) - 1);
            ReleaseGreyBuffer();
        }
        ApplicationDefaults.SimpleThresholdLevel = level;
    } else {
        // Background is held to 1..50 and Window to 4..200 before the call, so a stored Window of
        // 500 runs as 200.
        ShowStatusMessage("Adaptive Thresholding");
        (void)ThresholdAdaptive(std::clamp(s.Background, 1, 50), std::clamp(s.Window, 4, 200));
    }
    (void)ReduceColours(dc.get(), 2, 1, 1, WorkingRaster.RasterBits);
    (void)ChangeColourDepth(dc.get(), 1);
    ShowStatusMessage("Completed");
}

} // namespace

int SmartLfScanHandler(WindowHandle window) {
    if (!MakeRoomForScan(window)) return -1;
    SmartLfScan.FeedbackDialog = {};
    (void)ui::DialogBox("SMARTLFDIALOG", window, SmartLfScanDlgProc);
    SmartLfScan.FeedbackDialog = {};
    SmartLfScan.StatusItem = 0;
    // A cancelled dialog, or one that left no raster bits, is a normal end and returns 0. The
    // previous raster has been closed by then.
    if (Shell.DialogCancelled == 1 || WorkingRaster.RasterBits == nullptr) return 0;
    if (AdoptScan(window) != 0) return -1;
    const SmartLfSettingsRecord& s = ApplicationDefaults.SmartLfSettings;
    if ((s.ScanType == 2 || s.ScanType == 3) && WorkingRaster.BitMapInfo.bmiHeader.biBitCount > 1) ThresholdScan(window, s);
    double skew = 0.0;
    // This has to follow the thresholding, which may just have made the raster 1-bit. SkewAngle is
    // zeroed first so that an angle from an earlier measurement cannot be taken for this one.
    if (s.AutoDeskew == 1 && WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1) {
        RasterTransform.SkewAngle = 0.0;
        (void)MeasureSkewAngle(window);
        skew = RasterTransform.SkewAngle;
    }
    // The chosen turn and the skew go into one rotation, so the image is resampled once: rotation
    // 1 with a skew of 1.5 turns it by 91.5 degrees.
    TurnScan(window, s.RotateImage, skew);
    RepaintResizedRaster(window);
    (void)WarnColourImage(window);
    return 0;
}

int HpScanHandler(WindowHandle window) {
    if (!MakeRoomForScan(window)) return -1;
    bool loadedAny = false;
    // The dialog comes back after each scan until OK or Cancel ends it; a bound keeps a dialog
    // that never clears the flag from coming back for ever.
    for (int round = 0; round < 1000; ++round) {
        // Both flags are cleared before each round, so what is read after the dialog was set
        // during that round.
        HpScan.HpScanRepeat = 0;
        HpScan.HpScanLoaded = 0;
        (void)ui::DialogBox("ZELIGDIALOG", window, HpScanDialogProc);
        if (HpScan.HpScanLoaded == 1) {
            // A scan that was loaded and then cancelled is closed again and does not count as
            // loaded.
            if (Shell.DialogCancelled == 1) {
                (void)CloseRasterDocument(window);
            } else if (AdoptScan(window) == 0) {
                loadedAny = true;
                TurnScan(window, ApplicationDefaults.HpScanSettings.Rotate, 0.0);
                RepaintResizedRaster(window);
            }
        }
        if (HpScan.HpScanRepeat != 1) break;
    }
    // The colour warning waits until the rounds are over, so several scans in a row bring it up
    // once.
    if (loadedAny) (void)WarnColourImage(window);
    return 0;
}

void RegisterLargeFormatScanCommands() {
    RegisterCommandHandler(LoadFromSmartLfCommand, SmartLfScanHandler);
    RegisterCommandHandler(LoadFromDesignjetCommand, HpScanHandler);
    SetScannerHelpHandler([](WindowHandle dialog, int topic) { (void)ShowHelpTopic(dialog, topic); });
}
