// The File > Vector commands: new drawing, load, merge, save, save as, close, auto-save interval
// and the import and export option items.
#include "core/raster/new_raster_dialogs.h"
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_passes.h"
#include "pdf/pdf_export.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/app/timers.h"
#include "shell/commands/file_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/export_dialogs.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_save_types.h"
#include "vectorize/driver/state.h"
#include "view/painter/state.h"

#include <utility>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

void ReleaseButton(int index) {
    if (index >= 0 && index < ToolbarButtonCount)
        Toolbar.ToolbarButtonState[size_t(index)] =
            uint16_t(Toolbar.ToolbarButtonState[size_t(index)] & 0xFF);
}

int VectorNotOpen() {
    ShowMessage("Vector File not currently opened", "Vector File Error");
    return -1;
}

int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

// Query Vector Type and Select end before the drawing is read or written.
void LeavePickModes(WindowHandle window) {
    if (ToolModes.QueryMode == 1) (void)Send(window, QueryVectorTypeCommand);
    if (ToolModes.SelectMode == 1) (void)Send(window, SelectButtonCommand);
}

bool IsHpglTag(const std::string& tag) {
    const std::string upper = platform::system::ToUpperAscii(tag);
    for (const char* t : {"HPGL", "HPG", "HGL", "PLT"})
        if (upper.find(t) != std::string::npos) return true;
    return false;
}

// HPGL has no filled shapes; the user is told which entities the file will lack.
void WarnHpglSolids(const char* text) {
    if (!IsHpglTag(VectorFile.VectorTypeTag)) return;
    (void)CountVectorEntities(platform::gdi::DcHandle{}, 0);
    if (VectorStatistics.CircleSolid > 0 || VectorStatistics.PolygonSolid > 0 ||
        VectorStatistics.PolyPolygonSolid > 0)
        ShowMessage(text, "Vector File Warning");
}

int SaveDrawing(WindowHandle window) {
    // The picture types (SVG, WMF, EMF) draw the drawing as the view shows it: filled polygons as
    // outlines while the view highlights vectors, and a Kestrel run's shape tags.
    SvgExportSettings.ViewPolygonOutlines = VectorPaint.VectorsHighlightedOn;
    SvgExportSettings.KestrelMode = KestrelSettings.Enabled;
    // What a PDF page holds, as the calling save chose it.
    VectorFile.PdfPageOption = FileCommands.PdfIncludeRaster;
    VectorFile.PdfDrawingOption = FileCommands.PdfIncludeVectors;
    const ui::WindowDc dc(window);
    const int result = SaveVectorFile(window, dc.get());
    RasterDocumentNames.VectorFileTitle = VectorFile.VectorFileTitle;
    return result;
}

void SetAutoSave(WindowHandle window, int minutes, int commandId) {
    if (minutes == 0) {
        StopVectorAutoSaveTimer(window);
        ApplicationDefaults.VectorAutoSaveMinutes = 0;
    } else {
        ApplicationDefaults.VectorAutoSaveMinutes = minutes;
        StartVectorAutoSaveTimer(window);
    }
    for (int id = VectorAutoSaveOffCommand; id <= VectorAutoSave30Command; ++id)
        SetMenuCheck(window, id, id == commandId);
}

int Toggle(WindowHandle window, int& flag, int commandId) {
    flag = flag == 1 ? 0 : 1;
    SetMenuCheck(window, commandId, flag == 1);
    return 0;
}

// Re-enters the active edit mode, which ends any tool in progress, without moving the view.
void ReenterEditMode(WindowHandle window) {
    if (ToolModes.RasterEditMode == 1) {
        if (!DispatchCommand(window, RasterEditModeCommand)) (void)EnterRasterEditMode(window);
    } else if (ToolModes.VectorEditMode == 1) {
        if (!DispatchCommand(window, VectorEditModeCommand)) (void)EnterVectorEditMode(window);
    }
}

// A DXF's image link opens its raster through the normal raster open, under the raster's own
// name: its title, recent files and save question are those of any raster the user opens.
int OpenDxfLinkedRaster(const std::string& path, const std::string& title, platform::gdi::DcHandle dc) {
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = title;
    (void)GetRasterTypeFromName(path);
    return OpenRasterDocument(Shell.MainWindowHandle, dc) == DocumentOk && Shell.RasterOpen == 1 ? 0 : -1;
}

int ExportOptionsDialog(intptr_t (*show)()) {
    Shell.DialogCancelled = 0;
    const intptr_t result = show();
    return result < 0 || Shell.DialogCancelled == 1 ? -1 : 0;
}

} // namespace

int ExportScaleOptionsCommandHandler(WindowHandle window) {
    ExportScaleDialog.TiePickArmed = 0;
    ExportScaleDialog.DistancePickArmed = 0;
    const int result = ExportOptionsDialog(ShowExportScaleDialog);
    if (ExportScaleDialog.TiePickArmed == 1) {
        ReenterEditMode(window);
        ToolModes.PointerMode = 0;
        FileCommands.TiePointPickMode = 1;
        ShowStatusPrompt("Click on Raster Tie Point pixel.");
    } else if (ExportScaleDialog.DistancePickArmed == 1) {
        ReenterEditMode(window);
        Mouse.SavedPointerMode = ToolModes.PointerMode;
        ToolModes.PointerMode = 0;
        FileCommands.MeasureMode = 1;
        ShowStatusPrompt("Select src(X,Y) > dest(X,Y)");
    } else {
        (void)Send(window, WindowModeCommand);
    }
    return result;
}

int NewVectorCommandHandler(WindowHandle window) {
    if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != 0) return -1;
    if (Shell.RasterOpen == 1) {
        // A drawing over the open raster: the edit-mode switch makes the empty "Untitled.dxf".
        int result = 0;
        if (!DispatchCommand(window, VectorEditModeCommand, &result)) result = EnterVectorEditMode(window);
        return result == 0 && Shell.VectorOpen == 1 ? 0 : -1;
    }
    Shell.DialogCancelled = 1;
    const intptr_t shown = ui::DialogBox("NEWVECTOR", window, NewVectorDlgProc);
    if (shown < 0 || Shell.DialogCancelled == 1) return -1;
    RasterDocumentNames.RasterTypeTag = "NEW";
    {
        const ui::WindowDc dc(window);
        if (OpenRasterDocument(window, dc.get()) != 0) return -1;
    }
    int result = 0;
    if (!DispatchCommand(window, VectorEditModeCommand, &result)) result = EnterVectorEditMode(window);
    // The blank page only gave the drawing its extent; it goes again without a question.
    Startup.RasterSaved = 1;
    (void)CloseRasterDocument(window);
    if (result != 0) return -1;
    Shell.VectorOpen = 1;
    return 0;
}

int LoadVectorDocumentCommand(WindowHandle window) {
    if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != 0) {
        ReleaseButton(4);
        return -1;
    }
    LeavePickModes(window);
    FileDialogs.VectorFileDialogTitle = "Open Vector File";
    const int result = OpenVectorDocument(window);
    // A load given up after the close leaves the window with no document.
    ShowNoDocumentIfNoneOpen(window);
    ReleaseButton(4);
    return result == 0 && Shell.VectorOpen == 1 ? 0 : -1;
}

int MergeVectorCommandHandler(WindowHandle window) {
    if (Shell.VectorOpen != 1) return VectorNotOpen();
    LeavePickModes(window);
    FileDialogs.VectorFileDialogTitle = "Merge Vector File";
    // The merged file is only read: the drawing keeps its own name, title, tag and save type.
    const std::string keptName = VectorFile.VectorFileName;
    const std::string keptTitle = VectorFile.VectorFileTitle;
    const std::string keptTag = VectorFile.VectorTypeTag;
    const int keptSaveType = VectorFile.VectorSaveType;
    const bool interactive = Shell.CommandFileRunning != 1;
    if (interactive && BrowseVectorFile(window) != 0) return -1;
    int result = 0;
    {
        const ui::WindowDc dc(window);
        result = OpenVectorFile(dc.get());
    }
    if (interactive) {
        VectorFile.VectorFileName = keptName;
        VectorFile.VectorFileTitle = keptTitle;
        VectorFile.VectorTypeTag = keptTag;
        VectorFile.VectorSaveType = keptSaveType;
        RasterDocumentNames.VectorFileTitle = keptTitle;
    }
    if (result != 0) return -1;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    ShowStatusMessage("Vector files merged");
    return 0;
}

int SaveVectorDocumentCommand(WindowHandle window) {
    if (Shell.VectorOpen != 1) {
        (void)VectorNotOpen();
        ReleaseButton(5);
        return -1;
    }
    LeavePickModes(window);
    WarnHpglSolids("Vector file contains one or more of:\n CircleSolids\n PolygonSolids\n PolyPolygons \n "
                   "which currently "
                   "will not be saved.");
    const int result = SaveDrawing(window);
    if (result == 0) ShowStatusMessage("Vector file saved");
    ReleaseButton(5);
    return result == 0 ? 0 : -1;
}

int SaveVectorAsDocumentCommand(WindowHandle window) {
    if (Shell.VectorOpen != 1) return VectorNotOpen();
    LeavePickModes(window);
    WarnHpglSolids("Vector file contains one or more of:\n CircleSolids\n PolygonSolids\n PolyPolygons\n "
                   "which currently "
                   "will not be saved");
    FileCommands.VectorSaveAsPending = 0;
    FileDialogs.VectorFileDialogTitle = "Save As Vector File";
    // A command file has set the name and the save type already.
    if (Shell.CommandFileRunning != 1 && BrowseSaveVectorFile(window) != 0) return -1;
    FileCommands.PdfIncludeRaster = 0;
    FileCommands.PdfIncludeVectors = 1;
    const int type = VectorFile.VectorSaveType;
    const bool scaled = type == kVectorSaveDxfPreR14 || type == kVectorSaveDxfR14 ||
                        type == kVectorSaveHpgl ||
                        type == kVectorSaveCnc; // the writers that take the export scale
    if (Shell.CommandFileRunning != 1 && scaled) {
        const int answer = ShowMessage("Do you wish to Set Scaling Options", "Save Vectors - Scale Prompt",
                                       ui::MB_YESNO | ui::MB_ICONQUESTION);
        if (answer == ui::IDYES && HasCommandHandler(ExportScaleOptionsCommand)) {
            FileCommands.VectorSaveAsPending = 1;
            (void)Send(window, ExportScaleOptionsCommand);
            // A tie-point or distance pick finishes the save when it completes.
            if (FileCommands.TiePointPickMode == 1 || FileCommands.MeasureMode == 1) return 0;
        }
    }
    return SaveVectorToChosenNameCommand(window);
}

int SaveVectorToChosenNameCommand(WindowHandle window) {
    LeavePickModes(window);
    FileCommands.VectorSaveAsPending = 0;
    if (SaveDrawing(window) != 0) return -1;
    UpdateWindowTitle();
    ShowStatusMessage("Vector file saved");
    return 0;
}

namespace {

// The save dialog offers "<raster>.pdf" when the drawing carries the raster's own name (its stem
// with another extension), as a drawing made from the scan does.
bool DrawingNamedAfterRaster() {
    const std::string& raster = RasterDocumentNames.RasterFileTitle;
    const std::string& vector = VectorFile.VectorFileTitle;
    const size_t rasterDot = raster.rfind('.'), vectorDot = vector.rfind('.');
    if (raster.empty() || rasterDot == std::string::npos || vectorDot == std::string::npos) return false;
    const std::string rasterStem = raster.substr(0, rasterDot), vectorStem = vector.substr(0, vectorDot);
    return rasterStem.size() == vectorStem.size() && rasterStem.find(vectorStem) != std::string::npos;
}

} // namespace

int PdfSaveAsCommandHandler(WindowHandle window) {
    LeavePickModes(window);
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) {
        ShowMessage("No File currently opened", "PDF file error");
        return -1;
    }
    // A raster without a drawing over it is a raster page: the raster Save As writes it.
    if (Shell.VectorOpen != 1 || (Shell.RasterOpen == 1 && CountVectorEntities(platform::gdi::DcHandle{}, 0) == 0)) {
        RasterDocumentNames.RasterSaveType = kRasterSavePdf;
        return Send(window, SaveRasterAsCommand);
    }
    FileCommands.VectorSaveAsPending = 0;
    FileDialogs.RasterPdfSave = DrawingNamedAfterRaster() ? 1 : 0;
    VectorFile.VectorSaveType = kVectorSavePdf;
    FileCommands.PdfIncludeRaster = 1;
    FileCommands.PdfIncludeVectors = 1;
    FileDialogs.VectorFileDialogTitle = "Save As PDF Page";
    int result = 0;
    if (Shell.CommandFileRunning != 1) {
        // The dialog opens on the PDF filter; the DXF/DWG choice of the vector Save As stays.
        const int keptIndex = FileDialogs.ExportFormatIndex;
        FileDialogs.ExportFormatIndex = kVectorSavePdf;
        result = BrowseSaveVectorFile(window);
        FileDialogs.ExportFormatIndex = keptIndex;
    }
    if (result == 0) {
        result = SaveDrawing(window);
        if (result == 0) {
            UpdateWindowTitle();
            ShowStatusMessage("PDF file saved");
        }
    }
    FileDialogs.RasterPdfSave = 0;
    return result == 0 ? 0 : -1;
}

int CloseVectorDocumentCommand(WindowHandle window) {
    return CloseVectorDocument(window) == 0 ? 0 : -1;
}

void RegisterFileVectorCommands() {
    SetDxfRasterLinkLoader(OpenDxfLinkedRaster);
    // A drawing saved as PDF goes through the PDF writer: it is there from the start.
    pdf::InstallPdfWriters();
    RegisterCommandHandler(NewVectorCommand, NewVectorCommandHandler);
    RegisterCommandHandler(LoadVectorCommand, LoadVectorDocumentCommand);
    RegisterCommandHandler(MergeVectorCommand, MergeVectorCommandHandler);
    RegisterCommandHandler(SaveVectorCommand, SaveVectorDocumentCommand);
    RegisterCommandHandler(SaveVectorAsCommand, SaveVectorAsDocumentCommand);
    RegisterCommandHandler(FinishVectorSaveCommand, SaveVectorToChosenNameCommand);
    RegisterCommandHandler(CloseVectorCommand, CloseVectorDocumentCommand);
    RegisterCommandHandler(PdfSaveAsCommand, PdfSaveAsCommandHandler);
    for (const auto& [id, minutes] :
         {std::pair{VectorAutoSaveOffCommand, 0}, std::pair{VectorAutoSave10Command, 10},
          std::pair{VectorAutoSave20Command, 20}, std::pair{VectorAutoSave30Command, 30}}) {
        RegisterCommandHandler(id, [id = id, minutes = minutes](WindowHandle window) {
            SetAutoSave(window, minutes, id);
            return 0;
        });
    }
    RegisterCommandHandler(ExportScaleOptionsCommand, ExportScaleOptionsCommandHandler);
    RegisterCommandHandler(DxfDwgExportOptionsCommand,
                           [](WindowHandle) { return ExportOptionsDialog(ShowDxfDwgExportDialog); });
    RegisterCommandHandler(CncExportOptionsCommand,
                           [](WindowHandle) { return ExportOptionsDialog(ShowCncExportDialog); });
    for (int choice = 1; choice <= 5; ++choice) {
        RegisterCommandHandler(HpglResolution1016Command - 1 + choice, [choice](WindowHandle window) {
            SelectHpglResolution(ui::IsWindow(window) ? ui::GetMenu(window) : ui::MenuHandle{}, choice);
            HpglImport.HpglScale = MenuValues.HpglImportScale; // what the reader reads with
            return 0;
        });
    }
    RegisterCommandHandler(HpglMirrorVerticallyCommand, [](WindowHandle w) {
        const int result = Toggle(w, FileCommands.HpglMirrorVertical, HpglMirrorVerticallyCommand);
        HpglImport.HpglMirrorVertical = FileCommands.HpglMirrorVertical;
        return result;
    });
    RegisterCommandHandler(HpglMirrorHorizontallyCommand, [](WindowHandle w) {
        const int result = Toggle(w, FileCommands.HpglMirrorHorizontal, HpglMirrorHorizontallyCommand);
        HpglImport.HpglMirrorHorizontal = FileCommands.HpglMirrorHorizontal;
        return result;
    });
    RegisterCommandHandler(SvgAttachRasterCommand, [](WindowHandle w) {
        const int result = Toggle(w, FileCommands.SvgAttachRaster, SvgAttachRasterCommand);
        SvgExportSettings.SvgAttachRaster = FileCommands.SvgAttachRaster;
        return result;
    });
    RegisterCommandHandler(SvgIncludeLineWidthsCommand, [](WindowHandle w) {
        const int result = Toggle(w, FileCommands.SvgIncludeLineWidths, SvgIncludeLineWidthsCommand);
        SvgExportSettings.SvgIncludeLineWidths = FileCommands.SvgIncludeLineWidths;
        return result;
    });
}

void RegisterFileCommands() {
    RegisterFileRasterCommands();
    RegisterFileVectorCommands();
    RegisterRasterizeCommand();
}
