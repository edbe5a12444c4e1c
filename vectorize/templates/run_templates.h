// Run-area templates: the POLYGON-TEMPLATE entities of the drawing limit what a run sees, and the
// scan-line polygon fill that applies one of them to the working raster.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"

// Edges of one template: two points each.
inline constexpr int TemplateEdgeCapacity = 1001;
inline constexpr int TemplatePointCapacity = 2 * TemplateEdgeCapacity;
// Crossings of one scan row; further ones are dropped.
inline constexpr int ScanCrossingCapacity = 3998;

// Fill modes of ApplyTemplatePolygon.
enum TemplateFillMode : int {
    TemplateFillRestore = 0, // the inside takes the saved pixels of lpEditDib
    TemplateFillPaper = 1,   // any mode but 0 and 5 writes paper
    TemplateFillErase = 2,
    TemplateFillDrawColour = 5,
};

// Clears the run area outside every template (exclusive 0, Inclusive) or the inside of every
// template (exclusive 1). The caller has copied the pixels into lpEditDib first. The work file is
// left at its start. Returns 0.
int ApplyTemplates(platform::gdi::DcHandle hdc, int exclusive);

// The COLORREF of the user's drawing colour (DrawColorIndex): its table entry, the custom colour
// for 999, black for none.
[[nodiscard]] platform::gdi::ColorRef CurrentDrawColourValue();

// Fills the inside of the polygon given as count points taken two at a time as edges; the points
// are rounded to pixel centres and reordered in place.
void ApplyTemplatePolygon(platform::gdi::DcHandle hdc, PointD* points, int count, int mode);
