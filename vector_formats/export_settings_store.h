// The export settings "Defaults.ini" keeps: taken into the live records after the file is read and
// put back before it is written.
#pragma once

// ApplicationDefaults -> ExportScaleSettings and DxfExportSettings, then ComputeExportScale.
void TakeExportSettingsFromDefaults();
// ExportScaleSettings and DxfExportSettings -> ApplicationDefaults.
void PutExportSettingsIntoDefaults();
