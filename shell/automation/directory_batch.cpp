// Directory repetition and batch by directory: repeat blocks of a command file, the batch run over
// a folder and the procedure of its options dialog.
#include "shell/automation/directory_batch.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "filters/simple_threshold.h"
#include "filters/speckle_removal.h"
#include "filters/thicken_pixels.h"
#include "filters/state.h"
#include "platform/system/directory.h"
#include "platform/system/paths.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/automation/script_context.h"
#include "shell/automation/state.h"
#include "shell/commands/colour_layers_commands.h"
#include "shell/commands/pdf_load_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/driver/raster_passes.h"
#include "vectorize/driver/state.h"
#include "vectorize/thinning/thicken_lines.h"
#include "vectorize/tracking/state.h"

#include <vector>

namespace ui = platform::ui;
using platform::system::DirectoryEntry;

namespace {

// One folder walk kept between calls, as the next-file functions need; one for rasters and one for
// vectors. The listing is taken once when the walk starts.
struct DirectoryWalk {
    std::vector<DirectoryEntry> entries;
    size_t next = 0;
};
DirectoryWalk& RasterWalk() {
    static DirectoryWalk walk;
    return walk;
}
DirectoryWalk& VectorWalk() {
    static DirectoryWalk walk;
    return walk;
}

// A title with no extension gives no stem here: such a name is never one the walk produced.
std::string TitleWithoutExtension(const std::string& title) {
    const size_t dot = platform::system::ExtensionDot(title);
    return dot == std::string::npos ? std::string() : title.substr(0, dot);
}

// The search rules: files only, not empty, of a type the lookup accepts.
bool Accepted(const DirectoryEntry& e, bool raster) {
    if (e.isDirectory || (e.size & 0xFFFFFFFFu) == 0) return false;
    return (raster ? RasterTypeTagOf(e.name) : VectorTypeTagOf(e.name)) != "XXX";
}

void StartWalk(DirectoryWalk& walk, const std::string& folder) {
    walk.entries = platform::system::ListDirectory(platform::system::JoinPath(folder, "*.*"));
    walk.next = 0;
}

int DirectoryLoadFailures = 0;

} // namespace

std::string WithTrailingSeparator(const std::string& folder) {
    std::string f = platform::system::NormalizePath(folder);
    if (f.empty() || f.back() != '/') f += '/';
    return f;
}

int OpenNextRasterInDirectory(ui::WindowHandle window, platform::gdi::DcHandle dc, int first) {
    DirectoryWalk& walk = RasterWalk();
    const std::string source = WithTrailingSeparator(ApplicationDefaults.BatchSourceDirectory);
    const std::string target = WithTrailingSeparator(ApplicationDefaults.BatchDestinationDirectory);
    if (first == 1) StartWalk(walk, source);
    RasterDocumentNamesState& names = RasterDocumentNames;
    while (walk.next < walk.entries.size()) {
        const DirectoryEntry& e = walk.entries[walk.next++];
        if (!Accepted(e, true)) continue;
        if (Shell.RasterOpen == 1) (void)CloseRasterDocument(window);
        names.RasterFileName = source + e.name;
        names.RasterFileTitle = e.name;
        (void)GetRasterTypeFromName(e.name);
        const int result = OpenRasterDocument(window, dc);
        // A file that does not load is passed over: the body never runs on the last file's
        // raster under this file's name.
        if (result != DocumentOk || Shell.RasterOpen != 1) {
            ++DirectoryLoadFailures;
            WriteRunNote("Repeat: " + source + e.name + " could not be loaded; skipped");
            continue;
        }
        const std::string title = TitleWithoutExtension(names.RasterFileTitle);
        SetVectorDocumentName(target + title);
        VectorFile.VectorFileTitle = title;
        RasterDocumentNames.VectorFileTitle = title;
        UpdateWindowTitle();
        return 1;
    }
    walk = {};
    return 0;
}

int OpenNextVectorInDirectory(ui::WindowHandle window, platform::gdi::DcHandle, int first) {
    DirectoryWalk& walk = VectorWalk();
    const std::string source = WithTrailingSeparator(ApplicationDefaults.BatchSourceDirectory);
    const std::string target = WithTrailingSeparator(ApplicationDefaults.BatchDestinationDirectory);
    if (first == 1) StartWalk(walk, source);
    while (walk.next < walk.entries.size()) {
        const DirectoryEntry& e = walk.entries[walk.next++];
        if (!Accepted(e, false)) continue;
        if (Shell.RasterOpen == 1) (void)CloseRasterDocument(window);
        if (Shell.VectorOpen == 1) (void)CloseVectorDocument(window);
        SetVectorDocumentName(source + e.name);
        VectorFile.VectorFileTitle = e.name;
        (void)GetVectorTypeFromName(e.name);
        // A PDF is taken as LOADVECTOR takes it: its page's drawing, not its raster.
        BatchOptions.PdfLoadVectors = 1;
        BatchOptions.PdfLoadRaster = 0;
        FileDialogs.VectorFileDialogTitle = "Open Vector File";
        Documents.FileNameGiven = 1;
        const int result = OpenVectorDocument(window);
        Documents.FileNameGiven = 0;
        if (result != 0 || Shell.VectorOpen != 1) {
            ++DirectoryLoadFailures;
            WriteRunNote("Repeat: " + source + e.name + " could not be loaded; skipped");
            continue;
        }
        // The body's saves go to the target folder under the drawing's name, as a raster repeat's
        // do: the source folder is only read.
        SetVectorDocumentName(target + platform::system::FileNamePart(VectorFile.VectorFileName));
        UpdateWindowTitle();
        return 1;
    }
    walk = {};
    return 0;
}

void StartRepeatBlock(ScriptContext& c, bool rasters) {
    std::string source, target;
    if (!c.ReadPath(source) || !c.ReadPath(target)) return;
    ApplicationDefaults.BatchSourceDirectory = source;
    ApplicationDefaults.BatchDestinationDirectory = target;
    if (ScriptRunState.RepeatActive == 1) return c.Stop("repeat blocks do not nest");
    if (!platform::system::DirectoryExists(source))
        return c.Stop("the source folder does not exist: " + source);
    if (!platform::system::DirectoryExists(target))
        return c.Stop("the target folder does not exist: " + target);
    ApplicationDefaults.BatchSourceDirectory = WithTrailingSeparator(source);
    ApplicationDefaults.BatchDestinationDirectory = WithTrailingSeparator(target);
    ScriptRunState.RepeatSource = ApplicationDefaults.BatchSourceDirectory;
    ScriptRunState.RepeatTarget = ApplicationDefaults.BatchDestinationDirectory;
    DirectoryLoadFailures = 0;
    const int found = rasters ? OpenNextRasterInDirectory(c.Window, c.Dc(), 1)
                              : OpenNextVectorInDirectory(c.Window, c.Dc(), 1);
    if (DirectoryLoadFailures > 0)
        c.Fail(std::to_string(DirectoryLoadFailures) + " file(s) could not be loaded");
    if (found == 0) return c.Stop("no file of that kind in the source folder");
    const size_t position = c.Reader.Position();
    if (rasters) {
        ScriptRunState.RasterRepeatPosition = position;
        ScriptRunState.RasterRepeat = 1;
    } else {
        ScriptRunState.VectorRepeatPosition = position;
        ScriptRunState.VectorRepeat = 1;
    }
    ScriptRunState.RepeatActive = 1;
}

void EndRepeatBlock(ScriptContext& c) {
    if (ScriptRunState.RepeatActive != 1) return c.Stop("REPEATEND without a repeat block");
    ApplicationDefaults.BatchSourceDirectory = ScriptRunState.RepeatSource;
    ApplicationDefaults.BatchDestinationDirectory = ScriptRunState.RepeatTarget;
    DirectoryLoadFailures = 0;
    const bool rasters = ScriptRunState.RasterRepeat == 1;
    const int found = rasters ? OpenNextRasterInDirectory(c.Window, c.Dc(), 0)
                              : OpenNextVectorInDirectory(c.Window, c.Dc(), 0);
    if (DirectoryLoadFailures > 0)
        c.Fail(std::to_string(DirectoryLoadFailures) + " file(s) could not be loaded");
    if (found == 1) {
        c.Reader.Seek(rasters ? ScriptRunState.RasterRepeatPosition : ScriptRunState.VectorRepeatPosition);
        return;
    }
    ScriptRunState.RepeatActive = 0;
    ScriptRunState.RasterRepeat = 0;
    ScriptRunState.VectorRepeat = 0;
}

namespace {

// The batch's clean-up steps in the order they run: when the options choose a step, and the call
// of its filter (negative when the filter failed). A step whose filter is not part of the program
// yet has none: choosing it fails the file rather than vectorizing a raster that was not cleaned
// as asked. A filter joins the batch by naming its call here.
struct CleanupStep {
    const char* name;
    bool (*chosen)(const BatchOptionsRecord&);
    int (*run)(platform::gdi::DcHandle);
};

int RasterBits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

int RemoveBatchSpeckles(platform::gdi::DcHandle dc) {
    Speckle.SpeckleMode = 1;
    Speckle.SpeckleHoleSize = BatchOptions.SpeckleSize;
    Speckle.SpecklePerColour = VectorizeBuffers.ColourSelectOn == 1 ? 1 : 0;
    const int result = RemoveSpecklesOrHoles(dc);
    Speckle.SpecklePerColour = 0;
    return result < 0 ? -1 : 0;
}

// Holes go after the edge notches are filled, as everywhere else.
int RemoveBatchHoles(platform::gdi::DcHandle dc) {
    Speckle.SpeckleMode = 0;
    Speckle.SpeckleHoleSize = BatchOptions.HoleSize;
    RemoveEdgeHoles(dc);
    return RemoveSpecklesOrHoles(dc) < 0 ? -1 : 0;
}

int ThickenBatchPixels(platform::gdi::DcHandle dc) {
    Thicken.ThickenProximity = BatchOptions.ThickenProximity;
    return ThickenPixels(dc) < 0 ? -1 : 0;
}

// The level was taken from the batch settings before the steps run.
int ThresholdBatch(platform::gdi::DcHandle dc) {
    if (BuildGreyBuffer(dc) != 0) return -1;
    (void)ThresholdGreyBuffer(dc, 0, 0, WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1, int(RasterHeight()) - 1);
    ReleaseGreyBuffer();
    return 0;
}

int ThickenBatchLines(platform::gdi::DcHandle dc) {
    ThickenThinLines(dc);
    return 0;
}

// The drawing colour (or each selected colour layer) as the Smooth menu item takes it; the paper
// colour is refused with its message and fails the file.
int SmoothBatchLines(platform::gdi::DcHandle dc) {
    return SmoothRasterLines(dc) < 0 ? -1 : 0;
}

constexpr CleanupStep CleanupSteps[] = {
    {"Simple Threshold",
     [](const BatchOptionsRecord& b) {
         return b.ThresholdOn == 1 && b.ThresholdLimit > 0 && b.ThresholdLimit < 255 && RasterBits() > 1;
     },
     ThresholdBatch},
    {"Remove Speckles",
     [](const BatchOptionsRecord& b) { return b.SpecklesOn == 1 && b.SpeckleSize > 0 && b.SpeckleSize < 32; },
     RemoveBatchSpeckles},
    {"Remove Holes",
     [](const BatchOptionsRecord& b) { return b.HolesOn == 1 && b.HoleSize > 0 && b.HoleSize < 32; },
     RemoveBatchHoles},
    {"Thicken Lines", [](const BatchOptionsRecord& b) { return b.ThickenLinesOn == 1; }, ThickenBatchLines},
    {"Thicken Pixels",
     [](const BatchOptionsRecord& b) {
         return b.ThickenPixelsOn == 1 && b.ThickenProximity > 1 && b.ThickenProximity <= 8;
     },
     ThickenBatchPixels},
    {"Smooth", [](const BatchOptionsRecord& b) { return b.SmoothOn == 1; }, SmoothBatchLines},
    {"Color Layers", [](const BatchOptionsRecord& b) { return b.ColourLayersOn == 1; },
     [](platform::gdi::DcHandle) { return MarkEveryColourLayer(Shell.MainWindowHandle); }},
};

// The filters work inside ViewRect: the batch cleans the whole sheet, whatever the view showed.
class WholeImageView {
  public:
    WholeImageView() : saved_(PixelAccess.ViewRect) { PixelAccess.ViewRect = WholeRasterRect(); }
    ~WholeImageView() { PixelAccess.ViewRect = saved_; }
    WholeImageView(const WholeImageView&) = delete;
    WholeImageView& operator=(const WholeImageView&) = delete;

  private:
    platform::gdi::Rect saved_;
};

} // namespace

int ApplyBatchRasterCleanup(ui::WindowHandle, platform::gdi::DcHandle dc) {
    const BatchOptionsRecord& b = BatchOptions;
    if (b.ThresholdOn == 1) ApplicationDefaults.SimpleThresholdLevel = b.ThresholdLimit;
    // Every step that cannot run is named before any runs, so the raster is either cleaned as
    // chosen or not touched at all.
    std::string missing;
    for (const CleanupStep& step : CleanupSteps)
        if (step.chosen(b) && !step.run) missing += (missing.empty() ? "" : ", ") + std::string(step.name);
    if (!missing.empty()) {
        WriteRunNote("Batch: " + RasterDocumentNames.RasterFileTitle + ": " + missing +
                     (missing.find(',') == std::string::npos ? " is" : " are") +
                     " not available in this build; no drawing written");
        return -1;
    }
    // Colour layers are a choice of this batch only; without them the run takes every colour.
    VectorizeBuffers.ColourSelectOn = 0;
    {
        const WholeImageView whole;
        for (const CleanupStep& step : CleanupSteps) {
            if (!step.chosen(b) || step.run(dc) >= 0) continue;
            WriteRunNote("Batch: " + RasterDocumentNames.RasterFileTitle + ": " + step.name +
                         " failed; no drawing written");
            return -1;
        }
    }
    return 0;
}

void RunBatchByDirectory(ui::WindowHandle window, platform::gdi::DcHandle dc, int* failures) {
    int failed = 0;
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    if (!platform::system::DirectoryExists(platform::system::NormalizePath(d.BatchSourceDirectory))) {
        ShowMessage(d.BatchSourceDirectory, "Batch Source Directory Not Found", ui::MB_OK);
        if (failures) *failures = 1;
        return;
    }
    if (!platform::system::DirectoryExists(platform::system::NormalizePath(d.BatchDestinationDirectory))) {
        ShowMessage(d.BatchDestinationDirectory, "Batch Destination Directory Not Found", ui::MB_OK);
        if (failures) *failures = 1;
        return;
    }
    const std::string source = WithTrailingSeparator(d.BatchSourceDirectory);
    const std::string target = WithTrailingSeparator(d.BatchDestinationDirectory);
    // While a command file runs these take their default answer (Yes) without a box.
    if (Startup.RasterSaved != 1 &&
        AskQuestion(
            FormatMessage("%s.\n\n      %s", "Raster image changes will be lost", "Continue Batch Run?"),
            "Raster File Warning", ui::MB_YESNO | ui::MB_ICONWARNING) == ui::IDNO)
        return;
    if (Shell.VectorOpen == 1 &&
        AskQuestion(FormatMessage("%s.\n\n             %s", "Vectors not previously saved will be lost",
                                  "Continue Batch Run?"),
                    "Vector File Warning", ui::MB_YESNO | ui::MB_ICONWARNING) == ui::IDNO)
        return;

    // The run reads its own copy of the flag: no results notice after each file.
    Batch.BatchRunning = RunCommands.BatchRunning = 1;
    VectorFile.BatchRunActive = 1;
    if (Shell.VectorOpen != 1) {
        SetVectorDocumentName("Untitled.dxf");
        VectorFile.VectorTypeTag = "DXF";
        if (ResetVectorWorkFile() != 0) {
            Batch.BatchRunning = RunCommands.BatchRunning = 0;
            VectorFile.BatchRunActive = 0;
            if (failures) *failures = 1;
            return;
        }
        Shell.VectorOpen = 1;
    }
    d.OcrQuiet = 0;
    Shell.CancelRequested = 0;
    const int keptTiffWarnings = d.TiffWarningsOn;
    d.TiffWarningsOn = 0;
    CommandFileState.OcrOnlyRun = 0;
    CommandFileState.VectorizeOnlyRun = VectorizationSettings.OcrOn == 0 ? 1 : 0;
    SetPdfBatchCleanup([window, dc] { return ApplyBatchRasterCleanup(window, dc); });
    {
        WaitCursorScope wait;
        const auto entries = platform::system::ListDirectory(platform::system::JoinPath(source, "*.*"));
        for (const DirectoryEntry& e : entries) {
            if (Shell.CancelRequested != 0) break;
            d.BatchDestinationDirectory = target;
            if (!Accepted(e, true)) continue;
            // The last file's clean-up is the batch's own work, given up when the user started it.
            if (Shell.RasterOpen == 1) {
                Startup.RasterSaved = 1;
                (void)CloseRasterDocument(window);
            }
            if (RasterTypeTagOf(e.name) == "PDF") {
                // The import converts the PDF page by page under the batch's PDF choices and
                // saves each page's drawing itself.
                VectorFile.VectorFileName = source + e.name;
                VectorFile.VectorFileTitle = e.name;
                VectorFile.VectorTypeTag = "PDF";
                if (RunPdfImporter(dc) != 0) ++failed;
                continue;
            }
            RasterDocumentNames.RasterFileName = source + e.name;
            RasterDocumentNames.RasterFileTitle = e.name;
            (void)GetRasterTypeFromName(e.name);
            const std::string title = TitleWithoutExtension(e.name) + ".dxf";
            if (OpenRasterDocument(window, dc) != DocumentOk || Shell.RasterOpen != 1) {
                // The loader has said why; this file's drawing is not written from another's vectors.
                ++failed;
                WriteRunNote("Batch: " + e.name + " could not be loaded; skipped");
                continue;
            }
            SetVectorDocumentName(target + title);
            VectorFile.VectorFileTitle = title;
            RasterDocumentNames.VectorFileTitle = title;
            VectorFile.VectorTypeTag = "DXF";
            UpdateWindowTitle();
            if (ApplyBatchRasterCleanup(window, dc) != 0) {
                ++failed;
                continue;
            }
            VectorStore.VectorRecordCount = 0;
            if (ResetVectorWorkFile() != 0) {
                ++failed;
                break;
            }
            int result = 0;
            if (!DispatchCommand(window, RunAllCommand, &result) || result < 0) {
                ++failed;
                WriteRunNote("Batch: " + e.name +
                             ": the vectorization is not available or failed; no drawing written");
                continue;
            }
            if (!DispatchCommand(window, SaveVectorCommand, &result) || result < 0) {
                ++failed;
                WriteRunNote("Batch: " + target + title + " could not be saved");
            }
        }
    }
    SetPdfBatchCleanup({});
    d.TiffWarningsOn = keptTiffWarnings;
    d.BatchDestinationDirectory = target;

    const int keptRunning = Shell.CommandFileRunning;
    Shell.CommandFileRunning = 1;
    if (!DispatchCommand(window, CloseAllCommand)) {
        if (Shell.RasterOpen == 1) (void)CloseRasterDocument(window);
        if (Shell.VectorOpen == 1) (void)CloseVectorDocument(window);
    }
    Shell.CommandFileRunning = keptRunning;
    if (Shell.CommandFileRunning != 1)
        ShowMessage("Batch Processing Completed ..", "Morvanta Information",
                    ui::MB_OK | ui::MB_ICONINFORMATION);
    ShowStatusMessage("Batch Run Completed");
    Batch.BatchRunning = RunCommands.BatchRunning = 0;
    VectorFile.BatchRunActive = 0;
    if (failures) *failures = failed;
}

// ---------------------------------------------------------------------------------------------
// The options dialog

namespace {

struct CheckField {
    int id;
    int BatchOptionsRecord::*flag;
};
constexpr CheckField CheckFields[] = {
    {2381, &BatchOptionsRecord::ThresholdOn},
    {2380, &BatchOptionsRecord::SpecklesOn},
    {2383, &BatchOptionsRecord::HolesOn},
    {2384, &BatchOptionsRecord::ThickenLinesOn},
    {2385, &BatchOptionsRecord::ThickenPixelsOn},
    {2386, &BatchOptionsRecord::SmoothOn},
    {2387, &BatchOptionsRecord::ColourLayersOn},
    {2793, &BatchOptionsRecord::PdfLoadRaster},
    {2795, &BatchOptionsRecord::PdfLoadVectors},
    {2794, &BatchOptionsRecord::PdfVectorizeRaster},
    {2388, &BatchOptionsRecord::PdfConvertAllPages},
};
struct NumberField {
    int id;
    int BatchOptionsRecord::*value;
};
constexpr NumberField NumberFields[] = {
    {1007, &BatchOptionsRecord::ThresholdLimit},
    {1000, &BatchOptionsRecord::SpeckleSize},
    {1004, &BatchOptionsRecord::HoleSize},
    {1001, &BatchOptionsRecord::ThickenProximity},
};

void BrowseFolderInto(ui::WindowHandle dialog, int editId, std::string& folder) {
    ui::FolderRequest request;
    request.owner = dialog;
    request.folder = folder;
    if (!ui::BrowseForFolder(request)) return;
    folder = request.folder.substr(0, ScriptPathCapacity);
    (void)ui::SetDlgItemText(dialog, editId, folder);
}

} // namespace

intptr_t BatchDirectoriesDlgProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    BatchOptionsRecord& b = BatchOptions;
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    if (message == ui::WM_INITDIALOG) {
        for (const CheckField& f : CheckFields)
            (void)ui::CheckDlgButton(dialog, f.id, b.*(f.flag) != 0 ? 1 : 0);
        for (const NumberField& f : NumberFields)
            (void)ui::SetDlgItemInt(dialog, f.id, static_cast<unsigned>(b.*(f.value)), true);
        // Setting the texts sends EN_CHANGE, which stores what is already stored.
        (void)ui::SetDlgItemText(dialog, 1002, d.BatchSourceDirectory);
        (void)ui::SetDlgItemText(dialog, 1003, d.BatchDestinationDirectory);
        Shell.DialogCancelled = 0;
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    const int id = static_cast<int>(ui::LoWord(wParam));
    const unsigned code = ui::HiWord(wParam);
    if (code == ui::EN_CHANGE) {
        for (const NumberField& f : NumberFields)
            if (f.id == id) {
                bool ok = false;
                const int v = static_cast<int>(ui::GetDlgItemInt(dialog, id, &ok, true));
                if (ok) b.*(f.value) = v;
                return 1;
            }
        if (id == 1002)
            d.BatchSourceDirectory = ui::GetDlgItemText(dialog, 1002).substr(0, ScriptPathCapacity);
        if (id == 1003)
            d.BatchDestinationDirectory = ui::GetDlgItemText(dialog, 1003).substr(0, ScriptPathCapacity);
        return 1;
    }
    for (const CheckField& f : CheckFields)
        if (f.id == id) {
            b.*(f.flag) = b.*(f.flag) != 0 ? 0 : 1;
            (void)ui::CheckDlgButton(dialog, id, b.*(f.flag) != 0 ? 1 : 0);
            return 1;
        }
    switch (id) {
    case 2800:
        BrowseFolderInto(dialog, 1002, d.BatchSourceDirectory);
        return 1;
    case 2801:
        BrowseFolderInto(dialog, 1003, d.BatchDestinationDirectory);
        return 1;
    case 1:
        (void)ui::EndDialog(dialog, 1);
        return 1;
    case 2:
        Shell.DialogCancelled = 1;
        (void)ui::EndDialog(dialog, 2);
        return 1;
    case 4:
        return 1; // the help file is not part of this build
    default:
        return 0;
    }
}

bool ShowBatchDirectoriesDialog(ui::WindowHandle owner) {
    Shell.DialogCancelled = 0;
    const intptr_t result = ui::DialogBox("BATCHDIRECTORIES", owner, BatchDirectoriesDlgProc);
    return result == 1 && Shell.DialogCancelled == 0;
}
