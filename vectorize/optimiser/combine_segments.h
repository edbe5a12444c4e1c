// Merging chains of nearly collinear segments of the segment table into single segments.
#pragma once

// Chains the optimiser's passes may start per call, and the junction entries they may record.
inline constexpr int CombinedVectorCapacity = 2000;
inline constexpr int CombineJunctionCapacity = 4000;

// Works on the segments whose kind equals `kind`, in the order SortIndexArray holds for the
// table's current points; a merged chain is carried by its last segment, the others are absorbed
// (kind + 10). With connect 0 a chain is split again where other segments branch off it, with
// connect 1 it stays whole and only the branch ends are moved onto it. Mode 0 takes every
// direction; modes 1 to 7 take only segments near -90, -60, -45, -30, -120, -135 or -150 degrees
// and straighten them onto that direction, the ends that met them following through the node
// moves. Mode 1 also takes segments at most 2.5 pixels wide and at least 5 high.
// `orderRead` false says that the caller sorts again before anything reads SortIndexArray: the
// node moves of modes 1 to 7 are then applied without sorting the table first where that gives
// the same moves, leaving SortIndexArray as it was.
void CombineVectors(int kind, double deviation, int mode, double tolerance, int connect,
                    bool orderRead = true);
