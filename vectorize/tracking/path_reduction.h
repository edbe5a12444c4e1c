// Path reduction: end moves, merged runs of equal steps, corners and the recursive split of a
// tracked path into straight segments.
#pragma once

#include "vectorize/tracking/state.h"

// Reduces the path held in the step table; with emit 1 hands each segment to OptimizeVectors
// (from a private copy, so a batch of the optimiser that runs meanwhile cannot disturb it),
// with emit 0 leaves the reduced records in the table (PathStepCount := their number).
void FinishTrackedPath(int reduce, int emit);

// Marks runs of equal steps first..last and merges each into its first record (keep 2).
void CollapseEqualSteps(int first, int last);
// Moves the records with keep != 0 down from *first; *last becomes the last kept one.
void CompactPathRecords(int* first, int* last);
// Clears keep first..last and marks corners with keep 1.
void MarkPathCorners(int first, int last, int shortLimit, int longLimit);

inline constexpr int SplitCallLimit = 32000;
// -1 done, -2 when the call limit stopped the split.
int SplitPathAtFarthestPoint(int a, int b, double tolerance, int top);
// x, y point coordinates and flag per point (1-based arrays covering a..b).
int SplitImportedPathAtFarthestPoint(double* x, double* y, int* flag, int a, int b, double tolerance,
                                     int top);

// Stores the points of an integer record and its runs (keep unchanged).
void SetPathRecord(int index, int x1, int y1, int x2, int y2);
// The signed inclusive run length of a coordinate difference.
[[nodiscard]] int RunLength(int difference);
