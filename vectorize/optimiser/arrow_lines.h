// Arrow lines: segments that end in a filled arrowhead. A probe along the segment measures the
// ink width near each end in the pixels as they were before thinning; a widening like an
// arrowhead is kept unless another segment ends there and runs back along the candidate, which
// makes the blob a junction of two lines meeting at an acute angle.
#pragma once

class PassWarning;

// The arrowhead test of the raster pen's line walk: walks the pixel line between the whole-pixel
// ends, upper end first (y1 <= y2 after ordering), and measures the ink width across it within
// 1.5 x min(MaxArrowheadLength, 160) pixels of each end, in VectorizeBuffers.lpEditDib (RasterBits
// when no run holds a saved copy), counting only pixels inside ViewRect. The low 16 bits of the
// result: 0 no arrowhead, 1 at the first (upper) end, 2 at the far end, 3 at both.
[[nodiscard]] int ProbeArrowheads(int x1, int y1, int x2, int y2);
// The direction code (kStep's, 3 to 7) of the probe's walk from (x1, y1) to (x2, y2):
// by the angle atan2(y1 - y2, x1 - x2) in degrees against -22.5, -67.5, -122.5 and -157.5.
// ArrowWalkDirectionByAngle takes the arctangent; ArrowWalkDirection the same code without it
// for all but walks within a hair of a bound.
[[nodiscard]] int ArrowWalkDirection(int x1, int y1, int x2, int y2);
[[nodiscard]] int ArrowWalkDirectionByAngle(int x1, int y1, int x2, int y2);

// The ends of the probe's code (1 first point, 2 second point, 3 both) that stay arrowheads for
// the segment whose first point is `point`: an end is taken away when another live segment ends
// within a pixel of it and arrives there within 30 degrees of the candidate's outward direction
// (the difference taken round the full circle). Both claimed ends are examined. The sorted order
// in SortIndexArray must be current; when it does not hold a point, `warning` (if given) is shown
// with the caption naming what is missing and that end is kept unexamined.
[[nodiscard]] int ConfirmArrowheads(int point, int code, PassWarning* warning = nullptr);

// 0 when the segment may become an arrow line with this code, 1 when it is to be left alone (not
// a live segment, or no claimed end survives ConfirmArrowheads).
[[nodiscard]] int IgnoreArrowLine(int point, int code);

// The arrow step over the prepared table (live segments kind 1 and Ordered, the raster order
// sorted): every live segment longer than 23 pixels with a confirmed arrowhead gets arrowType
// 7 (first end), 8 (second end) or 9 (both) on both points. A broken sorted order shows one
// "IgnoreArrowLine" warning for the whole step.
void MarkArrowLines();
