// The heads of arrow lines as HPGL pen strokes.
#pragma once

class DxfOutput;

// The three or six strokes of the heads of an arrow of type 7, 8 or 9 whose shaft runs from
// (x1, y1) to (x2, y2) in plotter units, each "PA x0,y0;PD x0,y0,x1,y1;PU;" on a line of its own
// with the coordinates cut toward zero. Other types and a zero-length shaft draw nothing.
void WriteHpglArrowheads(DxfOutput& out, double x1, double y1, double x2, double y2, int type);
