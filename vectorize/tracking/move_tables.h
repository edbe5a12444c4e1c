// The two point-move tables and the raster-order sort of point lists.
#pragma once

#include "vectorize/tracking/state.h"

#include <vector>

// 0, or -1 without storing when the table holds MoveTableCapacity moves.
int AddPathEndMove(double fromX, double fromY, double toX, double toY);
// The first move, in table order, whose source truncated toward zero is (x, y); null when none.
// Looked up through an index that follows appends; whoever rewrites the table otherwise calls
// InvalidatePathEndMoveIndex.
[[nodiscard]] const PathEndMove* FindPathEndMove(int x, int y);
void InvalidatePathEndMoveIndex();
int AddNodeMove(double fromX, double fromY, double toX, double toY);
// NodeMoveOrder := the moves by the raster order of their source points.
void SortNodeMoves();
// Moves every live SegmentTable point that sits on a move's source to its target, walking the
// order of the last sort, then empties the NodeMoveTable.
void ApplyNodeMoves(int mode);
// ApplyNodeMoves(1) as it would go after SortPointsByRasterOrder(count, y, x) of the table as it
// is, without that sort (SortIndexArray is neither read nor written), the moves sorted already:
// true when done; false, with nothing changed, where the outcome could depend on the order the
// sort would give points of one row (then sort and apply as usual).
[[nodiscard]] bool ApplyNodeMovesWithoutSorting(int count);
// The same, searching only the points `near` lists (in any order, some more than once if need
// be): it must hold at least every point lying within 0.1 of a move's source in x and in y, as
// a look-up of the points near each source gives; points it lists beyond those cost only their
// search. The points it leaves out may lie on any row, the raster's or not.
[[nodiscard]] bool ApplyNodeMovesWithoutSorting(int count, const std::vector<int>& near);

// The raster-order key of (u, v): rows (u) first, then columns (v). Each coordinate is rounded
// and masked to its low 16 bits in 64-bit arithmetic, so every coordinate of an image up to
// 65535 x 65535 keeps its own place (negative ones sort as large ones).
[[nodiscard]] double RasterOrderKey(double u, double v);
// Fills SortIndexArray[1..count] (and count + 1, count + 2 with their own numbers) with the point
// numbers in raster order; 0, or -1 when count exceeds the sort arrays (nothing changed).
int SortPointsByRasterOrder(int count, const double* u, const double* v);
