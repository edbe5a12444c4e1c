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
// Strings before first are left alone (the ink is that of a later run).
void FitTextBoxesToInk(const uint8_t* bits, int32_t first = 0);

// Which area DeleteCharsInArea tests the characters against.
enum class CharArea {
    AsSelected, // the drawn polygon while the area action selects by polygon, else the rectangle
    Rectangle,  // the rectangle always: the box of one string or character being removed
};

// Deletes the recognised characters whose box lies within the rectangle (edges included; pass it
// normalised), or, while the vector editor's area action selects by polygon, whose top-left and
// bottom-right corners both lie inside the drawn polygon. Then, when some were deleted or force is
// 1, drops every deleted character from the object tables, keeping the reading order (order keys
// 0, 1, 2 ... again). 1 when characters were deleted or force is 1, else 0.
int DeleteCharsInArea(int x0, int y0, int x1, int y1, int force, CharArea area = CharArea::AsSelected);
