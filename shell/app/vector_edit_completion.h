// The shell side of the vector edit tools: what a left-button release hands to Move Grab Point,
// Join Vectors, ModifyVector and the area marking, the drag calls of Move Grab Point while the
// button is held, and the Measure tool's line.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <string>

struct VectorToolShellStateRecord {
    int MeasureMode = 0;       // Measure waits for its line
    int ShowMeasureResult = 0; // the result goes to a message box
    double MeasuredDistance = 0.0;
    double MeasuredExportDistance = 0.0;
    std::string EntityText; // what the last query pick named
    // The reference line for rotation (Ctrl+L) borrows the Line tool; the modes it replaced.
    int SkewLineMode = 0;
    int SavedRasterEditMode = 0, SavedVectorEditMode = 0, SavedEraseModeOn = 0, SavedLineTool = 0;
    double RotationAngle = 0.0; // degrees, positive clockwise: the turn that levels the line
};
extern VectorToolShellStateRecord VectorToolShell;
void ResetVectorToolShellState();

// The click group of vector edit mode, tested before every other tool: the Erase pen, a Select
// click, a pick tool's click and the change tools go to ModifyVector. False when the release is
// not theirs.
bool CompleteVectorClickTool(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                             platform::gdi::Point down, platform::gdi::Point up);
// The later vector tools: a selection or erase window, the release of Move Grab Point, Join
// Vectors. False when the release is not theirs.
bool CompleteVectorDragTool(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                            platform::gdi::Point down, platform::gdi::Point up);
// Measure's line from the down to the up point; false when Measure is not waiting.
bool CompleteMeasureTool(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                         platform::gdi::Point down, platform::gdi::Point up);
// The reference line for rotation: the smaller turn, within 45 degrees, that makes the line from
// down to up (client pixels) horizontal or vertical; false when the line tool is not borrowed.
bool CompleteReferenceLine(platform::ui::WindowHandle window, platform::gdi::Point down,
                           platform::gdi::Point up);
// The turn itself, for a line between two device points.
[[nodiscard]] double ReferenceLineRotation(platform::gdi::Point down, platform::gdi::Point up);
// A selection polygon finished while selection by polygon is on: the shape's segment records, from
// record firstRecord to the end of the work file, become the closed DrawnPolygon (closed to
// firstPoint, image pixels) and are deleted; what lies inside is selected, the selection repainted
// and 706 posted. False when there was no segment to take.
bool CompletePolygonSelection(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                              int64_t firstRecord, double firstX, double firstY);
// A pointer move with the button held: Move Grab Point's search call at the first move of the
// press, its drag calls after it.
void TrackMoveGrabPoint(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// The services vector editing lends the store and the undo files: the end-point snap, the repaint
// of an image box, the UnDo button.
void InstallVectorEditServices();
