// The export settings "Defaults.ini" keeps: taken into the live records after the file is read and
// put back before it is written.
#pragma once

// ApplicationDefaults -> ExportScaleSettings, DxfExportSettings and PdfExportSettings, then
// ComputeExportScale.
void TakeExportSettingsFromDefaults();
// ExportScaleSettings, DxfExportSettings and PdfExportSettings -> ApplicationDefaults.
void PutExportSettingsIntoDefaults();
