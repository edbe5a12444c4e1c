// The global records of the vector file formats.
#include "vector_formats/state.h"
#include "vector_formats/solid_polygons.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/hpgl_reader.h"

// Defines the option, table and state records that the vector format code shares, and puts them
// back to their start values together.
VectorFileState VectorFile;
DxfExportSettingsState DxfExportSettings;
CncExportSettingsState CncExportSettings;
PdfExportSettingsState PdfExportSettings;
PdfImportOptionsState PdfImportOptions;
SvgExportSettingsState SvgExportSettings;
DashPatternTableState DashPatternTable;
DxfWriterState DxfWriter;
ExportScaleDialogState ExportScaleDialog;

void ResetVectorFormatsState() {
    // An empty initializer restores the defaults declared with each member, not plain zeros: the
    // save type returns to R14 and the handle counter to 128.
    VectorFile = {};
    DxfExportSettings = {};
    CncExportSettings = {};
    PdfExportSettings = {};
    PdfImportOptions = {};
    SvgExportSettings = {};
    DashPatternTable = {};
    DxfWriter = {};
    ExportScaleDialog = {};
    VectorStream = {};
    SolidPolygons = {};
    ResetHpglState();
}
