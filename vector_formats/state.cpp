// The global records of the vector file formats.
#include "vector_formats/state.h"

VectorFileState VectorFile;
DxfExportSettingsState DxfExportSettings;
CncExportSettingsState CncExportSettings;
PdfExportSettingsState PdfExportSettings;
DashPatternTableState DashPatternTable;
DxfWriterState DxfWriter;
ExportScaleDialogState ExportScaleDialog;
