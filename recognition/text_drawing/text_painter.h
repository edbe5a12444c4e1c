// The drawing's texts on a device context (the view, a printout, a preview, the Rasterize buffer)
// and the picks that find a string at a point or in a rectangle.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"

// Draws the text strings (from FirstDrawnTextString on, filtered by RepaintMarkFilter) with their
// fonts under the view mapping dc carries, with the ink-box and insertion-point overlays of the
// view options; the rectangle is in image pixels, corners in any order. 0, or -1 when the
// TextStore cannot be opened (after its message).
int DrawTextStrings(platform::gdi::DcHandle dc, double x0, double y0, double x1, double y1);

// Draws the recognised characters of the object table with their boxes and confidences.
void DrawRecognisedChars(platform::gdi::DcHandle dc, double x0, double y0, double x1, double y1);

// 1 when a corner of string index's box, turned by its angle, lies in the rectangle widened by
// tolerance; else 0.
[[nodiscard]] int GetTextBoxCorners(double tolerance, int index, double x0, double y0, double x1, double y1);

// 1 when the pick point lies in string index's box widened by tolerance; corners then holds the
// five points (ten doubles) of its turned box from the insertion point back to it. Else 0.
[[nodiscard]] int IsPickInTextBox(double tolerance, int index, double corners[10]);
// The same test at the point p (the snap highlight tests the cursor, not the pick).
[[nodiscard]] int PickInTurnedTextBox(double tolerance, int index, PointD p, double corners[10]);

// Lets the view's repaint draw the texts after the vectors.
void InstallTextDrawing();
