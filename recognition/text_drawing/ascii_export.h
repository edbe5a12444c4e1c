// The text strings written as plain text, keeping their places on the drawing roughly: strings of
// one baseline share a line, blanks stand for horizontal and empty lines for vertical distances.
#pragma once

#include <functional>
#include <string>

// Writes the strings to the file choosePath names (it returns false when the user cancels). 0 when
// the file was written; -1 when the TextStore cannot be opened (reported, no dialog), the dialog
// was cancelled, or the file could not be written (reported; a file of that name stays as it was).
int SaveTextStringsAsAscii(const std::function<bool(std::string* path)>& choosePath);
