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
// Set, modes 1 to 7 always sort the table before applying their node moves, as when the order is
// read after the call; for comparing the two ways.
extern bool CombineSortsBeforeNodeMoves;
// Set, the node moves applied without the sort search every point of the table that a source may
// lie near instead of only those the grid finds near the sources; for comparing the two ways.
extern bool CombineSearchesEveryPointForNodeMoves;
// Set, the chains are built walking every position of the order instead of only those of the
// segments that take part in the mode and of the heads merges make; for comparing the two ways.
extern bool CombineWalksEveryPosition;
// Set, every look-up of the ends meeting a point is made afresh instead of taken from one made
// before with nothing moved since that could change it, its points are sorted by their positions
// in the order instead of the positions themselves, and the look-up of a move's source near a point
// asks all nine pixels its offsets give, the same ones again too, each found by a floor of its own
// from the library, and the sources' table even where the map of pixels holding sources has none;
// for comparing the two ways.
extern bool CombineLooksUpAfresh;
// Set, every length and angle a segment is given is taken from hypot and atan2, and every distance
// of a junction from a chain's line from the library, instead of those of segments along an axis
// being written down and the distances estimated first, the library asked only where the estimate
// lies too near the bound it is compared with; for comparing the two ways.
extern bool CombineMeasuresByLibrary;
// Set, a point moved to where it already lies is handed to the grid as every other move is,
// instead of left alone; for comparing the two ways.
extern bool CombineFilesEveryMove;
// Set, the positions a look-up of the ends near a point finds are ordered by the insertion sort
// however few they are, instead of up to four by exchanges of pairs; for comparing the two ways.
extern bool CombineSortsFewByJumps;
// Set, the node moves of modes 1 to 7 are sorted by the key sort over the key array, instead of as
// packed words of their sources' rows, columns and numbers; for comparing the two ways.
extern bool CombineSortsNodeMovesByKeys;
