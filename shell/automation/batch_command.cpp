// Batch > Batch by Directory...: the options dialog, then the batch run over the source folder. A
// PDF met in the folder is read whole (every page, raster and vectors) without asking per file.
#include "shell/automation/batch_command.h"

#include "platform/ui/window_dc.h"
#include "resources/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/automation/directory_batch.h"
#include "shell/automation/state.h"
#include "vector_formats/state.h"

namespace {

int BatchByDirectory(platform::ui::WindowHandle window) {
    const int keptAttach = DxfExportSettings.AttachRasterImage;
    BatchOptions.PdfConvertAllPages = 1;
    BatchOptions.PdfLoadRaster = 1;
    BatchOptions.PdfLoadVectors = 1;
    BatchOptions.PdfVectorizeRaster = 0;
    if (ShowBatchDirectoriesDialog(window)) {
        // The drawings of a batch link the raster they came from when the raster is loaded too.
        DxfExportSettings.AttachRasterImage = BatchOptions.PdfLoadRaster == 1 ? 1 : 0;
        const platform::ui::WindowDc dc(window);
        RunBatchByDirectory(window, dc.get());
        DxfExportSettings.AttachRasterImage = keptAttach;
    }
    // Outside a batch a PDF import asks for its pages again.
    BatchOptions.PdfConvertAllPages = 0;
    BatchOptions.PdfLoadRaster = 0;
    BatchOptions.PdfLoadVectors = 0;
    BatchOptions.PdfVectorizeRaster = 0;
    return 0;
}

} // namespace

void RegisterBatchByDirectoryCommand() {
    RegisterCommandHandler(BatchByDirectoryCommand, BatchByDirectory);
}
