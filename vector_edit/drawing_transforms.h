// Rotating, scaling and moving the whole drawing, or the entities of one mark, in place: the
// records of the work file and the text strings, and in image mode the canvas. The passes take no
// undo step (their commands delete the undo files); a result that is not finite or leaves the
// coordinate range is refused whole.
#pragma once

#include "platform/ui/ui_types.h"

inline constexpr double kCoordinateLimit = 2147483647.0; // the largest magnitude a coordinate may take

// mode 1: image mode (about the canvas centre, onto a canvas that holds the turned one); 0: about
// (cx, cy). Records from firstRecord and text strings from firstText (-1 none) whose mark equals
// mark, and whose type has the sign (0 any) are turned by VectorEdit.RotationAngle. finish 1
// repaints. 0 done, -1 refused or not written.
int RotateVectors(int mode, double cx, double cy, int firstRecord, int firstText, int mark, int sign,
                  int finish);
// The factors are VectorEdit.UniformScaleFactor when above 0, else SelectionScaleFactors. mode 1
// scales about (0, 0) onto a scaled canvas. 0 done, -1 refused, not written or an empty canvas, -2
// a canvas beyond ApplicationDefaults.DrawingExtentLimit.
int ScaleVectors(int mode, double cx, double cy, int firstRecord, int firstText, int mark, int sign,
                 int finish);
// Moves by (dx, dy); 0 done, -1 refused or not written.
int MoveVectors(int firstRecord, int firstText, int mark, int sign, double dx, double dy, int finish);
