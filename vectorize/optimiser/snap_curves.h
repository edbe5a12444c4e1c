// Curve recognition over the segment table: chains of short segments traced through their nodes
// and written as solid rectangles, circles, arcs or Bezier curves.
#pragma once

// Modes of SnapCurves.
inline constexpr int SnapRectangles = 0;      // small filled four-sided blocks: POLYGON-SOLID
inline constexpr int SnapCircles = 1;         // round closed chains: CIRCLE, small filled dots CIRCLE-SOLID
inline constexpr int SnapCirclesAsArcs = 2;   // the same circles as two half-circle ARCs
inline constexpr int SnapCirclesAsCurves = 3; // the same circles as four quarter-circle BEZIERs
inline constexpr int SnapArcs = 4;            // runs of a chain on one circle: ARC
inline constexpr int SnapCurvesToBeziers = 5; // whole chains through the curve fitter: BEZIER and LINE

// The longest chain, in segments.
inline constexpr int CurveChainLimit = 198;
// The most branches kept at one chain node.
inline constexpr int CurveBranchLimit = 5;

// Works over SegmentTable in the order of PointSort.SortIndexArray (sorted by kind and raster order
// just before). output 1 writes entities and drops the segments they replace (modes 4 and 5 always
// write); offset is added to every written coordinate. Branch ends that met a replaced chain are
// moved onto the new curve through the node-move table, which the caller sorts and applies.
// The chain being traced lives in the double form of the path-step table.
// When the node-move table cannot take the moves of an entity, or the work file refuses one, the
// call ends with one message, that entity is not written and its segments stay as they were.
void SnapCurves(int mode, int output, double offset);

// 1 when every pixel of the square (x +- half, y +- half) is inside the view and was ink before
// the run's raster passes; 0 outside a run.
[[nodiscard]] int IsSquareAllInk(int x, int y, int half);
