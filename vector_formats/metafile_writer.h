// The WMF and EMF writer: the drawing and its text strings recorded with the view's pens and
// brushes in units of 1/1440 inch, as a placeable Windows metafile or an enhanced metafile.
#pragma once

#include "platform/gdi/gdi_types.h"

inline constexpr int kMetafileWmf = 0;
inline constexpr int kMetafileEmf = 1;

// Writes to VectorStream.VectorFileStream (opened by the save dispatcher); kind kMetafileWmf or
// kMetafileEmf, the export rectangle in raster pixels in any order. 0, also when no work file is
// open (nothing is written then); -1 after a reported failure (among them a drawing that does not
// fit a WMF's 16-bit coordinates even at the coarsest unit); -4 when the stream failed.
[[nodiscard]] int WriteMetafile(platform::gdi::DcHandle hdc, int kind, int x0, int y0, int x1, int y1);

// v / dpi x unitsPerInch rounded half away from zero; pixels as they are below 1 dpi.
[[nodiscard]] double ToMetafileUnit(double v, double dpi, int unitsPerInch);
