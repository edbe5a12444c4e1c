// Path tracking: following the thinned ink of the run area into chains of unit steps, cutting
// the network at nodes and bridging short gaps.
#pragma once

#include "vectorize/tracking/state.h"

#include <cstdint>

class PixelTestTable;

// Direction codes, clockwise from up-left with y down: even codes are diagonals, odd codes
// orthogonal, and d + 4 (modulo 8) is the opposite of d.
enum TrackingDirection : int {
    kDirUpLeft = 0,
    kDirUp = 1,
    kDirUpRight = 2,
    kDirRight = 3,
    kDirDownRight = 4,
    kDirDown = 5,
    kDirDownLeft = 6,
    kDirLeft = 7,
};
inline constexpr int NoDirection = 8;
inline constexpr int NeighbourOffsets[kDirectionCount][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                             {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};

// Follows every ink pixel of ViewRect (less two pixels each side) in RasterBits, erasing what it
// follows, and hands each finished path to FinishTrackedPath. The run points
// VectorizeBuffers.RasterWorkCopy (and lpEditDib for colour separation) at its copies first.
// Polls Esc once per scan row and per progress step; a cancel ends the current path cleanly and
// leaves CancelRequested set.
void TrackPaths();

// Appends one integer step; 0, or -1 when the table reached its limit (the path so far has then
// been reduced and emitted and the table is empty again).
int AppendPathStep(int x1, int y1, int x2, int y2);
// Appends one double step; the same result rule. With the Picture/Photo type the table is left
// full for the caller, and further appends are refused (-1, nothing written).
int AppendRegionStep(double x1, double y1, double x2, double y2);

// Bridges a gap of at most GapJumpDistance pixels from the path end (x, y) to the end of another
// line; 1 with *direction the direction the path goes on in, else 0.
int JumpPathGap(int x, int y, int* direction, int previousDirection);
// The same with the ink answers of the tracking run (the test of the saved pixels of colour
// separation asks TestRasterPixel, as it changes the ink rule for its time).
int JumpPathGap(int x, int y, int* direction, int previousDirection, const PixelTestTable& test);

// Appends a node (compacting a full table first); the new node's index, or 0 when the table is
// still full (reported once per TrackPaths call; nothing is written past the table).
int AddPathNode(int x, int y);

// Empties the tracking tables (steps, nodes, flags) and the move tables.
void ResetPathTracking();
