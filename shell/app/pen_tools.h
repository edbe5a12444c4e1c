// The Draw tools of raster edit mode on the main window: the XOR rubber band that follows the
// pointer (line, rectangle, circle, the arc's chord and then its arc, the next side of a polyline
// or polygon), the release that draws the shape into the raster with the square pen (one undo step
// per shape), the shape clicked point by point and finished from the drawing menu, Esc, and the
// Text tool's click.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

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
    // A polyline or polygon being clicked: its vertices in image pixels.
    std::vector<platform::gdi::Point> ShapeVertices;
    int ShapeTool = 0; // 1 Polyline, 2 Polygon: the tool the shape was begun with
    int ShapeSegmentsShown = 0;
};
extern PenToolsState PenTools;

// A raster Draw tool is on in raster edit mode (not the selection's polygon).
[[nodiscard]] bool RasterPenToolOn();
// A vector Draw tool of one drag (Line, Ortho Line, Rectangle, Circle, Point) or the Arc (two
// drags) is on in vector edit mode: its release appends the shape to the drawing.
[[nodiscard]] bool VectorPenDragToolOn();
// A polyline or polygon has its first click.
[[nodiscard]] bool PenShapeInProgress();

// A pointer move with a tool in use: the rubber band follows the pointer.
void TrackPenToolPointer(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// A release of a raster Draw tool: the shape drawn into the raster, the next vertex of a shape, or
// the arc's first chord. False when the release is not a raster Draw tool's.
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

// Back to the start values (no feedback is drawn or erased).
void ResetPenToolsState();
