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

// Set, every run finds the spots of the points, measures the turns between segments, decides which
// branch a chain takes and traces every chain afresh instead of taking up those a run over the same
// places found; for comparing the two.
extern bool CurveRunsFindSpotsAfresh;
// Set, every run lays out the sorted order (the points' positions, the chains' starts and the places
// by position) afresh, instead of taking up the positions and starts of the run before over the
// same order and laying out the places only when a point moved; for comparing the two.
extern bool CurveRunsLayOutOrderAfresh;
// Set, a trace collects the branches at a node, looks up the turns it kept and sets a branch's
// side by tests and jumps instead of by arithmetic and selects (which of them a step takes is as
// good as random); for comparing the two.
extern bool CurveTraceJumpsOnBranches;
// Set, the spot of every point is looked up for it alone, instead of being taken from the look-up
// made for another point lying exactly at the same place when that look-up shows it is theirs too;
// for comparing the two.
extern bool CurveSpotsFoundOneByOne;
// Set, the arc and curve runs look up the branch decisions kept at each segment end and keep their
// own, as the rectangle and circle runs do, instead of deciding every step afresh; for comparing
// the two.
extern bool CurveArcRunsKeepDecisions;
// Set, the rectangle and circle runs look up the branch decisions kept at each segment end and keep
// their own, instead of deciding every step afresh; for comparing the two.
extern bool CurveRunsKeepDecisions;
// Set, a chain taken up from the run before looks up when the class of each point it read last
// changed, instead of first when that of any of the 32 points numbered with it did, and the chain
// notes every segment it steps onto, instead of only the first of each direction (the others are
// points of a spot it read); for comparing the two.
extern bool CurveTakeUpReadsEveryPoint;
// Set, a chain the rectangle run keeps notes the spots it read by their ranges in the spot pool, and
// a take-up checks them even when no class has changed since the chain was traced, instead of the
// chain noting the points themselves and the take-up checking them only when some class changed;
// for comparing the two.
extern bool CurveTakeUpsReadSpotRanges;
// Set, the chains' starts are read one by one as they come, without asking the memory ahead for
// what the starts a few further on read first; for comparing the two.
extern bool CurveStartsReadInTurn;
// Set, a run that takes up the chains of the run before asks the memory ahead for what each start
// would read first for its trace, as the other runs do, instead of asking nothing; for comparing
// the two.
extern bool CurveTakeUpRunsAskAhead;
// Set, a chain taken up from the run before finds the first end of each of its segments by a test
// of the point's parity, instead of working it out; for comparing the two.
extern bool CurveTakeUpsTestParity;
// Set, a run over the order of the run before whose places a few node moves changed builds the
// spot index anew and finds every spot again, instead of moving those points in the index and
// finding again only the spots a moved point left or joins (or, where the rows do not rise, those
// within a window of one); for comparing the two.
extern bool CurveSpotIndexBuiltAfterMoves;
// Set, a run over the order of the run before compares every point's place with the place its
// position holds in the spot index, instead of taking whether a point moved since the run before
// from the comparison of the places with those of that run; for comparing the two.
extern bool CurvePlacesComparedWithIndex;
// Set, a run's start looks for the class changes made since the last run point by point, instead of
// first comparing the classes of a block of 64 points without a jump on each and going through the
// points of a block only where one changed; for comparing the two.
extern bool CurveClassChangesFoundPointByPoint;

// 1 when every pixel of the square (x +- half, y +- half) is inside the view and was ink before
// the run's raster passes; 0 outside a run.
[[nodiscard]] int IsSquareAllInk(int x, int y, int half);
