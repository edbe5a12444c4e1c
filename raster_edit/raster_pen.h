// The raster pen: a square footprint of ApplicationDefaults.RasterPenWidth pixels stamped at every
// pixel of a line, an arc, a rectangle or inside a polygon, inking with the drawing colour
// (Colour.DrawColorIndex, Colour.CurrentColour) or erasing to paper. Every drawing call that is
// asked to takes its raster undo step first, so UnDo puts the pixels back.
#pragma once

#include "core/geometry/geometry_types.h"

#include <cstdint>
#include <functional>
#include <vector>

struct RasterPenState {
    // 1 while the pen inks (Raster Edit > Pen Type > Draw); any other value erases. The drawing
    // tools set it from the pen type before they draw.
    int RasterPenDraw = 0;
};
extern RasterPenState RasterPen;

// What the walkers sample with in their other modes, the drawing's own measures (the shell installs
// them): mode 4 votes for the colour at each pixel, mode 5 measures the width of the ink run across
// the walk's direction code (0 to 7, -1 none), mode 6 is the arrowhead test of a whole line (its
// flags: 1 the upper end, 2 the far end). A mode whose sampler is missing samples nothing.
struct RasterPenSamplersState {
    std::function<int(int x, int y, const uint8_t* bits)> VotePixelColor;
    std::function<int(int x, int y, const uint8_t* bits, int direction, int mode)> MeasureLineWidthAt;
    std::function<int(int x1, int y1, int x2, int y2)> ProbeArrowheads;
};
#define MORVANTA_RASTER_PEN_SAMPLERS(REQUIRED, OPTIONAL)                                                     \
    REQUIRED(VotePixelColor)                                                                                 \
    REQUIRED(MeasureLineWidthAt)                                                                             \
    REQUIRED(ProbeArrowheads)
extern RasterPenSamplersState RasterPenSamplers;

// Walks the pixel line (Bresenham, from the upper end) and acts at every pixel by mode. Mode 0
// stamps the pen; with saveUndo 1 the undo step over the line's box comes first (the shape tools
// that take one step for the whole shape pass 0); 0, -1 when the undo step failed and nothing was
// drawn, -2 without a raster. Mode 4 votes at every pixel (0); mode 5 measures the line's width
// across the direction the line's angle gives and returns its width class (3, 6, 9 or 12, or
// 3 x max(1, dpi / 200) for a walk too short for its class); mode 6 returns the arrowhead flags.
// Any other mode does nothing (0).
int TraceLinePixels(int x1, int y1, int x2, int y2, int mode, int saveUndo = 1);

// The direction code of the line walk: 7 for lines within 22.5 degrees of horizontal (and a single
// point), 6, 5 (vertical, reaching to 122.5 degrees), 4, and 3 for the rest, the ends ordered by y.
[[nodiscard]] int LineWalkDirection(int x1, int y1, int x2, int y2);
// The width class of a width histogram (entries 0 .. 255) of `count` measurements.
[[nodiscard]] int WidthClassOf(const int32_t (&histogram)[256], int count);

// Walks the circular arc of centre (cx, cy) and radius r from the end point (ex, ey) up to the start
// point (sx, sy) in growing image angles, one pixel of arc length a step, acting at each point by
// mode; a full circle when the four end coordinates are all 0. Mode 0 takes the undo step over the
// circle's bounding square first and stamps the pen; mode 4 votes; mode 5 measures at every point
// one step from the last (across that step's direction) and returns the width class. Returns as
// TraceLinePixels; a radius of 0 does nothing.
int TraceArcPixels(double cx, double cy, double r, double sx, double sy, double ex, double ey, int mode);

// The undo step over the rectangle, then its four sides with the pen.
int DrawRasterRectangle(int x1, int y1, int x2, int y2);
// Every pixel of the rectangle stamped with a pen of the given width (so a wide pen spreads the fill
// by its reach); the undo step first when saveUndo is 1.
int FillRasterRectangle(int x1, int y1, int x2, int y2, int penWidth, int saveUndo);

// The inside of a closed polygon (its vertices in order; the last joins the first), pixel centres
// inside by the even-odd rule, inked or erased as the pen; the undo step over its box (grown by 1)
// first when saveUndo is 1.
int FillRasterPolygon(const std::vector<PointD>& vertices, int saveUndo);

// The 100-sided polygon a filled raster circle is drawn as: angles 0, 3.6 .. 356.4 degrees about
// (cx, cy) with radius r.
[[nodiscard]] std::vector<PointD> CirclePolygon(double cx, double cy, double r);

// The colour index the pen inks with in the current raster: 0 for no drawing colour; the drawing
// colour's index; for the custom colour (999) in an indexed raster, and for an index the raster's
// table does not have, its nearest table entry.
[[nodiscard]] int PenInkIndex();
