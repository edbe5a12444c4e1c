// Arcs drawn as fitted cubic curves or with the arc primitive, and the barbs of arrow lines.
#pragma once

#include "platform/gdi/gdi_types.h"

// Draws the arc of centre (cx, cy) and radius r from the start to the end point (image units)
// through the context's image mapping, as cubic curves fitted to 17 samples, with the selected
// pen; the context is left with the 1:1 device mapping. 0.
int DrawArcAsBezier(platform::gdi::DcHandle dc, double cx, double cy, double r, double startX, double startY,
                    double endX, double endY, int unused = 0);

// The arc of the bounding box from the radial through (x3, y3) to the one through (x4, y4), in the
// context's logical units; a circle wider than 5000 units is drawn as 16 segments. 0, or -1 for a
// box narrower than one unit.
int DrawArcSegmented(platform::gdi::DcHandle dc, int left, int top, int right, int bottom, int x3, int y3,
                     int x4, int y4);

// The barbs of an arrow line from (x1, y1) to (x2, y2) in device pixels; type 7 puts the head at
// the start, 8 at the end, 9 at both; size is in image units, scaled by the context's image
// mapping. The context is left with the 1:1 device mapping. Returns the type.
int DrawArrowHead(platform::gdi::DcHandle dc, int x1, int y1, int x2, int y2, int type, double size);

namespace view {
struct DeviceMapping;
// The same with the image mapping given instead of read from the context.
int DrawArcAsBezierWith(platform::gdi::DcHandle dc, const DeviceMapping& mapping, double cx, double cy,
                        double r, double startX, double startY, double endX, double endY);
int DrawArrowHeadWith(platform::gdi::DcHandle dc, const DeviceMapping& mapping, int x1, int y1, int x2,
                      int y2, int type, double size);
// A grey circle of half size GrabPointSize around a device point (hollow, transparent).
void DrawGrabCircle(platform::gdi::DcHandle dc, int x, int y);
void DrawGrabSquare(platform::gdi::DcHandle dc, int x, int y, platform::gdi::BrushHandle brush);
} // namespace view
