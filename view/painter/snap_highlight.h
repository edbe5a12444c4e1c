// The snap highlight: what the active tool would take at the cursor (a node, a curve, a text box
// or a filled region) marked with an inverting outline, and its information in the tooltip.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>

// The tool in use, as SnapHighlightState.SnapTool holds it.
enum SnapToolKind : int {
    kSnapToolNone = 0,
    kSnapToolSelect,       // a selection toggle (Select, Query Vector Type) or an area tool
    kSnapToolDraw,         // a Draw tool with the Draw pen, or the Text tool
    kSnapToolMoveGrab,     // Move Grab Point (plain or ortho), or placing a pasted selection
    kSnapToolLineConvert,  // Split Line, Line to Arc, Line to Bezier, Line to Alternative Line
    kSnapToolJoin,         // Join Vectors
    kSnapToolArcToLine,    // Arc to Line
    kSnapToolBezierToLine, // Bezier to Line
    kSnapToolRecolour,     // recolouring armed with no area tool
};

// Results of HighlightSnapEntity.
enum SnapHighlightResult : int {
    kSnapInactive = -1,
    kSnapNothing = 0,
    kSnapErased = 1,
    kSnapNode = 2,
    kSnapCurve = 3,
    kSnapTextBox = 4,
    kSnapRegion = 5,
};

// The area is a box in image pixels: for a mouse move the pick point +- GrabSnapDistance with reset
// 0; a repaint passes ViewRect with reset 1 to erase the mark while the screen still shows it.
int HighlightSnapEntity(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double x1, double y1,
                        double x2, double y2, int reset);

// Draws the whole outline of the chain, poly-Bezier or solid circle whose first record is at the
// position, in the context's pen and mix; 0, or -1 for another type (the caller draws it). The work
// file's buffer and position are kept.
int DrawEntityOutline(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int64_t position,
                      int* drawn);
// Draws one segment for every other hatch line or solid polygon of the group of the record at the
// position; its group id (0 when it has none).
int DrawEntityGroup(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int64_t position);
