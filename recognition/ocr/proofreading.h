// The steps of proof-reading recognised strings (OCR > Dictionary...) that change the text table:
// which strings are visited, their words, a suggestion's case, a new reading direction, a changed
// text written to the store, and a deletion undone.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

inline constexpr size_t kProofreadTextLimit = 255;
inline constexpr size_t kProofreadWordLimit = 128;

// The strings with text whose ink box meets the view, in table order. A string without an ink box
// (all four edges 0, or an empty box) is never visited.
std::vector<int> ProofreadStrings(const platform::gdi::Rect& view);

struct WordSpan {
    int first = 0, last = 0; // character positions, inclusive
};
// The runs of characters other than the space; at most kProofreadWordLimit.
std::vector<WordSpan> SplitWords(const std::string& text);

// The suggestion in the case of the word it replaces: all capitals when the word is mostly
// capitals, else a capital first letter when the word has one.
std::string MatchWordCase(const std::string& word, std::string suggestion);

// The reading direction in degrees (0, 90, 180 or 270) of a string's angle in tenths.
int ReadingDirectionOf(double angle);
// Turns the string to the angle (tenths: 0, 2700, 1800 or 900), moving its insertion point round its
// ink box so that it keeps its distance from the ink. No undo entry; the store is not touched.
void TurnTextString(int index, double angle);

// Writes the string's new text (and its font record) at the end of the store and points the string
// at it, after filing the pending undo and keeping the string's previous record as the step to undo;
// the extents are measured again. False, the table as before, when the store cannot be written.
bool ChangeTextStringText(platform::ui::WindowHandle window, int index, const std::string& text,
                          const TextFontRecord& font);
// Deletes the string (its length negated) with its undo step, and the recognised characters in its
// ink box.
void DeleteTextStringWithUndo(platform::ui::WindowHandle window, int index);
