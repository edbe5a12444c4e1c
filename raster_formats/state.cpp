// The global records of the raster file formats.
#include "raster_formats/state.h"

RasterFormatsState RasterFormats;
ExportScaleSettingsState ExportScaleSettings;
PdfImageExchangeState PdfImageExchange;
