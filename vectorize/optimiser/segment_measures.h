// The length and angle of a segment of the segment table, measured from its ends and remembered
// with the exact ends they were taken from, so that a preparation measuring every segment again
// takes the atan2 and hypot only of the segments whose ends changed.
#pragma once

// Angle of segment p (its first point) written on both points: atan2(y1 - y2, x1 - x2) in
// degrees; reused while the ends are bit for bit those it was last taken from.
void MeasureSegmentAngle(int p);

// Length of segment p written on both points; reused likewise.
void MeasureSegmentLength(int p);

// Length and angle of segment p taken afresh from its ends as they are now and written on both
// points, as a pass does after moving an end; remembered for the next measures of the segment.
void RemeasureSegment(int p);

// Forgets every remembered measure (the start of a run).
void ForgetSegmentMeasures();

// Set, RemeasureSegment writes its values without remembering them, so that only the two measures
// above fill the memos; for comparing the two.
extern bool PassMeasuresForgotten;
