// The export scale: unit codes and their inches, the two final factors and the tie-point offsets,
// the transform every vector writer applies, and the " 999" comment header of both DXF dialects.
#pragma once

#include "raster_formats/geotiff_scale.h"
#include "raster_formats/state.h"

class DxfOutput;

// Unit codes (combo index + 1).
enum ExportUnitCode : int {
    kUnitPixels = 1,
    kUnitInches = 2,
    kUnitFeet = 3,
    kUnitYards = 4,
    kUnitMiles = 5,
    kUnitMillimetres = 6,
    kUnitCentimetres = 7,
    kUnitMetres = 8,
    kUnitKilometres = 9,
    kUnitGeo = 10,
    kUnitHpglPlotUnits = 11,
};

// Inches in value units of the code; 1.0 for a value of 0 or less and for an unknown code.
[[nodiscard]] double ConvertUnitsToInches(int value, int unitCode);

// Recomputes ScalAdjustX/Y and, with a tie point, the tile offsets. Returns 0.
int ComputeExportScale();
// ApplyGeoTiffScale (the GeoTIFF pixel scale as the export scale) lives with the record it
// changes, in raster_formats/geotiff_scale.h, so the raster load can call it.

// The height about which the writers flip y: the raster's height while the drawing's coordinates
// are raster pixels, else the height of ViewRect, bottom - top + 1 (one rule for every writer).
[[nodiscard]] double ExportHeight();
// The width that goes with it (the limits of both DXF dialects).
[[nodiscard]] double ExportWidth();
// The raster's height in pixels (0 without a raster).
[[nodiscard]] double RasterHeightPixels();
[[nodiscard]] double RasterWidthPixels();

// The transform of a work-file point into drawing units; the height is taken once per writer call.
struct ExportTransform {
    double height = 0.0;
    double offsetX = 0.0, offsetY = 0.0;
    double scaleX = 1.0, scaleY = 1.0;

    [[nodiscard]] static ExportTransform Current();
    [[nodiscard]] double X(double x) const { return (x + offsetX) * scaleX; }
    [[nodiscard]] double Y(double y) const { return (height - y + offsetY) * scaleY; }
};

// The 22 " 999" comment pairs that open both DXF dialects.
void WriteDxfScaleHeader(DxfOutput& out);
