// The Run menu handlers: what is switched off before a run, the flags around it, what the shell
// does with its result, and the template files.
#include "shell/commands/run_commands.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/atomic_file.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "recognition/ocr/install.h"
#include "services/services.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/app/timers.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"
#include "vectorize/driver/vect_results_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

using platform::ui::WindowHandle;

constexpr int NewDrawingItems[] = {MergeVectorCommand, SaveVectorCommand,     SaveVectorAsCommand,
                                   CloseVectorCommand, ViewVectorFileCommand, ViewBothFilesCommand};
constexpr int OcrButton = 59;
constexpr int VectorizeButton = 60;
constexpr int RunAllButton = 61;
constexpr int ViewBothButton = 11;
constexpr int TemplateDrawButton = 58;
constexpr const char* VectorFileErrorCaption = "Vector File Error";

void ReleaseButton(int button) {
    Toolbar.ToolbarButtonState[size_t(button)] &= uint16_t(~ButtonPressed);
}

void SetButtonChecked(int button, bool checked) {
    auto& state = Toolbar.ToolbarButtonState[size_t(button)];
    state = checked ? uint16_t(state | ButtonChecked) : uint16_t(state & ~ButtonChecked);
}

int Send(WindowHandle window, int id) {
    int result = 0;
    DispatchCommand(window, id, &result);
    return result;
}

void RefreshView(WindowHandle window) {
    if (Interfaces().RefreshView) Interfaces().RefreshView(window);
}

// A run with nothing open in the vector view starts the drawing "Untitled.dxf".
void StartNewDrawing(WindowHandle window) {
    SetVectorDocumentName("Untitled.dxf");
    VectorFile.VectorTypeTag = "DXF";
    UpdateWindowTitle();
    for (int id : NewDrawingItems)
        SetMenuEnabled(MainMenu(), id, true);
    SetMenuCheck(MainMenu(), ViewBothFilesCommand, true);
    Shell.VectorOpen = 1;
    // The new drawing is backed up like any other from its first minute.
    StartVectorAutoSaveTimer(window);
    if (platform::ui::IsWindow(window)) platform::ui::DrawMenuBar(window);
}

int RunAll(WindowHandle window) {
    auto& flags = RunCommands;
    // The Picture/Photo preset runs its own command; its result is this command's.
    if (VectorizationType.PicturePhoto == 1) {
        ReleaseButton(RunAllButton);
        return Send(window, PicturePhotoRunCommand);
    }
    if (ToolModes.PanMode) Send(window, PanCommand);
    if (ToolModes.ZoomWindowMode) Send(window, ZoomWindowCommand);
    if (Shell.VectorOpen == 0) {
        if (ResetVectorWorkFile() != 0) return -1;
        Send(window, ViewRasterFileCommand);
    }

    const int savedOcr = VectorizationSettings.OcrOn;
    flags.RunInProgress = 1;
    const bool outlineOrScanLine = VectorizationType.Outline == 1 || VectorizationType.ScanLine == 1;
    if (flags.VectorizeOnlyRun == 0) {
        VectorizationSettings.OcrOn = 1;
        if (RunPassHooks.EnsureOcrNetsLoaded) (void)RunPassHooks.EnsureOcrNetsLoaded(window);
        if (outlineOrScanLine) VectorizationSettings.LineWidth = 14;
    } else {
        VectorizationSettings.OcrOn = 0;
    }
    if (VectorizationType.ScanLine == 1) flags.ScanLineMarker = 512;
    const int runOcr = VectorizationSettings.OcrOn;
    const int savedStep = RunDriver.VectorizeStepOn;
    RunDriver.VectorizeStepOn = flags.OcrOnlyRun == 1 ? 0 : 1;
    Shell.CancelRequested = 0;

    int result = 0;
    {
        platform::ui::WindowDc dc(window);
        result = RunRecognition(window, dc.get());
    }
    // The run reports completion after Esc as well; the user must not read a stopped run's partial
    // drawing as the whole result.
    const bool stopped = result == RunCompleted && Shell.CancelRequested == 1;
    const bool measuring = VectorizationType.Measuring == 1;
    if (result == RunCompleted && !measuring) {
        if (Shell.VectorOpen == 0) StartNewDrawing(window);
        ViewModes.ShowRaster = ViewModes.ShowVectors = ViewModes.ShowBoth = 1;
        SetButtonChecked(ViewBothButton, true);
        ReleaseButton(RunAllButton);
        RefreshView(window);
        ViewMappingState.PendingZoomWindow = 0;
    }
    if (runOcr == 1 && outlineOrScanLine) VectorizationSettings.LineWidth = 1;
    VectorizationSettings.OcrOn = savedOcr;
    RunDriver.VectorizeStepOn = savedStep;
    // The notice follows a run that took place, never a refused one.
    if (stopped && flags.BatchRunning == 0 && Shell.CommandFileRunning == 0 && !measuring)
        ShowMessage("Vectorization was stopped by Esc before it was complete.\nThe drawing holds only "
                    "what was made before Esc.",
                    "Vectorization Stopped", platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    else if (result == RunCompleted && ApplicationDefaults.VectResultsOff == 0 && flags.BatchRunning == 0 &&
             !measuring)
        ShowVectResults(window);
    flags.RunInProgress = 0;
    if (VectorizationType.ScanLine == 1) flags.ScanLineMarker = 0;
    Send(window, VectorEditModeCommand);
    return result;
}

int RunVectorization(WindowHandle window) {
    RunCommands.VectorizeOnlyRun = 1;
    const int result = Send(window, RunAllCommand);
    RunCommands.VectorizeOnlyRun = 0;
    ReleaseButton(VectorizeButton);
    return result;
}

int RunOcrOnly(WindowHandle window) {
    if (VectorizationType.PicturePhoto == 1) {
        ShowMessage("Current Vectorization Type is Picture/Photo.\nOCR is unavailable with this Type.",
                    "Morvanta Warning Message");
        ReleaseButton(OcrButton);
        return -1;
    }
    RunCommands.OcrOnlyRun = 1;
    const int result = Send(window, RunAllCommand);
    RunCommands.OcrOnlyRun = 0;
    ReleaseButton(OcrButton);
    return result;
}

int UndoRasterOcr(WindowHandle window) {
    TextStrings.TextStringLast = RunDriver.RunStartTextStringIndex - 1;
    TextStrings.RasterObjectLast = RunDriver.RunStartCharacterIndex - 1;
    RefreshView(window);
    SetMenuEnabled(MainMenu(), UndoRasterOcrCommand, false);
    SetMenuEnabled(MainMenu(), UndoOcrRasterCommand, false);
    return 0;
}

int UndoVectorization(WindowHandle window) {
    if (!VectorStore.WorkFile) return -1;
    // The count only ever goes back: a work file emptied since the run is left as it is.
    const int32_t count = std::clamp(RunDriver.RunStartVectorCount, 0, VectorStore.VectorRecordCount);
    if (CutVectorWorkFile(count) != 0) {
        ShowMessage2(VectorWorkFilePath(), "Vectors Work File Error", "Vector File Error");
        return -1;
    }
    RefreshView(window);
    SetMenuEnabled(MainMenu(), UndoVectorizationCommand, false);
    return 0;
}

// The drawing tool of the current template shape follows template drawing on and off.
void SetTemplateTool(bool on) {
    auto& t = ToolModes;
    t.PointerMode = on ? 0 : 1;
    if (t.TemplateShape == 1) {
        t.RectangleTool = on ? 1 : 0;
        t.PlainRectangles = on ? 0 : 1;
    } else {
        t.PolygonTool = on ? 1 : 0;
        t.PlainPolygons = on ? 0 : 1;
    }
}

int TemplateDraw(WindowHandle window) {
    auto& t = ToolModes;
    const bool on = t.TemplateDrawOn == 0;
    t.TemplateDrawOn = on ? 1 : 0;
    if (on) {
        Send(window, VectorEditModeCommand);
        t.TemplateDrawOn = 1; // the edit mode switch clears the tool modes
        t.DrawModeOn = 1;
        if (Shell.RasterOpen) Send(window, ViewBothFilesCommand);
    }
    SetMenuCheck(MainMenu(), TemplateDrawCommand, on);
    SetButtonChecked(TemplateDrawButton, on);
    if (!on) ReleaseButton(TemplateDrawButton);
    SetTemplateTool(on);
    return 0;
}

int TemplateShapeCommand(int shape) {
    auto& t = ToolModes;
    t.TemplateShape = shape;
    SetMenuCheck(MainMenu(), TemplatePolygonCommand, shape == 0);
    SetMenuCheck(MainMenu(), TemplateRectangleCommand, shape == 1);
    if (shape == 0) {
        t.PolygonTool = 1, t.PlainPolygons = 0;
        t.RectangleTool = 0, t.PlainRectangles = 1;
    } else {
        t.RectangleTool = 1, t.PlainRectangles = 0;
        t.PolygonTool = 0, t.PlainPolygons = 1;
    }
    return 0;
}

int TemplatesStateCommand(int exclusive) {
    RunDriver.TemplatesState = exclusive;
    SetMenuCheck(MainMenu(), TemplatesInclusiveCommand, exclusive == 0);
    SetMenuCheck(MainMenu(), TemplatesExclusiveCommand, exclusive == 1);
    return 0;
}

// A template dialog left without a choice is reported as an error, naming the last template file.
int TemplateDialogCancelled() {
    ShowMessage(FormatMessage("%s %s", FileDialogs.TxfFile.Path.c_str(), "Error"), VectorFileErrorCaption);
    return -1;
}

int VectorNotOpen() {
    ShowMessage("Vector File not currently opened", VectorFileErrorCaption);
    return -1;
}

// The template outlines of the drawing go to a pre-R14 file chosen by the user. The file appears
// only when it was written to its end; an earlier file of that name survives any failure.
int SaveTemplates(WindowHandle window) {
    // Without a work file the writer has nothing to write, and an empty file is no template file.
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return VectorNotOpen();
    if (BrowseTxfFile(window, "Save Template File") != 0) return TemplateDialogCancelled();
    const FileChoice txf = FileDialogs.TxfFile;
    platform::system::AtomicFileWriter output;
    if (!output.Open(txf.Path)) {
        ShowMessage2(txf.Path, "Vector File has not been opened", VectorFileErrorCaption);
        return -1;
    }
    // The writer picks the template dialect by the type tag; the drawing keeps its own tag.
    const std::string keptTag = VectorFile.VectorTypeTag;
    VectorFile.VectorTypeTag = txf.Extension;
    VectorStream.VectorFileStream = output.Stream();
    int result = 0;
    {
        const platform::ui::WindowDc dc(window);
        WaitCursorScope wait;
        result = WriteDxfPreR14(dc.get());
    }
    VectorStream.VectorFileStream = nullptr;
    const bool saved = result == 0 && output.Commit();
    if (!saved) output.Abandon();
    VectorFile.VectorTypeTag = keptTag;
    if (!saved) {
        ShowMessage(
            FormatMessage("%s\n%s\n%s", txf.Path.c_str(), "Vector File write error", "Check disk space"),
            VectorFileErrorCaption);
        return -1;
    }
    ShowStatusMessage("Template file saved");
    return 0;
}

// A template file opens as the drawing, so a following run has its templates.
int LoadTemplates(WindowHandle window) {
    if (BrowseTxfFile(window, "Load Template File") != 0) return TemplateDialogCancelled();
    // Opening empties the work file: the drawing on show goes through its save question first.
    if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != 0) return -1;
    const FileChoice txf = FileDialogs.TxfFile;
    SetVectorDocumentName(txf.Path);
    VectorFile.VectorTypeTag = txf.Extension;
    Documents.FileNameGiven = 1;
    ViewModes.ShowVectors = 1;
    FileDialogs.VectorFileDialogTitle = "Open Template File";
    const int result = OpenVectorDocument(window);
    Documents.FileNameGiven = 0;
    if (result != 0 || Shell.VectorOpen != 1) return -1;
    ShowStatusMessage("Template file loaded");
    return 0;
}

// The outlines of a template file are added to the drawing on show.
int MergeTemplates(WindowHandle window) {
    if (Shell.VectorOpen != 1) return VectorNotOpen();
    if (BrowseTxfFile(window, "Merge Template File") != 0) return TemplateDialogCancelled();
    // The template file is only read: the drawing keeps its own name, title, tag and save type, so
    // a later Save does not write the whole drawing over the template file.
    const std::string keptName = VectorFile.VectorFileName;
    const std::string keptTitle = VectorFile.VectorFileTitle;
    const std::string keptTag = VectorFile.VectorTypeTag;
    const int keptSaveType = VectorFile.VectorSaveType;
    const FileChoice& txf = FileDialogs.TxfFile;
    VectorFile.VectorFileName = txf.Path;
    VectorFile.VectorFileTitle = txf.Title;
    VectorFile.VectorTypeTag = txf.Extension;
    int result = 0;
    {
        const platform::ui::WindowDc dc(window);
        result = OpenVectorFile(dc.get());
    }
    VectorFile.VectorFileName = keptName;
    VectorFile.VectorFileTitle = keptTitle;
    RasterDocumentNames.VectorFileTitle = keptTitle;
    VectorFile.VectorTypeTag = keptTag;
    VectorFile.VectorSaveType = keptSaveType;
    if (result != 0) return -1;
    if (platform::ui::IsWindow(window)) (void)platform::ui::InvalidateRect(window, nullptr, false);
    ShowStatusMessage("Template file merged");
    return 0;
}

} // namespace

void RegisterRunCommands() {
    // Runs with OCR on recognise the raster's text.
    InstallTextRecognition();
    RegisterCommandHandler(OcrRunCommand, RunOcrOnly);
    RegisterCommandHandler(OcrRunRasterCommand, RunOcrOnly);
    RegisterCommandHandler(RunVectorizationCommand, RunVectorization);
    RegisterCommandHandler(RunAllCommand, RunAll);
    RegisterCommandHandler(UndoRasterOcrCommand, UndoRasterOcr);
    RegisterCommandHandler(UndoOcrRasterCommand, UndoRasterOcr);
    RegisterCommandHandler(UndoVectorizationCommand, UndoVectorization);
    RegisterCommandHandler(TemplateDrawCommand, TemplateDraw);
    RegisterCommandHandler(TemplatePolygonCommand, [](WindowHandle) { return TemplateShapeCommand(0); });
    RegisterCommandHandler(TemplateRectangleCommand, [](WindowHandle) { return TemplateShapeCommand(1); });
    RegisterCommandHandler(TemplatesInclusiveCommand, [](WindowHandle) { return TemplatesStateCommand(0); });
    RegisterCommandHandler(TemplatesExclusiveCommand, [](WindowHandle) { return TemplatesStateCommand(1); });
    RegisterCommandHandler(SaveTemplatesCommand, SaveTemplates);
    RegisterCommandHandler(LoadTemplatesCommand, LoadTemplates);
    RegisterCommandHandler(MergeTemplatesCommand, MergeTemplates);
}
