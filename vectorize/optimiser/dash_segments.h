// Dashed and dash-dotted lines: rows of short aligned segments in the segment table become the
// few straight pieces that path reduction makes of each row, typed DASH LINE or DASH-DOT LINE.
#pragma once

// Rows start from segments of the given kind and run down the order of the last raster-order
// sort. Uses the path step table and the path-end moves as scratch (the optimiser gives them back
// to the tracker afterwards). Nothing happens with the Dash Line setting or MaxDashLength 0.
void IdentifyDashSegments(int kind);

// The walk's two measures of a candidate dash, as the rows decide them. Whether a candidate
// (gapX, gapY) from the row's end lies further than maxGap from it.
bool DashBeyondGap(double gapX, double gapY, double maxGap);
// Whether the direction from a candidate's far end to the row's last dash, (dx, dy), runs along
// both the last dash's angle and the candidate's: its size in degrees within 10 of each angle's
// size, or more than 170 from it.
bool DashInLine(double dx, double dy, double angleLast, double angleE);
// The sine and cosine of the size of a row's last angle in radians (its size in degrees over
// 57.29577951), within 1e-9, for a size up to 180 degrees; 0 and 0 for a larger size or no number.
void DashLineOf(double angleLast, double* sine, double* cosine);
// Whether the direction (dx, dy) lies off the line whose size has the sine and cosine given (by
// DashLineOf) by more than DashInLine's bound and a margin: DashInLine is false then, whatever
// the candidate's angle. The rows' look-ups ask it first.
bool DashOffTheLine(double dx, double dy, double sine, double cosine);
