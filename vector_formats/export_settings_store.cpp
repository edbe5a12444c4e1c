// Copies between the settings file's record and the export records.
#include "vector_formats/export_settings_store.h"

#include "core/settings/state.h"
#include "raster_formats/state.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_save_types.h"

// Carries the export choices between the settings file's record and the live export records, one
// function for each direction. Loading checks the DXF/DWG version and the PDF colour choice, then
// calls ComputeExportScale last, because the final factors are derived from the fields just
// copied. Saving copies the live values back unchecked. A setting added to one function needs its
// counterpart in the other, or it is lost between sessions.
void TakeExportSettingsFromDefaults() {
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    ExportScaleSettingsState& s = ExportScaleSettings;
    s.ScalePixelX = d.ScalePixelX, s.ScalePixelY = d.ScalePixelY, s.MeasureType = d.MeasureType;
    s.GeScalePixX = d.GeScalePixX, s.GeScalePixY = d.GeScalePixY;
    // The two records name this pair differently: TiePointVectorX/Y is the model side of the tie
    // point, GeRasTiePtX/Y the raster side.
    s.GeoModelTieX = d.TiePointVectorX, s.GeoModelTieY = d.TiePointVectorY;
    s.GeRasTiePtX = d.GeRasTiePtX, s.GeRasTiePtY = d.GeRasTiePtY, s.MeasureMeth = d.MeasureMeth;
    s.OgDrawScale = d.OgDrawScale, s.ToDrawScale = d.ToDrawScale, s.OgDrawUType = d.OgDrawUType;
    s.ToDrawUType = d.ToDrawUType, s.ScalUnitTyp = d.ScalUnitTyp, s.ExportUnits = d.ExportUnits;
    DxfExportSettingsState& x = DxfExportSettings;
    x.CadColor0ToColor7 = d.DxfColor0ToColor7;
    x.BezierToSplines = d.DxfBezierToSplines, x.BezierToArcs = d.DxfBezierToArcs;
    x.BezierToPolylines = d.DxfBezierToPolylines, x.BezierSegments = d.DxfBezierSegments;
    // The dialog sets both type-layer flags together; the file keeps the pair.
    x.VectorTypeLayers = d.DxfTypeLayers, x.TextTypeLayers = d.DxfTypeLayers;
    // A version outside the range from kVectorSaveDxfPreR14 to kVectorSaveDwg2013 becomes R14.
    x.DefaultDxfDwgVersion = d.DxfVersion < kVectorSaveDxfPreR14 || d.DxfVersion > kVectorSaveDwg2013
                                 ? int(kVectorSaveDxfR14)
                                 : d.DxfVersion;
    x.AttachRasterImage = d.DxfAttachRasterImage, x.CadColorIndex = d.DxfCadColorIndex;
    x.DefaultFont = d.DxfDefaultFont, x.IncludeLineWidths = d.DxfIncludeLineWidths;
    x.VectorTrueColor = d.DxfTrueColor, x.SolidRingJoining = d.DxfJoinPolyPolygonRings;
    // Takes the checked version, not the one read from the file.
    VectorFile.VectorSaveType = x.DefaultDxfDwgVersion;
    // A hand-edited value other than 1 is the start choice, each vector's own colour.
    PdfExportSettings.SaveTypeColors = d.PdfSaveTypeColours == 1 ? 1 : 0;
    (void)ComputeExportScale();
}

// ScalAdjustX/Y and the tile offsets are not saved, since loading recomputes the factors and, with
// a tie point, the offsets. ScalRasDist and ScalVecDist are not carried either.
void PutExportSettingsIntoDefaults() {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const ExportScaleSettingsState& s = ExportScaleSettings;
    d.ScalePixelX = s.ScalePixelX, d.ScalePixelY = s.ScalePixelY, d.MeasureType = s.MeasureType;
    d.GeScalePixX = s.GeScalePixX, d.GeScalePixY = s.GeScalePixY;
    d.TiePointVectorX = s.GeoModelTieX, d.TiePointVectorY = s.GeoModelTieY;
    d.GeRasTiePtX = s.GeRasTiePtX, d.GeRasTiePtY = s.GeRasTiePtY, d.MeasureMeth = s.MeasureMeth;
    d.OgDrawScale = s.OgDrawScale, d.ToDrawScale = s.ToDrawScale, d.OgDrawUType = s.OgDrawUType;
    d.ToDrawUType = s.ToDrawUType, d.ScalUnitTyp = s.ScalUnitTyp, d.ExportUnits = s.ExportUnits;
    const DxfExportSettingsState& x = DxfExportSettings;
    d.DxfColor0ToColor7 = x.CadColor0ToColor7;
    d.DxfBezierToSplines = x.BezierToSplines, d.DxfBezierToArcs = x.BezierToArcs;
    d.DxfBezierToPolylines = x.BezierToPolylines, d.DxfBezierSegments = x.BezierSegments;
    // Both flags are saved, but loading sets the two from DxfTypeLayers, so the vector flag wins
    // if they ever differ.
    d.DxfTypeLayers = x.VectorTypeLayers, d.DxfTypeLayersCopy = x.TextTypeLayers;
    d.DxfVersion = x.DefaultDxfDwgVersion;
    d.DxfAttachRasterImage = x.AttachRasterImage, d.DxfCadColorIndex = x.CadColorIndex;
    d.DxfDefaultFont = x.DefaultFont, d.DxfIncludeLineWidths = x.IncludeLineWidths;
    d.DxfTrueColor = x.VectorTrueColor, d.DxfJoinPolyPolygonRings = x.SolidRingJoining;
    d.PdfSaveTypeColours = PdfExportSettings.SaveTypeColors;
}
