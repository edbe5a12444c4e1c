// The export scale a GeoTIFF gives: its pixel scale becomes the export factors and the offsets fix
// the tie point to its model coordinates. It sits with the export scale record, below both the
// raster load that applies it and the DXF reader that applies it to a drawing's header.
#pragma once

// ScalAdjustX/Y = GeScalePixX/Y; TileXOffset/TileYOffset put the raster tie point at the model tie
// point for the working raster's height (an offset whose factor is 0 is left alone).
void ApplyGeoTiffScale();
