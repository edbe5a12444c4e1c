// Edge separation and outlining: the raster passes that turn filled shapes into their outlines.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Where a thinned boundary of the raster runs into another through a junction pixel next to an
// interior pixel of RasterWorkCopy, moves the junction diagonally into free space so the two
// edges are tracked apart. Needs RasterWorkCopy filled with the interiors; nothing happens
// without it. Never writes into the two outer rows and columns of ViewRect.
void SeparateEdges(platform::gdi::DcHandle hdc);

// Replaces every shape inside ViewRect by its outline `passes` pixels thick, peeling one boundary
// layer a pass. The pixel count of the last pass, or -1 when the work memory cannot be had (the
// message is shown and the raster is unchanged). Esc before a pass ends the peeling and leaves the
// raster with the peeled pixels cleared.
int OutlineRaster(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc, int passes);

// The outline of every shape as one-pixel boundaries: thickening, interior removal and edge
// separation over ViewRect, with a work copy of its own. 0, or -1 when memory cannot be had (the
// message is shown).
int OutlineByThinning(platform::ui::WindowHandle window, platform::gdi::DcHandle hdc);
