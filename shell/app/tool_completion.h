// The completion of a mouse gesture on the main window: the left-button release decides which tool
// it belongs to, turns the recorded client points into image points and hands the work on; the
// XOR rubber band of the plain pointer and of Zoom Window; Esc ending a gesture.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <array>

// Installs FinishMouseTool as the main window's completion of a release.
void InstallToolCompletion();

// The release (lParam: client x in the low 16 bits, y in the high 16 bits, both unsigned); 0.
int FinishMouseTool(platform::ui::WindowHandle window, platform::ui::LPARAM packed);

// The drag box of the plain pointer from Mouse.RubberBandStart to .RubberBandEnd, clipped to the view
// area, drawn with the focus rectangle (XOR): a second draw removes it.
void DrawRubberBox(platform::ui::WindowHandle window);

// Zoom Window by two clicks: while the first corner waits, the band follows the pointer.
void TrackZoomClickBand(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// A pointer move with a tool in use (PointerMode 0): the tool cursor follows the pointer over the
// raster and comes off outside it; a Pan drag moves the view.
void TrackToolPointer(platform::ui::WindowHandle window, platform::gdi::Point pointer);

// Takes Zoom Window's feedback off the view (the drag box, the band of a first click) and forgets a
// waiting first corner. Zoom Window's own command calls it when the tool ends.
void EndZoomWindowGesture(platform::ui::WindowHandle window);

// Esc: the gesture in progress ends with its feedback taken off; Zoom Window and Pan end as their
// commands end them.
void CancelToolGesture(platform::ui::WindowHandle window);

// The two release points in image coordinates, as the tools receive them: the real form (vector
// tools, picks) and the integer form (raster tools); both first take off the tool feedback's half
// pixel offset.
std::array<platform::gdi::Point, 2> ReleasePointsAsPixels(platform::gdi::Point down, platform::gdi::Point up);
// Grid rounding of the tools that snap to the grid: each coordinate to the nearest multiple of the
// spacing (halves away from zero) while grid snapping is on and the spacing is not 0.
double GridRound(double c);
