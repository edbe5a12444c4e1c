// End-point snapping: a point of an entity being created or edited moves onto a neighbouring
// entity of the drawing (one of its ends, or the entity itself along the edited record's
// direction), and the corner snap of two edited records. The records being edited are the saved
// copies of the PendingUndoStore.
#pragma once

// end 1: the start of a new record, a grab point released where it was picked or the point of a
// collapsed record; 2: the end of a new record; 0: a grab point moved elsewhere. Result: -1 nothing
// was attempted; 4 an end point or circle centre; 3 a crossing; 2 a foot point or radial point;
// 1 a tangent point; 0 nothing found.
int SnapEndpointToNearest(double* x, double* y, int end);
// -1 when it does not apply or moved the point (the crossing of the two infinite end lines); 0
// when the crossing lies farther than the snap distance.
int SnapToIntersection(double* x, double* y, int end);

// Installs the snap as the one the vector store's appends use.
void InstallEndpointSnapper();
