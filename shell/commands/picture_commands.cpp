#include "shell/commands/picture_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_reduction.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/automation/state.h"
#include "vector_edit/type_passes.h"
#include "shell/commands/raster_edit_commands.h"
#include "vector_formats/state.h"
#include "vectorize/driver/state.h"
#include "vectorize/picture/picture_raster.h"
#include "vectorize/templates/run_templates.h"
#include "vectorize/tracking/state.h"
#include "view/painter/state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

PictureDisplayState PictureDisplay;

namespace {

namespace ui = platform::ui;
using ui::WindowHandle;
using picture::PictureSettings;

// The raster as it was before the Picture/Photo road touched it: Cancel puts it back byte for byte.
struct RasterSnapshot {
    std::vector<uint8_t> pixels;
    std::vector<platform::gdi::RgbQuad> table;
    uint32_t clrUsed = 0, clrImportant = 0;
    int bits = 0;
    int colourTable24 = 0;
    bool valid = false;

    static size_t Bytes() {
        return size_t(std::max(WorkingRaster.RasterStride, 0)) * size_t(std::max<int64_t>(RasterHeight(), 0));
    }
    bool Take() {
        valid = false;
        try {
            pixels.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + Bytes());
            table = WorkingRaster.BitMapInfo.bmiColors;
        } catch (const std::bad_alloc&) {
            pixels = {};
            table = {};
            return false;
        }
        clrUsed = WorkingRaster.BitMapInfo.bmiHeader.biClrUsed;
        clrImportant = WorkingRaster.BitMapInfo.bmiHeader.biClrImportant;
        bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        colourTable24 = WorkingRaster.ColorTable24;
        valid = true;
        return true;
    }
    // Only over a raster of the depth and size it was taken from.
    bool Put() const {
        if (!valid || WorkingRaster.RasterBits == nullptr || WorkingRaster.BitMapInfo.bmiHeader.biBitCount != bits ||
            pixels.size() != Bytes())
            return false;
        std::memcpy(WorkingRaster.RasterBits, pixels.data(), pixels.size());
        auto& info = WorkingRaster.BitMapInfo;
        if (info.bmiColors != table) {
            info.bmiColors = table;
            if (WorkingRaster.RasterDC && !table.empty())
                (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(table.size()), table.data());
        }
        info.bmiHeader.biClrUsed = clrUsed;
        info.bmiHeader.biClrImportant = clrImportant;
        WorkingRaster.ColorTable24 = colourTable24;
        return true;
    }
};

// Cuts the vector work file back to count records; false (after the message) when it cannot be.
bool CutWorkFile(int32_t count) {
    if (!VectorStore.WorkFile) return false;
    if (CutVectorWorkFile(std::clamp(count, 0, VectorStore.VectorRecordCount)) != 0) {
        (void)ShowMessage2(VectorWorkFilePath(), "Vectors Work File Error", "Vector File Error");
        return false;
    }
    return true;
}

int ImageBits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

// The run itself, with its message shown when it failed with one.
int RunOnRaster(double deviation, bool firstRun) {
    picture::WorkingRasterRunOptions o;
    o.deviationFactor = deviation;
    o.firstRun = firstRun;
    if (VectorizeBuffers.ColourSelectOn == 1) {
        o.colourSelect = true;
        o.colourLayers.assign(RunDriver.ColourLayerTable.begin(), RunDriver.ColourLayerTable.end());
    }
    ShowStatusMessage("Vectorizing ..");
    ShowProgressStep(0);
    const picture::WorkingRasterRun r = picture::VectorizeWorkingRaster(o);
    ShowProgressStep(2);
    ShowProgressStep(0);
    ShowStatusMessage("");
    if (r.run.result < 0 && !r.run.message.empty()) (void)ShowMessage(r.run.message, r.run.caption);
    return r.run.result;
}

int OutputOfButton(int id) {
    switch (id) {
    case PicturePolygonSolidId: return 0;
    case PicturePolygonId: return 1;
    case PicturePolyBezierId: return 3;
    case PicturePolyBezierSolidId: return 4;
    case PictureBezierId: return 2;
    case PicturePolylineId: return 5;
    default: return -1;
    }
}

int ButtonOfOutput(int type) {
    constexpr int buttons[6] = {PicturePolygonSolidId, PicturePolygonId, PictureBezierId,
                                PicturePolyBezierId,   PicturePolyBezierSolidId, PicturePolylineId};
    return buttons[std::clamp(type, 0, 5)];
}

constexpr int TypeButtons[6] = {PicturePolygonSolidId, PicturePolygonId, PicturePolyBezierSolidId,
                                PicturePolyBezierId,   PictureBezierId,  PicturePolylineId};

// The vector display options that would clutter the preview: off while the dialog is open, back
// as they were when it closes, whichever way it closes.
struct DisplayOptions {
    int grabLines = 0, grabPolylines = 0, bezierControls = 0, lineWidths = 0;

    static DisplayOptions Current() {
        return {ApplicationDefaults.ShowGrabLines, ApplicationDefaults.ShowGrabPolylines,
                int(VectorViewOptions.ShowBezierControls), VectorPaint.ShowLineWidths};
    }
    void Apply() const {
        ApplicationDefaults.ShowGrabLines = grabLines;
        ApplicationDefaults.ShowGrabPolylines = grabPolylines;
        VectorViewOptions.ShowBezierControls = bezierControls;
        VectorPaint.ShowLineWidths = lineWidths;
    }
};

struct PictureDialog {
    WindowHandle dialog{};
    platform::gdi::Rect savedView{};
    int firstRun = 1;
    int resultsValid = 0;
    int previousType = 0;
    int32_t runStartVectorCount = 0;
    int32_t runStartCharacter = 0;
    int32_t runStartText = 0;
    bool ended = false;
    DisplayOptions savedDisplay;
    bool displaySaved = false;
    // The templates clear the raster for the runs; the pixels before them come back on OK and Cancel.
    bool templatesApplied = false;
    std::vector<uint8_t> pictureRasterCopy;
    std::vector<uint8_t> editCopy;
};

// The drawing holds POLYGON-TEMPLATE entities: the raster is cleared by them for the dialog's runs,
// with its pixels kept twice (OK and Cancel each put back their own copy). False after the message
// when the copies cannot be made.
bool ApplyPictureTemplates(PictureDialog& d, platform::gdi::DcHandle dc) {
    (void)CountVectorEntities(dc, 0);
    if (VectorStatistics.PolygonTemplate <= 0) return true;
    (void)DispatchCommand(Shell.MainWindowHandle, ClearBuffersCommand);
    ShowStatusMessage("Allocating Image Memory ..");
    const size_t bytes = size_t(std::max(WorkingRaster.RasterStride, 0)) * size_t(std::max<int64_t>(RasterHeight(), 0));
    try {
        d.pictureRasterCopy.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes);
        d.editCopy = d.pictureRasterCopy;
    } catch (const std::bad_alloc&) {
        d.pictureRasterCopy = {};
        d.editCopy = {};
        (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory", "Raster File Error");
        return false;
    }
    // The template fill reads the pixels before it from the edit copy; nothing else may keep the
    // pointer once it is done.
    VectorizeBuffers.lpEditDib = d.editCopy.data();
    VectorizeBuffers.EditBufferStride = WorkingRaster.RasterStride;
    (void)ApplyTemplates(dc, RunDriver.TemplatesState);
    VectorizeBuffers.lpEditDib = nullptr;
    VectorizeBuffers.EditBufferStride = 0;
    SeekVectorWorkFileEnd();
    d.templatesApplied = true;
    return true;
}

// Puts the pixels from before the templates back (OK: the copy taken for OK; Cancel: the edit copy).
void PutBackTemplatePixels(PictureDialog& d, bool accepted) {
    if (!d.templatesApplied) return;
    const std::vector<uint8_t>& copy = accepted ? d.pictureRasterCopy : d.editCopy;
    const size_t bytes = size_t(std::max(WorkingRaster.RasterStride, 0)) * size_t(std::max<int64_t>(RasterHeight(), 0));
    if (WorkingRaster.RasterBits != nullptr && copy.size() == bytes)
        std::memcpy(WorkingRaster.RasterBits, copy.data(), bytes);
    d.templatesApplied = false;
    d.pictureRasterCopy = {};
    d.editCopy = {};
}

void RestoreDisplay(PictureDialog& d) {
    if (!d.displaySaved) return;
    d.savedDisplay.Apply();
    d.displaySaved = false;
}

void RefreshPreview(WindowHandle dialog) {
    (void)HandlePreviewMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 0, 0,
                               PictureDisplay.PreviewShowRaster, 0);
}

void ForgetDialogRecords(PictureDialog& d) {
    (void)CutWorkFile(d.runStartVectorCount);
    TextStrings.RasterObjectLast = d.runStartCharacter - 1;
    TextStrings.TextStringLast = d.runStartText - 1;
}

void CancelDialog(PictureDialog& d);

// One preview run at the slider's position: the records of the run before are replaced.
void Rerun(PictureDialog& d, int position) {
    const WaitCursorScope wait;
    auto& s = PictureSettings;
    s.PictureDefinitionIndex = std::clamp(position, 0, 25);
    s.PictureTolerance = picture::ToleranceOfPosition(position);
    ForgetDialogRecords(d);
    {
        const ui::WindowDc dc(Shell.MainWindowHandle);
        const int bits = ImageBits();
        const int colours = std::min(bits >= 24 ? 256 : 1 << bits, 254);
        if (bits >= 4) (void)ReduceColours(dc.get(), colours, 1, 1, WorkingRaster.RasterBits);
    }
    // The slider's position is the deviation the run starts from; the setting itself stays.
    const int result = RunOnRaster(double(s.PictureDefinitionIndex), d.firstRun == 1);
    PixelAccess.ViewRect = d.savedView;
    if (result < 0) {
        CancelDialog(d);
        return;
    }
    d.firstRun = 0;
    d.resultsValid = 1;
    d.previousType = s.PictureVectorsType;
    RefreshPreview(d.dialog);
}

void InitDialog(PictureDialog& d) {
    const WindowHandle dialog = d.dialog;
    auto& s = PictureSettings;
    s.PictureDefinitionIndex = std::clamp(s.PictureDefinitionIndex, 0, 25);
    s.PictureVectorsType = std::clamp(s.PictureVectorsType, 0, 5);
    (void)ui::SetControlRange(dialog, PictureDefinitionSliderId, 0, 25);
    (void)ui::SetControlPos(dialog, PictureDefinitionSliderId, s.PictureDefinitionIndex);
    (void)ui::SetDlgItemText(dialog, PictureDefinitionValueId, FormatMessage("(%d)", s.PictureDefinitionIndex));
    s.PictureTolerance = picture::ToleranceOfPosition(s.PictureDefinitionIndex);
    (void)ui::CheckRadioButton(dialog, PictureBiasCurvesId, PictureBiasAngularId,
                               s.PictureBias == 1 ? PictureBiasAngularId : PictureBiasCurvesId);
    for (const int id : TypeButtons) (void)ui::CheckDlgButton(dialog, id, ui::BST_UNCHECKED);
    (void)ui::CheckDlgButton(dialog, ButtonOfOutput(s.PictureVectorsType), ui::BST_CHECKED);
    (void)ui::CheckDlgButton(dialog, PictureBiasOrthogonalId, s.BiasOrthogonal ? 1 : 0);
    (void)ui::CheckDlgButton(dialog, PictureIdentifyCirclesId, s.PictureIdentifyCircles ? 1 : 0);
    (void)ui::CheckDlgButton(dialog, PictureShowRasterId, PictureDisplay.PreviewShowRaster ? 1 : 0);
    PictureDisplay.ViewPolygonOutlines = 1;
    VectorPaint.VectorsHighlightedOn = 1; // the preview paints polygon outlines while the box is ticked
    (void)ui::CheckDlgButton(dialog, PictureHighlightPolygonsId, 1);
    PictureDisplay.PreviewRasterFaded = 0;
    (void)ui::CheckDlgButton(dialog, PictureShowRasterFadedId, 0);
    d.savedDisplay = DisplayOptions::Current();
    d.displaySaved = true;
    DisplayOptions{}.Apply();
    d.runStartVectorCount = VectorStore.VectorRecordCount;
    RunDriver.RunStartVectorCount = RunDriver.OcrStartVectorCount = d.runStartVectorCount;
    d.runStartCharacter = TextStrings.RasterObjectLast + 1;
    d.runStartText = TextStrings.TextStringLast + 1;
    RunDriver.RunStartCharacterIndex = d.runStartCharacter;
    RunDriver.RunStartTextStringIndex = d.runStartText;
    Shell.DialogCancelled = 0;
    d.resultsValid = 0;
    d.previousType = s.PictureVectorsType;
}

void EndWith(PictureDialog& d, int result) {
    if (d.ended) return;
    d.ended = true;
    PixelAccess.ViewRect = d.savedView;
    PutBackTemplatePixels(d, result == ui::IDOK);
    RestoreDisplay(d);
    (void)ui::EndDialog(d.dialog, result);
}

void CancelDialog(PictureDialog& d) {
    if (d.ended) return;
    ShowStatusMessage("");
    ForgetDialogRecords(d);
    (void)DispatchCommand(Shell.MainWindowHandle,
                          VectorStore.VectorRecordCount > 0 ? ViewVectorFileCommand : ViewRasterFileCommand);
    Shell.DialogCancelled = 1;
    EndWith(d, ui::IDCANCEL);
}

void AcceptDialog(PictureDialog& d) {
    (void)DeleteDegeneratePolygons();
    SetMenuEnabled(MainMenu(), UndoVectorizationCommand, true);
    SetMenuCheck(MainMenu(), ViewHighlightedCommand, PictureDisplay.ViewPolygonOutlines == 1);
    EndWith(d, ui::IDOK);
}

void ChooseType(PictureDialog& d, int id) {
    auto& s = PictureSettings;
    const int type = OutputOfButton(id);
    if (d.resultsValid == 1 && type == d.previousType) return;
    for (const int b : TypeButtons) (void)ui::CheckDlgButton(d.dialog, b, b == id ? 1 : 0);
    const int before = d.previousType;
    s.PictureVectorsType = type;
    d.previousType = type;
    // A switch between the filled and the plain variant of one kind only swaps the records' types.
    const bool sameKind = (std::min(before, type) == 0 && std::max(before, type) == 1) ||
                          (std::min(before, type) == 3 && std::max(before, type) == 4);
    if (d.resultsValid == 1 && sameKind) {
        (void)SwapVectorTypes(d.runStartVectorCount);
        RefreshPreview(d.dialog);
        return;
    }
    d.resultsValid = 0;
    Rerun(d, s.PictureDefinitionIndex);
}

intptr_t OnCommand(PictureDialog& d, int id) {
    const WindowHandle dialog = d.dialog;
    auto& s = PictureSettings;
    const auto checked = [&](int box) { return ui::IsDlgButtonChecked(dialog, box) == ui::BST_CHECKED ? 1 : 0; };
    switch (id) {
    case ui::IDOK:
        AcceptDialog(d);
        return 1;
    case ui::IDCANCEL:
        CancelDialog(d);
        return 1;
    case DialogHelpButtonId:
        ShowDialogHelp(dialog, PictureHelpContext);
        return 1;
    case PreviewRunCommand:
        RefreshPreview(dialog);
        return 1;
    case PictureHighlightPolygonsId:
        PictureDisplay.ViewPolygonOutlines = checked(id);
        VectorPaint.VectorsHighlightedOn = PictureDisplay.ViewPolygonOutlines;
        RefreshPreview(dialog);
        return 1;
    case PictureShowRasterId:
        PictureDisplay.PreviewShowRaster = checked(id);
        RefreshPreview(dialog);
        return 1;
    case PictureShowRasterFadedId:
        PictureDisplay.PreviewRasterFaded = checked(id);
        if (PictureDisplay.PreviewShowRaster == 1) RefreshPreview(dialog);
        return 1;
    case PictureIdentifyCirclesId:
    case PictureBiasOrthogonalId:
    case PictureBiasAngularId:
    case PictureBiasCurvesId:
        if (id == PictureIdentifyCirclesId) s.PictureIdentifyCircles = checked(id);
        if (id == PictureBiasOrthogonalId) s.BiasOrthogonal = checked(id);
        if (id == PictureBiasAngularId || id == PictureBiasCurvesId) {
            s.PictureBias = id == PictureBiasAngularId ? 1 : 2;
            (void)ui::CheckRadioButton(dialog, PictureBiasCurvesId, PictureBiasAngularId, id);
        }
        d.resultsValid = 0;
        Rerun(d, ui::GetControlPos(dialog, PictureDefinitionSliderId));
        return 1;
    default:
        if (OutputOfButton(id) >= 0) {
            ChooseType(d, id);
            return 1;
        }
        return 0;
    }
}

intptr_t PictureDialogProc(PictureDialog& d, WindowHandle dialog, unsigned message, ui::WPARAM wParam,
                           ui::LPARAM lParam) {
    d.dialog = dialog;
    auto& p = PreviewPane;
    if (message == ui::WM_INITDIALOG) {
        d.savedView = PixelAccess.ViewRect;
        p.SavedViewRect = PixelAccess.ViewRect;
        d.firstRun = 1;
    }
    const platform::gdi::Rect before = p.PreviewRect;
    (void)HandlePreviewMessage(dialog, message, wParam, lParam, 0, 1, PictureDisplay.PreviewShowRaster, 1);
    if (message != ui::WM_INITDIALOG && !(p.PreviewRect == before)) {
        RefreshPreview(dialog);
        return 1;
    }
    switch (message) {
    case ui::WM_INITDIALOG: {
        InitDialog(d);
        if (ToolModes.TemplateDrawOn == 1) (void)DispatchCommand(Shell.MainWindowHandle, TemplateDrawCommand);
        bool templatesReady = true;
        {
            const ui::WindowDc dc(Shell.MainWindowHandle);
            templatesReady = ApplyPictureTemplates(d, dc.get());
        }
        // The first run at once: the dialog opens on its result (without the copies it has none).
        if (templatesReady) Rerun(d, PictureSettings.PictureDefinitionIndex);
        return 1;
    }
    case ui::WM_HSCROLL: {
        if (ui::GetDlgItem(dialog, PictureDefinitionSliderId) != WindowHandle{uint32_t(lParam)}) return 0;
        const unsigned code = ui::LoWord(wParam);
        const int position = ui::GetControlPos(dialog, PictureDefinitionSliderId);
        (void)ui::SetDlgItemText(dialog, PictureDefinitionValueId, FormatMessage("(%d)", position));
        const bool runs = code == ui::TB_PAGEUP || code == ui::TB_PAGEDOWN || code == ui::TB_THUMBPOSITION;
        if (runs && !(position == PictureSettings.PictureDefinitionIndex && d.resultsValid == 1)) Rerun(d, position);
        return 1;
    }
    case ui::WM_COMMAND:
        return OnCommand(d, int(ui::LoWord(wParam)));
    default:
        return 0;
    }
}

inline constexpr const char* kSegmentQuestion = "Do you wish to Segment colors before Vectorizing";

// Picture/Photo needs indexed colours: 1 bit is widened to 4 bits; a plain 24-bit raster is
// segmented (Yes) or reduced to 252 colours (No, and the answer while a command file runs, which
// can open no dialog). False when the colours could not be prepared or the segmentation was
// cancelled.
bool PrepareColours(WindowHandle window, int bits) {
    if (bits == 1) {
        const ui::WindowDc dc(window);
        return ChangeColourDepth(dc.get(), 4) == 0 && ImageBits() == 4;
    }
    if (bits != 24 || WorkingRaster.ColorTable24 != 0) return true;
    const int answer = Shell.CommandFileRunning
                           ? ui::IDNO
                           : AskQuestion(kSegmentQuestion, picture::kSegmentCaption, ui::MB_YESNO | ui::MB_ICONQUESTION);
    if (answer == ui::IDYES) {
        Shell.DialogCancelled = 0;
        int result = 0;
        const bool handled = DispatchCommand(window, SegmentCommand, &result);
        if (!handled || result < 0 || Shell.DialogCancelled == 1) return false;
        // A segmentation that could not give the raster a colour table is reduced like No.
        if (ImageBits() != 24 || WorkingRaster.ColorTable24 == 1) return true;
    } else if (!SaveWholeRasterForUndo("Vectorization not possible.")) {
        return false;
    }
    const ui::WindowDc dc(window);
    return ReduceColours(dc.get(), 252, 1, 1, WorkingRaster.RasterBits) == 0;
}

// The view options the shell takes away for the dialog's time: the type colours and the
// highlighted (polygon outline) view.
struct RoadDisplay {
    int typeColours = 0;
    int highlighted = 0;
};

int RunPicturePhoto(WindowHandle window) {
    if (Shell.RasterOpen == 0 || WorkingRaster.RasterBits == nullptr) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    const int vectorOpen = Shell.VectorOpen;
    if (vectorOpen == 0 && ResetVectorWorkFile() != 0) return -1;
    RasterSnapshot untouched;
    if (!untouched.Take()) {
        (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory", "Raster File Error");
        return -1;
    }
    const int bits = ImageBits();
    const platform::gdi::Rect savedView = PixelAccess.ViewRect;
    const bool segmenting = bits == 24 && WorkingRaster.ColorTable24 == 0 && !Shell.CommandFileRunning;
    if (!PrepareColours(window, bits)) {
        if (ImageBits() != bits) {
            const ui::WindowDc dc(window);
            (void)ChangeColourDepth(dc.get(), bits);
        }
        (void)untouched.Put();
        // A cancelled segmentation ends the command as the user asked; anything else failed.
        return segmenting && Shell.DialogCancelled == 1 ? 0 : -1;
    }
    const RoadDisplay road{ApplicationDefaults.ShowTypeColours, VectorPaint.VectorsHighlightedOn};
    ApplicationDefaults.ShowTypeColours = 0;
    VectorPaint.VectorsHighlightedOn = 0;
    SetMenuCheck(MainMenu(), ViewHighlightedCommand, false);
    PictureDialog d;
    const intptr_t answer = ui::DialogBox("SEGMENTVECTORS", window,
                                          [&d](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
                                              return PictureDialogProc(d, dialog, message, w, l);
                                          });
    if (answer == ui::IDOK && !d.ended) AcceptDialog(d);
    if (answer != ui::IDOK && !d.ended) CancelDialog(d);
    // Whatever the dialog's end, its copies and the display options are given back.
    PutBackTemplatePixels(d, answer == ui::IDOK);
    RestoreDisplay(d);
    ApplicationDefaults.ShowTypeColours = road.typeColours;
    if (answer != ui::IDOK) {
        // Cancel leaves the view as it was; OK keeps the dialog's "Highlight Polygons".
        VectorPaint.VectorsHighlightedOn = road.highlighted;
        SetMenuCheck(MainMenu(), ViewHighlightedCommand, road.highlighted == 1);
    }
    if (ImageBits() != bits && bits == 1) {
        const ui::WindowDc dc(window);
        (void)ChangeColourDepth(dc.get(), 1);
    }
    PixelAccess.ViewRect = savedView;
    if (answer != ui::IDOK) {
        // Cancel leaves the raster as it was, pixels, colour table and all.
        if (ImageBits() != untouched.bits) {
            const ui::WindowDc dc(window);
            (void)ChangeColourDepth(dc.get(), untouched.bits);
        }
        (void)untouched.Put();
        Shell.DialogCancelled = 1;
        if (vectorOpen == 0) {
            (void)CutWorkFile(0);
        }
        // A command file's run keyword asked for a drawing and none was made: that is its failure,
        // not a success with nothing in it (a headless run has no one to press OK).
        if (Shell.CommandFileRunning == 1) {
            (void)ShowMessage("The Picture/Photo vectorization was cancelled: no drawing was made.\n"
                              "A command file runs it without the dialog through PICTUREPHOTO.",
                              "Morvanta Warning Message");
            return -1;
        }
        return 0;
    }
    if (vectorOpen == 0 && VectorStore.VectorRecordCount > 0) {
        SetVectorDocumentName("Untitled.dxf");
        VectorFile.VectorTypeTag = "DXF";
        Shell.VectorOpen = 1;
    }
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

} // namespace

int VectorizePictureFromScript(WindowHandle window, platform::gdi::DcHandle dc) {
    if (Shell.RasterOpen == 0 || WorkingRaster.RasterBits == nullptr) return -1;
    if (Shell.VectorOpen == 1) {
        if (!CutWorkFile(0)) return -1;
        TextStrings.RasterObjectLast = TextStrings.TextStringLast = -1;
        RunDriver.RunStartCharacterIndex = RunDriver.RunStartTextStringIndex = -1;
        RunDriver.RunStartVectorCount = RunDriver.OcrStartVectorCount = RunDriver.RunEndVectorCount = 0;
    } else {
        if (ResetVectorWorkFile() != 0) return -1;
        // A new drawing, named as every run's new drawing is, so saving names it after the raster.
        SetVectorDocumentName("Untitled.dxf");
        VectorFile.VectorTypeTag = "DXF";
        Shell.VectorOpen = 1;
    }
    const WaitCursorScope wait;
    const int bits = ImageBits();
    if (bits == 1 && ChangeColourDepth(dc, 4) != 0) return -1;
    if (bits == 24 && WorkingRaster.ColorTable24 == 0 &&
        ReduceColours(dc, 254, 1, 1, WorkingRaster.RasterBits) != 0)
        return -1;
    (void)window;
    auto& s = PictureSettings;
    s.PictureTolerance = picture::ToleranceOfPosition(s.PictureDefinitionIndex);
    s.PictureVectorsType = std::clamp(s.PictureVectorsType, 0, 5);
    // The first section starts from the settings' deviation; the setting itself is not changed.
    const int result = RunOnRaster(VectorizationSettings.DeviationFactor, true);
    return result < 0 ? -1 : 0;
}

void RegisterPictureCommands() {
    RegisterCommandHandler(PicturePhotoRunCommand, RunPicturePhoto);
}
