// Tools over the texts of an area: the recognised characters inside a rectangle deleted, one height
// for every string in it, and ink boxes grown over the ink that touches them.
#pragma once

#include <cstdint>

// Gives every string whose ink box, or whose insertion point, lies within the rectangle (edges
// included; the corners may come in any order) the height. Deleted strings are left alone. The
// number of strings changed.
int UnifyTextHeights(int x0, int y0, int x1, int y1, int height);

// Grows each string's ink box (deleted strings included) over the ink of the rows and columns just
// outside it: top, bottom, left, right in turn, at most 20 pixels each way and never past ViewRect.
void FitTextBoxesToInk(const uint8_t* bits);

// Deletes the recognised characters whose box lies within the rectangle (edges included; pass it
// normalised), then, when some were deleted or force is 1, drops every deleted character from the
// object tables, keeping the reading order (order keys 0, 1, 2 ... again). 1 when characters were
// deleted or force is 1, else 0.
int DeleteCharsInArea(int x0, int y0, int x1, int y1, int force);
