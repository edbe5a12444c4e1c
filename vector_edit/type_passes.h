// The small passes over the records: the solid and outline twins swapped, one Z value written,
// polygons of fewer than three edges deleted. No pass takes an undo step.
#pragma once

// Swaps CIRCLE / CIRCLE-SOLID, POLYGON / POLYGON-SOLID and POLYBEZIER / POLYBEZIER-SOLID from record
// first on; only the selected records while a selection exists, which is cleared afterwards.
// 0 done (or nothing to do), -1 without a work file or when it could not be written.
int SwapVectorTypes(int first);
// Writes VectorEdit.ZValue as both Z values of every record from first on (the selected ones while
// a selection exists, which is cleared afterwards); the same results.
int SetVectorZValue(int first);
// Deletes each polygon (POLYGON or POLYGON-SOLID) with fewer than three edges of non-zero length;
// the same results.
int DeleteDegeneratePolygons();
