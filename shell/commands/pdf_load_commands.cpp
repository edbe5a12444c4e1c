// File > PDF > Load: the image of a PDF page as the working raster.
#include "shell/commands/pdf_load_commands.h"

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "pdf/pdf_export.h"
#include "platform/system/paths.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/automation/state.h"
#include "shell/dialogs/file_dialogs.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "view/display/state.h"

#include <tiff.h>

#include <algorithm>
#include <string>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

constexpr const char* kCaption = "PDF file error";

// What a raster load sets from its file, kept so that a refused page leaves it as it was.
struct LoadSettingsSnapshot {
    RasterFormatsState formats = RasterFormats;
    ExportScaleSettingsState scale = ExportScaleSettings;
    ColourState colour = Colour;
    int colorTable24 = WorkingRaster.ColorTable24;
    int dpi[3] = {WorkingRaster.RasterDpi[0], WorkingRaster.RasterDpi[1], WorkingRaster.RasterDpi[2]};

    void Restore() const {
        RasterFormats = formats;
        ExportScaleSettings = scale;
        Colour = colour;
        WorkingRaster.ColorTable24 = colorTable24;
        std::copy(dpi, dpi + 3, WorkingRaster.RasterDpi);
    }
};

// After a refused page the raster that stays keeps its own names and is shown again (the open
// cleared the view modes before the file was looked at).
void KeepFormerRaster() {
    if (Shell.RasterOpen != 1) return;
    if (!Documents.OpenRasterName.empty()) {
        RasterDocumentNames.RasterFileName = Documents.OpenRasterName;
        RasterDocumentNames.RasterFileTitle = Documents.OpenRasterTitle;
        RasterDocumentNames.RasterTypeTag = Documents.OpenRasterTag;
    }
    ViewModes.ShowRaster = Shell.VectorOpen == 1 ? 0 : 1;
    ViewModes.ShowBoth = Shell.VectorOpen == 1 ? 1 : 0;
    ViewModes.ShowVectors = 0;
}

// A command file or a batch says what it wants of the page; an interactive open takes the raster.
bool OnlyVectorsAsked() {
    const bool unattended = Shell.CommandFileRunning == 1 || Batch.BatchRunning == 1;
    return unattended && BatchOptions.PdfLoadRaster != 1 && BatchOptions.PdfLoadVectors == 1;
}

int LoadHandedOverPage(WindowHandle window) {
    Documents.PdfHandOver = 0;
    const std::string path = Documents.PdfHandOverName;
    if (OnlyVectorsAsked()) {
        ShowMessage2(path, "PDF vector import is not built yet; only a page's raster can be loaded", kCaption);
        KeepFormerRaster();
        return -1;
    }
    const LoadSettingsSnapshot before;
    ResetRasterLoadFields();
    int loaded = 0;
    {
        const ui::WindowDc dc(window);
        loaded = pdf::LoadPdfRasterFile(dc.get(), path, 0);
        if (loaded == 0) {
            const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
            RasterFormats.RasterColourCount = bits <= 8 ? 1 << bits : 256;
            if (bits < 24) NormaliseLoadedPalette(dc.get());
        }
    }
    if (loaded != 0) {
        // The reader has said why.
        before.Restore();
        KeepFormerRaster();
        return -1;
    }
    ColourTableSnapshot.Valid = 0;
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = Documents.PdfHandOverTitle;
    RasterDocumentNames.RasterTypeTag = Documents.PdfHandOverTag;
    return 0;
}

// PDF > Load from the menu: the file is chosen as a PDF and opened as any raster is.
int ChooseAndOpenPdf(WindowHandle window) {
    std::string path;
    if (Shell.CommandFileRunning == 1) {
        path = VectorFile.VectorFileName;
    } else {
        // The dialog writes the drawing's names; the drawing on show keeps its own.
        const std::string keptName = VectorFile.VectorFileName, keptTitle = VectorFile.VectorFileTitle,
                          keptTag = VectorFile.VectorTypeTag, keptMirror = RasterDocumentNames.VectorFileTitle,
                          keptDialogTitle = FileDialogs.VectorFileDialogTitle;
        const int keptKind = FileDialogs.ExportFileKind;
        FileDialogs.ExportFileKind = 4;
        FileDialogs.VectorFileDialogTitle = "Open PDF File";
        const int chosen = BrowseVectorFile(window);
        path = VectorFile.VectorFileName;
        VectorFile.VectorFileName = keptName;
        VectorFile.VectorFileTitle = keptTitle;
        VectorFile.VectorTypeTag = keptTag;
        RasterDocumentNames.VectorFileTitle = keptMirror;
        FileDialogs.VectorFileDialogTitle = keptDialogTitle;
        FileDialogs.ExportFileKind = keptKind;
        if (chosen != 0) return -1;
    }
    if (RasterTypeTagOf(path) != "PDF") {
        ShowMessage2(path, "is not a PDF file", kCaption);
        return -1;
    }
    const std::string keptName = RasterDocumentNames.RasterFileName, keptTitle = RasterDocumentNames.RasterFileTitle,
                      keptTag = RasterDocumentNames.RasterTypeTag;
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = platform::system::FileNamePart(path);
    RasterDocumentNames.RasterTypeTag = "PDF";
    const ui::WindowDc dc(window);
    const int result = OpenRasterDocument(window, dc.get());
    if (result != DocumentOk && Shell.RasterOpen == 1 && RasterDocumentNames.RasterFileName == path) {
        // A cancelled close question keeps the raster and its names.
        RasterDocumentNames.RasterFileName = keptName;
        RasterDocumentNames.RasterFileTitle = keptTitle;
        RasterDocumentNames.RasterTypeTag = keptTag;
    }
    return result == DocumentOk ? 0 : -1;
}

} // namespace

int PdfLoadCommandHandler(WindowHandle window) {
    if (Documents.PdfHandOver == 1) return LoadHandedOverPage(window);
    return ChooseAndOpenPdf(window);
}

void RegisterPdfLoadCommands() {
    RegisterCommandHandler(PdfLoadCommand, PdfLoadCommandHandler);
}
