// OCR Run > Vector and its undo: text drawn as vectors is painted at a recognisable size into a
// blank raster, recognised there like a scan, and the vectors the new strings cover are removed in
// vector undo steps that UnDo OCR > Vector takes back.
#include "shell/commands/ocr_commands.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "platform/system/paths.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/text_areas.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "vector_edit/drawing_transforms.h"
#include "vector_edit/edit_undo.h"
#include "vector_edit/state.h"
#include "vectorize/driver/state.h"
#include "vectorize/templates/run_templates.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/mark_in_rect.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

// The raster on show while its vectors are recognised: parked in a file of the undo folder and
// opened again afterwards under its own names, with its unsaved state.
struct ParkedRaster {
    bool parked = false;
    std::string path;
    std::string name, title, tag;
    int saved = 1;
};

int SendVectorOcr(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

void RefreshVectorOcrView(WindowHandle window) {
    if (Interfaces().RefreshView) Interfaces().RefreshView(window);
    else if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
}

// The raster goes to the undo folder as a BMP, whatever its own format: a JPEG written again would
// come back with less than it had, and every depth the program opens is stored whole in a BMP.
bool ParkRaster(WindowHandle window, ParkedRaster* slot) {
    RasterDocumentNamesState& names = RasterDocumentNames;
    slot->name = names.RasterFileName;
    slot->title = names.RasterFileTitle;
    slot->tag = names.RasterTypeTag;
    slot->saved = Startup.RasterSaved;
    slot->path = platform::system::JoinPath(Shell.UndoDirectory, "~ocrvector.bmp");
    ShowStatusMessage("Saving current raster image");
    names.RasterFileName = slot->path;
    names.RasterTypeTag = "BMP";
    const bool written = SendVectorOcr(window, SaveRasterCommand) == 0;
    if (written) Startup.RasterSaved = 1;
    if (!written || CloseRasterDocument(window) != 0) {
        // The raster stays as it was, under its own names.
        names.RasterFileName = slot->name;
        names.RasterFileTitle = slot->title;
        names.RasterTypeTag = slot->tag;
        Startup.RasterSaved = slot->saved;
        std::error_code ignored;
        std::filesystem::remove(slot->path, ignored);
        return false;
    }
    slot->parked = true;
    return true;
}

void ReloadParkedRaster(WindowHandle window, ParkedRaster& slot) {
    if (!slot.parked) return;
    RasterDocumentNamesState& names = RasterDocumentNames;
    ShowStatusMessage("Loading original raster image");
    names.RasterFileName = slot.path;
    names.RasterFileTitle = slot.title;
    names.RasterTypeTag = "BMP";
    // No questions, and no colour warning the user has already seen for this raster.
    int& quiet = Shell.CommandFileRunning;
    int& colourWarningOff = ApplicationDefaults.ColourWarningOff;
    const int keptQuiet = quiet, keptWarning = colourWarningOff;
    quiet = 1;
    colourWarningOff = 1;
    int opened = 0;
    {
        const ui::WindowDc dc(window);
        opened = OpenRasterDocument(window, dc.get());
    }
    quiet = keptQuiet;
    colourWarningOff = keptWarning;
    if (opened == 0) {
        // Save and Close go on to the user's own file, and changes not yet saved are still asked about.
        names.RasterFileName = slot.name;
        names.RasterTypeTag = slot.tag;
        Startup.RasterSaved = slot.saved;
        RememberOpenRasterNames();
        UpdateWindowTitle();
        std::error_code ignored;
        std::filesystem::remove(slot.path, ignored);
    } else {
        // The copy is all there is of the raster now: it stays where the message says.
        ShowMessage2(slot.path, "The raster image could not be opened again; it is kept in this file.",
                     "Raster File Error");
    }
    slot.parked = false;
}

// Scales the drawing's records, and the strings from firstText (-1 none), by factor about the origin
// onto a canvas scaled the same way.
int ScaleDrawingForOcr(double factor, int firstText) {
    double& uniform = VectorEdit.UniformScaleFactor;
    const double kept = uniform;
    uniform = factor;
    const int result = ScaleVectors(1, 0.0, 0.0, 0, firstText, kMarkPlain, 0, 0);
    uniform = kept;
    return result;
}

// The characters labelled in the enlarged drawing come back to the drawing's own size, so the
// character display and the picks find them where their vectors were.
void ShrinkNewCharacters(int32_t first, double scale) {
    const int32_t last = std::min(TextStrings.RasterObjectLast, kRasterObjectLastMax);
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
        ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
        b.left = int32_t(std::floor(b.left / scale));
        b.top = int32_t(std::floor(b.top / scale));
        b.right = int32_t(std::ceil(b.right / scale));
        b.bottom = int32_t(std::ceil(b.bottom / scale));
        ObjectSeedRecord& s = Ocr.ObjectSeed[size_t(i)];
        s.x = int32_t(std::floor(s.x / scale));
        s.y = int32_t(std::floor(s.y / scale));
        CharacterRecord& c = Ocr.Characters[size_t(i)];
        c.Height /= scale;
        c.BaseLine = int32_t(std::lround(c.BaseLine / scale));
        c.SpaceWidth = int32_t(std::lround(c.SpaceWidth / scale));
    }
}

// Removes the vectors each new string covers, one vector undo step per string that covered any;
// the number of steps.
int RemoveRecognisedVectors(WindowHandle window, int32_t firstString, double scale) {
    ShowStatusMessage("Removing OCR'd vectors");
    if (VectorViewOptions.ShowBezierControls == 1) (void)SendVectorOcr(window, ViewBezierControlsCommand);
    const VectorAreaToolsState keptTools = VectorAreaTools;
    const DrawColourFilterState keptFilter = DrawColourFilter;
    const int keptDisplay = AreaMark.OcrDisplayMode;
    const int keptRepaint = AreaMark.RepaintAfterMark;
    const int keptPolygon = AreaMark.SelectByPolygon;
    VectorAreaTools = {};
    VectorAreaTools.Erase = 1;
    DrawColourFilter.DrawColorIndex = -1;
    AreaMark.OcrDisplayMode = -1; // the new strings themselves stay
    AreaMark.RepaintAfterMark = 0;
    AreaMark.SelectByPolygon = 0;
    int steps = 0;
    {
        const ui::WindowDc dc(window);
        SetViewMapping(dc.get());
        const double widen = scale / 2.0;
        const int32_t last = std::min(TextStrings.TextStringLast, kTextStringLastMax);
        for (int32_t i = std::max(firstString, 0); i <= last; ++i) {
            if (TextStrings.TextStringTable[size_t(i)].Length < 1) continue;
            // The step before is filed first; one that cannot be filed ends the removal here, so
            // every removal made can still be undone.
            if (AnyPendingVectorEdits() && !FilePendingVectorEdits(window)) break;
            const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(i)];
            MarkVectorsInRect(window, dc.get(), b.left - widen, b.top - widen, b.right + widen, b.bottom + widen);
            if (AnyPendingVectorEdits()) ++steps;
        }
    }
    VectorAreaTools = keptTools;
    DrawColourFilter = keptFilter;
    AreaMark.OcrDisplayMode = keptDisplay;
    AreaMark.RepaintAfterMark = keptRepaint;
    AreaMark.SelectByPolygon = keptPolygon;
    if (steps > 0) EnableVectorUndoCommands();
    return steps;
}

int OcrOfVectorText(WindowHandle window) {
    if (Shell.VectorOpen != 1) return 0;
    if (Shell.RasterOpen == 1 && Colour.DrawColorIndex != -1 && CurrentDrawColourValue() == PixelAccess.PaperColor) {
        (void)ShowMessage("Morvanta does not OCR or Vectorize White color", "Color Selection");
        return 0;
    }
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    double& scale = Ocr.OcrSizeScale;
    if (scale == 1.0 && d.OcrMaxCharSize > 0 && d.OcrMaxCharSize < 48) scale = 48.0 / d.OcrMaxCharSize;
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    if (ViewMappingState.PendingZoomWindow == 1) {
        const ui::WindowDc dc(window);
        UpdateViewRect(dc.get());
    }
    ParkedRaster parked;
    if (Shell.RasterOpen == 1 && !ParkRaster(window, &parked)) return -1;

    ShowStatusMessage("Scaling vectors");
    const platform::gdi::Rect keptView = PixelAccess.ViewRect;
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    const int32_t keptWidth = header.biWidth, keptHeight = header.biHeight;
    const bool scaled = scale != 1.0;
    if (scaled && ScaleDrawingForOcr(scale, -1) != 0) {
        ReloadParkedRaster(window, parked);
        PixelAccess.ViewRect = keptView;
        return -1;
    }
    // Gives the drawing, its canvas and the view back as they were.
    const auto unscale = [&](int firstText) {
        ShowStatusMessage("Scaling vectors");
        if (scaled) (void)ScaleDrawingForOcr(1.0 / scale, firstText);
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = keptWidth;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = keptHeight;
    };

    const int32_t firstString = TextStrings.TextStringLast + 1;
    const int32_t firstCharacter = TextStrings.RasterObjectLast + 1;
    NewRasterRequest.BitsPerPixel = 1;
    NewRasterRequest.Width = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    NewRasterRequest.Height = int32_t(RasterHeight());
    NewRasterRequest.Dpi = 300;
    NewRasterRequest.PaletteKind = PaletteKindAutoCad;
    RasterDocumentNames.RasterTypeTag = "NEW";
    int opened = -1;
    if (NewRasterRequest.Width > 0 && NewRasterRequest.Height > 0) {
        const ui::WindowDc dc(window);
        opened = OpenRasterDocument(window, dc.get());
    }
    if (opened != 0) {
        unscale(-1);
        ReloadParkedRaster(window, parked);
        PixelAccess.ViewRect = keptView;
        RefreshVectorOcrView(window);
        return -1;
    }

    // The view's part of the enlarged drawing is painted into the blank raster and recognised.
    platform::gdi::Rect& view = PixelAccess.ViewRect;
    const platform::gdi::Rect whole = WholeRasterRect();
    view.left = std::clamp(int32_t(std::floor(keptView.left * scale)), whole.left, whole.right);
    view.top = std::clamp(int32_t(std::floor(keptView.top * scale)), whole.top, whole.bottom);
    view.right = std::clamp(int32_t(std::ceil(keptView.right * scale)), view.left, whole.right);
    view.bottom = std::clamp(int32_t(std::ceil(keptView.bottom * scale)), view.top, whole.bottom);
    (void)SendVectorOcr(window, RasterizeVectorsCommand);

    const int keptMax = d.OcrMaxCharSize, keptWorking1 = d.OcrWorkingMaxCharSize1,
              keptWorking2 = d.OcrWorkingMaxCharSize2;
    d.OcrMaxCharSize = d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 =
        int(std::min(RoundHalfAway(keptMax * scale), 1.0e6));
    ShowStatusMessage("Performing OCR");
    if (VectorizationType.PicturePhoto == 1) (void)SendVectorOcr(window, ArchitecturalTypeCommand);
    const int keptLineWidth = VectorizationSettings.LineWidth;
    VectorizationSettings.LineWidth = 30;
    RunDriver.VectorOcrActive = 1;
    (void)SendVectorOcr(window, OcrRunCommand);
    VectorizationSettings.LineWidth = keptLineWidth;
    RunDriver.VectorOcrActive = 0;
    d.OcrMaxCharSize = keptMax;
    d.OcrWorkingMaxCharSize1 = keptWorking1;
    d.OcrWorkingMaxCharSize2 = keptWorking2;
    FitTextBoxesToInk(WorkingRaster.RasterBits, firstString);

    // The blank raster goes without a question before the drawing shrinks onto the old canvas.
    Startup.RasterSaved = 1;
    (void)CloseRasterDocument(window);
    const bool found = TextStrings.TextStringLast >= firstString || TextStrings.RasterObjectLast >= firstCharacter;
    unscale(found ? firstString : -1);
    ShrinkNewCharacters(firstCharacter, scale);
    view = keptView;

    int steps = 0;
    if (TextStrings.TextStringLast >= firstString) steps = RemoveRecognisedVectors(window, firstString, scale);
    if (found) {
        Ocr.VectorOcrFirstString = firstString;
        Ocr.VectorOcrFirstCharacter = firstCharacter;
        Ocr.VectorOcrUndoSteps = steps;
        SetMenuEnabled(window, UndoOcrVectorCommand, true);
    }
    ReloadParkedRaster(window, parked);
    view = keptView;
    RefreshVectorOcrView(window);
    ShowStatusMessage("Completed");
    return 0;
}

int UndoOcrOfVectorText(WindowHandle window) {
    OcrState& o = Ocr;
    if (o.VectorOcrFirstString < 0) return 0;
    if (ToolModes.VectorEditMode == 1) {
        if (ToolModes.QueryMode == 1) (void)SendVectorOcr(window, QueryVectorTypeCommand);
        if (ToolModes.SelectMode == 1) (void)SendVectorOcr(window, SelectButtonCommand);
    }
    // The newest step is still in memory; each older one comes back from its undo file first.
    const int steps = std::min<int>(o.VectorOcrUndoSteps, UndoLevels());
    for (int n = 0; n < steps; ++n) {
        if (n > 0 && RestoreVectorUndo(window) != 0) break;
        PendingUndoStore.PendingEditsValid = 1;
        (void)UndoPendingVectorEdits();
    }
    TextStrings.RasterObjectLast = std::max(o.VectorOcrFirstCharacter - 1, -1);
    TextStrings.TextStringLast =
        std::max(TextStrings.TextStringLast - UndoLevels(), std::max(o.VectorOcrFirstString - 1, -1));
    o.VectorOcrFirstString = o.VectorOcrFirstCharacter = -1;
    o.VectorOcrUndoSteps = 0;
    RefreshVectorOcrView(window);
    SetMenuEnabled(window, UndoOcrVectorCommand, false);
    return 0;
}

} // namespace

void RegisterVectorOcrCommands() {
    RegisterCommandHandler(OcrRunVectorCommand, OcrOfVectorText);
    RegisterCommandHandler(UndoOcrVectorCommand, UndoOcrOfVectorText);
}
