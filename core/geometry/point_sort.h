// The shared key sort and the raster-order sort of point lists.
#pragma once

// Sorts PointSort.SortKeyArray[first..last] ascending and applies every exchange to
// order[first..last]. Indices outside 0..SortKeyCapacity are refused (nothing is sorted).
void ShellSortKeys(int first, int last, int* order);

// u, kind and v are numbered from 1; rows (u) first, then the kind, then columns (v). Returns 0,
// or -1 when count exceeds the key array (nothing is changed).
[[nodiscard]] int SortPointsByKindAndRasterOrder(int count, const double* u, const short* kind,
                                                 const double* v);
