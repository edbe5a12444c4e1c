// Export scale factors, unit conversion, the export transform and the DXF comment header.
#include "vector_formats/export_scale.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "raster_edit/warp_control_points.h"
#include "services/services.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/state.h"

#include <cstdlib>
#include <ctime>
#include <string>

// Turns the export scale settings into numbers the vector writers can apply. ComputeExportScale
// reduces the chosen measuring method and export unit to ScalAdjustX/Y and the tile offsets,
// taking unit ratios from ConvertUnitsToInches, and stores the results back in
// ExportScaleSettings. ExportTransform::Current and WriteDxfScaleHeader read those stored results
// without computing them, so ComputeExportScale has to run after a setting changes and before a
// file is written.
double ConvertUnitsToInches(int value, int unitCode) {
    if (value <= 0) return 1.0;
    const double v = value;
    switch (unitCode) {
    case kUnitPixels:
        return 1.0;
    case kUnitInches:
        return v;
    case kUnitFeet:
        return v * 12;
    case kUnitYards:
        return v * 12 * 3;
    case kUnitMiles:
        return v * 12 * 3 * 1760;
    case kUnitMillimetres:
        return v * 0.39370078740157477 * 0.1;
    case kUnitCentimetres:
        return v * 0.39370078740157477;
    case kUnitMetres:
        return v * 0.39370078740157477 * 100;
    case kUnitKilometres:
        return v * 0.39370078740157477 * 100 * 1000;
    case kUnitGeo:
        return 1.0;
    case kUnitHpglPlotUnits:
        return v * 0.000984251968503937;
    default:
        return 1.0;
    }
}

double RasterHeightPixels() {
    return static_cast<double>(RasterHeight());
}

double RasterWidthPixels() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}

double ExportHeight() {
    if (VectorFile.AbsoluteCoordinates == 1) return RasterHeightPixels();
    return static_cast<double>(ViewRectHeight());
}

double ExportWidth() {
    if (VectorFile.AbsoluteCoordinates == 1) return RasterWidthPixels();
    const auto& v = PixelAccess.ViewRect;
    // Both edges belong to the rectangle: left 0 and right 99 make a width of 100.
    return static_cast<double>(v.right) - v.left + 1;
}

// Takes copies, so a later settings change does not reach a transform already in use. With height
// 100, no offset and a y factor of 0.5, y 20 becomes (100 - 20) * 0.5 = 40.
ExportTransform ExportTransform::Current() {
    const ExportScaleSettingsState& s = ExportScaleSettings;
    ExportTransform t;
    t.height = ExportHeight();
    t.offsetX = s.TileXOffset;
    t.offsetY = s.TileYOffset;
    t.scaleX = s.ScalAdjustX;
    t.scaleY = s.ScalAdjustY;
    return t;
}

int ComputeExportScale() {
    ExportScaleSettingsState& s = ExportScaleSettings;
    double fx = 1.0, fy = 1.0;
    if (s.MeasureMeth == 1) {
        // The stored types are combo indexes, hence the + 1 to reach a unit code. From 1 inch to 1
        // foot gives 12 / 1, a factor of 12.
        const double to = ConvertUnitsToInches(1, s.ToDrawUType + 1) * s.ToDrawScale;
        const double from = ConvertUnitsToInches(1, s.OgDrawUType + 1) * s.OgDrawScale;
        fx = fy = from != 0 ? to / from : 1.0;
    } else if (s.MeasureMeth == 2) {
        fx = fy = s.ScalRasDist != 0 ? s.ScalVecDist / s.ScalRasDist : 1.0;
    } else if (s.MeasureMeth == 3) {
        fx = s.GeScalePixX;
        fy = s.GeScalePixY;
    }
    s.ScalAdjustX = s.ScalePixelX * fx;
    s.ScalAdjustY = s.ScalePixelY * fy;
    // Index 0 is pixels and index 9 is kUnitGeo; neither has a length in inches, so the factors
    // stay as they are.
    if (s.ExportUnits > 0 && s.ExportUnits != 9) {
        const int dpi = WorkingRaster.RasterDpi[0];
        // Without a DPI the unit cannot be applied; the factors stay those of the drawing scales.
        if (s.MeasureMeth == 1 && dpi > 0) {
            // Passing the DPI as the value gives pixels per export unit: at 300 DPI that is 300
            // for inches and 3600 for feet.
            const double perUnit = ConvertUnitsToInches(dpi, s.ExportUnits + 1);
            s.ScalAdjustX /= perUnit;
            s.ScalAdjustY /= perUnit;
        } else if (s.MeasureMeth == 2 && s.ScalUnitTyp > 0) {
            // Converts from the unit of the measured distance to the export unit. Centimetres to
            // metres gives 39.37 / 0.3937 = 100, so the factors shrink a hundredfold.
            const double ratio =
                ConvertUnitsToInches(1, s.ExportUnits + 1) / ConvertUnitsToInches(1, s.ScalUnitTyp + 1);
            s.ScalAdjustX /= ratio;
            s.ScalAdjustY /= ratio;
        }
    }
    if (s.GeRasTiePtX != 0 || s.GeRasTiePtY != 0 || s.GeoModelTieX != 0) {
        const double h = RasterHeightPixels();
        // Solves ExportTransform::X for the offset that puts the raster tie point on the model tie
        // point. Raster 10, model 500 and factor 2 give 250 - 10 = 240, and (10 + 240) * 2 is 500
        // again. A zero factor leaves the old offset.
        if (s.ScalAdjustX != 0) s.TileXOffset = s.GeoModelTieX / s.ScalAdjustX - s.GeRasTiePtX;
        if (s.ScalAdjustY != 0) s.TileYOffset = s.GeoModelTieY / s.ScalAdjustY - (h - s.GeRasTiePtY);
        // A georeferenced scale marks the raster's tie point among the warp's control points.
        if (s.MeasureMeth == 3) (void)AddControlPoint({}, s.GeRasTiePtX, s.GeRasTiePtY, s.GeRasTiePtX, s.GeRasTiePtY);
    }
    return 0;
}

namespace {

void Comment(DxfOutput& out, const char* key, const std::string& value) {
    // Group code 999 marks a DXF comment, whose text is the line that follows, so the two lines
    // must stay together.
    out.Line(" 999");
    std::string line = "MORVANTA ";
    line += key;
    line += " : ";
    line += value;
    out.Line(line);
}

std::string Real(double v) {
    return FormatReal(v);
}
std::string Int(int v) {
    return std::to_string(v);
}

std::string LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m/%d/%y", &local);
    return text;
}

} // namespace

void WriteDxfScaleHeader(DxfOutput& out) {
    const ExportScaleSettingsState& s = ExportScaleSettings;
    Comment(out, "Date", LocalDate());
    Comment(out, "ScalePixelX", Real(s.ScalePixelX));
    Comment(out, "ScalePixelY", Real(s.ScalePixelY));
    // The offsets are kept in pixels and written in drawing units: 240 at factor 2 is written as
    // 480.
    Comment(out, "TileXOffset", Real(s.TileXOffset * s.ScalAdjustX));
    Comment(out, "TileYOffset", Real(s.TileYOffset * s.ScalAdjustY));
    Comment(out, "MeasureType", Int(s.MeasureType));
    Comment(out, "DotsPerInch", Int(WorkingRaster.RasterDpi[0]));
    Comment(out, "GeScalePixX", Real(s.GeScalePixX));
    Comment(out, "GeScalePixY", Real(s.GeScalePixY));
    Comment(out, "GeRasTiePtX", Real(s.GeRasTiePtX));
    Comment(out, "GeRasTiePtY", Real(s.GeRasTiePtY));
    Comment(out, "ScalRasDist", Real(s.ScalRasDist));
    Comment(out, "ScalVecDist", Real(s.ScalVecDist));
    Comment(out, "ScalUnitTyp", Int(s.ScalUnitTyp));
    Comment(out, "ScalDistFac", Real(s.ScalDistFac));
    Comment(out, "ScalAdjustX", Real(s.ScalAdjustX));
    Comment(out, "ScalAdjustY", Real(s.ScalAdjustY));
    Comment(out, "MeasureMeth", Int(s.MeasureMeth));
    Comment(out, "OgDrawScale", Real(s.OgDrawScale));
    Comment(out, "OgDrawUType", Int(s.OgDrawUType));
    Comment(out, "ToDrawScale", Real(s.ToDrawScale));
    Comment(out, "ToDrawUType", Int(s.ToDrawUType));
}
