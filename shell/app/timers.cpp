// The auto-save and prompt-keyboard timers and what their ticks do.
#include "shell/app/timers.h"

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/system/paths.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <utility>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

// Runs three one-minute timers and counts their ticks up to an interval in minutes, so one fixed
// period serves settings of different length. HandleTimerTick finds the timer by its running id
// and, when the interval is full, writes a backup or sends a click. The backup writers go through
// the ordinary save dispatchers, which work from global records; each writer therefore puts its
// own request there and restores the user's afterwards. Starting a timer first stops the one that
// runs.
TimersState Timers;

void ResetTimersState() {
    Timers = {};
}

namespace {

// An interval of 0 or less means the timer is switched off, so nothing starts and no message
// appears. The id that SetTimer returns is the one stored, because ticks are matched against it.
// TickCount is left alone: with 7 minutes of 10 counted, a restarted timer is due after 3 more
// ticks.
void StartTimer(WindowHandle window, TimerRecord& timer, int interval, const char* failure,
                const char* caption) {
    if (interval <= 0) return;
    const uintptr_t id = ui::SetTimer(window, timer.Id, TimerPeriodMs);
    if (id == 0) {
        ShowMessage(failure, caption);
        return;
    }
    timer.RunningId = id;
}

void StopTimer(WindowHandle window, TimerRecord& timer, int interval, const char* failure,
               const char* caption) {
    if (interval <= 0 || timer.RunningId == 0) return;
    // When the timer cannot be killed, RunningId stays set, so its ticks are still recognised and
    // a later stop tries again.
    if (!ui::KillTimer(window, timer.RunningId)) {
        ShowMessage(failure, caption);
        return;
    }
    timer.RunningId = 0;
}

// One step of a timer's minute count; true when its interval has been reached (the count restarts).
bool CountMinute(TimerRecord& timer, int interval) {
    // With an interval of 10, ticks 1 to 9 return false; the tenth sets the count back to 0 and
    // returns true.
    ++timer.TickCount;
    if (timer.TickCount < interval) return false;
    timer.TickCount = 0;
    return true;
}

// Two names alternate, so writing one backup leaves the one before it untouched. With next at 1
// and the extension "tif" the name is Autobak1.tif and next becomes 2. The turn passes here,
// whether or not the save that follows succeeds.
std::string BackupPath(int& next, const std::string& extension) {
    const char* name = next == 1 ? "Autobak1." : "Autobak2.";
    next = next == 1 ? 2 : 1;
    return platform::system::JoinPath(Shell.WorkDirectory, name + extension);
}

// What a raster backup changes and puts back: the save request and the type the dispatcher
// reconciles, so the user's document keeps its name, tag, title, save type and saved state.
struct RasterSaveRequestGuard {
    // The members copy the request while the guard is constructed, so it has to be declared before
    // the first change to these records.
    std::string saveName = RasterFormats.RasterSaveName;
    std::string saveTitle = RasterFormats.RasterSaveTitle;
    std::string saveExtension = RasterFormats.RasterSaveExtension;
    int partTop = RasterFormats.SavePartTop;
    int partLeft = RasterFormats.SavePartLeftByte;
    int rowStride = RasterFormats.SaveRowStride;
    uint32_t wholeSize = RasterFormats.SaveWholeImageSize;
    int loadedCompression = RasterFormats.LoadedCompression;
    RasterDocumentNamesState names = RasterDocumentNames;
    ~RasterSaveRequestGuard() {
        RasterFormats.RasterSaveName = std::move(saveName);
        RasterFormats.RasterSaveTitle = std::move(saveTitle);
        RasterFormats.RasterSaveExtension = std::move(saveExtension);
        RasterFormats.SavePartTop = partTop;
        RasterFormats.SavePartLeftByte = partLeft;
        RasterFormats.SaveRowStride = rowStride;
        RasterFormats.SaveWholeImageSize = wholeSize;
        RasterFormats.LoadedCompression = loadedCompression;
        RasterDocumentNames = std::move(names);
    }
};

// The save type a backup of this extension and depth is written with, or -1 when the raster
// cannot be written that way (a type with no writer, or a depth the format refuses).
int BackupSaveType(const std::string& extension, int bits) {
    const bool mono = bits == 1;
    if (!HasRasterFormatWriter(extension)) return -1;
    if (extension == "bmp") return kRasterSaveBmp;
    if (extension == "tif") {
        const int type = RasterDocumentNames.RasterSaveType;
        // The user's TIFF type is kept when it suits the depth; the range test relies on the
        // constants running in order from None to Group4. Group 4 chosen for a 24-bit raster falls
        // through to PackBits, and a 1-bit raster whose save type is not a TIFF one gets Group 4.
        if (type >= kRasterSaveTiffNone && type <= kRasterSaveTiffGroup4 &&
            (mono || type < kRasterSaveTiffGroup3))
            return type;
        return mono ? kRasterSaveTiffGroup4 : kRasterSaveTiffPackBits;
    }
    // For these extensions a depth above 1 bit is refused, just as 24 bits are for GIF below.
    if (extension == "img" || extension == "cal" || extension == "gp4" || extension == "cg4" ||
        extension == "mil" || extension == "cit")
        return mono ? kRasterSaveByExtension : -1;
    if (extension == "gif") return bits == 24 ? -1 : kRasterSaveByExtension;
    return kRasterSaveByExtension;
}

} // namespace

void StartVectorAutoSaveTimer(WindowHandle window) {
    StopVectorAutoSaveTimer(window);
    StartTimer(window, Timers.VectorAutoSaveTimer, ApplicationDefaults.VectorAutoSaveMinutes,
               "Unable to set a Vectors Timer", "Auto Save Error Message");
}

void StopVectorAutoSaveTimer(WindowHandle window) {
    StopTimer(window, Timers.VectorAutoSaveTimer, ApplicationDefaults.VectorAutoSaveMinutes,
              "Unable to clear a Vectors Timer", "Auto Save Error Message");
}

void StartRasterAutoSaveTimer(WindowHandle window) {
    StopRasterAutoSaveTimer(window);
    StartTimer(window, Timers.RasterAutoSaveTimer, ApplicationDefaults.RasterAutoSaveMinutes,
               "Unable to set a Raster Timer", "Auto Save Error Message");
}

void StopRasterAutoSaveTimer(WindowHandle window) {
    StopTimer(window, Timers.RasterAutoSaveTimer, ApplicationDefaults.RasterAutoSaveMinutes,
              "Unable to clear a Raster Timer", "Auto Save Error Message");
}

void StartPromptKeyboardTimer(WindowHandle window) {
    StopPromptKeyboardTimer(window);
    StartTimer(window, Timers.PromptKeyboardTimer, Timers.PromptKeyboardMinutes,
               "Auto Prompt Keyboard Error Message\nUnable to set a Prompt Keyboard Timer",
               "Prompt Keyboard Error");
}

void StopPromptKeyboardTimer(WindowHandle window) {
    StopTimer(window, Timers.PromptKeyboardTimer, Timers.PromptKeyboardMinutes,
              "Auto Prompt Keyboard Error Message\nUnable to clear a Prompt Keyboard Timer",
              "Prompt Keyboard Error");
}

int WriteVectorBackup(WindowHandle window) {
    // Four fields of the record are kept and restored by hand at the end, so a return added in
    // between would leave the user's drawing named after the backup.
    VectorFileState kept = {};
    kept.VectorFileName = VectorFile.VectorFileName;
    kept.VectorFileTitle = VectorFile.VectorFileTitle;
    kept.VectorTypeTag = VectorFile.VectorTypeTag;
    kept.VectorSaveType = VectorFile.VectorSaveType;
    VectorFile.VectorFileName = BackupPath(Timers.VectorBackupNext, "dxf");
    VectorFile.VectorFileTitle = platform::system::FileNamePart(VectorFile.VectorFileName);
    VectorFile.VectorTypeTag = "DXF";
    // The writers ask nothing during a backup.
    const int keptBatch = VectorFile.BatchRunActive;
    VectorFile.BatchRunActive = 1;
    int result = 0;
    {
        // The inner block ends the window's device context as soon as the save is done.
        const ui::WindowDc dc(window);
        result = SaveVectorFile(window, dc.get());
    }
    if (result == 0) ShowStatusMessage("Vectors Auto Saved");
    VectorFile.BatchRunActive = keptBatch;
    VectorFile.VectorFileName = std::move(kept.VectorFileName);
    VectorFile.VectorFileTitle = std::move(kept.VectorFileTitle);
    VectorFile.VectorTypeTag = std::move(kept.VectorTypeTag);
    VectorFile.VectorSaveType = kept.VectorSaveType;
    return result;
}

int WriteRasterBackup(WindowHandle window) {
    // Destroyed when the function returns, on the skipped path too, so the user's names and save
    // type come back however it ends.
    const RasterSaveRequestGuard guard;
    std::string extension = platform::system::ToLowerAscii(RasterDocumentNames.RasterTypeTag);
    if (extension == "jpeg" || extension == "jpe") extension = "jpg";
    if (extension == "tiff") extension = "tif";
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    const int saveType = BackupSaveType(extension, bits);
    if (saveType < 0) {
        // Said once per interval in the status bar; a box every ten minutes would stop the user.
        ShowStatusMessage("Raster Auto Save skipped: " + RasterDocumentNames.RasterTypeTag +
                          " cannot be written");
        // No path was built on this way out, so the alternation between the two backups does not
        // advance.
        return 1;
    }
    RasterFormats.RasterSaveName = BackupPath(Timers.RasterBackupNext, extension);
    RasterFormats.RasterSaveTitle = platform::system::FileNamePart(RasterFormats.RasterSaveName);
    RasterFormats.RasterSaveExtension = extension;
    // Top 0, left 0 and the full stride and size ask for the whole raster, whatever part was last
    // saved.
    RasterFormats.SavePartTop = 0;
    RasterFormats.SavePartLeftByte = 0;
    RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
    RasterFormats.SaveWholeImageSize = WorkingRaster.BitMapInfo.bmiHeader.biSizeImage;
    RasterDocumentNames.RasterSaveType = saveType;
    const int result = SaveRasterFile(window);
    if (result == 0) ShowStatusMessage("Raster Auto Saved");
    return result;
}

void HandleTimerTick(WindowHandle window, uintptr_t timerId) {
    // A stopped timer has RunningId 0, so without this test an id of 0 would match it.
    if (timerId == 0) return;
    if (timerId == Timers.VectorAutoSaveTimer.RunningId) {
        if (!CountMinute(Timers.VectorAutoSaveTimer, ApplicationDefaults.VectorAutoSaveMinutes)) return;
        // The count has already restarted: with no drawing open this backup is passed over, and
        // the next chance comes a full interval later.
        if (Shell.VectorOpen != 1) return;
        (void)WriteVectorBackup(window);
    } else if (timerId == Timers.RasterAutoSaveTimer.RunningId) {
        if (!CountMinute(Timers.RasterAutoSaveTimer, ApplicationDefaults.RasterAutoSaveMinutes)) return;
        if (Shell.RasterOpen != 1) return;
        (void)WriteRasterBackup(window);
    } else if (timerId == Timers.PromptKeyboardTimer.RunningId) {
        if (!CountMinute(Timers.PromptKeyboardTimer, Timers.PromptKeyboardMinutes)) return;
        (void)ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        // The prompt is a press and a release at client point 0,0, sent to the main window where
        // one is known.
        const WindowHandle target = Shell.MainWindowHandle ? Shell.MainWindowHandle : window;
        (void)ui::SendMessage(target, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(0, 0));
        (void)ui::SendMessage(target, ui::WM_LBUTTONUP, 0, ui::MakeLParam(0, 0));
    }
}
