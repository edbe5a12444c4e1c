// The GeoTIFF export scale.
#include "raster_formats/geotiff_scale.h"

#include "core/raster/state.h"
#include "raster_formats/state.h"

#include <cstdlib>

void ApplyGeoTiffScale() {
    ExportScaleSettingsState& s = ExportScaleSettings;
    s.ScalAdjustX = s.GeScalePixX;
    s.ScalAdjustY = s.GeScalePixY;
    const double h = std::abs(double(WorkingRaster.BitMapInfo.bmiHeader.biHeight));
    // The tie pixel in the loaded raster's own pixels: a tile starts inside the whole image.
    const double tieX = s.GeRasTiePtX - RasterFormats.TileLeft;
    const double tieY = s.GeRasTiePtY - RasterFormats.TileTop;
    // A zero pixel scale would give infinite offsets; the offsets are then left alone.
    if (s.ScalAdjustX != 0) s.TileXOffset = s.GeoModelTieX / s.ScalAdjustX - tieX;
    if (s.ScalAdjustY != 0) s.TileYOffset = s.GeoModelTieY / s.ScalAdjustY - (h - tieY);
}
