/*
 * Picks out the recognised strings to proof-read, prepares their words and suggestions, and edits
 * their records in the shared TextStrings tables, where one index addresses both a string's record
 * and its ink box. Choosing strings, splitting words and matching case change nothing; turning,
 * changing and deleting edit the record in place. Changing and deleting file the pending undo step
 * before they add their own entry to PendingUndoStore, while turning adds none. The editing
 * functions leave the table alone when the index lies outside it.
 */
#include "recognition/ocr/proofreading.h"

#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "recognition/ocr/text_areas.h"
#include "recognition/text_strings/text_strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The cast matters for characters above 127: where char is signed they are negative, which
// std::isupper does not accept.
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }

// The origin's distance from the ink box edge it lies on at the angle.
double OriginOffset(const TextStringRecord& s, const TextInkBox& b) {
    // BoxLeft and OriginY together are the insertion point, so the upright directions measure
    // along y and the turned ones along x. The distance is unsigned, and an angle other than these
    // four gives 0.
    switch (int(s.Angle)) {
    case 0: return std::abs(s.OriginY - b.bottom);
    case 2700: return std::abs(s.BoxLeft - b.left);
    case 1800: return std::abs(s.OriginY - b.top);
    case 900: return std::abs(s.BoxLeft - b.right);
    default: return 0.0;
    }
}

// The step to undo begins here: whatever is pending is filed first.
void BeginTextUndo(platform::ui::WindowHandle window) {
    (void)StoreVectorUndo(window);
    PendingUndoStore.PendingEditsValid = 1;
}

} // namespace

std::vector<int> ProofreadStrings(const platform::gdi::Rect& view) {
    std::vector<int> visit;
    const int32_t last = std::min(TextStrings.TextStringLast, kTextStringLastMax);
    for (int32_t i = 0; i <= last; ++i) {
        // Deleted strings drop out here too, since deletion leaves a negative length.
        if (TextStrings.TextStringTable[size_t(i)].Length < 1) continue;
        const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(i)];
        const bool none = (b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0) || b.left > b.right ||
                          b.top > b.bottom;
        if (none) continue;
        // The comparisons are strict, so a box that only shares an edge with the view is still
        // visited.
        if (b.right < view.left || b.left > view.right || b.bottom < view.top || b.top > view.bottom) continue;
        visit.push_back(i);
    }
    return visit;
}

std::vector<WordSpan> SplitWords(const std::string& text) {
    std::vector<WordSpan> words;
    const int n = int(text.size());
    for (int i = 0; i < n && words.size() < kProofreadWordLimit;) {
        if (text[size_t(i)] == ' ') {
            ++i;
            continue;
        }
        // Both ends are inclusive: "ab  cd" gives {0, 1} and {4, 5}. Tabs and punctuation stay
        // inside the word.
        int j = i;
        while (j + 1 < n && text[size_t(j + 1)] != ' ') ++j;
        words.push_back({i, j});
        i = j + 1;
    }
    return words;
}

std::string MatchWordCase(const std::string& word, std::string suggestion) {
    const int upper = int(std::count_if(word.begin(), word.end(), IsUpper));
    // Capitals must outnumber all other characters, digits and marks included: "AB1" (2 against 1)
    // capitalises the whole suggestion, "A1" (1 against 1) only its first letter.
    if (upper > int(word.size()) - upper) {
        for (char& c : suggestion) c = char(std::toupper(static_cast<unsigned char>(c)));
    } else if (!word.empty() && IsUpper(word.front()) && !suggestion.empty()) {
        suggestion.front() = char(std::toupper(static_cast<unsigned char>(suggestion.front())));
    }
    return suggestion;
}

int ReadingDirectionOf(double angle) {
    // The table also holds angles read from drawings, which may be any number: fold before the int.
    const int degrees = std::isfinite(angle) ? int(std::fmod(std::trunc(angle / 10.0), 360.0)) : 0;
    // Angle and reading direction run opposite ways: 2700 folds to 270 and gives 90, while 0 gives
    // 360, which the modulus brings back to 0. A negative angle works as well: -900 gives 450,
    // then 90.
    return ((360 - degrees) % 360 + 360) % 360;
}

void TurnTextString(int index, double angle) {
    if (index < 0 || index > std::min(TextStrings.TextStringLast, kTextStringLastMax)) return;
    TextStringRecord& s = TextStrings.TextStringTable[size_t(index)];
    if (s.Angle == angle) return;
    const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(index)];
    // Must be measured before the new angle is stored, because the old angle decides which edge
    // the distance is taken from.
    const double d = OriginOffset(s, b);
    s.Angle = angle;
    // With an ink box of left 10, top 20, right 50, bottom 30 and OriginY 32 at angle 0, the
    // distance is 2; turning to 900 puts the insertion point at x 52, y 30. The ink box itself is
    // not updated here.
    switch (int(angle)) {
    case 0: s.BoxLeft = b.left, s.OriginY = b.bottom + d; break;
    case 2700: s.BoxLeft = b.left - d, s.OriginY = b.top; break;
    case 1800: s.BoxLeft = b.right, s.OriginY = b.top - d; break;
    case 900: s.BoxLeft = b.right + d, s.OriginY = b.bottom; break;
    default: break;
    }
}

bool ChangeTextStringText(platform::ui::WindowHandle window, int index, const std::string& text,
                          const TextFontRecord& font) {
    if (index < 0 || index > std::min(TextStrings.TextStringLast, kTextStringLastMax) || text.empty()) return false;
    // Longer text is cut to the limit, and the stored length below counts the cut text.
    const std::string chars = text.substr(0, size_t(kTextStringMaxLength));
    TextStrings.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), "r+b"));
    // Nothing half written stays behind, and the string keeps its old text.
    const int64_t offset = AppendTextStoreEntry(TextStrings.TextStoreFile.get(), chars, font);
    TextStrings.TextStoreFile.reset();
    if (offset < 0) return false;

    TextStringRecord& s = TextStrings.TextStringTable[size_t(index)];
    // Begun only once the store write has succeeded, so a failed write leaves the pending undo as
    // it was.
    BeginTextUndo(window);
    PendingUndoStoreState& p = PendingUndoStore;
    // After the filing the step is empty; one that could not be filed keeps what it held.
    if (p.TextEntryCount >= 0 && p.TextEntryCount < kPendingTextCapacity) {
        p.TextEntryIndexes[size_t(p.TextEntryCount)] = index;
        // The copy has to be taken before the offset and length change below, as it holds the old
        // values that undo needs.
        p.TextEntries[size_t(p.TextEntryCount)] = s;
        ++p.TextEntryCount;
    }
    EnableVectorUndoCommands();
    s.StoreOffset = int32_t(offset);
    s.Length = int32_t(chars.size());
    double box[4];
    MeasureTextStrings(box, {}, index, index, 0);
    s.BoxLeft = box[0], s.BoxTop = box[1], s.BoxRight = box[2], s.BoxBottom = box[3];
    return true;
}

void DeleteTextStringWithUndo(platform::ui::WindowHandle window, int index) {
    if (index < 0 || index > std::min(TextStrings.TextStringLast, kTextStringLastMax)) return;
    TextStringRecord& s = TextStrings.TextStringTable[size_t(index)];
    // Without this test a second deletion would negate the length again and bring the string back.
    if (s.Length < 1) return;
    // Negating keeps the character count, 5 becoming -5, so the undo entry needs only the index
    // and not a copy of the record.
    s.Length = -s.Length;
    BeginTextUndo(window);
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.TextIndexCount >= 0 && p.TextIndexCount < kPendingTextCapacity)
        p.TextIndexes[size_t(p.TextIndexCount++)] = index;
    EnableVectorUndoCommands();
    const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(index)];
    (void)DeleteCharsInArea(b.left, b.top, b.right, b.bottom, 0);
}
