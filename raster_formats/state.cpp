// The global records of the raster file formats.
#include "raster_formats/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/image_info.h"

RasterFormatsState RasterFormats;
ExportScaleSettingsState ExportScaleSettings;
PdfImageExchangeState PdfImageExchange;

void ResetRasterFormatsState() {
    ImageInfo = {};
    ColourImageWarning = {};
    RasterFormats = {};
    ExportScaleSettings = {};
    PdfImageExchange = {};
}
