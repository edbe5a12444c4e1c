// The warp's control points: where a feature is in the image and where it should be after the
// warp, at most twenty, with the errors of the last fit, and their text file (".con").
#pragma once

#include "platform/gdi/gdi_types.h"

#include <functional>
#include <string>

inline constexpr int ControlPointCapacity = 20;

// One row: number 0 marks an empty row; enabled 1.0 takes part in the fit, 0.0 not.
struct ControlPoint {
    double Number = 0;
    double SourceX = 0, SourceY = 0;
    double TargetX = 0, TargetY = 0;
    double Enabled = 0;
};

struct ControlPointsState {
    ControlPoint Rows[ControlPointCapacity];
    int Count = 0;
    // The x and y error of each row after the last warp.
    double ResidualX[ControlPointCapacity] = {};
    double ResidualY[ControlPointCapacity] = {};
    // The add tool waits for its line (Add (Mouse) Control Point); the dialog's request on closing:
    // 1 add a point with the mouse (and open again), 2 run the warp.
    int AddControlPointMode = 0;
    int WarpPointFromDialog = 0;
    // The add tool's feedback on the view while its button is held: the marker circle at the
    // press and the line from there to the pointer (client pixels), drawn by inversion.
    int FeedbackShown = 0;
    platform::gdi::Point FeedbackFrom{}, FeedbackTo{};
    // Draws point n (1-based) on the view; the shell installs it, nothing until then.
    std::function<void(int number)> DrawPoint;
};
extern ControlPointsState ControlPoints;

// Appends an enabled point and draws it; nothing for a point equal to one already there, a beep
// when the table is full. 1 when added, 0 when not.
int AddControlPoint(platform::gdi::DcHandle hdc, double sx, double sy, double tx, double ty);
// Removes row index (0-based); the rows after it move up and are numbered again. False for an
// empty or missing row.
bool RemoveControlPointRow(int index);
// Empties the table and the errors.
void ClearControlPoints();
// Up to eight points with source = target at the rectangle's corners and edge midpoints, from the
// top-left clockwise; a beep and stop when the table fills. The number added.
int AddEdgeControlPoints(platform::gdi::DcHandle hdc, const platform::gdi::Rect& r);

// Writes one line per row, "%.15g, %.15g, %.15g, %.15g, %.15g, %.15g,". 0, or -1 after the
// message "%s %s" of the path and "has not been opened" (caption "Control Points File Error").
[[nodiscard]] int WriteControlPointsFile(const std::string& path);
// Reads a control points file into the table (at most twenty rows, numbered in file order). A file
// that cannot be opened, or whose lines do not each hold six finite values, is refused whole with a
// message and the table stays as it was. 0 or -1.
int ReadControlPointsFile(const std::string& path);

void ResetControlPointsState();
