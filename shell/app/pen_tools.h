// The Draw tools on the main window: the XOR rubber band that follows the pointer (line,
// rectangle, circle, the arc's chord and then its arc, the next side of a clicked shape), the
// release that draws the shape into the raster with the square pen (one undo step per shape) or
// appends it to the drawing (one vector undo step), the polyline, polygon and Bezier shapes clicked
// point by point and finished from the drawing menu, the raster erase window, Esc, and the Text
// tool's click.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <vector>

// What the pen tools keep between mouse messages.
struct PenToolsState {
    // The rubber band on the view: its kind and client geometry.
    int RubberKind = 0; // 0 none; see pen_tools.cpp
    platform::gdi::Point RubberFrom, RubberTo;
    // The Arc tool: 1 after its first drag; the chord of that drag in image pixels.
    int ArcSecondClick = 0;
    platform::gdi::Point ArcChord[2];
    PointD ArcChordReal[2]; // the same chord in the real form (vector edit mode)
    int ArcChordShown = 0;
    // A polyline, polygon or Bezier being clicked in raster edit mode: its vertices in image pixels.
    std::vector<platform::gdi::Point> ShapeVertices;
    // The same shape in vector edit mode: its vertices in the real form as the drawing snapped
    // them; its sides are records of the drawing from ShapeFirstRecord on while it is clicked.
    std::vector<PointD> ShapeRealVertices;
    int64_t ShapeFirstRecord = -1;
    // Per vertex of either list: 1 where the Bezier fit keeps a corner.
    std::vector<uint8_t> ShapeSharp;
    int SharpPointNext = 0; // the next click is a corner of the Bezier
    int ShapeTool = 0; // 1 Polyline, 2 Polygon, 3 Bezier, 4 PolyBezier: the tool the shape was begun with
    int ShapeSegmentsShown = 0;
    int SavedShowGrabPolylines = 0; // hidden while a vector shape is clicked
};
extern PenToolsState PenTools;

// A raster Draw tool is on in raster edit mode (not the selection's polygon).
[[nodiscard]] bool RasterPenToolOn();
// A vector Draw tool of one drag (Line, Ortho Line, Rectangle, Circle, Point) or the Arc (two
// drags) is on in vector edit mode: its release appends the shape to the drawing.
[[nodiscard]] bool VectorPenDragToolOn();
// The raster erase pen's window tool is on: a drag wipes the rectangle with the pen.
[[nodiscard]] bool RasterEraseWindowOn();
// A polyline, polygon or Bezier has its first click (in either edit mode).
[[nodiscard]] bool PenShapeInProgress();
// The shape in progress is a Bezier or PolyBezier (the drawing menu offers a sharp point).
[[nodiscard]] bool PenShapeIsBezier();
// The side count of the shape in progress.
[[nodiscard]] int PenShapeSegmentCount();
// Key # (765) and the drawing menu's "Make Last Point Sharp": the next click is a corner.
void ToggleSharpPointNext();

// A pointer move with a tool in use: the rubber band follows the pointer.
void TrackPenToolPointer(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// A release of a Draw tool: in raster edit mode the shape drawn into the raster, the next vertex of
// a shape, the arc's first chord, or the erase window wiped; in vector edit mode the shape or the
// next side of a clicked shape appended to the drawing. False when the release is no Draw tool's.
bool CompletePenTool(platform::ui::WindowHandle window, platform::gdi::Point down, platform::gdi::Point up);

// How a polyline or polygon being clicked ends.
enum class PenShapeEnd { Complete, Close, Quit };
// Draws the shape (open, or closed back to its first vertex; a polygon always closes) or drops it,
// and takes its feedback off the view. Nothing when no shape is in progress.
void FinishPenShape(platform::ui::WindowHandle window, PenShapeEnd end);
// Removes the last vertex of the shape being clicked (the drawing menu's Undo Last Segment).
void UndoLastPenSegment(platform::ui::WindowHandle window);

// Esc: the rubber band goes, a shape being clicked is dropped, the arc's first chord forgotten; the
// raster is untouched. False when nothing was in progress.
bool CancelPenGesture(platform::ui::WindowHandle window);

// Another tool or pen type was chosen: a shape being clicked is dropped, its sides leave the drawing.
void AbandonPenShape();

// Back to the start values (no feedback is drawn or erased).
void ResetPenToolsState();
