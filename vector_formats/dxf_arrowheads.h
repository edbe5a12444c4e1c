// The heads of arrow lines drawn from the shaft in the DXF dialects, and the bulge of an arc
// piece of a polyline.
#pragma once

#include "core/vector_store/vector_record.h"

class DxfOutput;

// The three or six strokes of an arrow record's heads as pre-R14 LINE entities; the shaft is in
// export coordinates and record is the arrow's record.
void WriteDxfArrowheads(DxfOutput& out, const VectorRecord& record, double x1, double y1, double x2,
                        double y2, int type, int layerMode, double arrowSize);
// The same as R14 LINE entities with handles, true colour and lineweights.
void WriteDxfR14Arrowheads(DxfOutput& out, const VectorRecord& record, double x1, double y1, double x2,
                           double y2, int type, int layerMode, double largestWidth, double arrowSize);

// The strokes of the heads, each {x0, y0, x1, y1}; 0, 3 or 6 of them. A zero-length shaft has no
// direction and gets no head.
int ComputeArrowheadStrokes(double x1, double y1, double x2, double y2, int type, double length,
                            double strokes[6][4]);

// The bulge of the arc of circle (cx, cy, r) from (x1, y1) to (x2, y2), signed by d.
[[nodiscard]] double ComputeArcBulge(double cx, double cy, double r, double d, double x1, double y1,
                                     double x2, double y2);
