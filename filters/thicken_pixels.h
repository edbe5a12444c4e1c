// Pixel thickening, edge-hole filling and the table-driven parallel thinning: neighbourhood passes
// over the working raster inside ViewRect (limited to the image, so a view past its edge is safe).
#pragma once

#include "platform/gdi/gdi_types.h"

// Every paper pixel with at least Thicken.ThickenProximity ink neighbours becomes ink, in the colour
// of its last ink neighbour; all decisions use the image as it was before the pass. With a drawing
// colour only neighbours of that colour count. 0, or -1 when the two row buffers cannot be had
// (message shown, raster unchanged).
int ThickenPixels(platform::gdi::DcHandle dc);

// Fills single paper pixels notched into the edge of ink (seven ink neighbours with the paper one a
// corner, or six in the accepted patterns), in row order, so a filled pixel counts as ink after it.
void RemoveEdgeHoles(platform::gdi::DcHandle dc);

// Thins ink to lines one pixel wide with the 50-code deletion table; each pass deletes at once
// what the image at the pass's start allows, at most (Line Width + 1) / 2 passes. 0, or -1 when the
// row buffers cannot be had (message shown, raster unchanged).
int ThinRasterParallel(platform::gdi::DcHandle dc);

