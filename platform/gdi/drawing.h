// Drawing into a context: colours and modes, clipping, pixels, lines, curves, shapes and paths.
// Coordinates are logical; they go through the context's mapping. Pixels are written once per
// drawing call, so an XOR drawing repeated restores the target exactly.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

namespace platform::gdi {

// Binary raster operations between pen (or brush) and target. On indexed targets they work on
// the pixel indices, on 24- and 32-bit targets on the colour bytes.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
// Returns the previous mode, 0 on failure.
int SetROP2(DcHandle dc, int mode);
int GetROP2(DcHandle dc);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(DcHandle dc, int mode);
int GetBkMode(DcHandle dc);
ColorRef SetBkColor(DcHandle dc, ColorRef color);
ColorRef GetBkColor(DcHandle dc);
ColorRef SetTextColor(DcHandle dc, ColorRef color);
ColorRef GetTextColor(DcHandle dc);
// ALTERNATE or WINDING (objects.h); returns the previous mode.
int SetPolyFillMode(DcHandle dc, int mode);

// Joins of geometric mitre pens longer than limit times half the pen width are bevelled.
bool SetMiterLimit(DcHandle dc, float limit, float* previous);

// The current objects of a context.
PenHandle GetCurrentPen(DcHandle dc);
BrushHandle GetCurrentBrush(DcHandle dc);

// Clipping, in device units. SelectClipRgn copies the region (null removes clipping);
// IntersectClipRect takes logical coordinates. Return the region kind (objects.h).
int SelectClipRgn(DcHandle dc, RegionHandle region);
int IntersectClipRect(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int GetClipBox(DcHandle dc, Rect* box);

// Pixels. GetPixel returns the colour (ClrInvalid outside the bitmap or the clip);
// SetPixel returns the colour actually stored (the nearest table entry on indexed targets).
ColorRef GetPixel(DcHandle dc, int32_t x, int32_t y);
ColorRef SetPixel(DcHandle dc, int32_t x, int32_t y, ColorRef color);

// Lines with the current pen. LineTo leaves out the last pixel of the line.
bool MoveToEx(DcHandle dc, int32_t x, int32_t y, Point* previous);
bool LineTo(DcHandle dc, int32_t x, int32_t y);
bool Polyline(DcHandle dc, const Point* points, int count);
// Cubic pieces: 1 + 3 n points (start, control, control, end, control, ...).
bool PolyBezier(DcHandle dc, const Point* points, int count);
// Filled with the brush under the fill mode and outlined with the pen, closing line included.
bool Polygon(DcHandle dc, const Point* points, int count);
bool PolyPolygon(DcHandle dc, const Point* points, const int* counts, int polygonCount);
// Shapes in a bounding box whose right and bottom edges are outside (with a null pen the filled
// area is one pixel smaller each way, as the drawing code expects).
bool Rectangle(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Ellipse(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Counter-clockwise (on screen) from the radial through the start point to the radial through the end.
bool Arc(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
         int32_t yStart, int32_t xEnd, int32_t yEnd);
// Brush fills that ignore the pen and the ROP2 mode.
bool FillRect(DcHandle dc, const Rect& rect, BrushHandle brush);
bool FrameRect(DcHandle dc, const Rect& rect, BrushHandle brush);
// Inverts every other pixel of the rectangle's border: drawing it twice restores the target.
bool DrawFocusRect(DcHandle dc, const Rect& rect);
bool InvertRect(DcHandle dc, const Rect& rect);

// Paths: between BeginPath and EndPath the line, curve and shape calls record figures instead
// of drawing. The stroke and fill calls draw the path and discard it.
bool BeginPath(DcHandle dc);
bool EndPath(DcHandle dc);
bool CloseFigure(DcHandle dc);
bool FillPath(DcHandle dc);
bool StrokeAndFillPath(DcHandle dc);

// Saves the drawing state (objects, colours, modes, mapping, clip) on a stack; RestoreDC(-1) pops.
int SaveDC(DcHandle dc);
bool RestoreDC(DcHandle dc, int saved);

} // namespace platform::gdi
