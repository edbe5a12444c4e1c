// Hatch lines: families of parallel segments in one direction band whose ends each meet the
// boundary of the hatched area in a T. The regularly spaced lines of each family are written as
// HATCH LINE records sharing a new group id and leave the segment table.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class PassWarning;

// Direction codes of the bands: 0 horizontal (180), 1 vertical (90), 2 60, 3 45, 4 30, 5 120,
// 6 135, 7 150 degrees; a code above 7 accepts every direction. Angles are those of the segment
// table (upper end first, so in [-180, 0], +180 exactly horizontal); band 0 takes lines rising to
// the right (near 0) as well as falling (near -180).
[[nodiscard]] bool InHatchBand(int direction, double angle, double tolerance);

// One direction over the prepared table (candidates kind 1 and Ordered with their angles, dash
// and arrow segments kind 0, the raster order sorted). The families found are appended at the end
// of the work file as HATCH LINE records, one group id each, and their segments get kind 5; a
// family of one stays an ordinary segment. Families are looked up among this batch's segments
// only. A point missing from the sorted order shows `warning` (one of its own when none is given)
// and the pass goes on. Returns 0, or -1 when a record could not be written (the store has said
// so): the lines not yet written then stay in the table as they were.
int IdentifyHatchLines(int direction, double tolerance, PassWarning* warning = nullptr);

// The lines of one family, members[from, to) as (group, first point) in table order, that make a
// section hatch, in table order: the longest run of at least three lines, side by side across the
// direction, whose spacing is regular and at most a few millimetres. Parallel lines that merely
// end on other lines (a drawing's own outlines, rows of a table, lines of a dense sheet) are spaced
// as they fall: none of them is returned, and they stay ordinary lines.
[[nodiscard]] std::vector<int> SectionHatchLines(const std::vector<std::pair<double, int>>& members, size_t from,
                                                 size_t to);
