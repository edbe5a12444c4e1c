// Which segments the orthogonal passes leave at their own angle: squaring moves a line's ends
// across its ink, so a line is squared only where its ends stay within the deviation of where
// they were, and lines meeting at corners (a rectangle's sides) are squared together or not at all.
#pragma once

#include <cstdint>
#include <vector>

// Per point of the segment table (both points of a segment alike), 1 where the segment is near an
// axis within `tolerance` degrees but is to keep its angle: its straight run along the axis (the
// collinear segments end to end) would move an end by more than `deviation` pixels when squared,
// or a run it meets end to end at a corner would.
std::vector<uint8_t> SegmentsKeptOffSquare(double deviation, double tolerance);
