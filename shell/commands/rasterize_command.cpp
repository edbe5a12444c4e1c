// File > Vector > Rasterize (RasterizeVectorsCommand): the drawing inside ViewRect painted into the raster, into a new
// blank raster when none is open; and the request and naming of the RASTERIZE keywords.
#include "shell/commands/file_commands.h"
#include "shell/commands/raster_edit_commands.h"

#include "core/raster/new_raster_dialogs.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_record.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "view/painter/rasterize.h"

#include <algorithm>
#include <cmath>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

// The raster's own size, or, with no raster to take it from, the drawing's extent from the origin.
void RasterizeSize(int32_t* width, int32_t* height) {
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    *width = header.biWidth;
    *height = int32_t(RasterHeight());
    if (*width > 0 && *height > 0) return;
    ExtentsBox box;
    GetVectorExtents(&box, {}, 0, 0, kMarkPlain, 1, 0);
    ExtentsBox selected;
    GetVectorExtents(&selected, {}, 0, 0, kMarkSelected, 1, 0);
    if (!IsEmptyExtents(selected.minX, selected.minY, selected.maxX, selected.maxY)) box.Widen(selected);
    if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY)) {
        *width = *height = 0;
        return;
    }
    // At most the largest raster the formats hold; the blank raster refuses what it cannot make.
    *width = int32_t(std::clamp(std::ceil(box.maxX) + 1, 0.0, 65535.0));
    *height = int32_t(std::clamp(std::ceil(box.maxY) + 1, 0.0, 65535.0));
}

int RasterizeVectorsHandler(WindowHandle window) {
    if (Shell.VectorOpen != 1) {
        ShowMessage("Vector File not currently opened", "Vector File Error");
        return -1;
    }
    NewPage.Rasterizing = 1;
    ShowProgressStep(1);
    if (Shell.RasterOpen != 1) {
        if (Shell.CommandFileRunning != 1) {
            Shell.DialogCancelled = 1;
            const intptr_t shown = ui::DialogBox("NEWRASTER", window, NewRasterDlgProc);
            if (shown < 0 || Shell.DialogCancelled == 1) {
                NewPage.Rasterizing = 0;
                ShowProgressStep(0);
                return -1;
            }
        }
        RasterDocumentNames.RasterTypeTag = "NEW";
        const ui::WindowDc dc(window);
        if (OpenRasterDocument(window, dc.get()) != 0) {
            NewPage.Rasterizing = 0;
            ShowProgressStep(0);
            return -1;
        }
        // The new raster is the whole drawing's page: it is painted whole.
        PixelAccess.ViewRect = WholeRasterRect();
    } else {
        // Painting over an open raster is a raster edit: its undo step comes first, and a step that
        // cannot be filed leaves the raster untouched.
        const auto& v = PixelAccess.ViewRect;
        if (!SaveRasterAreaForUndo(v.left, v.top, v.right, v.bottom, "Rasterize not possible.")) {
            NewPage.Rasterizing = 0;
            ShowProgressStep(0);
            return -1;
        }
    }
    ShowStatusMessage("Rasterizing Vector Image");
    int result = 0;
    {
        WaitCursorScope wait;
        ShowProgressStep(1);
        result = RasterizeDrawingIntoRaster();
    }
    if (result == 0) {
        ShowStatusMessage("Viewing Raster ..");
        (void)DispatchCommand(window, RasterEditModeCommand);
        if (Interfaces().RefreshView) Interfaces().RefreshView(window);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    NewPage.Rasterizing = 0;
    return result == 0 ? 0 : -1;
}

} // namespace

void PrepareRasterizeRequest(int bits) {
    int32_t width = 0, height = 0;
    RasterizeSize(&width, &height);
    NewRasterRequest.Width = width;
    NewRasterRequest.Height = height;
    NewRasterRequest.BitsPerPixel = uint16_t(bits == 4 || bits == 8 ? bits : 1);
    NewRasterRequest.Dpi = 100;
    NewRasterRequest.PaletteKind = PaletteKindAutoCad;
    NewPage.NewPagePortrait = 0;
    NewPage.NewPageCustom = 1;
}

void NameRasterizedRaster(bool inVectorRepeat) {
    const std::string& vectorTitle = RasterDocumentNames.VectorFileTitle;
    // A title with no extension gives no stem: the raster is then named ".bmp".
    const size_t dot = platform::system::ExtensionDot(vectorTitle);
    const std::string stem = dot != std::string::npos ? vectorTitle.substr(0, dot) : std::string();
    RasterDocumentNames.RasterFileTitle = stem + ".bmp";
    RasterDocumentNames.RasterFileName =
        inVectorRepeat ? ApplicationDefaults.BatchDestinationDirectory + RasterDocumentNames.RasterFileTitle
                       : RasterDocumentNames.RasterFileTitle;
}

void RegisterRasterizeCommand() {
    RegisterCommandHandler(RasterizeVectorsCommand, RasterizeVectorsHandler);
}
